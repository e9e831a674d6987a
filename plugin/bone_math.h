#pragma once
// Bone orientation and bone-space conversion: a bone's frame from its direction, a new bone joint's matrix
// from head to tail, a part's placement without its motion, and a motion key carried into a bone joint's
// parent frame. Matrices are row-vector matrices (qzsdk/mat4.h).
#include "qz/vec.h"
#include "qzsdk/mat4.h"
#include "qzsdk/quaternion.h"
#include "qzsdk/shape.h"

// A bone frame: x_axis along the direction, (x_axis, y_axis, z_axis) right-handed, and the direction's length.
struct lods {
  qz::vec3 x_axis{1, 0, 0};
  qz::vec3 y_axis{0, 1, 0};
  qz::vec3 z_axis{0, 0, 1};
  float length = 0;

  void create(const qz::vec3& direction);
};

// v divided by its length when its squared length exceeds 1e-37; tiny vectors are left as they are.
qz::vec3 normalised_if_long(const qz::vec3& v);

// Sets the size and the matrix of a bone joint so that its frame starts at head with its first axis towards
// tail, in its parent's frame without motion. head and tail are host coordinates.
void set_bone_matrix(qzsdk::shape_class* part, const qz::vec3& head, const qz::vec3& tail);
// The same with W given: the inverse of the parent's get_local_to_world_matrix_without_move, or the identity
// for a part without a parent. For builders that place a whole tree and keep their parents' matrices.
void set_bone_matrix(qzsdk::shape_class* part, const qz::vec3& head, const qz::vec3& tail, const qzsdk::mat4& w);

// One factor of get_local_to_world_matrix_without_move: the shape's own matrix without motion.
qzsdk::mat4 get_own_matrix_without_move(qzsdk::shape_class* part);

// The product of the own matrices (a bone joint's bone matrix, any other part's part matrix, the identity for
// a shape that is no part) from the shape up to the top of the tree; no motion enters it.
qzsdk::mat4 get_local_to_world_matrix_without_move(qzsdk::shape_class* part);

// Carries a key's rotation (vector part) and offset into the bone joint's parent frame, in place. q.w is kept
// and the result is not normalised. A shape without a parent keeps both unchanged.
void convert_motion_for_bone_joint(qzsdk::shape_class* shape, qzsdk::quaternion_class& rotation, qz::vec3& offset);
// The same carried by the inverse of the parent's get_local_to_world_matrix_without_move, given: for writers
// that convert every key of one bone and take the inverse once.
void convert_motion_with_parent_inverse(const qzsdk::mat4& parent_inverse, qzsdk::quaternion_class& rotation,
                                        qz::vec3& offset);
