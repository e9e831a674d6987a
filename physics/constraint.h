#pragma once
// The constraint record for the Bullet plug-in, on the joint part that a model joint is given to (key
// kavri_bullet_modify_uuid, version 2), item for item: int32 2; int32 flags = (type << 2) | 2; vec3
// move_limit_lower, move_limit_upper, rotation_limit_lower, rotation_limit_upper (degrees), spring_move,
// spring_rotation, extra_vector_2, extra_vector_1. Label: the localised "Constraints". The bodies are
// related-shape links of the part under the same key, body B first.
// Older layouts read: version 0 (flags, six vec3, stored shape references) and version 1 (flags, eight vec3,
// stored shape references); bits 0-1 of the flags count the references, the first being body B.
#include <cstdint>

#include "qz/vec.h"
#include "qzsdk/shape.h"

// A joint's position lies at a bone when their squared distance, summed in single precision, is at most this
// (the float nearest 4e-8, compared in double); also the springs' threshold.
inline constexpr double joint_search_tolerance = 3.999999797903004e-08;
bool within_joint_tolerance(const qz::vec3& a, const qz::vec3& b);

struct constraints_properties {
  std::int32_t type = 0;
  qzsdk::shape_class* part = nullptr;    // borrowed; the joint part
  qzsdk::shape_class* body_a = nullptr;  // borrowed
  qzsdk::shape_class* body_b = nullptr;  // borrowed
  qz::vec3 move_limit_lower{0, 0, 0};
  qz::vec3 move_limit_upper{0, 0, 0};
  qz::vec3 rotation_limit_lower{-90, -90, -90};
  qz::vec3 rotation_limit_upper{90, 90, 90};
  qz::vec3 spring_move{0, 0, 0};
  qz::vec3 spring_rotation{0, 0, 0};
  qz::vec3 extra_vector_1{0, 0, 0};
  qz::vec3 extra_vector_2{0, 0, 0};

  // Reads the record stored on part; an older layout is rewritten at once in version 2.
  bool get_properties();
  // Writes the record and links part to the bodies (the old links go first).
  bool regist();
  void clear_related_shape();
  // Gives the rotation limits to the part when it is a bone joint, or a ball joint with an alternative bone
  // joint record; true for those two kinds.
  bool adjust_limits();
};

// One model joint's record: limits made lower <= 0 <= upper, move limits times move_scale, rotation limits
// in degrees, springs taken unless only the move spring is set. Joint is pmd::PmdConstraint or
// pmx::PmxJointParam.
template <class Joint>
void create_constraint(const Joint& joint, float move_scale, qzsdk::shape_class* part, qzsdk::shape_class* body_a,
                       qzsdk::shape_class* body_b);
