/*
 * Loads one language's string table as a map from key to text. read_string_table picks the source,
 * gets its bytes whole and passes them to parse_string_table along with an origin text that serves
 * only the error messages. Failures to open or parse surface as loader_error.
 */
#include "host/string_table.h"

#include <rapidxml/rapidxml.hpp>

#include <fstream>
#include <vector>

#include "host/loader.h"
#include "host/utf8_path.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace kavri {

string_table parse_string_table(std::string_view xml, const std::string& origin) {
  // The parser works in place on a zero-terminated copy.
  std::vector<char> text(xml.begin(), xml.end());
  // The buffer must outlive the document, whose nodes point into it; the table therefore takes its
  // own copies of the strings.
  text.push_back('\0');
  rapidxml::xml_document<> doc;
  try {
    doc.parse<rapidxml::parse_default>(text.data());
  } catch (const rapidxml::parse_error& e) {
    throw loader_error("cannot read the string table " + origin + ": " + e.what());
  }
  const rapidxml::xml_node<>* root = doc.first_node("strings");
  if (!root) throw loader_error("the string table " + origin + " has no root element strings");
  string_table table;
  // Only direct children of the root are visited; elements of other names are skipped.
  for (const rapidxml::xml_node<>* entry = root->first_node("string"); entry; entry = entry->next_sibling("string")) {
    const rapidxml::xml_attribute<>* id = entry->first_attribute("id");
    const rapidxml::xml_attribute<>* value = entry->first_attribute("value");
    // try_emplace leaves an existing key alone: for two entries with id "Open" and values "A" and
    // "B", "A" stays. A missing attribute counts as an empty string.
    table.try_emplace(id ? std::string(id->value(), id->value_size()) : std::string(),
                      value ? std::string(value->value(), value->value_size()) : std::string());
  }
  return table;
}

#ifdef _WIN32

std::string read_string_table_resource(const std::filesystem::path& dll, int language) {
  // Loading as a data file maps the DLL for its resources without running its code.
  HMODULE module = LoadLibraryExW(dll.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!module) throw loader_error("cannot open the plug-in " + utf8_text(dll) + " for its string tables");
  std::string bytes;
  // The language is cut to 16 bits, so 1033 passes unchanged while 66569 would also look up 1033.
  if (HRSRC found = FindResourceExW(module, L"QZUL", L"TEXT", static_cast<WORD>(language))) {
    const DWORD size = SizeofResource(module, found);
    HGLOBAL loaded = LoadResource(module, found);
    const void* data = loaded ? LockResource(loaded) : nullptr;
    // The resource memory belongs to the module, so the bytes are copied out before FreeLibrary.
    if (data) bytes.assign(static_cast<const char*>(data), size);
  }
  FreeLibrary(module);
  return bytes;
}

#endif

string_table read_string_table(const std::filesystem::path& where, int language) {
#ifdef _WIN32
  // A path that does not exist is no directory either, so on Windows it is tried as a DLL and
  // fails there.
  if (!std::filesystem::is_directory(where)) {
    const std::string origin = utf8_text(where) + " (QZUL/TEXT " + std::to_string(language) + ")";
    const std::string bytes = read_string_table_resource(where, language);
    if (bytes.empty()) throw loader_error("the plug-in has no string table " + origin);
    return parse_string_table(bytes, origin);
  }
#endif
  const std::filesystem::path file = where / ("strings_" + std::to_string(language) + ".xml");
  // Opening at the end makes tellg give the file size, which sizes the buffer before the seek back
  // to the start.
  std::ifstream in(file, std::ios::binary | std::ios::ate);
  if (!in) throw loader_error("cannot read the string table " + utf8_text(file));
  std::string bytes(static_cast<std::size_t>(in.tellg()), '\0');
  in.seekg(0);
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return parse_string_table(bytes, utf8_text(file));
}

}  // namespace kavri
