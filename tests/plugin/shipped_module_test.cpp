// The built module is what ships: no debug sections and no path of the machine that built it; its debug
// information lies in the file beside it that its debug link names. (A sanitizer build keeps the paths its checks
// report.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <elf.h>
#endif

#include "tests/support/read_file.h"

namespace {

using test_support::read_file;

struct section {
  std::string name;
  std::string bytes;  // what the file holds of it
};

template <class T>
bool read_at(const std::string& file, std::size_t offset, T& out) {
  if (offset > file.size() || file.size() - offset < sizeof out) return false;
  std::memcpy(&out, file.data() + offset, sizeof out);
  return true;
}

std::string clipped(const std::string& file, std::size_t offset, std::size_t size) {
  return offset < file.size() ? file.substr(offset, size) : std::string();
}

#ifdef _WIN32

// A PE image's sections; names longer than eight bytes stand in the string table after the symbols ("/4").
std::vector<section> sections_of(const std::string& file) {
  std::vector<section> out;
  IMAGE_DOS_HEADER dos;
  IMAGE_FILE_HEADER header;
  DWORD signature = 0;
  if (!read_at(file, 0, dos) || !read_at(file, static_cast<std::size_t>(dos.e_lfanew), signature) ||
      signature != IMAGE_NT_SIGNATURE || !read_at(file, static_cast<std::size_t>(dos.e_lfanew) + 4, header)) {
    ADD_FAILURE() << "not a PE image";
    return out;
  }
  const std::size_t table = static_cast<std::size_t>(dos.e_lfanew) + 4 + sizeof header + header.SizeOfOptionalHeader;
  const std::size_t strings = std::size_t{header.PointerToSymbolTable} + std::size_t{header.NumberOfSymbols} * 18;
  for (std::size_t i = 0; i < header.NumberOfSections; ++i) {
    IMAGE_SECTION_HEADER s;
    if (!read_at(file, table + i * sizeof s, s)) {
      ADD_FAILURE() << "section table outside the file";
      break;
    }
    std::string name(reinterpret_cast<const char*>(s.Name), strnlen(reinterpret_cast<const char*>(s.Name), 8));
    if (name.size() > 1 && name[0] == '/') name = clipped(file, strings + std::stoul(name.substr(1)), 256).c_str();
    out.push_back({name, clipped(file, s.PointerToRawData, s.SizeOfRawData)});
  }
  return out;
}

#else

// A 64-bit ELF file's sections, named from its section name table.
std::vector<section> sections_of(const std::string& file) {
  std::vector<section> out;
  Elf64_Ehdr header;
  Elf64_Shdr names;
  if (!read_at(file, 0, header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
      header.e_ident[EI_CLASS] != ELFCLASS64 ||
      !read_at(file, header.e_shoff + std::size_t{header.e_shstrndx} * sizeof names, names)) {
    ADD_FAILURE() << "not a 64-bit ELF file with section names";
    return out;
  }
  for (std::size_t i = 0; i < header.e_shnum; ++i) {
    Elf64_Shdr s;
    if (!read_at(file, header.e_shoff + i * sizeof s, s)) {
      ADD_FAILURE() << "section table outside the file";
      break;
    }
    const std::string name = clipped(file, names.sh_offset + s.sh_name, 256).c_str();
    out.push_back({name, s.sh_type == SHT_NOBITS ? std::string() : clipped(file, s.sh_offset, s.sh_size)});
  }
  return out;
}

#endif

TEST(shipped_module, HoldsNoDebugSectionsNorBuildPathsAndLinksToItsDebugFile) {
  const std::filesystem::path module = ORMO_PLUGIN_PATH;
  const std::string file = read_file(module);
  ASSERT_FALSE(file.empty()) << module;
  std::string debug_link;
  for (const section& s : sections_of(file)) {
    EXPECT_NE(s.name.rfind(".debug", 0), 0u) << "ships the section " << s.name;
    if (s.name == ".gnu_debuglink") debug_link = s.bytes.c_str();
  }
#ifndef ORMO_SANITIZED  // a sanitizer's checks name their source files
  for (const char* path : {ORMO_SOURCE_DIR, ORMO_BINARY_DIR})
    EXPECT_EQ(file.find(path), std::string::npos) << "holds the path " << path;
#endif

  ASSERT_FALSE(debug_link.empty()) << "no debug link";
  const std::vector<section> debug = sections_of(read_file(module.parent_path() / debug_link));
  EXPECT_TRUE(std::any_of(debug.begin(), debug.end(), [](const section& s) { return s.name == ".debug_info"; }))
      << debug_link << " holds no debug information";
}

}  // namespace
