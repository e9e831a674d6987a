#pragma once
// The SDK's 4x4 float matrix, used with row vectors. Operations are declared in sdk/qzsdk/math.h.

namespace qzsdk {

struct mat4 {
  float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  float* operator[](int r) { return m[r]; }
  const float* operator[](int r) const { return m[r]; }
};

}  // namespace qzsdk
