// Camera keys: the camera part found or made, the key's eye offset, rotation and target, keys by position.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "tests/motion/import/motion_import_support.h"

namespace {

using motion_test::frames_of;
using motion_test::shape_node;
using qzsdk::quaternion_class;
using ::testing::ElementsAre;

class camera_keys : public motion_test::motion_import {
 protected:
  static vmd_writer::CameraKey camera(int frame, qz::vec3 orientation, float distance = -10,
                                      qz::vec3 position = {1, 2, 3}) {
    vmd_writer::CameraKey k;
    k.frame = frame;
    k.key.distance = distance;
    k.key.position = position;
    k.key.orientation = orientation;
    return k;
  }
  // The camera parts of the scene, in tree order.
  std::vector<shape_node*> cameras() {
    std::vector<shape_node*> out;
    for (shape_node* s : scene().walk())
      if (s->is_part() && s->part_type == qzsdk::part_type::camera) out.push_back(s);
    return out;
  }
};

TEST_F(camera_keys, TheModelsCameraPartIsFoundThroughPartsOnlyOrMade) {
  shape_node& m = model();
  shape_node& mesh = b.mesh("body", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{{0, 1, 2}}}, &m);
  shape_node& hidden = b.part("hidden camera", &mesh, qzsdk::part_type::camera);
  auto f = file();
  f.cameras = {camera(0, {0, 0, 0})};
  run(f);
  ASSERT_EQ(cameras().size(), 2u) << "below a mesh it is not found: a new one is made";
  shape_node* made = cameras()[0] == &hidden ? cameras()[1] : cameras()[0];
  EXPECT_EQ(made->dad, center) << "made where the model's first son, a part, puts it";
  EXPECT_EQ(frames_of(*made), std::vector<float>{10});
  EXPECT_THAT(scene().active(), ElementsAre(made));
  EXPECT_EQ(made->camera->vector_1, (qz::vec3{0, 0, 1}));
  EXPECT_EQ(made->camera->vector_2, (qz::vec3{0, 0, 0}));
  EXPECT_EQ(scene().begin_creating_calls, 1);
  EXPECT_EQ(scene().end_creating_calls, 1);

  // Found the second time, and its keys rewritten in place.
  f.cameras = {camera(5, {0, 0, 0})};
  run(f);
  EXPECT_EQ(cameras().size(), 2u);
  EXPECT_EQ(frames_of(*made), std::vector<float>{15});
  EXPECT_TRUE(ledger_balanced(h));
}

// The file's angles are radians, turned about x, then y, then z. The directions are worked out by hand: the
// view (0, 0, 1) turned by -x, then -y, then -z.
TEST_F(camera_keys, EyeRotationAndTargetOfAKey) {
  shape_node& m = model();
  shape_node& cam = b.part("cam", &m, qzsdk::part_type::camera);
  const float d = -10 * 78.29f;
  const float pi = 3.14159265f;
  struct orientation_case {
    qz::vec3 orientation;
    qz::vec3 v;  // then R = (vz, -vy, vx, -0.0), for a v of length 1
  } cases[] = {
      {{0, 0, 0}, {0, 0, 1}},
      {{pi / 6, 0, 0}, {0, 0.5f, 0.8660254f}},
      {{0, pi / 6, 0}, {-0.5f, 0, 0.8660254f}},
      {{0, 0, pi / 6}, {0, 0, 1}},
      // (-sin y cos x, sin x, cos x cos y): x turned before y
      {{pi / 6, pi / 4, 0}, {-0.6123724f, 0.5f, 0.6123724f}},
      // and that turned by -z about the view's axis: z last
      {{pi / 6, pi / 4, pi / 3}, {0.1268265f, 0.7803301f, 0.6123724f}},
      // the first key of a camera circling a model: 60.6 degrees off the view
      {{-0.390f, 0.367f, 0}, {-0.3318729f, -0.3801884f, 0.8633175f}},
  };
  for (const orientation_case& k : cases) {
    auto f = file();
    f.cameras = {camera(0, k.orientation)};
    run(f);
    ASSERT_EQ(cam.motion->keys.size(), 1u);
    const kavri::motion_key& key = *cam.motion->keys[0];
    const std::string label = "orientation " + std::to_string(k.orientation.x) + "," +
                              std::to_string(k.orientation.y) + "," + std::to_string(k.orientation.z);
    EXPECT_NEAR(key.offset.x, d * k.v.x, 2e-3) << label;
    EXPECT_NEAR(key.offset.y, d * k.v.y, 2e-3) << label;
    EXPECT_NEAR(key.offset.z, d * k.v.z - 1, 2e-3) << label;
    EXPECT_NEAR(key.rotation.w, k.v.z, 1e-6) << label;
    EXPECT_NEAR(key.rotation.x, -k.v.y, 1e-6) << label;
    EXPECT_NEAR(key.rotation.y, k.v.x, 1e-6) << label;
    EXPECT_TRUE(key.rotation.z == 0 && std::signbit(key.rotation.z)) << label;
    EXPECT_EQ(key.target, (qz::vec3{78.29f, 2 * 78.29f, -(3 * 78.29f)})) << label;
    EXPECT_EQ(key.interpolation_type, 1);
    EXPECT_EQ(key.ease_in, 0.4f);
    EXPECT_EQ(key.ease_out, 0.4f);
  }

  // Turned a quarter about y and anything about x: v lies in the x-y plane, and w must still be a number.
  for (int a = 0; a <= 180; ++a) {
    auto f = file();
    f.cameras = {camera(0, {static_cast<float>(a) * pi / 180, pi / 2, 0})};
    run(f);
    const quaternion_class& r = cam.motion->keys[0]->rotation;
    ASSERT_TRUE(std::isfinite(r.w) && r.w >= 0) << a;
    ASSERT_TRUE(std::isfinite(r.x) && std::isfinite(r.y)) << a;
  }
  EXPECT_TRUE(ledger_balanced(h));
}

TEST_F(camera_keys, KeysByPositionAtTheHostFrame) {
  shape_node& m = model();
  shape_node& cam = b.part("cam", &m, qzsdk::part_type::camera);
  for (float at : {100.0f, 200.0f, 300.0f, 400.0f, 500.0f}) b.key(cam, at).value = at;
  b.activate({center});
  scene().frame_rate = 60;
  auto f = file();
  f.cameras = {camera(-1200000000, {}), camera(15, {}), camera(20, {}), camera(1200000000, {})};
  f.bones.push_back({"center", 100, motion_test::bone_frame({0, 1, 0})});  // host frame 210
  run(f);
  EXPECT_EQ(frames_of(cam), (std::vector<float>{40, 50, 300, 400, 500})) << "a frame out of range takes no key";
  EXPECT_EQ(cam.motion->keys[2]->value, 300) << "keys past the camera keys stay";
  EXPECT_EQ(cam.motion->keys[2]->interpolation_type, 0);
  EXPECT_THAT(scene().active(), ElementsAre(&cam)) << "the camera found is made active";
  EXPECT_EQ(importer->max_frame, 210) << "a camera key below the largest frame leaves it";
  EXPECT_EQ(scene().sequence_length, std::make_pair(213, 0));
  EXPECT_TRUE(ledger_balanced(h));
}

TEST_F(camera_keys, AModelWithoutSonsGetsItsCameraInside) {
  shape_node& m = b.part("model");
  auto f = file();
  f.cameras = {camera(0, {}), camera(16777216, {}), camera(16777217, {})};
  run(f);
  ASSERT_EQ(m.sons().size(), 1u);
  shape_node& cam = *m.sons()[0];
  EXPECT_EQ(cam.part_type, qzsdk::part_type::camera);
  EXPECT_EQ(frames_of(cam), (std::vector<float>{10, 16777226})) << "one float frame for two VMD frames";
  EXPECT_TRUE(ledger_balanced(h));
}

}  // namespace
