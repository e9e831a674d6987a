/*
 * Loads a plug-in module, finds its exported entry points and asks it about the importers it
 * offers. The constructor of plugin_library opens the module and resolves the entry points, so an
 * object that exists has them all, and a failure ends in a loader_error. list_plugin then goes
 * through the importers by index, creates each one and copies its answers into a plain listing.
 * Platform differences stay in the library helpers and string_tables_of.
 */
#include "host/loader.h"

#include <algorithm>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "host/host.h"
#include "host/mapped_file.h"
#include "host/peers.h"
#include "host/utf8_path.h"

namespace kavri {

namespace {

// The platform's library calls: open (now-binding, never unmapped), look up an export, close.
#ifdef _WIN32

void* open_library(const std::filesystem::path& path, std::string& error) {
  // LoadLibraryW wants a full path with backslashes; a bare name is searched for, as with dlopen.
  const std::filesystem::path full =
      path.has_parent_path() ? std::filesystem::absolute(path).make_preferred() : path;
  HMODULE module = LoadLibraryW(full.c_str());
  if (!module) {
    error = last_system_error();
    return nullptr;
  }
  HMODULE pinned = nullptr;
  // A pinned module stays loaded until the process ends, whatever FreeLibrary calls follow, so
  // code and data pointers into it remain valid.
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN, full.c_str(), &pinned);
  return reinterpret_cast<void*>(module);
}

void* find_symbol(void* handle, const char* name, std::string& error) {
  FARPROC symbol = GetProcAddress(static_cast<HMODULE>(handle), name);
  if (!symbol) error = last_system_error();
  return reinterpret_cast<void*>(symbol);
}

void close_library(void* handle) {
  FreeLibrary(static_cast<HMODULE>(handle));
}

#else

void* open_library(const std::filesystem::path& path, std::string& error) {
  // RTLD_NOW makes unresolved symbols fail here instead of at some later call, and RTLD_NODELETE
  // keeps the module mapped after dlclose.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!handle) {
    const char* text = dlerror();
    error = text ? text : "unknown error";
  }
  return handle;
}

void* find_symbol(void* handle, const char* name, std::string& error) {
  // Clears any older error, so that the text read after dlsym belongs to this lookup. A null
  // symbol alone does not prove failure, which is why dlerror decides.
  dlerror();
  void* symbol = dlsym(handle, name);
  if (const char* text = dlerror()) error = text;
  return symbol;
}

void close_library(void* handle) {
  dlclose(handle);
}

#endif

template <class Fn>
Fn resolve(void* handle, const char* name, const std::filesystem::path& path) {
  std::string error;
  void* symbol = find_symbol(handle, name, error);
  // The error is tested before the pointer, so a missing export and one that resolves to null get
  // different messages.
  if (!error.empty())
    throw loader_error("the plug-in " + utf8_text(path) + " lacks the entry point " + name + ": " + error);
  if (!symbol) throw loader_error("the plug-in " + utf8_text(path) + " gives a null entry point " + name);
  return reinterpret_cast<Fn>(symbol);
}

}  // namespace

std::filesystem::path string_tables_of(const std::filesystem::path& plugin) {
#ifdef _WIN32
  return plugin;
#else
  // For "/opt/p/x.so" this is "/opt/p/resources"; on Windows the module itself is the answer.
  return plugin.parent_path() / "resources";
#endif
}

plugin_library::plugin_library(std::filesystem::path path) : path_(std::move(path)) {
  std::string error;
  handle_ = open_library(path_, error);
  if (!handle_) throw loader_error("cannot load the plug-in " + utf8_text(path_) + ": " + error);
  try {
    has_interface_ = resolve<qzsdk::has_interface_fn>(handle_, "has_interface", path_);
    get_name_ = resolve<qzsdk::get_name_fn>(handle_, "get_name", path_);
    get_uuid_ = resolve<qzsdk::get_uuid_fn>(handle_, "get_uuid", path_);
    create_interface_ = resolve<qzsdk::create_interface_fn>(handle_, "create_interface", path_);
    get_group_name_ = resolve<qzsdk::get_group_name_fn>(handle_, "get_group_name", path_);
    is_resident_ = resolve<qzsdk::is_resident_fn>(handle_, "is_resident", path_);
    get_info_ = resolve<qzsdk::get_info_fn>(handle_, "get_info", path_);
  } catch (...) {
    // The destructor does not run when a constructor throws, so the handle must be closed here
    // before the error goes on.
    close_library(handle_);
    throw;
  }
}

plugin_library::~plugin_library() {
  close_library(handle_);
}

qzsdk::plugin_info plugin_library::get_info() const {
  qzsdk::plugin_info info;
  // Bytes and fields that the plug-in does not write keep these fill values, so they can be told
  // apart from written zeros.
  std::memset(info.header, 0xA5, sizeof info.header);
  for (std::int32_t& f : info.fields) f = -1;
  get_info_(&info);
  return info;
}

qzsdk::ref_ptr<qzsdk::importer_interface> plugin_library::create_importer(int index,
                                                                          qzsdk::kavri_interface* host) const {
  // Stays null when the plug-in creates nothing, and callers must test the result as list_plugin
  // does.
  void* slot = nullptr;
  create_interface_(importer_iid(), index, &slot, host);
  return qzsdk::ref_ptr<qzsdk::importer_interface>(static_cast<qzsdk::importer_interface*>(slot));
}

int plugin_library::importer_count() const {
  // The first all-zero uuid ends the count, so importers must be numbered without gaps. The limit
  // of 64 stops the loop for a plug-in that never returns one.
  const qz::uuid_class none{};
  int n = 0;
  while (n < 64 && get_uuid(importer_iid(), n) != none) ++n;
  return n;
}

plugin_listing list_plugin(const plugin_library& library, host& h) {
  plugin_listing out;
  out.path = library.path();
  out.has_importer_interface = library.has_interface(importer_iid());
  out.has_zero_interface = library.has_interface(qz::uuid_class{});
  out.info = library.get_info();
  out.has_group_name = library.get_group_name() != nullptr;
  out.is_resident = library.is_resident();
  const int count = library.importer_count();
  for (int i = 0; i < count; ++i) {
    importer_listing l;
    l.index = i;
    const char* name = library.get_name(importer_iid(), i, h.host_interface());
    l.has_name = name != nullptr;
    l.name = name ? name : "";
    l.uuid = library.get_uuid(importer_iid(), i);
    qzsdk::ref_ptr<qzsdk::importer_interface> importer = library.create_importer(i, h.host_interface());
    // An importer that could not be created is still listed, with only its index, name and uuid
    // filled in.
    if (importer) {
      l.created = true;
      l.object_uuid = importer->get_uuid();
      l.kavri_version = importer->get_kavri_version();
      const int n = importer->get_number_of_file_extensions();
      // At most 64 extensions are read, whatever number the importer reports. Null texts become
      // empty ones, so extensions and descriptions stay paired by index.
      for (int e = 0; e < n && e < 64; ++e) {
        const char* ext = importer->get_file_extension(e);
        const char* description = importer->get_file_extension_description(e);
        l.extensions.emplace_back(ext ? ext : "");
        l.descriptions.emplace_back(description ? description : "");
      }
      l.accepts_text_stream = importer->accepts_text_stream();
      l.file_types = importer->get_number_of_file_types();
      l.file_type = importer->get_file_type();
      l.can_import_from_stream = importer->can_import_from_stream();
      l.skips_dialog = importer->skips_dialog();
    }
    out.importers.push_back(std::move(l));
  }
  return out;
}

}  // namespace kavri
