// VPD poses: the tokenizer and what a long line costs, the header and data errors (a text that ends early and
// values that are no finite number included), poses set as the current pose or into selected keys, the adjusted
// rig's matched blocks and lower body, the marker and the rebinding.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/lexical_cast.hpp>
#include <cmath>

#include "motion/text_separater.h"
#include "plugin/identifiers.h"
#include "tests/motion/import/motion_import_support.h"
#include "tests/support/allocation_meter.h"
#include "tests/support/allocation_meter_operators.inc"

namespace {

using motion_test::shape_node;
using qzsdk::quaternion_class;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

TEST(text_separater, Tokens) {
  struct tokens_case {
    const char* line;
    std::vector<std::string> tokens;
  } cases[] = {
      {"0.5,-1.25,3;  // trans x,y,z",
       {"0.5", ",", "-1.25", ",", "3", ";", "//", "trans", "x", ",", "y", ",", "z"}},
      {"Bone0{hair", {"Bone0", "{", "hair"}},
      {"Bone1{\"long hair\" x", {"Bone1", "{", "long hair", "x"}},
      {"Bone1{long hair", {"Bone1", "{", "long", "hair"}},
      {"\"never closed, rest; of line", {"never closed, rest; of line"}},
      {"a\"b [c]\t\r", {"a\"b", "[", "c", "]"}},
      {"\"\";", {"", ";"}},
      {"}x{y}", {"}", "x", "{", "y", "}"}},
      {"  \t ", {}},
      {"", {}},
  };
  text_separater words(10);
  for (const tokens_case& c : cases) {
    words.separate(c.line);
    EXPECT_THAT(words.tokens, ElementsAreArray(c.tokens)) << c.line;
  }
}

// A pose line is scanned only as far as its first seven tokens, and tokens are views into the line: a line of
// any length costs no allocation and leaves no capacity behind.
TEST(text_separater, KeepsTheFirstTokensOnlyWithoutAllocating) {
  text_separater words(10, 7);
  words.separate("a b \"c d\" e,f g h i");
  EXPECT_THAT(words.tokens, ElementsAre("a", "b", "c d", "e", ",", "f", "g"));
  std::string long_words;
  for (int i = 0; i < 20000; ++i) long_words += "a-word-long-enough-for-the-heap,";
  for (const std::string& line : {std::string(1u << 20, ','), long_words}) {
    test_support::allocation_meter meter;
    words.separate(line.c_str());
    EXPECT_EQ(meter.allocations(), 0u);
    EXPECT_EQ(words.tokens.size(), 7u);
    EXPECT_LE(words.tokens.capacity(), 10u);
  }
}

class vpd_import : public motion_test::motion_import {
 protected:
  // A pose file: the header, the parent line and the count, then the blocks as given.
  static std::string pose_text(const std::string& count, const std::string& blocks) {
    return "Vocaloid Pose Data file\n\nmodel.osm;\t\t// parent\n" + count + "\t\t// bones\n\n" + blocks;
  }
  static std::string block(int index, const std::string& name, const std::string& position,
                           const std::string& rotation, const std::string& closing = "}") {
    return "Bone" + std::to_string(index) + "{" + name + "\n  " + position + "\t// trans x,y,z\n  " + rotation +
           "\t// Quaternion x,y,z,w\n" + closing + "\n\n";
  }
  void run_pose(const std::string& text, const std::string& path = "/poses/pose.vpd") {
    run_as_is(bytes_of(text), path);
  }
};

TEST_F(vpd_import, HeaderAndDataErrors) {
  shape_node& m = model();
  shape_node& mesh = b.mesh("body", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{{0, 1, 2}}}, &m);
  b.part("plain", &m);
  const std::string good = block(0, "center", "0,1,0;", "0,0,0,1;");
  struct error_case {
    const char* label;
    std::string text;
    std::vector<std::string> boxes;
  } cases[] = {
      {"empty text", "", {"Imvalide VPD"}},
      {"byte-order mark", "\xEF\xBB\xBFVocaloid Pose Data file\n", {"Imvalide VPD"}},
      {"blank before the header", " Vocaloid Pose Data file\n", {"Imvalide VPD"}},
      {"ends while the parent is sought", "Vocaloid Pose Data file\n\n\n", {"VPD header Error"}},
      {"ends before the count", "Vocaloid Pose Data file\n\"\";\n\"\";\nmodel.osm;\n", {"VPD header Error"}},
      {"count 3.0", pose_text("3.0;", good), {"VPD header Error"}},
      {"count x", pose_text("x;", good), {"VPD header Error"}},
      {"empty closing line",
       pose_text("1;", block(0, "center", "0,1,0;", "0,0,0,1;", "")),
       {"VPD data error at Bone0 name:center"}},
      {"indented closing line",
       pose_text("1;", block(0, "center", "0,1,0;", "0,0,0,1;", " }")),
       {"VPD data error at Bone0 name:center"}},
      {"ends inside block 2",
       pose_text("2;", good + "Bone1{knee\n  0,0,0;\n"),
       {"VPD data error at Bone1 name:knee"}},
      {"no brace on block 2's name line",
       pose_text("2;", good + "Bone1 knee\n"),
       {"VPD data error at Bone1 name:center"}},
      {"a value that is no number",
       pose_text("1;", block(0, "center", "0,y,0;", "0,0,0,1;")),
       {"VPD data error at Bone0 name:center"}},
      {"count 0", pose_text("0;", ""), {"Finshed load VPD"}},
      {"an empty parent name is read again",
       "Vocaloid Pose Data file\n\"\";\nmodel.osm;\n1;\n" + good,
       {"Finshed load VPD"}},
      {"a name line without its brace",
       pose_text("1;", "Bone0 [center\n0,1,0;\n0,0,0,1;\n}\n"),
       {"VPD data error at Bone0 name:"}},
      // After a block whose lines filled every token, so that reading past a short line's tokens would find
      // numbers there.
      {"a position line short of tokens",
       pose_text("2;", good + "Bone1{center\n0,1;\n0,0,0,1;\n}\n"),
       {"VPD data error at Bone1 name:center"}},
      {"a rotation line short of tokens",
       pose_text("2;", good + "Bone1{center\n0,1,0,5\n0,0,0;\n}\n"),
       {"VPD data error at Bone1 name:center"}},
      {"ends right after a rotation line",
       pose_text("1;", "Bone0{center\n0,1,0;\n0,0,0,1;"),
       {"VPD data error at Bone0 name:center"}},
      {"a position nan",
       pose_text("1;", block(0, "center", "nan,1,0;", "0,0,0,1;")),
       {"VPD data error at Bone0 name:center"}},
      {"a position -inf",
       pose_text("1;", block(0, "center", "0,-inf,0;", "0,0,0,1;")),
       {"VPD data error at Bone0 name:center"}},
      {"a rotation inf",
       pose_text("1;", block(0, "center", "0,1,0;", "0,0,0,inf;")),
       {"VPD data error at Bone0 name:center"}},
      {"a rotation NaN",
       pose_text("1;", block(0, "center", "0,1,0;", "NaN,0,0,1;")),
       {"VPD data error at Bone0 name:center"}},
      {"a position that overflows when scaled",
       pose_text("1;", block(0, "center", "0,0,3e38;", "0,0,0,1;")),
       {"VPD data error at Bone0 name:center"}},
  };
  int binds = 0;
  for (const error_case& c : cases) {
    const std::size_t boxes = h.boxes().size();
    center->motion->rotation = {0.5f, 0.5f, 0.5f, 0.5f};
    run_pose(c.text);
    if (c.boxes[0] != "Finshed load VPD" && c.boxes[0].find("Bone1") == std::string::npos) {
      EXPECT_EQ(center->motion->rotation, (quaternion_class{0.5f, 0.5f, 0.5f, 0.5f}))
          << c.label << ": no pose set";
    }
    const std::vector<std::string> texts = box_texts();
    EXPECT_THAT(std::vector<std::string>(texts.begin() + static_cast<std::ptrdiff_t>(boxes), texts.end()),
                ElementsAreArray(c.boxes))
        << c.label;
    EXPECT_NE(scene().record(vmd_importer_uuid), nullptr) << c.label;
    EXPECT_EQ(mesh.mesh->bind_skin_calls, ++binds) << c.label << ": every mesh rebound";
  }

  // A matched part that is no joint: the long line, then the data error box.
  center->motion->offset = {};
  run_pose(pose_text("2;", good + block(1, "plain", "1,2,3;", "0,0,0,1;")));
  EXPECT_THAT(h.message_texts().back(),
              "Not found bone:plain rotation[ 1.000000 , 0.000000 , 0.000000 , -0.000000 ] "
              "offset[ 78.290001 , 156.580002 , -234.869995 ]");
  EXPECT_EQ(box_texts().back(), "VPD data error at Bone1 name:plain");
  EXPECT_EQ(center->motion->offset, (qz::vec3{0, 78.29f, -0.0f})) << "blocks before the error keep their pose";
  EXPECT_TRUE(ledger_balanced(h));
}

// Ball joints take a pose as it is, bone joints in their parent's frame: the model is turned a quarter about
// z, so that (x, y) becomes (-y, x) below it.
TEST_F(vpd_import, PosesAreTheCurrentPoseOrTheSelectedKeys) {
  shape_node& m = model();
  m.part_matrix = qzsdk::mat4::from_quaternion({std::sqrt(0.5f), 0, 0, std::sqrt(0.5f)});
  shape_node& ball = b.ball_joint("long hair", {0, 0, 0}, &m);
  shape_node& turned = b.bone_joint("turned", {0, 1, 0}, center);
  turned.bone->matrix = qzsdk::mat4::from_quaternion({0.96f, 0, 0.28f, 0}) * qzsdk::mat4::translation({0, 1, 0});
  shape_node& child = b.bone_joint("child", {0, 1, 0}, &turned);
  const std::string text = pose_text(
      "5;", block(0, "\"long hair\"", "1.5e2,0,0;", "0,0,0,1;") + "\n\n" +
                block(1, "child", "1,2,3;", "0.1,0.2,0.3,0.9;") + block(2, "nobody", "0,0,0;", "0,0,0,1;") +
                block(3, "center", "1,5,2,0,3,5;", "0,0,0,1;") + block(4, "lower_body", "0,1,0;", "0,0,0,1;"));
  run_pose(text);
  EXPECT_THAT(box_texts(), ElementsAre("Finshed load VPD"));
  EXPECT_THAT(h.message_texts(), ElementsAre("Not found bone:nobody")) << "lower_body is silent on any rig";
  EXPECT_EQ(ball.motion->offset, (qz::vec3{150 * 78.29f, 0, -0.0f})) << "1.5e2; a ball joint as it is";
  // child: (0.9, 0.1, 0.2, -0.3) and (78.29, 156.58, -234.87), turned back by z and then by turned's y.
  const quaternion_class q{0.9f, -0.32992f, 0.1f, -0.14544f};
  const qz::vec3 p{-258.2944f, 78.29f, -113.865f};
  EXPECT_TRUE(motion_test::near(child.motion->rotation, q, 1e-5f));
  EXPECT_TRUE(motion_test::near(child.motion->offset, p));
  EXPECT_TRUE(child.motion->keys.empty()) << "no key is made";
  EXPECT_TRUE(motion_test::near(center->motion->offset, {-5 * 78.29f, 78.29f, -(2 * 78.29f)}))
      << "decimal commas shift values";

  // Sequence mode: the selected keys take the pose; without a selected key nothing changes.
  scene().sequence_mode = true;
  b.key(child, 0);
  b.key(child, 10, true);
  child.motion->rotation = {};
  run_pose(text);
  EXPECT_TRUE(motion_test::near(child.motion->keys[1]->rotation, q, 1e-5f));
  EXPECT_TRUE(motion_test::near(child.motion->keys[1]->offset, p));
  EXPECT_EQ(child.motion->keys[0]->rotation, quaternion_class{});
  EXPECT_EQ(child.motion->rotation, quaternion_class{});
  ball.motion->offset = {};
  run_pose(text);
  EXPECT_EQ(ball.motion->offset, (qz::vec3{0, 0, 0}));
  EXPECT_TRUE(ledger_balanced(h));
}

// The adjusted rig's lower body: the saved pose in lower_bodyR's parent frame (the model is turned a quarter
// about z), turned about the upper body's pivot, and the upper body turned back.
TEST_F(vpd_import, LowerBodyOnTheAdjustedRig) {
  shape_node& m = model();
  m.part_matrix = qzsdk::mat4::from_quaternion({std::sqrt(0.5f), 0, 0, std::sqrt(0.5f)});
  shape_node& lower = b.bone_joint("lower_bodyR", {0, 8, 0}, center);
  shape_node& upper = b.bone_joint("upper_body", {0, 12, 0}, center);
  upper.motion->rotation = {0, 0, 0, 1};
  run_pose(pose_text("1;", block(0, "lower_body", "0,0,0;", "0,0.6,0,0.8;")));
  EXPECT_THAT(box_texts(), ElementsAre("Finshed load VPD"));
  EXPECT_THAT(h.message_texts(), IsEmpty());
  // (0.8, 0, 0.6, -0) about y is (0.8, -0.6, 0, 0) about -x in the turned frame. The pivot difference d is
  // (0, 20, 0) - (0, 8, 0); d through that turn's matrix is 12 x its second row (0, 0.28, 0.96).
  EXPECT_TRUE(motion_test::near(lower.motion->rotation, {0.8f, -0.6f, 0, 0}));
  EXPECT_TRUE(motion_test::near(lower.motion->offset, {0, 8.64f, -11.52f}, 1e-5f));
  // (0.8, 0.6, 0, 0) x (0, 0, 0, 1)
  EXPECT_TRUE(motion_test::near(upper.motion->rotation, {0, 0, -0.6f, 0.8f}));

  // Without a lower_body block the step still runs, with the identity.
  lower.motion->offset = {5, 5, 5};
  upper.motion->rotation = {0, 0, 0, 1};
  run_pose(pose_text("0;", ""));
  EXPECT_EQ(lower.motion->rotation, quaternion_class{});
  EXPECT_EQ(lower.motion->offset, (qz::vec3{0, 0, 0}));
  EXPECT_EQ(upper.motion->rotation, (quaternion_class{0, 0, 0, 1}));
  EXPECT_TRUE(ledger_balanced(h));
}

// The lower-body step needs upper_body, of lower_bodyR's kind; otherwise it writes nothing.
TEST(vpd_import_rig, TheLowerBodyStepWithoutAMatchingUpperBodyWritesNothing) {
  for (const bool ball_upper : {false, true}) {
    kavri::host h(test_options(1033));
    kavri_test::scene_builder b(h);
    shape_node& m = b.part("model");
    shape_node& center = b.bone_joint("center", {0, 10, 0}, &m);
    shape_node& lower = b.bone_joint("lower_bodyR", {0, 8, 0}, &center);
    if (ball_upper) b.ball_joint("upper_body", {0, 12, 0}, &center);
    lower.motion->rotation = {0, 0, 0, 1};
    qzsdk::ref_ptr<vmd_importer> importer(new vmd_importer(false));
    importer->AddRef();
    h.run_import(*importer,
                 bytes_of("Vocaloid Pose Data file\nmodel.osm;\n1;\nBone0{lower_body\n0,1,0;\n"
                          "0.6,0,0,0.8;\n}\n"),
                 "/poses/pose.vpd");
    ASSERT_EQ(h.boxes().size(), 1u) << ball_upper;
    EXPECT_EQ(h.boxes()[0].text, "Finshed load VPD") << ball_upper;
    EXPECT_EQ(lower.motion->rotation, (quaternion_class{0, 0, 0, 1})) << ball_upper;
    EXPECT_TRUE(ledger_balanced(h));
  }
}

// Matched blocks on the adjusted rig take the table's entry and the parent chain's reverse adjustment, as VMD
// keys do: the values are those worked out for the same key in the keyframe tests.
TEST_F(vpd_import, MatchedBlocksOnTheAdjustedRig) {
  model();
  b.bone_joint("lower_bodyR", {0, 8, 0}, center);
  b.bone_joint("upper_body", {0, 12, 0}, center);
  shape_node& leg = b.bone_joint("leg_L", {1, 8, 0}, center);
  shape_node& knee = b.bone_joint("knee_L", {1, 4, 0}, &leg);
  leg.bone->matrix = qzsdk::mat4::from_quaternion({0.96f, 0.28f, 0, 0}) * qzsdk::mat4::translation({1, 8, 0});
  run_pose(pose_text("3;", block(0, "center", "1,2,3;", "0.1,0.2,0.3,0.9;") +
                               block(1, "leg_L", "1,2,3;", "0.1,0.2,0.3,0.9;") +
                               block(2, "knee_L", "1,2,3;", "0.1,0.2,0.3,0.9;")));
  EXPECT_THAT(box_texts(), ElementsAre("Finshed load VPD"));
  EXPECT_TRUE(motion_test::near(center->motion->rotation, {0.9233805f, 0.1025978f, 0.2051957f, -0.3077935f}));
  EXPECT_TRUE(motion_test::near(center->motion->offset, {78.29f, 186.58f, -234.87f}));
  EXPECT_TRUE(motion_test::near(leg.motion->rotation, {0.9364277f, 0.07934625f, 0.2258685f, -0.256497f}));
  EXPECT_TRUE(motion_test::near(leg.motion->offset, {78.29f, 156.58f, -234.87f}));
  EXPECT_TRUE(motion_test::near(knee.motion->rotation, {0.9244345f, 0.06299984f, 0.3445259f, -0.1508435f}));
  EXPECT_TRUE(motion_test::near(knee.motion->offset, {78.29f, 258.2944f, -113.865f}));
  EXPECT_TRUE(ledger_balanced(h));
}

// Without a text stream there is nothing to read: as a text without the header.
TEST_F(vpd_import, WithoutATextStream) {
  shape_node& m = model();
  shape_node& mesh = b.mesh("body", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{{0, 1, 2}}}, &m);
  qzsdk::stream_interface* file = h.open_file(bytes_of(pose_text("0;", "")), "/poses/pose.vpd");
  importer->do_import(h.scene(), file, nullptr, nullptr);
  EXPECT_THAT(box_texts(), ElementsAre("Imvalide VPD"));
  EXPECT_NE(scene().record(vmd_importer_uuid), nullptr);
  EXPECT_EQ(mesh.mesh->bind_skin_calls, 1);
  EXPECT_TRUE(ledger_balanced(h));
}

// A line of any length costs the import one copy of it, the host's text stream's, at its size: only its first
// tokens are taken. A name as long as its line is held by the reader, and goes once into its message or box,
// which the host keeps.
TEST_F(vpd_import, ALongLineCostsTheImportOneCopyOfIt) {
  model();
  const std::size_t length = 4u << 20;
  std::string long_words;
  while (long_words.size() < length) long_words += "a-word-long-enough-for-the-heap ";
  std::string double_bytes;
  for (std::size_t i = 0; i < length / 2; ++i) double_bytes += "\x94\xAF";
  const std::string name(length, 'n');
  struct line_case {
    std::string block;
    std::string last_text;  // the last message, or the box, that the pose ends with
    std::size_t copies;     // of the longest line, as stored, held at once
    std::size_t line;       // the longest line's length as stored
  } cases[] = {
      {block(0, "center", "0,1,0;" + std::string(length, ','), "0,0,0,1;" + std::string(length, ',')),
       "Finshed load VPD", 1, length + 8},
      {block(0, "center", "0,1,0;" + long_words, "0,0,0,1;" + long_words), "Finshed load VPD", 1,
       long_words.size() + 8},
      // 1.5 bytes of UTF-8 for each byte read.
      {block(0, "center", "0,1,0;" + double_bytes, "0,0,0,1;"), "Finshed load VPD", 1,
       double_bytes.size() / 2 * 3 + 6},
      // The name, its message and the host's record of the message (of a box, the host's copy and its record).
      {block(0, name, "0,1,0;", "0,0,0,1;"), "Not found bone:" + name, 3, length + 15},
      {block(0, name, "0,1;", "0,0,0,1;"), "VPD data error at Bone0 name:" + name, 4, length + 29},
  };
  for (const line_case& c : cases) {
    const std::string text = pose_text("1;", c.block);
    qzsdk::text_stream_interface* lines = h.open_text(text);
    qzsdk::stream_interface* file = h.open_file(text, "/poses/pose.vpd");
    center->motion->offset = {};
    const std::size_t messages = h.message_texts().size();
    {
      test_support::allocation_meter meter;
      importer->do_import(h.scene(), file, lines, nullptr);
      EXPECT_LE(meter.peak(), c.copies * c.line + (64u << 10)) << c.last_text.substr(0, 40);
      EXPECT_LE(meter.largest(), c.line + 64) << c.last_text.substr(0, 40);
    }
    const std::vector<std::string> said = h.message_texts();
    const bool message = c.last_text.rfind("Not found", 0) == 0;
    EXPECT_EQ(said.size(), messages + (message ? 1 : 0));
    if (message) {
      EXPECT_TRUE(said.back() == c.last_text);
      EXPECT_EQ(box_texts().back(), "Finshed load VPD");
    } else {
      EXPECT_TRUE(box_texts().back() == c.last_text) << box_texts().back().substr(0, 40);
    }
    if (c.last_text == "Finshed load VPD") {
      EXPECT_EQ(center->motion->offset, (qz::vec3{0, 78.29f, -0.0f}));
    }
  }
  EXPECT_TRUE(ledger_balanced(h));
}

// A pose's squared rotation length is summed x, y, z, then w: near 0.0002 the float sum's order decides
// between the identity and the rotation read.
TEST_F(vpd_import, ASmallRotationIsTestedInThePoseOrder) {
  shape_node& m = model();
  shape_node& hair = b.ball_joint("hair", {0, 0, 0}, &m);
  struct small_case {
    const char* rotation;  // x, y, z, w as the pose text holds them
    bool identity;
  } cases[] = {
      {"0.00199349457,0.0133356145,0.00281304121,0.00320533244;", false},
      {"0.00757094705,0.00280522276,0.00982465502,0.0061877002;", true},
  };
  for (const small_case& c : cases) {
    text_separater words(10);
    words.separate(c.rotation);
    const float x = boost::lexical_cast<float>(words.tokens[0]), y = boost::lexical_cast<float>(words.tokens[2]),
                z = boost::lexical_cast<float>(words.tokens[4]), w = boost::lexical_cast<float>(words.tokens[6]);
    // The case only means something where the two orders disagree.
    ASSERT_NE(w * w + x * x + y * y + z * z < 0.0002f, x * x + y * y + z * z + w * w < 0.0002f) << c.rotation;
    run_pose(pose_text("1;", block(0, "hair", "0,0,0;", c.rotation)));
    EXPECT_EQ(box_texts().back(), "Finshed load VPD");
    const quaternion_class expected = c.identity ? quaternion_class{} : quaternion_class{w, x, y, -z};
    EXPECT_EQ(hair.motion->rotation, expected) << c.rotation;
  }
  EXPECT_TRUE(ledger_balanced(h));
}

TEST(vpd_import_japanese, AShiftJisNameIsMatchedWholeWithEitherLineEnd) {
  for (const char* end : {"\n", "\r\n"}) {
    kavri::host h(test_options());
    kavri_test::scene_builder b(h);
    shape_node& m = b.part("model");
    shape_node& center = b.bone_joint("センター", {0, 10, 0}, &m);
    // センター in Shift_JIS ends in 81 5B, whose trail byte is "[" in ASCII.
    std::string text = std::string("Vocaloid Pose Data file|model.osm;|1;||Bone0{") +
                       "\x83\x5A\x83\x93\x83\x5E\x81\x5B" + "|  0,1,0;|  0,0,0,1;|}|";
    for (std::size_t at = text.find('|'); at != std::string::npos; at = text.find('|', at))
      text.replace(at, 1, end);
    qzsdk::ref_ptr<vmd_importer> importer(new vmd_importer(false));
    importer->AddRef();
    h.run_import(*importer, bytes_of(text), "/poses/pose.vpd");
    EXPECT_THAT(h.message_texts(), IsEmpty()) << "no \"Not found bone\"";
    ASSERT_EQ(h.boxes().size(), 1u);
    EXPECT_EQ(h.boxes()[0].text, h.localise("Finshed load VPD"));
    EXPECT_EQ(center.motion->offset, (qz::vec3{0, 78.29f, -0.0f}));
    EXPECT_TRUE(ledger_balanced(h));
  }
}

}  // namespace
