// Where shapes land: the placement rule at the top of host/scene.h, son lists and their sentinels, order
// numbers.
#include <gtest/gtest.h>

#include <stdexcept>

#include "host/scene.h"
#include "qzsdk/scene_interface.h"
#include "tests/host/scene_test_util.h"
#include "tests/support/host_fixture.h"
#include "tests/support/scene_builder.h"

namespace {

// The base class is constructed first, so its host is ready when these members are initialised.
// One member is the plug-in's interface to the scene and the other the host's own data for it, so
// a test can act through the first and check the result in the second.
class placement : public host_test {
 protected:
  qzsdk::scene_interface* scene = h.scene();
  kavri::scene& model = kavri::scene_of(h);
  kavri::shape_node& node(qzsdk::shape_class* s) { return model.node_of(s); }
  qzsdk::part_class* bone(const char* name) { return scene->create_bone_joint({0, 0, 0}, 10, 0, {0, 0, 0}, name); }
};

TEST_F(placement, AModelBuildGivesTheTreeTheRulePredicts) {
  qzsdk::part_class* root = scene->begin_part("model");
  scene->begin_creating();
  qzsdk::polygon_mesh_class* mesh = scene->begin_polygon_mesh("mesh");
  scene->end_polygon_mesh();
  scene->end_creating();

  // Bones: a root bone right after the mesh, its sons inside it in order.
  scene->set_insertion_point(mesh);
  qzsdk::part_class* center = bone("center");
  scene->set_insertion_point(center);
  bone("upper");
  // A bone takes new shapes inside it, behind the sons it already has, so lower follows upper. The
  // mesh instead takes them right after itself.
  scene->set_insertion_point(center);
  qzsdk::part_class* lower = bone("lower");
  scene->set_insertion_point(lower);
  bone("knee");

  // Making the mesh active puts the next shape right after it.
  mesh->make_active();
  // The anchor lands between the mesh and center, which was made right after the mesh earlier. The
  // cursor then stands behind the anchor, so Morph follows it and center is pushed further down.
  scene->create_ball_joint({0, 0, 0}, 10, "anchor");

  // A part begun there holds what follows until end_part; joints made while the previous one is active
  // land inside it and are moved out and down.
  scene->begin_part("Morph");
  qzsdk::shape_class* m1 = scene->create_morph_joint("m1");
  m1->make_active();
  qzsdk::shape_class* m2 = scene->create_morph_joint("m2");
  EXPECT_EQ(tree_of(node(m1)), "m1[m2]");
  // Moving out by one level makes m2 the brother right after m1. The loop then takes it to the end
  // of the list, which keeps the joints in creation order however many there are.
  m2->move_out(1);
  while (m2->has_next_brother()) m2->move_down(1);
  scene->end_part();
  scene->create_sphere("after morph", {0, 0, 0}, 1);

  EXPECT_EQ(tree_of(model.root()), "[model[mesh,anchor,Morph[m1,m2],after morph,center[upper,lower[knee]]]]");
  ASSERT_EQ(model.open_parts().size(), 1u);  // the model root was left open
  EXPECT_EQ(model.open_parts()[0], &node(root));
  EXPECT_EQ(model.creating_depth, 0);
  // make_active replaced the mesh with m1 as the one active shape. Creating m2 and the sphere
  // afterwards did not change the active set.
  EXPECT_EQ(model.active(), std::vector<kavri::shape_node*>{&node(m1)});
  EXPECT_EQ(model.cursor_fallbacks, 0);
}

TEST_F(placement, ShapesMadeOneByOneAfterTheSameShapeEndUpInReverse) {
  scene->begin_part("model");
  qzsdk::polygon_mesh_class* mesh = scene->begin_polygon_mesh("mesh");
  scene->end_polygon_mesh();
  for (const char* name : {"a", "b", "c"}) {
    // Resetting the cursor each time causes the reversal: the list grows as mesh,a then mesh,b,a
    // then mesh,c,b,a.
    scene->set_insertion_point(mesh);
    bone(name);
  }
  scene->end_part();
  scene->begin_part("second");
  scene->end_part();
  EXPECT_EQ(tree_of(model.root()), "[model[mesh,c,b,a],second]");
  EXPECT_TRUE(model.open_parts().empty());
  // With no part open, a further end_part is counted and does not throw.
  scene->end_part();
  EXPECT_EQ(model.unbalanced_end_parts, 1);
}

TEST_F(placement, AShapeThatIsNoPartPutsTheCursorAfterItAndRemovedTargetsFallBackToTheRoot) {
  qzsdk::part_class* model_root = scene->begin_part("model");
  qzsdk::shape_class* lamp = scene->create_sphere("lamp", {0, 0, 0}, 1);
  scene->set_insertion_point(lamp);
  bone("beside");
  qzsdk::part_class* temp = scene->begin_part(nullptr);
  EXPECT_FALSE(node(temp).named);
  // The cursor was inside this part, so removing it leaves the cursor outside the tree. The next
  // shape goes to the end of the root's sons, not into the still open model, and the fallback is
  // counted.
  temp->remove();
  bone("orphan");
  EXPECT_EQ(tree_of(model.root()), "[model[lamp,beside],orphan]");
  EXPECT_EQ(model.cursor_fallbacks, 1);
  EXPECT_TRUE(node(temp).removed);
  EXPECT_EQ(temp->get_dad(), nullptr);
  EXPECT_THROW(scene->get_root_shape()->remove(), std::logic_error);
  // Moving out needs a level to move to that is still below the root.
  EXPECT_THROW(model_root->move_out(1), std::logic_error);  // directly under the root
  // The shape after lamp is beside, the last son, so it has no brother to move past.
  EXPECT_THROW(node(lamp).next->self->move_down(1), std::logic_error);
}

TEST_F(placement, ShapesUnderARemovedPartLeaveTheTreeWithIt) {
  scene->begin_part("model");
  qzsdk::shape_class* lamp = scene->create_sphere("lamp", {0, 0, 0}, 1);
  qzsdk::part_class* arm = scene->begin_part("arm");
  qzsdk::part_class* upper = bone("upper");
  scene->set_insertion_point(upper);
  qzsdk::part_class* hand = bone("hand");
  model.set_active({&node(hand), &node(lamp)});  // the cursor goes inside hand
  // Removal takes the whole subtree out of the active set and the numbering: hand is two levels
  // below arm, yet it is dropped and its index becomes -1, while lamp stays active.
  arm->remove();
  EXPECT_EQ(model.active(), std::vector<kavri::shape_node*>{&node(lamp)});
  EXPECT_EQ(hand->get_index(), -1);
  bone("lost");
  // Moved within the removed part, hand is still out of the tree.
  hand->move_out(1);
  // Pointing the cursor at a shape outside the tree does not throw. The fallback happens when the
  // next shape is made, which brings the count to 2.
  scene->set_insertion_point(hand);
  bone("lost again");
  EXPECT_EQ(tree_of(model.root()), "[model[lamp],lost,lost again]");
  // A removed part keeps its own sons, and moves among them still work; hand has gone from inside
  // upper to beside it.
  EXPECT_EQ(tree_of(node(arm)), "arm[upper,hand]");
  EXPECT_EQ(model.cursor_fallbacks, 2);
}

TEST_F(placement, SonListsEndInSentinelsThatAreNeverFound) {
  kavri_test::scene_builder b(h);
  auto& top = b.part("top");
  auto& a = b.part("a", &top);
  b.part("b", &top);
  qzsdk::shape_class* t = top.self;

  std::vector<std::string> names;
  // The end of a son list is a shape of its own, not null, so a walk must compare with
  // get_son_end. Stepping on from there throws.
  for (qzsdk::shape_class* s = t->get_first_son(); s != t->get_son_end(); s = s->get_next_brother()) {
    EXPECT_NE(s->get_type(), qzsdk::shape_type::sentinel);
    names.emplace_back(s->get_shape_name());
  }
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(t->get_son_list_head()->get_next_brother(), a.self);
  EXPECT_TRUE(t->get_son_list_head()->has_next_brother());
  // The shape after a is b, the last son. It reports no next brother although get_next_brother
  // would return the end sentinel.
  EXPECT_FALSE(node(a.self).next->self->has_next_brother());
  EXPECT_EQ(t->get_son_end()->get_type(), qzsdk::shape_type::sentinel);
  EXPECT_NE(t->get_son_end(), t->get_son_list_head());
  EXPECT_NE(t->get_son_end(), a.self->get_son_end());

  // A shape without sons gives its own end as first son; an empty list's head leads to it.
  EXPECT_EQ(a.self->get_first_son(), a.self->get_son_end());
  EXPECT_EQ(a.self->get_son_list_head()->get_next_brother(), a.self->get_son_end());

  EXPECT_THROW(t->get_son_end()->make_active(), std::logic_error);
  EXPECT_THROW(t->get_son_end()->get_next_brother(), std::logic_error);
  EXPECT_THROW(scene->set_insertion_point(t->get_son_list_head()), std::logic_error);
  // The root's name is empty too, so this lookup shows that it finds the root and not one of the
  // sentinels.
  EXPECT_EQ(model.find_named(""), &model.root());
  EXPECT_EQ(t->get_son_end()->get_index(), -1);
}

TEST_F(placement, OrderNumbersArePreOrderAndFollowMoves) {
  kavri_test::scene_builder b(h);
  auto& p = b.part("p");
  auto& x = b.part("x", &p);
  auto& y = b.part("y", &x);
  auto& q = b.part("q");
  b.scene().create_master_surface("material");
  EXPECT_EQ(model.root().self->get_index(), 0);
  EXPECT_EQ(p.self->get_index(), 1);
  EXPECT_EQ(x.self->get_index(), 2);
  EXPECT_EQ(y.self->get_index(), 3);
  EXPECT_EQ(q.self->get_index(), 4);
  // A master surface lies outside the shape tree and so has no order number.
  EXPECT_EQ(model.master_surfaces()[0]->self->get_index(), -1);
  // y leaves x but comes right after it, so its number stays 3. When x then moves below y, the two
  // swap 2 and 3: numbers follow the present tree and must not be kept across moves.
  y.self->move_out(1);
  EXPECT_EQ(tree_of(model.root()), "[p[x,y],q]");
  EXPECT_EQ(y.self->get_index(), 3);
  x.self->move_down(1);
  EXPECT_EQ(x.self->get_index(), 3);
  EXPECT_EQ(y.self->get_index(), 2);
}

TEST_F(placement, TheRootIsNoPlainPart) {
  qzsdk::shape_class* root = scene->get_root_shape();
  EXPECT_EQ(root->get_type(), qzsdk::shape_type::part);
  // The root's shape type is that of any part, so code that wants plain parts must check the part
  // type as well.
  EXPECT_EQ(root->get_part()->get_part_type(), kavri::part_kind::scene_root);
  EXPECT_EQ(root->get_dad(), nullptr);
  EXPECT_STREQ(root->get_shape_name(), "");
}

TEST_F(placement, ActiveShapesAndTheCameraSelection) {
  kavri_test::scene_builder b(h);
  auto& cam = b.camera_part("cam", {1, 0, 0}, {0, 1, 0});
  auto& lamp = b.light("lamp", {0, 0, 0});
  // The choice of camera is tested from the weakest source up: the scene's own camera when nothing
  // is active or selected, then an active camera part, then an explicit selection, which wins over
  // the active one.
  EXPECT_EQ(scene->get_camera(), &model.own_camera());
  b.activate({&cam, &lamp});
  EXPECT_EQ(scene->get_number_of_active_shapes(), 2);
  EXPECT_EQ(scene->get_active_shape(1), lamp.self);
  // An index past the last active shape gives null, where other index getters, such as the one for
  // motion keys, throw.
  EXPECT_EQ(scene->get_active_shape(2), nullptr);
  EXPECT_EQ(scene->get_camera(), cam.camera.get());
  auto& other = b.camera_part("other", {}, {});
  static_cast<qzsdk::part_class*>(other.self)->select_as_camera();
  EXPECT_EQ(scene->get_camera(), other.camera.get());
  EXPECT_EQ(scene->get_camera_selection(), other.self);
  // Null clears the selection, and the camera part that is still active counts again.
  scene->set_camera_selection(nullptr);
  EXPECT_EQ(scene->get_camera(), cam.camera.get());
  EXPECT_THROW(static_cast<qzsdk::part_class*>(b.part("plain").self)->select_as_camera(), std::logic_error);
}

}  // namespace
