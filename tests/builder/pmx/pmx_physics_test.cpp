// The PMX build with peers installed: the world record, bodies tied to bones or anchors, joints found by name,
// the IK plug-in's chain records and the alternative bone joint records of ball joints.
#include <gmock/gmock.h>

#include "builder/pmx_physics.h"
#include "plugin/identifiers.h"
#include "tests/builder/pmx/pmx_build_test_support.h"
#include "tests/support/scene_builder.h"

namespace {

using namespace pmx_test;
using namespace builder_test;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Tests pass bone as an index into the model's bones: -1 stands for no bone, and an index past the
// end, such as 7, is used on purpose as a bad one.
pmx::PmxRigidBody rigid_body(std::string name, std::int32_t bone, qz::vec3 position = {0, 0, 0}) {
  pmx::PmxRigidBody b;
  b.name = std::move(name);
  b.target_bone = bone;
  b.position = position;
  b.size = {1, 1, 1};
  return b;
}

// Here a and b index rigid_bodies, and their order matters to the tests: a boneless body is
// anchored through a joint that names it as B. The position is in PMX units, before the import
// scale of 78.29.
pmx::PmxJoint joint(std::string name, std::int32_t a, std::int32_t b, qz::vec3 position) {
  pmx::PmxJoint j;
  j.name = std::move(name);
  j.param.rigid_body_a = a;
  j.param.rigid_body_b = b;
  j.param.position = position;
  return j;
}

// Two hosts are in play: the base fixture's, reached through sdk() and scene(), which the first
// test uses to build without the Bullet plug-in, and bullet, which has that plug-in alone.
// GoogleTest makes a new fixture for each test, so a test may change datas freely.
class pmx_physics : public build_test {
 protected:
  // Bones "hip" at the origin and "leg" at (0, -1, 0) under it.
  static pmx::PmxModel boned() {
    pmx::PmxModel m = triangle_model();
    m.bones = {bone("hip", {0, 0, 0}, -1), bone("leg", {0, -1, 0}, 0)};
    return m;
  }
  // Turns the SDK pointer that the build stored in the model into the host's own node, so links
  // can be compared by address. The host passed must be the one the shape was built in.
  kavri::shape_node& of(kavri::host& on, qzsdk::shape_class* s) { return kavri::scene_of(on).node_of(s); }

  kavri::host bullet{test_options_with({kavri_bullet_uuid})};
  Datas datas = plain_options();
};

// Each half takes away one of the two things physics needs: first a body without the plug-in, then
// the plug-in without a body. Both must leave the model without a world record.
TEST_F(pmx_physics, bodies_and_joints_need_the_plugin_and_bodies) {
  pmx::PmxModel none = boned();
  none.rigid_bodies = {rigid_body("b", 0)};
  none.soft_bodies.emplace_back();
  none.create(sdk(), datas);
  EXPECT_EQ(scene().find("model")->record(kavri_bullet_uuid), nullptr);
  // Without the plug-in even the body's shape is not made, so part keeps its null.
  EXPECT_EQ(none.rigid_bodies[0].part, nullptr);
  for (kavri::shape_node* s : scene().shapes())
    EXPECT_EQ(s->record(kavri_bullet_modify_uuid), nullptr) << "soft bodies leave no trace";

  pmx::PmxModel empty = boned();
  empty.create(bullet.scene(), datas);
  EXPECT_EQ(kavri::scene_of(bullet).find("model")->record(kavri_bullet_uuid), nullptr);
  EXPECT_TRUE(ledger_balanced(bullet));
}

// Of the five joints, "leg" matches its bone exactly, "hip" lies 0.001 off its bone, and "nothing"
// has no bone of that name. The last two name bodies -1 and 2, outside the two that exist, and are
// dropped without a message.
TEST_F(pmx_physics, joints_are_found_by_name_and_checked_by_position) {
  pmx::PmxModel m = boned();
  m.rigid_bodies = {rigid_body("hip body", 0), rigid_body("leg body", 1, {0, -0.5f, 0})};
  m.joints = {joint("leg", 0, 1, {0, -1, 0}),        joint("hip", 0, 1, {0.001f, 0, 0}),
              joint("nothing", 0, 1, {0, 0, 0}),     joint("leg", -1, 1, {0, 0, 0}),
              joint("leg", 0, 2, {0, 0, 0})};
  m.create(bullet.scene(), datas);
  kavri::scene& s = kavri::scene_of(bullet);

  const kavri::attribute_record* world = s.find("model")->record(kavri_bullet_uuid);
  ASSERT_NE(world, nullptr);
  // The last item of the world record is derived from the import scale: 1000 / 78.29, about 12.77.
  EXPECT_FLOAT_EQ(std::get<float>(items_of(*world).back()), 1000.0f / 78.29f);
  kavri::shape_node& hip = of(bullet, m.bones[0].shape);
  kavri::shape_node& leg = of(bullet, m.bones[1].shape);
  kavri::shape_node& hip_body = of(bullet, m.rigid_bodies[0].part);
  kavri::shape_node& leg_body = of(bullet, m.rigid_bodies[1].part);
  EXPECT_EQ(hip_body.link, &hip);
  EXPECT_EQ(leg_body.link, &leg);
  EXPECT_EQ(leg_body.level, 1);
  // Row 3 of the matrix holds the translation: -0.5 * 78.29 = -39.145. That is the body's place in
  // the model. Measured from the "leg" bone at -78.29 it would be +39.145.
  EXPECT_NEAR(leg_body.part_matrix[3][1], -0.5f * 78.29f, 1e-4);

  // The list is exact, so it also proves that the two joints with bad body indices say nothing.
  // The "hip" text is only a warning, as the record checked below shows.
  EXPECT_THAT(bullet.message_texts(),
              ElementsAre("Joint:hip position unmatch. Neglected.", "No support Self stand Joint:nothing"));
  // The linked shapes come with body B first and body A second, though the joint was given as A =
  // 0, B = 1.
  EXPECT_EQ(leg.linked(kavri_bullet_modify_uuid), (std::vector<kavri::shape_node*>{&leg_body, &hip_body}));
  EXPECT_NE(hip.record(kavri_bullet_modify_uuid), nullptr) << "built although 0.001 away";
  EXPECT_TRUE(ledger_balanced(bullet));
}

// A body without a usable bone is made only if the first joint that names it as B has an A that is
// already built. Body 4 is A of "W" as well, yet "L" still anchors it, so being named as A does
// not count.
TEST_F(pmx_physics, boneless_bodies_are_anchored_by_the_first_joint_naming_them) {
  pmx::PmxModel m = boned();
  m.rigid_bodies = {rigid_body("hip body", 0, {0, 1, 0}), rigid_body("free", -1), rigid_body("unnamed", 7),
                    rigid_body("waits", -1), rigid_body("later", -1)};
  m.joints = {joint("J", 0, 1, {1, 1, 0}),       // anchors "free"; no bone named J
              joint("W", 4, 3, {0, 0, 0}),       // "waits": its A "later" has no part yet
              joint("W2", 0, 3, {0, 0, 0}),      // a later joint would qualify: not taken
              joint("L", 0, 4, {0, 0, 0}),       // anchors "later"
              joint("hip", 0, 1, {0, 0, 0}), joint("hip", 0, 1, {0, 0, 0})};
  // Only the second "hip" joint gets this limit. It marks the record, so the check below can tell
  // which of the two joints was kept.
  m.joints[5].param.rotation_limit_upper = {0.5f, 0, 0};
  m.create(bullet.scene(), datas);

  ASSERT_NE(m.joints[0].part, nullptr);
  kavri::shape_node& anchor = of(bullet, m.joints[0].part);
  EXPECT_EQ(anchor.name, "J");
  EXPECT_EQ(anchor.ball->creation_size, 10.0f);
  // (78.29, 78.29, 0) in the space of "hip body" at (0, 78.29, 0).
  EXPECT_NEAR(anchor.ball->position.x, 78.29f, 1e-4);
  EXPECT_NEAR(anchor.ball->position.y, 0, 1e-4);
  // The free body hangs on the anchor made from its joint, in place of a bone.
  EXPECT_EQ(of(bullet, m.rigid_bodies[1].part).link, &anchor);
  // Bone index 7 is past the end and no joint names this body, so there is nothing to tie it to.
  EXPECT_EQ(m.rigid_bodies[2].part, nullptr);
  EXPECT_EQ(m.rigid_bodies[3].part, nullptr);
  ASSERT_NE(m.rigid_bodies[4].part, nullptr);
  EXPECT_EQ(anchor.record(kavri_bullet_modify_uuid), nullptr) << "a PMX joint goes to a bone named like it";
  EXPECT_THAT(bullet.message_texts(),
              ElementsAre("No support Self stand Joint:J", "No support Self stand Joint:W",
                          "No support Self stand Joint:W2", "No support Self stand Joint:L"));

  // Two joints on one bone: the last one's record and links only.
  kavri::shape_node& hip = of(bullet, m.bones[0].shape);
  const std::vector<item> items = items_of(*hip.record(kavri_bullet_modify_uuid));
  ASSERT_EQ(items.size(), 10u);
  // The limit is stored in degrees: 0.5 * 57.29578 is about 28.65. The first "hip" joint would
  // have left 0 here.
  EXPECT_NEAR(std::get<qz::vec3>(items[5]).x, 0.5f * 57.2957763671875f, 1e-5);
  // Two links, not four: the second joint's bodies replace those of the first instead of adding to
  // them.
  EXPECT_EQ(hip.linked(kavri_bullet_modify_uuid).size(), 2u);
  EXPECT_TRUE(ledger_balanced(bullet));
}

// Body 2 has no bone and is anchored through joint "J" to body 0, so the order check covers an
// anchored body beside two that follow bones.
TEST_F(pmx_physics, with_morph_shapes_the_bodies_are_made_beside_the_last_morph_mesh) {
  pmx::PmxModel m = boned();
  m.morphs = {vertex_morph("m1", {{0, {1, 0, 0}}}), vertex_morph("m2", {{1, {0, 1, 0}}})};
  m.rigid_bodies = {rigid_body("body", 0), rigid_body("second", 1), rigid_body("anchored", -1)};
  m.joints = {joint("J", 0, 2, {0, 1, 0})};
  datas.create_morph_shapes = true;
  m.create(bullet.scene(), datas);
  // The base mesh and one mesh for each of the two morphs. The bodies are expected after the last
  // of them.
  ASSERT_EQ(m.meshs.meshes.size(), 3u);
  const kavri::shape_node& last = of(bullet, m.meshs.meshes.back());
  // Each placed right after the active shape, so the last made first; none inside another body.
  std::vector<const kavri::shape_node*> after;
  // Walks the siblings only and stops after three, so a body nested inside another would be
  // missing from the list and fail the comparison.
  for (const kavri::shape_node* n = last.next; n && after.size() < 3; n = n->next) after.push_back(n);
  EXPECT_EQ(after, (std::vector<const kavri::shape_node*>{&of(bullet, m.rigid_bodies[2].part),
                                                          &of(bullet, m.rigid_bodies[1].part),
                                                          &of(bullet, m.rigid_bodies[0].part)}));
  EXPECT_TRUE(ledger_balanced(bullet));
}

// Calls create_physics directly, with the bones' shapes set by hand, since a full build would make
// a joint for every bone. Bones 0 and 3 keep no shape, which stands for a joint that could not be
// made.
TEST_F(pmx_physics, a_joint_goes_to_the_first_bone_of_its_name_that_has_a_joint) {
  kavri_test::scene_builder sb{bullet};
  pmx::PmxModel m = triangle_model();
  m.meshs.meshes = {add_mesh(bullet, "mesh")};
  m.bones = {bone("leg", {0, 0, 0}, -1), bone("leg", {0, 0, 0}, -1), bone("leg", {0, 0, 0}, -1),
             bone("solo", {0, 0, 0}, -1)};
  // The first and the last bone's joints were not made.
  kavri::shape_node& first = sb.bone_joint("leg 1", {0, 0, 0});
  kavri::shape_node& second = sb.bone_joint("leg 2", {0, 0, 0});
  m.bones[1].shape = first.self;
  m.bones[2].shape = second.self;
  m.rigid_bodies = {rigid_body("a", 1), rigid_body("b", 2)};
  // "leg" must skip bone 0 and land on bone 1, the first of that name with a shape. "solo" has a
  // bone of its name but no shape, and is reported just like a joint with no bone at all.
  m.joints = {joint("leg", 0, 1, {0, 0, 0}), joint("solo", 0, 1, {0, 0, 0})};
  pmx::create_physics(m, bullet.scene(), default_scale_factor);
  EXPECT_EQ(first.linked(kavri_bullet_modify_uuid),
            (std::vector<kavri::shape_node*>{&of(bullet, m.rigid_bodies[1].part),
                                             &of(bullet, m.rigid_bodies[0].part)}));
  EXPECT_EQ(second.record(kavri_bullet_modify_uuid), nullptr);
  EXPECT_THAT(bullet.message_texts(), ElementsAre("No support Self stand Joint:solo"));
  EXPECT_TRUE(ledger_balanced(bullet));
}

// The joint on "hip" fails while its record is being stored. "hip" must then end up without a
// record, the joint on "leg" must still be built, and the balanced ledger shows that the failing
// path released what it held.
TEST_F(pmx_physics, a_failing_joint_is_passed_over) {
  pmx::PmxModel m = boned();
  m.rigid_bodies = {rigid_body("a", 0), rigid_body("b", 1)};
  m.joints = {joint("hip", 0, 1, {0, 0, 0}), joint("leg", 0, 1, {0, -1, 0})};
  kavri::fault refuse = fault_at("shape_class::get_attribute_stream", 1);
  refuse.key = kavri_bullet_modify_uuid;  // the first joint's stored record
  bullet.gate().add_fault(refuse);
  m.create(bullet.scene(), datas);
  EXPECT_EQ(of(bullet, m.bones[0].shape).record(kavri_bullet_modify_uuid), nullptr);
  EXPECT_NE(of(bullet, m.bones[1].shape).record(kavri_bullet_modify_uuid), nullptr);
  EXPECT_TRUE(ledger_balanced(bullet));
}

// Bone 2 is a complete chain: goal "leg IK", target 1 ("leg") and one link, 0 ("hip"). Bone 3 aims
// at target 9, past the four bones, and must get no record.
TEST_F(pmx_physics, the_ik_plugin_gets_chain_records_looked_up_once_per_bone) {
  kavri::host on(test_options_with({ik_uuid}));
  pmx::PmxModel m = boned();
  m.bones.push_back(bone("leg IK", {0, -1, 0}, -1, {0, 1, 0}, 0x0008 | 0x0020));
  m.bones[2].ik_target = 1;
  m.bones[2].ik_loop = 40;
  m.bones[2].ik_links = {pmx::PmxIkLink{}};
  m.bones[2].ik_links[0].target = 0;
  m.bones.push_back(bone("broken IK", {0, 0, 0}, -1, {0, 1, 0}, 0x0008 | 0x0020));
  m.bones[3].ik_target = 9;
  m.bones[3].ik_links = {pmx::PmxIkLink{}};
  // Clears the calls made while the host was set up, so the count below covers the build alone.
  on.gate().clear_journal();
  m.create(on.scene(), datas);

  std::size_t lookups = 0;
  for (const kavri::journal_entry& e : on.gate().journal())
    if (e.operation == "kavri_interface::find_plugin") ++lookups;
  // With four bones this is 1 + 4 = 5. Bones that are no IK goal count too, and so does the broken
  // one.
  EXPECT_EQ(lookups, 1 + m.bones.size()) << "the Bullet plug-in, then once per bone in setIK";
  kavri::shape_node& hip = of(on, m.bones[0].shape);
  kavri::shape_node& leg = of(on, m.bones[1].shape);
  kavri::shape_node& goal = of(on, m.bones[2].shape);
  // The chain is spread over three shapes: the link bone carries the root record, the target the
  // end record, and the goal the settings, under a label that names the target.
  EXPECT_EQ(hip.record(ik_root_uuid)->label, on.localise(":IK Root"));
  EXPECT_EQ(leg.record(ik_uuid)->label, on.localise(":IK End"));
  // The last item, 40, is the goal bone's ik_loop carried over.
  EXPECT_EQ(items_of(*goal.record(ik_uuid)), (std::vector<item>{i32(0), i32(1), i32(40)}));
  EXPECT_EQ(goal.record(ik_uuid)->label, "(leg)");
  EXPECT_EQ(of(on, m.bones[3].shape).record(ik_uuid), nullptr);
  // With the plug-in present the chain lives in its records alone, and the host's own IK list
  // stays empty.
  EXPECT_TRUE(kavri::scene_of(on).ik().chains.empty());
  EXPECT_TRUE(ledger_balanced(on));
}

TEST_F(pmx_physics, ball_joints_carry_their_mode_frame_and_limits) {
  kavri::host on(test_options_with({alternative_bone_joint_uuid}));
  datas.use_alternative_bone_joint = true;
  pmx::PmxModel m = boned();
  m.bones[0].son_direction = {0, 2, 0};
  m.bones[0].name = on.localise("center");
  m.bones[1].son_direction = {0, 0, 0};
  m.bones.push_back(bone("rod", {1, 0, 0}, 0, {0, 1, 0}, 0x0008 | 0x0400));
  m.bones.push_back(bone(on.localise("knee_L"), {2, 0, 0}, 0));
  m.bones.push_back(bone("locked", {3, 0, 0}, 0));
  m.create(on.scene(), datas);

  struct expected_case {
    std::size_t bone;
    std::int32_t mode;
    float length, size;
  };
  // Lengths are the son direction's length times 78.29: (0, 2, 0) gives 156.58, and 12 percent of
  // that, 18.79, is the size. Bone 1 has a zero direction, so its length is 0 and its size falls
  // back to 10.
  for (const expected_case& c : {expected_case{0, 0xC1007, 156.58f, static_cast<float>(156.58f * 0.12)},
                                 expected_case{1, 0xC1007, 0, 10}, expected_case{2, 0xC1001, 78.29f, 0},
                                 expected_case{3, 0xC1004, 78.29f, 0}}) {
    SCOPED_TRACE(c.bone);
    kavri::shape_node& ball = of(on, m.bones[c.bone].shape);
    ASSERT_TRUE(ball.ball);
    const std::vector<item> items = items_of(*ball.record(alternative_bone_joint_uuid));
    EXPECT_EQ(items[0], i32(c.mode));
    EXPECT_NEAR(std::get<float>(items[3]), c.length, 1e-3);
    // A size of 0 in the table means "not checked", not an expected size. The host's ball is twice
    // the record's value: 18.79 in item 4 gives 37.58 on the shape.
    if (c.size != 0) {
      EXPECT_NEAR(std::get<float>(items[4]), c.size, 1e-4);
      EXPECT_NEAR(*ball.ball->size, 2 * c.size, 1e-4);
    }
  }
  EXPECT_NEAR(std::get<float>(items_of(*of(on, m.bones[0].shape).record(alternative_bone_joint_uuid))[4]),
              18.7896f, 1e-4);
  const std::vector<item> center = items_of(*of(on, m.bones[0].shape).record(alternative_bone_joint_uuid));
  EXPECT_EQ(center[5], v3(-180, 0, 180));
  // The direction is stored as a unit vector: (0, 2, 0) becomes (0, 1, 0), and its length is kept
  // apart in item 3.
  EXPECT_EQ(center[1], v3(0, 1, 0));
  EXPECT_TRUE(ledger_balanced(on));
}

}  // namespace
