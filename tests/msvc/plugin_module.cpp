/*
 * Loads the plug-in DLL and fills the table of its exports, reporting each one that is missing.
 */
#include "tests/msvc/plugin_module.h"

#include "tests/msvc/freestanding.h"
#include "tests/msvc/win32.h"

namespace {

// The export's own name doubles as the check's text, so a failure names what is missing.
template <class Fn>
bool find(void* module, const char* name, Fn& out) {
  out = reinterpret_cast<Fn>(GetProcAddress(module, name));
  return bare::check(out != nullptr, name);
}

}  // namespace

bool load_plugin(const wchar_t* path, plugin_module& out) {
  void* module = LoadLibraryW(path);
  if (!bare::check(module != nullptr, "the plug-in DLL loads")) return false;
  bool all = find(module, "has_interface", out.has_interface);
  // find stands left of && so that it still runs after an earlier failure.
  all = find(module, "get_name", out.get_name) && all;
  all = find(module, "get_uuid", out.get_uuid) && all;
  all = find(module, "create_interface", out.create_interface) && all;
  all = find(module, "get_group_name", out.get_group_name) && all;
  all = find(module, "is_resident", out.is_resident) && all;
  return find(module, "get_info", out.get_info) && all;
}
