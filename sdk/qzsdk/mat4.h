#pragma once
// The SDK's 4x4 float matrix, m[row][column], used with row vectors.
//
// - A point (x, y, z) is the row (x, y, z, 1) multiplied on the left: component j of the result is
//   x·m[0][j] + y·m[1][j] + z·m[2][j] + m[3][j]; when m[3][3] is not exactly 1 the three results are divided
//   by m[3][3] (transform_point). A direction is the row (x, y, z, 0): no fourth row, no division
//   (transform_direction). The translation therefore sits in row 3.
// - A·B applies A first (a point p goes to (p·A)·B).
// - from_quaternion (w, x, y, z), with n = w² + x² + y² + z²:
//     row 0 = (w²+x²−y²−z², 2xy−2wz, 2xz+2wy, 0) / n
//     row 1 = (2xy+2wz, w²−x²+y²−z², 2yz−2wx, 0) / n
//     row 2 = (2xz−2wy, 2yz+2wx, w²−x²−y²+z², 0) / n     (the first three places of each row divided by n)
//     row 3 = (0, 0, 0, n)
//
// unmatrix: the decomposition M = S·H·R·T of a row-vector matrix, computed in double precision:
//   1. The matrix is first divided by m[3][3] (when that is not 1), so that the fourth row is the
//      translation of a point transform. m[3][3] = 0 fails. The fourth column (perspective) is ignored.
//   2. Rows 0 to 2 of the upper 3x3 block are r0, r1, r2. Gram-Schmidt, in this order:
//        scale.x = |r0|, r0 /= scale.x;
//        shear.x (xy) = r0·r1, r1 −= shear.x·r0, scale.y = |r1|, r1 /= scale.y, shear.x /= scale.y;
//        shear.y (xz) = r0·r2, r2 −= shear.y·r0; shear.z (yz) = r1·r2, r2 −= shear.z·r1;
//        scale.z = |r2|, r2 /= scale.z, shear.y /= scale.z, shear.z /= scale.z.
//      A zero scale fails.
//   3. When r0 · (r1 × r2) is negative, the three scales and the three rows are negated.
//   4. With R the remaining rotation rows, R = Rx(a)·Ry(b)·Rz(c), where for row vectors
//        Rx(a) rows (1,0,0), (0,cos a,sin a), (0,−sin a,cos a);
//        Ry(b) rows (cos b,0,−sin b), (0,1,0), (sin b,0,cos b);
//        Rz(c) rows (cos c,sin c,0), (−sin c,cos c,0), (0,0,1):
//        rotation.y = b = asin(−R[0][2]) (the argument clamped to [−1, 1]);
//        when cos b > 1e-6: rotation.x = atan2(R[1][2], R[2][2]), rotation.z = atan2(R[0][1], R[0][0]);
//        else (gimbal lock, the x and z turns share one axis): rotation.x = atan2(−R[2][1], R[1][1]), z = 0.
//      So a point is turned about x by rotation.x first, then about y, then about z; angles in radians.
//      (The quaternion matrix above turns a point by the opposite angle of the usual column-vector reading:
//      from_quaternion of a turn by +t about x unmatrixes to rotation.x = −t.)
//   5. translation = row 3.
//   On failure unmatrix returns false and leaves the result at scale (1, 1, 1), all else zero.
#include "qz/vec.h"

namespace qzsdk {

struct quaternion_class;

struct mat4_decomposition {
  qz::vec3 scale{1, 1, 1};
  qz::vec3 shear;     // xy, xz, yz
  qz::vec3 rotation;  // radians about x, y, z
  qz::vec3 translation;
};

struct mat4 {
  float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  float* operator[](int r) { return m[r]; }
  const float* operator[](int r) const { return m[r]; }

  static mat4 identity() { return {}; }
  static mat4 translation(const qz::vec3& t);
  static mat4 from_quaternion(const quaternion_class& q);

  // A·B applies A first. Each element is the float sum of four float products, in column order.
  friend mat4 operator*(const mat4& a, const mat4& b);
  friend bool operator==(const mat4& a, const mat4& b);

  // The inverse, computed in double precision and rounded once. A singular matrix or an inverse beyond float
  // range gives false with out the identity (invert) and the identity (inverse).
  bool invert(mat4& out) const;
  mat4 inverse() const;

  qz::vec3 transform_point(const qz::vec3& p) const;
  qz::vec3 transform_direction(const qz::vec3& d) const;

  bool unmatrix(mat4_decomposition& out) const;
};

}  // namespace qzsdk
