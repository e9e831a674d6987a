// Bone frames, bone joint matrices and the conversion of keys into a bone joint's parent frame.
#include "plugin/bone_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "host/scene.h"
#include "qzsdk/math.h"
#include "qzsdk/scene_interface.h"
#include "tests/support/host_fixture.h"

namespace {

using qz::vec3;
using qzsdk::mat4;

// Bit-for-bit equality, so that a negative zero differs from a positive one.
::testing::AssertionResult same_bits(const vec3& got, const vec3& want) {
  const float g[3] = {got.x, got.y, got.z}, w[3] = {want.x, want.y, want.z};
  for (int i = 0; i < 3; ++i) {
    if (std::memcmp(&g[i], &w[i], sizeof(float)) != 0) {
      return ::testing::AssertionFailure()
             << "component " << i << ": " << g[i] << (std::signbit(g[i]) ? " (-)" : "") << " != " << w[i]
             << (std::signbit(w[i]) ? " (-)" : "");
    }
  }
  return ::testing::AssertionSuccess();
}

struct frame_case {
  vec3 direction;
  vec3 x, y, z;
  float length;
};

class lods_frame : public testing::TestWithParam<frame_case> {};

TEST_P(lods_frame, HoldsBitForBit) {
  const frame_case& c = GetParam();
  lods f;
  f.create(c.direction);
  EXPECT_TRUE(same_bits(f.x_axis, c.x));
  EXPECT_TRUE(same_bits(f.y_axis, c.y));
  EXPECT_TRUE(same_bits(f.z_axis, c.z));
  EXPECT_EQ(f.length, c.length);
}

INSTANTIATE_TEST_SUITE_P(edge_directions, lods_frame,
                         testing::Values(
                             // Level along x: z_axis = (-z, 0, x) starts with a negative zero; y = z × x.
                             frame_case{{1, 0, 0}, {1, 0, 0}, {0, 1, -0.0f}, {-0.0f, 0, 1}, 1},
                             // Steep up and down.
                             frame_case{{0, 5, 0}, {0, 1, 0}, {0, 0, -1}, {-1, 0, 0}, 5},
                             frame_case{{0, -2, 0}, {0, -1, 0}, {0, 0, 1}, {-1, 0, 0}, 2},
                             // y exactly the float nearest 0.8 is already steep: y_axis (0, z, -y) normalised.
                             frame_case{{3, 4, 0}, {0.6f, 0.8f, 0}, {0, 0, -1}, {-0.8f, 0.6f, 0}, 5},
                             // No direction: the identity frame.
                             frame_case{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 0}));

TEST(lods_frame, LevelDirectionsGiveARightHandedFrame) {
  for (const vec3 d : {vec3{1, 0.5f, -2}, vec3{-3, -1, 0.25f}, vec3{0, 0.7f, 1}}) {
    lods f;
    f.create(d);
    const vec3 c = qz::cross(f.x_axis, f.y_axis);
    EXPECT_NEAR(c.x, f.z_axis.x, 1e-6);
    EXPECT_NEAR(c.y, f.z_axis.y, 1e-6);
    EXPECT_NEAR(c.z, f.z_axis.z, 1e-6);
    EXPECT_NEAR(qz::dot(f.x_axis, f.z_axis), 0, 1e-6);
    EXPECT_EQ(f.z_axis.y, 0.0f);  // the level rule keeps z_axis horizontal
  }
}

class bone_math : public host_test {
 protected:
  qzsdk::scene_interface* scene = h.scene();
  kavri::scene& model = kavri::scene_of(h);

  // A plain part scaled by 2 and moved to (1, 2, 3), with a bone joint at (5, 0, 0) inside it.
  qzsdk::part_class* make_scaled_parent() {
    qzsdk::part_class* p = scene->begin_part("parent");
    mat4 m;
    m.m[0][0] = m.m[1][1] = m.m[2][2] = 2;
    m.m[3][0] = 1, m.m[3][1] = 2, m.m[3][2] = 3;
    p->set_part_matrix(m);
    return p;
  }
  kavri::bone_data& bone_of(qzsdk::shape_class* s) { return *model.node_of(s).bone; }
};

TEST_F(bone_math, HeadEqualToTailGivesSizeTenAndTheParentsInverseRows) {
  qzsdk::part_class* parent = make_scaled_parent();
  qzsdk::part_class* bone = scene->create_bone_joint({5, 0, 0}, 10, 0, {0, 0, 0}, "bone");
  const vec3 head{3, 4, 5};
  set_bone_matrix(bone, head, head);

  const mat4 w = get_local_to_world_matrix_without_move(parent).inverse();
  const kavri::bone_data& b = bone_of(bone);
  EXPECT_EQ(b.size, 10.0f);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(b.matrix[r][c], w[r][c]) << r << c;
  for (int c = 0; c < 4; ++c) {
    EXPECT_EQ(b.matrix[3][c], head.x * w[0][c] + head.y * w[1][c] + head.z * w[2][c] + w[3][c]) << c;
  }
  EXPECT_TRUE(ledger_balanced(h));
}

TEST_F(bone_math, SizeIsATenthOfTheLengthUnlessThatIsExactlyZero) {
  struct {
    vec3 tail;
    float size;
  } cases[] = {{{0.01f, 0, 0}, 0.1f * 0.01f}, {{0, 5, 0}, 0.5f}, {{0, 0, 0}, 10}, {{1e-38f, 0, 0}, 10}};
  for (const auto& c : cases) {
    qzsdk::part_class* bone = scene->create_bone_joint({0, 0, 0}, 10, 0, {0, 0, 0}, "b");
    set_bone_matrix(bone, {0, 0, 0}, c.tail);
    EXPECT_EQ(bone_of(bone).size, c.size) << c.tail.x << " " << c.tail.y;
  }
}

TEST_F(bone_math, BoneMatrixPlacesTheFrameAtTheHeadInTheParentsFrame) {
  make_scaled_parent();
  qzsdk::part_class* bone = scene->create_bone_joint({0, 0, 0}, 10, 0, {0, 0, 0}, "bone");
  set_bone_matrix(bone, {3, 2, 3}, {3, 6, 3});  // straight up from (3, 2, 3)
  // In world space the bone's origin is the head and its first axis points up.
  const mat4 world = get_local_to_world_matrix_without_move(bone);
  EXPECT_EQ(world.transform_point({0, 0, 0}), (vec3{3, 2, 3}));
  EXPECT_EQ(world.transform_direction({1, 0, 0}), (vec3{0, 1, 0}));
}

TEST_F(bone_math, LocalToWorldWithoutMoveIgnoresMotionAndChainsOwnMatrices) {
  qzsdk::part_class* parent = make_scaled_parent();
  EXPECT_EQ(get_local_to_world_matrix_without_move(parent), parent->get_part_matrix());
  qzsdk::part_class* bone = scene->create_bone_joint({5, 0, 0}, 10, 0, {0, 0, 0}, "bone");
  {
    qzsdk::ref_ptr<qzsdk::motion_interface> motion(bone->get_motion());
    motion->set_rotation({0, 1, 0, 0});
    motion->set_offset({100, 100, 100});
  }
  EXPECT_EQ(get_local_to_world_matrix_without_move(bone).transform_point({0, 0, 0}), (vec3{11, 2, 3}));
  EXPECT_TRUE(ledger_balanced(h));
}

TEST_F(bone_math, ConversionScalesOffsetAndRotationVectorAndKeepsW) {
  make_scaled_parent();
  qzsdk::part_class* bone = scene->create_bone_joint({5, 0, 0}, 10, 0, {0, 0, 0}, "bone");
  qzsdk::quaternion_class q{0.5f, 1, 2, 3};
  vec3 offset{2, 4, 6};
  convert_motion_for_bone_joint(bone, q, offset);
  EXPECT_EQ(offset, (vec3{1, 2, 3}));  // the parent's translation does not enter
  EXPECT_EQ(q, (qzsdk::quaternion_class{0.5f, 0.5f, 1, 1.5f}));

  // Inside a quarter turn about z within the scaled parent: the offset turns back and halves.
  qzsdk::part_class* turned = scene->begin_part("turned");
  mat4 m = mat4::from_quaternion({std::sqrt(0.5f), 0, 0, std::sqrt(0.5f)});
  turned->set_part_matrix(m);
  qzsdk::part_class* inner = scene->create_bone_joint({0, 0, 0}, 10, 0, {0, 0, 0}, "inner");
  vec3 p{1, 0, 0};
  qzsdk::quaternion_class r{1, 0, 0, 0};
  convert_motion_for_bone_joint(inner, r, p);
  EXPECT_NEAR(p.x, 0, 1e-6);
  EXPECT_NEAR(p.y, 0.5, 1e-6);
  EXPECT_NEAR(p.z, 0, 1e-6);
  EXPECT_EQ(r.w, 1.0f);
  EXPECT_TRUE(ledger_balanced(h));
}

TEST_F(bone_math, ConversionTransformsTheOffsetAsAPointThroughAChainWhoseLastElementIsNotOne) {
  // The parent's [3][3] is 2, so its inverse's is 0.5: a point transform divides by it and doubles the offset,
  // a direction transform would leave the offset as it is. The rotation's vector part is a direction.
  qzsdk::part_class* parent = scene->begin_part("homogeneous");
  mat4 m = mat4::translation({1, 2, 3});
  m.m[3][3] = 2;
  parent->set_part_matrix(m);
  qzsdk::part_class* bone = scene->create_bone_joint({0, 0, 0}, 10, 0, {0, 0, 0}, "bone");
  vec3 offset{1, 2, 3};
  qzsdk::quaternion_class q{0.5f, 1, 2, 3};
  convert_motion_for_bone_joint(bone, q, offset);
  EXPECT_EQ(offset, (vec3{2, 4, 6}));
  EXPECT_EQ(q, (qzsdk::quaternion_class{0.5f, 1, 2, 3}));
  EXPECT_TRUE(ledger_balanced(h));
}

}  // namespace
