// Constraints: limits and springs from a model joint, the joint part's limits, links, and stored records of
// the older layouts read and rewritten.
#include "physics/constraint.h"

#include <gmock/gmock.h>

#include <cmath>

#include "formats/pmd/pmd_model.h"
#include "formats/pmx/pmx_model.h"
#include "physics/alternative_bone_joint.h"
#include "tests/physics/physics_fixture.h"

namespace {

using namespace physics_test;
using ::testing::ElementsAre;

// These tests write a joint's record and read it back as typed items. The written layout has ten:
// the version 2, a flags integer, then eight vectors holding move limits, rotation limits, springs
// and two extra vectors. The bodies are kept as links and not as items.
class constraint : public physics {
 protected:
  // Both bodies are made before a test body runs, so they precede its joints in scene order. The
  // current layout tells its bodies apart by that order, so making them later would change which
  // body a link stands for.
  kavri::shape_node& body_a = b.part("A");
  kavri::shape_node& body_b = b.part("B");

  std::vector<item> constraint_items(kavri::shape_node& part) {
    return items_of(record(part, kavri_bullet_modify_uuid));
  }
  static void expect_pair(const std::optional<qz::vec2>& pair, float lower, float upper) {
    ASSERT_TRUE(pair);
    EXPECT_FLOAT_EQ(pair->x, lower);
    EXPECT_FLOAT_EQ(pair->y, upper);
  }
};

TEST_F(constraint, limits_are_made_to_enclose_zero_and_scaled_by_format) {
  kavri::shape_node& joint = b.part("joint");
  pmd::PmdConstraint pmd_joint;
  pmd_joint.rotation_limit_lower = {-0.1f, 0, 0.2f};
  pmd_joint.rotation_limit_upper = {0.1f, 0, -0.3f};
  pmd_joint.move_limit_lower = {-1, 0, 1};
  pmd_joint.move_limit_upper = {1, -2, 0};
  pmd_joint.create(sdk(), joint.self, body_a.self, body_b.self);
  std::vector<item> items = constraint_items(joint);
  ASSERT_EQ(items.size(), 10u);
  EXPECT_EQ(items[0], i32(2));
  // The type starts at bit 2 and the low two bits hold 2, so type 1 gives 4 + 2 = 6.
  EXPECT_EQ(items[1], i32(1 << 2 | 2)) << "type 1 from the zero springs";
  expect_vec(items[2], {-1000, 0, -1000});
  expect_vec(items[3], {1000, 2000, 0});
  expect_vec(items[4], {-5.7295775f, 0, -11.459155f}, 1e-5f);
  expect_vec(items[5], {5.7295775f, 0, 17.188734f}, 1e-5f);
  const kavri::attribute_record& r = record(joint, kavri_bullet_modify_uuid);
  EXPECT_EQ(r.label, h.localise("Constraints"));
  EXPECT_EQ(r.label_after_items, 0u);
  EXPECT_EQ(joint.linked(kavri_bullet_modify_uuid), (std::vector<kavri::shape_node*>{&body_b, &body_a}));

  kavri::shape_node& pmx_part = b.part("pmx joint");
  pmx::PmxJoint pmx_joint;
  pmx_joint.param.move_limit_lower = {-1, 0, 1};
  pmx_joint.param.move_limit_upper = {1, -2, 0};
  pmx_joint.create(sdk(), pmx_part.self, body_a.self, body_b.self);
  items = constraint_items(pmx_part);
  expect_vec(items[2], {-1, 0, -1});
  expect_vec(items[3], {1, 2, 0});
  EXPECT_TRUE(ledger_balanced(h));
}

// With both springs zero the type is 1. A move spring alone gives type 0 and neither spring is
// written. Adding a rotation spring brings back type 1, and both are written as given. The flags
// are therefore 6, 2 and 6.
TEST_F(constraint, springs_are_taken_unless_only_the_move_spring_is_set) {
  struct spring_case {
    qz::vec3 move, rotation;
    std::int32_t flags;
    qz::vec3 written_move, written_rotation;
  };
  for (const spring_case& c : {spring_case{{0, 0, 0}, {0, 0, 0}, 1 << 2 | 2, {0, 0, 0}, {0, 0, 0}},
                               spring_case{{1, 0, 0}, {0, 0, 0}, 2, {0, 0, 0}, {0, 0, 0}},
                               spring_case{{1, 0, 0}, {0, 10, 0}, 1 << 2 | 2, {1, 0, 0}, {0, 10, 0}}}) {
    // A new part for each case, because a type already stored on the joint would outlive this
    // rule.
    kavri::shape_node& joint = b.part("joint");
    pmx::PmxJoint model_joint;
    model_joint.param.spring_move = c.move;
    model_joint.param.spring_rotation = c.rotation;
    model_joint.create(sdk(), joint.self, body_a.self, body_b.self);
    const std::vector<item> items = constraint_items(joint);
    EXPECT_EQ(items[1], i32(c.flags));
    expect_vec(items[6], c.written_move);
    expect_vec(items[7], c.written_rotation);
  }
}

TEST_F(constraint, a_bone_joint_gets_its_limits_in_half_turns) {
  kavri::shape_node& joint = b.bone_joint("bone", {0, 0, 0});
  constraints_properties record;
  record.part = joint.self;
  record.rotation_limit_lower = {-30, 0, -10};
  record.rotation_limit_upper = {30, 0, 10};
  EXPECT_TRUE(record.adjust_limits());
  EXPECT_EQ(joint.bone->limits_enabled, true);
  expect_pair(joint.bone->axis_limits[0], -0.16666667f, 0.16666667f);
  expect_pair(joint.bone->axis_limits[1], 0, 0);
  expect_pair(joint.bone->axis_limits[2], -0.055555556f, 0.055555556f);

  // Type 2: symmetric around the upper limits.
  record.type = 2;
  // The lower limits are left over from before and play no part: z has -10 below and 90 above, yet
  // gives -0.5 to 0.5. The sign of an upper limit is dropped, so -45 gives -0.25 to 0.25.
  record.rotation_limit_upper = {30, -45, 90};
  EXPECT_TRUE(record.adjust_limits());
  expect_pair(joint.bone->axis_limits[0], -0.16666667f, 0.16666667f);
  expect_pair(joint.bone->axis_limits[1], -0.25f, 0.25f);
  expect_pair(joint.bone->axis_limits[2], -0.5f, 0.5f);

  // An axis the wrong way round is free; all three so: the limits are switched off and left.
  record.type = 0;
  record.rotation_limit_lower = {10, 0, 0};
  record.rotation_limit_upper = {-10, 18, 36};
  record.adjust_limits();
  expect_pair(joint.bone->axis_limits[0], -1, 1);
  expect_pair(joint.bone->axis_limits[2], 0, 0.2f);
  record.rotation_limit_lower = {10, 10, 10};
  record.rotation_limit_upper = {0, 0, 0};
  record.adjust_limits();
  EXPECT_EQ(joint.bone->limits_enabled, false);
  // This is still the pair from the call before, so code reading the axis pairs has to look at
  // limits_enabled first.
  expect_pair(joint.bone->axis_limits[2], 0, 0.2f);
  EXPECT_TRUE(ledger_balanced(h));
}

// For a ball joint the limits go into the joint's own record. Type 2 rewrites that record a single
// time, with one vector per axis holding lower, zero and upper: 30 gives -30, 0, 30, and -90 gives
// -90, 0, 90.
TEST_F(constraint, a_ball_joint_with_its_record_takes_type_two_limits_written_once) {
  kavri::shape_node& ball = b.ball_joint("ball", {0, 0, 0});
  { alternative_bone_joint made(ball.self); }  // the joint's record, as the builders leave it
  const int creations = record(ball, alternative_bone_joint_uuid).creations;
  constraints_properties record_2;
  record_2.part = ball.self;
  record_2.type = 2;
  record_2.rotation_limit_upper = {30, 45, -90};
  EXPECT_TRUE(record_2.adjust_limits());
  const kavri::attribute_record& joint_record = record(ball, alternative_bone_joint_uuid);
  EXPECT_EQ(joint_record.creations, creations + 1);
  const std::vector<item> items = items_of(joint_record);
  expect_vec(items[5], {-30, 0, 30});
  expect_vec(items[6], {-45, 0, 45});
  expect_vec(items[7], {-90, 0, 90});

  // Another type hands the limits over without saving them.
  constraints_properties other;
  other.part = ball.self;
  other.rotation_limit_lower = {-10, 5, -20};
  other.rotation_limit_upper = {10, -5, 20};
  // A true result does not mean that anything was saved. It is true here and for the ball without
  // a record, and false for the plain part, which is neither a bone nor a ball.
  EXPECT_TRUE(other.adjust_limits());
  EXPECT_EQ(record(ball, alternative_bone_joint_uuid).creations, creations + 1);

  // Without a record, and for a plain part, no limits are given.
  kavri::shape_node& bare = b.ball_joint("bare", {0, 0, 0});
  record_2.part = bare.self;
  EXPECT_TRUE(record_2.adjust_limits());
  EXPECT_EQ(bare.record(alternative_bone_joint_uuid), nullptr);
  record_2.part = b.part("plain").self;
  EXPECT_FALSE(record_2.adjust_limits());
  EXPECT_TRUE(ledger_balanced(h));
}

TEST_F(constraint, a_missing_body_or_joint_part_leaves_out_what_it_would_link) {
  kavri::shape_node& plain = b.part("plain");
  pmd::PmdConstraint joint;
  joint.rotation_limit_upper = {1, 1, 1};
  joint.create(sdk(), plain.self, nullptr, body_b.self);
  EXPECT_EQ(plain.linked(kavri_bullet_modify_uuid), (std::vector<kavri::shape_node*>{&body_b}));
  // The low two bits stay 2 although one body is linked, so they cannot be read as the number of
  // links.
  EXPECT_EQ(std::get<std::int32_t>(constraint_items(plain)[1]) & 0x3, 2);
  EXPECT_FALSE(plain.bone);

  const std::size_t shapes = scene.shapes().size();
  joint.create(sdk(), nullptr, body_a.self, body_b.self);
  EXPECT_EQ(scene.shapes().size(), shapes);
  EXPECT_TRUE(body_a.records.empty());
  EXPECT_TRUE(ledger_balanced(h));
}

// Version 0 has six vectors followed by two shape references, body B first. Reading it turns the
// record into version 2 on the spot: the vectors grow to eight, and the references become links in
// the same order.
TEST_F(constraint, a_stored_version_0_record_is_rewritten_at_once_with_its_stored_bodies) {
  kavri::shape_node& joint = b.part("joint");
  b.record(joint, kavri_bullet_modify_uuid, {kavri_bullet_modify_uuid}, [&](kavri_test::record_writer& w) {
    w.int32(0).int32(2 << 2 | 2);
    for (int i = 0; i < 6; ++i) w.vec3({float(i), 0, 0});
    w.shape_reference(&body_b).shape_reference(&body_a);
  });
  b.link(joint, kavri_bullet_modify_uuid, body_a);  // a stale link goes
  constraints_properties stored;
  stored.part = joint.self;
  EXPECT_TRUE(stored.get_properties());
  EXPECT_EQ(stored.type, 2);
  EXPECT_EQ(stored.body_b, body_b.self);
  EXPECT_EQ(stored.body_a, body_a.self);
  EXPECT_EQ(stored.spring_rotation, (qz::vec3{5, 0, 0}));
  std::vector<item> items = constraint_items(joint);
  ASSERT_EQ(items.size(), 10u);
  EXPECT_EQ(items[0], i32(2));
  EXPECT_EQ(items[1], i32(2 << 2 | 2));
  EXPECT_EQ(joint.linked(kavri_bullet_modify_uuid), (std::vector<kavri::shape_node*>{&body_b, &body_a}));

  // The creator then writes it again with its own bodies; the stored type survives the springs rule.
  kavri::shape_node& other = b.part("other");
  pmx::PmxJoint model_joint;
  // On a new record a move spring alone means type 0. Here the flags stay 2 * 4 + 2 = 10, because
  // type 2 was read first. The bodies, by contrast, come from the call: with no second body the
  // stored pair gives way to a single link.
  model_joint.param.spring_move = {1, 0, 0};
  model_joint.create(sdk(), joint.self, other.self, nullptr);
  items = constraint_items(joint);
  EXPECT_EQ(items[1], i32(2 << 2 | 2));
  EXPECT_EQ(joint.linked(kavri_bullet_modify_uuid), (std::vector<kavri::shape_node*>{&other}));
  EXPECT_TRUE(ledger_balanced(h));
}

TEST_F(constraint, a_stored_version_1_record_keeps_its_extra_vectors_and_is_rewritten_with_its_stored_body) {
  kavri::shape_node& joint = b.part("joint");
  b.record(joint, kavri_bullet_modify_uuid, {kavri_bullet_modify_uuid}, [&](kavri_test::record_writer& w) {
    // Type 3 with one reference is 3 * 4 + 1 = 13 and is written back as 3 * 4 + 2 = 14, so the
    // low bits are set anew and not carried over.
    w.int32(1).int32(3 << 2 | 1);  // one stored reference
    for (int i = 0; i < 8; ++i) w.vec3({0, 0, float(i + 1)});
    w.shape_reference(&body_b);
  });
  b.link(joint, kavri_bullet_modify_uuid, body_a);  // a stale link goes
  const int creations = record(joint, kavri_bullet_modify_uuid).creations;
  constraints_properties stored;
  stored.part = joint.self;
  EXPECT_TRUE(stored.get_properties());
  EXPECT_EQ(stored.type, 3);
  EXPECT_EQ(stored.spring_rotation, (qz::vec3{0, 0, 6}));
  // The extra vectors are stored second before first: the seventh vector is extra_vector_2 and the
  // eighth extra_vector_1. Reading them in the order of their names would swap them.
  EXPECT_EQ(stored.extra_vector_2, (qz::vec3{0, 0, 7}));
  EXPECT_EQ(stored.extra_vector_1, (qz::vec3{0, 0, 8}));
  EXPECT_EQ(stored.body_b, body_b.self);
  EXPECT_EQ(stored.body_a, nullptr);
  EXPECT_EQ(record(joint, kavri_bullet_modify_uuid).creations, creations + 1) << "rewritten at once";
  const std::vector<item> items = constraint_items(joint);
  ASSERT_EQ(items.size(), 10u);
  EXPECT_EQ(items[0], i32(2));
  EXPECT_EQ(items[1], i32(3 << 2 | 2));
  for (std::size_t i = 2; i < 10; ++i) expect_vec(items[i], {0, 0, float(i - 1)});
  EXPECT_EQ(joint.linked(kavri_bullet_modify_uuid), (std::vector<kavri::shape_node*>{&body_b}));
  EXPECT_TRUE(ledger_balanced(h));
}

// Version 2 stores no references, so a linked body is told by its place in the scene: before the
// joint it is body A, after it body B. When two fall after the joint the later one wins. The order
// of linking does not decide this, as body A is linked last below and still becomes A.
TEST_F(constraint, stored_bodies_of_the_current_layout_come_from_links_by_scene_order) {
  kavri::shape_node& joint = b.part("joint");
  kavri::shape_node& later_1 = b.part("later 1");
  kavri::shape_node& later_2 = b.part("later 2");
  b.record(joint, kavri_bullet_modify_uuid, {kavri_bullet_modify_uuid}, [&](kavri_test::record_writer& w) {
    w.int32(2).int32(2);
    for (int i = 0; i < 8; ++i) w.vec3({0, float(i), 0});
  });
  b.link(joint, kavri_bullet_modify_uuid, later_1);
  b.link(joint, kavri_bullet_modify_uuid, later_2);
  const int creations = record(joint, kavri_bullet_modify_uuid).creations;
  constraints_properties stored;
  stored.part = joint.self;
  EXPECT_TRUE(stored.get_properties());
  EXPECT_EQ(stored.body_a, nullptr);
  EXPECT_EQ(stored.body_b, later_2.self);
  EXPECT_EQ(stored.extra_vector_2, (qz::vec3{0, 6, 0}));
  EXPECT_EQ(stored.extra_vector_1, (qz::vec3{0, 7, 0}));
  EXPECT_EQ(record(joint, kavri_bullet_modify_uuid).creations, creations) << "the current layout is kept";

  b.link(joint, kavri_bullet_modify_uuid, body_a);  // made before the joint
  EXPECT_TRUE(stored.get_properties());
  EXPECT_EQ(stored.body_a, body_a.self);
  EXPECT_TRUE(ledger_balanced(h));
}

// The stored type is 2 and the model has a move spring alone. A successful read would keep type 2
// and give flags of 10; the failed one leaves a new record's type 0 and gives 2, so the flags show
// which path ran.
TEST_F(constraint, a_stored_record_whose_seek_fails_counts_as_unread_and_the_joint_is_still_written) {
  kavri::shape_node& joint = b.part("joint");
  b.record(joint, kavri_bullet_modify_uuid, {kavri_bullet_modify_uuid}, [&](kavri_test::record_writer& w) {
    w.int32(2).int32(2 << 2 | 2);
    for (int i = 0; i < 8; ++i) w.vec3({0, 0, 0});
  });
  h.gate().add_fault(fault_at("stream_interface::seek", 1));
  pmd::PmdConstraint model_joint;
  model_joint.spring_move = {1, 0, 0};  // leaves the stored type, were it read
  EXPECT_NO_THROW(model_joint.create(sdk(), joint.self, body_a.self, body_b.self));
  const std::vector<item> items = constraint_items(joint);
  ASSERT_EQ(items.size(), 10u);
  EXPECT_EQ(items[1], i32(2)) << "a new record's type";
  EXPECT_EQ(joint.linked(kavri_bullet_modify_uuid), (std::vector<kavri::shape_node*>{&body_b, &body_a}));
  EXPECT_TRUE(ledger_balanced(h));
}

TEST_F(constraint, the_position_search_tolerance_is_the_float_nearest_four_hundred_millionths) {
  // 0.0002f squared in single precision lies just below the tolerance, the next float's square just above.
  const float edge = 0.0002f;
  // No float lies between edge and past, so the two pin the limit as tightly as single precision
  // allows along one axis.
  const float past = std::nextafter(edge, 1.0f);
  struct distance_case {
    qz::vec3 a, b;
    bool within;
  };
  for (const distance_case& c : {distance_case{{0, 0, 0}, {0.0001f, 0, 0}, true},
                                 distance_case{{0, 0, 0}, {0.001f, 0, 0}, false},
                                 distance_case{{1, 2, 3}, {1, 2, 3}, true},
                                 distance_case{{0, 0, 0}, {edge, 0, 0}, true},
                                 distance_case{{0, 0, 0}, {0, 0, -edge}, true},
                                 distance_case{{0, 0, 0}, {past, 0, 0}, false},
                                 distance_case{{0, 0, 0}, {0, -past, 0}, false}}) {
    SCOPED_TRACE(testing::Message() << c.b.x << " " << c.b.y << " " << c.b.z);
    EXPECT_EQ(within_joint_tolerance(c.a, c.b), c.within);
  }
}

}  // namespace

namespace {

// The grid search finds what a walk over every point in order finds, across cell borders and signs.
TEST(joint_position_index, finds_the_first_point_in_order_within_the_tolerance) {
  std::vector<qz::vec3> points;
  std::uint32_t seed = 12345;
  auto next = [&seed] {
    // Unsigned arithmetic wraps by definition. Dropping the low eight bits leaves 24, which a
    // float holds exactly, so the result is at least 0 and below 1.
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
  };
  // Clusters around cell borders (multiples of the cell width) and around zero, on both sides.
  for (int i = 0; i < 3000; ++i) {
    // i % 7 - 3 runs from -3 to 3, giving seven bases from -7.5e-4 to 7.5e-4. Neighbouring
    // clusters differ by 2.5e-4 in z, more than the tolerance of about 2e-4, so a query can match
    // points of its own cluster alone.
    const float base = static_cast<float>(i % 7 - 3) * 2.5e-4f;
    points.push_back({base + (next() - 0.5f) * 6e-4f, (next() - 0.5f) * 6e-4f, -base});
  }
  // Comparisons with NaN are false, so this point can be added but must not be found.
  points.push_back({std::nanf(""), 0, 0});
  joint_position_index index;
  for (std::size_t i = 0; i < points.size(); ++i) index.add(i, points[i]);
  for (int q = 0; q < 2000; ++q) {
    const float base = static_cast<float>(q % 7 - 3) * 2.5e-4f;
    const qz::vec3 position{base + (next() - 0.5f) * 8e-4f, (next() - 0.5f) * 8e-4f, -base};
    // The reference answer is the lowest index within the tolerance. A cluster has over four
    // hundred points and several often qualify, so an index that returned the nearest point, or
    // just some match, would differ.
    std::optional<std::size_t> walked;
    for (std::size_t i = 0; i < points.size() && !walked; ++i)
      if (within_joint_tolerance(points[i], position)) walked = i;
    ASSERT_EQ(index.first_near(position), walked) << q;
  }
  EXPECT_EQ(index.first_near({std::nanf(""), 0, 0}), std::nullopt);
  EXPECT_EQ(joint_position_index().first_near({0, 0, 0}), std::nullopt);
}

}  // namespace
