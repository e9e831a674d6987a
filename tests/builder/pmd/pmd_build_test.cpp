// The PMD build's frame and geometry: the model root with its scale record, the mesh and its UVs, the vertex
// morphs as joints and as shapes, the master surfaces and the face groups.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/builder/pmd/pmd_build_fixture.h"

namespace {

using namespace pmd_build_test;

TEST_F(pmd_build, builds_the_model_root_mesh_and_uvs_in_host_units) {
  pmd::PmdModel m = model(3, 1);
  m.face_indices.push_back(2);  // a stray index makes no face
  build(m);

  EXPECT_EQ(son_names(""), std::vector<std::string>{"model"});
  EXPECT_EQ(son_names("model"), (std::vector<std::string>{"mesh", "root"}));
  EXPECT_EQ(son_names("model/root"), std::vector<std::string>{"base"});
  kavri::shape_node& root = at("model");
  const kavri::attribute_record* scale = root.record(ormo_importer_uuid);
  ASSERT_NE(scale, nullptr);
  // The scale factor is stored on the model root as a single float.
  EXPECT_EQ(items_of(*scale), std::vector<item>{f32(2.0f)});

  const kavri::mesh_data& mesh = *at("model/mesh").mesh;
  ASSERT_EQ(mesh.points.size(), 3u);
  // Vertex 1 lies at (1, 2, 3) in the file; doubled and mirrored in z it becomes (2, 4, -6).
  EXPECT_EQ(mesh.points[1].position, (qz::vec3{2, 4, -6}));
  EXPECT_EQ(mesh.points[2].position, (qz::vec3{4, 8, -12}));
  ASSERT_EQ(mesh.faces.size(), 1u);
  EXPECT_EQ(mesh.faces[0].points, (std::array<int, 3>{0, 1, 2}));
  for (int k = 0; k < 3; ++k) {
    // UVs come from the file's vertex and are neither scaled nor flipped: vertex 1 keeps (1/8,
    // 2/8).
    EXPECT_EQ(mesh.faces[0].uv[static_cast<std::size_t>(k)], (qz::vec2{k / 8.0f, 2 * k / 8.0f}));
  }
  EXPECT_FALSE(mesh.building);
  EXPECT_EQ(mesh.finish_calls, 1);
  EXPECT_EQ(mesh.prepare_uv_1_calls, 1);
  EXPECT_EQ(mesh.prepare_uv_2_calls, 1);

  // No part is closed; the model root is active at the end; every creation bracket is closed.
  EXPECT_EQ(scene.open_parts(), (std::vector<kavri::shape_node*>{&root, &at("model/root")}));
  EXPECT_EQ(scene.active(), std::vector<kavri::shape_node*>{&root});
  EXPECT_EQ(scene.creating_depth, 0);
  EXPECT_EQ(scene.prepare_creation_calls, 1);
  EXPECT_TRUE(messages().empty());
  EXPECT_TRUE(ledger_balanced(h));
}

TEST_F(pmd_build, the_english_switch_names_model_bones_and_morphs_but_not_surfaces) {
  pmd::PmdModel m = model(3, 1);
  m.materials = {material(3)};
  // The first morph is the base morph, so only the second gives a shape whose name can be checked.
  m.face_morphs.resize(2);
  m.face_morphs[1].name = "smile";
  m.face_morphs[1].e_name = "smile_en";
  datas.use_english_names = true;
  datas.create_morph_shapes = true;
  build(m);
  EXPECT_EQ(son_names("model_en"), (std::vector<std::string>{"mesh", "root", "smile_en"}));
  EXPECT_EQ(son_names("model_en/root"), std::vector<std::string>{"base_en"});
  // The name is a fixed Japanese word followed by the material's index, whichever language is
  // chosen. The literal is split because a digit right after the last hex escape would be read as
  // part of it.
  EXPECT_EQ(scene.master_surfaces().at(0)->name,
            "\xE6\x9D\x90\xE8\xB3\xAA"
            "0");
}

// 13 vertices; the base morph names vertices 3, 5, 9, 12 and 7; "smile" lists its entries out of vertex
// order, with two indices outside the base morph and a vertex named twice; "empty" has no entries.
pmd::PmdModel morph_model() {
  pmd::PmdModel m = model(13, 2);
  pmd::PmdFace base;
  // An entry of a later morph is an index into this list, not a vertex number: entry 0 means
  // vertex 3, entry 1 vertex 5, and so on.
  for (int v : {3, 5, 9, 12, 7}) base.vertices.emplace_back(v, qz::vec3{});
  pmd::PmdFace smile;
  smile.name = "smile";
  // With five base entries, index 5 is just past the end and -1 is below the start, so both are
  // dropped. The entries 1, 2, 0 and 3 reach vertices 5, 9, 3 and 12. Vertex 5 is named again by
  // the last entry, whose (7, 7, 7) must not replace the first offset.
  smile.vertices = {{1, {0.5f, 0, 0}}, {2, {0, 1, 0}}, {5, {9, 9, 9}}, {0, {0, 0, 1}},
                    {-1, {9, 9, 9}},   {3, {1, 1, 1}}, {1, {7, 7, 7}}};
  pmd::PmdFace empty;
  empty.name = "empty";
  m.face_morphs = {base, smile, empty};
  return m;
}

TEST_F(pmd_build, morph_joints_take_every_usable_entry_in_vertex_order) {
  pmd::PmdModel m = morph_model();
  datas.make_vertex_morph_joints = true;
  build(m);

  kavri::shape_node& mesh = at("model/mesh");
  EXPECT_EQ(h.peer(vertices_morph_base_uuid)->morph_bases(),
            std::vector<qzsdk::polygon_mesh_class*>{qzsdk::as_polygon_mesh(mesh.self)});
  const std::string morph_part = h.localise("Morph");
  EXPECT_EQ(son_names("model"), (std::vector<std::string>{"mesh", "root", morph_part}));
  EXPECT_EQ(son_names("model/" + morph_part), (std::vector<std::string>{"smile", "empty"}));

  kavri::shape_node& smile = at("model/" + morph_part + "/smile");
  // After a leading zero come the number of usable entries and then pairs of vertex and offset,
  // sorted by vertex. Offsets are converted like positions: (0.5, 0, 0) on vertex 5 becomes (1, 0,
  // 0) and (0, 0, 1) on vertex 3 becomes (0, 0, -2).
  EXPECT_EQ(items_of(*smile.record(vertices_morph_joint_uuid)),
            (std::vector<item>{i32(0), i32(4), i32(3), v3(0, 0, -2), i32(5), v3(1, 0, 0), i32(9), v3(0, 2, 0),
                               i32(12), v3(2, 2, -2)}));
  // The joint has to be linked to the mesh it deforms as well as hold the offsets.
  EXPECT_EQ(smile.linked(vertices_morph_base_uuid), std::vector<kavri::shape_node*>{&mesh});
  // A morph without entries still gets its joint, with a count of zero.
  EXPECT_EQ(items_of(*at("model/" + morph_part + "/empty").record(vertices_morph_joint_uuid)),
            (std::vector<item>{i32(0), i32(0)}));
  EXPECT_TRUE(messages().empty());
  EXPECT_TRUE(ledger_balanced(h));
}

TEST_F(pmd_build, morph_shapes_are_hidden_copies_of_the_mesh_with_the_entries_applied) {
  pmd::PmdModel m = morph_model();
  datas.create_morph_shapes = true;
  build(m);

  EXPECT_EQ(son_names("model"), (std::vector<std::string>{"mesh", "root", "smile", "empty"}));
  const kavri::mesh_data& mesh = *at("model/mesh").mesh;
  for (const char* name : {"smile", "empty"}) {
    SCOPED_TRACE(name);
    kavri::shape_node& shape = at(std::string("model/") + name);
    EXPECT_FALSE(shape.visible);
    EXPECT_EQ(shape.switch_value, false);
    const kavri::mesh_data& morph = *shape.mesh;
    ASSERT_EQ(morph.points.size(), 13u);
    ASSERT_EQ(morph.faces.size(), 2u);
    // The faces are repeated so that the copy has the mesh's topology, but it gets no UVs, and the
    // UV preparation is never called for it.
    EXPECT_EQ(morph.faces[1].points, mesh.faces[1].points);
    EXPECT_FALSE(morph.faces[0].uv[0]);
    EXPECT_EQ(morph.prepare_uv_1_calls, 0);
    for (std::size_t v = 0; v < 13; ++v) {
      // Each copy starts from the built mesh, so offsets are added to positions already in host
      // units. "empty" has to match the mesh everywhere.
      qz::vec3 expected = mesh.points[v].position;
      if (std::string(name) == "smile") {
        if (v == 3) expected += {0, 0, -2};
        if (v == 5) expected += {1, 0, 0};
        if (v == 9) expected += {0, 2, 0};
        if (v == 12) expected += {2, 2, -2};
      }
      EXPECT_EQ(morph.points[v].position, expected) << "vertex " << v;
    }
  }
  // Registering the mesh as a morph base belongs to the joint output, which is off here.
  EXPECT_TRUE(h.peer(vertices_morph_base_uuid)->morph_bases().empty());
  EXPECT_TRUE(ledger_balanced(h));
}

TEST_F(pmd_build, without_face_morphs_or_with_only_the_base_morph_nothing_morphs) {
  datas.make_vertex_morph_joints = true;
  datas.create_morph_shapes = true;
  pmd::PmdModel none = model(3, 1);
  build(none);
  EXPECT_EQ(son_names("model"), (std::vector<std::string>{"mesh", "root"}));
  EXPECT_TRUE(h.peer(vertices_morph_base_uuid)->morph_bases().empty());

  // A second host keeps the first model out of the scene that is examined next.
  kavri::host h2(with_morph_plugins());
  pmd::PmdModel base_only = model(3, 1);
  base_only.header.name = "base_only";
  base_only.face_morphs.resize(1);
  // One entry in the base morph and no other morph: the mesh is still registered as a base and the
  // morph part still made, but it stays empty and no shape is added.
  base_only.face_morphs[0].vertices = {{0, {}}};
  // The build must register the mesh with the plug-in of the host it runs on.
  datas.vertices_morph_base_plugin = h2.peer(vertices_morph_base_uuid);
  base_only.create(h2.scene(), datas);
  EXPECT_EQ(h2.peer(vertices_morph_base_uuid)->morph_bases().size(), 1u);
  kavri::shape_node* morph_part = kavri::scene_of(h2).find("base_only/" + h2.localise("Morph"));
  ASSERT_NE(morph_part, nullptr);
  EXPECT_TRUE(morph_part->sons().empty());
  EXPECT_EQ(kavri::scene_of(h2).find("base_only")->sons().size(), 3u);  // mesh, root, the morph part
  EXPECT_TRUE(ledger_balanced(h2));
}

// Index counts of the materials in file order, the number of triangles, and the material each
// triangle should end up with.
struct face_group_case {
  std::vector<std::uint32_t> index_counts;
  int faces;
  std::vector<int> groups;  // per face; -1: no call
};

TEST_F(pmd_build, faces_go_to_the_materials_in_order_by_their_shares) {
  // A material takes a third of its index count in faces, rounded down. In the first row that is
  // 1, 0, 2 and 1, which leaves the fifth face without a call. In the last row the count of 2
  // gives no face and its remainder is not carried over, so 2 + 4 assigns one face, not two.
  const face_group_case cases[] = {
      {{3, 0, 6, 5}, 5, {0, 2, 2, 3, -1}},
      {{0, 3}, 1, {1}},
      {{3, 0}, 2, {0, -1}},
      {{2, 4}, 3, {1, -1, -1}},
  };
  for (const face_group_case& c : cases) {
    kavri::host host(with_morph_plugins());
    pmd::PmdModel m = model(3, c.faces);
    for (std::uint32_t count : c.index_counts) m.materials.push_back(material(count));
    m.create(host.scene(), datas);

    kavri::scene& s = kavri::scene_of(host);
    const kavri::mesh_data& mesh = *s.find("model/mesh")->mesh;
    // Materials without faces get a group as well, which keeps group, material and surface indices
    // equal.
    ASSERT_EQ(mesh.groups.size(), c.index_counts.size());
    for (std::size_t g = 0; g < mesh.groups.size(); ++g) EXPECT_EQ(mesh.groups[g].surface, s.master_surfaces()[g]);
    std::vector<int> groups;
    // The number of calls is checked because a face that was never assigned could not be told from
    // its group value alone.
    for (const kavri::mesh_face& f : mesh.faces) groups.push_back(f.group_calls == 0 ? -1 : f.group);
    EXPECT_EQ(groups, c.groups) << "first count " << c.index_counts[0];
    EXPECT_TRUE(ledger_balanced(host));
  }
}

TEST_F(pmd_build, a_refused_face_group_ends_the_assignment_and_the_build_goes_on) {
  // Whatever the host raises, std::exception or not.
  for (const auto action : {kavri::fault_action::throw_host_error, kavri::fault_action::throw_foreign}) {
    kavri::host host(with_morph_plugins());
    kavri::scene& s = kavri::scene_of(host);
    pmd::PmdModel m = model(3, 10);
    m.materials = {material(30)};
    kavri::fault refuse = fault_at("polygon_mesh_class::set_face_group", 1, action);
    // Limits the fault to face 7, so the seven faces before it are assigned normally.
    refuse.index = 7;
    host.gate().add_fault(refuse);
    m.create(host.scene(), datas);

    EXPECT_EQ(host.message_texts(), std::vector<std::string>{"out of oreder at:7"});
    const kavri::mesh_data& mesh = *s.find("model/mesh")->mesh;
    // The faces after the refused one are not tried, and those before it keep their group.
    for (std::size_t f = 0; f < 10; ++f) EXPECT_EQ(mesh.faces[f].group_calls, f < 7 ? 1 : 0) << f;
    // Bones are still made after the refusal, and create() returns normally.
    EXPECT_NE(s.find("model/root/base"), nullptr);
    EXPECT_TRUE(ledger_balanced(host));
  }
}

TEST_F(pmd_build, every_material_gets_a_numbered_master_surface_with_textures_from_the_model_directory) {
  // The loader stands in for files on disk and lets the host record the paths it was asked for.
  h.set_image_loader([this](const char* path) { return hand_out_image(h, path); });
  pmd::PmdModel m = model(3, 1);
  // An index count of zero gives the materials no faces, yet each must still have its surface.
  for (int i = 0; i < 10; ++i) m.materials.push_back(material(0));
  m.materials[3].texture = "body.bmp";
  m.materials[3].sphere = "shine.sph";
  build(m);

  ASSERT_EQ(scene.master_surfaces().size(), 10u);
  for (std::size_t i = 0; i < 10; ++i) {
    EXPECT_EQ(scene.master_surfaces()[i]->name, "\xE6\x9D\x90\xE8\xB3\xAA" + std::to_string(i));
  }
  // The texture and the sphere map each add a layer.
  EXPECT_EQ(scene.master_surfaces()[3]->surface->layers.size(), 2u);
  // The file holds bare names, so the model directory goes in front of them. The eight or more
  // materials without names lead to no request at all.
  EXPECT_EQ(h.image_paths_asked(), (std::vector<std::string>{"/models/m/body.bmp", "/models/m/shine.sph"}));
  EXPECT_TRUE(ledger_balanced(h));
}

}  // namespace
