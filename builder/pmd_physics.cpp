/*
 * Builds a PMD model's physics in three passes that hand results on through part pointers. Bodies
 * with a bone are tied to its joint first; a body without one then gets an anchor joint on body A
 * of the first constraint that has it as body B. The last pass creates the constraints, on their
 * anchor if they have one, else on a bone joint found by position. Bone joints are only read here,
 * so they have to exist before the call.
 */
#include "builder/pmd_physics.h"

#include <boost/format.hpp>
#include <cstdint>
#include <vector>

#include "builder/model_steps.h"
#include "formats/common/print_message.h"
#include "physics/constraint.h"
#include "physics/rigid_body.h"
#include "plugin/scale_factor.h"

namespace pmd {

void create_physics(PmdModel& model, qzsdk::scene_interface* scene, qzsdk::polygon_mesh_class& mesh,
                    float factor) {
  const std::size_t n = model.bones.size();
  const std::size_t r = model.rigid_bodies.size();

  for (PmdRigidBody& body : model.rigid_bodies) {
    mesh.make_active();
    if (body.related_bone >= n) continue;
    const PmdBone& bone = model.bones[body.related_bone];
    // A bone whose joint was not made leaves its body unlinked.
    tie_rigid_body(*body.create(scene, bone.head_position, factor), bone.part);
  }

  // For each body, the index of the first constraint with it as body B; the constraint count
  // stands for none, so with 3 constraints a 3 skips the body.
  const std::vector<std::size_t> anchoring =
      model_build::first_joints_on(model.rigid_bodies.size(), model.constraints,
                                   [](const PmdConstraint& c) -> std::int64_t { return c.rigid_body_index_b; });
  for (std::size_t k = 0; k < r; ++k) {
    PmdRigidBody& body = model.rigid_bodies[k];
    if (body.related_bone < n || anchoring[k] == model.constraints.size()) continue;
    PmdConstraint& constraint = model.constraints[anchoring[k]];
    const auto a = static_cast<std::int32_t>(constraint.rigid_body_index_a);
    if (a < 0 || static_cast<std::size_t>(a) >= r) continue;
    // Body A may come from the first pass or an earlier turn of this loop; a bone-less A later in
    // the list has no part yet, and the body is then not tried again.
    qzsdk::part_class* body_a = model.rigid_bodies[static_cast<std::size_t>(a)].part;
    // Without bones no body has a part yet, so bone 0 is read only when there is one.
    if (!body_a || n == 0) continue;
    constraint.part =
        create_anchor_joint(scene, *body_a, to_host(constraint.position, factor), constraint.name.c_str());
    mesh.make_active();
    tie_rigid_body(*body.create(scene, model.bones.front().head_position, factor), constraint.part);
  }

  // Bones without a joint are passed over by the search.
  joint_position_index heads;
  // Heads and constraint positions are compared in model units, so factor plays no part in the
  // search.
  for (std::size_t j = 0; j < n; ++j)
    if (model.bones[j].part) heads.add(j, model.bones[j].head_position);
  for (std::size_t i = 0; i < model.constraints.size(); ++i) {
    PmdConstraint& constraint = model.constraints[i];
    if (constraint.rigid_body_index_a >= r || constraint.rigid_body_index_b >= r) continue;
    qzsdk::part_class* body_a = model.rigid_bodies[constraint.rigid_body_index_a].part;
    qzsdk::part_class* body_b = model.rigid_bodies[constraint.rigid_body_index_b].part;
    if (constraint.part) {
      constraint.create(scene, constraint.part, body_a, body_b);
    } else if (const auto j = heads.first_near(constraint.position)) {
      constraint.create(scene, model.bones[*j].part, body_a, body_b);
    } else {
      print_message(scene, (boost::format("No support Self stand Joint[%i]%s") % i % constraint.name).str());
    }
  }
}

}  // namespace pmd
