#pragma once
// The plug-in's string tables as the host reads them: one UTF-8 XML document per language, root `strings`,
// one element `string` per entry with the attributes `id` (the English key) and `value`. The first entry of a
// key wins.
//
// Where a table comes from is the one difference between the platforms:
// - a folder: its file strings_<language>.xml (the tables beside the Linux module, or the source folder);
// - on Windows also the plug-in DLL itself: its resource of type QZUL, name TEXT, under the language number.
// A missing or malformed table throws kavri::loader_error: the host cannot take a plug-in without its tables.
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>

namespace kavri {

using string_table = std::unordered_map<std::string, std::string>;

// Parses one table document.
string_table parse_string_table(std::string_view xml, const std::string& origin);

// The table of the language from a folder or (Windows) a plug-in DLL.
string_table read_string_table(const std::filesystem::path& where, int language);

#ifdef _WIN32
// The bytes of a DLL's QZUL/TEXT resource under the language; empty when it has none.
std::string read_string_table_resource(const std::filesystem::path& dll, int language);
#endif

}  // namespace kavri
