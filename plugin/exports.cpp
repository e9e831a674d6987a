// The seven entry points through which the host reaches the plug-in: two importers behind the SDK's importer
// interface identifier, index 0 the model importer and index 1 the motion importer.
#include <new>

#include "plugin/identifiers.h"
#include "plugin/localised_text.h"
#include "plugin/ormo_importer.h"
#include "plugin/vmd_importer.h"
#include "qzsdk/importer_interface.h"
#include "qzsdk/scene_interface.h"
#include "qzsdk/unknown_interface.h"

// The plug-in's code is compiled with hidden visibility; only these seven are exported (the linker version
// script hides what the standard library's instantiations would add).
#ifdef _WIN32
#define ORMO_EXPORT __declspec(dllexport)
#else
#define ORMO_EXPORT __attribute__((visibility("default")))
#endif

namespace {

constexpr int model_importer_index = 0;
constexpr int motion_importer_index = 1;

// A motion import of a VPD pose leaves a marker record on the scene; a motion importer made while it is there
// offers "vpd" first. Only its presence counts.
bool scene_has_vpd_marker(qzsdk::kavri_interface* host) {
  if (!host) return false;
  qzsdk::ref_ptr<qzsdk::scene_interface> scene(host->get_scene());
  // No open scene: no marker, and the order stays "vmd", "vpd".
  if (!scene) return false;
  qzsdk::ref_ptr<qzsdk::stream_interface> marker(scene->get_attribute_stream(vmd_importer_uuid));
  return static_cast<bool>(marker);
}

}  // namespace

extern "C" {

ORMO_EXPORT int has_interface(const qz::uuid_class& iid) {
  return iid == importer_iid ? 2 : 0;
}

ORMO_EXPORT const char* get_name(const qz::uuid_class& iid, int index, qzsdk::kavri_interface* host) {
  if (iid != importer_iid || !host) return nullptr;
  switch (index) {
    case model_importer_index:
      return localised_text(host, "Ormo Model importer");
    case motion_importer_index:
      return localised_text(host, "Ormo Motion importer");
    default:
      return nullptr;
  }
}

ORMO_EXPORT qz::uuid_class get_uuid(const qz::uuid_class& iid, int index) {
  if (iid != importer_iid) return {};
  switch (index) {
    case model_importer_index:
      return ormo_importer_uuid;
    case motion_importer_index:
      return vmd_importer_uuid;
    default:
      return {};
  }
}

// Hands the caller one reference on a new importer; for anything not answered the slot stays as it was, also
// when the host's marker lookup throws (that passes to the host) or there is no memory for the object (the
// host, whose runtime may be another compiler's, gets no exception of ours).
ORMO_EXPORT void create_interface(const qz::uuid_class& iid, int index, void** out, qzsdk::kavri_interface* host) {
  if (iid != importer_iid || !out) return;
  qzsdk::importer_interface* importer = nullptr;
  switch (index) {
    case model_importer_index:
      importer = new (std::nothrow) ormo_importer();
      break;
    case motion_importer_index: {
      // The marker is asked before the object exists, so a host call that throws leaves nothing behind.
      const bool vpd_first = scene_has_vpd_marker(host);
      importer = new (std::nothrow) vmd_importer(vpd_first);
      break;
    }
    default:
      return;
  }
  if (!importer) return;
  importer->AddRef();
  *out = importer;
}

// The plug-in belongs to no group.
ORMO_EXPORT const char* get_group_name(void*) {
  return nullptr;
}

ORMO_EXPORT bool is_resident(void*) {
  return false;
}

// The record's first eight bytes are the host's own and stay as they are.
ORMO_EXPORT void get_info(qzsdk::plugin_info* info) {
  if (!info) return;
  info->fields[0] = 1;
  info->fields[1] = 0;
  info->fields[2] = 0;
  info->fields[3] = 1;
}

}  // extern "C"
