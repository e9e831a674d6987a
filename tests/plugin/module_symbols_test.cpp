// The built module exports the seven entry points and nothing of its own beside them (an ELF module; the
// Windows DLL's export table is read in dll_test.cpp).
#ifndef _WIN32
#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "tests/support/read_file.h"

namespace {

using test_support::read_file;

// The names of the defined symbols in a 64-bit ELF file's dynamic symbol table (what nm -D --defined-only
// lists).
std::set<std::string> defined_dynamic_symbols(const std::string& path) {
  const std::string bytes = read_file(path);
  std::set<std::string> names;
  Elf64_Ehdr header;
  if (bytes.size() < sizeof header) {
    ADD_FAILURE() << "not an ELF file: " << path;
    return names;
  }
  std::memcpy(&header, bytes.data(), sizeof header);
  // The end of the section header table is held against the file size here, so section() below
  // needs no check of its own for an index under e_shnum. Three headers of 64 bytes at offset 1000
  // need 1000 + 3 * 64 = 1192 bytes.
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
      header.e_shentsize != sizeof(Elf64_Shdr) ||
      header.e_shoff + std::size_t{header.e_shnum} * sizeof(Elf64_Shdr) > bytes.size()) {
    ADD_FAILURE() << "not a 64-bit ELF file with section headers: " << path;
    return names;
  }
  // Copies the header out with memcpy, because nothing aligns its offset within the string's bytes
  // for an Elf64_Shdr.
  auto section = [&](std::size_t index) {
    Elf64_Shdr s;
    std::memcpy(&s, bytes.data() + header.e_shoff + index * sizeof s, sizeof s);
    return s;
  };
  for (std::size_t i = 0; i < header.e_shnum; ++i) {
    const Elf64_Shdr symbols = section(i);
    // For a dynamic symbol table sh_link is the index of the section that holds its names, so it
    // must be below e_shnum before section() may take it.
    if (symbols.sh_type != SHT_DYNSYM || symbols.sh_link >= header.e_shnum) continue;
    const Elf64_Shdr strings = section(symbols.sh_link);
    if (symbols.sh_offset + symbols.sh_size > bytes.size() || strings.sh_offset + strings.sh_size > bytes.size()) {
      ADD_FAILURE() << "dynamic symbol table outside the file";
      return names;
    }
    // Entry 0 of an ELF symbol table is reserved and names nothing, so the walk starts at 1.
    for (std::size_t s = 1; s < symbols.sh_size / sizeof(Elf64_Sym); ++s) {
      Elf64_Sym symbol;
      std::memcpy(&symbol, bytes.data() + symbols.sh_offset + s * sizeof symbol, sizeof symbol);
      // Undefined symbols are the module's imports, not its exports.
      if (symbol.st_shndx == SHN_UNDEF || symbol.st_name >= strings.sh_size) continue;
      const char* name = bytes.data() + strings.sh_offset + symbol.st_name;
      names.emplace(name, strnlen(name, strings.sh_size - symbol.st_name));
    }
  }
  return names;
}

TEST(module, ExportsOnlyTheSevenEntryPoints) {
  const std::set<std::string> entry_points = {"create_interface", "has_interface", "get_name", "get_uuid",
                                              "get_group_name",   "is_resident",   "get_info"};
  // Names the linker may define by itself: allowed below, but not required.
  const std::set<std::string> linker_symbols = {"_init", "_fini", "_edata", "_end", "__bss_start"};
  const std::set<std::string> names = defined_dynamic_symbols(ORMO_PLUGIN_PATH);
  // This loop finds missing names, the next one surplus names; an empty set from a failed read
  // fails here.
  for (const std::string& name : entry_points) EXPECT_EQ(names.count(name), 1u) << "missing: " << name;
  for (const std::string& name : names) {
    EXPECT_TRUE(entry_points.count(name) || linker_symbols.count(name)) << "exported: " << name;
  }
}

}  // namespace

#endif  // _WIN32
