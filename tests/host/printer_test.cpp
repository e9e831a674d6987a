// The scene printer: the tree for people, the JSON for comparisons.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>

#include "host/scene.h"
#include "host/scene_json.h"
#include "host/scene_printer.h"
#include "plugin/bone_math.h"
#include "qzsdk/scene_interface.h"
#include "tests/support/host_fixture.h"
#include "tests/support/scene_builder.h"

namespace {

using nlohmann::json;
using qzsdk::ref_ptr;

// In the printed form the second and third words are split in half and the fourth is joined to
// what is left of the third: E5ED4FD5 becomes E5ED-4FD5, and 8C4329B7 with 970C7912 becomes
// 8C43-29B7970C7912.
const qz::uuid_class key{0xAC8878BD, 0xE5ED4FD5, 0x8C4329B7, 0x970C7912};
const qz::uuid_class attr{0, 0x53B811D9, 0xBCFF000A, 0x95BACEB2};

json vec(const qz::vec3& v) {
  return json::array({v.x, v.y, v.z});
}

// The result refers into the JSON passed in, which must outlive it. With several sons of one name
// the first is taken; with none the test fails by the exception.
const json& son_named(const json& shape, const std::string& name) {
  for (const json& s : shape.at("sons"))
    if (s.at("name") == name) return s;
  throw std::runtime_error("no son " + name);
}

// The scene's JSON as a reader of the written text sees it.
json scene_json(const kavri::scene& s, bool geometry) {
  // Going through text and back checks that the output is well formed, since parse throws on
  // broken JSON, and that the numbers survive being written. The flush must come before the text
  // is read, or output still held by the stream could be missing.
  std::ostringstream text;
  kavri::json_stream out(text);
  kavri::json_options options;
  options.geometry = geometry;
  kavri::write_scene_json(out, s, options);
  out.flush();
  return json::parse(text.str());
}

class printer : public host_test {
 protected:
  // Both tests share this scene. It sets some values and leaves their neighbours unset, so that
  // the output must tell the two apart: one corner with a UV, one axis with limits, one point with
  // a bind. The model part is left open on purpose, and the JSON test expects it among the open
  // parts.
  void SetUp() override {
    qzsdk::scene_interface* scene = h.scene();
    model = scene->begin_part("model");
    model->set_shape_level(1);
    mesh = scene->begin_polygon_mesh("mesh");
    for (const qz::vec3& p : {qz::vec3{0, 0, 0}, qz::vec3{1, 0, 0}, qz::vec3{0, 1, 0}}) mesh->append_point(p);
    const int tri[3] = {0, 1, 2};
    mesh->append_face(3, tri);
    scene->end_polygon_mesh();
    mesh->finish_polygon_mesh();
    mesh->get_face(0)->set_uv(0, 1, {0.25f, 0.75f});
    qzsdk::master_surface_class* material = scene->create_master_surface("material");
    scene->get_surface(material)->set_diffuse_color(1, 0.5f, 0);
    // This creates group 0, which the next two lines refer to by number.
    mesh->append_face_group();
    mesh->set_face_group_surface(0, material);
    mesh->set_face_group(0, 0);

    scene->set_insertion_point(mesh);
    center = scene->create_bone_joint({0, 1, 0}, 10, 0, {0, 0, 0}, "center");
    scene->set_insertion_point(center);
    upper = scene->create_bone_joint({0, 2, 0}, 10, 0, {0, 0, 0}, "upper");
    set_bone_matrix(upper, {0, 2, 0}, {0, 3, 0});
    {
      // The inner blocks give their references back as soon as the values are stored.
      ref_ptr<qzsdk::bone_joint_interface> j(scene->get_bone_joint(upper));
      j->set_axis_limits(1, {-0.5f, 0.5f});
    }
    upper->hide();
    qzsdk::skin_class* skin = mesh->get_vertex(2)->get_skin();
    skin->append_bind();
    skin->get_bind(0)->set_bone(upper);
    skin->get_bind(0)->set_weight(0.75f);

    {
      ref_ptr<qzsdk::stream_interface> record(model->create_attribute_stream(key, attr, attr, attr));
      // One float written at the start makes the record 4 bytes and 1 item, as the tree test
      // expects.
      record->seek(0);
      record->write_float(78.29f);
      record->set_label("scale");
    }
    upper->add_related_shape(key, mesh);
  }

  // Bound before SetUp runs; being a reference, it sees the shapes that are added later.
  kavri::scene& s = kavri::scene_of(h);
  qzsdk::part_class* model = nullptr;
  qzsdk::polygon_mesh_class* mesh = nullptr;
  qzsdk::part_class* center = nullptr;
  qzsdk::part_class* upper = nullptr;
};

TEST_F(printer, JsonHoldsEveryStoredFieldOfTheShapes) {
  const json j = scene_json(s, true);
  const json& jm = son_named(j.at("root"), "model");
  const kavri::shape_node& m = s.node_of(model);
  EXPECT_EQ(jm.at("id"), m.id);
  EXPECT_EQ(jm.at("type"), qzsdk::shape_type::part);
  EXPECT_EQ(jm.at("part_type"), qzsdk::part_type::plain);
  EXPECT_EQ(jm.at("level"), 1);

  const kavri::attribute_record& r = *m.record(key);
  const json& jr = jm.at("records").at(0);
  EXPECT_EQ(jr.at("key"), "AC8878BD-E5ED-4FD5-8C43-29B7970C7912");
  // The key and the three further identifiers given at creation.
  EXPECT_EQ(jr.at("identifiers").size(), 4u);
  EXPECT_EQ(jr.at("bytes"), std::vector<std::uint8_t>(r.bytes().begin(), r.bytes().end()));
  EXPECT_EQ(jr.at("items").at(0).at("kind"), "float");
  // The JSON number is compared as a double with the float widened to double. The text must carry
  // enough digits for that: a plain 78.29 would parse to a different double and fail.
  EXPECT_EQ(jr.at("items").at(0).at("value"), 78.29f);
  EXPECT_EQ(jr.at("label"), "scale");
  EXPECT_EQ(jr.at("creations"), 1);

  const kavri::shape_node& me = s.node_of(mesh);
  const json& jmesh = son_named(jm, "mesh").at("mesh");
  const json& geometry = jmesh.at("geometry");
  ASSERT_EQ(jmesh.at("points"), me.mesh->points.size());
  // Points are written flat, three numbers each, so point i starts at 3 * i.
  ASSERT_EQ(geometry.at("points").size(), 3 * me.mesh->points.size());
  for (std::size_t i = 0; i < me.mesh->points.size(); ++i) {
    const json xyz = {geometry["points"][3 * i], geometry["points"][3 * i + 1], geometry["points"][3 * i + 2]};
    EXPECT_EQ(xyz, vec(me.mesh->points[i].position));
  }
  EXPECT_EQ(geometry.at("faces"), (json::array({0, 1, 2})));
  // Two numbers for each of the three corners. Corner 1 alone was given a UV, so positions 2 and 3
  // hold values and the other corners are null, not zero.
  EXPECT_EQ(geometry.at("uvs"), (json::array({nullptr, nullptr, 0.25f, 0.75f, nullptr, nullptr})));
  EXPECT_EQ(geometry.at("face_groups"), (json::array({0})));
  EXPECT_EQ(jmesh.at("group_surfaces").at(0).at("surface"), s.master_surfaces()[0]->id);
  // One count per point, while the bones and weights run on in flat arrays. A reader finds a
  // point's binds by adding up the counts before it: point 2 starts at 0 + 0 = 0 and has one.
  EXPECT_EQ(geometry.at("bind_counts"), (json::array({0, 0, 1})));
  EXPECT_EQ(geometry.at("bind_bones"), (json::array({s.node_of(upper).id})));
  EXPECT_EQ(geometry.at("bind_weights"), (json::array({0.75f})));
  EXPECT_EQ(jmesh.at("binds"), 1);
  EXPECT_EQ(jmesh.at("bounds").at("max"), vec({1, 1, 0}));
  // Sixteen hex digits for 64 bits and the closing null. Leading zeros are kept, so the text has a
  // fixed length.
  char digest[17];
  std::snprintf(digest, sizeof digest, "%016llx", static_cast<unsigned long long>(kavri::mesh_digest(*me.mesh)));
  EXPECT_EQ(jmesh.at("digest"), digest);
  // Without the geometry option the key is left out altogether, not written as empty.
  EXPECT_FALSE(son_named(son_named(scene_json(s, false).at("root"), "model"), "mesh").at("mesh").contains("geometry"));
  EXPECT_EQ(jmesh.at("finish_calls"), 1);
  EXPECT_EQ(jmesh.at("building"), false);

  const kavri::shape_node& u = s.node_of(upper);
  const json& ju = son_named(son_named(jm, "center"), "upper");
  EXPECT_EQ(ju.at("visible"), false);
  const json& jb = ju.at("bone");
  for (int r4 = 0; r4 < 4; ++r4)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(jb.at("matrix").at(r4).at(c), u.bone->matrix[r4][c]);
  EXPECT_EQ(jb.at("size"), *u.bone->size);
  EXPECT_EQ(jb.at("axis_limits").at(1), (json::array({-0.5f, 0.5f})));
  EXPECT_TRUE(jb.at("axis_limits").at(0).is_null());
  EXPECT_EQ(jb.at("position"), vec(u.bone->position));
  EXPECT_EQ(ju.at("links").at(0).at("shapes"), (json::array({me.id})));

  EXPECT_EQ(j.at("master_surfaces").at(0).at("surface").at("diffuse"), vec({1, 0.5f, 0}));
  EXPECT_EQ(j.at("open_parts"), (json::array({m.id})));
}

TEST_F(printer, TreeShowsKindsNamesFieldsRecordsAndLinks) {
  const std::string tree = kavri::print_tree(s);
  // Each text is looked for on its own, so the order of the list proves nothing about the order in
  // the tree. The entries that span a line break do: they pin the record directly under the line
  // of its shape. Nesting shows as two spaces a level.
  for (const char* expected :
       {"scene \"\"\n", "  part \"model\" level=1\n", "    polygon \"mesh\" points=3 faces=1 groups=1 binds=1",
        "    bone \"center\" at=(0, 1, 0)", "      bone \"upper\" hidden at=(0, 2, 0) size=0.1 oriented limits=1",
        "  part \"model\" level=1\n      @ AC8878BD-E5ED-4FD5-8C43-29B7970C7912 label=\"scale\" 4 bytes, 1 "
        "items\n",
        "\n          -> AC8878BD-E5ED-4FD5-8C43-29B7970C7912: \"mesh\"",
        "master surfaces:\n  m_surface \"material\""}) {
    EXPECT_NE(tree.find(expected), std::string::npos) << expected << "\n" << tree;
  }
}

// The digest tells meshes apart by any one value of their points, faces, UVs, groups and binds, with a
// cache of chunk digests or without.
TEST(mesh_digest, ChangesWithEveryKindOfValue) {
  kavri::host h{test_options()};
  kavri_test::scene_builder b{h};
  kavri::shape_node& bone = b.bone_joint("bone", {0, 0, 0});
  kavri::shape_node& other_bone = b.bone_joint("other", {0, 0, 0});
  // The changes are plain function pointers, so the lambdas cannot capture and get the other bone
  // as an argument.
  struct change {
    const char* what;
    void (*apply)(kavri::mesh_data&, kavri::shape_node& other_bone);
  };
  // The first entry is the unchanged mesh that the rest must differ from. The sign of zero is
  // there because -0 equals 0 in a comparison, so a digest built on equality would miss it. One UV
  // change fills a corner that had none, the other swaps the two numbers of a corner that had one.
  // A bind names its bone by serial number.
  const change changes[] = {
      {"nothing", [](kavri::mesh_data&, kavri::shape_node&) {}},
      {"a point", [](kavri::mesh_data& m, kavri::shape_node&) { m.positions.edit(1).y = 2; }},
      {"zero's sign", [](kavri::mesh_data& m, kavri::shape_node&) { m.positions.edit(0).z = -0.0f; }},
      {"a face", [](kavri::mesh_data& m, kavri::shape_node&) { m.corners.edit(0)[2] = 1; }},
      {"a UV", [](kavri::mesh_data& m, kavri::shape_node&) { m.set_uv(0, 0, 1, {0.5f, 0.25f}); }},
      {"a UV's value", [](kavri::mesh_data& m, kavri::shape_node&) { m.set_uv(0, 0, 2, {0.25f, 0.5f}); }},
      {"a group", [](kavri::mesh_data& m, kavri::shape_node&) { m.set_face_group(0, 0); }},
      {"a bind's bone", [](kavri::mesh_data& m, kavri::shape_node& o) { m.bind(2, 0).bone = o.serial; }},
      {"a bind's weight", [](kavri::mesh_data& m, kavri::shape_node&) { m.bind(2, 0).weight = 0.5f; }},
      {"one more bind", [](kavri::mesh_data& m, kavri::shape_node&) { m.append_bind(1); }},
  };
  std::vector<const kavri::mesh_data*> meshes;
  for (const change& c : changes) {
    // Each mesh starts with the same points, face, UV and bind, so a difference in digest comes
    // from the change applied to it.
    kavri::shape_node& mesh = b.mesh(c.what, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    mesh.mesh->set_uv(0, 0, 2, {0.25f, 0.75f});
    b.bind(mesh, 2, bone, 0.75f);
    mesh.mesh->settle();  // so that a change may be a value held apart from a chunk that the meshes share
    c.apply(*mesh.mesh, other_bone);
    meshes.push_back(mesh.mesh.get());
  }
  // The meshes share chunks: a cache that took one for another would give two of them one digest.
  kavri::digest_cache cache;
  std::map<std::uint64_t, std::string> seen;
  for (std::size_t i = 0; i < meshes.size(); ++i) {
    const std::uint64_t digest = kavri::mesh_digest(*meshes[i]);
    // The cache is kept across all the meshes, so later ones can meet chunks it has already seen.
    // Its answer must match the digest worked out without it.
    EXPECT_EQ(kavri::mesh_digest(*meshes[i], &cache), digest) << changes[i].what;
    // emplace leaves an existing entry alone, so on a clash the iterator names the earlier change
    // and the message can give both.
    const auto [at, added] = seen.emplace(digest, changes[i].what);
    EXPECT_TRUE(added) << changes[i].what << " gives the digest of " << at->second;
  }
  EXPECT_EQ(seen.size(), std::size(changes));
}

}  // namespace
