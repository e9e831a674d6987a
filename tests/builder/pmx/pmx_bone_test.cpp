// PMX bones: the joint under its parent, its placement and limits, rotation inheritance and the host's IK.
#include "builder/pmx_bone.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include "host/peers.h"
#include "plugin/identifiers.h"
#include "tests/builder/pmx/pmx_build_test_support.h"

namespace {

using pmx_test::bone;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Checks one PMX bone at a time against an in-memory host: create makes the joint, place_bone sets
// its matrix, size and limits, and setIK hands a chain to the host. The order matters, since
// placement and IK work on joints that create has already stored in each bone's shape. The cases
// build a small bone list, run these steps through create_all and place_all or by direct calls,
// then read the joint back from the scene. The list itself is also checked, because the steps
// write flags, axes and tail directions into it.
class pmx_bone : public pmx_test::build_test {
 protected:
  // Makes every bone's joint in one pass under the base mesh; returns whether a retry was asked.
  bool create_all(bool alternative = false, bool english = false) {
    bool retry = false;
    // Bones are made in list order, so a child listed before its parent asks for a retry here.
    // There is no second pass; tests that use this helper list parents first.
    for (pmx::PmxBone& b : bones)
      if (b.create(sdk(), bones, alternative, english, *base, factor)) retry = true;
    return retry;
  }
  void place_all() {
    // One cache serves the whole placement pass and is dropped afterwards, so nothing kept for one
    // call can reach the next.
    bone_world_cache worlds;
    for (pmx::PmxBone& b : bones) pmx::place_bone(b, sdk(), bones, datas, factor, worlds);
  }
  kavri::bone_data& joint(std::size_t i) { return *node(bones.at(i).shape).bone; }
  // The bone's first axis as its matrix holds it (the joints here sit under the identity-matrix root).
  qz::vec3 axis_of(std::size_t i) {
    const qzsdk::mat4& m = joint(i).matrix;
    return {m[0][0], m[0][1], m[0][2]};
  }

  // The host h belongs to the base fixture and is therefore constructed before this initialiser
  // uses it.
  qzsdk::polygon_mesh_class* base = builder_test::add_mesh(h, "mesh");
  std::vector<pmx::PmxBone> bones;
  Datas datas = plain_options();
  float factor = default_scale_factor;
};

// A bone whose shape is already set is skipped. This is what lets a caller run the whole list
// again after a retry without making a second joint.
TEST_F(pmx_bone, MadeBoneReturnsFalseWithoutAHostCall) {
  bones = {bone("a", {0, 0, 0}, -1)};
  ASSERT_FALSE(create_all());
  const std::uint64_t calls = h.gate().calls();
  EXPECT_FALSE(bones[0].create(sdk(), bones, false, false, *base, factor));
  EXPECT_EQ(h.gate().calls(), calls);
}

// The parent is index 1, which has no shape yet when bone 0 is tried. The bone must stay unmade,
// so that a later pass can try it again.
TEST_F(pmx_bone, ParentNotMadeYetAsksForARetry) {
  bones = {bone("child", {0, 1, 0}, 1), bone("parent", {0, 0, 0}, -1)};
  EXPECT_TRUE(bones[0].create(sdk(), bones, false, false, *base, factor));
  EXPECT_EQ(bones[0].shape, nullptr);
  EXPECT_THAT(h.message_texts(), ElementsAre("parent joint:1 is not created."));
  EXPECT_EQ(scene().shapes().size(), 2u) << "nothing made beyond the root and the mesh";
}

TEST_F(pmx_bone, JointBasicsUnderRootInsertionAndFlaggedParent) {
  factor = 2.0f;
  bones = {bone("hips", {1, 2, 3}, -1, {0, 1, 0}, 0x0000), bone("spine", {0, 4, 0}, 0)};
  bones[1].e_name = "spine_en";
  ASSERT_FALSE(bones[0].create(sdk(), bones, false, false, *base, factor));
  kavri::shape_node& hips = node(bones[0].shape);
  // A parent whose shape flag is set passes it on with its level + 1.
  hips.shape_flag = true;
  hips.level = 3;
  ASSERT_FALSE(bones[1].create(sdk(), bones, false, true, *base, factor));
  kavri::shape_node& spine = node(bones[1].shape);

  EXPECT_EQ(hips.part_type, qzsdk::part_type::bone);
  EXPECT_EQ(hips.name, "hips");
  EXPECT_EQ(hips.dad, &scene().root()) << "beside the base mesh";
  EXPECT_EQ(hips.prev, &node(base));
  // Position (1, 2, 3) times factor 2 gives (2, 4, 6), and the z sign flips on the way into host
  // space.
  EXPECT_EQ(hips.bone->creation_position, (qz::vec3{2, 4, -6}));
  // The size at creation does not follow the factor: it is 10 here at factor 2, and 10 for the
  // ball joint made at the default factor. The scaled size is set later, by placement.
  EXPECT_EQ(hips.bone->creation_size, 10.0f);
  EXPECT_EQ(hips.bone->creation_value, 0);
  EXPECT_EQ(hips.bone->creation_vector, (qz::vec3{0, 0, 0}));
  EXPECT_EQ(hips.bone->direction, (qz::vec3{1, 0, 0}));
  EXPECT_EQ(hips.bone->initial_state, false);
  EXPECT_FALSE(hips.visible) << "no 0x0008";

  EXPECT_EQ(spine.name, "spine_en");
  EXPECT_EQ(spine.dad, &hips);
  EXPECT_TRUE(spine.visible);
  EXPECT_TRUE(spine.shape_flag);
  EXPECT_EQ(spine.level, 4);
  // Zero means that each opened creation bracket was closed again; a failed bone leaves its own
  // open.
  EXPECT_EQ(scene().creating_depth, 0);
  EXPECT_TRUE(ledger_balanced(h));
}

TEST_F(pmx_bone, UnflaggedBonesGetNoFlagOrLevelAndBallJointsOnRequest) {
  bones = {bone("a", {0, 0, 0}, -1), bone("b", {0, 1, 0}, 0)};
  ASSERT_FALSE(create_all(/*alternative*/ true));
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(node(bones[i].shape).part_type, qzsdk::part_type::ball);
    EXPECT_FALSE(node(bones[i].shape).shape_flag);
    EXPECT_EQ(node(bones[i].shape).level, 0);
  }
  EXPECT_EQ(node(bones[1].shape).ball->creation_size, 10.0f);
}

TEST_F(pmx_bone, FailedCreationIsReportedAndRetried) {
  bones = {bone("bad", {0, 0, 0}, -1), bone("worse", {0, 0, 0}, -1)};
  // Each fault fires once. The first stops "bad" before it has a joint, so the second is still
  // waiting when "worse" reaches its initial state.
  h.gate().add_fault(builder_test::fault_at("scene_interface::create_bone_joint"));
  // After the joint is stored a failure still asks for a retry, but the bone counts as made.
  h.gate().add_fault(builder_test::fault_at("bone_joint_interface::set_initial_state"));
  EXPECT_TRUE(bones[0].create(sdk(), bones, false, false, *base, factor));
  EXPECT_EQ(bones[0].shape, nullptr);
  EXPECT_TRUE(bones[1].create(sdk(), bones, false, false, *base, factor));
  ASSERT_NE(bones[1].shape, nullptr);
  // The shape was stored before the failure, so this second try returns false at once and the
  // joint keeps whatever the failed attempt had set.
  EXPECT_FALSE(bones[1].create(sdk(), bones, false, false, *base, factor));
  EXPECT_THAT(h.message_texts(), ElementsAre("bone create error at:bad", "bone create error at:worse"));
  EXPECT_EQ(scene().creating_depth, 2) << "the brackets of failed bones stay open";
  EXPECT_TRUE(ledger_balanced(h)) << "the bone-joint interface is released on the failing path";
}

struct limit_case {
  const char* label;
  const char* key;  // the bone's name is the localised text of this key, or the key itself when no key
  bool localised;
  std::uint16_t flag;
  // Expected lower and upper limit of the joint's three axes, in axis order.
  qz::vec2 lim0, lim1, lim2;
  // Expected host messages in the order they are sent; empty when placement should say nothing.
  std::vector<std::string> lines;  // "%s" stands for the name
};

class pmx_bone_limits : public pmx_bone, public ::testing::WithParamInterface<limit_case> {};

TEST_P(pmx_bone_limits, LimitsByNameAndFlag) {
  const limit_case& c = GetParam();
  const std::string name = c.localised ? text(c.key) : c.key;
  // 0x0008 keeps the bone visible in each case, and the case adds only the bit it is about.
  bones = {bone(name, {0, 0, 0}, -1, {0, 1, 0}, static_cast<std::uint16_t>(0x0008 | c.flag))};
  // If limits were looked up by the English name, the "ordinary" case would get the wide -1 to 1
  // limits of the centre bone and fail.
  bones[0].e_name = text("center");  // the English name plays no part
  ASSERT_FALSE(create_all());
  place_all();
  EXPECT_EQ(joint(0).axis_limits[0], c.lim0);
  EXPECT_EQ(joint(0).axis_limits[1], c.lim1);
  EXPECT_EQ(joint(0).axis_limits[2], c.lim2);
  std::vector<std::string> expected;
  // The line is taken by value, so the shared case stays unchanged. Each expected line has to
  // contain "%s": without it find returns npos and replace throws.
  for (std::string line : c.lines) expected.push_back(line.replace(line.find("%s"), 2, name));
  EXPECT_EQ(h.message_texts(), expected);
}

// Limits build up in steps. The name first picks the ordinary or the wide set, then 0x0400 zeroes
// the second and third axes, then knee and thigh names overwrite single bounds. The knee sets only
// the upper bound of the third axis to 0.01, so its lower bound shows what came before: -0.7 for a
// free knee, 0 for a locked one. The thighs mirror each other on the second axis, -0.2 to 0.7 on
// the left and -0.7 to 0.2 on the right.
INSTANTIATE_TEST_SUITE_P(
    names, pmx_bone_limits,
    ::testing::Values(
        limit_case{"ordinary", "arm", false, 0, {-0.5f, 0.5f}, {-0.7f, 0.7f}, {-0.7f, 0.7f}, {}},
        limit_case{"center", "center", true, 0, {-1, 1}, {-1, 1}, {-1, 1}, {}},
        limit_case{"master", "master", true, 0, {-1, 1}, {-1, 1}, {-1, 1}, {}},
        limit_case{"english_center", "center", false, 0, {-0.5f, 0.5f}, {-0.7f, 0.7f}, {-0.7f, 0.7f}, {}},
        limit_case{"fixed_axis", "arm", false, 0x0400, {-0.5f, 0.5f}, {0, 0}, {0, 0}, {"***Lock Rod:%s "}},
        limit_case{"center_fixed", "center", true, 0x0400, {-1, 1}, {0, 0}, {0, 0}, {"***Lock Rod:%s "}},
        limit_case{"knee", "knee_L", true, 0, {0, 0}, {0, 0}, {-0.7f, 0.01f}, {"found :%s set limits"}},
        limit_case{"knee_fixed",
                   "knee_R",
                   true,
                   0x0400,
                   {0, 0},
                   {0, 0},
                   {0, 0.01f},
                   {"***Lock Rod:%s ", "found :%s set limits"}},
        limit_case{"thigh_left",
                   "thigh.L",
                   true,
                   0,
                   {-0.5f, 0.5f},
                   {-0.2f, 0.7f},
                   {-0.01f, 0.7f},
                   {"found :%s set limits"}},
        limit_case{"thigh_right",
                   "thigh.R",
                   true,
                   0,
                   {-0.5f, 0.5f},
                   {-0.7f, 0.2f},
                   {-0.01f, 0.7f},
                   {"found :%s set limits"}}),
    [](const auto& param_info) { return std::string(param_info.param.label); });

// Bit 0x0001 chooses between a tail offset and a tail bone index. In each case the joint size is a
// tenth of the scaled tail length, and the first axis points along the tail unless local axes are
// given.
TEST_F(pmx_bone, TailsAndLengths) {
  // 0: offset 2 units up; 1: tail bone 2; 2: tail index invalid, aimed at its first child 3;
  // 3: tail index invalid and no child; 4: offset along the model's +z (host -z); 5: local axes.
  bones = {bone("offset", {0, 0, 0}, -1, {0, 2, 0}),    bone("indexed", {1, 0, 0}, -1, {}, 0x0009),
           bone("to_child", {0, 0, 0}, -1, {}, 0x0009), bone("leaf", {3, 0, 0}, 2, {}, 0x0009),
           bone("depth", {0, 0, 0}, -1, {0, 0, 1}),     bone("local", {0, 0, 0}, -1, {0, 0, 1}, 0x0808)};
  bones[1].son_target_index = 2;
  // Six is the bone count, the first index past the end, so it must count as invalid just as -1
  // does.
  bones[2].son_target_index = 6;
  // Neither create nor place_bone fills the children list; the model build does that, so it is set
  // by hand here.
  bones[2].children = {3};
  bones[3].son_target_index = -1;
  bones[5].local_x_axis = {0, 0, 2};
  bones[5].local_z_axis = {1, 0, 0};
  ASSERT_FALSE(create_all());
  place_all();

  EXPECT_NEAR(*joint(0).size, 15.658f, 1e-4f) << "2 units at 78.29: L 156.58";
  EXPECT_EQ(axis_of(0), (qz::vec3{0, 1, 0}));
  // Bone 2 at x 0 minus bone 1 at x 1 gives -1. The difference is stored in model units, before
  // scaling and before the z flip.
  EXPECT_EQ(bones[1].son_direction, (qz::vec3{-1, 0, 0}));
  EXPECT_EQ(bones[2].son_direction, (qz::vec3{3, 0, 0}));
  EXPECT_EQ(axis_of(2), (qz::vec3{1, 0, 0}));
  EXPECT_EQ(bones[3].son_direction, (qz::vec3{0, 0, 0}));
  EXPECT_NEAR(*joint(3).size, 0.1f * 10.0f * 78.29f, 1e-3f) << "no length: tail 10·s along x";
  EXPECT_EQ(axis_of(3), (qz::vec3{1, 0, 0}));
  EXPECT_EQ(axis_of(4), (qz::vec3{0, 0, -1})) << "an offset turns into host space";
  // The stored axis (0, 0, 2) comes out with length 1 but keeps its z sign, unlike the tail offset
  // of the case above.
  EXPECT_EQ(axis_of(5), (qz::vec3{0, 0, 1})) << "the local x axis is taken as stored";
  // Local axes change only the orientation. The size still comes from the tail offset: 1 unit
  // times 78.29, a tenth of which is 7.829.
  EXPECT_NEAR(*joint(5).size, 7.829f, 1e-4f);
  EXPECT_TRUE(ledger_balanced(h));
}

TEST_F(pmx_bone, RotationInheritanceRequestsAndAxes) {
  kavri::host_options o = test_options();
  o.installed_plugins = {follow_joint_uuid};
  // The plug-in has to be installed when the host is constructed, so this test uses its own host.
  // The fixture's create_all and place_all work on h and cannot be used here.
  kavri::host with_peer(o);
  qzsdk::scene_interface* s = with_peer.scene();
  qzsdk::polygon_mesh_class* mesh = builder_test::add_mesh(with_peer, "mesh");
  // 0 has local axes; 1 inherits from 0; 2 from itself; 3 from a bone that does not exist; 4 has only the
  // movement flag.
  bones = {bone("src", {0, 0, 0}, -1, {0, 1, 0}, 0x0808), bone("follower", {0, 0, 0}, -1, {0, 1, 0}, 0x0108),
           bone("self", {0, 0, 0}, -1, {0, 1, 0}, 0x0108), bone("lost", {0, 0, 0}, -1, {0, 1, 0}, 0x0108),
           bone("moves", {0, 0, 0}, -1, {0, 1, 0}, 0x0208)};
  bones[0].local_x_axis = {1, 0, 0};
  bones[0].local_z_axis = {0, 0, 1};
  bones[1].grant_parent_index = 0;
  bones[1].grant_weight = 0.4f;
  bones[2].grant_parent_index = 2;
  // Five is the bone count, so this source index is just out of range.
  bones[3].grant_parent_index = 5;
  bones[4].grant_parent_index = 0;
  for (pmx::PmxBone& b : bones) ASSERT_FALSE(b.create(s, bones, false, false, *mesh, factor));
  datas.follow_joint_plugin = with_peer.peer(follow_joint_uuid);
  bone_world_cache worlds;
  for (pmx::PmxBone& b : bones) pmx::place_bone(b, s, bones, datas, factor, worlds);

  const auto& requests = with_peer.peer(follow_joint_uuid)->requests();
  // Only the follower of bone 0 sends a request; the bone that names itself, the one with no
  // source and the one with only the movement flag send none.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].command, 0);
  EXPECT_EQ(requests[0].scene, s);
  EXPECT_EQ(requests[0].scene_again, s);
  EXPECT_EQ(requests[0].source_part, reinterpret_cast<std::uintptr_t>(bones[0].shape));
  EXPECT_EQ(requests[0].target_part, reinterpret_cast<std::uintptr_t>(bones[1].shape));
  EXPECT_EQ(requests[0].ratio, 0.4f);
  // Inheriting also rewrites the follower's record: it gains 0x0800 and a copy of the source's
  // axes, which its own placement then uses.
  EXPECT_TRUE(bones[1].flag & 0x0800);
  EXPECT_EQ(bones[1].local_x_axis, (qz::vec3{1, 0, 0}));
  EXPECT_EQ(bones[1].local_z_axis, (qz::vec3{0, 0, 1}));
  EXPECT_FALSE(bones[4].flag & 0x0800) << "0x0200 alone inherits nothing";
  EXPECT_TRUE(ledger_balanced(with_peer));
}

TEST_F(pmx_bone, AxesAreInheritedWithoutTheFollowJointPlugin) {
  bones = {bone("src", {0, 0, 0}, -1, {0, 1, 0}, 0x0808), bone("follower", {0, 0, 0}, -1, {0, 1, 0}, 0x0108)};
  bones[0].local_x_axis = {0, 0, 1};
  bones[0].local_z_axis = {1, 0, 0};
  bones[1].grant_parent_index = 0;
  ASSERT_FALSE(create_all());
  place_all();
  EXPECT_TRUE(bones[1].flag & 0x0800);
  // The follower's tail points along y, so a first axis of (0, 0, 1) can only come from the source
  // bone.
  EXPECT_EQ(axis_of(1), (qz::vec3{0, 0, 1}));
}

// The chain runs from the last link to the IK target, with the IK bone itself as its goal. Links
// are listed from the target upwards, so for knee then thigh the root is the thigh.
TEST_F(pmx_bone, HostIkChainFromTheLastLink) {
  bones = {bone("thigh", {0, 3, 0}, -1),
           bone("knee", {0, 2, 0}, 0),
           bone("ankle", {0, 1, 0}, 1),
           bone("leg IK", {0, 1, 0}, -1, {0, 1, 0}, 0x0028),
           bone("no links", {0, 1, 0}, -1, {0, 1, 0}, 0x0028),
           bone("bad link", {0, 1, 0}, -1, {0, 1, 0}, 0x0028),
           bone("not IK", {0, 1, 0}, -1, {0, 1, 0}, 0x0008)};
  pmx::PmxIkLink knee, thigh, far;
  knee.target = 1;
  thigh.target = 0;
  // Seven is the bone count. One bad link drops the whole chain, even though the knee before it is
  // valid.
  far.target = 7;
  bones[3].ik_target = 2;
  bones[3].ik_links = {knee, thigh};
  bones[4].ik_target = 2;
  bones[5].ik_target = 2;
  bones[5].ik_links = {knee, far};
  bones[6].ik_target = 2;
  bones[6].ik_links = {knee, thigh};
  ASSERT_FALSE(create_all());
  // IK runs after all joints exist, since a chain refers to the joints of other bones. It needs no
  // placement first.
  for (pmx::PmxBone& b : bones) b.setIK(sdk(), bones);

  const auto& chains = scene().ik().chains;
  // Only "leg IK" qualifies. "not IK" has a target and links but lacks 0x0020, and the other two
  // have no usable links.
  ASSERT_EQ(chains.size(), 1u);
  EXPECT_EQ(chains[0].root, &node(bones[0].shape));
  EXPECT_EQ(chains[0].end, &node(bones[2].shape));
  EXPECT_EQ(chains[0].goal, &node(bones[3].shape));
}

}  // namespace
