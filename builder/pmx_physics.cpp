#include "builder/pmx_physics.h"

#include <boost/format.hpp>
#include <cstddef>

#include "builder/pmx_build_helpers.h"
#include "physics/constraint.h"
#include "physics/rigid_body.h"
#include "plugin/scale_factor.h"

namespace pmx {

namespace {

void tie_body(qzsdk::part_class& body, qzsdk::shape_class* to) {
  if (to) body.set_link(to);
  body.set_shape_flag(true);
  body.set_shape_level(1);
}

// The first joint, in file order, whose body B is body i.
PmxJoint* first_joint_on(std::vector<PmxJoint>& joints, std::size_t i) {
  for (PmxJoint& joint : joints)
    if (joint.param.rigid_body_b >= 0 && static_cast<std::size_t>(joint.param.rigid_body_b) == i) return &joint;
  return nullptr;
}

// The first bone with a joint whose name is the joint's, byte for byte.
PmxBone* bone_named(std::vector<PmxBone>& bones, const std::string& name) {
  for (PmxBone& bone : bones)
    if (bone.shape && bone.name == name) return &bone;
  return nullptr;
}

void create_joint(PmxModel& model, qzsdk::scene_interface* scene, PmxJoint& joint) {
  const std::int32_t a = joint.param.rigid_body_a;
  const std::int32_t b = joint.param.rigid_body_b;
  if (!pmx_build::is_index_of(a, model.rigid_bodies) || !pmx_build::is_index_of(b, model.rigid_bodies)) return;
  qzsdk::part_class* body_a = model.rigid_bodies[static_cast<std::size_t>(a)].part;
  qzsdk::part_class* body_b = model.rigid_bodies[static_cast<std::size_t>(b)].part;
  PmxBone* bone = bone_named(model.bones, joint.name);
  if (!bone) {
    pmx_build::message_line(scene, boost::format("No support Self stand Joint:%s") % joint.name);
    return;
  }
  if (!within_joint_tolerance(bone->pos, joint.param.position))
    pmx_build::message_line(scene, boost::format("Joint:%s position unmatch. Neglected.") % joint.name);
  joint.create(scene, bone->shape, body_a, body_b);
}

}  // namespace

void create_physics(PmxModel& model, qzsdk::scene_interface* scene) {
  qzsdk::polygon_mesh_class* last = model.meshs.meshes.back();
  std::size_t first_boneless = model.rigid_bodies.size();
  for (std::size_t i = 0; i < model.rigid_bodies.size(); ++i) {
    PmxRigidBody& body = model.rigid_bodies[i];
    last->make_active();
    if (!pmx_build::is_index_of(body.target_bone, model.bones)) {
      if (first_boneless == model.rigid_bodies.size()) first_boneless = i;
      continue;
    }
    // A bone whose joint was not made leaves its body unlinked.
    tie_body(*body.create(scene), model.bones[static_cast<std::size_t>(body.target_bone)].shape);
  }

  for (std::size_t i = first_boneless; i < model.rigid_bodies.size(); ++i) {
    PmxRigidBody& body = model.rigid_bodies[i];
    if (pmx_build::is_index_of(body.target_bone, model.bones)) continue;
    PmxJoint* joint = first_joint_on(model.joints, i);
    if (!joint || !pmx_build::is_index_of(joint->param.rigid_body_a, model.rigid_bodies)) continue;
    qzsdk::part_class* body_a = model.rigid_bodies[static_cast<std::size_t>(joint->param.rigid_body_a)].part;
    if (!body_a) continue;
    joint->part = create_anchor_joint(scene, *body_a, pmx_build::to_host(joint->param.position, scale_factor),
                                      joint->name.c_str());
    last->make_active();
    tie_body(*body.create(scene), joint->part);
  }

  for (PmxJoint& joint : model.joints) {
    try {
      create_joint(model, scene, joint);
    } catch (...) {
      // A joint the host fails on is passed over; the build goes on with the next.
    }
  }
}

}  // namespace pmx
