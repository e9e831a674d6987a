/*
 * Lets callers read and change joints through interface objects that keep no joint state of their
 * own. A call goes first to the scene's check and then to the data block of the joint's shape
 * node: bone, ball, morph, joint_kind or motion. That block must exist before the method is
 * called, because it is dereferenced directly. Setters store what they are given, without clamping
 * or normalising it. IK chains live in the ik_object instead, which records their nodes and
 * settings and looks chains up by their end node.
 */
#include "host/scene_joints.h"

#include <utility>

#include "host/element_index.h"
#include "host/scene.h"

namespace kavri {

// --- joint interfaces ---

bone_joint_object::bone_joint_object(scene& owner, shape_node& joint)
    : counted(owner.owner().references(), "bone joint"), scene_(owner), joint_(joint) {}

// Matrix and position are separate fields: set_position leaves this matrix as it was, and
// set_matrix leaves the position.
qzsdk::mat4 bone_joint_object::get_matrix(void* aux) {
  scene_.check("bone_joint_interface::get_matrix", aux);
  return joint_.bone->matrix;
}
void bone_joint_object::set_matrix(qzsdk::mat4 matrix, void* aux) {
  scene_.check("bone_joint_interface::set_matrix", aux);
  joint_.bone->matrix = matrix;
  // The count tells a matrix that was set to its starting value from one that was never set.
  ++joint_.bone->matrix_calls;
}
void bone_joint_object::set_size(float size, void* aux) {
  scene_.check("bone_joint_interface::set_size", aux);
  joint_.bone->size = size;
}
void bone_joint_object::set_direction(const qz::vec3& direction, void* aux) {
  scene_.check("bone_joint_interface::set_direction", aux);
  joint_.bone->direction = direction;
}
void bone_joint_object::set_initial_state(bool value, void* aux) {
  scene_.check("bone_joint_interface::set_initial_state", aux);
  joint_.bone->initial_state = value;
}
void bone_joint_object::set_axis_limits(int axis, const qz::vec2& limits, void* aux) {
  scene_.check("bone_joint_interface::set_axis_limits", aux, {nullptr, axis});
  // There are three slots, and at_index picks the one for this axis. The other slots keep what
  // they had, and one that was never set stays empty.
  at_index(joint_.bone->axis_limits, axis, "axis") = limits;
}
void bone_joint_object::set_limits_enabled(bool enabled, void* aux) {
  scene_.check("bone_joint_interface::set_limits_enabled", aux);
  joint_.bone->limits_enabled = enabled;
}
// Rotation and offset come from the node's motion, not from its bone block, so setting the bone's
// matrix or position does not change them here.
qzsdk::quaternion_class bone_joint_object::get_rotation(void* aux) {
  scene_.check("bone_joint_interface::get_rotation", aux);
  return joint_.motion->rotation;
}
qz::vec3 bone_joint_object::get_offset(void* aux) {
  scene_.check("bone_joint_interface::get_offset", aux);
  return joint_.motion->offset;
}
qz::vec3 bone_joint_object::get_position(void* aux) {
  scene_.check("bone_joint_interface::get_position", aux);
  return joint_.bone->position;
}
// Replaces the position given at creation and counts the call; the bone's matrix is not moved
// along with it.
void bone_joint_object::set_position(const qz::vec3& position, void* aux) {
  scene_.check("bone_joint_interface::set_position", aux);
  joint_.bone->position = position;
  ++joint_.bone->position_calls;
}

ball_joint_object::ball_joint_object(scene& owner, shape_node& joint)
    : counted(owner.owner().references(), "ball joint"), scene_(owner), joint_(joint) {}

void ball_joint_object::set_size(float size, void* aux) {
  scene_.check("ball_joint_interface::set_size", aux);
  joint_.ball->size = size;
}
qz::vec3 ball_joint_object::get_position(void* aux) {
  scene_.check("ball_joint_interface::get_position", aux);
  return joint_.ball->position;
}
void ball_joint_object::set_position(const qz::vec3& position, void* aux) {
  scene_.check("ball_joint_interface::set_position", aux);
  joint_.ball->position = position;
  ++joint_.ball->position_calls;
}
// As for bones, the motion holds the rotation and the offset, while the position belongs to the
// ball block.
qzsdk::quaternion_class ball_joint_object::get_rotation(void* aux) {
  scene_.check("ball_joint_interface::get_rotation", aux);
  return joint_.motion->rotation;
}
qz::vec3 ball_joint_object::get_offset(void* aux) {
  scene_.check("ball_joint_interface::get_offset", aux);
  return joint_.motion->offset;
}

morph_joint_object::morph_joint_object(scene& owner, shape_node& joint)
    : counted(owner.owner().references(), "morph joint"), scene_(owner), joint_(joint) {}

// Both bounds are stored together, in the order given, so a range is either wholly set or absent.
void morph_joint_object::set_weight_range(float lower, float upper, void* aux) {
  scene_.check("morph_joint_interface::set_weight_range", aux);
  joint_.morph->weight_range = std::pair{lower, upper};
}
// The range is not applied to the weight: after set_weight_range(0, 1), set_weight(1.5) makes
// get_weight return 1.5.
void morph_joint_object::set_weight(float weight, void* aux) {
  scene_.check("morph_joint_interface::set_weight", aux);
  joint_.morph->weight = weight;
}
float morph_joint_object::get_weight(void* aux) {
  scene_.check("morph_joint_interface::get_weight", aux);
  return joint_.morph->weight;
}

joint_kind_object::joint_kind_object(scene& owner, shape_node& joint)
    : counted(owner.owner().references(), "joint kind"), scene_(owner), joint_(joint) {}

qz::vec3 joint_kind_object::get_position(void* aux) {
  scene_.check("joint_kind_interface::get_position", aux);
  return joint_.joint_kind->position;
}
qz::vec3 joint_kind_object::get_vector(void* aux) {
  scene_.check("joint_kind_interface::get_vector", aux);
  return joint_.joint_kind->vector;
}
void joint_kind_object::set_position(const qz::vec3& position, void* aux) {
  scene_.check("joint_kind_interface::set_position", aux);
  joint_.joint_kind->position = position;
}
void joint_kind_object::set_vector(const qz::vec3& vector, void* aux) {
  scene_.check("joint_kind_interface::set_vector", aux);
  joint_.joint_kind->vector = vector;
}

// --- IK ---

int ik_chain::chain_setting_1(int value, void* aux) {
  // The value goes to the check as well as into the slot. Slots count from 0, so setting 1 is
  // settings[0] and setting 4 is settings[3]; the result is 0 whatever the value.
  owner->check("ik_chain_interface::chain_setting_1", aux, {nullptr, value});
  settings[0] = value;
  return 0;
}
int ik_chain::chain_setting_2(int value, void* aux) {
  owner->check("ik_chain_interface::chain_setting_2", aux, {nullptr, value});
  settings[1] = value;
  return 0;
}
int ik_chain::chain_setting_3(int value, void* aux) {
  owner->check("ik_chain_interface::chain_setting_3", aux, {nullptr, value});
  settings[2] = value;
  return 0;
}
int ik_chain::chain_setting_4(int value, void* aux) {
  owner->check("ik_chain_interface::chain_setting_4", aux, {nullptr, value});
  settings[3] = value;
  return 0;
}

void ik_object::append_ik_chain(qzsdk::shape_class* root, qzsdk::shape_class* end, qzsdk::shape_class* goal,
                                void* aux) {
  scene_.check("ik_interface::append_ik_chain", aux);
  // The chain is built in place at the end of the deque, which leaves pointers to earlier chains
  // valid. The owner must be filled in here, since the chain's setting methods call through it.
  ik_chain& c = chains.emplace_back();
  c.owner = &scene_;
  c.root = scene_.node_or_null(root);
  c.end = scene_.node_or_null(end);
  c.goal = scene_.node_or_null(goal);
}

qzsdk::ik_chain_interface* ik_object::get_ik_chain(qzsdk::shape_class* end, void* aux) {
  // This is the one place here where the check's result decides the outcome: a failed check
  // returns null before any lookup.
  if (!scene_.check("ik_interface::get_ik_chain", aux)) return nullptr;
  shape_node* e = scene_.node_or_null(end);
  // The walk goes backwards so that the newest chain wins: if the first and third chains share an
  // end, the third is returned. A null end matches nothing, not even a chain whose own end is
  // null. The pointer leads into the deque, so the chain still belongs to this object.
  for (auto it = chains.rbegin(); it != chains.rend(); ++it)
    if (e && it->end == e) return &*it;
  return nullptr;
}

}  // namespace kavri
