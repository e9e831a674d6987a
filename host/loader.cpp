#include "host/loader.h"

#include <dlfcn.h>

#include <cstring>

#include "host/host.h"
#include "host/peers.h"

namespace kavri {

namespace {

template <class Fn>
Fn resolve(void* handle, const char* name, const std::filesystem::path& path) {
  dlerror();
  void* symbol = dlsym(handle, name);
  if (const char* error = dlerror())
    throw loader_error("the plug-in " + path.string() + " lacks the entry point " + name + ": " + error);
  if (!symbol) throw loader_error("the plug-in " + path.string() + " gives a null entry point " + name);
  return reinterpret_cast<Fn>(symbol);
}

}  // namespace

plugin_library::plugin_library(std::filesystem::path path) : path_(std::move(path)) {
  handle_ = dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!handle_) {
    const char* error = dlerror();
    throw loader_error("cannot load the plug-in " + path_.string() + ": " + (error ? error : "unknown error"));
  }
  try {
    has_interface_ = resolve<qzsdk::has_interface_fn>(handle_, "has_interface", path_);
    get_name_ = resolve<qzsdk::get_name_fn>(handle_, "get_name", path_);
    get_uuid_ = resolve<qzsdk::get_uuid_fn>(handle_, "get_uuid", path_);
    create_interface_ = resolve<qzsdk::create_interface_fn>(handle_, "create_interface", path_);
    get_group_name_ = resolve<qzsdk::get_group_name_fn>(handle_, "get_group_name", path_);
    is_resident_ = resolve<qzsdk::is_resident_fn>(handle_, "is_resident", path_);
    get_info_ = resolve<qzsdk::get_info_fn>(handle_, "get_info", path_);
  } catch (...) {
    dlclose(handle_);
    throw;
  }
}

plugin_library::~plugin_library() {
  dlclose(handle_);
}

qzsdk::plugin_info plugin_library::get_info() const {
  qzsdk::plugin_info info;
  std::memset(info.header, 0xA5, sizeof info.header);
  for (std::int32_t& f : info.fields) f = -1;
  get_info_(&info);
  return info;
}

qzsdk::ref_ptr<qzsdk::importer_interface> plugin_library::create_importer(int index,
                                                                          qzsdk::kavri_interface* host) const {
  void* slot = nullptr;
  create_interface_(importer_iid(), index, &slot, host);
  return qzsdk::ref_ptr<qzsdk::importer_interface>(static_cast<qzsdk::importer_interface*>(slot));
}

int plugin_library::importer_count() const {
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
    if (importer) {
      l.created = true;
      l.object_uuid = importer->get_uuid();
      l.kavri_version = importer->get_kavri_version();
      const int n = importer->get_number_of_file_extensions();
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
