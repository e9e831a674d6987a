// The seven entry points through which the host reaches the plug-in.
#include "qzsdk/importer_interface.h"

#define ORMO_EXPORT __attribute__((visibility("default")))

extern "C" {
ORMO_EXPORT int has_interface(const qz::uuid_class&) { return 0; }
ORMO_EXPORT const char* get_name(const qz::uuid_class&, int, qzsdk::kavri_interface*) { return nullptr; }
ORMO_EXPORT qz::uuid_class get_uuid(const qz::uuid_class&, int) { return {}; }
ORMO_EXPORT void create_interface(const qz::uuid_class&, int, void**, qzsdk::kavri_interface*) {}
ORMO_EXPORT const char* get_group_name(void*) { return nullptr; }
ORMO_EXPORT bool is_resident(void*) { return false; }
ORMO_EXPORT void get_info(qzsdk::plugin_info*) {}
}
