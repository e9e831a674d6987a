#pragma once
// The bone, lower-body and morph keyframe writers of a VMD import. One motion_writer serves one import and
// keeps what no key changes while it runs: the model's parts by name, the parents' matrices without motion and
// the rig's reverse adjustments. So a key costs the same host calls whatever the depth of its bone, and the
// results are the same bits as computing everything afresh for every key.
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "motion/rig_adjustment.h"
#include "motion/shape_search.h"
#include "motion/vmd_motion.h"
#include "plugin/bone_world_cache.h"
#include "plugin/vmd_importer.h"
#include "qzsdk/joint.h"
#include "qzsdk/scene_interface.h"

// The host frame of a VMD frame number: factor x frame (in 64 bits) as a float, plus the offset; nothing when,
// cut towards zero, it lies outside -2^31 .. 2^31 - 4 (the sequence length, the largest frame + 3, must stay a
// 32-bit number). Camera keys keep the float; the other keys take it cut.
std::optional<float> host_frame_in_range(const vmd_importer& importer, std::int32_t frame);
std::optional<std::int32_t> host_frame_of(const vmd_importer& importer, std::int32_t frame);

// Every key written from a file: interpolation type 1, ease in and out 0.4.
void set_ease(qzsdk::motion_point_interface& key);

// The key that the next frame of a track written by position takes: key `position` (made at the frame when the
// motion has no such key yet), and position moves on; -1, with position kept, when making it gave back a key
// that was there already (two frames one float frame apart).
int next_key_by_position(qzsdk::motion_interface& motion, float frame, int& position);

// A VMD bone frame's rotation in host terms: (w, x, y, -z), the identity for a rotation whose squared length is
// below 0.0002. Its offset is a model position (to_host).
qzsdk::quaternion_class key_rotation_of(const vmd::VmdBoneFrame& frame);

// The lower-body key pair of the adjusted rig: the lower body turns by q about the upper body's pivot, and the
// upper body is turned back by as much. upper_inverse is the inverse of the upper body's bone-joint matrix, or
// nothing when the upper body is a ball joint.
struct lowbody_datas_struct {
  qzsdk::quaternion_class rotation;
  qz::vec3 offset;
  qzsdk::quaternion_class upper_body_rotation;

  lowbody_datas_struct(const std::optional<qzsdk::mat4>& upper_inverse, const qzsdk::quaternion_class& q,
                       const qz::vec3& pivot_difference);
};

// What the lower-body pair needs of the rig's two parts: the pivot difference and, for bone joints, the inverse
// of the upper body's bone-joint matrix. Both parts must be bone joints or both ball joints; nothing otherwise
// (a bone joint is never asked for a ball joint).
struct lowbody_pivot {
  qz::vec3 difference;
  std::optional<qzsdk::mat4> upper_inverse;
};
std::optional<lowbody_pivot> lowbody_pivot_of(qzsdk::shape_class* lower, qzsdk::shape_class* upper);

// Prepares a part's motion for a track: New (mode 0) empties it and makes a key at frame 0, Append uses key 0
// (made when the motion has none); that key takes the joint's current pose as the host gives it.
void set_first_frame(qzsdk::shape_class* part, qzsdk::motion_interface* motion, int mode);

class motion_writer {
 public:
  // The importer's per-import fields (model root, table, frame factor, offset, mode) are read as they stand;
  // its max_frame is raised by every key written. factor scales the keys' offsets.
  motion_writer(vmd_importer& importer, float factor);

  void set_bone_motion(qzsdk::scene_interface* scene, const std::string& name, const vmd::BoneTrack& frames);
  // After every bone track, on the adjusted rig only.
  void set_lowbody_motion(qzsdk::scene_interface* scene, const std::map<std::string, vmd::BoneTrack>& bone_frames);
  void set_morph_motion(qzsdk::scene_interface* scene, const std::string& name, const vmd::FaceTrack& frames);

 private:
  void set_bone_frames(qzsdk::shape_class* part, bool bone_joint, const vmd::BoneTrack& frames);
  // parent_inverse: the inverse of a bone joint's parent matrix, or nothing for keys taken unconverted.
  void set_ormo_frame(qzsdk::motion_interface* motion, std::int32_t frame, qzsdk::quaternion_class q, qz::vec3 p,
                      const std::optional<qzsdk::mat4>& parent_inverse);
  void raise_max_frame(std::int32_t frame);

  vmd_importer& importer_;
  const float factor_;
  shape_name_index parts_;
  bone_world_cache worlds_;
  reverse_adjust_cache reverse_adjust_;
};
