#pragma once
// Sine and cosine of float angles, the same to the bit on every platform: glibc's float functions miss the
// nearest float by a step on a few percent of inputs, where MinGW's (in extended precision) give it; the double
// functions of both round to the same float (checked for every float below 64 in magnitude).
#include <cmath>

inline float portable_sin(float radians) {
  return static_cast<float>(std::sin(static_cast<double>(radians)));
}

inline float portable_cos(float radians) {
  return static_cast<float>(std::cos(static_cast<double>(radians)));
}
