// The command-line host's import command on the example files: the scene tree, the JSON record, the answers,
// failed imports and usage errors with their exit codes and their lines; every peer installed.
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

// The result's out holds stdout and stderr together: the tests look in it both for the scene and
// for the "kavri-host: " lines that go to stderr.
run_result kavri_host(const std::string& arguments) {
  return test_support::run_kavri_host(arguments);
}

// Ends in a slash, so file names are appended directly. Code that needs the bare folder has to
// strip it.
const std::string examples = std::string(ORMO_SOURCE_DIR) + "/examples/";

TEST(import_cli, ImportsTheExampleAndPrintsItsScene) {
  const run_result pmx = kavri_host("import " + examples + "example.pmx");
  EXPECT_EQ(pmx.exit_code, 0) << pmx.out;
  EXPECT_THAT(pmx.out, HasSubstr("[dialog] Ormoインポーター\n"));
  EXPECT_THAT(pmx.out, HasSubstr("found :左ひざ set limits\n")) << "message lines as they happen";
  EXPECT_THAT(pmx.out, HasSubstr("  part \"example\"\n"));
  EXPECT_THAT(pmx.out, HasSubstr("bone \"左ひざ\""));

  // --lang en changes the host's language but not names that come from the model: the morph keeps
  // its Japanese name. The two morph peers are given because the morph is expected in the scene.
  const run_result pmd = kavri_host("import " + examples + "example.pmd --with morph_base,morph_joint --lang en");
  EXPECT_EQ(pmd.exit_code, 0) << pmd.out;
  EXPECT_THAT(pmd.out, HasSubstr("morph \"あ\""));
}

// Every platform's host prints the same for the example, apart from how it spells the examples folder.
TEST(import_cli, PrintsTheSameSceneOnEveryPlatform) {
  // The folder is made absolute and given the platform's separators first, so the output spells it
  // exactly as the text searched for below.
  const std::filesystem::path folder = std::filesystem::absolute(examples).make_preferred();
  const run_result r = kavri_host("import " + (folder / "example.pmx").string());
  ASSERT_EQ(r.exit_code, 0) << r.out;
  std::string out = r.out;
  const std::string spelled = folder.string();
  // The search goes on from the place just replaced. That ends, because "<examples>/" does not
  // contain the folder's path. The folder's own trailing separator is replaced along with it, so
  // both kinds of slash become "/".
  for (auto at = out.find(spelled); at != std::string::npos; at = out.find(spelled, at))
    out.replace(at, spelled.size(), "<examples>/");
  // Compares the whole output, so any change to a printed line means a new expected file.
  EXPECT_EQ(out, test_support::read_file(folder / "example_pmx_scene.txt")) << "run examples/regenerate.sh";
}

// A path is taken as UTF-8 on every platform: a model in a folder with a Japanese name, as models often are.
TEST(import_cli, ImportsAModelFromAFolderWithAJapaneseName) {
  // The u8 literals make the path from UTF-8 on every platform. Plain literals would be read in
  // the system's code page on Windows.
  const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / u8"モデル置き場";
  std::filesystem::create_directories(folder);
  const std::filesystem::path model = folder / u8"初音.pmx";
  // Overwriting lets the test run again over the copy an earlier run left in the temporary folder.
  std::filesystem::copy_file(examples + "example.pmx", model, std::filesystem::copy_options::overwrite_existing);
  // Copies the UTF-8 bytes unchanged into the command line. On Windows, path::string() would
  // convert them to the system's code page, which may lack these characters.
  const std::u8string spelled = model.u8string();
  const run_result r = kavri_host("import \"" + std::string(spelled.begin(), spelled.end()) + "\"");
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_THAT(r.out, HasSubstr("  part \"example\"\n"));
}

TEST(import_cli, DumpAndJson) {
  const std::string json = ::testing::TempDir() + "import_cli.json";
  const run_result r = kavri_host("import " + examples + "example.pmx --dump --simple --json " + json);
  EXPECT_EQ(r.exit_code, 0) << r.out;
  // --simple answers the dump's question with yes ahead of time, so the run does not wait for
  // anyone.
  EXPECT_THAT(r.out, HasSubstr("[question] 簡易出力? -> yes\n"));
  EXPECT_THAT(r.out, HasSubstr("Bones size:"));
  std::ifstream in(json);
  const nlohmann::json j = nlohmann::json::parse(in);
  // Balanced means that every reference the import took was released again.
  EXPECT_EQ(j["ledger"]["balanced"], true);
  EXPECT_TRUE(j["scene"].is_object());
  EXPECT_FALSE(j["messages"].empty());
}

// With every peer present, the records show up under readable names and fields, both in the
// printed scene and in the JSON.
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
  // dump() without an indent writes no spaces, so the text searched for must have none after the
  // colon either.
  EXPECT_THAT(j.dump(), HasSubstr("\"kind\":\"alternative bone joint\""));
}

// Whether an answer fits is known only when the dialogs have shown their items. So the import runs
// to its end, and the exit code is still 2, as for other usage errors, not the 1 of a failed
// import.
TEST(import_cli, AnAnswerThatNoItemTakesIsAUsageErrorOnceTheImportHasRun) {
  struct answer_case {
    std::string answer;
    std::string says;
  };
  // In turn: a misspelt item, a word for a number, a number beyond a float's largest value (about
  // 3.4e38), a choice index that is too high, the same on an item with two choices, a negative
  // index, and a whole number that does not fit 32 bits.
  const answer_case cases[] = {
      {"Scale factr=10", "matches no dialog item"},
      {"Scale factor=ten", "the float item \"スケールファクター\" takes a number within the range of a float"},
      {"Scale factor=1e39", "takes a number within the range of a float, not \"1e39\""},
      {"Vertices Morph=7", "\"モーフ/頂点モーフを実現/モーフ形状を作る/何もしない\" takes a choice: "},
      {"Motion/New/Append=5",
       "\"モーション/新規/追加\" takes a choice: 新規 or 追加 (New or Append), or its index, 0 to 1"},
      {"Motion=-1", "its index, 0 to 1, not \"-1\""},
      {"Sequence Offset=99999999999", "takes a whole number from -2147483648 to 2147483647"},
  };
  for (const answer_case& c : cases) {
    // The morph peers and the motion are there so that the dialogs offer the morph, motion and
    // sequence items which the cases name.
    const run_result r = kavri_host("import " + examples + "example.pmx --with morph_base,morph_joint --motion " +
                                    examples + "example.vmd --answer \"" + c.answer + "\"");
    EXPECT_EQ(r.exit_code, 2) << r.out;
    EXPECT_THAT(r.out, HasSubstr("kavri-host: --answer \"" + c.answer + "\": ")) << c.answer;
    EXPECT_THAT(r.out, HasSubstr(c.says)) << c.answer;
    EXPECT_THAT(r.out, HasSubstr("\n  \"スケールファクター\" (")) << "the items the dialogs offered";
    EXPECT_THAT(r.out, HasSubstr("bone ")) << "the import ran as usual";
  }
}

// An item is named by its shown label, its key, or the part of either before "/", in either language; a
// choice by its shown or English text.
TEST(import_cli, AnAnswerNamesAnItemInEitherLanguage) {
  struct answer_case {
    std::string flags;
    std::string shown;
  };
  // A number that is the text of a choice is taken as that text: 60 picks index 1 of 30/60/120. A
  // number that is no choice's text is taken as an index: 2 picks 120.
  const answer_case cases[] = {
      {"--answer \"Frame Rate=2\"", "  フレーム レイト/30/60/120 = 2\n"},
      {"--answer \"フレーム レイト=60\"", "  フレーム レイト/30/60/120 = 1\n"},
      {"--answer \"Frame Rate=2\" --lang en", "  Frame Rate/30/60/120 = 2\n"},
      {"--answer \"Motion=Append\"", "  モーション/新規/追加 = 1\n"},
      {"--answer \"Motion/New/Append=追加\"", "  モーション/新規/追加 = 1\n"},
  };
  for (const answer_case& c : cases) {
    // The rate of 25 is none of the item's choices 30, 60 and 120, so the scene's rate cannot
    // match one of them by itself.
    const run_result r = kavri_host("import " + examples + "example.pmx --motion " + examples +
                                    "example.vmd --frame-rate 25 " + c.flags);
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_THAT(r.out, HasSubstr(c.shown)) << c.flags;
  }
}

// Binary mode keeps "\n" as one byte on Windows, which the byte positions in the expected messages
// depend on. The temporary stream closes at the end of its statement, so the file is complete
// before the host opens it.
std::string temp_file(const std::string& name, const std::string& bytes) {
  const std::string path = ::testing::TempDir() + name;
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

// A failed import: what the message window or a box shows, and one line on stderr that names the file and
// the plug-in's text, a reader's with where its stream stood.
TEST(import_cli, AFailedImportSaysWhichFileAndWhyInOneLine) {
  const std::string pmx = examples + "example.pmx";
  const std::string vmd = examples + "example.vmd";
  // Three bytes, one short of the four-byte magic "PMX ".
  const std::string cut_magic = temp_file("import_cli_bad.pmx", "PMX");
  // The length 8 is needed because the text holds zero bytes: built without it, the string would
  // end after "PMX ". The last four bytes are the little-endian float 3.0, so the reader refuses
  // the version once it has read all 8.
  const std::string v3 = temp_file("import_cli_v3.pmx", std::string("PMX \0\0\x40\x40", 8));
  const std::string bad_vmd = temp_file("import_cli_bad.vmd", "Vocaloid Motion");
  const std::string no_header = temp_file("import_cli_bad.vpd", "Vocaloid Motion Data\n");
  // Announces two poses but ends after the first one's offset line, before its rotation. The bytes
  // add up to 24 + 13 + 3 + 8 + 7 = 55, the position named in the expected line.
  const std::string cut_pose =
      temp_file("import_cli_cut.vpd", "Vocaloid Pose Data file\nexample.osm;\n2;\nBone0{x\n0,0,0;\n");
  struct failure_case {
    std::string arguments;
    std::string shown;  // in the message window or a box
    std::string line;   // on stderr
  };
  // The motion given as the main file fails because the new scene holds no imported model. Where
  // two motions are given, the first one is good, so the line must name the second.
  const failure_case cases[] = {
      {cut_magic, "不正なモデルファイルです\n", cut_magic + ": 不正なモデルファイルです\n"},
      {v3, "Invalid version number.\n", v3 + ": Invalid version number. (at byte 8 of 8)\n"},
      {pmx + " --answer \"Scale factor=0\"", "Invalid scale factor\n", pmx + ": Invalid scale factor\n"},
      {vmd, "[box] Ormo シーンではありません\n", vmd + ": Ormo シーンではありません\n"},
      {pmx + " --motion " + vmd + " --motion " + bad_vmd, "invalid vmd file.\n",
       bad_vmd + ": invalid vmd file. (at byte 0 of 15)\n"},
      {pmx + " --motion " + no_header, "[box] 不正な VPDファイルです\n", no_header + ": 不正な VPDファイルです\n"},
      {pmx + " --motion " + cut_pose, "[box] VPD data error at Bone0 name:x\n",
       cut_pose + ": VPD data error at Bone0 name:x (at byte 55 of 55)\n"},
  };
  for (const failure_case& c : cases) {
    const run_result r = kavri_host("import " + c.arguments);
    EXPECT_EQ(r.exit_code, 1) << r.out;
    EXPECT_THAT(r.out, HasSubstr(c.shown));
    // The leading newline makes sure the message starts a line of its own.
    EXPECT_THAT(r.out, HasSubstr("\nkavri-host: " + c.line)) << c.arguments;
    // The first and the last match are the same place only if the prefix occurs exactly once.
    EXPECT_EQ(r.out.find("kavri-host: "), r.out.rfind("kavri-host: ")) << "one line: " << r.out;
  }
  const run_result scale = kavri_host("import " + pmx + " --answer \"Scale factor=0\"");
  EXPECT_THAT(scale.out, Not(HasSubstr("bone "))) << "the refused scale builds nothing";

  // A missing bone is no failure.
  const run_result missing = kavri_host("import " + pmx + " --motion " + vmd);
  EXPECT_EQ(missing.exit_code, 0) << missing.out;
  EXPECT_THAT(missing.out, HasSubstr("モーフ:あ がこのシーンにありません\n"));
  EXPECT_THAT(missing.out, Not(HasSubstr("kavri-host: ")));
}

// Every command line the host cannot run is a usage error, found before the first import: nothing is imported.
TEST(import_cli, AUsageErrorExitsWithTwoBeforeAnyImport) {
  const std::string pmx = examples + "example.pmx";
  // The examples path ends in a slash, so parent_path() only strips that slash and gives the
  // examples folder itself.
  const std::string folder = std::filesystem::path(examples).parent_path().string();
  const std::string missing = ::testing::TempDir() + "import_cli_missing.vmd";
  // The folder is never created, so the JSON file cannot be opened. The host must find that out
  // before it imports, not when it writes.
  const std::string no_folder = ::testing::TempDir() + "import_cli_no_folder/out.json";
#ifdef _WIN32
  const std::string not_found = "";  // the system's words, in its language
#else
  const std::string not_found = ": No such file or directory";
#endif
  struct usage_case {
    std::string arguments;
    std::string says;
  };
  // The cases cover the parser's own errors, an unknown subcommand and peer, and files that are
  // folders, missing or not writable. A folder is tried in each place that takes a file: the
  // model, the motion, the preferences and the JSON output.
  const usage_case cases[] = {
      {"import", "FILE is required"},
      {"import " + pmx + " --json", "--json"},
      {"import " + pmx + " --unknown", "--unknown"},
      {"import " + pmx + " --frame-rate abc", "--frame-rate"},
      {"import " + pmx + " --lang xx", "--lang"},
      {"improt " + pmx, "no subcommand \"improt\": the subcommands are list and import"},
      {"list --lang xx", "--lang"},
      {"import " + pmx + " --with bullet,physics", "no peer plug-in named physics"},
      {"import " + folder, "cannot read " + folder + ": it is a folder"},
      {"import " + pmx + " --motion " + folder, "cannot read " + folder + ": it is a folder"},
      {"import " + pmx + " --preferences bullet=" + folder, "cannot read " + folder + ": it is a folder"},
      {"import " + pmx + " --motion " + missing, "cannot read " + missing + not_found},
      {"import " + pmx + " --json " + no_folder, "cannot write " + no_folder + not_found},
      {"import " + pmx + " --json " + folder, "cannot write " + folder},
  };
  for (const usage_case& c : cases) {
    const run_result r = kavri_host(c.arguments);
    EXPECT_EQ(r.exit_code, 2) << c.arguments << "\n" << r.out;
    EXPECT_THAT(r.out, HasSubstr(c.says)) << c.arguments;
    // An import opens a dialog, so the absence of one shows that the host stopped before it.
    EXPECT_THAT(r.out, Not(HasSubstr("[dialog]"))) << c.arguments;
  }
  for (const char* ends_well : {"--version", "--help", "import --help"}) {
    const run_result r = kavri_host(ends_well);
    EXPECT_EQ(r.exit_code, 0) << ends_well << "\n" << r.out;
  }
  // Compared whole, so the version line must be the only output.
  EXPECT_EQ(kavri_host("--version").out, "kavri-host 1.0.0.1\n");
}

#ifndef _WIN32
// /dev/full can be opened, but every write to it fails for lack of space. The check before the
// import therefore passes and the error comes at the end, which gives exit code 1 and not the 2 of
// a path that cannot be opened. Windows has no such device.
TEST(import_cli, AJsonThatCannotBeWrittenInFullFailsTheRun) {
  const run_result r = kavri_host("import " + examples + "example.pmx --json /dev/full");
  EXPECT_EQ(r.exit_code, 1) << r.out;
  EXPECT_THAT(r.out, HasSubstr("kavri-host: cannot write /dev/full: No space left on device\n"));
}
#endif

// The imports of the examples keep the host's rules: every reference released, every trailing aux argument
// null (either is reported, and fails the run).
TEST(import_cli, TheExampleImportsLeaveNoFaultOfTheHostsRules) {
  const std::string pmx = examples + "example.pmx";
  // The last element is spelled out as std::string because a braced list in a range-for needs one
  // type throughout, and the other elements are already strings.
  for (const std::string& arguments :
       {"import " + pmx + " --with all", "import " + examples + "example.pmd --with all",
        "import " + pmx + " --with all --motion " + examples + "example.vmd --motion " + examples + "example.vpd",
        "import " + pmx + " --dump", std::string("list")}) {
    const run_result r = kavri_host(arguments);
    EXPECT_EQ(r.exit_code, 0) << arguments << "\n" << r.out;
    // The host starts its reports with this prefix, so a run without it reported nothing.
    EXPECT_THAT(r.out, Not(HasSubstr("kavri-host: "))) << arguments;
  }
}

TEST(import_cli, MotionsOntoTheExampleModel) {
  const std::string json = ::testing::TempDir() + "import_cli_motion.json";
  const run_result r = kavri_host("import " + examples + "example.pmx --with morph_base,morph_joint --motion " +
                                  examples + "example.vmd --json " + json);
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_THAT(r.out, HasSubstr("[dialog] モーション設定\n"));
  EXPECT_THAT(r.out, HasSubstr("[box] モーションの読み込みが完了しました\n"));
  // The counterpart of the run without morph peers, where the same motion misses a morph.
  EXPECT_THAT(r.out, Not(HasSubstr("がこのシーンにありません"))) << "every track has its bone or morph";
  EXPECT_THAT(r.out,
              HasSubstr("bone \"センター\" at=(0, 78.29, -0) size=7.829 oriented limits=3 keys=4 [@0 .. @40]"));
  EXPECT_THAT(r.out, HasSubstr("morph \"あ\" weight=0 keys=3 [@10 .. @30]"));
  EXPECT_THAT(r.out, HasSubstr("animation: frame rate 30, sequence length 43\n"));
  std::ifstream in(json);
  const nlohmann::json j = nlohmann::json::parse(in);
  // The JSON must give the same sequence length, 43, as the animation line printed above.
  EXPECT_EQ(j["scene"]["sequence"]["length"], nlohmann::json::array({43, 0}));
  EXPECT_EQ(j["ledger"]["balanced"], true);

  // --names-only answers the dump's question with yes. The motion is listed but not set on the
  // model, which the last box says, and the run still counts as a success.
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
  // The rotation is a quaternion of cos 15° = 0.965926 and sin 15° = 0.258819 on the last axis, a
  // turn of 30 degrees.
  EXPECT_THAT(r.out, HasSubstr("bone \"左ひざ\" at=(23.487, 39.145, -0) size=3.9145 oriented limits=3 pose "
                               "rotation=(0.965926, 0, 0, 0.258819)\n"));
  // The offset is scaled like the model: -0.3 * 78.29 = -23.487.
  EXPECT_THAT(r.out, HasSubstr("pose offset=(0, -23.487, 0)\n"));
}

}  // namespace
