// The SDK's value types: the rules the Parts' results depend on to the last bit.
#include "qzsdk/math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using qzsdk::mat4;
using qzsdk::quaternion_class;

constexpr double pi = std::numbers::pi;

quaternion_class about(char axis, double angle) {
  const auto c = static_cast<float>(std::cos(angle / 2)), s = static_cast<float>(std::sin(angle / 2));
  if (axis == 'x') return {c, s, 0, 0};
  if (axis == 'y') return {c, 0, s, 0};
  return {c, 0, 0, s};
}

// Row-vector turns: a point is turned about the axis by the angle (the unmatrix convention).
mat4 turn(char axis, double a) {
  const auto c = static_cast<float>(std::cos(a)), s = static_cast<float>(std::sin(a));
  mat4 m;
  if (axis == 'x') m.m[1][1] = c, m.m[1][2] = s, m.m[2][1] = -s, m.m[2][2] = c;
  if (axis == 'y') m.m[0][0] = c, m.m[0][2] = -s, m.m[2][0] = s, m.m[2][2] = c;
  if (axis == 'z') m.m[0][0] = c, m.m[0][1] = s, m.m[1][0] = -s, m.m[1][1] = c;
  return m;
}

mat4 scaling(float x, float y, float z) {
  mat4 m;
  m.m[0][0] = x, m.m[1][1] = y, m.m[2][2] = z;
  return m;
}

TEST(quaternion, ProductIsTheHamiltonProductScaledToLengthOne) {
  const quaternion_class i{0, 1, 0, 0}, j{0, 0, 1, 0}, k{0, 0, 0, 1};
  EXPECT_EQ(i * j, k);
  EXPECT_EQ(j * i, (quaternion_class{0, 0, 0, -1}));
  EXPECT_EQ(j * k, i);
  // Lengths multiply, then the product is scaled back to 1.
  EXPECT_EQ((quaternion_class{2, 0, 0, 0} * quaternion_class{0, 0, 3, 0}), j);
  const quaternion_class q = quaternion_class{1, 2, 3, 4} * quaternion_class{-2, 0.5f, 1, 7};
  EXPECT_NEAR(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z, 1.0f, 1e-6f);
  // (1,2,3,4)(-2,0.5,1,7) = (-34, 13.5, -17, -0.5) before scaling.
  const double n = std::sqrt(34.0 * 34 + 13.5 * 13.5 + 17.0 * 17 + 0.5 * 0.5);
  EXPECT_NEAR(q.w, -34 / n, 1e-6);
  EXPECT_NEAR(q.x, 13.5 / n, 1e-6);
  EXPECT_NEAR(q.y, -17 / n, 1e-6);
  EXPECT_NEAR(q.z, -0.5 / n, 1e-6);
  // Turns compose: two quarter turns about z make a half turn.
  const quaternion_class half = about('z', pi / 2) * about('z', pi / 2);
  EXPECT_NEAR(half.w, 0, 1e-7);
  EXPECT_NEAR(half.z, 1, 1e-7);
}

TEST(quaternion, MatrixKeepsTheLengthAtThreeThreeAndPointsAreDividedByIt) {
  // (2, 0, 0, 0): n = 4; the first three rows are divided by n, row 3 is (0, 0, 0, n).
  const mat4 m = mat4::from_quaternion({2, 0, 0, 0});
  EXPECT_EQ(m[0][0], 1.0f);
  EXPECT_EQ(m[1][1], 1.0f);
  EXPECT_EQ(m[2][2], 1.0f);
  EXPECT_EQ(m[3][3], 4.0f);
  EXPECT_EQ(m[3][0], 0.0f);
  const qz::vec3 p = m.transform_point({1, 2, 3});
  EXPECT_EQ(p, (qz::vec3{0.25f, 0.5f, 0.75f}));
  EXPECT_EQ(m.transform_direction({1, 2, 3}), (qz::vec3{1, 2, 3}));

  // A quarter turn about x: rows (1,0,0), (0,0,-1), (0,1,0) for a unit quaternion.
  const mat4 r = mat4::from_quaternion(about('x', pi / 2));
  EXPECT_NEAR(r[1][2], -1, 1e-6);
  EXPECT_NEAR(r[2][1], 1, 1e-6);
  EXPECT_NEAR(r[1][1], 0, 1e-6);
  const qz::vec3 y = r.transform_direction({0, 1, 0});
  EXPECT_NEAR(y.z, -1, 1e-6);
}

TEST(mat4, ProductAppliesTheLeftMatrixFirstAndPointsUseRowThree) {
  const mat4 move = mat4::translation({1, 0, 0});
  const mat4 twice = scaling(2, 2, 2);
  EXPECT_EQ((move * twice).transform_point({0, 0, 0}), (qz::vec3{2, 0, 0}));
  EXPECT_EQ((twice * move).transform_point({0, 0, 0}), (qz::vec3{1, 0, 0}));
  EXPECT_EQ(move.transform_direction({0, 1, 0}), (qz::vec3{0, 1, 0}));

  mat4 w = move;
  w.m[3][3] = 2;  // not exactly 1: the point is divided, the direction is not
  EXPECT_EQ(w.transform_point({3, 4, 5}), (qz::vec3{2, 2, 2.5f}));
  EXPECT_EQ(w.transform_direction({3, 4, 5}), (qz::vec3{3, 4, 5}));
}

TEST(mat4, InverseUndoesAndASingularMatrixGivesTheIdentity) {
  const mat4 m = scaling(2, 4, 0.5f) * turn('y', 0.3) * mat4::translation({1, -2, 3});
  const mat4 product = m * m.inverse();
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(product[r][c], r == c ? 1 : 0, 1e-6) << r << c;
  EXPECT_EQ(mat4::translation({1, 2, 3}).inverse(), mat4::translation({-1, -2, -3}));

  // A singular matrix and one whose inverse lies beyond float range both fail whole: out is the identity,
  // never a partly written matrix or an infinity.
  mat4 tiny;
  tiny.m[0][0] = 1e-39f;
  mat4 huge_entry = mat4::translation({3e38f, 0, 0});
  huge_entry.m[1][0] = -3e38f;
  huge_entry.m[1][1] = 1e-30f;
  for (const mat4& failing : {scaling(1, 0, 1), tiny, huge_entry}) {
    mat4 out = mat4::translation({9, 9, 9});
    EXPECT_FALSE(failing.invert(out));
    EXPECT_EQ(out, mat4::identity());
    EXPECT_EQ(failing.inverse(), mat4::identity());
  }
}

struct angles {
  double x, y, z;
};

class unmatrix : public testing::TestWithParam<angles> {};

TEST_P(unmatrix, GivesBackTheTurnsOfARowVectorMatrix) {
  const angles a = GetParam();
  const mat4 m =
      scaling(2, 3, 0.5f) * turn('x', a.x) * turn('y', a.y) * turn('z', a.z) * mat4::translation({4, 5, 6});
  qzsdk::mat4_decomposition d;
  ASSERT_TRUE(m.unmatrix(d));
  EXPECT_NEAR(d.rotation.x, a.x, 1e-5);
  EXPECT_NEAR(d.rotation.y, a.y, 1e-5);
  EXPECT_NEAR(d.rotation.z, a.z, 1e-5);
  EXPECT_NEAR(d.scale.x, 2, 1e-5);
  EXPECT_NEAR(d.scale.y, 3, 1e-5);
  EXPECT_NEAR(d.scale.z, 0.5, 1e-5);
  EXPECT_NEAR(d.shear.x, 0, 1e-5);
  EXPECT_EQ(d.translation, (qz::vec3{4, 5, 6}));
}

INSTANTIATE_TEST_SUITE_P(known_turns, unmatrix,
                         testing::Values(angles{0, 0, 0}, angles{0.5, 0, 0}, angles{0, -0.7, 0}, angles{0, 0, 2.5},
                                         angles{0.3, -0.4, 1.2}, angles{-2.9, 1.2, -0.1}));

TEST(unmatrix, QuaternionTurnsComeOutWithTheOppositeSign) {
  for (char axis : {'x', 'y', 'z'}) {
    qzsdk::mat4_decomposition d;
    ASSERT_TRUE(mat4::from_quaternion(about(axis, 0.6)).unmatrix(d));
    const float got = axis == 'x' ? d.rotation.x : axis == 'y' ? d.rotation.y : d.rotation.z;
    EXPECT_NEAR(got, -0.6, 1e-6) << axis;
    EXPECT_NEAR(d.scale.x, 1, 1e-6);  // the division by n at [3][3] comes first
  }
}

TEST(unmatrix, GimbalLockPutsTheWholeTurnOnX) {
  for (double b : {pi / 2, -pi / 2}) {
    const mat4 m = turn('x', 0.4) * turn('y', b);
    qzsdk::mat4_decomposition d;
    ASSERT_TRUE(m.unmatrix(d));
    EXPECT_NEAR(d.rotation.y, b, 1e-3);
    EXPECT_EQ(d.rotation.z, 0.0f);
    EXPECT_NEAR(d.rotation.x, 0.4, 1e-5);
  }
}

TEST(unmatrix, MirrorsNegateTheScalesAndSingularMatricesFail) {
  qzsdk::mat4_decomposition d;
  ASSERT_TRUE(scaling(-1, -1, -1).unmatrix(d));
  EXPECT_EQ(d.scale, (qz::vec3{-1, -1, -1}));
  EXPECT_EQ(d.rotation, (qz::vec3{0, 0, 0}));

  EXPECT_FALSE(scaling(1, 0, 1).unmatrix(d));
  mat4 flat;
  flat.m[3][3] = 0;
  EXPECT_FALSE(flat.unmatrix(d));
  EXPECT_EQ(d.scale, (qz::vec3{1, 1, 1}));
}

}  // namespace
