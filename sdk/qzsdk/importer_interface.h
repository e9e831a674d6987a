#pragma once
// The protocol a plug-in implements for the host: the importer base classes and the seven entry points.
#include <cstdint>

#include "qz/uuid.h"
#include "qzsdk/abi.h"
#include "qzsdk/kavri_interface.h"
#include "qzsdk/stream_interface.h"

namespace qzsdk {

class plugin_interface : public unknown_interface {
 protected:
  ~plugin_interface() = default;
};

class importer_interface : public plugin_interface {
 public:
  virtual int get_kavri_version() = 0;
  QZSDK_VALUE_VIRTUAL_NO_AUX(qz::uuid_class, get_uuid);
  virtual int get_number_of_file_extensions() = 0;
  virtual const char* get_file_extension(int index) = 0;
  virtual const char* get_file_extension_description(int index) = 0;
  virtual bool accepts_text_stream() = 0;
  virtual void do_import(scene_interface* scene, stream_interface* file, text_stream_interface* text,
                         void* aux) = 0;

  // The base behaviour that importers keep.
  virtual int get_number_of_file_types() { return 1; }
  virtual std::uint32_t get_file_type() { return 0x20202020u; }
  virtual const char* get_file_type_description() { return nullptr; }
  virtual bool can_import_from_stream() { return true; }
  virtual bool skips_dialog() { return true; }
  virtual void do_pre_import() {}

 protected:
  ~importer_interface() = default;
};

// The host's info record that get_info fills after its first eight bytes.
struct plugin_info {
  std::uint8_t header[8];
  std::int32_t fields[4];
};

}  // namespace qzsdk

// The entry points, exported under these plain names. get_uuid returns the identifier by value, as the host's
// protocol has it, although the type is a C++ class.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wreturn-type-c-linkage"
#endif
extern "C" {
int has_interface(const qz::uuid_class& iid);
const char* get_name(const qz::uuid_class& iid, int index, qzsdk::kavri_interface* host);
qz::uuid_class get_uuid(const qz::uuid_class& iid, int index);
void create_interface(const qz::uuid_class& iid, int index, void** out, qzsdk::kavri_interface* host);
const char* get_group_name(void* ignored);
bool is_resident(void* ignored);
void get_info(qzsdk::plugin_info* info);
}
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

namespace qzsdk {
using has_interface_fn = int (*)(const qz::uuid_class&);
using get_name_fn = const char* (*)(const qz::uuid_class&, int, kavri_interface*);
using get_uuid_fn = qz::uuid_class (*)(const qz::uuid_class&, int);
using create_interface_fn = void (*)(const qz::uuid_class&, int, void**, kavri_interface*);
using get_group_name_fn = const char* (*)(void*);
using is_resident_fn = bool (*)(void*);
using get_info_fn = void (*)(plugin_info*);
}  // namespace qzsdk
