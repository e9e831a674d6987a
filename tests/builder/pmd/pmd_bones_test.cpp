// The PMD build's bones: the joint tree under "root", orientation and limits, the host's IK chains, the skin
// binds, and what a failing bone or host call leaves behind.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "builder/model_steps.h"
#include "builder/pmd_bones.h"
#include "host/scene.h"
#include "plugin/bone_math.h"
#include "plugin/scale_factor.h"
#include "tests/builder/pmd/pmd_build_fixture.h"
#include "tests/support/pmd_writer.h"

namespace {

using namespace pmd_build_test;

// A bone goes under its parent only when the parent's index is lower than its own, because the
// joint must already exist. "c" names itself (2) and "d" names the later "e" (4), so both land in
// root beside "a", while "e" with parent 1 goes under "b".
TEST_F(pmd_build, bones_are_made_under_an_earlier_parent_or_in_root) {
  pmd::PmdModel m = model(3, 1);
  m.bones = {bone("a", 0xFFFF, {0, 1, 0}, 1), bone("b", 0, {0, 1, -2}), bone("c", 2, {1, 1, 1}),
             bone("d", 4, {1, 1, 1}, 99), bone("e", 1, {0, 0, 0})};
  // Type 7 is what hides the joint of "e" below; "b" keeps its default type and stays visible.
  m.bones[4].bone_type = 7;
  build(m);

  EXPECT_EQ(son_names("model/root"), (std::vector<std::string>{"a", "c", "d"}));
  EXPECT_EQ(son_names("model/root/a"), std::vector<std::string>{"b"});
  EXPECT_EQ(son_names("model/root/a/b"), std::vector<std::string>{"e"});
  EXPECT_FALSE(at("model/root/a/b/e").visible);
  EXPECT_TRUE(at("model/root/a/b").visible);
  for (const pmd::PmdBone& b : m.bones) {
    SCOPED_TRACE(b.name);
    const kavri::bone_data& data = *scene.node_of(b.part).bone;
    // Heads are doubled by the scale factor and mirrored in z, so (0, 1, -2) becomes (0, 2, 4).
    // The expected products are exact in float, which is why plain equality is enough.
    EXPECT_EQ(data.creation_position,
              (qz::vec3{2 * b.head_position.x, 2 * b.head_position.y, -2 * b.head_position.z}));
    EXPECT_EQ(data.creation_size, 10.0f);
    EXPECT_EQ(data.creation_value, 0);
    EXPECT_EQ(data.creation_vector, (qz::vec3{0, 0, 0}));
    EXPECT_EQ(data.direction, (qz::vec3{1, 0, 0}));
    EXPECT_EQ(data.initial_state, false);
  }
  // The depth counts creation brackets still open, so zero means each joint's bracket was closed
  // again.
  EXPECT_EQ(scene.creating_depth, 0);
  EXPECT_TRUE(ledger_balanced(h));
}

TEST_F(pmd_build, joints_point_at_their_tail_bone_or_keep_the_zero_direction) {
  pmd::PmdModel m = model(3, 1);
  // "a" points from (0, 2, 0) to (0, 2, 4) in host units; "c" has no tail, "d" a tail index past the bones.
  m.bones = {bone("a", 0xFFFF, {0, 1, 0}, 1), bone("b", 0xFFFF, {0, 1, -2}), bone("c", 0xFFFF, {1, 1, 1}),
             bone("d", 0xFFFF, {1, 1, 1}, 99)};
  build(m);

  const kavri::bone_data& a = *scene.node_of(m.bones[0].part).bone;
  qzsdk::mat4 expected;
  // The first row is the joint's x axis, the unit vector from head to tail: (0, 0, 4) / 4 = (0, 0,
  // 1). The third row is the cross product of the first two, and the last row holds the head
  // position.
  const float rows[4][4] = {{0, 0, 1, 0}, {0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 2, 0, 1}};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) expected.m[r][c] = rows[r][c];
  EXPECT_EQ(a.matrix, expected);
  // A joint's size is a tenth of the distance to its tail. The product is spelled out so that the
  // expected value rounds in the same way as the built one.
  EXPECT_EQ(a.size, 0.1f * 4.0f);

  // Index 2 keeps the helper's default tail of 0, which reads as no tail, and index 3 names bone
  // 99 of four. Both fall back to an unrotated frame at the head and the creation size of 10.
  for (std::size_t i : {2u, 3u}) {
    const kavri::bone_data& zero = *scene.node_of(m.bones[i].part).bone;
    EXPECT_EQ(zero.matrix, qzsdk::mat4::translation({2, 2, -2}));
    EXPECT_EQ(zero.size, 10.0f);
  }
}

// One bone name with the lower and upper limit expected on each axis, and whether the build should
// report that it recognised the name.
struct limit_case {
  const char* key;  // a localised key, or the name itself when it is no key
  qz::vec2 x, y, z;
  bool message;
};

TEST_F(pmd_build, limits_depend_on_the_localised_knee_and_thigh_names) {
  // The first two rows hold the ordinary limits. Knees are locked in x and y and can turn in z
  // almost only to the negative side. The thighs mirror each other in y: -0.2 to 0.7 on the left,
  // -0.7 to 0.2 on the right.
  const limit_case cases[] = {
      {"arm", {-0.5f, 0.5f}, {-0.7f, 0.7f}, {-0.7f, 0.7f}, false},
      {"center", {-0.5f, 0.5f}, {-0.7f, 0.7f}, {-0.7f, 0.7f}, false},
      {"knee_L", {0, 0}, {0, 0}, {-0.7f, 0.01f}, true},
      {"knee_R", {0, 0}, {0, 0}, {-0.7f, 0.01f}, true},
      {"thigh.L", {-0.5f, 0.5f}, {-0.2f, 0.7f}, {-0.01f, 0.7f}, true},
      {"thigh.R", {-0.5f, 0.5f}, {-0.7f, 0.2f}, {-0.01f, 0.7f}, true},
  };
  pmd::PmdModel m = model(3, 1);
  m.bones.clear();
  std::vector<std::string> expected_lines;
  for (const limit_case& c : cases) {
    // The names pass through the host's own localisation, since the build compares bones with
    // localised names. A literal "knee_L" would tie the test to one host language.
    m.bones.push_back(bone(h.localise(c.key), 0xFFFF, {0, 0, 0}));
    if (c.message) expected_lines.push_back("found :" + h.localise(c.key) + " set limits");
  }
  build(m);

  for (std::size_t i = 0; i < m.bones.size(); ++i) {
    SCOPED_TRACE(cases[i].key);
    const kavri::bone_data& data = *scene.node_of(m.bones[i].part).bone;
    EXPECT_EQ(data.axis_limits[0], cases[i].x);
    EXPECT_EQ(data.axis_limits[1], cases[i].y);
    EXPECT_EQ(data.axis_limits[2], cases[i].z);
  }
  // Comparing the whole list also proves that the ordinary bones report nothing and that the lines
  // come in bone order.
  EXPECT_EQ(messages(), expected_lines);
}

TEST_F(pmd_build, ik_records_with_links_and_made_bones_become_host_chains) {
  pmd::PmdModel m = model(3, 1);
  m.bones = {bone("hip", 0xFFFF, {0, 4, 0}), bone("knee", 0, {0, 2, 0}), bone("ankle", 1, {0, 0, 0}),
             bone("leg_ik", 0xFFFF, {0, 0, 1})};
  // The argument order follows the chain, not the record: the goal is the record's IK bone and the
  // end is its target bone.
  auto ik = [](std::uint16_t goal, std::uint16_t end, std::vector<std::uint16_t> links) {
    pmd::PmdIk record;
    record.ik_bone_index = goal;
    record.target_bone_index = end;
    record.iterations = 40;
    record.link_bone_index = std::move(links);
    return record;
  };
  // Only the second record is usable. The first has no links, the third ends at bone 9 of four,
  // the fourth links to bone 40 and the fifth has bone 17 as its goal. One bad index drops the
  // whole record, not just the link.
  m.iks = {ik(3, 2, {}), ik(3, 2, {1, 0}), ik(3, 9, {1}), ik(3, 2, {40}), ik(17, 2, {1})};
  build(m);

  const kavri::ik_object& host_ik = scene.ik();
  ASSERT_EQ(host_ik.chains.size(), 1u);
  const kavri::ik_chain& chain = host_ik.chains[0];
  // The root is the last link of {1, 0}, the hip, so links run from the end of the chain up
  // towards its top.
  EXPECT_EQ(chain.root, &scene.node_of(m.bones[0].part));
  EXPECT_EQ(chain.end, &scene.node_of(m.bones[2].part));
  EXPECT_EQ(chain.goal, &scene.node_of(m.bones[3].part));
  // The record's 40 iterations do not reach the host chain; its settings stay at zero.
  for (const auto& setting : chain.settings) EXPECT_EQ(setting, 0);
}

// A vertex's two bone indices and its weight byte, with the binds expected from them in order. An
// empty list means the vertex stays unbound.
struct bind_case {
  std::uint16_t b0, b1;
  std::uint8_t weight;
  std::vector<std::pair<int, float>> binds;  // bone index, weight
};

TEST_F(pmd_build, vertices_bind_to_one_or_two_bones_in_the_mesh_and_every_morph_mesh) {
  // The weight is the first bone's share in percent and the second bone gets the rest, so 30 gives
  // 0.3 and 1 - 0.3. A share of zero still makes a bind, and 250 is held at 100. With only two
  // bones, index 2 is out of range: as the second bone it leaves the first with the full weight,
  // as the first bone it leaves the vertex without binds.
  const bind_case cases[] = {
      {0, 1, 100, {{0, 1.0f}, {1, 0.0f}}},
      {0, 1, 0, {{0, 0.0f}, {1, 1.0f}}},
      {1, 0, 30, {{1, 0.3f}, {0, 1.0f - 0.3f}}},
      {0, 1, 250, {{0, 1.0f}, {1, 0.0f}}},
      {1, 2, 30, {{1, 1.0f}}},
      {2, 0, 50, {}},
  };
  pmd::PmdModel m = model(0, 0);
  m.bones = {bone("a", 0xFFFF, {}), bone("b", 0, {})};
  for (const bind_case& c : cases) m.vertices.push_back(vertex({}, c.b0, c.b1, c.weight));
  // Morph 0 is the base morph and makes no mesh of its own; only "smile" becomes a second mesh to
  // be skinned.
  m.face_morphs.resize(2);
  m.face_morphs[1].name = "smile";
  datas.create_morph_shapes = true;
  build(m);

  for (const char* mesh_name : {"model/mesh", "model/smile"}) {
    SCOPED_TRACE(mesh_name);
    const kavri::mesh_data& mesh = *at(mesh_name).mesh;
    EXPECT_EQ(mesh.skin_enabled, true);
    // Binding is done once per mesh, not once per vertex.
    EXPECT_EQ(mesh.bind_skin_calls, 1);
    for (std::size_t v = 0; v < std::size(cases); ++v) {
      SCOPED_TRACE(v);
      const auto& binds = mesh.points[v].skin.binds;
      ASSERT_EQ(binds.size(), cases[v].binds.size());
      for (std::size_t b = 0; b < binds.size(); ++b) {
        EXPECT_EQ(binds[b]->bone, &scene.node_of(m.bones[static_cast<std::size_t>(cases[v].binds[b].first)].part));
        EXPECT_EQ(binds[b]->weight, cases[v].binds[b].second);
        // The bone has to be set on a bind before its weight, and the test host records a breach
        // of that order.
        EXPECT_FALSE(binds[b]->weight_before_bone);
      }
    }
  }
  // Bone indices past the end are handled quietly, unlike a bone whose joint is missing, which the
  // next test shows to be reported.
  EXPECT_TRUE(messages().empty());
}

TEST_F(pmd_build, a_failing_bone_is_passed_over_and_nothing_later_leans_on_a_missing_joint) {
  struct failure {
    const char* operation;
    // Tells whether the bone still has its joint after the failure. A refused creation leaves
    // none, while a setter that fails afterwards leaves a joint that later steps go on using.
    bool joint_made;
    kavri::fault_action action = kavri::fault_action::throw_host_error;
  };
  // Whatever the host raises, std::exception or not.
  for (const failure f : {failure{"scene_interface::create_bone_joint", false},
                          failure{"bone_joint_interface::set_initial_state", true},
                          failure{"scene_interface::create_bone_joint", false, kavri::fault_action::throw_foreign}}) {
    SCOPED_TRACE(f.operation);
    kavri::host host(with_morph_plugins());
    kavri::scene& s = kavri::scene_of(host);
    pmd::PmdModel m = model(0, 0);
    m.bones = {bone("a", 0xFFFF, {}), bone("b", 0, {0, 1, 0}), bone("c", 1, {0, 2, 0})};
    m.vertices = {vertex({}, 1, 0, 50), vertex({}, 0, 1, 50)};
    pmd::PmdIk ik;
    ik.ik_bone_index = 2;
    ik.target_bone_index = 1;
    ik.link_bone_index = {0};
    m.iks = {ik};
    // The fault strikes the second call of the operation, which belongs to "b". "a" is complete by
    // then and "c" still has to be made.
    host.gate().add_fault(fault_at(f.operation, 2, f.action));
    m.create(host.scene(), datas);

    EXPECT_EQ(m.bones[1].part != nullptr, f.joint_made);
    // The bracket must be closed on the failing path too, and exactly once: a missing close would
    // leave the depth above zero, a second one would count as unbalanced.
    EXPECT_EQ(s.creating_depth, 0);
    EXPECT_EQ(s.unbalanced_end_creating, 0);
    // When "b" has no joint, its son "c" goes straight to root. The build does not climb on to the
    // grandparent "a".
    EXPECT_NE(s.find(f.joint_made ? "model/root/a/b/c" : "model/root/c"), nullptr);
    // "b" is the end of the only chain, so without its joint there is nothing to append.
    EXPECT_EQ(s.ik().chains.size(), f.joint_made ? 1u : 0u);
    const kavri::mesh_data& mesh = *s.find("model/mesh")->mesh;
    // The two vertices name "b" once as first and once as second bone. Without its joint neither
    // is bound, not even to "a", and a single message covers both.
    EXPECT_EQ(mesh.points[0].skin.binds.size(), f.joint_made ? 2u : 0u);
    EXPECT_EQ(mesh.points[1].skin.binds.size(), f.joint_made ? 2u : 0u);
    EXPECT_EQ(host.message_texts(),
              f.joint_made ? std::vector<std::string>{} : std::vector<std::string>{"skin_setting error"});
    EXPECT_TRUE(ledger_balanced(host));
  }
}

TEST_F(pmd_build, a_host_failure_elsewhere_leaves_the_build_with_every_reference_released) {
  // Both kinds of morph output are switched on so that the build reaches the morph joint and shape
  // switch calls listed below.
  datas.make_vertex_morph_joints = true;
  datas.create_morph_shapes = true;
  for (const char* operation :
       {"polygon_mesh_class::append_point", "scene_interface::create_morph_joint", "shape_class::set_shape_switch",
        "scene_interface::create_master_surface", "bone_joint_interface::set_axis_limits",
        "ik_interface::append_ik_chain", "scene_interface::bind_skin"}) {
    SCOPED_TRACE(operation);
    kavri::host host(with_morph_plugins());
    // Each round has a fresh host, so the plug-in pointer set up for the fixture's host has to be
    // replaced by this host's own.
    datas.vertices_morph_base_plugin = host.peer(vertices_morph_base_uuid);
    pmd::PmdModel m = pmd_writer::sample_model();
    host.gate().add_fault(fault_at(operation));
    // These failures leave create() as exceptions. That includes set_axis_limits, although the
    // creation of a joint and its initial state are guarded in the test above. What must hold is
    // that references taken before the throw are given back.
    EXPECT_THROW(m.create(host.scene(), datas), kavri::injected_fault);
    EXPECT_TRUE(ledger_balanced(host));
  }
}

// A chain `depth` bones deep that turns at every bone, so that every product rounds, then a bone naming a
// later parent (it goes to "root") and that later bone as its son.
pmd::PmdModel turning_chain(int depth) {
  pmd::PmdModel m = model(3, 1);
  m.bones.clear();
  for (int i = 0; i < depth; ++i) {
    const float f = static_cast<float>(i);
    // Bone i hangs under bone i - 1 and points at bone i + 1. The last one gets tail 0, which
    // means none.
    m.bones.push_back(bone("b" + std::to_string(i), static_cast<std::uint16_t>(i == 0 ? 0xFFFF : i - 1),
                           {std::cos(0.7f * f) * (1 + 0.1f * f), 0.3f * f, std::sin(0.9f * f)},
                           static_cast<std::uint16_t>(i + 1 < depth ? i + 1 : 0)));
  }
  const auto d = static_cast<std::uint16_t>(depth);
  // The two extra bones name each other as parents. At depth 40, "early" is bone 40 with parent 41
  // and "late" is bone 41 with parent 40. "early" is made first, finds no joint at 41 and goes to
  // root, which breaks the circle.
  m.bones.push_back(bone("early", d + 1, {0.3f, 0.7f, 2.1f}, d + 1));
  m.bones.push_back(bone("late", d, {1.9f, -0.4f, 0.6f}, 1));
  return m;
}

TEST_F(pmd_build, placed_bones_match_a_walk_to_the_top_for_every_bone) {
  pmd::PmdModel m = turning_chain(40);
  build(m);
  EXPECT_EQ(son_names("model/root/early"), std::vector<std::string>{"late"});

  // The built matrices are copied out first, because placing the bones again overwrites them in
  // the scene.
  std::vector<qzsdk::mat4> built;
  for (const pmd::PmdBone& b : m.bones) built.push_back(scene.node_of(b.part).bone->matrix);
  // Placed again in file order, each from the whole chain of its parents' matrices.
  for (const pmd::PmdBone& b : m.bones) {
    const qz::vec3 head = to_host(b.head_position, scale_factor);
    // The tail rule of the build repeated: index 0 or one past the bones means no tail, given here
    // as a tail equal to the head.
    const qz::vec3 tail = b.tail_bone != 0 && b.tail_bone < m.bones.size()
                              ? to_host(m.bones[b.tail_bone].head_position, scale_factor)
                              : head;
    set_bone_matrix(b.part, head, tail);
  }
  for (std::size_t i = 0; i < m.bones.size(); ++i) {
    const qzsdk::mat4& again = scene.node_of(m.bones[i].part).bone->matrix;
    // A comparison of bytes, so a difference in the last bit counts. Any shortcut in the build has
    // to multiply in the same order as the walk to the top.
    EXPECT_EQ(std::memcmp(&built[i], &again, sizeof again), 0) << m.bones[i].name;
  }
}

TEST_F(pmd_build, a_deep_chain_asks_each_bone_matrix_once) {
  kavri::host_options o = with_morph_plugins();
  // Asking for each ancestor of each bone would take about 45,000 calls at this depth. The journal
  // is made large enough to hold that many, so the bound below would catch them.
  o.journal_capacity = 1 << 16;
  kavri::host deep(o);
  constexpr int depth = 300;
  pmd::PmdModel m = turning_chain(depth);
  m.create(deep.scene(), datas);
  const auto asked = deep.gate().journal_names("bone_joint_interface::get_matrix");
  EXPECT_LE(asked.size(), m.bones.size()) << "not once per ancestor of every bone";
  // Makes sure the chain was really built to its end; a build that stopped early would also ask
  // for few matrices.
  EXPECT_NE(kavri::scene_of(deep).find_named("b299"), nullptr);
}

TEST_F(pmd_build, a_model_read_from_its_file_bytes_builds_with_its_japanese_names) {
  pmd::PmdModel written = pmd_writer::sample_model();
  written.bones[1].name = "\x8D\xB6\x82\xD0\x82\xB4";  // the left knee, as the file holds it
  written.bones[2].name = "\x89\x45\x91\xAB";          // the right thigh
  auto* stream = h.open_file(pmd_writer::write(written), "/models/m/sample.pmd");
  // Leaves the stream away from its start, so loading cannot depend on where the caller left the
  // position.
  stream->seek(3);
  pmd::PmdModel m;
  // Load returns null on success.
  ASSERT_EQ(m.Load(stream), nullptr);
  build(m);

  const std::string knee = h.localise("knee_L"), thigh = h.localise("thigh.R");
  EXPECT_EQ(messages(),
            (std::vector<std::string>{"found :" + knee + " set limits", "found :" + thigh + " set limits"}));
  // The joint carries the host's localised text rather than the bytes of the file, so the name was
  // converted before the limits were looked up.
  EXPECT_EQ(scene.node_of(m.bones[1].part).name, knee);
  EXPECT_EQ(scene.node_of(m.bones[1].part).bone->axis_limits[2], (qz::vec2{-0.7f, 0.01f}));
  EXPECT_EQ(son_names("sample"), (std::vector<std::string>{"mesh", "root"}));
  EXPECT_EQ(scene.ik().chains.size(), 1u);
  EXPECT_EQ(scene.master_surfaces().size(), 2u);
  EXPECT_TRUE(ledger_balanced(h));
}

}  // namespace
