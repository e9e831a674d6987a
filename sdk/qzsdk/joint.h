#pragma once
// Joint state, motions and their keys, the camera, the host's own IK and the update bracket.
//
// With a reference (derive from unknown_interface; hold them in ref_ptr): bone_joint_interface,
// ball_joint_interface, morph_joint_interface, joint_kind_interface, motion_interface, motion_point_interface,
// update_interface. Borrowed (no Release): camera_class, ik_interface, ik_chain_interface.
//
// A joint's current rotation and offset are those of its motion's pose: what motion_interface::set_rotation
// and set_offset write, the joint interfaces' get_rotation and get_offset read.
#include "qz/vec.h"
#include "qzsdk/abi.h"
#include "qzsdk/mat4.h"
#include "qzsdk/quaternion.h"
#include "qzsdk/unknown_interface.h"

namespace qzsdk {

class shape_class;

// From scene_interface::get_bone_joint.
class bone_joint_interface : public unknown_interface {
 public:
  // The joint's own matrix relative to its parent.
  QZSDK_VALUE_VIRTUAL(mat4, get_matrix);
  virtual void set_matrix(mat4 matrix, void* aux = nullptr) = 0;
  virtual void set_size(float size, void* aux = nullptr) = 0;
  virtual void set_direction(const qz::vec3& direction, void* aux = nullptr) = 0;
  virtual void set_initial_state(bool value, void* aux = nullptr) = 0;
  // axis 0 to 2; (lower, upper) in fractions of 180 degrees.
  virtual void set_axis_limits(int axis, const qz::vec2& limits, void* aux = nullptr) = 0;
  virtual void set_limits_enabled(bool enabled, void* aux = nullptr) = 0;
  QZSDK_VALUE_VIRTUAL(quaternion_class, get_rotation);
  QZSDK_VALUE_VIRTUAL(qz::vec3, get_offset);
  // The bone position: the creation position until set.
  QZSDK_VALUE_VIRTUAL(qz::vec3, get_position);
  virtual void set_position(const qz::vec3& position, void* aux = nullptr) = 0;

 protected:
  ~bone_joint_interface() = default;
};

// From shape_class::get_ball_joint.
class ball_joint_interface : public unknown_interface {
 public:
  virtual void set_size(float size, void* aux = nullptr) = 0;
  QZSDK_VALUE_VIRTUAL(qz::vec3, get_position);
  virtual void set_position(const qz::vec3& position, void* aux = nullptr) = 0;
  QZSDK_VALUE_VIRTUAL(quaternion_class, get_rotation);
  QZSDK_VALUE_VIRTUAL(qz::vec3, get_offset);

 protected:
  ~ball_joint_interface() = default;
};

// From shape_class::get_morph_joint.
class morph_joint_interface : public unknown_interface {
 public:
  virtual void set_weight_range(float lower, float upper, void* aux = nullptr) = 0;
  virtual void set_weight(float weight, void* aux = nullptr) = 0;
  virtual float get_weight(void* aux = nullptr) = 0;

 protected:
  ~morph_joint_interface() = default;
};

// From shape_class::get_joint_kind_1_interface .. get_joint_kind_4_interface: a position p and a vector v.
class joint_kind_interface : public unknown_interface {
 public:
  QZSDK_VALUE_VIRTUAL(qz::vec3, get_position);
  QZSDK_VALUE_VIRTUAL(qz::vec3, get_vector);
  virtual void set_position(const qz::vec3& position, void* aux = nullptr) = 0;
  virtual void set_vector(const qz::vec3& vector, void* aux = nullptr) = 0;

 protected:
  ~joint_kind_interface() = default;
};

// A key of a motion, from motion_interface::get_point.
class motion_point_interface : public unknown_interface {
 public:
  virtual float get_frame(void* aux = nullptr) = 0;
  // Changes the frame only: keys keep their indices.
  virtual void set_frame(float frame, void* aux = nullptr) = 0;
  virtual void set_interpolation_type(int type, void* aux = nullptr) = 0;
  virtual void set_ease_in(float value, void* aux = nullptr) = 0;
  virtual void set_ease_out(float value, void* aux = nullptr) = 0;
  virtual void set_offset(const qz::vec3& offset, void* aux = nullptr) = 0;
  virtual void set_rotation(const quaternion_class& rotation, void* aux = nullptr) = 0;
  QZSDK_VALUE_VIRTUAL(quaternion_class, get_rotation);
  virtual void set_target(const qz::vec3& target, void* aux = nullptr) = 0;
  virtual void set_value(float value, void* aux = nullptr) = 0;

 protected:
  ~motion_point_interface() = default;
};

// A part's motion, from shape_class::get_motion. Keys are addressed by index.
class motion_interface : public unknown_interface {
 public:
  virtual void clear_motion(void* aux = nullptr) = 0;
  virtual void reset_motion(void* aux = nullptr) = 0;
  virtual void prepare_motion(int value, void* aux = nullptr) = 0;
  virtual int get_number_of_points(void* aux = nullptr) = 0;
  // The index of the key at that frame: an existing key of exactly that frame, else a new key inserted before
  // the first key whose frame is greater.
  virtual int create_point(float frame, void* aux = nullptr) = 0;
  // With a reference; out of range throws std::out_of_range.
  virtual motion_point_interface* get_point(int index, void* aux = nullptr) = 0;
  // Selected keys in index order; negative when there is none (further).
  virtual int get_first_selected_point(void* aux = nullptr) = 0;
  virtual int get_next_selected_point(int index, void* aux = nullptr) = 0;
  // The pose.
  QZSDK_VALUE_VIRTUAL(quaternion_class, get_rotation);
  virtual void set_rotation(const quaternion_class& rotation, void* aux = nullptr) = 0;
  virtual void set_offset(const qz::vec3& offset, void* aux = nullptr) = 0;
  QZSDK_VALUE_VIRTUAL(quaternion_class, get_joint_rotation);
  virtual void set_joint_rotation(const quaternion_class& rotation, void* aux = nullptr) = 0;
  virtual void set_range_lower(float value, void* aux = nullptr) = 0;

 protected:
  ~motion_interface() = default;
};

// The scene's camera view object (scene_interface::get_camera).
class camera_class {
 public:
  QZSDK_VALUE_VIRTUAL(qz::vec3, get_camera_vector_1);
  QZSDK_VALUE_VIRTUAL(qz::vec3, get_camera_vector_2);
  virtual void set_camera_vector_1(const qz::vec3& vector, void* aux = nullptr) = 0;
  virtual void set_camera_vector_2(const qz::vec3& vector, void* aux = nullptr) = 0;

 protected:
  QZSDK_INTERFACE_DESTRUCTOR(camera_class);
};

class ik_chain_interface {
 public:
  virtual int chain_setting_1(int value, void* aux = nullptr) = 0;
  virtual int chain_setting_2(int value, void* aux = nullptr) = 0;
  virtual int chain_setting_3(int value, void* aux = nullptr) = 0;
  virtual int chain_setting_4(int value, void* aux = nullptr) = 0;

 protected:
  QZSDK_INTERFACE_DESTRUCTOR(ik_chain_interface);
};

// The host's own IK (scene_interface::get_ik).
class ik_interface {
 public:
  virtual void append_ik_chain(shape_class* root, shape_class* end, shape_class* goal, void* aux = nullptr) = 0;
  // The chain whose end is that part, or null.
  virtual ik_chain_interface* get_ik_chain(shape_class* end, void* aux = nullptr) = 0;

 protected:
  QZSDK_INTERFACE_DESTRUCTOR(ik_interface);
};

// From shape_class::begin_update.
class update_interface : public unknown_interface {
 public:
  virtual void end_update(void* aux = nullptr) = 0;

 protected:
  ~update_interface() = default;
};

}  // namespace qzsdk
