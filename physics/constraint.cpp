/*
 * Turns a model file's joint into the constraint record stored on its host part, and reads such
 * records back. create_constraint loads what the part already holds, replaces the bodies, the
 * limits and, in most cases, the springs, passes the rotation limits to the host joint through
 * adjust_limits and stores the result through regist. get_properties calls regist itself for an
 * older layout, so a read can write to the part. Apart from this, a grid index finds the
 * lowest-numbered point that lies within the joint tolerance of a position.
 */
#include "physics/constraint.h"

#include <cmath>
#include <exception>

#include "formats/pmd/pmd_model.h"
#include "formats/pmx/pmx_model.h"
#include "physics/alternative_bone_joint.h"
#include "physics/attribute_record.h"
#include "physics/ik_data.h"
#include "plugin/identifiers.h"
#include "qzsdk/joint.h"
#include "qzsdk/scene_interface.h"
#include "qzsdk/unknown_interface.h"

namespace {

// Covers the two flag bits below the type, which starts at bit 2.
constexpr std::int32_t stored_references = 0x3;

// Fractions of 180 degrees, each product in double and rounded once.
float half_turns(float degrees) {
  // 45 degrees gives 0.25 and -180 gives -1.
  return static_cast<float>(static_cast<double>(degrees) * (1.0 / 180.0));
}

// Mirrors a positive component instead of cutting it to 0. Together with non_negative this turns a
// range of 2 to 5 into -2 to 5, so that it spans 0.
qz::vec3 non_positive(qz::vec3 v) {
  if (v.x > 0) v.x = -v.x;
  if (v.y > 0) v.y = -v.y;
  if (v.z > 0) v.z = -v.z;
  return v;
}

qz::vec3 non_negative(qz::vec3 v) {
  if (v.x < 0) v.x = -v.x;
  if (v.y < 0) v.y = -v.y;
  if (v.z < 0) v.z = -v.z;
  return v;
}

}  // namespace

// Works on the squared distance and needs no root: points 1e-4 apart give 1e-8 and match, points
// 3e-4 apart give 9e-8 and do not.
bool within_joint_tolerance(const qz::vec3& a, const qz::vec3& b) {
  return static_cast<double>(qz::length_squared(a - b)) <= joint_search_tolerance;
}

namespace {

// Wider than the tolerance's reach (2e-4 per axis), so that a match lies in the cell or a neighbour.
constexpr double cell_width = 2.5e-4;

}  // namespace

// Rounds down rather than towards 0, so that the cells on both sides of 0 are equally wide:
// -0.0001 / 2.5e-4 is -0.4 and falls in cell -1, not 0.
joint_position_index::cell joint_position_index::cell_of(const qz::vec3& p) {
  // + 0.0 makes -0 and 0 one key.
  return {std::floor(p.x / cell_width) + 0.0, std::floor(p.y / cell_width) + 0.0,
          std::floor(p.z / cell_width) + 0.0};
}

// The y and z hashes are multiplied by different constants before the xor. With a plain xor, equal
// x and y would cancel and leave only the hash of z.
std::size_t joint_position_index::cell_hash::operator()(const cell& c) const {
  const std::hash<double> h;
  return h(c.x) ^ (h(c.y) * 0x9E3779B97F4A7C15ull) ^ (h(c.z) * 0xC2B2AE3D27D4EB4Full);
}

// Points must be added in rising index order, because first_near leaves a cell early on the
// strength of it. A point with a NaN or infinite coordinate is left out, as it could be within
// tolerance of nothing.
void joint_position_index::add(std::size_t index, const qz::vec3& point) {
  if (!std::isfinite(point.x) || !std::isfinite(point.y) || !std::isfinite(point.z)) return;
  cells_[cell_of(point)].emplace_back(index, point);
}

std::optional<std::size_t> joint_position_index::first_near(const qz::vec3& position) const {
  if (cells_.empty() || !std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(position.z))
    return std::nullopt;
  const cell centre = cell_of(position);
  // The 27 cells are not visited in index order, so the lowest index is kept across all of them:
  // after a match at 7, a later cell holding a match at 3 still replaces it.
  std::optional<std::size_t> first;
  for (double dx = -1; dx <= 1; ++dx)
    for (double dy = -1; dy <= 1; ++dy)
      for (double dz = -1; dz <= 1; ++dz) {
        const auto found = cells_.find({centre.x + dx + 0.0, centre.y + dy + 0.0, centre.z + dz + 0.0});
        if (found == cells_.end()) continue;
        for (const auto& [index, point] : found->second) {
          if (first && index >= *first) break;  // the cell's points come in index order
          if (within_joint_tolerance(point, position)) {
            first = index;
            break;
          }
        }
      }
  return first;
}

void constraints_properties::clear_related_shape() {
  if (part) remove_every_link(*part, kavri_bullet_modify_uuid);
}

// False when there is no part or no record, or when a read throws. Fields read before the throw
// keep their new values, so after false the object may be partly filled.
bool constraints_properties::get_properties() {
  if (!part) return false;
  record_stream_ptr stream(part->get_attribute_stream(kavri_bullet_modify_uuid));
  if (!stream) return false;
  try {
    qzsdk::ref_ptr<qzsdk::scene_interface> scene(stream->get_scene());
    stream->seek(0);
    record_reader r(*stream);
    const std::int32_t version = r.get_int();
    // Every layout starts with the flags, the limits and the springs.
    const auto read_limits = [&] {
      const std::int32_t flags = r.get_int();
      // Flags of 6 (binary 110) give type 1 and leave 2 in the low bits.
      type = (flags >> 2) & 0x3;
      move_limit_lower = r.get_vec3();
      move_limit_upper = r.get_vec3();
      rotation_limit_lower = r.get_vec3();
      rotation_limit_upper = r.get_vec3();
      spring_move = r.get_vec3();
      spring_rotation = r.get_vec3();
      return flags;
    };
    if (version == 0 || version == 1) {
      if (version == 0) clear_related_shape();
      const std::int32_t flags = read_limits();
      if (version == 0) {
        // This layout ends its vectors at the springs. The extra ones are zeroed so that values
        // already in the object do not get into the rewritten record.
        extra_vector_1 = extra_vector_2 = {0, 0, 0};
      } else {
        extra_vector_2 = r.get_vec3();
        extra_vector_1 = r.get_vec3();
      }
      const std::int32_t n = flags & stored_references;
      body_a = body_b = nullptr;
      // The references are read in stored order, so body B must be read before body A; a count of
      // 1 gives body B alone.
      if (n >= 1) body_b = stream->read_shape_reference(scene.get());
      if (n >= 2) body_a = stream->read_shape_reference(scene.get());
      if (body_a) add_link(*part, kavri_bullet_modify_uuid, *body_a);
      if (body_b) add_link(*part, kavri_bullet_modify_uuid, *body_b);
      // regist takes the links from body_a and body_b, so both must be set by now.
      regist();  // the current layout at once
    } else {
      // Any version other than 0 and 1 is read as the current layout, whose bodies come from the
      // links and not from the stream.
      read_limits();
      extra_vector_2 = r.get_vec3();
      extra_vector_1 = r.get_vec3();
      body_a = body_b = nullptr;
      // The bodies are told apart by their place in the scene: body A comes before the joint part.
      const int own = part->get_index();
      Array<qzsdk::shape_class*> linked;
      fetch_related_shapes(*part, kavri_bullet_modify_uuid, linked);
      for (qzsdk::shape_class** other = linked.begin; other != linked.end; ++other) {
        if (!*other) continue;
        // The last link on each side wins: with the joint at 5 and links at 2, 3 and 8, body A is
        // the shape at 3 and body B the one at 8.
        if ((*other)->get_index() < own)
          body_a = *other;
        else
          body_b = *other;
      }
    }
  } catch (...) {
    return false;
  }
  return true;
}

bool constraints_properties::regist() {
  if (!part) return false;
  // Runs before the stream is asked for, so false from the steps below can leave the part without
  // its former links.
  clear_related_shape();
  record_stream_ptr stream = create_shape_record(*part, kavri_bullet_modify_uuid);
  if (!stream) return false;
  try {
    stream->set_label(record_text(*stream, "Constraints").c_str());
    record_writer w(*stream);
    // Type 1 gives flags of 6. The shift is done unsigned so that a negative type has a defined
    // result. The low 2 is written whether or not the bodies are set; reading this version ignores
    // it.
    w.put_int(2).put_int(static_cast<std::int32_t>(static_cast<std::uint32_t>(type) << 2) | 2);
    w.put_vec3(move_limit_lower).put_vec3(move_limit_upper);
    w.put_vec3(rotation_limit_lower).put_vec3(rotation_limit_upper);
    w.put_vec3(spring_move).put_vec3(spring_rotation);
    // extra_vector_2 goes first, matching the order in get_properties.
    w.put_vec3(extra_vector_2).put_vec3(extra_vector_1);
    if (body_b) add_link(*part, kavri_bullet_modify_uuid, *body_b);
    if (body_a) add_link(*part, kavri_bullet_modify_uuid, *body_a);
  } catch (...) {
    return false;
  }
  return true;
}

bool constraints_properties::adjust_limits() {
  if (!part) return false;
  const float lo[3] = {rotation_limit_lower.x, rotation_limit_lower.y, rotation_limit_lower.z};
  const float up[3] = {rotation_limit_upper.x, rotation_limit_upper.y, rotation_limit_upper.z};
  qzsdk::part_class* joint_part = part->get_part();
  qzsdk::scene_interface* scene = part->get_shape_scene();
  if (joint_part && scene && scene->is_bone_joint(joint_part)) {
    qzsdk::ref_ptr<qzsdk::bone_joint_interface> bone(scene->get_bone_joint(joint_part));
    // Type 2 takes only the size of the upper limit and ignores the lower one: an upper limit of
    // 45 or -45 gives -0.25 to 0.25.
    if (type == 2) {
      bone->set_limits_enabled(true);
      for (int k = 0; k < 3; ++k) {
        const float u = std::fabs(up[k]);
        bone->set_axis_limits(k, {half_turns(-u), half_turns(u)});
      }
    } else if (up[0] >= lo[0] || up[1] >= lo[1] || up[2] >= lo[2]) {
      // One axis with its limits in order is enough to switch limits on for the joint.
      bone->set_limits_enabled(true);
      for (int k = 0; k < 3; ++k) {
        qz::vec2 pair{half_turns(lo[k]), half_turns(up[k])};
        // An axis with its limits the other way round gets the full range, which leaves it free
        // beside the limited ones.
        if (pair.y < pair.x) pair = {-1, 1};
        bone->set_axis_limits(k, pair);
      }
    } else {
      // Reached when the limits of all three axes are the other way round.
      bone->set_limits_enabled(false);
    }
    return true;
  }
  if (!part->is_ball_joint()) return false;
  {
    // The block releases this stream before alternative_bone_joint is built on the same part.
    record_stream_ptr stored(part->get_attribute_stream(alternative_bone_joint_uuid));
    // A ball joint without the record also gives true, with nothing changed.
    if (!stored) return true;
  }
  // This joint takes its limits in degrees, unlike the bone joint above, which takes fractions of
  // 180.
  alternative_bone_joint joint(part);
  for (int k = 0; k < 3; ++k) {
    if (type == 2) {
      const float u = std::fabs(up[k]);
      joint.slider_limit_changed(k, {-u, 0, u}, k == 2);
    } else {
      // Limits the other way round stand for a free axis.
      joint.slider_limit_changed(k, {lo[k] > up[k] ? -180.0f : lo[k], 0, up[k] < lo[k] ? 180.0f : up[k]}, false);
    }
  }
  return true;
}

template <class Joint>
void create_constraint(const Joint& joint, float move_scale, qzsdk::shape_class* part, qzsdk::shape_class* body_a,
                       qzsdk::shape_class* body_b) {
  // The stored record is loaded first so that what the joint does not supply, such as the extra
  // vectors, is carried over. Without a record the defaults stand, so the result is not tested.
  constraints_properties record;
  record.part = part;
  record.get_properties();
  // Set after the load, which would otherwise overwrite them with the bodies of the old record.
  record.body_a = body_a;
  record.body_b = body_b;
  // A lower limit of 0.5 with a scale of 1000 is mirrored to -0.5 and stored as -500.
  record.move_limit_lower = non_positive(joint.move_limit_lower) * move_scale;
  record.move_limit_upper = non_negative(joint.move_limit_upper) * move_scale;
  record.rotation_limit_lower = non_positive(joint.rotation_limit_lower) * degrees_per_radian;
  record.rotation_limit_upper = non_negative(joint.rotation_limit_upper) * degrees_per_radian;
  // A move spring without a rotation spring leaves the springs as they were.
  const double m = qz::length_squared(joint.spring_move);
  const double r = qz::length_squared(joint.spring_rotation);
  // True when both springs are set, when only the rotation spring is and when neither is. The
  // lengths are squared, so a move spring of 0.0001 (1e-8) counts as not set. The type becomes 1
  // only along with the springs.
  if (m <= joint_search_tolerance || r > joint_search_tolerance) {
    record.spring_move = joint.spring_move;
    record.spring_rotation = joint.spring_rotation;
    record.type = 1;
  }
  if (!part) return;
  // False here means another kind of part and does not keep the record from being stored.
  record.adjust_limits();
  record.regist();
}

// The template's body stands in this file and not in the header, so each joint type used elsewhere
// needs its instantiation here.
template void create_constraint(const pmd::PmdConstraint&, float, qzsdk::shape_class*, qzsdk::shape_class*,
                                qzsdk::shape_class*);
template void create_constraint(const pmx::PmxJointParam&, float, qzsdk::shape_class*, qzsdk::shape_class*,
                                qzsdk::shape_class*);

namespace pmd {

void PmdConstraint::create(qzsdk::scene_interface*, qzsdk::shape_class* joint, qzsdk::shape_class* body_a,
                           qzsdk::shape_class* body_b) {
  create_constraint(*this, 1000.0f, joint, body_a, body_b);
}

}  // namespace pmd

namespace pmx {

void PmxJoint::create(qzsdk::scene_interface*, qzsdk::shape_class* joint, qzsdk::shape_class* body_a,
                      qzsdk::shape_class* body_b) {
  create_constraint(param, 1.0f, joint, body_a, body_b);
}

}  // namespace pmx
