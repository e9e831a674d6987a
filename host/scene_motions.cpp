/*
 * Keeps a motion's keys in a list addressed by index, finds or inserts the key for a frame, and
 * stores the values set on keys, motions and animation settings. The interface operations go
 * through the scene's check before they read or change anything. Keys come from the scene and
 * point back to their motion, so a key whose frame moves can warn that the order may be lost;
 * add_key uses that warning to choose between a binary and a linear search. The animation settings
 * object has no values of its own and works directly on the scene's fields.
 */
#include "host/scene_motions.h"

#include <algorithm>
#include <cstddef>

#include "host/element_index.h"
#include "host/scene.h"

namespace kavri {

motion_key::motion_key(scene& owner, float f)
    : counted(owner.owner().references(), "motion point"), frame(f), scene_(owner) {}

float motion_key::get_frame(void* aux) {
  scene_.check("motion_point_interface::get_frame", aux);
  return frame;
}
void motion_key::set_frame(float f, void* aux) {
  scene_.check("motion_point_interface::set_frame", aux);
  // Compared before the new frame is stored, so setting the same frame costs nothing. The list is
  // not sorted again: a moved key keeps its index.
  if (f != frame && motion) motion->frames_changed();
  frame = f;
}
void motion_key::set_interpolation_type(int type, void* aux) {
  scene_.check("motion_point_interface::set_interpolation_type", aux);
  interpolation_type = type;
}
void motion_key::set_ease_in(float v, void* aux) {
  scene_.check("motion_point_interface::set_ease_in", aux);
  ease_in = v;
}
void motion_key::set_ease_out(float v, void* aux) {
  scene_.check("motion_point_interface::set_ease_out", aux);
  ease_out = v;
}
void motion_key::set_offset(const qz::vec3& v, void* aux) {
  scene_.check("motion_point_interface::set_offset", aux);
  offset = v;
}
void motion_key::set_rotation(const qzsdk::quaternion_class& q, void* aux) {
  scene_.check("motion_point_interface::set_rotation", aux);
  rotation = q;
}
qzsdk::quaternion_class motion_key::get_rotation(void* aux) {
  scene_.check("motion_point_interface::get_rotation", aux);
  return rotation;
}
void motion_key::set_target(const qz::vec3& v, void* aux) {
  scene_.check("motion_point_interface::set_target", aux);
  target = v;
}
void motion_key::set_value(float v, void* aux) {
  scene_.check("motion_point_interface::set_value", aux);
  value = v;
}

motion_object::motion_object(scene& owner) : counted(owner.owner().references(), "motion"), scene_(owner) {}

// With keys at 0, 10 and 20, frame 10 returns index 1 and makes nothing, while frame 15 makes a
// key at index 2 and pushes 20 to index 3. It makes no check itself; create_point does that first.
int motion_object::add_key(float frame) {
  if (maybe_unsorted_) {
    // The warning may be out of date, so one pass tests the real order and, if it holds, brings
    // back the binary search. Equal neighbouring frames count as sorted.
    maybe_unsorted_ = !std::is_sorted(
        keys.begin(), keys.end(), [](const motion_key* a, const motion_key* b) { return a->frame < b->frame; });
  }
  std::size_t i = 0;
  if (maybe_unsorted_) {
    // Out of order: a key of equal frame anywhere, else before the first greater one.
    std::size_t greater = keys.size();
    // The scan runs on past the first greater key because an equal one may still follow. With keys
    // 0, 30, 10 and frame 20, greater becomes 1 at key 30, nothing equals 20, and the result is 0,
    // 20, 30, 10. If no key is greater, the new one goes last.
    for (; i < keys.size(); ++i) {
      if (keys[i]->frame == frame) return static_cast<int>(i);
      if (keys[i]->frame > frame && greater == keys.size()) greater = i;
    }
    i = greater;
  } else {
    // Finds the first key not below the frame, so testing that one key settles whether the frame
    // exists, and inserting in front of it keeps the order.
    auto at = std::lower_bound(keys.begin(), keys.end(), frame,
                               [](const motion_key* k, float f) { return k->frame < f; });
    if (at != keys.end() && (*at)->frame == frame) return static_cast<int>(at - keys.begin());
    i = static_cast<std::size_t>(at - keys.begin());
  }
  motion_key* key = scene_.new_key(frame);
  key->motion = this;
  keys.insert(keys.begin() + static_cast<std::ptrdiff_t>(i), key);
  return static_cast<int>(i);
}

// Comparing with the last key is enough, because a list sorted so far can lose its order only
// there. An equal frame is accepted, so two keys may share one.
motion_key& motion_object::append_key(float frame) {
  motion_key* key = scene_.new_key(frame);
  key->motion = this;
  if (!keys.empty() && keys.back()->frame > frame) maybe_unsorted_ = true;
  keys.push_back(key);
  return *key;
}

// Drops the pointers without deleting the keys or resetting the pose. The order flag may stay
// raised; the next add_key finds the empty list sorted and lowers it.
void motion_object::clear_motion(void* aux) {
  scene_.check("motion_interface::clear_motion", aux);
  keys.clear();
  ++clear_calls;
}
// Just counts the call; keys and pose stay as they are.
void motion_object::reset_motion(void* aux) {
  scene_.check("motion_interface::reset_motion", aux);
  ++reset_calls;
}
void motion_object::prepare_motion(int value, void* aux) {
  scene_.check("motion_interface::prepare_motion", aux, {nullptr, value});
  prepare_calls.push_back(value);
}
int motion_object::get_number_of_points(void* aux) {
  scene_.check("motion_interface::get_number_of_points", aux);
  return static_cast<int>(keys.size());
}
int motion_object::create_point(float frame, void* aux) {
  scene_.check("motion_interface::create_point", aux);
  return add_key(frame);
}
qzsdk::motion_point_interface* motion_object::get_point(int index, void* aux) {
  scene_.check("motion_interface::get_point", aux, {nullptr, index});
  return at_index(keys, index, "motion point")->hand_out();
}
int motion_object::get_first_selected_point(void* aux) {
  scene_.check("motion_interface::get_first_selected_point", aux);
  for (std::size_t i = 0; i < keys.size(); ++i)
    if (keys[i]->selected) return static_cast<int>(i);
  return -1;
}
// The search starts after the given index, so 2 begins at 3, and a negative index begins at 0 like
// get_first_selected_point. An index at or past the last key gives -1, which ends a caller's loop.
int motion_object::get_next_selected_point(int index, void* aux) {
  scene_.check("motion_interface::get_next_selected_point", aux, {nullptr, index});
  for (std::size_t i = index < 0 ? 0 : static_cast<std::size_t>(index) + 1; i < keys.size(); ++i)
    if (keys[i]->selected) return static_cast<int>(i);
  return -1;
}
qzsdk::quaternion_class motion_object::get_rotation(void* aux) {
  scene_.check("motion_interface::get_rotation", aux);
  return rotation;
}
void motion_object::set_rotation(const qzsdk::quaternion_class& q, void* aux) {
  scene_.check("motion_interface::set_rotation", aux);
  rotation = q;
}
void motion_object::set_offset(const qz::vec3& v, void* aux) {
  scene_.check("motion_interface::set_offset", aux);
  offset = v;
}
qzsdk::quaternion_class motion_object::get_joint_rotation(void* aux) {
  scene_.check("motion_interface::get_joint_rotation", aux);
  return joint_rotation;
}
void motion_object::set_joint_rotation(const qzsdk::quaternion_class& q, void* aux) {
  scene_.check("motion_interface::set_joint_rotation", aux);
  joint_rotation = q;
}
// The optional is empty until this call, so a lower limit of 0 differs from none set.
void motion_object::set_range_lower(float value, void* aux) {
  scene_.check("motion_interface::set_range_lower", aux);
  range_lower = value;
}

// --- animation settings ---

animation_settings_object::animation_settings_object(scene& owner)
    : counted(owner.owner().references(), "animation settings"), scene_(owner) {}

// Options 1 to 3 go to slots 0 to 2 of the scene's array, so settings objects of the same scene
// share them.
void animation_settings_object::set_option_1(int value, void* aux) {
  scene_.check("animation_settings_interface::set_option_1", aux, {nullptr, value});
  scene_.animation_options[0] = value;
}
int animation_settings_object::get_frame_rate(void* aux) {
  scene_.check("animation_settings_interface::get_frame_rate", aux);
  return scene_.frame_rate;
}
void animation_settings_object::set_option_2(int value, void* aux) {
  scene_.check("animation_settings_interface::set_option_2", aux, {nullptr, value});
  scene_.animation_options[1] = value;
}
void animation_settings_object::set_option_3(int value, void* aux) {
  scene_.check("animation_settings_interface::set_option_3", aux, {nullptr, value});
  scene_.animation_options[2] = value;
}
void animation_settings_object::set_frame_rate(int frames_per_second, void* aux) {
  scene_.check("animation_settings_interface::set_frame_rate", aux, {nullptr, frames_per_second});
  scene_.frame_rate = frames_per_second;
  // Each call is logged, even one repeating the current rate, while frame_rate keeps just the
  // last.
  scene_.frame_rate_sets.push_back(frames_per_second);
}

}  // namespace kavri
