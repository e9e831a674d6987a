/*
 * Declares what is remembered about each joint and the objects through which callers reach it. The
 * data structs are plain values; the four joint interface classes hold only references to a scene
 * and a shape node, so several objects for one node would see the same state. An ik_object owns
 * its chains, and each chain points back to the scene and to its three nodes. Optional members
 * separate a setter that was never called from one called with zero or false.
 */
#pragma once
// Joints: their state, the interfaces handed out for them, and the host's own IK.
#include <array>
#include <deque>
#include <optional>
#include <utility>

#include "host/counted.h"
#include "qz/vec.h"
#include "qzsdk/joint.h"
#include "qzsdk/mat4.h"
#include "qzsdk/quaternion.h"
#include "qzsdk/shape.h"

namespace kavri {

// Forward declarations are enough, because only pointers and references to these types appear
// here.
class scene;
struct shape_node;

// Joint state.
struct bone_data {
  // The creation fields keep the arguments as first given, so later setters write to other fields
  // and the two can be compared.
  qz::vec3 creation_position;
  float creation_size = 0;
  int creation_value = 0;    // the third argument of create_bone_joint
  qz::vec3 creation_vector;  // the fourth
  qzsdk::mat4 matrix;        // the translation to the creation position until set_matrix
  int matrix_calls = 0;
  // Empty until set_size, so it does not start as a copy of creation_size.
  std::optional<float> size;
  std::optional<qz::vec3> direction;
  std::optional<bool> initial_state;
  // One slot per axis, each empty until limits are given for that axis.
  std::array<std::optional<qz::vec2>, 3> axis_limits;
  std::optional<bool> limits_enabled;
  qz::vec3 position;  // the creation position until set_position
  int position_calls = 0;
};

// Position has no separate creation copy here, unlike the bone's: set_position overwrites it, and
// position_calls tells whether that happened.
struct ball_data {
  qz::vec3 position;
  float creation_size = 0;
  std::optional<float> size;
  int position_calls = 0;
};

// The weight starts at 0 and is independent of the range, which stays empty until both bounds are
// given in one call.
struct morph_data {
  std::optional<std::pair<float, float>> weight_range;
  float weight = 0;
};

struct joint_kind_data {
  int kind = 1;  // 1 to 4
  qz::vec3 position, vector;
};

// The joint interfaces, one object per joint, handed out with a reference each time.
class bone_joint_object final : public counted<qzsdk::bone_joint_interface> {
 public:
  bone_joint_object(scene& owner, shape_node& joint);
  QZSDK_VALUE_OVERRIDE(qzsdk::mat4, get_matrix);
  void set_matrix(qzsdk::mat4 matrix, void* aux = nullptr) override;
  void set_size(float size, void* aux = nullptr) override;
  void set_direction(const qz::vec3& direction, void* aux = nullptr) override;
  void set_initial_state(bool value, void* aux = nullptr) override;
  void set_axis_limits(int axis, const qz::vec2& limits, void* aux = nullptr) override;
  void set_limits_enabled(bool enabled, void* aux = nullptr) override;
  QZSDK_VALUE_OVERRIDE(qzsdk::quaternion_class, get_rotation);
  QZSDK_VALUE_OVERRIDE(qz::vec3, get_offset);
  QZSDK_VALUE_OVERRIDE(qz::vec3, get_position);
  void set_position(const qz::vec3& position, void* aux = nullptr) override;

 private:
  // The object owns neither the scene nor the node; as plain references they cannot be reseated,
  // and both must outlive it.
  scene& scene_;
  shape_node& joint_;
};

class ball_joint_object final : public counted<qzsdk::ball_joint_interface> {
 public:
  ball_joint_object(scene& owner, shape_node& joint);
  void set_size(float size, void* aux = nullptr) override;
  QZSDK_VALUE_OVERRIDE(qz::vec3, get_position);
  void set_position(const qz::vec3& position, void* aux = nullptr) override;
  QZSDK_VALUE_OVERRIDE(qzsdk::quaternion_class, get_rotation);
  QZSDK_VALUE_OVERRIDE(qz::vec3, get_offset);

 private:
  scene& scene_;
  shape_node& joint_;
};

class morph_joint_object final : public counted<qzsdk::morph_joint_interface> {
 public:
  morph_joint_object(scene& owner, shape_node& joint);
  void set_weight_range(float lower, float upper, void* aux = nullptr) override;
  void set_weight(float weight, void* aux = nullptr) override;
  float get_weight(void* aux = nullptr) override;

 private:
  scene& scene_;
  shape_node& joint_;
};

class joint_kind_object final : public counted<qzsdk::joint_kind_interface> {
 public:
  joint_kind_object(scene& owner, shape_node& joint);
  QZSDK_VALUE_OVERRIDE(qz::vec3, get_position);
  QZSDK_VALUE_OVERRIDE(qz::vec3, get_vector);
  void set_position(const qz::vec3& position, void* aux = nullptr) override;
  void set_vector(const qz::vec3& vector, void* aux = nullptr) override;

 private:
  scene& scene_;
  shape_node& joint_;
};

// The host's own IK.
struct ik_chain final : qzsdk::ik_chain_interface {
  QZSDK_DELETING_DESTRUCTOR;
  // Null in a fresh chain; append_ik_chain sets it, and this must happen before any chain_setting
  // call, which dereferences it.
  scene* owner = nullptr;
  shape_node* root = nullptr;
  shape_node* end = nullptr;
  shape_node* goal = nullptr;
  // An empty slot means that the setting was never given, which differs from a given 0.
  std::array<std::optional<int>, 4> settings;  // chain_setting_1 .. 4, the values given

  int chain_setting_1(int value, void* aux = nullptr) override;
  int chain_setting_2(int value, void* aux = nullptr) override;
  int chain_setting_3(int value, void* aux = nullptr) override;
  int chain_setting_4(int value, void* aux = nullptr) override;
};

// Owns the chains it hands out by plain pointer, so a pointer from get_ik_chain is good only while
// this object lives.
class ik_object final : public qzsdk::ik_interface {
 public:
  QZSDK_DELETING_DESTRUCTOR;
  explicit ik_object(scene& owner) : scene_(owner) {}
  // A deque keeps its elements in place when more are appended at the end; a vector could move
  // them and break pointers returned by get_ik_chain.
  std::deque<ik_chain> chains;

  void append_ik_chain(qzsdk::shape_class* root, qzsdk::shape_class* end, qzsdk::shape_class* goal,
                       void* aux = nullptr) override;
  // The chain appended last with that end, or null.
  qzsdk::ik_chain_interface* get_ik_chain(qzsdk::shape_class* end, void* aux = nullptr) override;

 private:
  scene& scene_;
};

}  // namespace kavri
