#pragma once
// The plug-in DLL as a host loads it: LoadLibrary, then its seven exports by name, typed as the SDK's header
// declares them.
#include "qz/uuid.h"
#include "qzsdk/importer_interface.h"

struct plugin_module {
  qzsdk::has_interface_fn has_interface = nullptr;
  qzsdk::get_name_fn get_name = nullptr;
  qzsdk::get_uuid_fn get_uuid = nullptr;
  qzsdk::create_interface_fn create_interface = nullptr;
  qzsdk::get_group_name_fn get_group_name = nullptr;
  qzsdk::is_resident_fn is_resident = nullptr;
  qzsdk::get_info_fn get_info = nullptr;
};

// False (with the failure printed) when the DLL does not load or lacks an export.
bool load_plugin(const wchar_t* path, plugin_module& out);

// The SDK's importer interface identifier and the two importers' identifiers, as the host knows them.
inline constexpr qz::uuid_class importer_iid = {0x50E47D61u, 0x892211D1u, 0x9A0000C0u, 0x4FCC9C26u};
inline constexpr qz::uuid_class model_importer_uuid = {0xAC8878BDu, 0xE5ED4FD5u, 0x8C4329B7u, 0x970C7912u};
inline constexpr qz::uuid_class motion_importer_uuid = {0xF18D8C58u, 0xA00244B2u, 0xA9EC3A1Du, 0x5C210E02u};

// The first pointer of an object: its table of virtual functions. A call through a wrong slot or with a
// wrong result convention may overwrite it; every object is checked with it after its calls.
inline void* table_of(const void* object) {
  return *static_cast<void* const*>(object);
}
