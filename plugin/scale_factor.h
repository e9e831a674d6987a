#pragma once
// Model units to host units. Set by the model importer's options dialog; the motion importer restores it from
// the record that the builders store on a model root. Each import reads it once and hands the value down.
#include "qz/vec.h"

inline constexpr float default_scale_factor = 78.29f;
extern float scale_factor;

// A model position or offset in host units: scaled by factor, z negated (the formats are left-handed). The
// sign goes on after the product, which keeps the bits of a factor read back from a scene whatever it holds.
inline qz::vec3 to_host(const qz::vec3& p, float factor) {
  return {p.x * factor, p.y * factor, -(p.z * factor)};
}
