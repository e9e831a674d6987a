// Rigid bodies and their collision primitives: the record values from a body, the part's placement, and the
// primitive shapes of every kind.
#include "physics/rigid_body.h"

#include <gmock/gmock.h>

#include <cmath>
#include <numbers>

#include "formats/pmd/pmd_model.h"
#include "formats/pmx/pmx_model.h"
#include "tests/physics/physics_fixture.h"

namespace {

using namespace physics_test;

// The fractions are sums of powers of two, which floats hold exactly, so the tests can compare
// them for equality. Kind, group, mask and position keep their defaults until a test sets them.
pmd::PmdRigidBody pmd_body(std::uint8_t shape = 0) {
  pmd::PmdRigidBody body;
  body.name = "body";
  body.shape = shape;
  body.size = {1, 2, 3};
  body.weight = 4;
  body.l_damp = 0.5f;
  body.a_damp = 0.25f;
  body.restitution = 0.125f;
  body.friction = 0.75f;
  return body;
}

class rigid_body : public physics {
 protected:
  // Makes the body; returns its part's node.
  template <class Body>
  kavri::shape_node& make(Body& body, const qz::vec3& offset = {0, 0, 0}) {
    qzsdk::part_class* part = nullptr;
    // The PMD body takes an offset at creation; for a PMX body the offset argument is ignored.
    if constexpr (std::is_same_v<Body, pmd::PmdRigidBody>)
      part = body.create(sdk(), offset, 78.29f);
    else
      part = body.create(sdk(), 78.29f);
    EXPECT_EQ(part, body.part);
    return node(h, part);
  }
  std::vector<item> body_items(kavri::shape_node& part) { return items_of(record(part, kavri_bullet_modify_uuid)); }
  kavri::shape_node& primitive_of(kavri::shape_node& part) {
    // The body's create returns the part alone, so its primitive is found by record key and
    // parent, the first match in walk order.
    for (kavri::shape_node* s : scene.walk())
      if (s->record(kavri_bullet_rigid_uuid) && s->dad == &part) return *s;
    throw std::runtime_error("no primitive");
  }
};

// Kind 0 sets the follow value and turns the weight of 4 into mass 0. Kinds 1, 2 and 9 keep the
// weight and follow nothing, so a byte beyond the known kinds acts like 1 or 2.
TEST_F(rigid_body, the_record_follows_the_body_kind_mask_and_values) {
  struct kind_case {
    std::uint8_t rigid_type;
    std::int32_t follows;
    float mass;
  };
  for (const kind_case c : {kind_case{0, 1, 0}, kind_case{1, 0, 4}, kind_case{2, 0, 4}, kind_case{9, 0, 4}}) {
    pmd::PmdRigidBody body = pmd_body();
    body.rigid_type = c.rigid_type;
    body.group_index = 3;
    const std::vector<item> items = body_items(make(body));
    ASSERT_EQ(items.size(), 14u);
    EXPECT_EQ(items[0], i32(1));
    EXPECT_EQ(items[1], i32(c.follows));
    EXPECT_EQ(items[2], item{std::uint8_t{3}});
    EXPECT_EQ(items[3], i32(-1)) << "mask 0: every bit set";
    EXPECT_EQ(std::vector<item>(items.begin() + 4, items.begin() + 10),
              (std::vector<item>{f32(c.mass), f32(0.75f), f32(0.125f), f32(0.5f), f32(0.25f), v3(0, 0, 0)}));
  }
  pmd::PmdRigidBody body = pmd_body();
  // The mask is inverted over 32 bits: 0 gives -1 and 0xFFFF gives 0xFFFF0000. Group 200 stays 200
  // as a byte in the record, but the label prints it as signed, 200 - 256 = -56.
  body.mask = 0xFFFF;
  body.group_index = 200;
  kavri::shape_node& part = make(body);
  EXPECT_EQ(body_items(part)[3], i32(static_cast<std::int32_t>(0xFFFF0000u)));
  EXPECT_EQ(body_items(part)[2], item{std::uint8_t{200}});
  const kavri::attribute_record& r = record(part, kavri_bullet_modify_uuid);
  EXPECT_EQ(r.label, "-56:" + h.localise("RigidBody"));
  EXPECT_EQ(r.label_after_items, 0u);
  EXPECT_EQ(r.identifiers[0], kavri_bullet_modify_uuid);
  EXPECT_EQ(part.name, "body");
  EXPECT_TRUE(ledger_balanced(h));
}

// Offset and position are added before scaling: y is (10 + 1) * 78.29 = 861.19, and z is (-1 + 2)
// * 78.29 negated, -78.29. The record holds the same place divided by 1000, after three vectors
// for the axes.
TEST_F(rigid_body, a_pmd_body_lies_at_its_bone_head_plus_its_position) {
  pmd::PmdRigidBody body = pmd_body();
  body.position = {0, 1, 2};
  kavri::shape_node& part = make(body, {0, 10, -1});
  EXPECT_NEAR(part.part_matrix[3][0], 0, 1e-4);
  EXPECT_NEAR(part.part_matrix[3][1], 861.19f, 1e-3);
  EXPECT_NEAR(part.part_matrix[3][2], -78.29f, 1e-4);
  EXPECT_EQ(part.part_matrix[3][3], 1.0f);
  const std::vector<item> items = body_items(part);
  expect_vec(items[10], {1, 0, 0});
  expect_vec(items[11], {0, 1, 0});
  expect_vec(items[12], {0, 0, 1});
  expect_vec(items[13], {0, 0.86119f, -0.07829f}, 1e-6f);
  EXPECT_EQ(part.part_matrix[0][0], 1.0f) << "no turn: a pure translation";
}

// A quarter turn about x carries y to z, but one about z carries x to -y, the opposite sense. The
// tolerance is needed because the cosine of a quarter turn held in a float is not exactly 0.
TEST_F(rigid_body, the_orientation_turns_x_and_y_by_the_angle_and_z_by_its_negation) {
  const float quarter = std::numbers::pi_v<float> / 2;
  struct turn_case {
    qz::vec3 angles;
    qz::vec3 basis_x, basis_y, basis_z;
  };
  for (const turn_case& c : {turn_case{{quarter, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
                             turn_case{{0, 0, quarter}, {0, -1, 0}, {1, 0, 0}, {0, 0, 1}}}) {
    pmx::PmxRigidBody body;
    body.name = "turned";
    body.orientation = c.angles;
    const std::vector<item> items = body_items(make(body));
    expect_vec(items[10], c.basis_x, 1e-6f);
    expect_vec(items[11], c.basis_y, 1e-6f);
    expect_vec(items[12], c.basis_z, 1e-6f);
  }
}

TEST_F(rigid_body, spheres_and_boxes_are_built_at_host_size_from_record_sizes) {
  // Bytes 3 and 255 fall back to a sphere just as 0 gives one. The radius comes from the first
  // size, 1 * 78.29; the other two, 2 and 3, have no effect on it.
  for (std::uint8_t shape_byte : {std::uint8_t{0}, std::uint8_t{3}, std::uint8_t{255}}) {
    pmd::PmdRigidBody body = pmd_body(shape_byte);
    kavri::shape_node& sphere = primitive_of(make(body));
    ASSERT_TRUE(sphere.sphere);
    EXPECT_EQ(sphere.name, "Sphere");
    EXPECT_NEAR(sphere.sphere->radius, 78.29f, 1e-3);
    EXPECT_EQ(sphere.sphere->size, (qz::vec3{sphere.sphere->radius, sphere.sphere->radius, sphere.sphere->radius}));
    const kavri::attribute_record& r = record(sphere, kavri_bullet_rigid_uuid);
    EXPECT_EQ(items_of(r), (std::vector<item>{i32(0), f32(0.04f), i32(0)}));
    EXPECT_EQ(r.label, h.localise("Primitive"));
    EXPECT_EQ(sphere.switch_value, false);
    EXPECT_EQ(sphere.switch_second, false);
    EXPECT_EQ(sphere.option, 0);
  }
  pmd::PmdRigidBody body = pmd_body(1);
  kavri::shape_node& box = primitive_of(make(body));
  ASSERT_TRUE(box.line);
  EXPECT_EQ(box.name, "Box");
  EXPECT_TRUE(box.line->closed);
  ASSERT_EQ(box.line->points.size(), 4u);
  // Record sizes (0.07829, 0.15658, -0.23487): the box spans ±78.29, ±156.58 and ±234.87.
  const qz::vec3 first = box.line->points[0].position;
  EXPECT_NEAR(first.x, -78.29f, 1e-3);
  EXPECT_NEAR(first.y, -156.58f, 1e-3);
  EXPECT_NEAR(first.z, 234.87f, 1e-3);
  EXPECT_NEAR(box.line->points[2].position.x, 78.29f, 1e-3);
  EXPECT_NEAR(box.line->points[2].position.z, -234.87f, 1e-3);
  ASSERT_TRUE(box.sweep_vector);
  EXPECT_NEAR(box.sweep_vector->y, 313.16f, 1e-3);
  EXPECT_TRUE(ledger_balanced(h));
}

TEST_F(rigid_body, every_primitive_kind_is_built_and_an_unknown_kind_is_refused) {
  kavri::shape_node& part = b.part("holder");
  part.shape_flag = true;
  // Primitives are made inside the active shape, so the holder has to be active before the first
  // call.
  b.activate({&part});
  primitive_properties primitive;
  primitive.size[0] = 0.01f;
  primitive.size[1] = 0.04f;
  primitive.size[2] = 0.01f;

  ASSERT_TRUE(primitive.create_or_modify_kavri_shape(sdk(), collisionshape_datas::Capsule));
  kavri::shape_node& capsule = node(h, primitive.shape);
  EXPECT_EQ(capsule.name, "Capsule");
  ASSERT_EQ(capsule.line->points.size(), 4u);
  EXPECT_FALSE(capsule.line->closed);
  // Host sizes are a thousand times the record's: radius 10 and height 40. The height leaves out
  // the round caps, so the ends lie at 40 / 2 + 10 = 30. The handle length 10 * 0.552285 = 5.52285
  // is the usual cubic approximation of a quarter circle.
  EXPECT_EQ(capsule.line->points[0].position, (qz::vec3{0, -30, 0}));
  EXPECT_EQ(capsule.line->points[3].position, (qz::vec3{0, 30, 0}));
  EXPECT_NEAR(capsule.line->points[1].in_handle.y, -20 - 5.52285f, 1e-4);
  EXPECT_NEAR(capsule.line->points[3].in_handle.x, 5.52285f, 1e-4);
  EXPECT_EQ(capsule.revolve_axis, (std::pair<qz::vec3, qz::vec3>{{0, -30, 0}, {0, 30, 0}}));
  EXPECT_TRUE(capsule.shape_flag) << "the active shape is flagged";
  EXPECT_EQ(capsule.level, 1);

  primitive_properties cylinder_record = primitive;
  // The copy carries the capsule's pointer; clearing it lets the call make a shape of its own.
  cylinder_record.shape = nullptr;
  ASSERT_TRUE(cylinder_record.create_or_modify_kavri_shape(sdk(), collisionshape_datas::Cylinder));
  kavri::shape_node& cylinder = node(h, cylinder_record.shape);
  EXPECT_EQ(cylinder.name, "Cylinder");
  ASSERT_TRUE(cylinder.disk && cylinder.disk->matrix);
  EXPECT_EQ((*cylinder.disk->matrix)[0][0], 10.0f);
  // The disk's second axis points along -z with length 10, so the disk lies flat across the y
  // axis. From its centre at y = -20 the sweep of 40 ends at 20.
  EXPECT_EQ((*cylinder.disk->matrix)[1][2], -10.0f);
  EXPECT_EQ((*cylinder.disk->matrix)[1][1], 0.0f);
  EXPECT_EQ(cylinder.disk->center, (qz::vec3{0, -20, 0}));
  EXPECT_EQ(cylinder.sweep_vector, (qz::vec3{0, 40, 0}));

  primitive_properties cone_record = primitive;
  cone_record.shape = nullptr;
  ASSERT_TRUE(cone_record.create_or_modify_kavri_shape(sdk(), collisionshape_datas::Cone));
  kavri::shape_node& cone = node(h, cone_record.shape);
  EXPECT_EQ(cone.name, "Cone");
  ASSERT_EQ(cone.line->points.size(), 3u);
  // This is the rim of the base, radius 10 at the bottom of the height; revolving the outline
  // about the y axis gives the cone.
  EXPECT_EQ(cone.line->points[1].position, (qz::vec3{10, -20, 0}));
  EXPECT_EQ(cone.revolve_axis, (std::pair<qz::vec3, qz::vec3>{{0, -20, 0}, {0, 20, 0}}));
  EXPECT_NE(cone.record(kavri_bullet_rigid_uuid), nullptr);

  primitive_properties unknown;
  EXPECT_FALSE(unknown.create_or_modify_kavri_shape(sdk(), 5));
  EXPECT_EQ(unknown.shape, nullptr);
  b.activate({});
  const std::size_t shapes = scene.shapes().size();
  // The sizes and the kind worked or are known above, so the missing active shape is what makes
  // this call fail.
  primitive_properties nowhere = primitive;
  nowhere.shape = nullptr;
  EXPECT_FALSE(nowhere.create_or_modify_kavri_shape(sdk(), collisionshape_datas::Sphere));
  EXPECT_EQ(scene.shapes().size(), shapes) << "no active shape: nothing made";
  EXPECT_TRUE(ledger_balanced(h));
}

TEST_F(rigid_body, an_anchor_lies_at_the_host_position_in_body_a_space) {
  kavri::shape_node& body_a = b.part("a");
  body_a.part_matrix = qzsdk::mat4::translation({10, 20, 30});
  // Body A is moved but not turned, so going into its space is a plain subtraction: 11 - 10, 22 -
  // 20 and 33 - 30 give 1, 2, 3.
  qzsdk::part_class* anchor = create_anchor_joint(sdk(), *body_a.self->get_part(), {11, 22, 33}, "J");
  kavri::shape_node& joint = node(h, anchor);
  ASSERT_TRUE(joint.ball);
  EXPECT_EQ(joint.name, "J");
  EXPECT_EQ(joint.ball->creation_size, 10.0f);
  EXPECT_EQ(joint.ball->position, (qz::vec3{1, 2, 3}));
  EXPECT_EQ(scene.active().front(), &body_a);
}

}  // namespace
