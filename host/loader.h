#pragma once
// The loader: opens a plug-in library the way the host does and calls its seven entry points.
//
// - The library is opened with dlopen (now-binding, local symbols), on Windows with LoadLibraryW, and never
//   unmapped: an importer object that is released after the loader is gone still finds its code. A library
//   that fails to load, or lacks one of the seven exports, throws kavri::loader_error with the system's error
//   text; nothing is called then. A host given a plug-in without its string tables throws it as well.
// - Importers are enumerated from index 0 up while get_uuid answers a non-zero identifier for the SDK's
//   importer interface identifier (at most 64).
// - get_info is called with a record whose first eight bytes hold 0xA5 and whose fields hold -1, so that a
//   listing shows what the plug-in wrote and what it left alone.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "qzsdk/importer_interface.h"
#include "qzsdk/unknown_interface.h"

namespace kavri {

class host;

struct loader_error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Where the host reads a plug-in's string tables (host_options::resources_dir): the folder "resources" beside
// the library; on Windows the DLL itself, which carries them as resources.
std::filesystem::path string_tables_of(const std::filesystem::path& plugin);

class plugin_library {
 public:
  explicit plugin_library(std::filesystem::path path);
  ~plugin_library();
  plugin_library(const plugin_library&) = delete;
  plugin_library& operator=(const plugin_library&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Where the host reads the plug-in's string tables (string_tables_of).
  std::filesystem::path resources_dir() const { return string_tables_of(path_); }

  int has_interface(const qz::uuid_class& iid) const { return has_interface_(iid); }
  const char* get_name(const qz::uuid_class& iid, int index, qzsdk::kavri_interface* host) const {
    return get_name_(iid, index, host);
  }
  qz::uuid_class get_uuid(const qz::uuid_class& iid, int index) const { return get_uuid_(iid, index); }
  void create_interface(const qz::uuid_class& iid, int index, void** out, qzsdk::kavri_interface* host) const {
    create_interface_(iid, index, out, host);
  }
  const char* get_group_name() const { return get_group_name_(nullptr); }
  bool is_resident() const { return is_resident_(nullptr); }
  qzsdk::plugin_info get_info() const;

  // create_interface for the importer interface: the importer with the plug-in's one reference, or empty.
  qzsdk::ref_ptr<qzsdk::importer_interface> create_importer(int index, qzsdk::kavri_interface* host) const;
  // The number of importers (see the top of this header).
  int importer_count() const;

 private:
  std::filesystem::path path_;
  void* handle_ = nullptr;
  qzsdk::has_interface_fn has_interface_ = nullptr;
  qzsdk::get_name_fn get_name_ = nullptr;
  qzsdk::get_uuid_fn get_uuid_ = nullptr;
  qzsdk::create_interface_fn create_interface_ = nullptr;
  qzsdk::get_group_name_fn get_group_name_ = nullptr;
  qzsdk::is_resident_fn is_resident_ = nullptr;
  qzsdk::get_info_fn get_info_ = nullptr;
};

// What the host learns of one importer.
struct importer_listing {
  int index = 0;
  std::string name;  // get_name (localised by the host); "" when it gave none
  bool has_name = false;
  qz::uuid_class uuid;         // get_uuid of the export
  qz::uuid_class object_uuid;  // get_uuid of the object
  int kavri_version = 0;
  std::vector<std::string> extensions;    // in order; "" for a null answer
  std::vector<std::string> descriptions;  // per extension
  bool accepts_text_stream = false;
  int file_types = 0;
  std::uint32_t file_type = 0;
  bool can_import_from_stream = false;
  bool skips_dialog = false;
  bool created = false;  // create_interface gave an object
};

struct plugin_listing {
  std::filesystem::path path;
  int has_importer_interface = 0;
  int has_zero_interface = 0;
  qzsdk::plugin_info info{};
  bool has_group_name = false;
  bool is_resident = false;
  std::vector<importer_listing> importers;
};

// Lists every importer through the entry points, with the host's host pointer (objects made are released).
plugin_listing list_plugin(const plugin_library& library, host& h);

}  // namespace kavri
