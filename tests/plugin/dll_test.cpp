// The Windows deliverable as the host's loader sees it through the system: the export table holds the seven
// entry points and nothing else, the string tables are QZUL/TEXT resources under 1033 and 1041 equal to the
// XML files, and the version resource says 1.0.0.1.
#ifdef _WIN32
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "host/string_table.h"
#include "tests/support/read_file.h"

namespace {

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

// Loads the built plugin and examines it as a mapped image and as a file. The fixture holds the
// module for the length of one test; the export test walks the image's headers from its base
// address, and the resource test has Windows enumerate types and languages through callbacks that
// append to a caller's vector. The table contents and the version data are read by path instead.
const std::filesystem::path dll = std::filesystem::absolute(ORMO_PLUGIN_PATH).make_preferred();

// The member initialiser loads the module while the fixture is constructed, so SetUp only has to
// test the handle. A fatal failure there skips the test body but still runs TearDown, which is why
// TearDown checks for null.
class dll_test : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(module) << "cannot load " << dll.string() << ": " << GetLastError(); }
  void TearDown() override {
    if (module) FreeLibrary(module);
  }
  HMODULE module = LoadLibraryW(dll.c_str());
};

// The names of the loaded image's export directory.
std::set<std::string> exported_names(HMODULE module, DWORD& functions) {
  // A handle from LoadLibraryW is the address at which the image is mapped, and the header offsets
  // used below are relative to it.
  const auto* base = reinterpret_cast<const unsigned char*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY entry = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  std::set<std::string> names;
  functions = 0;
  // An image without an export directory gives an empty set and a function count of 0.
  if (entry.VirtualAddress == 0) return names;
  const auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + entry.VirtualAddress);
  functions = exports->NumberOfFunctions;
  // The table holds 32-bit offsets from the image base rather than pointers, so each entry needs
  // the base added.
  const auto* name_table = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
  for (DWORD i = 0; i < exports->NumberOfNames; ++i)
    names.emplace(reinterpret_cast<const char*>(base + name_table[i]));
  return names;
}

TEST_F(dll_test, ExportsExactlyTheSevenEntryPoints) {
  DWORD functions = 0;
  const std::set<std::string> names = exported_names(module, functions);
  EXPECT_THAT(names, UnorderedElementsAre("create_interface", "has_interface", "get_name", "get_uuid",
                                          "get_group_name", "is_resident", "get_info"));
  // NumberOfFunctions also counts entries that have no name, so an eighth export by ordinal alone
  // would show here and not in the names.
  EXPECT_EQ(functions, 7u) << "no export by ordinal only";
  for (const std::string& name : names) EXPECT_TRUE(GetProcAddress(module, name.c_str())) << name;
}

BOOL CALLBACK add_type(HMODULE, LPWSTR type, LONG_PTR out) {
  auto& types = *reinterpret_cast<std::vector<std::wstring>*>(out);
  // A resource type is either a string or a small integer carried in the pointer itself. Reading
  // the integer form as text would follow a bad address, so it is turned into a form such as #16,
  // the version type.
  types.push_back(IS_INTRESOURCE(type) ? L"#" + std::to_wstring(reinterpret_cast<ULONG_PTR>(type)) : type);
  // Returning TRUE keeps the enumeration going; FALSE would end it after the first entry.
  return TRUE;
}

BOOL CALLBACK add_language(HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR out) {
  reinterpret_cast<std::vector<int>*>(out)->push_back(language);
  return TRUE;
}

TEST_F(dll_test, CarriesBothStringTablesAsResourcesByteForByte) {
  std::vector<std::wstring> types;
  EnumResourceTypesW(module, add_type, reinterpret_cast<LONG_PTR>(&types));
  EXPECT_THAT(types, UnorderedElementsAre(L"QZUL", L"#16")) << "the tables and the version, nothing else";

  std::vector<int> languages;
  EnumResourceLanguagesW(module, L"QZUL", L"TEXT", add_language, reinterpret_cast<LONG_PTR>(&languages));
  EXPECT_THAT(languages, UnorderedElementsAre(1033, 1041));

  for (const int language : {1033, 1041}) {
    const std::string file = "strings_" + std::to_string(language) + ".xml";
    const std::string expected = test_support::read_file(std::filesystem::path(ORMO_RESOURCES_DIR) / file);
    // A missing resource reads as an empty string, so an empty expected text could match a table
    // that is not there.
    ASSERT_FALSE(expected.empty()) << file;
    EXPECT_EQ(kavri::read_string_table_resource(dll, language), expected) << file;
  }
  EXPECT_EQ(kavri::read_string_table_resource(dll, 1031), "") << "no other language";
}

TEST_F(dll_test, VersionResourceSays1_0_0_1) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(dll.c_str(), &ignored);
  ASSERT_GT(size, 0u);
  std::vector<unsigned char> info(size);
  ASSERT_TRUE(GetFileVersionInfoW(dll.c_str(), 0, size, info.data()));

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  // The root block is the fixed version structure. The pointer leads into info, which must stay
  // alive and unchanged while it is used.
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  ASSERT_GE(length, sizeof *fixed);
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  // Each 32-bit half packs two 16-bit numbers: 0x00010000 gives 1 and 0, and 0x00000001 gives 0
  // and 1.
  EXPECT_THAT((std::vector<unsigned>{HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
                                     HIWORD(fixed->dwFileVersionLS), LOWORD(fixed->dwFileVersionLS)}),
              ElementsAre(1u, 0u, 0u, 1u));
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL));

  wchar_t* text = nullptr;
  // The block name joins language 0409, US English, with code page 04B0, which is 1200, Unicode.
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\StringFileInfo\\040904B0\\FileVersion",
                             reinterpret_cast<void**>(&text), &length));
  EXPECT_EQ(std::wstring(text), L"1.0.0.1");
}

}  // namespace

#endif  // _WIN32
