// The PMD build's physics steps with the Bullet plug-in: the world record, bodies tied to bones or anchors,
// constraints found by position; and the IK plug-in's and the alternative bone joint plug-in's branches.
#include <gmock/gmock.h>

#include "builder/pmd_physics.h"
#include "tests/builder/pmd/pmd_build_fixture.h"

namespace {

using namespace pmd_build_test;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A body of unit size; its position is left for the test to set, and is measured from the head of
// the related bone.
pmd::PmdRigidBody body(std::string name, std::uint16_t bone) {
  pmd::PmdRigidBody b;
  b.name = std::move(name);
  b.related_bone = bone;
  b.size = {1, 1, 1};
  return b;
}

// Links body `a` to body `b` at a position in model space. The order matters: only body `b` can be
// anchored through the constraint.
pmd::PmdConstraint constraint(std::string name, std::uint32_t a, std::uint32_t b, qz::vec3 position) {
  pmd::PmdConstraint c;
  c.name = std::move(name);
  c.rigid_body_index_a = a;
  c.rigid_body_index_b = b;
  c.position = position;
  return c;
}

// Differs from the other fixture in having a host with just the Bullet plug-in. build() takes the
// host as an argument because several tests need one with other plug-ins.
class pmd_physics : public ::testing::Test {
 protected:
  void SetUp() override {
    // No morph plug-in is installed on these hosts, so both kinds of morph output stay off.
    datas.make_vertex_morph_joints = false;
    datas.create_morph_shapes = false;
  }

  // Bones "base" at the origin and "arm" at (0, 1, 0) under it; bodies and constraints added by the tests.
  static pmd::PmdModel boned_model() {
    pmd::PmdModel m = model(3, 1);
    m.bones.push_back(bone("arm", 0, {0, 1, 0}));
    return m;
  }
  void build(kavri::host& on, pmd::PmdModel& m) { m.create(on.scene(), datas); }
  kavri::shape_node& node_of(kavri::host& on, qzsdk::shape_class* s) { return kavri::scene_of(on).node_of(s); }

  scoped_scale_factor scale_for_the_test{2.0f};
  kavri::host h{test_options_with({kavri_bullet_uuid})};
  Datas datas;
};

TEST_F(pmd_physics, nothing_physical_without_the_plugin_or_without_bodies) {
  pmd::PmdModel with_bodies = boned_model();
  with_bodies.rigid_bodies = {body("b", 0)};
  // Has bodies but no plug-in, while the second build has the plug-in but no bodies. Either lack
  // is enough to leave out the world record.
  kavri::host bare(test_options_with({}));
  build(bare, with_bodies);
  pmd::PmdModel without_bodies = boned_model();
  build(h, without_bodies);
  for (kavri::host* on : {&bare, &h}) {
    kavri::scene& s = kavri::scene_of(*on);
    EXPECT_EQ(s.find("model")->record(kavri_bullet_uuid), nullptr);
    EXPECT_EQ(s.find_named("b"), nullptr);
    EXPECT_NE(s.find("model/root/base/arm"), nullptr) << "the rest is built";
    EXPECT_TRUE(ledger_balanced(*on));
  }
}

TEST_F(pmd_physics, bodies_are_tied_to_their_bones_and_constraints_lie_at_bones) {
  pmd::PmdModel m = boned_model();
  m.rigid_bodies = {body("upper", 0), body("lower", 1), body("far", 99)};
  m.rigid_bodies[1].position = {0, 0.5f, 0};
  // Each constraint takes another path. "near" is close enough to the arm to be written there;
  // "c1" and "J" name valid bodies but match no bone, so they are reported; "c2" lies exactly at
  // the arm but names body 7 of three and is dropped without a message.
  m.constraints = {constraint("near", 0, 1, {0, 1.0001f, 0}), constraint("c1", 1, 0, {5, 5, 5}),
                   constraint("c2", 0, 7, {0, 1, 0}), constraint("J", 0, 1, {0, 1.001f, 0})};
  build(h, m);
  kavri::scene& s = kavri::scene_of(h);

  const kavri::attribute_record* world = s.find("model")->record(kavri_bullet_uuid);
  ASSERT_NE(world, nullptr);
  EXPECT_EQ(items_of(*world).back(), f32(500)) << "1000 / the scale factor";
  kavri::shape_node& base = node_of(h, m.bones[0].part);
  kavri::shape_node& arm = node_of(h, m.bones[1].part);
  kavri::shape_node& upper = node_of(h, m.rigid_bodies[0].part);
  kavri::shape_node& lower = node_of(h, m.rigid_bodies[1].part);
  EXPECT_EQ(upper.link, &base);
  EXPECT_EQ(lower.link, &arm);
  EXPECT_TRUE(lower.shape_flag);
  EXPECT_EQ(lower.level, 1);
  EXPECT_EQ(lower.part_matrix[3][1], 3.0f) << "(arm head + position) x 2";
  EXPECT_EQ(m.rigid_bodies[2].part, nullptr) << "a bone index past the bones: no body";

  // "near" lies 0.0001 from the arm: its record; "J" lies 0.001 away and at no bone.
  const kavri::attribute_record* on_arm = arm.record(kavri_bullet_modify_uuid);
  ASSERT_NE(on_arm, nullptr);
  // Body B is linked before body A, which is the reverse of the constraint's arguments.
  EXPECT_EQ(arm.linked(kavri_bullet_modify_uuid), (std::vector<kavri::shape_node*>{&lower, &upper}));
  // The number in brackets is the constraint's place in the file, so the dropped "c2" still
  // counts.
  EXPECT_EQ(h.message_texts(), (std::vector<std::string>{"No support Self stand Joint[1]c1",
                                                         "No support Self stand Joint[3]J"}));
  EXPECT_TRUE(ledger_balanced(h));
}

TEST_F(pmd_physics, a_boneless_body_is_anchored_by_its_first_constraint_as_body_b) {
  pmd::PmdModel m = boned_model();
  m.rigid_bodies = {body("upper", 1), body("free", 0xFFFF), body("late", 0xFFFF), body("orphan", 0xFFFF),
                    body("signed", 0xFFFF)};
  // Moves "upper" away from its bone, so that the anchor's position shows whether it is taken
  // relative to the body or to the arm.
  m.rigid_bodies[0].position = {1, 0, 0};
  m.constraints = {constraint("other", 0, 3, {9, 9, 9}),        // body B 3, but A 0 is
                   constraint("first", 0, 1, {0, 2, 1}),         // anchors "free"
                   constraint("needs late", 2, 3, {0, 0, 0}),    // "orphan" was anchored by "other"
                   constraint("on late", 4, 2, {0, 0, 0}),       // A "signed" is built later: "late" is not
                   constraint("negative", 0xFFFFFFFF, 4, {0, 0, 0}),
                   constraint("second", 0, 1, {0, 1, 0})};
  // Bodies are built in file order, and an anchor needs body A to exist already. "late" waits for
  // "signed", which comes after it, so it is not built; "orphan" in turn finds "late" missing.
  // "free" succeeds because "upper" comes before it.
  m.constraints[0].rigid_body_index_a = 2;  // not built when "orphan" comes: not anchored
  build(h, m);
  kavri::scene& s = kavri::scene_of(h);

  // The anchor made for a body is kept in the constraint, and this is how the later constraint
  // step finds it.
  ASSERT_NE(m.constraints[1].part, nullptr);
  kavri::shape_node& anchor = node_of(h, m.constraints[1].part);
  EXPECT_EQ(anchor.name, "first");
  ASSERT_TRUE(anchor.ball);
  EXPECT_EQ(anchor.ball->creation_size, 10.0f);
  // (0, 4, -2) in host units, in the space of "upper" (placed at ((0, 1, 0) + (1, 0, 0)) x 2).
  EXPECT_EQ(anchor.ball->position, (qz::vec3{-2, 2, -2}));
  kavri::shape_node& free_body = node_of(h, m.rigid_bodies[1].part);
  // "free" hangs on the anchor in place of a bone.
  EXPECT_EQ(free_body.link, &anchor);
  EXPECT_EQ(free_body.part_matrix[3][1], 0.0f) << "relative to bone 0's head";
  for (int late : {2, 3, 4}) EXPECT_EQ(m.rigid_bodies[static_cast<std::size_t>(late)].part, nullptr) << late;

  // "first" is written on its anchor; "second" finds the arm by position; the others name a body that was not
  // built ("needs late", "on late": a null body part) or lie at no bone.
  kavri::shape_node& upper = node_of(h, m.rigid_bodies[0].part);
  EXPECT_EQ(anchor.linked(kavri_bullet_modify_uuid), (std::vector<kavri::shape_node*>{&free_body, &upper}));
  kavri::shape_node& arm = node_of(h, m.bones[1].part);
  // "second" names the same pair as "first" but did not serve as the anchor, so it goes through
  // the ordinary search by position.
  EXPECT_EQ(arm.linked(kavri_bullet_modify_uuid), (std::vector<kavri::shape_node*>{&free_body, &upper}));
  // "negative" is missing here because its body index is out of range, which drops it before the
  // search. "other" has valid indices and fails only at the search.
  EXPECT_THAT(h.message_texts(), ElementsAre("No support Self stand Joint[0]other"));
  EXPECT_NE(node_of(h, m.bones[0].part).record(kavri_bullet_modify_uuid), nullptr)
      << "\"needs late\" and \"on late\" lie at the base bone";
  EXPECT_EQ(s.find_named("negative"), nullptr);
  EXPECT_TRUE(ledger_balanced(h));
}

TEST_F(pmd_physics, every_body_is_made_with_the_mesh_active) {
  pmd::PmdModel m = boned_model();
  m.rigid_bodies = {body("upper", 0), body("lower", 1), body("free", 0xFFFF)};
  // Makes "free" an anchored body, so the order is checked across both ways of attaching a body.
  m.constraints = {constraint("anchor", 1, 2, {0, 2, 0})};
  build(h, m);
  kavri::shape_node* mesh = kavri::scene_of(h).find("model/mesh");
  ASSERT_NE(mesh, nullptr);
  // Each goes in right after the mesh, so the last made comes first; none inside another body.
  std::vector<kavri::shape_node*> after;
  // Walks the siblings right behind the mesh. Three bodies in a row also show that the anchor was
  // not put between them.
  for (kavri::shape_node* n = mesh->next; n && after.size() < 3; n = n->next) after.push_back(n);
  EXPECT_EQ(after, (std::vector<kavri::shape_node*>{&node_of(h, m.rigid_bodies[2].part),
                                                    &node_of(h, m.rigid_bodies[1].part),
                                                    &node_of(h, m.rigid_bodies[0].part)}));
  EXPECT_TRUE(ledger_balanced(h));
}

TEST_F(pmd_physics, the_position_search_passes_over_bones_without_a_joint) {
  pmd::PmdModel m = boned_model();
  m.bones.push_back(bone("lonely", 0, {0, 3, 0}));
  m.bones.push_back(bone("twin", 0, {0, 1, 0}));
  m.bones.push_back(bone("copy", 0, {0, 1, 0}));
  // The second body belongs to "twin", which does get a joint, so both bodies can be linked.
  m.rigid_bodies = {body("a", 0), body("b", 3)};
  // The first constraint has three bones at its position: "arm" without a joint, then "twin" and
  // "copy". The second has only "lonely", which also lacks one, so its search ends with a message.
  m.constraints = {constraint("at arm", 0, 1, {0, 1, 0}), constraint("at lonely", 0, 1, {0, 3, 0})};
  kavri::fault no_joint = fault_at("scene_interface::create_bone_joint", 2);  // "arm" and "lonely"
  // The second and third joint creations fail, which are bones 1 and 2.
  no_joint.times = 2;
  h.gate().add_fault(no_joint);
  build(h, m);
  ASSERT_EQ(m.bones[1].part, nullptr);
  ASSERT_EQ(m.bones[2].part, nullptr);
  kavri::shape_node& twin = node_of(h, m.bones[3].part);
  EXPECT_EQ(twin.linked(kavri_bullet_modify_uuid),
            (std::vector<kavri::shape_node*>{&node_of(h, m.rigid_bodies[1].part),
                                             &node_of(h, m.rigid_bodies[0].part)}));
  EXPECT_EQ(node_of(h, m.bones[4].part).record(kavri_bullet_modify_uuid), nullptr) << "the first bone there";
  EXPECT_THAT(h.message_texts(), ElementsAre("No support Self stand Joint[1]at lonely"));
  EXPECT_TRUE(ledger_balanced(h));
}

TEST_F(pmd_physics, bodies_without_bones_in_a_model_without_bones_make_only_the_world) {
  pmd::PmdModel m = model(3, 1);
  m.bones.clear();
  // Bone index 0 is already past the end of an empty bone list, so neither body can be built.
  m.rigid_bodies = {body("a", 0), body("b", 0)};
  // "c" names two existing records and is reported for want of a bone; "outside" names body 2 of
  // two and is dropped silently.
  m.constraints = {constraint("c", 0, 1, {0, 0, 0}), constraint("outside", 0, 2, {0, 0, 0})};
  build(h, m);
  kavri::scene& s = kavri::scene_of(h);
  EXPECT_NE(s.find("model")->record(kavri_bullet_uuid), nullptr);
  EXPECT_EQ(m.rigid_bodies[0].part, nullptr);
  EXPECT_EQ(m.rigid_bodies[1].part, nullptr);
  EXPECT_EQ(m.constraints[0].part, nullptr);
  EXPECT_THAT(h.message_texts(), ElementsAre("No support Self stand Joint[0]c"));
  EXPECT_TRUE(ledger_balanced(h));
}

TEST_F(pmd_physics, a_body_whose_bone_has_no_joint_is_built_without_a_link) {
  pmd::PmdModel m = boned_model();
  m.rigid_bodies = {body("on arm", 1)};
  // The second joint is that of "arm", the bone the body belongs to.
  h.gate().add_fault(fault_at("scene_interface::create_bone_joint", 2));
  build(h, m);
  ASSERT_EQ(m.bones[1].part, nullptr);
  // A valid bone index is enough to build the body, since its place comes from the bone's head in
  // the file. Only the link needs the joint. An index past the bones, by contrast, gives no body
  // at all.
  ASSERT_NE(m.rigid_bodies[0].part, nullptr);
  kavri::shape_node& part = node_of(h, m.rigid_bodies[0].part);
  EXPECT_EQ(part.link, nullptr);
  EXPECT_TRUE(part.shape_flag);
  EXPECT_NE(part.record(kavri_bullet_modify_uuid), nullptr);
  EXPECT_TRUE(ledger_balanced(h));
}

TEST_F(pmd_physics, the_ik_plugin_gets_chain_records_instead_of_the_host_ik) {
  // The presence of this plug-in on the host is what switches the IK step over; no option is set.
  kavri::host on(test_options_with({ik_uuid}));
  pmd::PmdModel m = boned_model();
  m.bones.push_back(bone("tip", 1, {0, 2, 0}));
  m.bones.push_back(bone("goal", 0xFFFF, {0, 2, 0}));
  pmd::PmdIk ik;
  ik.ik_bone_index = 3;
  ik.target_bone_index = 2;
  ik.iterations = 40;
  ik.link_bone_index = {1, 0};
  pmd::PmdIk past = ik;
  past.target_bone_index = 9;  // names no bone: no chain
  pmd::PmdIk empty = ik;
  empty.link_bone_index.clear();
  // The unusable records come first, so the test also shows that skipping them does not end the
  // step.
  m.iks = {past, empty, ik};
  build(on, m);

  kavri::shape_node& base = node_of(on, m.bones[0].part);
  kavri::shape_node& tip = node_of(on, m.bones[2].part);
  kavri::shape_node& goal = node_of(on, m.bones[3].part);
  // As with the host's own chains, the last of the links {1, 0} becomes the root, here the base
  // bone.
  EXPECT_EQ(base.record(ik_root_uuid)->label, on.localise(":IK Root"));
  EXPECT_EQ(tip.record(ik_uuid)->label, on.localise(":IK End"));
  // The last item is the record's iteration count, which the plug-in receives although the host's
  // chain does not.
  EXPECT_EQ(items_of(*goal.record(ik_uuid)), (std::vector<item>{i32(0), i32(1), i32(40)}));
  // The goal is labelled with the name of the bone at the chain's end.
  EXPECT_EQ(goal.record(ik_uuid)->label, "(tip)");
  EXPECT_EQ(tip.linked(ik_root_uuid), std::vector<kavri::shape_node*>{&base});
  EXPECT_EQ(goal.links.at(ik_uuid).add_calls, 2);
  // The two ways exclude each other, so no chain may be solved twice.
  EXPECT_TRUE(kavri::scene_of(on).ik().chains.empty());
  EXPECT_TRUE(ledger_balanced(on));
}

TEST_F(pmd_physics, ball_joints_carry_alternative_bone_joint_records) {
  kavri::host on(test_options_with({alternative_bone_joint_uuid}));
  // The host has the plug-in and the option is set as well; the joints are then balls instead of
  // bone joints.
  datas.use_alternative_bone_joint = true;
  pmd::PmdModel m = boned_model();
  // Gives the base a tail one unit above it, so its record has a real direction and length. The
  // knee below has none.
  m.bones[0].tail_bone = 1;
  m.bones.push_back(bone(on.localise("knee_L"), 1, {0, 3, 0}));
  build(on, m);
  kavri::shape_node& base = node_of(on, m.bones[0].part);
  ASSERT_TRUE(base.ball);
  std::vector<item> items = items_of(*base.record(alternative_bone_joint_uuid));
  EXPECT_EQ(items[0], i32(0xC1007));
  EXPECT_EQ(items[1], v3(0, 1, 0)) << "the frame points at the tail bone";
  // The distance to the tail in host units: 1 times the scale factor of 2.
  EXPECT_EQ(items[3], f32(2));
  // The radius is 0.12 of that length. It is computed in double and then narrowed, so that the
  // expected value rounds like the built one.
  EXPECT_EQ(items[4], f32(static_cast<float>(2.0 * 0.12)));
  // The ball's size is a diameter, twice the radius in the record.
  EXPECT_EQ(base.ball->size, 2 * static_cast<float>(2.0 * 0.12));

  kavri::shape_node& knee = node_of(on, m.bones[2].part);
  items = items_of(*knee.record(alternative_bone_joint_uuid));
  EXPECT_EQ(items[0], i32(0xC1007)) << "the PMD build clears no bits, knees included";
  // Without a tail the length is 0, and the radius falls back to 10 instead of shrinking to
  // nothing, which gives the ball its size of 20.
  EXPECT_EQ(items[3], f32(0));
  EXPECT_EQ(items[4], f32(10));
  EXPECT_EQ(knee.ball->size, 20.0f);
  EXPECT_EQ(items[5], v3(0, 0, 0));
  EXPECT_TRUE(ledger_balanced(on));
}

}  // namespace
