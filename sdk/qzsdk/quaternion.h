#pragma once
// The SDK's quaternion, stored w, x, y, z. Operations are declared in sdk/qzsdk/math.h.

namespace qzsdk {

struct quaternion_class {
  float w = 1, x = 0, y = 0, z = 0;
  friend bool operator==(const quaternion_class&, const quaternion_class&) = default;
};

}  // namespace qzsdk
