#pragma once
// The fixed scene of fuzz_records, shared with the seed writer so that a stored shape reference in a seed
// names one of its shapes: a model part, body A before the joints, a plain joint part, a bone joint, a ball
// joint holding an alternative bone joint record, and body B after them.
#include "host/host.h"
#include "host/scene.h"
#include "physics/alternative_bone_joint.h"
#include "plugin/identifiers.h"
#include "tests/support/scene_builder.h"

namespace fuzz_records {

// The record kinds, by the input's first byte (modulo 6).
enum class kind { world, constraint_on_part, constraint_on_bone, constraint_on_ball, alternative, soft_bodies };
inline constexpr int kinds = 6;

struct record_scene {
  explicit record_scene(kavri::host& h) : b(h) {
    // The ball joint's own record, as the builders leave it, for a constraint that adjusts its limits.
    b.record(ball, alternative_bone_joint_uuid, {alternative_bone_joint_uuid}, [](kavri_test::record_writer& w) {
      w.int32(builder_mode).vec3({1, 0, 0}).vec3({0, 1, 0}).real(2).real(0.2f);
      w.vec3({-90, 0, 90}).vec3({-45, 0, 45}).vec3({-180, 0, 180}).vec3({1, 1, 1});
    });
  }

  kavri_test::scene_builder b;
  kavri::shape_node& model = b.part("model");
  kavri::shape_node& body_a = b.part("A", &model);
  kavri::shape_node& joint = b.part("joint", &model);
  kavri::shape_node& bone = b.bone_joint("bone", {0, 1, 0}, &model);
  kavri::shape_node& ball = b.ball_joint("ball", {0, 2, 0}, &bone);
  kavri::shape_node& body_b = b.part("B", &model);
};

}  // namespace fuzz_records
