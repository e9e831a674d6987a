// The PMX meshes: points in host units, faces from the index list, UVs per corner, morph copies, and the
// skin binds of every weight type.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "builder/model_steps.h"
#include "tests/builder/pmx/pmx_build_test_support.h"
#include "tests/support/scene_builder.h"

namespace {

using pmx_test::build_test;
using pmx_test::vertex;
using ::testing::ElementsAre;

// Checks how a PMX mesh record becomes host meshes and how one vertex is bound to bone joints.
// Vertices are first packed into scaled points and UVs, then Create builds a mesh from them and
// appends it to the record's list, moving points when a morph is passed. The base mesh therefore
// comes first in that list and morph copies follow it. Skin binding is tested apart from this, on
// a single point with joints made by hand.
class pmx_mesh : public build_test {
 protected:
  // As the model builder makes each mesh: from the vertices packed with the same factor.
  void create(pmx::PmxMeshs& meshs, bool english, pmx::PmxMorph* morph, float factor) {
    // Packing uses the same factor as Create, because Create applies the factor to morph offsets
    // itself; two different values would move morph points by the wrong distance.
    const model_build::packed_vertices packed =
        model_build::pack_vertices(meshs.vertices, &pmx::PmxVertex::pos, factor);
    meshs.Create(sdk(), english, morph, factor, packed.points, packed.uvs);
  }
};

// With no vertices and no faces the mesh still has to be opened, finished once and made active, so
// that later steps find an entry at index 0.
TEST_F(pmx_mesh, EmptyModelStillGetsItsMeshActive) {
  pmx::PmxMeshs meshs;
  meshs.name = "empty";
  create(meshs, false, nullptr, default_scale_factor);
  ASSERT_EQ(meshs.meshes.size(), 1u);
  kavri::shape_node& mesh = node(meshs.meshes[0]);
  EXPECT_EQ(mesh.name, "empty");
  EXPECT_TRUE(mesh.mesh->points.empty());
  EXPECT_TRUE(mesh.mesh->faces.empty());
  EXPECT_THAT(scene().active(), ElementsAre(&mesh));
  EXPECT_EQ(scene().creating_depth, 0);
  EXPECT_EQ(mesh.mesh->finish_calls, 1);
  EXPECT_FALSE(mesh.mesh->building);
}

TEST_F(pmx_mesh, PointsFacesAndCornerUvs) {
  pmx::PmxMeshs meshs;
  meshs.name = "m";
  meshs.e_name = "m_en";
  meshs.vertices = {vertex({1, 2, 3}, 0.25f, 0.75f), vertex({4, 5, 6}, 0.5f, 0.125f), vertex({7, 8, 9}, 1, 0),
                    vertex({0, 0, -1}, 0, 1)};
  // Seven indices: the seventh makes no face.
  meshs.indices = {0, 1, 2, 3, 2, 1, 0};
  create(meshs, true, nullptr, 2.0f);

  kavri::shape_node& mesh = node(meshs.meshes.at(0));
  EXPECT_EQ(mesh.name, "m_en");
  ASSERT_EQ(mesh.mesh->points.size(), 4u);
  // Points are scaled by 2 with z negated: (1, 2, 3) becomes (2, 4, -6), and z -1 below becomes 2.
  EXPECT_EQ(mesh.mesh->points[0].position, (qz::vec3{2, 4, -6}));
  EXPECT_EQ(mesh.mesh->points[3].position, (qz::vec3{0, 0, 2}));
  ASSERT_EQ(mesh.mesh->faces.size(), 2u);
  // Corners keep the order of the index list, although z changes sign.
  EXPECT_THAT(mesh.mesh->faces[1].points, ElementsAre(3, 2, 1));
  const kavri::corner_uvs& uv = mesh.mesh->faces[0].uv;
  // UVs are copied as they are: v stays 0.75 and is not turned into 0.25.
  EXPECT_EQ(uv[0], (qz::vec2{0.25f, 0.75f}));
  EXPECT_EQ(uv[1], (qz::vec2{0.5f, 0.125f}));
  // UVs follow the vertex index, not the corner number: the first corner of face 1 is vertex 3,
  // whose UV is (0, 1).
  EXPECT_EQ(mesh.mesh->faces[1].uv[0], (qz::vec2{0, 1}));
  EXPECT_EQ(mesh.mesh->prepare_uv_1_calls, 1);
  EXPECT_EQ(mesh.mesh->prepare_uv_2_calls, 1);
}

TEST_F(pmx_mesh, MorphCopyMovesOnlyNamedPointsAndAddsRepeats) {
  pmx::PmxMeshs meshs;
  meshs.name = "base";
  meshs.vertices = {vertex({0, 0, 0}), vertex({1, 0, 0}), vertex({0, 1, 0})};
  meshs.indices = {0, 1, 2};
  pmx::PmxMorph morph =
      pmx_test::vertex_morph("smile", {{1, {0.5f, 0, 0.25f}}, {1, {0.5f, 0, 0}}, {3, {9, 9, 9}}, {-1, {9, 9, 9}}});
  morph.e_name = "smile_en";
  create(meshs, false, nullptr, 10.0f);
  create(meshs, false, &morph, 10.0f);

  ASSERT_EQ(meshs.meshes.size(), 2u);
  kavri::shape_node& copy = node(meshs.meshes[1]);
  EXPECT_EQ(copy.name, "smile");
  EXPECT_THAT(scene().active(), ElementsAre(&copy));
  ASSERT_EQ(copy.mesh->points.size(), 3u);
  EXPECT_EQ(copy.mesh->points[0].position, (qz::vec3{0, 0, 0}));
  // In x, 1 plus 0.5 plus 0.5 is 2, times 10 gives 20. In z, 0.25 times 10 is negated to -2.5.
  EXPECT_EQ(copy.mesh->points[1].position, (qz::vec3{20, 0, -2.5f}));
  EXPECT_EQ(copy.mesh->points[2].position, (qz::vec3{0, 10, 0}));
  EXPECT_THAT(copy.mesh->faces[0].points, ElementsAre(0, 1, 2));
  EXPECT_EQ(node(meshs.meshes[0]).mesh->points[1].position, (qz::vec3{10, 0, 0})) << "the base stays";
}

// The binds that one vertex gets: (bone joint index or -1, weight), in order.
struct skin_case {
  const char* label;
  std::uint8_t type;
  std::vector<std::int32_t> bones;
  // May be shorter than the bone list: one weight for the two-bone types, none for a single bone.
  std::vector<float> weights;
  std::vector<std::pair<int, float>> binds;
};

class pmx_skin : public build_test, public ::testing::WithParamInterface<skin_case> {};

TEST_P(pmx_skin, BindsByWeightType) {
  const skin_case& c = GetParam();
  // Three bones with joints made outside the plug-in.
  kavri_test::scene_builder b(h);
  std::vector<pmx::PmxBone> bones(3);
  std::vector<kavri::shape_node*> joints;
  for (int i = 0; i < 3; ++i) {
    joints.push_back(&b.bone_joint("b" + std::to_string(i), {0, 0, 0}));
    // set_skin finds a joint through the bone's shape, so linking the shapes by hand is enough and
    // create is not needed.
    bones[static_cast<std::size_t>(i)].shape = joints.back()->self;
  }
  pmx::PmxVertex v = vertex({0, 0, 0});
  v.skinning_type = c.type;
  v.bone_index = c.bones;
  v.weight = c.weights;
  kavri::shape_node& mesh = b.mesh("mesh", {{0, 0, 0}}, {});
  v.set_skin(*static_cast<qzsdk::polygon_mesh_class*>(mesh.self)->get_vertex(0)->get_skin(), bones);

  std::vector<std::pair<int, float>> got;
  for (const kavri::point_bind& bind : mesh.mesh->points[0].skin.binds) {
    // A bind to a joint outside the list keeps -1, which no expected bind uses, so it fails the
    // comparison.
    int index = -1;
    for (std::size_t j = 0; j < joints.size(); ++j)
      if (bind->bone == joints[j]) index = static_cast<int>(j);
    got.emplace_back(index, bind->weight);
    // The bone of a bind has to be set before its weight.
    EXPECT_FALSE(bind->weight_before_bone);
  }
  // Weights are compared exactly. This works because the table writes the second weight as the
  // same float expression, 1.0f - 0.3f.
  EXPECT_EQ(got, c.binds);
}

// A dropped slot does not change the others: with bone 3 out of range, bone 0 keeps 1 - 0.4 and is
// not raised to 1. Slots with weight 0 and repeated bones still get their own bind, as "bdef4"
// shows with bone 0 bound twice.
INSTANTIATE_TEST_SUITE_P(
    types, pmx_skin,
    ::testing::Values(
        skin_case{"bdef1", 0, {2}, {}, {{2, 1.0f}}},
        skin_case{"bdef2", 1, {0, 1}, {0.3f}, {{0, 0.3f}, {1, 1.0f - 0.3f}}},
        skin_case{"sdef", 3, {1, 2}, {0.3f}, {{1, 0.3f}, {2, 1.0f - 0.3f}}},
        skin_case{"bdef4", 2, {0, 1, 2, 0}, {0.5f, 0.5f, 0, 0}, {{0, 0.5f}, {1, 0.5f}, {2, 0}, {0, 0}}},
        skin_case{"qdef", 4, {2, 1, 0, 2}, {0.1f, 0.2f, 0.3f, 0.4f}, {{2, 0.1f}, {1, 0.2f}, {0, 0.3f}, {2, 0.4f}}},
        // Unused slots hold -1: no bind for them, the other weights kept in their slots' order.
        skin_case{"bdef4_none", 2, {-1, 1, -1, 2}, {0, 0.75f, 0, 0.25f}, {{1, 0.75f}, {2, 0.25f}}},
        skin_case{"bdef2_out_of_range", 1, {3, 0}, {0.4f}, {{0, 1.0f - 0.4f}}},
        skin_case{"bdef1_negative", 0, {-1}, {}, {}}, skin_case{"unknown_type", 5, {0}, {}, {}}),
    [](const auto& param_info) { return std::string(param_info.param.label); });

}  // namespace
