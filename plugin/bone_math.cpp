/*
 * Builds bone frames and carries positions and rotations into a parent's space, with vectors as
 * rows on the left of the matrix. A direction becomes a frame, which set_bone_matrix takes through
 * the inverse of the parent's world matrix and stores on the joint. The motion conversion uses the
 * same kind of inverse, so keys land in the space their bone was placed in. World matrices are
 * multiplied up from the current own matrices, so a parent needs its final matrix before its
 * children are placed.
 */
#include "plugin/bone_math.h"

#include <cmath>
#include <vector>

#include "qzsdk/joint.h"
#include "qzsdk/scene_interface.h"
#include "qzsdk/unknown_interface.h"

// The limit lies just above the smallest normal float, so the division never meets a zero or
// denormal square.
qz::vec3 normalised_if_long(const qz::vec3& v) {
  const float squared = qz::length_squared(v);
  return squared > 1e-37f ? v / std::sqrt(squared) : v;
}

namespace {

// The first three components of the row (v, w) times m, as a full four-component product without division.
qz::vec3 row_times(const qz::vec3& v, float w, const qzsdk::mat4& m) {
  return {v.x * m[0][0] + v.y * m[1][0] + v.z * m[2][0] + w * m[3][0],
          v.x * m[0][1] + v.y * m[1][1] + v.z * m[2][1] + w * m[3][1],
          v.x * m[0][2] + v.y * m[1][2] + v.z * m[2][2] + w * m[3][2]};
}

float row_times_last(const qz::vec3& v, float w, const qzsdk::mat4& m) {
  return v.x * m[0][3] + v.y * m[1][3] + v.z * m[2][3] + w * m[3][3];
}

qzsdk::mat4 own_matrix(qzsdk::shape_class* shape) {
  qzsdk::scene_interface* scene = shape->get_shape_scene();
  if (scene->is_bone_joint(shape)) {
    qzsdk::ref_ptr<qzsdk::bone_joint_interface> joint(scene->get_bone_joint(shape));
    return joint->get_matrix();
  }
  if (qzsdk::part_class* part = shape->get_part()) return part->get_part_matrix();
  return qzsdk::mat4::identity();
}

}  // namespace

void lods::create(const qz::vec3& d) {
  length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  // Coinciding ends have no direction; the length of 0 left here makes set_bone_matrix fall back
  // to its fixed size.
  if (length == 0) {
    x_axis = {1, 0, 0};
    y_axis = {0, 1, 0};
    z_axis = {0, 0, 1};
    return;
  }
  const float inverse_length = 1 / length;
  x_axis = {d.x * inverse_length, d.y * inverse_length, d.z * inverse_length};
  const float x = x_axis.x, y = x_axis.y, z = x_axis.z;
  const double steepness = y;
  // Near the vertical, the (-z, 0, x) used further down shrinks towards zero, so the second axis
  // is built first here: (0, 1, 0) gives y_axis (0, 0, -1) and z_axis (-1, 0, 0).
  if (steepness < -0.8 || steepness > 0.8) {
    y_axis = normalised_if_long({0, z, -y});
    z_axis = normalised_if_long(qz::cross(x_axis, y_axis));
    return;
  }
  if (-0.0002f < z && z < 0.0002f && -0.0002f < x && x < 0.0002f) {
    z_axis = {-1, 0, 0};
  } else {
    // Perpendicular to x_axis and without a y part: (1, 0, 0) gives z_axis (0, 0, 1) and then
    // y_axis (0, 1, 0).
    z_axis = normalised_if_long({-z, 0, x});
  }
  y_axis = qz::cross(z_axis, x_axis);
}

qzsdk::mat4 get_local_to_world_matrix_without_move(qzsdk::shape_class* part) {
  // L(part) · (L(dad) · (...)): evaluated from the top down so that the rounding is that of the nested form.
  std::vector<qzsdk::shape_class*> chain;
  for (qzsdk::shape_class* s = part; s; s = s->get_dad()) chain.push_back(s);
  // The last entry is the top of the tree; for P under D under R the loop forms D · R, then P · (D
  // · R). A null part would leave no entry to start from.
  qzsdk::mat4 result = own_matrix(chain.back());
  for (auto it = chain.rbegin() + 1; it != chain.rend(); ++it) result = own_matrix(*it) * result;
  return result;
}

qzsdk::mat4 get_own_matrix_without_move(qzsdk::shape_class* part) {
  return own_matrix(part);
}

void set_bone_matrix(qzsdk::shape_class* part, const qz::vec3& head, const qz::vec3& tail) {
  qzsdk::mat4 w = qzsdk::mat4::identity();
  // Only the ancestors enter, so the part's own current matrix has no influence.
  if (qzsdk::shape_class* dad = part->get_dad()) w = get_local_to_world_matrix_without_move(dad).inverse();
  set_bone_matrix(part, head, tail, w);
}

void set_bone_matrix(qzsdk::shape_class* part, const qz::vec3& head, const qz::vec3& tail, const qzsdk::mat4& w) {
  lods frame;
  frame.create(tail - head);

  qzsdk::mat4 m;
  const qz::vec3* axes[3] = {&frame.x_axis, &frame.y_axis, &frame.z_axis};
  for (int r = 0; r < 3; ++r) {
    // A fourth component of 0 turns the axes without moving them; the origin below takes 1 so that
    // the parent's translation counts.
    const qz::vec3 row = row_times(*axes[r], 0, w);
    m[r][0] = row.x;
    m[r][1] = row.y;
    m[r][2] = row.z;
    m[r][3] = row_times_last(*axes[r], 0, w);
  }
  const qz::vec3 origin = row_times(head, 1, w);
  m[3][0] = origin.x;
  m[3][1] = origin.y;
  m[3][2] = origin.z;
  m[3][3] = row_times_last(head, 1, w);

  // A tenth of the bone's length, so 25 gives 2.5.
  float size = 0.1f * frame.length;
  if (size == 0) size = 10;

  qzsdk::ref_ptr<qzsdk::bone_joint_interface> joint(part->get_shape_scene()->get_bone_joint(part));
  joint->set_size(size);
  joint->set_matrix(m);
}

void convert_motion_for_bone_joint(qzsdk::shape_class* shape, qzsdk::quaternion_class& rotation,
                                   qz::vec3& offset) {
  qzsdk::shape_class* dad = shape->get_dad();
  if (!dad) return;
  convert_motion_with_parent_inverse(get_local_to_world_matrix_without_move(dad).inverse(), rotation, offset);
}

void convert_motion_with_parent_inverse(const qzsdk::mat4& inv, qzsdk::quaternion_class& rotation,
                                        qz::vec3& offset) {
  // Subtracting the image of the origin removes the translation: an inverse that only moves by (5,
  // 0, 0) leaves (1, 2, 3) unchanged.
  offset = inv.transform_point(offset) - inv.transform_point(qz::vec3{0, 0, 0});
  // The vector part lies along the rotation axis, so it is carried as a direction, while w depends
  // only on the angle.
  const qz::vec3 v = row_times({rotation.x, rotation.y, rotation.z}, 0, inv);
  rotation.x = v.x;
  rotation.y = v.y;
  rotation.z = v.z;
}
