// The value types' operations. The rules are at the top of mat4.h and quaternion.h.
#include "qzsdk/math.h"

#include <algorithm>
#include <cmath>

namespace qzsdk {

// Implements the quaternion product and the matrix operations behind the host's row-vector
// transforms. Matrices built by translation and from_quaternion are combined with operator*, then
// applied through transform_point or transform_direction, inverted, or split by unmatrix into
// scale, shear, rotation and translation. The bottom right element m[3][3] ties these together:
// from_quaternion stores the squared length of the quaternion there, and transform_point and
// unmatrix divide by it. Products and transforms stay in single precision, while inversion and
// decomposition work in double and round their results to float at the end. No state is shared
// between calls.
quaternion_class operator*(const quaternion_class& a, const quaternion_class& b) {
  quaternion_class r;
  r.w = a.w * b.w - (a.x * b.x + a.y * b.y + a.z * b.z);
  r.x = a.w * b.x + b.w * a.x + (a.y * b.z - a.z * b.y);
  r.y = a.w * b.y + b.w * a.y + (a.z * b.x - a.x * b.z);
  r.z = a.w * b.z + b.w * a.z + (a.x * b.y - a.y * b.x);
  // Renormalising at each product keeps rounding from building up over long chains of turns. A
  // product of length zero is returned undivided, which avoids 0 / 0.
  const float len = std::sqrt(r.w * r.w + r.x * r.x + r.y * r.y + r.z * r.z);
  if (len > 0) {
    r.w /= len;
    r.x /= len;
    r.y /= len;
    r.z /= len;
  }
  return r;
}

mat4 mat4::translation(const qz::vec3& t) {
  mat4 r;
  r.m[3][0] = t.x;
  r.m[3][1] = t.y;
  r.m[3][2] = t.z;
  return r;
}

mat4 mat4::from_quaternion(const quaternion_class& q) {
  const float w = q.w, x = q.x, y = q.y, z = q.z;
  const float ww = w * w, xx = x * x, yy = y * y, zz = z * z;
  // q must not be zero, since n divides the whole 3x3 block. For q = (2, 0, 0, 0), n is 4: the
  // block is the identity, but transform_point takes (4, 0, 0) to (1, 0, 0), while
  // transform_direction leaves it unchanged.
  const float n = ww + xx + yy + zz;
  mat4 r;
  r.m[0][0] = (ww + xx - yy - zz) / n;
  r.m[0][1] = (2 * x * y - 2 * w * z) / n;
  r.m[0][2] = (2 * x * z + 2 * w * y) / n;
  r.m[0][3] = 0;
  r.m[1][0] = (2 * x * y + 2 * w * z) / n;
  r.m[1][1] = (ww - xx + yy - zz) / n;
  r.m[1][2] = (2 * y * z - 2 * w * x) / n;
  r.m[1][3] = 0;
  r.m[2][0] = (2 * x * z - 2 * w * y) / n;
  r.m[2][1] = (2 * y * z + 2 * w * x) / n;
  r.m[2][2] = (ww - xx - yy + zz) / n;
  r.m[2][3] = 0;
  r.m[3][0] = 0;
  r.m[3][1] = 0;
  r.m[3][2] = 0;
  r.m[3][3] = n;
  return r;
}

mat4 operator*(const mat4& a, const mat4& b) {
  mat4 r;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
    }
  }
  return r;
}

bool operator==(const mat4& a, const mat4& b) {
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      // Written as a negated == so that a NaN element makes the matrices differ, even a matrix
      // from itself; 0 and -0 count as equal.
      if (!(a.m[i][j] == b.m[i][j])) return false;
    }
  }
  return true;
}

bool mat4::invert(mat4& out) const {
  // Adjugate over the determinant, all in double precision.
  double a[16];
  // Flattened row by row, so a[7] is m[1][3]. Working from this copy also lets out be the matrix
  // being inverted.
  for (int i = 0; i < 16; ++i) a[i] = m[i / 4][i % 4];
  double inv[16];
  inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
           a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
  inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
           a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
  inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
           a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
  inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
            a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
  inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
           a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
  inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
           a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
  inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
           a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
  inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
            a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
  inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
           a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
  inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
           a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
  inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
            a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
  inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
            a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
  inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
           a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
  inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
           a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
  inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
            a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
  inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
            a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
  // Expansion along the first row: inv already holds the transposed cofactors, so those of a[0] to
  // a[3] stand in its first column, at 0, 4, 8 and 12.
  const double det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
  // Every failure, a singular matrix or an inverse beyond float range, gives the identity and writes nothing
  // else into out.
  if (det == 0 || !std::isfinite(det)) {
    out = mat4{};
    return false;
  }
  mat4 result;
  for (int i = 0; i < 16; ++i) {
    const float v = static_cast<float>(inv[i] / det);
    if (!std::isfinite(v)) {
      out = mat4{};
      return false;
    }
    // Keep exact zeros signless: 0 / det of either sign is not a value the caller meant.
    result.m[i / 4][i % 4] = v == 0 ? 0.0f : v;
  }
  out = result;
  return true;
}

mat4 mat4::inverse() const {
  mat4 r;
  // The identity returned for a failure looks like a real result; callers that must tell them
  // apart use invert.
  if (!invert(r)) return mat4{};
  return r;
}

qz::vec3 mat4::transform_point(const qz::vec3& p) const {
  qz::vec3 r{p.x * m[0][0] + p.y * m[1][0] + p.z * m[2][0] + m[3][0],
             p.x * m[0][1] + p.y * m[1][1] + p.z * m[2][1] + m[3][1],
             p.x * m[0][2] + p.y * m[1][2] + p.z * m[2][2] + m[3][2]};
  // Only m[3][3] is consulted; the other three elements of the fourth column have no effect on the
  // point.
  if (m[3][3] != 1.0f) {
    r.x /= m[3][3];
    r.y /= m[3][3];
    r.z /= m[3][3];
  }
  return r;
}

qz::vec3 mat4::transform_direction(const qz::vec3& d) const {
  return {d.x * m[0][0] + d.y * m[1][0] + d.z * m[2][0], d.x * m[0][1] + d.y * m[1][1] + d.z * m[2][1],
          d.x * m[0][2] + d.y * m[1][2] + d.z * m[2][2]};
}

namespace {

struct dvec {
  double x, y, z;
};
double ddot(const dvec& a, const dvec& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
dvec dcross(const dvec& a, const dvec& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// a - s·b: with b of unit length and s = a·b, this removes the part of a that lies along b.
dvec dsub(const dvec& a, const dvec& b, double s) {
  return {a.x - s * b.x, a.y - s * b.y, a.z - s * b.z};
}
dvec dscale(const dvec& a, double s) {
  return {a.x * s, a.y * s, a.z * s};
}
qz::vec3 to_float(double x, double y, double z) {
  return {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
}

}  // namespace

bool mat4::unmatrix(mat4_decomposition& out) const {
  // Reset first, so that each early return below leaves the documented failure value.
  out = mat4_decomposition{};
  const double w = m[3][3];
  if (w == 0 || !std::isfinite(w)) return false;
  // The reciprocal scales rows and translation alike, so a from_quaternion matrix with n = 4
  // decomposes to a scale of 0.25 on each axis.
  const double k = (w == 1.0) ? 1.0 : 1.0 / w;
  dvec row[3];
  for (int i = 0; i < 3; ++i) row[i] = {m[i][0] * k, m[i][1] * k, m[i][2] * k};
  const qz::vec3 translation = to_float(m[3][0] * k, m[3][1] * k, m[3][2] * k);

  double sx = std::sqrt(ddot(row[0], row[0]));
  // Negated comparison, so a NaN length fails as well as a zero one.
  if (!(sx > 0)) return false;
  row[0] = dscale(row[0], 1 / sx);
  // Needs row 0 at unit length already. Rows (2, 0, 0) and (3, 4, 0) give sx = 2 and sh_xy = 3,
  // leave (0, 4, 0), so sy = 4 and the final sh_xy is 3 / 4 = 0.75.
  double sh_xy = ddot(row[0], row[1]);
  row[1] = dsub(row[1], row[0], sh_xy);
  double sy = std::sqrt(ddot(row[1], row[1]));
  if (!(sy > 0)) return false;
  row[1] = dscale(row[1], 1 / sy);
  sh_xy /= sy;
  double sh_xz = ddot(row[0], row[2]);
  row[2] = dsub(row[2], row[0], sh_xz);
  // Row 1 is by now perpendicular to row 0, so removing its share does not bring back any of row
  // 0.
  double sh_yz = ddot(row[1], row[2]);
  row[2] = dsub(row[2], row[1], sh_yz);
  double sz = std::sqrt(ddot(row[2], row[2]));
  if (!(sz > 0)) return false;
  row[2] = dscale(row[2], 1 / sz);
  sh_xz /= sz;
  sh_yz /= sz;

  // A negative triple product means a mirrored basis, which no rotation can express. Negating
  // three rows flips that sign, and negating the scales with them keeps the product the same; the
  // shears need no change. A mirror in z, scale (1, 1, -1), thus comes out as scale (-1, -1, -1)
  // with a half turn about z.
  if (ddot(row[0], dcross(row[1], row[2])) < 0) {
    sx = -sx;
    sy = -sy;
    sz = -sz;
    for (auto& r : row) r = dscale(r, -1);
  }

  // Rounding can push the element slightly past 1 in size, where asin would give NaN.
  const double b = std::asin(std::clamp(-row[0].z, -1.0, 1.0));
  double a = 0, c = 0;
  // Near cos b = 0 the four elements read here all approach zero, and atan2 would return angles
  // made of rounding noise.
  if (std::cos(b) > 1e-6) {
    a = std::atan2(row[1].z, row[2].z);
    c = std::atan2(row[0].y, row[0].x);
  } else {
    // c stays 0 and a takes the whole combined turn, read from elements that do not shrink with
    // cos b.
    a = std::atan2(-row[2].y, row[1].y);
  }
  out.scale = to_float(sx, sy, sz);
  out.shear = to_float(sh_xy, sh_xz, sh_yz);
  out.rotation = to_float(a, b, c);
  out.translation = translation;
  return true;
}

}  // namespace qzsdk
