// Motions: keys by index, the pose shared with the joint interfaces, selected keys.
#include <gtest/gtest.h>

#include <stdexcept>

#include "host/scene.h"
#include "qzsdk/scene_interface.h"
#include "tests/support/host_fixture.h"
#include "tests/support/scene_builder.h"

namespace {

using qzsdk::ref_ptr;

class motions : public host_test {};

// Gives the frames in index order, unsorted, so that a key out of time order shows in the
// comparison.
std::vector<float> frames_of(const kavri::motion_object& m) {
  std::vector<float> out;
  for (const auto* k : m.keys) out.push_back(k->frame);
  return out;
}

TEST_F(motions, CreatePointReusesAnExactFrameInsertsBeforeTheFirstGreaterAndNeverReorders) {
  kavri_test::scene_builder b(h);
  auto& part = b.part("p");
  {
    ref_ptr<qzsdk::motion_interface> m(part.self->get_motion());
    // Traced: 10 starts the list; 0 goes before it; 20 is the greatest and is appended at index 2;
    // the second 10 finds the existing key at index 1; 5 goes before 10 at index 1; 30 is appended
    // at index 4. Six calls leave five keys.
    struct {
      float frame;
      int index;
    } steps[] = {{10, 0}, {0, 0}, {20, 2}, {10, 1}, {5, 1}, {30, 4}};
    for (const auto& s : steps) EXPECT_EQ(m->create_point(s.frame), s.index) << s.frame;
    EXPECT_EQ(frames_of(*part.motion), (std::vector<float>{0, 5, 10, 20, 30}));

    {
      ref_ptr<qzsdk::motion_point_interface> first(m->get_point(0));
      first->set_frame(100);  // stays key 0
    }
    EXPECT_EQ(frames_of(*part.motion), (std::vector<float>{100, 5, 10, 20, 30}));
    // The list becomes 15, 100, 5, 10, 20, 30. The search stops at the first greater frame, even
    // though 5 and 10 come later. With six keys present, 1000 then lands at index 6, and index 7
    // is the first one out of range.
    EXPECT_EQ(m->create_point(15), 0);  // the first key greater than 15 is key 0 now
    // A key made while the motion has i keys or fewer lands at index i when its frame is the greatest.
    EXPECT_EQ(m->create_point(1000), 6);
    EXPECT_THROW(m->get_point(7), std::out_of_range);
    EXPECT_THROW(m->get_point(-1), std::out_of_range);

    m->clear_motion();
    m->reset_motion();
    m->prepare_motion(0);
    EXPECT_EQ(m->get_number_of_points(), 0);
  }
  // The node still holds its motion after the last plug-in reference is gone, so the counters can
  // be read here.
  EXPECT_EQ(part.motion->clear_calls, 1);
  EXPECT_EQ(part.motion->reset_calls, 1);
  EXPECT_EQ(part.motion->prepare_calls, std::vector<int>{0});
  EXPECT_TRUE(ledger_balanced(h));
}

TEST_F(motions, SelectedKeysAreWalkedInIndexOrder) {
  kavri_test::scene_builder b(h);
  auto& part = b.part("p");
  b.key(part, 0);
  b.key(part, 1, true);
  b.key(part, 2);
  b.key(part, 3, true);
  ref_ptr<qzsdk::motion_interface> m(part.self->get_motion());
  std::vector<int> seen;
  // A negative index ends the walk, and each step searches on from the index it is given. A motion
  // without keys gives a negative index at once, so the same loop would not run for it.
  for (int i = m->get_first_selected_point(); i >= 0; i = m->get_next_selected_point(i)) seen.push_back(i);
  EXPECT_EQ(seen, (std::vector<int>{1, 3}));
  m.reset();
  auto& empty = b.part("empty");
  ref_ptr<qzsdk::motion_interface> none(empty.self->get_motion());
  EXPECT_LT(none->get_first_selected_point(), 0);
}

TEST_F(motions, APoseSetOnTheMotionIsWhatTheJointInterfacesRead) {
  qzsdk::scene_interface* scene = h.scene();
  qzsdk::part_class* bone = scene->create_bone_joint({1, 2, 3}, 10, 0, {0, 0, 0}, "bone");
  qzsdk::part_class* ball = scene->create_ball_joint({4, 5, 6}, 10, "ball");
  // A unit quaternion: four times 0.25 is 1.
  const qzsdk::quaternion_class turn{0.5f, 0.5f, 0.5f, 0.5f};
  for (qzsdk::part_class* joint : {bone, ball}) {
    ref_ptr<qzsdk::motion_interface> m(joint->get_motion());
    m->set_rotation(turn);
    m->set_offset({7, 8, 9});
  }
  ref_ptr<qzsdk::bone_joint_interface> bj(scene->get_bone_joint(bone));
  EXPECT_EQ(bj->get_rotation(), turn);
  EXPECT_EQ(bj->get_offset(), (qz::vec3{7, 8, 9}));
  // The offset set on the motion is kept apart from the position given at creation, which stays
  // (1, 2, 3).
  EXPECT_EQ(bj->get_position(), (qz::vec3{1, 2, 3}));
  ref_ptr<qzsdk::ball_joint_interface> balls(ball->get_ball_joint());
  EXPECT_EQ(balls->get_rotation(), turn);
  EXPECT_EQ(balls->get_position(), (qz::vec3{4, 5, 6}));
  // Asking for the wrong kind of joint throws instead of giving null; is_bone_joint answers the
  // question without throwing.
  EXPECT_THROW(scene->get_bone_joint(ball), std::logic_error);
  EXPECT_FALSE(scene->is_bone_joint(ball));
  EXPECT_THROW(bone->get_ball_joint(), std::logic_error);
}

}  // namespace
