// The plug-in's two string tables, read through the host as the plug-in's lookups see them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/host.h"
#include "host/loader.h"
#include "tests/support/read_file.h"

namespace {

using test_support::read_file;

// Where the host reads the built plug-in's tables: the copies beside the module, or the DLL's resources.
std::filesystem::path resources() {
  return kavri::string_tables_of(ORMO_PLUGIN_PATH);
}

kavri::host_options options(int language) {
  kavri::host_options o;
  o.language = language;
  o.resources_dir = resources();
  return o;
}

// Every key the plug-in looks up, with its Japanese text. Bone names are compared byte for byte with the
// names in model and motion files, so these must be exactly these UTF-8 texts.
const std::vector<std::pair<std::string, std::string>>& looked_up() {
  static const std::vector<std::pair<std::string, std::string>> table = {
      {"Ormo Model importer", "Ormo モデルインポーター"},
      {"Ormo Motion importer", "Ormo モーション インポーター"},
      {"product_name", "Ormoインポーター"},
      {"Use alternative bone joint", "代替えボーンを使用する"},
      {"Vertices Morph/Create/crate shape/Non", "モーフ/頂点モーフを実現/モーフ形状を作る/何もしない"},
      {"Create Morph shape", "モーフ形状を作る"},
      {"Scale factor", "スケールファクター"},
      {"simple?", "簡易出力?"},
      {"Imvalid Model File", "不正なモデルファイルです"},
      {"Setting motion", "モーション設定"},
      {"Frame Rate/30/60/120", "フレーム レイト/30/60/120"},
      {"Sequence Offset", "シーケンス オフセット"},
      {"Motion/New/Append", "モーション/新規/追加"},
      {"Terminated", "中断しました"},
      {"This is not Ormo scene", "Ormo シーンではありません"},
      {"Only bone name?", "ボーン名のみ出力"},
      {"Diffrent motion name:%s and model name:%s", "モデル名[%s] とKavri名[%s] が合いません"},
      {"motion set only to matched name", "一致するもののみ設定します"},
      {"Finished load motion", "モーションの読み込みが完了しました"},
      {"No motion to this scene", "選択範囲でモーションの設定が出来ませんでした"},
      {"No found Bone:%s in this scene", "ボーン:%s がこのシーンにありません"},
      {"No found Morph:%s in this scene", "モーフ:%s がこのシーンにありません"},
      {"Imvalide VPD", "不正な VPDファイルです"},
      {"Finshed load VPD", "VPDファイルの読み込みが終わりました"},
      {"Morph", "モーフ"},
      {"Active", "有効"},
      {"Hold", "保留"},
      {"RigidBody", "剛体"},
      {"Primitive", "プリミティブ"},
      {"Constraints", "拘束ジョイント"},
      {"SoftBody", "ソフトボディ"},
      {":IK Root", ":IKルート"},
      {":IK End", ":IKエンド"},
      {"master", "全ての親"},
      {"center", "センター"},
      {"lower_body", "下半身"},
      {"lower_bodyR", "下半身R"},
      {"upper_body", "上半身"},
      {"thigh.L", "左足"},
      {"thigh.R", "右足"},
      {"leg_L", "左足"},
      {"leg_R", "右足"},
      {"knee_L", "左ひざ"},
      {"knee_R", "右ひざ"},
      {"ankle_L", "左足首"},
      {"ankle_R", "右足首"},
      {"TlegIK_L", "左足IK親"},
      {"TlegIK_R", "右足IK親"},
      {"toeIK_L", "左つま先ＩＫ"},
      {"toeIK_R", "右つま先ＩＫ"},
      {"elbow_L", "左ひじ"},
      {"elbow_R", "右ひじ"},
      {"thumb1_L", "左親指１"},
      {"thumb2_L", "左親指２"},
      {"thumb1_R", "右親指１"},
      {"thumb2_R", "右親指２"},
      {"fore1_L", "左人指１"},
      {"fore2_L", "左人指２"},
      {"fore3_L", "左人指３"},
      {"fore1_R", "右人指１"},
      {"fore2_R", "右人指２"},
      {"fore3_R", "右人指３"},
      {"middle1_L", "左中指１"},
      {"middle2_L", "左中指２"},
      {"middle3_L", "左中指３"},
      {"middle1_R", "右中指１"},
      {"middle2_R", "右中指２"},
      {"middle3_R", "右中指３"},
      {"third1_L", "左薬指１"},
      {"third2_L", "左薬指２"},
      {"third3_L", "左薬指３"},
      {"third1_R", "右薬指１"},
      {"third2_R", "右薬指２"},
      {"third3_R", "右薬指３"},
      {"little1_L", "左小指１"},
      {"little2_L", "左小指２"},
      {"little3_L", "左小指３"},
      {"little1_R", "右小指１"},
      {"little2_R", "右小指２"},
      {"little3_R", "右小指３"},
  };
  return table;
}

// The entries no code looks up; their texts are our own.
// clang-format off
const std::vector<std::string> unused_keys = {
    "author", "company", "comments", "Use English name", "Restrict leg Bone", "Create master joint?",
    "Cancels master joint moving", "groove", "waist", "upper_body2", "neck", "head", "neck03", "eye_L", "eye.L",
    "eye_R", "eye.R", "shoulder_L", "clavicle.L", "shoulder_R", "clavicle.R", "arm_L", "upperarm01.L",
    "upper_arm.L", "arm_R", "upperarm01.R", "upper_arm.R", "wrist_L", "wrist.L", "hand.L", "wrist_R", "wrist.R",
    "hand.R", "legIK_L", "legIK_R", "lowerleg01.L", "thin.L", "lowerleg01.R", "thin.R", "foot.L", "foot.R",
    "toe1-1.L", "toe.L", "toe1-1.R", "toe.R", "finger1-1.L", "thumb.01.L", "finger1-2.L", "thumb.02.L",
    "finger1-1.R", "thumb.01.R", "finger1-2.R", "thumb.02.R"};
// clang-format on

std::size_t count(std::string_view text, std::string_view what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string_view::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

std::size_t entries_in_file(const char* name) {
  return count(read_file(std::filesystem::path(ORMO_RESOURCES_DIR) / name), "<string ");
}

TEST(string_tables, JapaneseHostGivesEveryLookedUpTextByteForByte) {
  kavri::host h(options(1041));
  for (const auto& [key, value] : looked_up()) EXPECT_EQ(h.get_text(key.c_str()), value) << key;

  // Full-width "ＩＫ" and digits where the files use them, ASCII elsewhere.
  EXPECT_EQ(std::string(h.get_text("toeIK_L")),
            "\xE5\xB7\xA6\xE3\x81\xA4\xE3\x81\xBE\xE5\x85\x88\xEF\xBC\xA9\xEF\xBC\xAB");
  EXPECT_EQ(std::string(h.get_text("thumb1_R")).substr(9), "\xEF\xBC\x91");
  EXPECT_EQ(std::string(h.get_text("fore2_L")).substr(9), "\xEF\xBC\x92");
  EXPECT_EQ(std::string(h.get_text("little3_R")).substr(9), "\xEF\xBC\x93");
  EXPECT_EQ(std::string(h.get_text("TlegIK_R")), "\xE5\x8F\xB3\xE8\xB6\xB3IK\xE8\xA6\xAA");
  EXPECT_EQ(std::string(h.get_text("lower_bodyR")),
            "\xE4\xB8\x8B\xE5\x8D\x8A\xE8\xBA\xAB"
            "R");

  // Not in the table: the host's own text for a missing key, which the bone search then uses as it is.
  EXPECT_STREQ(h.get_text("thumb3_L"), "thumb3_L");
  EXPECT_STREQ(h.get_text("thumb3_R"), "thumb3_R");
}

TEST(string_tables, JapaneseTableHoldsAll133EntriesAndKeepsFormatsAndChoices) {
  kavri::host h(options(1041));
  std::vector<std::string> keys = unused_keys;
  for (const auto& entry : looked_up()) keys.push_back(entry.first);
  ASSERT_EQ(keys.size(), 133u);
  EXPECT_EQ(entries_in_file("strings_1041.xml"), keys.size());

  for (const std::string& key : keys) {
    const std::string value = h.get_text(key.c_str());
    EXPECT_NE(value, key) << "no entry for " << key;
    // Lines are formatted with as many arguments as the key has directives, and dialogs read a selection
    // back as the index of its choice.
    EXPECT_EQ(count(value, "%s"), count(key, "%s")) << key;
    EXPECT_EQ(count(value, "%"), count(key, "%")) << key;
    EXPECT_EQ(count(value, "/"), count(key, "/")) << key;
  }
  EXPECT_EQ(count(h.get_text("Diffrent motion name:%s and model name:%s"), "%s"), 2u);
}

TEST(string_tables, EnglishTableHoldsOnlyTheFourProductEntries) {
  kavri::host h(options(1033));
  EXPECT_EQ(entries_in_file("strings_1033.xml"), 4u);
  EXPECT_STREQ(h.get_text("product_name"), "Ormo model Importer");
  EXPECT_STREQ(h.get_text("comments"), "Import ormo model data importer");
  EXPECT_STREQ(h.get_text("company"), "");
  EXPECT_STRNE(h.get_text("author"), "author");
  // Everything else comes back as the key: an English host names bones by the keys themselves.
  for (const char* key : {"center", "Scale factor", "Ormo Model importer"}) EXPECT_STREQ(h.get_text(key), key);
}

}  // namespace
