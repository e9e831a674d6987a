// Alternative bone joint records: loading and making a record, the peer's preferences, explicit values, the
// rotation clamp and its angle conversions, and new limits for one axis.
#include "physics/alternative_bone_joint.h"

#include <gmock/gmock.h>

#include <cmath>
#include <cstring>
#include <numbers>

#include "tests/physics/physics_fixture.h"

namespace {

using namespace physics_test;

// Lays out the eight stored bytes by hand: the flags at offset 0 and the size at offset 4, in the
// machine's byte order.
std::vector<std::uint8_t> preference_bytes(std::int32_t flags, float size) {
  std::vector<std::uint8_t> bytes(8);
  std::memcpy(bytes.data(), &flags, 4);
  std::memcpy(bytes.data() + 4, &size, 4);
  return bytes;
}

// A quaternion holds half the angle, so degrees are divided by 360 and not 180: 30 degrees gives
// the cosine and sine of 15. The real part comes first.
qzsdk::quaternion_class about_x(float degrees) {
  const float h = degrees * std::numbers::pi_v<float> / 360.0f;
  return {std::cos(h), std::sin(h), 0, 0};
}

class alternative_bone : public physics {
 protected:
  kavri::shape_node& ball = b.ball_joint("ball", {0, 0, 0});
};

TEST_F(alternative_bone, a_new_record_starts_from_the_defaults_and_the_joint_rotation) {
  // Set before the joint is constructed, because the new record takes its starting angles from
  // this rotation.
  ball.motion->joint_rotation = about_x(30);
  alternative_bone_joint joint(ball.self);
  EXPECT_TRUE(joint.loaded);
  const kavri::attribute_record& r = record(ball, alternative_bone_joint_uuid);
  EXPECT_EQ(r.identifiers, (std::vector<qz::uuid_class>{alternative_bone_joint_uuid, alternative_bone_joint_uuid,
                                                        alternative_bone_joint_uuid, host_attribute_uuid}));
  // One int, two axes, two floats and four vectors: 4 + 24 + 8 + 48 = 84 bytes.
  EXPECT_EQ(r.bytes().size(), 84u);
  EXPECT_EQ(r.label, "@");
  // The label has to come after the last item, not between items.
  EXPECT_EQ(r.label_after_items, r.items.size());
  const std::vector<item> items = items_of(r);
  EXPECT_EQ(items[0], i32(0x3F));
  EXPECT_EQ(items[1], v3(1, 0, 0));
  EXPECT_EQ(items[2], v3(0, 1, 0));
  EXPECT_EQ(items[3], f32(0));
  EXPECT_EQ(items[4], f32(10));
  // Limits are stored as low, value, high in degrees, so the 30 from the joint rotation appears in
  // the middle of the x limit.
  expect_vec(items[5], {-180, 30, 180}, 1e-4f);
  expect_vec(items[6], {-180, 0, 180}, 1e-4f);
  EXPECT_EQ(items[8], v3(100, 100, 100));

  kavri::shape_node& still = b.ball_joint("still", {0, 0, 0});
  alternative_bone_joint identity(still.self);
  expect_vec(items_of(record(still, alternative_bone_joint_uuid))[7], {-180, 0, 180});
  EXPECT_TRUE(ledger_balanced(h));
}

TEST_F(alternative_bone, a_stored_record_loads_with_the_third_axis_from_the_first_two) {
  b.record(ball, alternative_bone_joint_uuid, {alternative_bone_joint_uuid}, [](kavri_test::record_writer& w) {
    // The second axis is three times the first, so their cross product is zero. The third axis
    // must then stay zero and not turn into NaN through normalizing.
    w.int32(0x7).vec3({1, 0, 0}).vec3({3, 0, 0}).real(5).real(6);
    w.vec3({-1, 0, 1}).vec3({-2, 0, 2}).vec3({-3, 0, 3}).vec3({7, 7, 7});
  });
  alternative_bone_joint parallel(ball.self);
  EXPECT_TRUE(parallel.loaded);
  EXPECT_EQ(parallel.axis_3, (qz::vec3{0, 0, 0}));
  EXPECT_EQ(parallel.mode, 0x7);
  EXPECT_EQ(parallel.size, 6.0f);
  EXPECT_EQ(parallel.limit_z, (qz::vec3{-3, 0, 3}));

  kavri::shape_node& other = b.ball_joint("other", {0, 0, 0});
  // The record ends after the length, so reading the size fails. The axes are complete: (0,2,0)
  // cross (0,0,3) is (6,0,0), which becomes (1,0,0) at unit length.
  b.record(other, alternative_bone_joint_uuid, {alternative_bone_joint_uuid},
           [](kavri_test::record_writer& w) { w.int32(1).vec3({0, 2, 0}).vec3({0, 0, 3}).real(5); });
  alternative_bone_joint short_record(other.self);
  EXPECT_FALSE(short_record.loaded);
  EXPECT_EQ(short_record.axis_3, (qz::vec3{1, 0, 0}));
  EXPECT_EQ(short_record.length, 5.0f);
  EXPECT_EQ(short_record.size, 10.0f) << "a field whose read failed keeps its value";
  EXPECT_TRUE(ledger_balanced(h));
}

TEST_F(alternative_bone, the_peer_preferences_give_the_default_mode_and_display_size) {
  struct preference_case {
    std::vector<std::uint8_t> stored;
    std::int32_t mode;
    float display;
  };
  // In these cases flag bits 0-3 move to mode bits 16-19, and bit 12 is set when flag bit 7 is
  // clear. So 0x8D gives 0xD0000 on top of 0x3F, and 0x02 gives 0x21000. The size loses its sign:
  // -5 becomes 5.
  const preference_case cases[] = {
      {{}, 0x3F, 100},
      {preference_bytes(0x8D, -5), 0xD003F, 5},
      {preference_bytes(0x03, 2), 0x103F, 2},  // bits 0-1 both set leave 16-17 clear
      {preference_bytes(0x02, 2), 0x2103F, 2},
      {{1, 2, 3, 4, 5}, 0x3F, 100},  // too short for its layout: no preferences
  };
  for (const preference_case& c : cases) {
    kavri::host_options o = test_options();
    // An empty case adds no entry at all, which tests absent preferences and not present but empty
    // ones.
    if (!c.stored.empty()) o.preferences[alternative_bone_joint_uuid] = c.stored;
    kavri::host with(o);
    alternative_bone_attribute attribute;
    attribute.set_default(*with.scene());
    EXPECT_EQ(attribute.mode, c.mode);
    EXPECT_EQ(attribute.display_size, (qz::vec3{c.display, c.display, c.display}));
    EXPECT_TRUE(ledger_balanced(with));
  }
}

TEST_F(alternative_bone, explicit_values_size_the_ball_and_rewrite_the_record) {
  alternative_bone_joint joint(ball.self);
  const qz::vec3 x{0, 1, 0}, y{-1, 0, 0}, z{0, 0, 1};
  // Limits arrive as fractions of 180 degrees: -0.5 becomes -90, -0.7 becomes -126 and 0.01
  // becomes 1.8. The ball's size is twice the joint's, here 12 for 6.
  joint.set_data_direct(*ball.self, 0xC1007, x, y, z, {-0.5f, 0.5f}, {0, 0}, {-0.7f, 0.01f}, 50, 5);
  EXPECT_EQ(joint.size, 6.0f);
  EXPECT_EQ(ball.ball->size, 12.0f);
  const std::vector<item> items = items_of(record(ball, alternative_bone_joint_uuid));
  EXPECT_EQ(items[0], i32(0xC1007));
  EXPECT_EQ(items[1], v3(0, 1, 0));
  EXPECT_EQ(items[3], f32(50));
  expect_vec(items[5], {-90, 0, 90});
  expect_vec(items[6], {0, 0, 0});
  expect_vec(items[7], {-126, 0, 1.8f}, 1e-4f);

  joint.set_data_direct(*ball.self, 0xC1000, x, y, z, {0, 0}, {0, 0}, {0, 0}, 0, 10);
  EXPECT_EQ(joint.size, 10.0f);
  EXPECT_EQ(ball.ball->size, 20.0f);
  EXPECT_TRUE(ledger_balanced(h));
}

TEST_F(alternative_bone, rotations_become_clamped_angles_and_back) {
  alternative_bone_attribute attribute;
  qz::vec3 out{9, 9, 9};
  // The result tells whether a limit changed an angle. The nines show that the output is written
  // even when the answer is false.
  EXPECT_FALSE(attribute.quaternion_to_value({}, out, true));
  EXPECT_EQ(out, (qz::vec3{0, 0, 0}));
  // The unrotated angle 0 lies below the low limit 10, so y is raised to 10.
  attribute.limit_y = {10, 0, 20};
  EXPECT_TRUE(attribute.quaternion_to_value({}, out, false));
  EXPECT_EQ(out, (qz::vec3{0, 10, 0}));

  attribute.limit_y = {-180, 0, 180};
  EXPECT_FALSE(attribute.quaternion_to_value(attribute.value_to_quaternion({30, 0, 0}), out, false));
  EXPECT_NEAR(out.x, 30, 1e-4);
  attribute.limit_x = {-180, 0, 20};
  EXPECT_TRUE(attribute.quaternion_to_value(attribute.value_to_quaternion({30, 0, 0}), out, true));
  // Exact, unlike the round trip above, because the clamped angle is the limit itself.
  EXPECT_EQ(out.x, 20.0f);
  EXPECT_EQ(attribute.value_to_quaternion({0, 0, 0}), qzsdk::quaternion_class{});

  // |w| a hair above 1 gives angles, not NaN.
  EXPECT_FALSE(attribute.quaternion_to_value({1.0000001f, 1e-7f, 0, 0}, out, true));
  EXPECT_TRUE(std::isfinite(out.x) && std::isfinite(out.y) && std::isfinite(out.z));

  const float degree = std::numbers::pi_v<float> / 180;
  // The same rotation has a second set of angles: x - 180, 180 - y, z + 180. Here (170, 10, -170)
  // becomes (-10, 170, 10), and the sum of the turns falls from 350 to 190.
  const qz::vec3 other = prefer_small_turns({170 * degree, 10 * degree, -170 * degree}) / degree;
  EXPECT_NEAR(other.x, -10, 1e-4);
  EXPECT_NEAR(other.y, 170, 1e-4);
  EXPECT_NEAR(other.z, 10, 1e-4);
  // The other set would be about (-1.14, 3.14, -2.14) radians, a larger sum than 3, so the input
  // stays.
  EXPECT_EQ(prefer_small_turns({2, 0, 1}), (qz::vec3{2, 0, 1}));
}

TEST_F(alternative_bone, the_current_rotation_is_clamped_into_the_limits) {
  alternative_bone_joint joint(ball.self);
  joint.limit_x = {-10, 0, 10};
  ball.motion->rotation = joint.value_to_quaternion({40, 0, 0});
  // The stored turn of 40 degrees is outside the limit just narrowed to 10, and this call must
  // write the clamped rotation back to the motion.
  joint.setup_value();
  qz::vec3 out;
  joint.quaternion_to_value(ball.motion->rotation, out, false);
  EXPECT_NEAR(out.x, 10, 1e-3);
  EXPECT_TRUE(ledger_balanced(h));
}

TEST_F(alternative_bone, a_new_axis_limit_encloses_its_value_and_is_saved_when_asked) {
  alternative_bone_joint joint(ball.self);
  // Taken as a starting point, so the later checks count only the rewrites caused by the limit
  // changes.
  const int creations = record(ball, alternative_bone_joint_uuid).creations;
  // Axes run from 0 to 2. Both 3 and -1 must be ignored, even with saving asked for.
  joint.slider_limit_changed(3, {1, 2, 3}, true);
  joint.slider_limit_changed(-1, {1, 2, 3}, true);
  EXPECT_EQ(joint.limit_z, (qz::vec3{-180, 0, 180}));
  // A low limit of 30 would exclude the value 0, so it is pulled down to 0. Without saving, only
  // the object changes.
  joint.slider_limit_changed(1, {30, 0, 60}, false);
  EXPECT_EQ(joint.limit_y, (qz::vec3{0, 0, 60}));
  EXPECT_EQ(record(ball, alternative_bone_joint_uuid).creations, creations);
  joint.slider_limit_changed(2, {-45, 0, 45}, true);
  EXPECT_EQ(record(ball, alternative_bone_joint_uuid).creations, creations + 1);
  // Saving the z limit writes the whole record, so the y limit changed earlier without saving
  // appears in it too.
  expect_vec(items_of(record(ball, alternative_bone_joint_uuid))[6], {0, 0, 60});
  EXPECT_EQ(ball.motion->joint_rotation, qzsdk::quaternion_class{}) << "no value changed";

  // A changed value turns the joint.
  joint.slider_limit_changed(0, {-90, 30, 90}, false);
  qz::vec3 out;
  joint.quaternion_to_value(ball.motion->joint_rotation, out, false);
  EXPECT_NEAR(out.x, 30, 1e-3);
  EXPECT_TRUE(ledger_balanced(h));
}

}  // namespace
