#pragma once
// The SDK's quaternion, stored w, x, y, z.
//
// The product a * b is the Hamilton product
//   w = a.w·b.w − (a.x·b.x + a.y·b.y + a.z·b.z),  v = a.w·b.v + b.w·a.v + a.v × b.v,
// computed in single precision in that order and then scaled to length 1 (each component divided by the
// length; a zero result stays zero). Its matrix is mat4::from_quaternion (mat4.h).

namespace qzsdk {

struct quaternion_class {
  float w = 1, x = 0, y = 0, z = 0;
  friend bool operator==(const quaternion_class&, const quaternion_class&) = default;

  // The normalised Hamilton product.
  friend quaternion_class operator*(const quaternion_class& a, const quaternion_class& b);
};

}  // namespace qzsdk
