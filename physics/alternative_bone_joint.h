#pragma once
// The alternative bone joint record on a ball joint, for the alternative bone joint plug-in (key
// alternative_bone_joint_uuid, created with that key three times and then host_attribute_uuid). 84 bytes, no
// version, item for item: int32 mode; axis_1 and axis_2 as three floats each; float length, size; limit_x,
// limit_y, limit_z as {minimum, value, maximum} in degrees; display_size as three floats. Label "@" after the
// data. axis_3 is not stored: a load makes it the normalised axis_1 x axis_2.
//
// Bits of mode: 0-2 the three axes may turn; 3-5 and 12, 16-17, 18, 19 kept for the peer. The builders write
// 0xC1007; a new record starts from 0x3F and the peer's stored preferences.
#include <cstdint>

#include "qz/vec.h"
#include "qzsdk/kavri_interface.h"
#include "qzsdk/quaternion.h"
#include "qzsdk/shape.h"
#include "qzsdk/stream_interface.h"

// Degrees in a radian, as the stored records take their angles: the float nearest 180 / pi.
inline constexpr float degrees_per_radian = 57.2957763671875f;

// The mode both model builders write: every axis turns, with the peer's bits 12, 18 and 19.
inline constexpr std::int32_t builder_mode = 0xC1007;
// The size the model builders pass: a tenth of the bone's length (in double, stored as float), or 10 for a
// bone without length.
float builder_size(float length);

class alternative_bone_attribute {
 public:
  // Fixed starting values, so that a record written before set_data_direct holds a valid frame.
  qz::vec3 axis_1{1, 0, 0};
  qz::vec3 axis_2{0, 1, 0};
  qz::vec3 axis_3{0, 0, 1};
  float length = 0;
  float size = 10;
  qz::vec3 limit_x{-180, 0, 180};
  qz::vec3 limit_y{-180, 0, 180};
  qz::vec3 limit_z{-180, 0, 180};
  qz::vec3 display_size{100, 100, 100};
  std::int32_t mode = 0x3F;

  // mode and display_size from the peer's stored preferences (an int32 of flags, then a float size, read from
  // where the stream stands); a stored record too short for both counts as none.
  void set_default(qzsdk::kavri_interface& host);
  // The nine items from position 0; true when a read failed (a field whose read failed keeps its value).
  bool down_load(qzsdk::stream_interface& stream, qzsdk::shape_class& shape);
  // The nine items from position 0 and the label; true when a write failed.
  bool up_load(qzsdk::stream_interface& stream, qzsdk::shape_class& shape);
  // Takes explicit values (limit pairs in fractions of 180 degrees), sizes the ball joint to twice the size
  // and writes the record.
  void set_data_direct(qzsdk::shape_class& shape, int mode, const qz::vec3& a1, const qz::vec3& a2,
                       const qz::vec3& a3, const qz::vec2& px, const qz::vec2& py, const qz::vec2& pz,
                       float length, float size);
  // Per-axis angles of rotation in degrees (about the record's axes when use_axes), clamped into the limits;
  // true when any was clamped.
  bool quaternion_to_value(const qzsdk::quaternion_class& rotation, qz::vec3& out, bool use_axes) const;
  // The rotation from per-axis angles in degrees.
  qzsdk::quaternion_class value_to_quaternion(const qz::vec3& angles) const;
};

// An alternative bone joint record bound to its ball joint for one step; only the stream outlives it.
class alternative_bone_joint : public alternative_bone_attribute {
 public:
  // Binds to shape (borrowed) and loads or makes its record.
  explicit alternative_bone_joint(qzsdk::shape_class* shape);

  qzsdk::shape_class* shape = nullptr;
  bool loaded = false;  // the last read or write that set_datas made succeeded

  // Loads the shape's record, or makes and writes a default one.
  void set_datas();
  // Limits around the joint's current joint rotation, at least -180 to 180 on every axis.
  void set_default_limit();
  // Clamps the joint's current rotation into the limits.
  void setup_value();
  // A new {lower, value, upper} for axis 0 to 2; the joint's rotation follows a changed value; the record is
  // written again when loaded and save.
  void slider_limit_changed(int axis, qz::vec3 limit, bool save);
};

// The rotation quaternion_to_value decomposes when it uses the record's axes: the vector part carried onto
// axis_1, axis_2, axis_3 and scaled to the length that w leaves (none when |w| is 1 or a hair above).
qzsdk::quaternion_class turn_about_axes(const alternative_bone_attribute& attribute,
                                        const qzsdk::quaternion_class& rotation);

// The angles of a decomposition taken the other way round when both x and z turn more than a quarter: the
// same rotation with the smaller turns about x and z. Radians in and out.
qz::vec3 prefer_small_turns(qz::vec3 angles);
