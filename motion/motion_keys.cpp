/*
 * Turns the tracks of a VMD motion into keys on the model's parts. A file frame number first
 * becomes a host frame, and a frame outside the range is dropped. Bone and morph tracks find their
 * part by name, prepare its motion with set_first_frame and then write key by key. The lower-body
 * step changes the upper body's keys in place, so it has to run after the bone tracks. The writers
 * share the importer's max_frame, which they raise as they go.
 */
#include "motion/motion_keys.h"

#include <boost/format.hpp>
#include <cmath>
#include <vector>

#include "plugin/bone_math.h"
#include "plugin/localised_text.h"
#include "plugin/scale_factor.h"

namespace {

// Compared with the squared length, so it stands for a length of about 0.014; an all-zero
// quaternion falls below it.
constexpr float small_rotation = 0.0002f;
bool is_small(const qzsdk::quaternion_class& q) {
  return q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z < small_rotation;
}

void report_missing(qzsdk::scene_interface* scene, const char* key, const std::string& name) {
  scene->message((boost::format(localised_text(scene, key)) % name).str().c_str());
}

}  // namespace

void set_ease(qzsdk::motion_point_interface& key) {
  key.set_interpolation_type(1);
  key.set_ease_in(0.4f);
  key.set_ease_out(0.4f);
}

std::optional<float> host_frame_in_range(const vmd_importer& importer, std::int32_t frame) {
  const std::int64_t product = std::int64_t{importer.frame_rate_factor} * frame;
  const float at = static_cast<float>(product) + importer.sequence_offset;
  const double cut = std::trunc(static_cast<double>(at));
  // The test is negated so that a NaN is refused too. Floats just below 2^31 lie 128 apart, so the
  // largest one accepted is 2147483520, and the later cast to 32 bits cannot overflow.
  if (!(cut >= -2147483648.0 && cut <= 2147483644.0)) return std::nullopt;
  return at;
}

std::optional<std::int32_t> host_frame_of(const vmd_importer& importer, std::int32_t frame) {
  const std::optional<float> at = host_frame_in_range(importer, frame);
  if (!at) return std::nullopt;
  // Cutting towards zero can make neighbours meet: with factor 1 and an offset of 0.5, frames -1
  // and 0 become -0.5 and 0.5, and both give 0.
  return static_cast<std::int32_t>(std::trunc(*at));
}

// The result is the position, not the index from create_point, so a key made here has to land last
// and frames must come in rising order. With one key present, position 0 reuses it and position 1
// makes a second. Frames 16777216 and 16777217 are the same float, so the count stays and the
// result is -1.
int next_key_by_position(qzsdk::motion_interface& motion, float frame, int& position) {
  const int count = motion.get_number_of_points();
  if (count <= position) {
    motion.create_point(frame);
    // Two frames that the float frame cannot tell apart: the key is there already.
    if (motion.get_number_of_points() == count) return -1;
  }
  return position++;
}

qzsdk::quaternion_class key_rotation_of(const vmd::VmdBoneFrame& frame) {
  const qzsdk::quaternion_class& r = frame.rotate;
  if (is_small(r)) return {};
  return {r.w, r.x, r.y, -r.z};
}

// Turning by q and then adding d - R·d leaves the point d where it was. With d = (0, 10, 0) and a
// half turn about x, R·d is (0, -10, 0) and the offset (0, 20, 0); their sum is d again.
lowbody_datas_struct::lowbody_datas_struct(const std::optional<qzsdk::mat4>& upper_inverse,
                                           const qzsdk::quaternion_class& q, const qz::vec3& d)
    : rotation(q), offset(d - qzsdk::mat4::from_quaternion(q).transform_point(d)) {
  // Negating x, y and z while keeping w gives the opposite turn. The matrix below only takes its
  // axis into the upper body's frame, so w is carried over unchanged.
  qz::vec3 u{-q.x, -q.y, -q.z};
  // A direction: the bone-joint matrix holds the bone's head in its translation row.
  if (upper_inverse) u = upper_inverse->transform_direction(u);
  upper_body_rotation = {q.w, u.x, u.y, u.z};
}

std::optional<lowbody_pivot> lowbody_pivot_of(qzsdk::shape_class* lower, qzsdk::shape_class* upper) {
  qzsdk::scene_interface* lower_scene = lower->get_shape_scene();
  qzsdk::scene_interface* upper_scene = upper->get_shape_scene();
  const bool lower_bone = lower_scene->is_bone_joint(lower);
  const bool upper_bone = upper_scene->is_bone_joint(upper);
  if (lower_bone && upper_bone) {
    qzsdk::ref_ptr<qzsdk::bone_joint_interface> lower_joint(lower_scene->get_bone_joint(lower));
    qzsdk::ref_ptr<qzsdk::bone_joint_interface> upper_joint(upper_scene->get_bone_joint(upper));
    // The upper body's head in the lower body's frame, less the lower body's head.
    return lowbody_pivot{
        lower_joint->get_matrix().transform_point(upper_joint->get_position()) - lower_joint->get_position(),
        upper_joint->get_matrix().inverse()};
  }
  if (!lower_bone && !upper_bone && lower->is_ball_joint() && upper->is_ball_joint()) {
    qzsdk::ref_ptr<qzsdk::ball_joint_interface> lower_joint(lower->get_ball_joint());
    qzsdk::ref_ptr<qzsdk::ball_joint_interface> upper_joint(upper->get_ball_joint());
    return lowbody_pivot{upper_joint->get_position() - lower_joint->get_position(), std::nullopt};
  }
  return std::nullopt;
}

// In Append mode an existing key 0 keeps its frame, but its values are overwritten with the
// joint's pose. A part that is none of the three joint kinds keeps the key's values as they stand.
void set_first_frame(qzsdk::shape_class* part, qzsdk::motion_interface* motion, int mode) {
  int index = 0;
  if (mode == 0) {
    motion->clear_motion();
    motion->reset_motion();
    index = motion->create_point(0.0f);
  } else if (motion->get_number_of_points() < 1) {
    index = motion->create_point(0.0f);
  }
  motion->prepare_motion(0);
  qzsdk::ref_ptr<qzsdk::motion_point_interface> key(motion->get_point(index));
  qzsdk::scene_interface* scene = part->get_shape_scene();
  if (scene->is_bone_joint(part)) {
    qzsdk::ref_ptr<qzsdk::bone_joint_interface> joint(scene->get_bone_joint(part));
    key->set_offset(joint->get_offset());
    key->set_rotation(joint->get_rotation());
  } else if (part->is_ball_joint()) {
    qzsdk::ref_ptr<qzsdk::ball_joint_interface> joint(part->get_ball_joint());
    key->set_offset(joint->get_offset());
    key->set_rotation(joint->get_rotation());
  } else if (part->is_morph_joint()) {
    qzsdk::ref_ptr<qzsdk::morph_joint_interface> joint(part->get_morph_joint());
    key->set_value(joint->get_weight());
  }
}

motion_writer::motion_writer(vmd_importer& importer, float factor)
    : importer_(importer), factor_(factor), parts_(importer.model_root), reverse_adjust_(importer) {}

void motion_writer::raise_max_frame(std::int32_t frame) {
  if (importer_.max_frame < frame) importer_.max_frame = frame;
}

// The two silent exits apply only to a name without a part: a part that is found gets its keys
// even from a one-key track at rest. A part that is neither a bone joint nor a ball joint is
// passed over without a message.
void motion_writer::set_bone_motion(qzsdk::scene_interface* scene, const std::string& name,
                                    const vmd::BoneTrack& frames) {
  if (frames.empty()) return;
  qzsdk::shape_class* part = parts_.find(name);
  if (!part) {
    // The adjusted rig's lower body is written by set_lowbody_motion.
    if (importer_.uses_adjust_table && name == localised_text(scene, "lower_body")) return;
    // A bone at rest in a one-key track says nothing.
    if (frames.size() == 1) {
      const vmd::VmdBoneFrame& only = frames.begin()->second;
      if (only.offset == qz::vec3{0, 0, 0} && only.rotate.w == 1.0f) return;
    }
    report_missing(scene, "No found Bone:%s in this scene", name);
    return;
  }
  const bool bone_joint = part->get_shape_scene()->is_bone_joint(part);
  if (!bone_joint && !part->is_ball_joint()) return;
  set_bone_frames(part, bone_joint, frames);
}

void motion_writer::set_bone_frames(qzsdk::shape_class* part, bool bone_joint, const vmd::BoneTrack& frames) {
  qzsdk::ref_ptr<qzsdk::motion_interface> motion(part->get_motion());
  set_first_frame(part, motion.get(), importer_.motion_mode);

  vmd_importer::rig_values adjust;
  std::optional<qzsdk::mat4> chain;
  if (importer_.uses_adjust_table) {
    const std::string name(shape_name_of(part));
    const auto entry = importer_.adjust_table.find(name);
    if (entry != importer_.adjust_table.end()) {
      adjust = entry->second;
      qzsdk::ref_ptr<qzsdk::kavri_interface> host(part->get_kavri_interface());
      host->message((boost::format("found table:%s") % name).str().c_str());
    }
    chain = reverse_adjust_.chain_matrix(part);
  }
  // Bone joints take their keys in the parent's frame; ball joints as they are.
  std::optional<qzsdk::mat4> parent_inverse;
  if (bone_joint) {
    if (qzsdk::shape_class* dad = part->get_dad()) parent_inverse = worlds_.world(dad).inverse();
  }

  for (const auto& [number, frame] : frames) {
    const std::optional<std::int32_t> host_frame = host_frame_of(importer_, number);
    if (!host_frame) continue;
    qzsdk::quaternion_class q = key_rotation_of(frame);
    qz::vec3 p = to_host(frame.offset, factor_);
    if (importer_.uses_adjust_table) {
      // The order matters, as quaternion products do not commute: the table's rotation goes on the
      // left, the chain then turns the axis of that product, and set_ormo_frame applies the
      // parent's inverse last.
      q = adjust.rotation * q;
      p = p + adjust.offset;
      if (chain) q = rechain_rotation(*chain, q);
    }
    set_ormo_frame(motion.get(), *host_frame, q, p, parent_inverse);
  }
}

void motion_writer::set_ormo_frame(qzsdk::motion_interface* motion, std::int32_t frame, qzsdk::quaternion_class q,
                                   qz::vec3 p, const std::optional<qzsdk::mat4>& parent_inverse) {
  raise_max_frame(frame);
  qzsdk::ref_ptr<qzsdk::motion_point_interface> key(
      motion->get_point(motion->create_point(static_cast<float>(frame))));
  set_ease(*key);
  if (parent_inverse) convert_motion_with_parent_inverse(*parent_inverse, q, p);
  key->set_offset(p);
  key->set_rotation(q);
}

// Multiplies onto the upper body's rotations as they stand, so a bone track written to it
// afterwards would overwrite the turn back. A missing part, or two parts of unlike joint kinds,
// leaves both motions untouched.
void motion_writer::set_lowbody_motion(qzsdk::scene_interface* scene,
                                       const std::map<std::string, vmd::BoneTrack>& bone_frames) {
  static const vmd::BoneTrack no_frames;
  const auto track = bone_frames.find(localised_text(scene, "lower_body"));
  const vmd::BoneTrack& frames = track == bone_frames.end() ? no_frames : track->second;
  qzsdk::shape_class* lower = parts_.find(localised_text(scene, "lower_bodyR"));
  qzsdk::shape_class* upper = parts_.find(localised_text(scene, "upper_body"));
  if (!lower || !upper) return;

  const std::optional<lowbody_pivot> pivot = lowbody_pivot_of(lower, upper);
  if (!pivot) return;

  qzsdk::ref_ptr<qzsdk::motion_interface> motion(lower->get_motion());
  set_first_frame(lower, motion.get(), importer_.motion_mode);
  // Without lower-body frames the lower part has still got its first key, and in New mode lost its
  // old motion; the upper body stays as it is.
  if (frames.empty()) return;

  // The upper body's keys by frame, the first of each frame as a search from key 0 finds it. Keys are held,
  // not indices: a key made on the upper body moves the indices of the keys after it.
  qzsdk::ref_ptr<qzsdk::motion_interface> upper_motion(upper->get_motion());
  std::map<float, qzsdk::ref_ptr<qzsdk::motion_point_interface>> upper_keys;
  const int upper_count = upper_motion->get_number_of_points();
  for (int i = 0; i < upper_count; ++i) {
    qzsdk::ref_ptr<qzsdk::motion_point_interface> key(upper_motion->get_point(i));
    const float at = key->get_frame();
    upper_keys.try_emplace(at, std::move(key));
  }

  for (const auto& [number, frame] : frames) {
    const std::optional<std::int32_t> host_frame = host_frame_of(importer_, number);
    if (!host_frame) continue;
    // As read: no axis change and no adjustment; only a rotation too small to have a matrix is the identity.
    const qzsdk::quaternion_class q = is_small(frame.rotate) ? qzsdk::quaternion_class{} : frame.rotate;
    const lowbody_datas_struct pair(pivot->upper_inverse, q, pivot->difference);
    const float at = static_cast<float>(*host_frame);
    raise_max_frame(*host_frame);
    {
      qzsdk::ref_ptr<qzsdk::motion_point_interface> key(motion->get_point(motion->create_point(at)));
      set_ease(*key);
      key->set_offset(pair.offset);
      key->set_rotation(pair.rotation);
    }
    // Bone tracks make their keys at the same cut frame cast to float, so an exact float lookup
    // finds them.
    auto upper_key = upper_keys.find(at);
    if (upper_key == upper_keys.end()) {
      qzsdk::ref_ptr<qzsdk::motion_point_interface> made(upper_motion->get_point(upper_motion->create_point(at)));
      upper_key = upper_keys.emplace(at, std::move(made)).first;
    }
    qzsdk::motion_point_interface& target = *upper_key->second;
    // The turn back goes on the left of the rotation the key already holds: a lower body turned by
    // 30 degrees turns this key back by 30. The key's offset is not touched.
    target.set_rotation(pair.upper_body_rotation * target.get_rotation());
  }
}

// Unlike a bone track, a morph track without a part is reported whatever it holds, and a part that
// is no morph joint counts as missing.
void motion_writer::set_morph_motion(qzsdk::scene_interface* scene, const std::string& name,
                                     const vmd::FaceTrack& frames) {
  qzsdk::shape_class* part = parts_.find(name);
  if (!part || !part->is_morph_joint()) {
    report_missing(scene, "No found Morph:%s in this scene", name);
    return;
  }
  qzsdk::ref_ptr<qzsdk::motion_interface> motion(part->get_motion());
  const int mode = importer_.motion_mode;
  set_first_frame(part, motion.get(), mode);
  motion->prepare_motion(0);

  int position = 0;  // New: the i-th frame written takes key i
  for (const auto& [number, frame] : frames) {
    const std::optional<std::int32_t> host_frame = host_frame_of(importer_, number);
    if (!host_frame) continue;
    const float at = static_cast<float>(*host_frame);
    raise_max_frame(*host_frame);
    // In New mode the first frame written takes over the key that set_first_frame made at frame 0:
    // a track starting at host frame 5 moves it there. In Append mode keys are made at their own
    // frames, beside those already there.
    const int index = mode == 0 ? next_key_by_position(*motion, at, position) : motion->create_point(at);
    if (index < 0) continue;
    qzsdk::ref_ptr<qzsdk::motion_point_interface> key(motion->get_point(index));
    if (key->get_frame() != at) key->set_frame(at);
    set_ease(*key);
    key->set_value(frame.weight);
  }
}
