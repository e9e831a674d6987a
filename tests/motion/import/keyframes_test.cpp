// Bone and morph keyframes: key conversion, New and Append, missing tracks, the adjusted rig with its lower
// body, morph keys by position and by frame, and the cost of a key for a deep bone.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "motion/motion_keys.h"
#include "plugin/bone_math.h"
#include "plugin/scale_factor.h"
#include "tests/motion/import/motion_import_support.h"

namespace {

using motion_test::bone_frame;
using motion_test::frames_of;
using motion_test::shape_node;
using qzsdk::quaternion_class;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

// Expected values below are worked out by hand (or, for the rig, from the table of its entries), never with the
// functions under test; float rounding of the host's matrices stays below the tolerances.
using motion_test::near;

class keyframes : public motion_test::motion_import {
 protected:
  // The adjusted rig: model / center / lower_bodyR, upper_body, leg_L / knee_L.
  void rig() {
    model();
    lower = &b.bone_joint("lower_bodyR", {0, 8, 0}, center);
    upper = &b.bone_joint("upper_body", {0, 12, 0}, center);
    leg = &b.bone_joint("leg_L", {1, 8, 0}, center);
    knee = &b.bone_joint("knee_L", {1, 4, 0}, leg);
  }
  shape_node* lower = nullptr;
  shape_node* upper = nullptr;
  shape_node* leg = nullptr;
  shape_node* knee = nullptr;
};

TEST(key_conversion, RotationsAndPositions) {
  struct rotation_case {
    quaternion_class rotate;  // as read: w, x, y, z
    quaternion_class expected;
  } cases[] = {
      {{0, 0, 0, 0}, {1, 0, 0, 0}},
      {{0, 0.01f, 0.01f, 0}, {0, 0.01f, 0.01f, -0.0f}},  // squared length 0.0002: kept
      {{0, 0.01f, 0.0099f, 0}, {1, 0, 0, 0}},            // just below
      {{0.5f, 0.5f, -0.5f, 0.5f}, {0.5f, 0.5f, -0.5f, -0.5f}},
  };
  for (const rotation_case& c : cases) {
    const quaternion_class q = key_rotation_of(bone_frame({}, c.rotate));
    EXPECT_EQ(q, c.expected) << c.rotate.x << " " << c.rotate.y;
  }
  const qz::vec3 p = to_host(bone_frame({1, 2, 3}).offset, 78.29f);
  EXPECT_EQ(p, (qz::vec3{78.2900009f, 156.580002f, -234.869995f}));
}

TEST_F(keyframes, NewEmptiesTheTrackAndKeyZeroTakesThePose) {
  model();
  b.key(*center, 0);
  b.key(*center, 30);
  center->motion->rotation = {0.8f, 0.6f, 0, 0};
  center->motion->offset = {1, 2, 3};
  auto f = file();
  for (int i = 0; i < 3; ++i) f.bones.push_back({"center", i, bone_frame({0, 0.5f * i, 0}, {1, 0, 0, 0})});
  run(f);
  EXPECT_EQ(frames_of(*center), (std::vector<float>{0, 10, 11, 12}));
  const auto& keys = center->motion->keys;
  EXPECT_EQ(keys[0]->rotation, (quaternion_class{0.8f, 0.6f, 0, 0}));
  EXPECT_EQ(keys[0]->offset, (qz::vec3{1, 2, 3}));
  EXPECT_EQ(keys[0]->interpolation_type, 0) << "the pose key keeps its settings";
  EXPECT_EQ(keys[2]->offset, (qz::vec3{0, 0.5f * 78.29f, -0.0f}));
  EXPECT_EQ(keys[2]->interpolation_type, 1);
  EXPECT_EQ(keys[2]->ease_in, 0.4f);
  EXPECT_EQ(keys[2]->ease_out, 0.4f);
  EXPECT_EQ(center->motion->clear_calls, 1);
  EXPECT_EQ(center->motion->reset_calls, 1);
  EXPECT_TRUE(ledger_balanced(h));
}

TEST_F(keyframes, AppendOverwritesKeyZeroWithThePoseAndAddsTheKeys) {
  model();
  b.key(*center, 0).offset = {9, 9, 9};
  b.key(*center, 50);
  center->motion->offset = {1, 2, 3};
  auto f = file();
  f.bones.push_back({"center", 0, bone_frame({0, 1, 0})});
  f.bones.push_back({"center", 40, bone_frame({0, 2, 0})});  // lands on the key at 50
  run(f, {{std::string("Motion"), std::string("Append")}});
  EXPECT_EQ(frames_of(*center), (std::vector<float>{0, 10, 50}));
  EXPECT_EQ(center->motion->keys[0]->offset, (qz::vec3{1, 2, 3}));
  EXPECT_EQ(center->motion->keys[2]->offset, (qz::vec3{0, 2 * 78.29f, -0.0f}));
  EXPECT_EQ(center->motion->clear_calls, 0);
}

TEST_F(keyframes, MissingBonesAreReportedUnlessAtRest) {
  model();
  auto f = file();
  f.bones.push_back({"resting", 0, bone_frame({0, 0, 0}, {1, 0, 0, 0})});
  f.bones.push_back({"two keys", 0, bone_frame()});
  f.bones.push_back({"two keys", 1, bone_frame()});
  f.bones.push_back({"turned", 0, bone_frame({0, 0, 0}, {0.99f, 0, 0, 0})});
  f.bones.push_back({"moved", 0, bone_frame({0, 0, 1})});
  f.bones.push_back({"lower_body", 0, bone_frame({0, 1, 0})});  // no adjusted rig: an ordinary track
  b.ball_joint("plain ball", {0, 0, 0}, center);
  f.bones.push_back({"model", 0, bone_frame({0, 1, 0})});  // a plain part: skipped silently
  run(f);
  EXPECT_THAT(h.message_texts(),
              ElementsAre("No found Bone:lower_body in this scene", "No found Bone:moved in this scene",
                          "No found Bone:turned in this scene", "No found Bone:two keys in this scene"));
}

TEST_F(keyframes, BallJointsTakeTheirKeysUnconvertedAndBoneJointsInTheParentFrame) {
  shape_node& m = model();
  // The model part turned a quarter about z (x goes to -y), so its bones take keys in that frame.
  m.part_matrix = qzsdk::mat4::from_quaternion({std::sqrt(0.5f), 0, 0, std::sqrt(0.5f)});
  shape_node& ball = b.ball_joint("ball", {0, 0, 0}, &m);
  auto f = file();
  const vmd::VmdBoneFrame frame = bone_frame({1, 2, 3}, {0.9f, 0.1f, 0.2f, 0.3f});
  f.bones.push_back({"ball", 0, frame});
  f.bones.push_back({"center", 0, frame});
  run(f);
  // (w, x, y, -z) and the position scaled with z negated; in the turned frame (x, y) becomes (-y, x).
  EXPECT_EQ(ball.motion->keys[1]->rotation, (quaternion_class{0.9f, 0.1f, 0.2f, -0.3f}));
  EXPECT_EQ(ball.motion->keys[1]->offset, (qz::vec3{78.29f, 156.58f, -234.87f}));
  EXPECT_TRUE(near(center->motion->keys[1]->rotation, {0.9f, -0.2f, 0.1f, -0.3f}));
  EXPECT_TRUE(near(center->motion->keys[1]->offset, {-156.58f, 78.29f, -234.87f}));
}

TEST_F(keyframes, AdjustedRigAddsTheTableAndReexpressesForTheParentChain) {
  rig();
  // leg_L turned about x, so that knee_L's keys are converted into a turned frame.
  leg->bone->matrix = qzsdk::mat4::from_quaternion({0.96f, 0.28f, 0, 0}) * qzsdk::mat4::translation({1, 8, 0});
  auto f = file();
  const vmd::VmdBoneFrame turn = bone_frame({1, 2, 3}, {0.9f, 0.1f, 0.2f, 0.3f});
  f.bones.push_back({"center", 0, turn});
  f.bones.push_back({"knee_L", 0, turn});
  f.bones.push_back({"leg_L", 0, turn});
  run(f);
  EXPECT_THAT(h.message_texts(), ElementsAre("found table:center", "found table:knee_L", "found table:leg_L"));
  EXPECT_EQ(h.messages()[0].via, kavri::channel::shape);

  // q = (0.9, 0.1, 0.2, -0.3), p = (78.29, 156.58, -234.87). center: the identity entry normalises q, and its
  // offset adds (0, 30, 0).
  EXPECT_TRUE(near(center->motion->keys[1]->rotation, {0.9233805f, 0.1025978f, 0.2051957f, -0.3077935f}));
  EXPECT_TRUE(near(center->motion->keys[1]->offset, {78.29f, 186.58f, -234.87f}));
  // leg_L: its entry times q; the chain above it holds only center's identity.
  EXPECT_TRUE(near(leg->motion->keys[1]->rotation, {0.9364277f, 0.07934625f, 0.2258685f, -0.256497f}));
  EXPECT_TRUE(near(leg->motion->keys[1]->offset, {78.29f, 156.58f, -234.87f}));
  // knee_L: its entry times q, the vector turned by leg_L's conjugated entry, then into leg_L's turned frame.
  EXPECT_TRUE(near(knee->motion->keys[1]->rotation, {0.9244345f, 0.06299984f, 0.3445259f, -0.1508435f}));
  EXPECT_TRUE(near(knee->motion->keys[1]->offset, {78.29f, 258.2944f, -113.865f}));
  EXPECT_TRUE(ledger_balanced(h));
}

TEST_F(keyframes, LowerBodyOnTheAdjustedRigTurnsAboutTheUpperBodyAndCountersIt) {
  rig();
  auto f = file();
  const quaternion_class half_turn_z{0, 0, 0, 1};
  f.bones.push_back({"upper_body", 0, bone_frame({}, half_turn_z)});
  const quaternion_class q{0.8f, 0.6f, 0, 0};  // about x
  f.bones.push_back({"lower_body", 0, bone_frame({5, 5, 5}, q)});
  f.bones.push_back({"lower_body", 4, bone_frame({}, {0, 0, 0, 0})});
  run(f);
  EXPECT_THAT(h.message_texts(), IsEmpty()) << "lower_body is the rig's own track";

  // d: the upper body's head in the lower body's frame, (0, 20, 0), minus the lower body's head: (0, 12, 0).
  // d through q's matrix is 12 x its second row (0, 0.28, -0.96); the key's offset is d less that.
  ASSERT_EQ(frames_of(*lower), (std::vector<float>{0, 10, 14}));
  EXPECT_EQ(lower->motion->keys[1]->rotation, q) << "as read";
  EXPECT_TRUE(near(lower->motion->keys[1]->offset, {0, 8.64f, 11.52f}, 1e-5f));
  EXPECT_EQ(lower->motion->keys[2]->rotation, (quaternion_class{1, 0, 0, 0})) << "too small: the identity";
  EXPECT_EQ(lower->motion->keys[2]->offset, (qz::vec3{0, 0, 0}));

  ASSERT_EQ(frames_of(*upper), (std::vector<float>{0, 10, 14}));
  // The upper body's own key at 10, (0, 0, 0, -1), turned back by (q.w, -q.v) (its bone matrix is a
  // translation): (0.8, -0.6, 0, 0) x (0, 0, 0, -1) = (0, 0, -0.6, -0.8).
  EXPECT_TRUE(near(upper->motion->keys[1]->rotation, {0, 0, -0.6f, -0.8f}));
  EXPECT_EQ(upper->motion->keys[2]->rotation, (quaternion_class{1, 0, 0, 0})) << "an identity key changes nothing";
  EXPECT_EQ(upper->motion->keys[2]->interpolation_type, 0) << "a key made here gets no settings";
  EXPECT_EQ(importer->max_frame, 14);
  EXPECT_TRUE(ledger_balanced(h));
}

TEST_F(keyframes, LowerBodyWithoutTrackStillEmptiesLowerBodyRAndMixedKindsWriteNothing) {
  rig();
  b.key(*lower, 0);
  b.key(*lower, 20);
  auto f = file();
  f.bones.push_back({"center", 0, bone_frame({0, 1, 0})});
  run(f);
  EXPECT_EQ(frames_of(*lower), std::vector<float>{0});

  // An upper body that is a ball joint: the two kinds differ and the lower body is left alone.
  kavri::host host(test_options(1033));
  kavri_test::scene_builder builder(host);
  shape_node& m = builder.part("model");
  shape_node& c = builder.bone_joint("center", {0, 10, 0}, &m);
  shape_node& lower_r = builder.bone_joint("lower_bodyR", {0, 8, 0}, &c);
  builder.ball_joint("upper_body", {0, 12, 0}, &c);
  builder.key(lower_r, 5);
  auto g = file();
  g.bones.push_back({"lower_body", 0, bone_frame({}, {0.8f, 0, 0.6f, 0})});
  host.script_dialog(kavri::dialog_answer::accept());
  qzsdk::ref_ptr<vmd_importer> imp(new vmd_importer(false));
  imp->AddRef();
  host.run_import(*imp, vmd_writer::write(g), "/m/a.vmd");
  EXPECT_EQ(frames_of(lower_r), std::vector<float>{5});
  EXPECT_THAT(host.gate().journal_names("shape_class::get_ball_joint"), IsEmpty());
  EXPECT_TRUE(ledger_balanced(host));
}

TEST_F(keyframes, MorphKeysByPositionWithNewAndByFrameWithAppend) {
  shape_node& m = model();
  shape_node& smile = b.part("smile", &m, qzsdk::part_type::morph);
  smile.morph->weight = 0.125f;
  b.key(smile, 0);
  b.key(smile, 50);
  b.key(smile, 100);
  auto f = file();
  f.morphs = {{"smile", 5, 0.1f}, {"smile", 6, 0.2f}, {"smile", 7, 0.3f}, {"center", 0, 1.0f}};
  run(f);
  EXPECT_EQ(frames_of(smile), (std::vector<float>{15, 16, 17})) << "the first frame takes over key 0";
  EXPECT_EQ(smile.motion->keys[0]->value, 0.1f);
  EXPECT_EQ(smile.motion->keys[2]->interpolation_type, 1);
  EXPECT_THAT(h.message_texts(), ElementsAre("No found Morph:center in this scene"));

  smile.motion->keys.clear();
  b.key(smile, 0);
  b.key(smile, 50).value = 0.9f;
  b.key(smile, 100);
  f.morphs = {{"smile", 10, 0.1f}, {"smile", 20, 0.2f}, {"smile", 40, 0.4f}};
  run(f, {{std::string("Motion"), std::string("Append")}});
  EXPECT_EQ(frames_of(smile), (std::vector<float>{0, 20, 30, 50, 100}));
  EXPECT_EQ(smile.motion->keys[0]->value, 0.125f) << "the current weight";
  EXPECT_EQ(smile.motion->keys[1]->value, 0.1f);
  EXPECT_EQ(smile.motion->keys[3]->value, 0.4f) << "a frame on an existing key overwrites it";
  EXPECT_TRUE(ledger_balanced(h));
}

// The host calls per key must not grow with the bone's depth; and keeping the parents' matrices must give
// the same bits as converting every key afresh.
TEST_F(keyframes, HostCallsPerKeyDoNotDependOnTheBonesDepth) {
  model();
  shape_node* dad = center;
  std::vector<shape_node*> chain;
  for (int i = 0; i < 40; ++i) {
    dad = &b.bone_joint("bone" + std::to_string(i), {0, 1, 0}, dad);
    dad->bone->matrix = qzsdk::mat4::from_quaternion({0.99f, 0.05f, 0.1f, 0.02f}) *
                        qzsdk::mat4::translation({0.1f * static_cast<float>(i), 1, 0});
    chain.push_back(dad);
  }
  // The writer alone, as the import call drives it (the reader's stream calls are no part of a key's cost).
  importer->model_root = kavri::scene_of(h).root().sons()[0]->self->get_part();
  importer->sequence_offset = 10;
  auto calls_for = [&](const std::string& bone, int keys) {
    vmd::BoneTrack track;
    for (int i = 0; i < keys; ++i) track[i] = bone_frame({1, 2, 3}, {0.9f, 0.1f, 0.2f, 0.3f});
    motion_writer writer(*importer, 78.29f);
    const std::uint64_t before = h.gate().calls();
    writer.set_bone_motion(h.scene(), bone, track);
    return h.gate().calls() - before;
  };
  const std::uint64_t shallow = calls_for("bone0", 20) - calls_for("bone0", 10);
  const std::uint64_t deep = calls_for("bone39", 20) - calls_for("bone39", 10);
  EXPECT_EQ(shallow, deep);
  EXPECT_EQ(shallow, 10u * 7u) << "create, fetch, three settings, offset, rotation";

  const vmd::VmdBoneFrame frame = bone_frame({1, 2, 3}, {0.9f, 0.1f, 0.2f, 0.3f});
  quaternion_class q = key_rotation_of(frame);
  qz::vec3 p = to_host(frame.offset, 78.29f);
  convert_motion_for_bone_joint(chain.back()->self, q, p);
  EXPECT_EQ(chain.back()->motion->keys[5]->rotation, q);
  EXPECT_EQ(chain.back()->motion->keys[5]->offset, p);
  EXPECT_TRUE(ledger_balanced(h));
}

}  // namespace
