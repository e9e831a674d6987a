#pragma once
// The fixture of the physics and joint record tests: a Japanese host with an open scene, shapes made with the
// test-side scene builder, and the records read back as typed items.
#include <gtest/gtest.h>

#include <string>

#include "host/host.h"
#include "host/scene.h"
#include "plugin/identifiers.h"
#include "plugin/scale_factor.h"
#include "tests/builder/common/builder_test_support.h"
#include "tests/support/scene_builder.h"

namespace physics_test {

using namespace builder_test;

class physics : public host_test {
 protected:
  qzsdk::scene_interface* sdk() { return h.scene(); }
  kavri::attribute_record& record(kavri::shape_node& s, const qz::uuid_class& key) {
    kavri::attribute_record* r = s.record(key);
    if (!r) throw std::runtime_error("no record on " + s.name);
    return *r;
  }

  kavri::scene& scene = kavri::scene_of(h);
  kavri_test::scene_builder b{h};
  // Tests set their own factor; the next test starts from the one before.
  scoped_scale_factor scale_for_the_test{scale_factor};
};

// Floats compared as numbers (-0.0 equals 0.0), vectors component by component.
inline void expect_vec(const item& value, qz::vec3 expected, float tolerance = 0) {
  ASSERT_TRUE(std::holds_alternative<qz::vec3>(value));
  const qz::vec3 v = std::get<qz::vec3>(value);
  EXPECT_NEAR(v.x, expected.x, tolerance);
  EXPECT_NEAR(v.y, expected.y, tolerance);
  EXPECT_NEAR(v.z, expected.z, tolerance);
}

}  // namespace physics_test
