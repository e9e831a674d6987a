// The whole PMX build: root part and scale record, meshes, images, face groups, the bone passes and their
// stop, children lists, skin, the vertex-morph block, and what is left when a host call fails.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include "builder/pmx_bone.h"
#include "host/peers.h"
#include "physics/attribute_record.h"
#include "plugin/identifiers.h"
#include "tests/builder/pmx/pmx_build_test_support.h"
#include "tests/support/scene_builder.h"

namespace {

using builder_test::f32;
using builder_test::i32;
using builder_test::items_of;
using builder_test::v3;
using pmx_test::bone;
using pmx_test::material;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Runs the whole model build on small models and inspects what it leaves in the scene. A build
// opens a root part, makes the meshes, assigns faces to materials, makes the bones in up to two
// passes, then places and skins them and, if asked, adds the vertex-morph block before closing the
// root. A bone still unmade after the second pass ends the build early, so later results are
// missing and the root stays open. The build also writes joints, children lists and images back
// into the model record, which the tests read alongside the scene.
class pmx_model_build : public pmx_test::build_test {
 protected:
  // Three vertices, one triangle, a two-bone chain that skins vertex 1 to the second bone.
  static pmx::PmxModel chain_model() {
    pmx::PmxModel m = pmx_test::triangle_model();
    m.bones = {bone("root bone", {0, 0, 0}, -1), bone("tip", {0, 1, 0}, 0)};
    // The other two vertices stay on bone 0, so a bind on vertex 1 shows that the vertex's own
    // index was used.
    m.meshs.vertices[1].bone_index = {1};
    return m;
  }
  // The model is passed by reference because the build stores the shapes, meshes and surfaces it
  // makes in it.
  void build(pmx::PmxModel& m) { m.create(sdk(), datas); }
  // Index 0 is the base mesh; morph shapes are appended after it.
  kavri::shape_node& base(pmx::PmxModel& m) { return node(m.meshs.meshes.at(0)); }
  std::vector<int> groups(pmx::PmxModel& m) {
    std::vector<int> out;
    for (const kavri::mesh_face& f : base(m).mesh->faces) out.push_back(f.group);
    return out;
  }

  Datas datas = plain_options();
};

TEST_F(pmx_model_build, CompleteBuildOfASmallModel) {
  pmx::PmxModel m = chain_model();
  m.materials = {material("skin", 3)};
  build(m);

  kavri::shape_node* root = scene().find("model");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->part_type, qzsdk::part_type::plain);
  const kavri::attribute_record* scale = root->record(ormo_importer_uuid);
  ASSERT_NE(scale, nullptr);
  EXPECT_THAT(items_of(*scale), ElementsAre(f32(78.29f)));
  EXPECT_FALSE(scale->label.has_value());
  EXPECT_THAT(scale->identifiers,
              ElementsAre(ormo_importer_uuid, host_attribute_uuid, host_attribute_uuid, host_attribute_uuid));
  // Reading the record back through the plug-in's own function checks that writer and reader agree
  // on its layout.
  EXPECT_EQ(read_scale_record(*root->self), 78.29f);

  EXPECT_EQ(base(m).dad, root);
  EXPECT_EQ(base(m).name, "model");
  kavri::shape_node* tip = scene().find("model/root bone/tip");
  ASSERT_NE(tip, nullptr);
  // Limits are set by placement and not by creation, so their presence shows that the build got as
  // far as placing the bones.
  EXPECT_EQ(tip->bone->axis_limits[1], (qz::vec2{-0.7f, 0.7f})) << "placed";
  EXPECT_EQ(base(m).mesh->skin_enabled, true);
  EXPECT_EQ(base(m).mesh->bind_skin_calls, 1);
  ASSERT_EQ(base(m).mesh->points[1].skin.binds.size(), 1u);
  EXPECT_EQ(base(m).mesh->points[1].skin.binds[0]->bone, tip);
  EXPECT_THAT(groups(m), ElementsAre(0));
  EXPECT_EQ(scene().master_surfaces().size(), 1u);

  // The mesh is active after it is made; a completed build ends with the root selected instead.
  EXPECT_THAT(scene().active(), ElementsAre(root));
  EXPECT_THAT(scene().open_parts(), IsEmpty()) << "the root part is closed once";
  EXPECT_EQ(scene().unbalanced_end_parts, 0);
  EXPECT_EQ(scene().prepare_creation_calls, 1);
  EXPECT_THAT(h.message_texts(), IsEmpty());
  EXPECT_TRUE(ledger_balanced(h));
}

struct group_case {
  const char* label;
  // Index counts per material, not face counts: three indices make one face.
  std::vector<std::int32_t> counts;
  int faces;
  std::vector<int> groups;  // per face; -1 the host's default
};

class pmx_face_groups : public pmx_model_build, public ::testing::WithParamInterface<group_case> {};

TEST_P(pmx_face_groups, FacesGoToMaterialsInOrder) {
  pmx::PmxModel m = pmx_test::triangle_model();
  m.meshs.indices.clear();
  // The faces are all alike, since only their number and order decide which material they get.
  for (int f = 0; f < GetParam().faces; ++f) m.meshs.indices.insert(m.meshs.indices.end(), {0, 1, 2});
  for (std::int32_t c : GetParam().counts) m.materials.push_back(material("mat" + std::to_string(c), c));
  build(m);
  EXPECT_EQ(groups(m), GetParam().groups);
  // A material with no faces still gets a group. Group numbers thus stay equal to material
  // indices, which the loop below depends on.
  ASSERT_EQ(base(m).mesh->groups.size(), m.materials.size());
  for (std::size_t g = 0; g < m.materials.size(); ++g)
    EXPECT_EQ(base(m).mesh->groups[g].surface, &node(m.materials[g].surface));
  EXPECT_THAT(h.message_texts(), IsEmpty());
}

// Each material takes a third of its count in faces, in list order. For counts 0, 6 and 3,
// material 0 gets none, material 1 the first two faces and material 2 the third. A count of 2
// fills no face, faces left over keep the host's default, and a count beyond the last face is cut
// short without a message.
INSTANTIATE_TEST_SUITE_P(shares, pmx_face_groups,
                         ::testing::Values(group_case{"zero_first", {0, 6, 3}, 3, {1, 1, 2}},
                                           group_case{"below_three", {2, 3}, 2, {1, -1}},
                                           group_case{"fewer_than_faces", {3}, 3, {0, -1, -1}},
                                           group_case{"more_than_faces", {9, 3}, 2, {0, 0}},
                                           group_case{"no_materials", {}, 2, {-1, -1}}),
                         [](const auto& param_info) { return std::string(param_info.param.label); });

TEST_F(pmx_model_build, RefusedFaceGroupEndsTheAssignmentOnly) {
  pmx::PmxModel m = chain_model();
  m.meshs.indices = {0, 1, 2, 0, 1, 2, 0, 1, 2};
  m.materials = {material("a", 9)};
  // The second call is the one for face 1, so face 0 is already assigned when the host refuses.
  h.gate().add_fault(builder_test::fault_at("polygon_mesh_class::set_face_group", 2));
  build(m);
  EXPECT_THAT(groups(m), ElementsAre(0, -1, -1));
  // No call for face 2 at all: the loop stops at the refusal instead of skipping one face and
  // going on.
  EXPECT_EQ(base(m).mesh->faces[2].group_calls, 0);
  EXPECT_THAT(h.message_texts(), ElementsAre("out of oreder at:1"));
  EXPECT_NE(scene().find("model/root bone/tip"), nullptr) << "the build goes on";
}

// The first pass reports the child and makes the parent; the second makes the child and skips the
// finished parent. That is why the message appears once.
TEST_F(pmx_model_build, BoneBeforeItsParentIsMadeInTheSecondPass) {
  pmx::PmxModel m = pmx_test::triangle_model();
  m.bones = {bone("child", {0, 1, 0}, 1), bone("parent", {0, 0, 0}, -1)};
  build(m);
  EXPECT_THAT(h.message_texts(), ElementsAre("parent joint:1 is not created."));
  EXPECT_NE(scene().find("model/parent/child"), nullptr);
  EXPECT_THAT(scene().open_parts(), IsEmpty());
}

// Two passes cannot resolve this order. Pass one makes only c, pass two fails on a again because b
// comes after it, and then makes b. A third pass would be needed for a, and the build stops
// instead.
TEST_F(pmx_model_build, DeeperInversionStopsAfterTheBones) {
  pmx::PmxModel m = pmx_test::triangle_model();
  m.bones = {bone("a", {0, 2, 0}, 1), bone("b", {0, 1, 0}, 2), bone("c", {0, 0, 0}, -1)};
  // The plain options leave morph joints off, in which case a missing Morph part would say nothing
  // about the stop.
  datas.make_vertex_morph_joints = true;
  build(m);
  // Two messages come from the first pass and one from the second, when a still finds its parent
  // unmade.
  EXPECT_THAT(h.message_texts(), ElementsAre("parent joint:1 is not created.", "parent joint:2 is not created.",
                                             "parent joint:1 is not created."));
  EXPECT_EQ(m.bones[0].shape, nullptr);
  kavri::shape_node* c = scene().find("model/c");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->bone->matrix_calls, 0) << "no placement";
  EXPECT_FALSE(c->bone->axis_limits[0].has_value());
  EXPECT_FALSE(base(m).mesh->skin_enabled.has_value()) << "no skin";
  EXPECT_EQ(scene().find_named(text("Morph")), nullptr) << "no morph block";
  EXPECT_THAT(scene().open_parts(), ElementsAre(scene().find("model"))) << "no end_part";
  // The root is made active only at the end of a full build, so after the stop the selection is
  // still the base mesh.
  EXPECT_THAT(scene().active(), ElementsAre(&base(m)));
  EXPECT_TRUE(ledger_balanced(h)) << "the scale record is released on the stop";
}

// A children list is filled only for a bone whose own tail gives no direction: a zero offset, or a
// tail index outside the bone list. Those bones then aim at their first child.
TEST_F(pmx_model_build, ChildrenListsOfMissingAndZeroTails) {
  pmx::PmxModel m = pmx_test::triangle_model();
  // 0: zero offset; 3: tail index = bone count; 5: valid tail index; 7: non-zero offset.
  m.bones = {bone("zero", {0, 0, 0}, -1, {0, 0, 0}),
             bone("z1", {1, 0, 0}, 0),
             bone("z2", {2, 0, 0}, 0),
             bone("past", {0, 0, 0}, -1, {}, 0x0009),
             bone("p1", {0, 0, 2}, 3),
             bone("valid", {0, 0, 0}, -1, {}, 0x0009),
             bone("v1", {0, 3, 0}, 5),
             bone("offset", {0, 0, 0}, -1, {0, 1, 0}),
             bone("o1", {0, 4, 0}, 7)};
  // There are nine bones, so 9 is the first index past the end.
  m.bones[3].son_target_index = 9;
  m.bones[5].son_target_index = 6;
  build(m);
  EXPECT_THAT(m.bones[0].children, ElementsAre(1, 2));
  // The zero-offset bone is switched to the tail-index form. Its index is still -1, which is
  // invalid, so placement falls back to the first child.
  EXPECT_TRUE(m.bones[0].flag & 0x0001);
  EXPECT_EQ(m.bones[0].son_direction, (qz::vec3{1, 0, 0})) << "aimed at its first child";
  EXPECT_THAT(m.bones[3].children, ElementsAre(4));
  EXPECT_THAT(m.bones[5].children, IsEmpty());
  EXPECT_THAT(m.bones[7].children, IsEmpty());
  EXPECT_FALSE(m.bones[7].flag & 0x0001);
}

TEST_F(pmx_model_build, MorphShapesAreSkinnedLikeTheBase) {
  pmx::PmxModel m = chain_model();
  pmx::PmxMorph group;
  group.name = "group";
  group.type = 0;
  // The group morph between the two vertex morphs gets no mesh, so the mesh list cannot be indexed
  // by morph number: "b" is morph 2 and mesh 2 only because the base takes index 0.
  m.morphs = {pmx_test::vertex_morph("a", {{1, {0, 1, 0}}}), group, pmx_test::vertex_morph("b", {})};
  datas.create_morph_shapes = true;
  build(m);
  ASSERT_EQ(m.meshs.meshes.size(), 3u);
  EXPECT_EQ(node(m.meshs.meshes[1]).name, "a");
  EXPECT_EQ(node(m.meshs.meshes[2]).name, "b");
  for (qzsdk::polygon_mesh_class* mesh : m.meshs.meshes) {
    const kavri::mesh_data& d = *node(mesh).mesh;
    // Each mesh, base or morph copy, is bound once and on its own; the copies do not take over the
    // skin of the base.
    EXPECT_EQ(d.bind_skin_calls, 1);
    ASSERT_EQ(d.points[1].skin.binds.size(), 1u);
    EXPECT_EQ(d.points[1].skin.binds[0]->bone, &node(m.bones[1].shape));
  }
  EXPECT_TRUE(ledger_balanced(h));
}

class pmx_morph_joints : public pmx_model_build {
 protected:
  // Sets up a second host with both morph plug-ins installed, since the fixture's own host is
  // already constructed without them. Tests on this fixture have to build into peers and not call
  // build, which uses h.
  pmx_morph_joints() {
    kavri::host_options o = test_options();
    o.installed_plugins = {vertices_morph_base_uuid, vertices_morph_joint_uuid};
    peers = std::make_unique<kavri::host>(o);
    datas.make_vertex_morph_joints = true;
    // The options carry pointers to plug-ins of the peers host, so they are of use only with a
    // model built into that host.
    datas.vertices_morph_base_plugin = peers->peer(vertices_morph_base_uuid);
    datas.vertices_morph_joint_plugin = peers->peer(vertices_morph_joint_uuid);
  }
  kavri::scene& peer_scene() { return kavri::scene_of(*peers); }
  // Collected in the order the scene is walked, which the tests match against the order of the
  // morphs.
  std::vector<kavri::shape_node*> morph_joints() {
    std::vector<kavri::shape_node*> out;
    for (kavri::shape_node* s : peer_scene().walk())
      if (s->part_type == qzsdk::part_type::morph) out.push_back(s);
    return out;
  }
  // The block may use a temporary part, which is recognised by never having been given a name.
  bool has_unnamed_part() {
    for (kavri::shape_node* s : peer_scene().walk())
      if (!s->named) return true;
    return false;
  }
  std::unique_ptr<kavri::host> peers;
};

TEST_F(pmx_morph_joints, OneJointPerVertexMorphWithPointsOfTheBaseOnly) {
  // The build reads this global factor, so it is set before create. The base fixture puts the
  // default back after the test.
  scale_factor = 10.0f;
  pmx::PmxModel m = chain_model();
  m.morphs = {
      pmx_test::vertex_morph("first", {{2, {0, 0.5f, 1}}, {3, {1, 1, 1}}, {-1, {1, 1, 1}}, {0, {1, 0, 0}}}),
      pmx_test::vertex_morph("second", {})};
  m.create(peers->scene(), datas);

  kavri::shape_node* morph_part = peer_scene().find_named(peers->localise("Morph"));
  ASSERT_NE(morph_part, nullptr);
  const auto joints = morph_joints();
  ASSERT_EQ(joints.size(), 2u);
  EXPECT_EQ(joints[0]->name, "first");
  EXPECT_EQ(joints[1]->name, "second");
  EXPECT_EQ(joints[0]->dad, morph_part) << "the first joint stays where it was made";
  const kavri::attribute_record* first = joints[0]->record(vertices_morph_joint_uuid);
  ASSERT_NE(first, nullptr);
  // Of four offsets only those for vertices 2 and 0 are kept, in their listed order, because 3
  // equals the vertex count and -1 is negative. The second number is the count after that
  // selection, 2. Each offset is scaled by 10 with z negated: (0, 0.5, 1) becomes (0, 5, -10).
  EXPECT_THAT(items_of(*first), ElementsAre(i32(0), i32(2), i32(2), v3(0, 5, -10), i32(0), v3(10, 0, 0)));
  // A morph without offsets still gets its joint, with a count of 0 and nothing after it.
  EXPECT_THAT(items_of(*joints[1]->record(vertices_morph_joint_uuid)), ElementsAre(i32(0), i32(0)));
  qzsdk::polygon_mesh_class* base_mesh = m.meshs.meshes[0];
  // The base mesh is registered once, however many morph joints refer to it.
  EXPECT_THAT(peers->peer(vertices_morph_base_uuid)->morph_bases(), ElementsAre(base_mesh));
  EXPECT_THAT(joints[0]->linked(vertices_morph_base_uuid), ElementsAre(&peer_scene().node_of(base_mesh)));
  EXPECT_FALSE(has_unnamed_part()) << "the temporary part is removed";
  EXPECT_THAT(peer_scene().active(), ElementsAre(peer_scene().find("model")));
  EXPECT_TRUE(ledger_balanced(*peers));
}

// The Morph part depends on the option alone. With no bones there is also no first bone to look
// at, so the block has to cope with an empty list.
TEST_F(pmx_morph_joints, MorphPartEvenWithoutMorphsAndWithoutBones) {
  pmx::PmxModel m = pmx_test::triangle_model();
  m.create(peers->scene(), datas);
  EXPECT_NE(peer_scene().find_named(peers->localise("Morph")), nullptr);
  EXPECT_THAT(morph_joints(), IsEmpty());
  EXPECT_FALSE(has_unnamed_part());
  EXPECT_EQ(peer_scene().calls_on_removed, 0) << "no temporary part was made and removed";
  EXPECT_TRUE(ledger_balanced(*peers));
}

TEST_F(pmx_morph_joints, NoTemporaryPartWhenTheFirstBoneIsFlagged) {
  // The first bone's joint exists already and carries the shape flag: the block needs no part of its own.
  kavri_test::scene_builder pb(*peers);
  kavri::shape_node& flagged = pb.bone_joint("flagged", {0, 0, 0});
  flagged.shape_flag = true;
  pmx::PmxModel m = chain_model();
  // With its shape already set, this bone is skipped by create, so the flagged joint stays in use
  // and "tip" is made under it.
  m.bones[0].shape = flagged.self;
  m.morphs = {pmx_test::vertex_morph("first", {{0, {1, 0, 0}}})};
  m.create(peers->scene(), datas);

  ASSERT_EQ(morph_joints().size(), 1u);
  EXPECT_FALSE(has_unnamed_part());
  // The journal is checked as well, because a part that was made and removed again would leave no
  // trace in the scene.
  EXPECT_THAT(peers->gate().journal_names("shape_class::remove"), IsEmpty())
      << "no temporary part was made and removed";
  EXPECT_TRUE(ledger_balanced(*peers));
}

TEST_F(pmx_model_build, ImagesLoadFromTheModelDirectory) {
  pmx::PmxModel m = chain_model();
  m.images.resize(2);
  m.images[0].name = "tex.bmp";
  m.images[1].name = "missing.png";
  m.materials = {material("textured", 3)};
  m.materials[0].texture_index = 0;
  m.materials[0].sphere_index = 1;
  // The file name is appended directly, so the directory has to end with its separator.
  datas.model_directory = "/models/a/";
  // Returns null for the second path, which stands for an image that cannot be loaded. The build
  // must carry on with it.
  h.set_image_loader([this](const char* path) -> qzsdk::image_interface* {
    return std::string(path) == "/models/a/tex.bmp" ? builder_test::hand_out_image(h, path) : nullptr;
  });
  build(m);
  EXPECT_THAT(h.image_paths_asked(), ElementsAre("/models/a/tex.bmp", "/models/a/missing.png"));
  ASSERT_NE(m.images[0].image, nullptr);
  EXPECT_EQ(static_cast<kavri::image_object*>(m.images[0].image)->prepare_calls, 1);
  EXPECT_EQ(m.images[1].image, nullptr);
  const kavri::surface_data& surface = *node(m.materials[0].surface).surface;
  // Two layers, for the texture and for the sphere image. The second is made and assigned although
  // its image is null.
  ASSERT_EQ(surface.layers.size(), 2u);
  EXPECT_EQ(surface.layers[0].image, m.images[0].image);
  EXPECT_TRUE(surface.layers[1].image_set);
  EXPECT_EQ(surface.layers[1].image, nullptr);
  // The image records hold the host images, so they have to go before the ledger is compared.
  m.images.clear();
  EXPECT_TRUE(ledger_balanced(h)) << "the record's images are released with it";
}

// Unlike a failure while a bone is created, which is reported and retried, this one leaves create
// as an exception. Interfaces held at that moment must still be released on the way out.
TEST_F(pmx_model_build, FailingHostCallLeavesTheLedgerBalanced) {
  pmx::PmxModel m = chain_model();
  h.gate().add_fault(builder_test::fault_at("scene_interface::bind_skin"));
  EXPECT_THROW(build(m), kavri::injected_fault);
  EXPECT_NE(scene().find("model/root bone/tip"), nullptr) << "what was made stays";
  EXPECT_TRUE(ledger_balanced(h));
}

}  // namespace

namespace {

// Bones in a chain with turns, one listed before its parent, so that a parent is placed after its child.
pmx::PmxModel crooked_chain() {
  pmx::PmxModel m = pmx_test::triangle_model();
  // Index 1 is the top of the chain, with 0 under it, then 2, then 3. The tails point in different
  // directions, so each joint gets a turn that its descendants have to take into account.
  m.bones = {bone("c", {1, 2, 0}, 1, {0, 1, 1}), bone("p", {1, 1, 0}, -1, {1, 0, 0}), bone("g", {1, 3, 1}, 0),
             bone("h", {2, 3, 1}, 2, {0, 0, -1})};
  return m;
}

// Compares a build that shares one cache over all bones with placement that starts an empty cache
// for each. Because c is placed before its parent p, a matrix kept for p could be out of date once
// p is placed itself; g and h come later and are compared too.
TEST_F(pmx_model_build, KeptParentMatricesGiveTheSameBonesAsAFreshWalk) {
  pmx::PmxModel built = crooked_chain();
  build(built);

  kavri::host other(test_options());
  pmx::PmxModel placed = crooked_chain();
  qzsdk::polygon_mesh_class* mesh = builder_test::add_mesh(other, "mesh");
  const float factor = default_scale_factor;
  // Two passes, as in a real build: the first makes only p, because c comes before it and g and h
  // hang below c. The second makes those three in order.
  for (pmx::PmxBone& b : placed.bones) b.create(other.scene(), placed.bones, false, false, *mesh, factor);
  for (pmx::PmxBone& b : placed.bones) b.create(other.scene(), placed.bones, false, false, *mesh, factor);
  for (pmx::PmxBone& b : placed.bones) {
    bone_world_cache fresh;  // each from scratch
    pmx::place_bone(b, other.scene(), placed.bones, datas, factor, fresh);
  }

  for (std::size_t i = 0; i < built.bones.size(); ++i) {
    const qzsdk::mat4& a = node(built.bones[i].shape).bone->matrix;
    const qzsdk::mat4& b = kavri::scene_of(other).node_of(placed.bones[i].shape).bone->matrix;
    // Compared bit by bit, so even a different rounding or a zero with the other sign counts as a
    // difference.
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << built.bones[i].name;
  }
}

TEST_F(pmx_model_build, DeepChainAsksEachMatrixOnce) {
  kavri::host_options o = test_options();
  // Room for 65536 entries, so the calls of a 300-bone build are meant to fit in the journal that
  // is counted below.
  o.journal_capacity = 1 << 16;
  kavri::host deep(o);
  pmx::PmxModel m = pmx_test::triangle_model();
  constexpr int depth = 300;
  for (int i = 0; i < depth; ++i)
    m.bones.push_back(bone("b" + std::to_string(i), {0, static_cast<float>(i), 0}, i - 1));
  m.create(deep.scene(), datas);
  const auto asked = deep.gate().journal_names("bone_joint_interface::get_matrix");
  // Walking up from each bone would ask 0 + 1 + ... + 299 = 44850 times. With the cache the limit
  // is one call per bone, 300.
  EXPECT_LE(asked.size(), static_cast<std::size_t>(depth)) << "not once per ancestor of every bone";
  // Guards the count above: a build that stopped early would also ask for few matrices.
  EXPECT_NE(kavri::scene_of(deep).find_named("b299"), nullptr);
}

}  // namespace
