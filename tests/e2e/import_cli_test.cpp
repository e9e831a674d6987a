// The command-line host's import command on the example files: the scene tree, the JSON record, and the exit
// code for a good file, a rejected one and an unknown peer; every peer installed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>

#include "tests/support/host_fixture.h"
#include "tests/support/read_file.h"
#include "tests/support/run_kavri_host.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

using test_support::run_result;

run_result kavri_host(const std::string& arguments) {
  return test_support::run_kavri_host(arguments);
}

const std::string examples = std::string(ORMO_SOURCE_DIR) + "/examples/";

TEST(import_cli, ImportsTheExampleAndPrintsItsScene) {
  const run_result pmx = kavri_host("import " + examples + "example.pmx");
  EXPECT_EQ(pmx.exit_code, 0) << pmx.out;
  EXPECT_THAT(pmx.out, HasSubstr("[dialog] Ormoインポーター\n"));
  EXPECT_THAT(pmx.out, HasSubstr("found :左ひざ set limits\n")) << "message lines as they happen";
  EXPECT_THAT(pmx.out, HasSubstr("  part \"example\"\n"));
  EXPECT_THAT(pmx.out, HasSubstr("bone \"左ひざ\""));

  const run_result pmd = kavri_host("import " + examples + "example.pmd --with morph_base,morph_joint --lang en");
  EXPECT_EQ(pmd.exit_code, 0) << pmd.out;
  EXPECT_THAT(pmd.out, HasSubstr("morph \"あ\""));
}

// Every platform's host prints the same for the example, apart from how it spells the examples folder.
TEST(import_cli, PrintsTheSameSceneOnEveryPlatform) {
  const std::filesystem::path folder = std::filesystem::absolute(examples).make_preferred();
  const run_result r = kavri_host("import " + (folder / "example.pmx").string());
  ASSERT_EQ(r.exit_code, 0) << r.out;
  std::string out = r.out;
  const std::string spelled = folder.string();
  for (auto at = out.find(spelled); at != std::string::npos; at = out.find(spelled, at))
    out.replace(at, spelled.size(), "<examples>/");
  EXPECT_EQ(out, test_support::read_file(folder / "example_pmx_scene.txt")) << "run examples/regenerate.sh";
}

// A path is taken as UTF-8 on every platform: a model in a folder with a Japanese name, as models often are.
TEST(import_cli, ImportsAModelFromAFolderWithAJapaneseName) {
  const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / u8"モデル置き場";
  std::filesystem::create_directories(folder);
  const std::filesystem::path model = folder / u8"初音.pmx";
  std::filesystem::copy_file(examples + "example.pmx", model, std::filesystem::copy_options::overwrite_existing);
  const std::u8string spelled = model.u8string();
  const run_result r = kavri_host("import \"" + std::string(spelled.begin(), spelled.end()) + "\"");
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_THAT(r.out, HasSubstr("  part \"example\"\n"));
}

TEST(import_cli, DumpAndJson) {
  const std::string json = ::testing::TempDir() + "import_cli.json";
  const run_result r = kavri_host("import " + examples + "example.pmx --dump --simple --json " + json);
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_THAT(r.out, HasSubstr("[question] 簡易出力? -> yes\n"));
  EXPECT_THAT(r.out, HasSubstr("Bones size:"));
  std::ifstream in(json);
  const nlohmann::json j = nlohmann::json::parse(in);
  EXPECT_EQ(j["ledger"]["balanced"], true);
  EXPECT_TRUE(j["scene"].is_object());
  EXPECT_FALSE(j["messages"].empty());
}

TEST(import_cli, WithAllPeersTheRecordsAreDecodedInTheJson) {
  const std::string json = ::testing::TempDir() + "import_cli_peers.json";
  const run_result r = kavri_host("import " + examples + "example.pmx --with all --json " + json);
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_THAT(r.out, HasSubstr("[dialog] Ormoインポーター\n  代替えボーンを使用する = yes\n"));
  EXPECT_THAT(r.out, HasSubstr("= alternative bone joint mode=\"0x000C1007\""));
  EXPECT_THAT(r.out, HasSubstr("= IK chain version=0 flags=1 active=1 mode=0 iterations="));
  std::ifstream in(json);
  const nlohmann::json j = nlohmann::json::parse(in);
  EXPECT_EQ(j["ledger"]["balanced"], true);
  EXPECT_THAT(j.dump(), HasSubstr("\"kind\":\"alternative bone joint\""));
}

TEST(import_cli, FailuresGiveTheirExitCodes) {
  const std::string bad = ::testing::TempDir() + "import_cli_bad.pmx";
  std::ofstream(bad, std::ios::binary) << "PMX";  // too short for the magic
  const run_result rejected = kavri_host("import " + bad);
  EXPECT_EQ(rejected.exit_code, 1) << rejected.out;
  EXPECT_THAT(rejected.out, HasSubstr("不正なモデルファイルです\n"));

  const std::string old = ::testing::TempDir() + "import_cli_v3.pmx";
  std::ofstream(old, std::ios::binary) << "PMX " << std::string("\0\0\x40\x40", 4);  // version 3.0
  const run_result unread = kavri_host("import " + old);
  EXPECT_EQ(unread.exit_code, 1) << unread.out;
  EXPECT_THAT(unread.out, HasSubstr("Invalid version number.\n"));

  const run_result scale = kavri_host("import " + examples + "example.pmx --answer \"Scale factor=0\"");
  EXPECT_EQ(scale.exit_code, 1) << scale.out;
  EXPECT_THAT(scale.out, HasSubstr("Invalid scale factor\n"));
  EXPECT_THAT(scale.out, Not(HasSubstr("bone ")));

  const run_result peer = kavri_host("import " + examples + "example.pmx --with bullet,physics");
  EXPECT_EQ(peer.exit_code, 2) << peer.out;
}

TEST(import_cli, AnAnswerThatNoItemTakesIsAUsageErrorOnceTheImportHasRun) {
  for (const char* answer : {"Scale factr=10", "Scale factor=ten"}) {
    const run_result r = kavri_host("import " + examples + "example.pmx --lang en --answer \"" + answer + "\"");
    EXPECT_EQ(r.exit_code, 2) << r.out;
    EXPECT_THAT(r.out, HasSubstr("--answer \"" + std::string(answer) + "\""));
    EXPECT_THAT(r.out, HasSubstr("\n  \"Scale factor\" (")) << "the items the dialogs offered";
    EXPECT_THAT(r.out, HasSubstr("bone ")) << "the import ran as usual";
  }
}

TEST(import_cli, MotionsOntoTheExampleModel) {
  const std::string json = ::testing::TempDir() + "import_cli_motion.json";
  const run_result r = kavri_host("import " + examples + "example.pmx --with morph_base,morph_joint --motion " +
                                  examples + "example.vmd --json " + json);
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_THAT(r.out, HasSubstr("[dialog] モーション設定\n"));
  EXPECT_THAT(r.out, HasSubstr("[box] モーションの読み込みが完了しました\n"));
  EXPECT_THAT(r.out, Not(HasSubstr("がこのシーンにありません"))) << "every track has its bone or morph";
  EXPECT_THAT(r.out,
              HasSubstr("bone \"センター\" at=(0, 78.29, -0) size=7.829 oriented limits=3 keys=4 [@0 .. @40]"));
  EXPECT_THAT(r.out, HasSubstr("morph \"あ\" weight=0 keys=3 [@10 .. @30]"));
  EXPECT_THAT(r.out, HasSubstr("animation: frame rate 30, sequence length 43\n"));
  std::ifstream in(json);
  const nlohmann::json j = nlohmann::json::parse(in);
  EXPECT_EQ(j["scene"]["sequence"]["length"], nlohmann::json::array({43, 0}));
  EXPECT_EQ(j["ledger"]["balanced"], true);

  const run_result dump = kavri_host("import " + examples + "example.pmx --motion " + examples +
                                     "example.vmd --dump-motions --names-only");
  EXPECT_EQ(dump.exit_code, 0) << dump.out;
  EXPECT_THAT(dump.out, HasSubstr("found :左ひざ set limits\n")) << "the model is built";
  EXPECT_THAT(dump.out, HasSubstr("[question] ボーン名のみ出力 -> yes\nversion 2\nmodel name:example\n"));
  EXPECT_THAT(dump.out, HasSubstr("Bone name:センター (     3)\n"));
  EXPECT_THAT(dump.out, HasSubstr("[box] 選択範囲でモーションの設定が出来ませんでした\n"));
}

TEST(import_cli, APoseOntoTheExampleModel) {
  const run_result r = kavri_host("import " + examples + "example.pmx --motion " + examples + "example.vpd");
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_THAT(r.out, HasSubstr("[box] VPDファイルの読み込みが終わりました\n"));
  EXPECT_THAT(r.out, HasSubstr("bone \"左ひざ\" at=(23.487, 39.145, -0) size=3.9145 oriented limits=3 pose "
                               "rotation=(0.965926, 0, 0, 0.258819)\n"));
  EXPECT_THAT(r.out, HasSubstr("pose offset=(0, -23.487, 0)\n"));
}

TEST(import_cli, MotionFailuresGiveExitCodeOne) {
  const run_result alone = kavri_host("import " + examples + "example.vmd");
  EXPECT_EQ(alone.exit_code, 1) << alone.out;
  EXPECT_THAT(alone.out, HasSubstr("[box] Ormo シーンではありません\n"));

  const std::string bad = ::testing::TempDir() + "import_cli_bad.vmd";
  std::ofstream(bad, std::ios::binary) << "Vocaloid Motion";  // cut inside the magic
  const run_result unreadable = kavri_host("import " + examples + "example.pmx --motion " + bad);
  EXPECT_EQ(unreadable.exit_code, 1) << unreadable.out;
  EXPECT_THAT(unreadable.out, HasSubstr("invalid vmd file.\n"));

  const std::string no_header = ::testing::TempDir() + "import_cli_bad.vpd";
  std::ofstream(no_header, std::ios::binary) << "Vocaloid Motion Data\n";
  const run_result rejected = kavri_host("import " + examples + "example.pmx --motion " + no_header);
  EXPECT_EQ(rejected.exit_code, 1) << rejected.out;
  EXPECT_THAT(rejected.out, HasSubstr("[box] 不正な VPDファイルです\n"));

  const std::string cut = ::testing::TempDir() + "import_cli_cut.vpd";
  std::ofstream(cut, std::ios::binary) << "Vocaloid Pose Data file\nexample.osm;\n2;\nBone0{x\n0,0,0;\n";
  const run_result unread = kavri_host("import " + examples + "example.pmx --motion " + cut);
  EXPECT_EQ(unread.exit_code, 1) << unread.out;
  EXPECT_THAT(unread.out, HasSubstr("[box] VPD data error at Bone0 name:x\n"));

  // A missing bone is no failure.
  const run_result missing = kavri_host("import " + examples + "example.pmx --motion " + examples + "example.vmd");
  EXPECT_EQ(missing.exit_code, 0) << missing.out;
  EXPECT_THAT(missing.out, HasSubstr("モーフ:あ がこのシーンにありません\n"));
}

}  // namespace
