#include "builder/pmd_physics.h"

#include <boost/format.hpp>
#include <cstdint>

#include "builder/pmx_build_helpers.h"
#include "physics/constraint.h"
#include "physics/rigid_body.h"
#include "plugin/scale_factor.h"

namespace pmd {

namespace {

void tie_body(qzsdk::part_class& body, qzsdk::shape_class* to) {
  if (to) body.set_link(to);
  body.set_shape_flag(true);
  body.set_shape_level(1);
}

// The first constraint, in file order, whose body B is body k.
PmdConstraint* first_constraint_on(PmdModel& model, std::size_t k) {
  for (PmdConstraint& c : model.constraints)
    if (c.rigid_body_index_b == k) return &c;
  return nullptr;
}

// The first bone with a joint whose head lies at the position.
PmdBone* bone_at(PmdModel& model, const qz::vec3& position) {
  for (PmdBone& bone : model.bones)
    if (bone.part && within_joint_tolerance(bone.head_position, position)) return &bone;
  return nullptr;
}

}  // namespace

void create_physics(PmdModel& model, qzsdk::scene_interface* scene, qzsdk::polygon_mesh_class& mesh) {
  const std::size_t n = model.bones.size();
  const std::size_t r = model.rigid_bodies.size();

  for (PmdRigidBody& body : model.rigid_bodies) {
    mesh.make_active();
    if (body.related_bone >= n) continue;
    const PmdBone& bone = model.bones[body.related_bone];
    // A bone whose joint was not made leaves its body unlinked.
    tie_body(*body.create(scene, bone.head_position), bone.part);
  }

  for (std::size_t k = 0; k < r; ++k) {
    PmdRigidBody& body = model.rigid_bodies[k];
    if (body.related_bone < n) continue;
    PmdConstraint* anchoring = first_constraint_on(model, k);
    if (!anchoring) continue;
    PmdConstraint& constraint = *anchoring;
    const auto a = static_cast<std::int32_t>(constraint.rigid_body_index_a);
    if (a < 0 || static_cast<std::size_t>(a) >= r) continue;
    qzsdk::part_class* body_a = model.rigid_bodies[static_cast<std::size_t>(a)].part;
    // Without bones no body has a part yet, so bone 0 is read only when there is one.
    if (!body_a || n == 0) continue;
    constraint.part = create_anchor_joint(scene, *body_a, pmx_build::to_host(constraint.position, scale_factor),
                                          constraint.name.c_str());
    mesh.make_active();
    tie_body(*body.create(scene, model.bones.front().head_position), constraint.part);
  }

  for (std::size_t i = 0; i < model.constraints.size(); ++i) {
    PmdConstraint& constraint = model.constraints[i];
    if (constraint.rigid_body_index_a >= r || constraint.rigid_body_index_b >= r) continue;
    qzsdk::part_class* body_a = model.rigid_bodies[constraint.rigid_body_index_a].part;
    qzsdk::part_class* body_b = model.rigid_bodies[constraint.rigid_body_index_b].part;
    if (constraint.part) {
      constraint.create(scene, constraint.part, body_a, body_b);
    } else if (PmdBone* bone = bone_at(model, constraint.position)) {
      constraint.create(scene, bone->part, body_a, body_b);
    } else {
      pmx_build::message_line(scene, boost::format("No support Self stand Joint[%i]%s") % i % constraint.name);
    }
  }
}

}  // namespace pmd
