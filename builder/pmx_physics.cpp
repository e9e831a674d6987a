/*
 * Creates a PMX model's rigid bodies, then the constraints between them. Bodies with a bone are
 * tied to its joint first; a body without one is tied to an anchor joint, made on body A of the
 * first joint entry that has it as body B. The constraints come last and find their bone joint by
 * name, not by position. At least one mesh and the bone joints have to exist before this runs,
 * since both are read here.
 */
#include "builder/pmx_physics.h"

#include <boost/format.hpp>
#include <cstddef>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "builder/model_steps.h"
#include "builder/pmx_build_helpers.h"
#include "physics/constraint.h"
#include "physics/rigid_body.h"
#include "plugin/scale_factor.h"

namespace pmx {

namespace {

// The first bone with a joint of each name, compared byte for byte.
using bones_by_name = std::unordered_map<std::string_view, PmxBone*>;
// The keys view the bones' own names and the values point into the vector, so the map holds only
// while bones is neither resized nor renamed. Of two bones with one name, try_emplace keeps the
// earlier.
bones_by_name first_bones_by_name(std::vector<PmxBone>& bones) {
  bones_by_name named;
  named.reserve(bones.size());
  for (PmxBone& bone : bones)
    if (bone.shape) named.try_emplace(bone.name, &bone);
  return named;
}

void create_joint(PmxModel& model, qzsdk::scene_interface* scene, const bones_by_name& named, PmxJoint& joint) {
  const std::int32_t a = joint.param.rigid_body_a;
  const std::int32_t b = joint.param.rigid_body_b;
  if (!pmx_build::is_index_of(a, model.rigid_bodies) || !pmx_build::is_index_of(b, model.rigid_bodies)) return;
  qzsdk::part_class* body_a = model.rigid_bodies[static_cast<std::size_t>(a)].part;
  qzsdk::part_class* body_b = model.rigid_bodies[static_cast<std::size_t>(b)].part;
  const auto found = named.find(joint.name);
  PmxBone* bone = found == named.end() ? nullptr : found->second;
  if (!bone) {
    pmx_build::message_line(scene, boost::format("No support Self stand Joint:%s") % joint.name);
    return;
  }
  // Both positions are in model units. A mismatch is only reported: the constraint is still
  // created on the named bone's joint.
  if (!within_joint_tolerance(bone->pos, joint.param.position))
    pmx_build::message_line(scene, boost::format("Joint:%s position unmatch. Neglected.") % joint.name);
  joint.create(scene, bone->shape, body_a, body_b);
}

}  // namespace

void create_physics(PmxModel& model, qzsdk::scene_interface* scene, float factor) {
  qzsdk::polygon_mesh_class* last = model.meshs.meshes.back();
  // Start of the second pass, with the body count meaning none: if body 4 of 10 is the first
  // without a bone the pass runs from 4, otherwise it starts at 10 and does nothing.
  std::size_t first_boneless = model.rigid_bodies.size();
  for (std::size_t i = 0; i < model.rigid_bodies.size(); ++i) {
    PmxRigidBody& body = model.rigid_bodies[i];
    last->make_active();
    if (!pmx_build::is_index_of(body.target_bone, model.bones)) {
      if (first_boneless == model.rigid_bodies.size()) first_boneless = i;
      continue;
    }
    // A bone whose joint was not made leaves its body unlinked.
    tie_rigid_body(*body.create(scene, factor), model.bones[static_cast<std::size_t>(body.target_bone)].shape);
  }

  const std::vector<std::size_t> anchoring =
      model_build::first_joints_on(model.rigid_bodies.size(), model.joints,
                                   [](const PmxJoint& j) -> std::int64_t { return j.param.rigid_body_b; });
  for (std::size_t i = first_boneless; i < model.rigid_bodies.size(); ++i) {
    PmxRigidBody& body = model.rigid_bodies[i];
    if (pmx_build::is_index_of(body.target_bone, model.bones)) continue;
    if (anchoring[i] == model.joints.size()) continue;
    PmxJoint* joint = &model.joints[anchoring[i]];
    if (!pmx_build::is_index_of(joint->param.rigid_body_a, model.rigid_bodies)) continue;
    // A bone-less body A has its part by now only if it stands earlier in the list; otherwise this
    // body is passed over for good.
    qzsdk::part_class* body_a = model.rigid_bodies[static_cast<std::size_t>(joint->param.rigid_body_a)].part;
    if (!body_a) continue;
    joint->part = create_anchor_joint(scene, *body_a, to_host(joint->param.position, factor), joint->name.c_str());
    last->make_active();
    tie_rigid_body(*body.create(scene, factor), joint->part);
  }

  const bones_by_name named = first_bones_by_name(model.bones);
  for (PmxJoint& joint : model.joints) {
    try {
      create_joint(model, scene, named, joint);
    } catch (...) {
      // A joint the host fails on is passed over; the build goes on with the next.
    }
  }
}

}  // namespace pmx
