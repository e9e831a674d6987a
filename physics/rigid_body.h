#pragma once
// Rigid bodies and their collision primitives for the Bullet plug-in. Lengths in the records are host units
// divided by 1000; the primitive shapes are built at host size.
//
// Rigid body record (kavri_bullet_modify_uuid on the body's part, version 1), item for item: int32 1; int32
// follows_bone; byte group; int32 collision_mask; float mass, friction, restitution, linear_damping,
// angular_damping; vec3 inertia_vector, basis_x, basis_y, basis_z, origin. Label: the group as a signed
// number, ":", the localised "RigidBody".
// Collision primitive record (kavri_bullet_rigid_uuid on the primitive shape, version 0): int32 0; float
// margin; int32 axis. Label: the localised "Primitive".
#include <cstdint>

#include "qz/vec.h"
#include "qzsdk/scene_interface.h"
#include "qzsdk/shape.h"

struct rigidbody_properties {
  qzsdk::part_class* part = nullptr;  // borrowed
  std::int32_t follows_bone = 0;
  std::int8_t group = 0;
  std::int32_t collision_mask = 0;
  float mass = 0;
  qz::vec3 inertia_vector{0, 0, 0};
  float friction = 0;
  float restitution = 0;
  float linear_damping = 0;
  float angular_damping = 0;
  qz::vec3 basis_x{1, 0, 0};
  qz::vec3 basis_y{0, 1, 0};
  qz::vec3 basis_z{0, 0, 1};
  qz::vec3 origin{0, 0, 0};

  // False when no stream was created or a host call failed while writing (what was written stays).
  bool regist();
};

namespace collisionshape_datas {
enum primitive_type : std::int32_t { Box = 0, Sphere = 1, Capsule = 2, Cylinder = 3, Cone = 4 };
}

struct primitive_properties {
  qzsdk::shape_class* shape = nullptr;  // borrowed; the primitive once made
  collisionshape_datas::primitive_type type = collisionshape_datas::Sphere;
  std::int32_t axis = 0;  // the long axis of a capsule, cylinder or cone: 0 is Y
  bool shape_flag = false;
  float margin = 0.04f;
  float size[3] = {0, 0, 0};  // record units

  // Builds the primitive of that kind in the active shape's place and writes its record: the result of
  // regist; false, with nothing made, for a kind that is none of the five or without an active shape. A record
  // that already holds a shape has it replaced.
  bool create_or_modify_kavri_shape(qzsdk::scene_interface* scene, int kind);
  bool create_or_modify_box_shape(qzsdk::scene_interface* scene, int kind);
  bool create_or_modify_capsule_shape(qzsdk::scene_interface* scene, int kind);
  bool create_or_modify_cylinder_shape(qzsdk::scene_interface* scene, int kind);
  bool create_or_modify_cone_shape(qzsdk::scene_interface* scene, int kind);
  bool regist();

 private:
  void replace_shape(qzsdk::shape_class* made);
};

// The body's part (named after the body, placed and turned like it) with its record and primitive. position is
// the body's host position; factor scales its size. Body is pmd::PmdRigidBody or pmx::PmxRigidBody.
template <class Body>
qzsdk::part_class* create_rigid_body(qzsdk::scene_interface* scene, Body& body, const qz::vec3& position,
                                     float factor);

// Ties a body's part to the joint it follows (none: left unlinked), flagged at level 1.
void tie_rigid_body(qzsdk::part_class& body, qzsdk::shape_class* to);

// The ball joint that anchors a bone-less body: at host_position carried into body_a's space, size 10, named
// after the joint that ties the two bodies. Body A is made the active shape first.
qzsdk::part_class* create_anchor_joint(qzsdk::scene_interface* scene, qzsdk::part_class& body_a,
                                       const qz::vec3& host_position, const char* name);
