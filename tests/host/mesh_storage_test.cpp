// The compact mesh storage: runs that share the chunks of equal values and copy them on write, binds kept per
// point whatever the order they come in, and the views handed to the plug-in.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "host/scene.h"
#include "qzsdk/scene_interface.h"
#include "tests/support/host_fixture.h"
#include "tests/support/scene_builder.h"

namespace {

class mesh_storage : public host_test {
 protected:
  // A mesh of four points and two faces, its UVs set from `u`.
  qzsdk::polygon_mesh_class* mesh(const char* name, float u) {
    qzsdk::polygon_mesh_class* m = h.scene()->begin_polygon_mesh(name);
    for (int i = 0; i < 4; ++i) m->append_point({float(i), 0, 0});
    const int a[3] = {0, 1, 2}, b[3] = {1, 2, 3};
    m->append_face(3, a);
    m->append_face(3, b);
    h.scene()->end_polygon_mesh();
    for (int f = 0; f < 2; ++f)
      for (int c = 0; c < 3; ++c) m->get_face(f)->set_uv(0, c, {u, float(c)});
    return m;
  }
  // A mesh of `count` points along x, without faces; the point at `odd` gets y = `y`.
  qzsdk::polygon_mesh_class* line_of_points(const char* name, int count, int odd = -1, float y = 0) {
    qzsdk::polygon_mesh_class* m = h.scene()->begin_polygon_mesh(name);
    for (int i = 0; i < count; ++i) m->append_point({float(i), i == odd ? y : 0.0f, 0});
    h.scene()->end_polygon_mesh();
    return m;
  }
  kavri::mesh_data& data(qzsdk::polygon_mesh_class* m) { return *kavri::scene_of(h).node_of(m).mesh; }
};

TEST_F(mesh_storage, EqualArraysShareAndAWriteCopiesFirst) {
  qzsdk::polygon_mesh_class* base = mesh("base", 0.5f);
  qzsdk::polygon_mesh_class* morph = mesh("morph", 0.5f);
  qzsdk::polygon_mesh_class* other = mesh("other", 0.25f);  // turning to it settles the morph's arrays
  EXPECT_TRUE(data(base).corners.shares_with(data(morph).corners));
  EXPECT_TRUE(data(base).uvs.shares_with(data(morph).uvs));
  EXPECT_FALSE(data(base).uvs.shares_with(data(other).uvs));

  morph->get_face(1)->set_uv(0, 2, {9, 9});
  EXPECT_FALSE(data(base).uvs.shares_with(data(morph).uvs));
  EXPECT_EQ(data(morph).faces[1].uv[2], (qz::vec2{9, 9}));
  EXPECT_EQ(data(base).faces[1].uv[2], (qz::vec2{0.5f, 2})) << "the base keeps its UVs";
  EXPECT_EQ(data(other).faces[0].uv[0], (qz::vec2{0.25f, 0}));
}

TEST_F(mesh_storage, BindsComeBackPerPointInTheOrderAppended) {
  kavri_test::scene_builder b{h};
  std::vector<kavri::shape_node*> bones;
  for (int i = 0; i < 3; ++i) bones.push_back(&b.bone_joint("b" + std::to_string(i), {0, 0, 0}));
  qzsdk::polygon_mesh_class* m = mesh("m", 0);
  // By turns over the points, so that runs move and the gaps are squeezed out.
  constexpr int rounds = 40;
  for (int r = 0; r < rounds; ++r) {
    for (int p = 0; p < 4; ++p) {
      qzsdk::skin_class* skin = m->get_vertex(p)->get_skin();
      skin->append_bind();
      qzsdk::skin_bind_class* bind = skin->get_bind(skin->get_number_of_binds() - 1);
      bind->set_bone(bones[static_cast<std::size_t>((r + p) % 3)]->self);
      bind->set_weight(float(r * 4 + p));
    }
  }
  EXPECT_EQ(data(m).bind_count(), 4u * rounds);
  for (int p = 0; p < 4; ++p) {
    const kavri::mesh_point point = data(m).points[static_cast<std::size_t>(p)];
    ASSERT_EQ(point.skin.binds.size(), std::size_t{rounds});
    for (int r = 0; r < rounds; ++r) {
      const kavri::point_bind& bind = point.skin.binds[static_cast<std::size_t>(r)];
      EXPECT_EQ(bind.bone, bones[static_cast<std::size_t>((r + p) % 3)]) << p << " " << r;
      EXPECT_EQ(bind.weight, float(r * 4 + p));
      EXPECT_EQ(bind.bone_calls, 1);
    }
  }
  EXPECT_THROW(m->get_vertex(0)->get_skin()->get_bind(rounds), std::out_of_range);
}

TEST_F(mesh_storage, MeshesBoundByTurnsShareTheirBindsWhileBeingBound) {
  kavri_test::scene_builder b{h};
  kavri::shape_node& bone = b.bone_joint("b", {0, 0, 0});
  constexpr int points = 4000;  // a few chunks of binds
  const std::vector<qzsdk::polygon_mesh_class*> meshes{line_of_points("base", points), line_of_points("morph", points)};
  // Point by point over the meshes in turn, as the PMD build does; no bind_skin, so nothing is finished.
  for (int p = 0; p < points; ++p) {
    for (qzsdk::polygon_mesh_class* m : meshes) {
      qzsdk::skin_class* skin = m->get_vertex(p)->get_skin();
      skin->append_bind();
      skin->get_bind(0)->set_bone(bone.self);
      skin->get_bind(0)->set_weight(float(p));
    }
  }
  const kavri::bind_table& base = data(meshes[0]).binds;
  const kavri::bind_table& morph = data(meshes[1]).binds;
  meshes[0]->get_vertex(0);  // turning to the other mesh settles the morph's last point
  ASSERT_GE(base.run().chunk_count(), 3u);
  EXPECT_TRUE(base.shares_with(morph));

  meshes[1]->get_vertex(1)->get_skin()->get_bind(0)->set_weight(-1);
  meshes[0]->get_vertex(1);  // turning to the other mesh settles the bind
  EXPECT_FALSE(base.shares_with(morph));
  EXPECT_NE(base.run().chunk_at(0), morph.run().chunk_at(0)) << "a write copies the shared chunk first";
  EXPECT_EQ(base.run().chunk_at(1), morph.run().chunk_at(1)) << "and that chunk only";
  EXPECT_EQ(data(meshes[1]).points[1].skin.binds[0].weight, -1);
  EXPECT_EQ(data(meshes[0]).points[1].skin.binds[0].weight, 1) << "the base keeps its binds";
  EXPECT_EQ(data(meshes[0]).points[1].skin.binds[0].weight_calls, 1);
}

TEST_F(mesh_storage, ViewsStayValidUntilAnotherMeshIsTurnedTo) {
  qzsdk::polygon_mesh_class* m = mesh("m", 0);
  qzsdk::vertex_class* first = m->get_vertex(1);
  qzsdk::face_class* face = m->get_face(0);
  EXPECT_EQ(m->get_vertex(1), first) << "the same element, the same view";
  for (int i = 0; i < 4; ++i) m->get_vertex(i)->set_position({float(10 + i), 0, 0});
  for (int f = 0; f < 2; ++f) m->get_face(f)->set_uv(1, 0, {1, 1});
  m->append_point({5, 5, 5});
  const int more[3] = {0, 2, 4};
  m->append_face(3, more);
  first->set_position({7, 7, 7});
  int points[3] = {};
  face->get_point_indices(points);
  EXPECT_EQ(points[2], 2);
  EXPECT_EQ(data(m).points[1].position, (qz::vec3{7, 7, 7}));
  EXPECT_EQ(data(m).points[3].position, (qz::vec3{13, 0, 0}));
  EXPECT_EQ(data(m).uv_of(1, 1)[0], (qz::vec2{1, 1})) << "layers above 0 are kept aside";
  EXPECT_THROW(m->get_vertex(5), std::out_of_range);
  EXPECT_THROW(m->get_face(-1), std::out_of_range);

  // A view of the fifth point, used once a mesh of four points is in hand, names no point there.
  qzsdk::vertex_class* fifth = m->get_vertex(4);
  qzsdk::face_class* third = m->get_face(2);
  qzsdk::polygon_mesh_class* other = mesh("other", 0);
  other->get_vertex(0);
  EXPECT_THROW(fifth->set_position({1, 1, 1}), std::logic_error);
  EXPECT_THROW(third->set_uv(0, 0, {1, 1}), std::logic_error);
  EXPECT_EQ(data(m).points[4].position, (qz::vec3{5, 5, 5}));
}

TEST_F(mesh_storage, AMorphCopiesTheChunksOfThePointsItMovesOnly) {
  constexpr int points = 3000;  // three chunks of points
  const std::vector<qzsdk::polygon_mesh_class*> meshes{line_of_points("base", points), line_of_points("morph", points)};
  const kavri::shared_run<qz::vec3>& base = data(meshes[0]).positions;
  const kavri::shared_run<qz::vec3>& morph = data(meshes[1]).positions;
  EXPECT_TRUE(base.shares_with(morph));
  qzsdk::vertex_class* moved = meshes[1]->get_vertex(1500);
  moved->set_position(moved->get_position() + qz::vec3{0, 1, 0});
  EXPECT_EQ(base.chunk_at(0), morph.chunk_at(0));
  EXPECT_NE(base.chunk_at(1), morph.chunk_at(1));
  EXPECT_EQ(base.chunk_at(2), morph.chunk_at(2));
  EXPECT_EQ(data(meshes[1]).points[1500].position, (qz::vec3{1500, 1, 0}));
  EXPECT_EQ(data(meshes[0]).points[1500].position, (qz::vec3{1500, 0, 0}));
}

TEST_F(mesh_storage, ARunThatDiffersMidChunkKeepsItsOwnValuesAndLeavesTheOthers) {
  // The second mesh follows the first until one point differs; a third follows the second from there.
  qzsdk::polygon_mesh_class* first = line_of_points("first", 1500);
  qzsdk::polygon_mesh_class* second = line_of_points("second", 1500, 500, -0.0f);  // -0 is no 0
  qzsdk::polygon_mesh_class* third = line_of_points("third", 1500, 500, -0.0f);
  for (int i : {0, 499, 500, 501, 1499}) {
    EXPECT_EQ(std::signbit(data(first).points[std::size_t(i)].position.y), false) << i;
    EXPECT_EQ(std::signbit(data(second).points[std::size_t(i)].position.y), i == 500) << i;
  }
  EXPECT_NE(data(first).positions.chunk_at(0), data(second).positions.chunk_at(0));
  EXPECT_TRUE(data(second).positions.shares_with(data(third).positions));
  EXPECT_EQ(data(first).positions.chunk_at(1), data(second).positions.chunk_at(1)) << "the next chunk is shared again";
}

}  // namespace
