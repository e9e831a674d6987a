// The shape cursor over the characteristic positions of host shapes.
#include "plugin/shape_position.h"

#include <gtest/gtest.h>

#include "host/scene.h"
#include "qzsdk/math.h"
#include "tests/support/host_fixture.h"
#include "tests/support/scene_builder.h"

namespace {

using qz::vec3;
using V = std::vector<vec3>;

class shape_position : public host_test {
 protected:
  // Built over h, the host of the base fixture, which is constructed before these members.
  kavri_test::scene_builder b{h};
  shape_position_class cursor;

  bool hold(kavri::shape_node& s) { return cursor.set_shape(s.self); }
};

// The cursor's calls return true for failure and false for success, so EXPECT_FALSE marks the
// calls that must work here and in the tests below.
TEST_F(shape_position, LineControlPointReadsFivePositionsAndWritesOnlyFive) {
  auto& line = b.line("line", {{1, 0, 0}, {2, 0, 0}});
  auto& cp = line.line->points[1];
  cp.in_handle = {2, 1, 0}, cp.out_handle = {2, -1, 0}, cp.vector_4 = {4, 4, 4}, cp.vector_5 = {5, 5, 5};
  hold(line);
  EXPECT_FALSE(cursor.set_index(1));
  EXPECT_FALSE(cursor.get_local());
  EXPECT_EQ(cursor.positions, (V{{2, 0, 0}, {2, 1, 0}, {2, -1, 0}, {4, 4, 4}, {5, 5, 5}}));

  // Four positions are one short of the five a control point takes, so the write is refused and
  // vector_4 keeps its value.
  cursor.positions.pop_back();
  EXPECT_TRUE(cursor.set(false));
  EXPECT_EQ(cp.vector_4, (vec3{4, 4, 4}));
  cursor.positions = {{9, 9, 9}, {8, 8, 8}, {7, 7, 7}, {6, 6, 6}, {5, 5, 5}};
  EXPECT_FALSE(cursor.set(true));
  EXPECT_EQ(cp.position, (vec3{9, 9, 9}));
  EXPECT_EQ(cp.vector_4, (vec3{6, 6, 6}));
  // Counted over both writes above: the refused set(false) and the full set(true) together open
  // and close a single update.
  EXPECT_EQ(line.updates_opened, 1);
  EXPECT_EQ(line.updates_closed, 1);

  // The line has points 0 and 1. The failed index also resets point_index to -1, so the read that
  // follows has no point and fails too.
  EXPECT_TRUE(cursor.set_index(2));  // past the line's points
  EXPECT_EQ(cursor.point_index, -1);
  EXPECT_TRUE(cursor.get_local());
  EXPECT_TRUE(ledger_balanced(h));
}

// The running index counts points in tree order and goes down into inner parts: "a" has 0 to 2,
// "deep" 3 to 6 and "c" 7 to 8, while the sphere takes no number. Index 5 is therefore point 5 - 3
// = 2 of "deep", and index 8 is point 8 - 7 = 1 of "c".
TEST_F(shape_position, RunningIndexOverAPartsSonsLeavesTheRemainderPastTheEnd) {
  auto& part = b.part("holder");
  b.mesh("a", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {}, &part);
  b.sphere("not counted", {0, 0, 0}, 1, &part);
  auto& inner = b.part("inner", &part);
  auto& deep = b.line("deep", {{0, 1, 0}, {0, 2, 0}, {0, 3, 0}, {0, 4, 0}}, &inner);
  auto& c = b.mesh("c", {{5, 0, 0}, {6, 0, 0}}, {}, &part);

  hold(part);
  EXPECT_EQ(cursor.held_part, part.self);
  EXPECT_EQ(cursor.flat_index, -1);
  EXPECT_FALSE(cursor.set_index(5));
  EXPECT_EQ(cursor.held_shape, deep.self);
  EXPECT_EQ(cursor.point_index, 2);
  EXPECT_EQ(cursor.flat_index, 5);
  EXPECT_FALSE(cursor.set_index(8));
  EXPECT_EQ(cursor.held_shape, c.self);
  EXPECT_FALSE(cursor.get_local());
  EXPECT_EQ(cursor.positions, (V{{6, 0, 0}}));

  // Nine points exist, so 11 - 9 = 2 is left over in point_index, and no shape is held.
  EXPECT_TRUE(cursor.set_index(11));
  EXPECT_EQ(cursor.point_index, 2);
  EXPECT_EQ(cursor.held_shape, nullptr);
  EXPECT_TRUE(cursor.set_index(-1));
}

// For a part the name follows from its type number, the third argument here, and not from its own
// name: type 105 gives "local_axis_part" although the part is called "local axis". Numbers outside
// the table, such as 200 and -5, give an empty string.
TEST_F(shape_position, TypeNamesComeFromTheShapeOrPartTable) {
  struct {
    kavri::shape_node* shape;
    const char* name;
  } cases[] = {{&b.part("plain"), "part"},
               {&b.part("surface", nullptr, 1), "surface"},
               {&b.part("slider", nullptr, 3), "slider"},
               {&b.part("link", nullptr, 101), "link"},
               {&b.part("local axis", nullptr, 105), "local_axis_part"},
               {&b.part("beyond", nullptr, 200), ""},
               {&b.part("below", nullptr, -5), ""},
               {&b.light("lamp", {0, 0, 0}), "light"},
               {&b.disk("disk", {0, 0, 0}, 1), "disk"},
               {&b.bone_joint("bone", {0, 0, 0}), "bone"}};
  for (const auto& c : cases) {
    hold(*c.shape);
    EXPECT_STREQ(cursor.get_type_name(), c.name) << c.shape->name;
  }
  // With no shape held the result is still an empty string, not a null pointer, which EXPECT_STREQ
  // would tell apart.
  cursor.set_shape(nullptr);
  EXPECT_STREQ(cursor.get_type_name(), "");
}

// The sphere moves by one transform call that takes its centre from (1, 2, 3) to (4, 2, 3). With
// no positions there is no target: mov() fails and the call count stays at 1.
TEST_F(shape_position, MoveLandsTheFirstPositionOnTheTarget) {
  auto& sphere = b.sphere("ball", {1, 2, 3}, 1);
  hold(sphere);
  cursor.positions = {{4, 2, 3}};
  EXPECT_FALSE(cursor.mov());
  EXPECT_EQ(sphere.sphere->center, (vec3{4, 2, 3}));
  EXPECT_EQ(cursor.positions, (V{{4, 2, 3}}));
  EXPECT_EQ(sphere.transform_calls, 1);

  cursor.positions.clear();
  EXPECT_TRUE(cursor.mov());
  EXPECT_EQ(sphere.transform_calls, 1);
}

TEST_F(shape_position, WorldPositionsGoThroughTheDadsAndBack) {
  auto& moved = b.part("moved");
  moved.part_matrix = qzsdk::mat4::translation({10, 0, 0});
  auto& lamp = b.light("lamp", {1, 2, 3}, &moved);
  hold(lamp);
  // With in_world set, reads add the dad's shift and writes take it off: local (1, 2, 3) reads as
  // (11, 2, 3), and world (20, 0, 0) is stored as (10, 0, 0).
  cursor.in_world = true;
  EXPECT_FALSE(cursor.get());
  EXPECT_EQ(cursor.positions, (V{{11, 2, 3}}));
  cursor.positions = {{20, 0, 0}};
  EXPECT_FALSE(cursor.set(false));
  EXPECT_EQ(lamp.light->position, (vec3{10, 0, 0}));
  // World move: the target is carried into local space before the shape moves.
  cursor.positions = {{12, 0, 0}};
  EXPECT_FALSE(cursor.mov());
  EXPECT_EQ(lamp.light->position, (vec3{2, 0, 0}));
  // The caller's world target is still in positions, not the local (2, 0, 0) that was used for the
  // move.
  EXPECT_EQ(cursor.positions, (V{{12, 0, 0}}));
}

TEST_F(shape_position, SkinnedMeshPointsUseTheSkinMatrix) {
  auto& bone = b.bone_joint("bone", {0, 5, 0});
  auto& mesh = b.mesh("skinned", {{1, 0, 0}}, {});
  b.bind(mesh, 0, bone, 1);
  hold(mesh);
  cursor.set_index(0);
  cursor.in_world = true;
  EXPECT_FALSE(cursor.get());
  EXPECT_EQ(cursor.positions, (V{{1, 5, 0}}));
  // Writing the unchanged world position must undo the skin matrix: (1, 5, 0) goes back to the
  // stored (1, 0, 0), without the bone's lift of 5.
  EXPECT_FALSE(cursor.set(false));
  EXPECT_EQ(mesh.mesh->points[0].position, (vec3{1, 0, 0}));
}

// The positions a joint of this kind must give for position (1, 2, 3) and vector (2, 0, 4).
struct kind_case {
  int kind;
  V read;
};

class joint_kinds : public shape_position, public testing::WithParamInterface<kind_case> {};

TEST_P(joint_kinds, ReadAndAnUnchangedWriteKeepPositionAndVector) {
  const kind_case& c = GetParam();
  auto& joint = b.joint_kind_part(c.kind, "joint", {1, 2, 3}, {2, 0, 4});
  hold(joint);
  EXPECT_FALSE(cursor.get_local());
  EXPECT_EQ(cursor.positions, c.read);
  // The write has to reverse the read. For kind 1 the vector is twice the difference of the two
  // positions: 2 * ((2, 2, 5) - (1, 2, 3)) = (2, 0, 4). Kind 4 reads no second position, so its
  // vector must stay untouched.
  EXPECT_FALSE(cursor.set_local(false));
  EXPECT_EQ(joint.joint_kind->position, (vec3{1, 2, 3}));
  EXPECT_EQ(joint.joint_kind->vector, (vec3{2, 0, 4}));
  // Three positions match none of the four kinds, so the write is refused.
  cursor.positions = {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}};
  EXPECT_TRUE(cursor.set_local(false));
  EXPECT_TRUE(ledger_balanced(h));
}

// The second position is position + vector / 2 for kind 1, the bare vector for kind 2 and position
// + vector for kind 3; kind 4 has none.
INSTANTIATE_TEST_SUITE_P(one_to_four, joint_kinds,
                         testing::Values(kind_case{1, {{1, 2, 3}, {2, 2, 5}}},
                                         kind_case{2, {{1, 2, 3}, {2, 0, 4}}},
                                         kind_case{3, {{1, 2, 3}, {3, 2, 7}}}, kind_case{4, {{1, 2, 3}}}));

TEST_F(shape_position, BoneJointWriteIsBracketedFromHostVersion463085) {
  // The two versions lie on either side of the limit. Each needs a host of its own, since the
  // version is an option given at construction.
  for (int version : {463084, 463085}) {
    auto options = test_options();
    options.host_version = version;
    kavri::host other(options);
    kavri_test::scene_builder ob(other);
    auto& bone = ob.bone_joint("bone", {1, 1, 1});
    shape_position_class c;
    c.set_shape(bone.self);
    c.positions = {{2, 3, 4}};
    EXPECT_FALSE(c.set(true));
    EXPECT_EQ(bone.bone->position, (vec3{2, 3, 4}));
    EXPECT_EQ(bone.updates_opened, version >= 463085 ? 1 : 0);
    EXPECT_EQ(bone.updates_closed, bone.updates_opened);
    EXPECT_TRUE(ledger_balanced(other));
  }
}

// The rule takes row 3 of the joint's own matrix through its whole local-to-world matrix, which in this host
// holds the own matrix too: the own translation counts twice.
TEST_F(shape_position, BoneJointWorldPositionIsRowThreeOfItsMatrixThroughLocalToWorld) {
  auto& moved = b.part("moved");
  moved.part_matrix = qzsdk::mat4::translation({0, 0, 10});
  auto& bone = b.bone_joint("bone", {1, 2, 3}, &moved);
  hold(bone);
  cursor.in_world = true;
  EXPECT_FALSE(cursor.get());
  EXPECT_EQ(cursor.positions, (V{{2, 4, 16}}));  // (1, 2, 3, 1) · (T(1, 2, 3) · T(0, 0, 10))
}

// A ball joint's local-to-world matrix is its part matrix undone, its transformation, then its whole chain.
// This host's transformation of a part is its part matrix, so the first two cancel exactly here (a scale by
// 2 and a lift by 10 invert without rounding) and the world position is the chain's.
TEST_F(shape_position, BallJointWorldPositionUndoesItsPartMatrixBeforeItsTransformation) {
  auto& moved = b.part("moved");
  moved.part_matrix = qzsdk::mat4::translation({10, 0, 0});
  auto& ball = b.ball_joint("ball", {1, 2, 3}, &moved);
  ball.part_matrix = qzsdk::mat4::translation({0, 0, 10});
  // Only the diagonal changes, so row 3 keeps the lift of 10 unscaled: (1, 2, 3) becomes (2, 4,
  // 6), then (2, 4, 16), and the dad's shift makes it (12, 4, 16).
  for (int i = 0; i < 3; ++i) ball.part_matrix.m[i][i] = 2;
  hold(ball);
  cursor.in_world = true;
  EXPECT_FALSE(cursor.get());
  EXPECT_EQ(cursor.positions, (V{{12, 4, 16}}));  // (1, 2, 3, 1) · (S(2)·T(0, 0, 10)) · T(10, 0, 0)
  EXPECT_TRUE(ledger_balanced(h));
}

TEST_F(shape_position, CameraVectorsAreReadThroughASelectionThatIsRestored) {
  auto& other = b.camera_part("other", {9, 9, 9}, {8, 8, 8});
  auto& cam = b.camera_part("cam", {0, 0, 1}, {0, 1, 0});
  kavri::scene& s = b.scene();
  // Another camera is selected first, so that a selection left on "cam", or a write that lands on
  // the wrong camera, shows up below.
  s.select_camera(&other);
  hold(cam);
  EXPECT_FALSE(cursor.get_local());
  EXPECT_EQ(cursor.positions, (V{{0, 0, 1}, {0, 1, 0}}));
  cursor.positions = {{1, 0, 0}, {2, 0, 0}};
  EXPECT_FALSE(cursor.set(false));
  EXPECT_EQ(cam.camera->vector_2, (vec3{2, 0, 0}));
  EXPECT_EQ(other.camera->vector_1, (vec3{9, 9, 9}));
  EXPECT_EQ(s.camera_selected(), &other);
  EXPECT_TRUE(ledger_balanced(h));
}

TEST_F(shape_position, TheUpdateBracketClosesWhenAWriteFails) {
  struct failure {
    const char* operation;
    int shape;  // 0 sphere, 1 line point, 2 camera part
    kavri::fault_action action = kavri::fault_action::throw_host_error;
  };
  for (const failure f : {failure{"sphere_class::set_center", 0}, failure{"control_point_class::set_vector_5", 1},
                          failure{"camera_class::set_camera_vector_2", 2},
                          failure{"kavri_interface::get_scene", 2, kavri::fault_action::give_null}}) {
    SCOPED_TRACE(f.operation);
    // A fresh host for each case keeps its fault from reaching the next one.
    kavri::host other(test_options());
    kavri_test::scene_builder ob(other);
    kavri::shape_node& shape = f.shape == 0   ? ob.sphere("sphere", {1, 2, 3}, 1)
                               : f.shape == 1 ? ob.line("line", {{1, 0, 0}})
                                              : ob.camera_part("cam", {0, 0, 1}, {0, 1, 0});
    shape_position_class c;
    c.set_shape(shape.self);
    c.set_index(0);
    // Parentheses pick the constructor that takes a count: five positions for the line point, two
    // for the camera and one for the sphere. A wrong count could have the write refused before it
    // reaches the faulty operation.
    c.positions = V(f.shape == 1 ? 5 : f.shape == 2 ? 2 : 1, vec3{4, 5, 6});
    kavri::fault fault;
    fault.operation = f.operation;
    fault.action = f.action;
    // Added only after the shape is built and held, so that the fault can strike only in the
    // write.
    other.gate().add_fault(fault);
    if (f.action == kavri::fault_action::give_null) {
      // A null scene is reported through the return value, while an injected host error passes
      // through set() to the caller; the update must be closed on both ways out.
      EXPECT_TRUE(c.set(true));
    } else {
      EXPECT_THROW(c.set(true), kavri::injected_fault);
    }
    // Without this line a write that never opened an update would go unnoticed.
    EXPECT_EQ(shape.updates_opened, 1);
    EXPECT_EQ(shape.updates_closed, 1);
    EXPECT_TRUE(ledger_balanced(other));
  }
}

// The ball joint comes first among the sons but is passed over, and of the two bones the earlier
// one wins. A bone without sons gives null.
TEST_F(shape_position, SonBoneIsTheFirstBoneJointSon) {
  auto& part = b.part("p");
  b.ball_joint("ball", {0, 0, 0}, &part);
  auto& first = b.bone_joint("first", {0, 0, 0}, &part);
  b.bone_joint("second", {0, 0, 0}, &part);
  EXPECT_EQ(cursor.get_son_bone(part.self), first.self);
  EXPECT_EQ(cursor.get_son_bone(first.self), nullptr);
}

}  // namespace
