// The camera keys of a VMD motion, into the motion of the model's camera part.
#include <cmath>
#include <cstdint>
#include <map>

#include "motion/motion_keys.h"
#include "motion/shape_search.h"
#include "motion/vmd_motion.h"
#include "plugin/portable_trig.h"
#include "plugin/scale_factor.h"
#include "plugin/vmd_importer.h"
#include "qzsdk/scene_interface.h"

namespace {

qzsdk::quaternion_class turn(float angle, float x, float y, float z) {
  const float s = portable_sin(angle / 2);
  return {portable_cos(angle / 2), x * s, y * s, z * s};
}

}  // namespace

qzsdk::part_class* vmd_importer::get_camera_part(qzsdk::scene_interface*, qzsdk::shape_class& shape) {
  return find_part_of_type(&shape, qzsdk::part_type::camera);
}

void vmd_importer::set_ormo_camera_motion(qzsdk::scene_interface* scene,
                                          const std::map<std::int32_t, vmd::VmdCameraFrame>& frames,
                                          float factor) {
  qzsdk::shape_class* part = get_camera_part(scene, *model_root);
  if (!part) {
    // The camera joint goes in at the model's first son, or inside the model when it has none.
    qzsdk::shape_class* first = model_root->get_son_list_head()->get_next_brother();
    if (first == model_root->get_son_end()) first = model_root;
    first->make_active();
    scene->begin_creating();
    part = scene->create_camera_joint({0, 0, 0}, {1, 0, 0}, 0);
    scene->end_creating();
  }
  part->make_active();
  qzsdk::camera_class* camera = scene->get_camera();
  camera->set_camera_vector_1({0, 0, 1});
  camera->set_camera_vector_2({0, 0, 0});

  qzsdk::ref_ptr<qzsdk::motion_interface> motion(part->get_motion());
  motion->prepare_motion(0);
  int position = 0;
  for (const auto& [number, frame] : frames) {
    const std::optional<float> at = host_frame_in_range(*this, number);
    if (!at) continue;
    if (*at > static_cast<float>(max_frame)) max_frame = static_cast<std::int32_t>(std::trunc(*at));
    const int index = next_key_by_position(*motion, *at, position);
    if (index < 0) continue;
    qzsdk::ref_ptr<qzsdk::motion_point_interface> key(motion->get_point(index));
    if (key->get_frame() != *at) key->set_frame(*at);
    set_ease(*key);

    const qz::vec3 target = to_host(frame.position, factor);
    // The file's angles are radians.
    const qz::vec3& a = frame.orientation;
    const qzsdk::quaternion_class q = (turn(a.x, 1, 0, 0) * turn(a.y, 0, 1, 0)) * turn(a.z, 0, 0, 1);
    const qz::vec3 v = qzsdk::mat4::from_quaternion(q).transform_point({0, 0, 1});
    const qz::vec3 eye = v * (frame.distance * factor) - qz::vec3{0, 0, 1};
    // v lying in the x-y plane can give a radicand a little below 0 in float: w is 0 there.
    const float radicand = 1 - (v.x * v.x + v.y * v.y);
    const qzsdk::quaternion_class rotation{radicand > 0 ? std::sqrt(radicand) : 0.0f, -v.y, v.x, -0.0f};
    key->set_offset(eye);
    key->set_rotation(rotation);
    key->set_target(target);
  }
}
