#include "builder/pmx_bone.h"

#include <cmath>
#include <cstring>

#include "builder/model_steps.h"
#include "builder/pmx_build_helpers.h"
#include "formats/pmx/pmx_model.h"
#include "physics/alternative_bone_joint.h"
#include "physics/ik_data.h"
#include "plugin/bone_math.h"
#include "plugin/bone_world_cache.h"
#include "plugin/identifiers.h"
#include "plugin/localised_text.h"
#include "plugin/ormo_importer.h"
#include "plugin/scale_factor.h"
#include "qzsdk/joint.h"
#include "qzsdk/scene_interface.h"
#include "qzsdk/shape.h"
#include "qzsdk/unknown_interface.h"

namespace pmx {

namespace {

using model_build::bone_limits;
using model_build::joint_size;

// The bone-name test that both builds share.
constexpr auto& named = model_build::is_named;

}  // namespace

bool PmxBone::create(qzsdk::scene_interface* scene, std::vector<PmxBone>& bones, bool use_alternative_bone_joint,
                     bool use_english_names, qzsdk::shape_class& root_insertion, float factor) {
  if (shape) return false;
  try {
    int shape_level = 1;
    bool flagged = false;
    if (pmx_build::is_index_of(parent, bones)) {
      qzsdk::shape_class* parent_joint = bones[static_cast<std::size_t>(parent)].shape;
      if (!parent_joint) {
        pmx_build::message_line(scene, boost::format("parent joint:%i is not created.") % parent);
        return true;
      }
      qzsdk::part_class* parent_part = parent_joint->get_part();
      shape_level = (parent_part ? parent_part->get_shape_level() : 0) + 1;
      scene->set_insertion_point(parent_joint);
      flagged = parent_joint->get_shape_flag();
    } else {
      scene->set_insertion_point(&root_insertion);
    }

    scene->begin_creating();
    const qz::vec3 position = to_host(pos, factor);
    const char* joint_name = (use_english_names ? e_name : name).c_str();
    if (use_alternative_bone_joint) {
      shape = scene->create_ball_joint(position, joint_size, joint_name);
    } else {
      qzsdk::part_class* joint = scene->create_bone_joint(position, joint_size, 0, {0, 0, 0}, joint_name);
      shape = joint;
      qzsdk::ref_ptr<qzsdk::bone_joint_interface> bone(joint->get_shape_scene()->get_bone_joint(joint));
      bone->set_direction({1, 0, 0});
      bone->set_initial_state(false);
    }
    scene->end_creating();

    if (flagged) {
      shape->set_shape_flag(true);
      shape->set_shape_level(shape_level);
    }
    if (flag & bone_flag::visible)
      shape->show();
    else
      shape->hide();
    return false;
  } catch (...) {
    // What was made stays (a joint already stored counts as made); the bone is tried again in the next pass.
    pmx_build::message_line(scene, boost::format("bone create error at:%s") % name);
    return true;
  }
}

namespace {

// The default limits; the center and the master bones turn freely on every axis.
bone_limits start_limits(qzsdk::scene_interface* scene, const PmxBone& bone) {
  bone_limits limits;
  if (named(scene, bone.name, "center") || named(scene, bone.name, "master"))
    limits.x = limits.y = limits.z = {-1.0f, 1.0f};
  return limits;
}

// A bone whose tail is a bone points at it (else at its first child, else nowhere); otherwise the file's
// offset stands.
void aim_tail(PmxBone& bone, const std::vector<PmxBone>& bones) {
  if (!(bone.flag & bone_flag::tail_is_bone)) return;
  std::int32_t tail = -1;
  if (pmx_build::is_index_of(bone.son_target_index, bones))
    tail = bone.son_target_index;
  else if (!bone.children.empty())
    tail = bone.children.front();
  bone.son_direction = pmx_build::is_index_of(tail, bones) ? bones[static_cast<std::size_t>(tail)].pos - bone.pos
                                                           : qz::vec3{0, 0, 0};
}

// A bone that inherits rotation follows its source through the follow-joint plug-in, and takes the source's
// local axes when it has none of its own.
void inherit_rotation(PmxBone& bone, qzsdk::scene_interface* scene, std::vector<PmxBone>& bones,
                      const Datas& datas) {
  if (!(bone.flag & bone_flag::inherits_rotation) || !pmx_build::is_index_of(bone.grant_parent_index, bones))
    return;
  PmxBone& source = bones[static_cast<std::size_t>(bone.grant_parent_index)];
  if (datas.follow_joint_plugin && source.shape && bone.shape && source.shape != bone.shape) {
    qzsdk::follow_joint_request request;
    request.command = 0;
    request.source_part = source.shape;
    request.target_part = bone.shape;
    request.ratio = bone.grant_weight;
    datas.follow_joint_plugin->do_it(scene, scene, &request);
  }
  if (!(bone.flag & bone_flag::local_axes) && (source.flag & bone_flag::local_axes)) {
    bone.flag |= bone_flag::local_axes;
    bone.local_x_axis = source.local_x_axis;
    bone.local_z_axis = source.local_z_axis;
  }
}

// The file's local axes (x as stored, z turned round, y completing them), else the frame along the tail.
lods frame_of(const PmxBone& bone, float factor) {
  lods frame;
  if (bone.flag & bone_flag::local_axes) {
    frame.x_axis = normalised_if_long(bone.local_x_axis);
    frame.z_axis = normalised_if_long(-bone.local_z_axis);
    frame.y_axis = qz::cross(frame.z_axis, frame.x_axis);
  } else {
    frame.create(to_host(bone.son_direction, factor));
  }
  return frame;
}

// A bone on a fixed axis turns about x only; the knees and the thighs have their own limits.
void narrow_limits(qzsdk::scene_interface* scene, const PmxBone& bone, bone_limits& limits) {
  if (bone.flag & bone_flag::fixed_axis) {
    limits.y = limits.z = {0.0f, 0.0f};
    pmx_build::message_line(scene, boost::format("***Lock Rod:%s ") % bone.name);
  }
  model_build::set_leg_limits(scene, bone.name, limits);
}

// A ball joint carries its frame and limits in its alternative bone joint record; an axis whose limits have
// equal ends does not turn.
void set_ball_joint(qzsdk::shape_class& shape, const lods& frame, const bone_limits& limits, float length) {
  alternative_bone_joint joint(&shape);
  int mode = builder_mode;
  if (limits.x.x == limits.x.y) mode &= ~0x1;
  if (limits.y.x == limits.y.y) mode &= ~0x2;
  if (limits.z.x == limits.z.y) mode &= ~0x4;
  joint.setup_value();
  joint.set_data_direct(shape, mode, frame.x_axis, frame.y_axis, frame.z_axis, limits.x, limits.y, limits.z,
                        length, builder_size(length));
}

// A bone joint gets its matrix from head to tail below its parent's, then its limits; the tail of a bone of no
// length lies ten model units along its frame.
void set_bone_joint(qzsdk::shape_class& shape, const PmxBone& bone, const lods& frame, const bone_limits& limits,
                    float length, float factor, bone_world_cache& worlds) {
  const qz::vec3 head = to_host(bone.pos, factor);
  const qz::vec3 tail = head + frame.x_axis * (length == 0.0f ? 10.0f * factor : length);
  qzsdk::shape_class* dad = shape.get_dad();
  set_bone_matrix(&shape, head, tail, dad ? worlds.world(dad).inverse() : qzsdk::mat4::identity());
  worlds.changed(&shape);
  qzsdk::ref_ptr<qzsdk::bone_joint_interface> joint(shape.get_shape_scene()->get_bone_joint(&shape));
  joint->set_axis_limits(0, limits.x);
  joint->set_axis_limits(1, limits.y);
  joint->set_axis_limits(2, limits.z);
}

}  // namespace

void place_bone(PmxBone& bone, qzsdk::scene_interface* scene, std::vector<PmxBone>& bones, Datas& datas,
                float factor, bone_world_cache& worlds) {
  bone_limits limits = start_limits(scene, bone);
  aim_tail(bone, bones);
  const float length = qz::length(bone.son_direction) * factor;
  inherit_rotation(bone, scene, bones, datas);
  const lods frame = frame_of(bone, factor);
  narrow_limits(scene, bone, limits);

  if (!bone.shape) return;
  if (bone.shape->is_ball_joint())
    set_ball_joint(*bone.shape, frame, limits, length);
  else
    set_bone_joint(*bone.shape, bone, frame, limits, length, factor, worlds);
}

void PmxBone::setIK(qzsdk::scene_interface* scene, std::vector<PmxBone>& bones) {
  const bool ik_plugin = scene->find_plugin(ik_uuid) != nullptr;
  qzsdk::ik_interface* ik = ik_plugin ? nullptr : scene->get_ik();
  if (!(flag & bone_flag::ik) || ik_links.empty()) return;
  const std::int32_t root = ik_links.back().target;
  if (!pmx_build::is_index_of(root, bones) || !pmx_build::is_index_of(ik_target, bones)) return;
  qzsdk::shape_class* root_joint = bones[static_cast<std::size_t>(root)].shape;
  qzsdk::shape_class* end_joint = bones[static_cast<std::size_t>(ik_target)].shape;
  if (ik_plugin) {
    // The IK plug-in's records; a missing joint makes no chain.
    EX_IK::ik_data_class chain;
    chain.root = root_joint;
    chain.target = shape;
    chain.end = end_joint;
    chain.iterations = ik_loop;
    chain.active = true;
    chain.create();
    return;
  }
  if (!ik || !root_joint || !end_joint || !shape) return;
  ik->append_ik_chain(root_joint, end_joint, shape);
}

}  // namespace pmx
