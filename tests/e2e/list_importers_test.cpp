// Through the built plug-in library, as the host reaches it: the loader opens the module, calls the seven
// entry points and lists both importers in each host language; the command-line host prints the same.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <filesystem>

#include "host/loader.h"
#include "host/peers.h"
#include "tests/support/host_fixture.h"
#include "tests/support/run_kavri_host.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// One host language and the importer names expected in it. The remaining expectations in the test
// are the same for every language.
struct language_case {
  int language;
  const char* model_name;
  const char* motion_name;
};

class list_importers : public ::testing::TestWithParam<language_case> {};

TEST_P(list_importers, ListsBothImportersThroughTheEntryPoints) {
  // The library is declared before the host and so outlives it, which keeps the module loaded
  // while the host is torn down.
  kavri::plugin_library library(ORMO_PLUGIN_PATH);
  kavri::host_options o = test_options(GetParam().language);
  o.resources_dir = library.resources_dir();  // the tables copied beside the module
  kavri::host h(o);
  // Gathers all the answers in one call; the checks that follow read the returned listing, apart
  // from the ledger and gate checks at the end.
  const kavri::plugin_listing l = kavri::list_plugin(library, h);

  EXPECT_EQ(l.has_importer_interface, 2);
  EXPECT_EQ(l.has_zero_interface, 0);
  EXPECT_THAT(l.info.fields, ElementsAre(1, 0, 0, 1));
  EXPECT_THAT(l.info.header, ::testing::Each(0xA5)) << "the record's first eight bytes stay untouched";
  EXPECT_FALSE(l.has_group_name);
  EXPECT_FALSE(l.is_resident);

  // Asserted, not just expected, because the next two lines index into the vector.
  ASSERT_EQ(l.importers.size(), 2u);
  const kavri::importer_listing& model = l.importers[0];
  const kavri::importer_listing& motion = l.importers[1];
  EXPECT_EQ(model.name, GetParam().model_name);
  EXPECT_EQ(kavri::format_uuid(model.uuid), "AC8878BD-E5ED-4FD5-8C43-29B7970C7912");
  // The identifier given in the listing must equal the one the created object reports for itself.
  EXPECT_EQ(model.object_uuid, model.uuid);
  EXPECT_EQ(model.kavri_version, 463042);
  EXPECT_THAT(model.extensions, ElementsAre("pmx", "pmd"));
  // There is one description for each extension, so the same text appears twice.
  EXPECT_THAT(model.descriptions, ElementsAre("Ormo model file", "Ormo model file"));
  EXPECT_FALSE(model.accepts_text_stream);

  EXPECT_EQ(motion.name, GetParam().motion_name);
  EXPECT_EQ(kavri::format_uuid(motion.uuid), "F18D8C58-A002-44B2-A9EC-3A1D5C210E02");
  EXPECT_EQ(motion.object_uuid, motion.uuid);
  EXPECT_EQ(motion.kavri_version, 463042);
  // ElementsAre checks the order as well as the contents, so "vpd" before "vmd" would fail.
  EXPECT_THAT(motion.extensions, ElementsAre("vmd", "vpd")) << "no marker on the scene: vmd first";
  EXPECT_THAT(motion.descriptions, ElementsAre("Ormo motion file", "Ormo motion file"));
  EXPECT_TRUE(motion.accepts_text_stream);
  for (const auto& i : l.importers) {
    EXPECT_EQ(i.file_types, 1);
    EXPECT_EQ(i.file_type, 0x20202020u);
    EXPECT_TRUE(i.can_import_from_stream);
    EXPECT_TRUE(i.skips_dialog);
  }
  // Checked while the host is still alive, after the listing has created and released its objects.
  EXPECT_TRUE(ledger_balanced(h)) << "the marker test releases the scene and any record it opened";
  EXPECT_EQ(h.gate().aux_calls(), 0u);
}

// The numbers are the Windows language identifiers for Japanese and US English. The test runs once
// for each.
INSTANTIATE_TEST_SUITE_P(languages, list_importers,
                         ::testing::Values(language_case{1041, "Ormo モデルインポーター",
                                                         "Ormo モーション インポーター"},
                                           language_case{1033, "Ormo Model importer", "Ormo Motion importer"}));

TEST(list_importers_cli, PrintsTheJapaneseListing) {
  // The command line takes the language as "ja", where the host options above take a number.
  const test_support::run_result r = test_support::run_kavri_host(std::string("list --lang ja ") + ORMO_PLUGIN_PATH);
  const std::string& out = r.out;
  EXPECT_EQ(r.exit_code, 0) << out;
  EXPECT_THAT(out, HasSubstr("importer 0: Ormo モデルインポーター\n"));
  // The line feed in the expected text pins the end of the line: a third extension after "pmd"
  // would fail the check.
  EXPECT_THAT(out, HasSubstr("file extensions: pmx, pmd\n"));
  EXPECT_THAT(out, HasSubstr("importer 1: Ormo モーション インポーター\n"));
  EXPECT_THAT(out, HasSubstr("file extensions: vmd, vpd\n"));
  // The same four fields as in the listing test, here as the command prints them.
  EXPECT_THAT(out, HasSubstr("get_info: 1 0 0 1\n"));
}

// A plug-in without its string tables (on Windows a copy of the DLL without resources, elsewhere a copy of the
// module without the folder beside it) is refused with a message, as a usage error, by both commands.
TEST(list_importers_cli, RefusesAPlugInWithoutStringTables) {
  // A folder of its own, so that the copied module has no string tables beside it.
  const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / "without_tables";
  std::filesystem::create_directories(folder);
  const std::filesystem::path plugin = folder / std::filesystem::path(ORMO_PLUGIN_PATH).filename();
  // Overwriting lets the test run again when an earlier run has left its copy in the temporary
  // folder.
  std::filesystem::copy_file(ORMO_PLUGIN_PATH, plugin, std::filesystem::copy_options::overwrite_existing);
#ifdef _WIN32
  // TRUE drops the resources the file already has. Nothing is added before the update ends, so the
  // copy is left with none.
  HANDLE update = BeginUpdateResourceW(plugin.c_str(), TRUE);
  ASSERT_NE(update, nullptr);
  // FALSE means the update is written; TRUE would discard it and leave the string tables in place.
  ASSERT_TRUE(EndUpdateResourceW(update, FALSE));
#endif
  const std::string model = std::string(ORMO_SOURCE_DIR) + "/examples/example.pmx";
  // The model file is a valid example, so the import command can only be refused because of the
  // plug-in.
  for (const std::string& command : {"list " + plugin.string(), "import " + model + " --plugin " + plugin.string()}) {
    const test_support::run_result r = test_support::run_kavri_host(command);
    // Both commands must end with the exit code for a usage error, and not with that of a failed
    // import.
    EXPECT_EQ(r.exit_code, 2) << command << "\n" << r.out;
    EXPECT_THAT(r.out, HasSubstr("string table")) << command;
    // C++ runtimes commonly print "terminate" when an exception goes uncaught, so this tells a
    // handled refusal from a crash that happens to mention the string table.
    EXPECT_THAT(r.out, Not(HasSubstr("terminate"))) << command;
  }
}

}  // namespace
