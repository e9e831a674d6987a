#pragma once
// Motions and their keys, and the scene's animation settings.
#include <optional>
#include <vector>

#include "host/counted.h"
#include "qz/vec.h"
#include "qzsdk/joint.h"
#include "qzsdk/quaternion.h"
#include "qzsdk/scene_interface.h"

namespace kavri {

class scene;
class motion_object;

class motion_key final : public counted<qzsdk::motion_point_interface> {
 public:
  explicit motion_key(scene& owner, float frame);

  float frame = 0;
  int interpolation_type = 0;
  float ease_in = 0, ease_out = 0;
  qz::vec3 offset;
  qzsdk::quaternion_class rotation;
  qz::vec3 target;
  float value = 0;
  bool selected = false;            // set by tests
  motion_object* motion = nullptr;  // the motion that holds the key

  float get_frame(void* aux = nullptr) override;
  void set_frame(float frame, void* aux = nullptr) override;
  void set_interpolation_type(int type, void* aux = nullptr) override;
  void set_ease_in(float value, void* aux = nullptr) override;
  void set_ease_out(float value, void* aux = nullptr) override;
  void set_offset(const qz::vec3& offset, void* aux = nullptr) override;
  void set_rotation(const qzsdk::quaternion_class& rotation, void* aux = nullptr) override;
  QZSDK_VALUE_OVERRIDE(qzsdk::quaternion_class, get_rotation);
  void set_target(const qz::vec3& target, void* aux = nullptr) override;
  void set_value(float value, void* aux = nullptr) override;

 private:
  scene& scene_;
};

class motion_object final : public counted<qzsdk::motion_interface> {
 public:
  explicit motion_object(scene& owner);

  std::vector<motion_key*> keys;     // by index
  qzsdk::quaternion_class rotation;  // the pose
  qz::vec3 offset;
  qzsdk::quaternion_class joint_rotation;
  std::optional<float> range_lower;
  int clear_calls = 0;
  int reset_calls = 0;
  std::vector<int> prepare_calls;  // the values given

  // A key at that frame by the create_point rule; returns its index.
  int add_key(float frame);
  // A key appended at the end whatever its frame (test fixtures).
  motion_key& append_key(float frame);
  // A key's frame changed: the keys may be out of order now.
  void frames_changed() { maybe_unsorted_ = true; }

  void clear_motion(void* aux = nullptr) override;
  void reset_motion(void* aux = nullptr) override;
  void prepare_motion(int value, void* aux = nullptr) override;
  int get_number_of_points(void* aux = nullptr) override;
  int create_point(float frame, void* aux = nullptr) override;
  qzsdk::motion_point_interface* get_point(int index, void* aux = nullptr) override;
  int get_first_selected_point(void* aux = nullptr) override;
  int get_next_selected_point(int index, void* aux = nullptr) override;
  QZSDK_VALUE_OVERRIDE(qzsdk::quaternion_class, get_rotation);
  void set_rotation(const qzsdk::quaternion_class& rotation, void* aux = nullptr) override;
  void set_offset(const qz::vec3& offset, void* aux = nullptr) override;
  QZSDK_VALUE_OVERRIDE(qzsdk::quaternion_class, get_joint_rotation);
  void set_joint_rotation(const qzsdk::quaternion_class& rotation, void* aux = nullptr) override;
  void set_range_lower(float value, void* aux = nullptr) override;

 private:
  scene& scene_;
  // False while the keys are known to be in ascending frame order, so that create_point can search by halves.
  bool maybe_unsorted_ = false;
};

class animation_settings_object final : public counted<qzsdk::animation_settings_interface> {
 public:
  explicit animation_settings_object(scene& owner);
  void set_option_1(int value, void* aux = nullptr) override;
  int get_frame_rate(void* aux = nullptr) override;
  void set_option_2(int value, void* aux = nullptr) override;
  void set_option_3(int value, void* aux = nullptr) override;
  void set_frame_rate(int frames_per_second, void* aux = nullptr) override;

 private:
  scene& scene_;
};

}  // namespace kavri
