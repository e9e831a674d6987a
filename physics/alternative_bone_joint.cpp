/*
 * Turns a ball joint's rotation into three per-axis angles in degrees and back, holds those angles
 * inside limits, and keeps axes, limits and sizes in a record attached to the joint's shape.
 * Binding to a shape loads its record or, when there is none, builds one from stored preferences
 * and the current joint rotation and writes it. The loaded flag then decides whether setup_value
 * measures about the record's axes and whether slider changes are saved. down_load and up_load
 * must handle the items in the same order, because position alone tells them apart.
 */
#include "physics/alternative_bone_joint.h"

#include <algorithm>
#include <cmath>

#include "physics/attribute_record.h"
#include "plugin/bone_math.h"
#include "plugin/identifiers.h"
#include "plugin/portable_trig.h"
#include "qzsdk/joint.h"
#include "qzsdk/mat4.h"
#include "qzsdk/unknown_interface.h"

namespace {

constexpr float quarter_turn = 1.5707964f;
constexpr float half_turn = 3.1415927f;
constexpr float half_degree_in_radians = 0.008726646f;  // pi / 360

// Into [minimum, maximum] of a {minimum, value, maximum} triple; true when it moved.
bool clamp_into(float& value, const qz::vec3& limit) {
  if (value < limit.x) {
    value = limit.x;
    return true;
  }
  if (value > limit.z) {
    value = limit.z;
    return true;
  }
  return false;
}

qz::vec3 triple_of(const qz::vec2& pair) {
  return {pair.x * 180.0f, 0.0f, pair.y * 180.0f};
}

}  // namespace

float builder_size(float length) {
  return length == 0.0f ? 10.0f : static_cast<float>(static_cast<double>(length) * 0.1);
}

// w passes through unchanged, so the turn keeps its angle and only its axis is expressed anew:
// with axis_1 at {0, 1, 0}, a turn about y comes out as a turn about x.
qzsdk::quaternion_class turn_about_axes(const alternative_bone_attribute& a, const qzsdk::quaternion_class& q) {
  const qz::vec3 v{q.x, q.y, q.z};
  const qz::vec3 p = normalised_if_long({qz::dot(a.axis_1, v), qz::dot(a.axis_2, v), qz::dot(a.axis_3, v)});
  // |w| a hair above 1 must not give a NaN.
  const float w_squared = q.w * q.w;
  const float s = static_cast<float>(std::sqrt(std::max(0.0, 1.0 - static_cast<double>(w_squared))));
  return {q.w, s * p.x, s * p.y, s * p.z};
}

qz::vec3 prefer_small_turns(qz::vec3 e) {
  // Angles of 170, 10 and -175 degrees become -10, 170 and 5. The signs tested choose which half
  // turn to add, so that each angle moves back toward zero or stays within a half turn.
  if (std::fabs(e.x) > quarter_turn && std::fabs(e.z) > quarter_turn) {
    e.y = (e.y < 0 ? -half_turn : half_turn) - e.y;
    e.x = e.x + (e.x < 0 ? half_turn : -half_turn);
    e.z = e.z + (e.z >= 0 ? -half_turn : half_turn);
  }
  return e;
}

void alternative_bone_attribute::set_default(qzsdk::kavri_interface& host) {
  qzsdk::ref_ptr<qzsdk::preference_interface> preferences(host.get_preferences());
  qzsdk::ref_ptr<qzsdk::stream_interface> stored;
  if (preferences) stored.reset(preferences->get_plugin_preferences(alternative_bone_joint_uuid));
  mode = 0x3F;
  display_size = {100, 100, 100};
  // The flags and the size: a record too short for both holds no preferences (its reads would fail).
  if (!stored || stored->get_size() - stored->tell() < 8) return;
  std::int32_t flags = 0;
  float stored_size = 0;
  try {
    stored->read_int(flags);
    stored->read_float(stored_size);
  } catch (const qzsdk::stream_error&) {
    return;
  }
  // Both low bits set leaves bits 16-17 of mode clear. Flags of 0x81 give 0x9103F: 0x10000 from
  // the low bits, 0x1000 because flag 0x8 is clear (that one works inverted), and 0x80000 from
  // flag 0x80.
  if ((flags & 0x3) != 0x3) mode = (mode & ~0x30000) | ((flags & 0x3) << 16);
  mode = (flags & 0x4) ? (mode | 0x40000) : (mode & ~0x40000);
  mode = (flags & 0x8) ? (mode & ~0x1000) : (mode | 0x1000);
  mode = (flags & 0x80) ? (mode | 0x80000) : (mode & ~0x80000);
  const float magnitude = std::fabs(stored_size);
  display_size = {magnitude, magnitude, magnitude};
}

bool alternative_bone_attribute::down_load(qzsdk::stream_interface& stream, qzsdk::shape_class&) {
  try {
    stream.seek(0);
    record_reader r(stream);
    mode = r.get_int();
    axis_1 = r.get_vec3();
    axis_2 = r.get_vec3();
  } catch (...) {
    return true;
  }
  // Derived before the second group is read, so that axis_3 matches the new axes even if a later
  // item fails.
  axis_3 = normalised_if_long(qz::cross(axis_1, axis_2));
  try {
    record_reader r(stream);
    length = r.get_float();
    size = r.get_float();
    limit_x = r.get_vec3();
    limit_y = r.get_vec3();
    limit_z = r.get_vec3();
    display_size = r.get_vec3();
  } catch (...) {
    return true;
  }
  return false;
}

bool alternative_bone_attribute::up_load(qzsdk::stream_interface& stream, qzsdk::shape_class&) {
  bool failed = false;
  try {
    record_writer w(stream);
    w.put_int(mode).put_vec3(axis_1).put_vec3(axis_2).put_float(length).put_float(size);
    w.put_vec3(limit_x).put_vec3(limit_y).put_vec3(limit_z).put_vec3(display_size);
  } catch (...) {
    failed = true;
  }
  try {
    stream.set_label("@");
  } catch (...) {
    failed = true;
  }
  return failed;
}

void alternative_bone_attribute::set_data_direct(qzsdk::shape_class& shape, int new_mode, const qz::vec3& a1,
                                                 const qz::vec3& a2, const qz::vec3& a3, const qz::vec2& px,
                                                 const qz::vec2& py, const qz::vec2& pz, float new_length,
                                                 float new_size) {
  mode = new_mode;
  axis_1 = a1;
  axis_2 = a2;
  axis_3 = a3;
  limit_x = triple_of(px);
  limit_y = triple_of(py);
  limit_z = triple_of(pz);
  length = new_length;
  // A length other than 0 overrides new_size: 50 gives a size of 6 and a ball of 12, while a
  // length of 0 takes new_size as passed.
  size = new_length != 0.0f ? static_cast<float>(static_cast<double>(new_length) * 0.12) : new_size;
  {
    qzsdk::ref_ptr<qzsdk::ball_joint_interface> ball(shape.get_ball_joint());
    if (ball) ball->set_size(2.0f * size);
  }
  record_stream_ptr stream = create_shape_record_keyed_thrice(shape, alternative_bone_joint_uuid);
  if (stream) up_load(*stream, shape);
}

bool alternative_bone_attribute::quaternion_to_value(const qzsdk::quaternion_class& q, qz::vec3& out,
                                                     bool use_axes) const {
  // No vector part means no turn, so the decomposition is skipped. The zeros are still clamped
  // below: with a minimum of 10, the angle becomes 10 and the result is true.
  if (q.x == 0.0f && q.y == 0.0f && q.z == 0.0f) {
    out = {0, 0, 0};
  } else {
    const qzsdk::quaternion_class turn = use_axes ? turn_about_axes(*this, q) : q;
    qzsdk::mat4_decomposition parts;
    qzsdk::mat4::from_quaternion(turn).unmatrix(parts);
    out = prefer_small_turns(parts.rotation) * degrees_per_radian;
  }
  bool clamped = clamp_into(out.x, limit_x);
  // The call stands left of || so that this axis is clamped even when an earlier one already
  // moved.
  clamped = clamp_into(out.y, limit_y) || clamped;
  clamped = clamp_into(out.z, limit_z) || clamped;
  return clamped;
}

qzsdk::quaternion_class alternative_bone_attribute::value_to_quaternion(const qz::vec3& v) const {
  auto about = [](const qz::vec3& axis, float degrees) {
    const float h = degrees * half_degree_in_radians;
    // A quaternion holds half the angle, and the sine is negated here: 90 degrees about {1, 0, 0}
    // gives w 0.7071 and x -0.7071.
    const float s = -portable_sin(h);
    return qzsdk::quaternion_class{portable_cos(h), s * axis.x, s * axis.y, s * axis.z};
  };
  return (about(axis_1, v.x) * about(axis_2, v.y)) * about(axis_3, v.z);
}

alternative_bone_joint::alternative_bone_joint(qzsdk::shape_class* joint) : shape(joint) {
  set_datas();
}

void alternative_bone_joint::set_datas() {
  if (!shape) return;
  if (record_stream_ptr stored{shape->get_attribute_stream(alternative_bone_joint_uuid)}) {
    // A failed load is not replaced by defaults: loaded turns false and the fields read so far
    // stay.
    loaded = !down_load(*stored, *shape);
    return;
  }
  qzsdk::ref_ptr<qzsdk::kavri_interface> host(shape->get_kavri_interface());
  if (host) set_default(*host);
  set_default_limit();
  record_stream_ptr stream = create_shape_record_keyed_thrice(*shape, alternative_bone_joint_uuid);
  loaded = stream && !up_load(*stream, *shape);
}

void alternative_bone_joint::set_default_limit() {
  if (!shape) return;
  qzsdk::ref_ptr<qzsdk::kavri_interface> host(shape->get_kavri_interface());
  // With a host, mode and display_size go back to the preferences on each call, even when there is
  // no motion and the limits stay as they are.
  if (host) set_default(*host);
  qzsdk::ref_ptr<qzsdk::motion_interface> motion(shape->get_motion());
  if (!motion) return;
  qzsdk::mat4_decomposition parts;
  qzsdk::mat4::from_quaternion(motion->get_joint_rotation()).unmatrix(parts);
  const qz::vec3 r = parts.rotation * -degrees_per_radian;
  limit_x = {std::min(-180.0f, r.x), r.x, std::max(180.0f, r.x)};
  limit_y = {std::min(-180.0f, r.y), r.y, std::max(180.0f, r.y)};
  limit_z = {std::min(-180.0f, r.z), r.z, std::max(180.0f, r.z)};
}

void alternative_bone_joint::setup_value() {
  if (!shape) return;
  qzsdk::ref_ptr<qzsdk::motion_interface> motion(shape->get_motion());
  if (!motion) return;
  qz::vec3 values;
  // The rotation is written back only when an angle was clamped, so one inside the limits keeps
  // its exact value.
  if (quaternion_to_value(motion->get_rotation(), values, loaded))
    motion->set_rotation(value_to_quaternion(values));
}

void alternative_bone_joint::slider_limit_changed(int axis, qz::vec3 limit, bool save) {
  if (static_cast<unsigned>(axis) > 2 || !shape) return;
  qzsdk::ref_ptr<qzsdk::motion_interface> motion(shape->get_motion());
  qz::vec3* limits[3] = {&limit_x, &limit_y, &limit_z};
  qz::vec3& stored = *limits[axis];
  const bool changed = stored.y != limit.y;
  // The value wins over bounds that exclude it: {10, 5, 40} is stored as {5, 5, 40}. The
  // comparison for changed has to come before this, while the old value is still there.
  stored = {std::min(limit.x, limit.y), limit.y, std::max(limit.z, limit.y)};
  // The joint turns to the new value of the axis, the other axes keeping theirs.
  if (changed && motion) motion->set_joint_rotation(value_to_quaternion({limit_x.y, limit_y.y, limit_z.y}));
  if (loaded && save) {
    record_stream_ptr stream = create_shape_record_keyed_thrice(*shape, alternative_bone_joint_uuid);
    if (stream) up_load(*stream, *shape);
  }
}
