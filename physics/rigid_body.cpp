/*
 * Builds a host part for a model's rigid body, gives it a body record, and builds its collision
 * shape with a record of its own. create_rigid_body converts the file's values, places the part,
 * stores the body record and makes the part active before create_or_modify_kavri_shape builds the
 * primitive. Sizes are held in thousandths of a host unit and multiplied up again when the
 * geometry is drawn. Two further helpers link a body to another shape and put a ball joint at a
 * given position.
 */
#include "physics/rigid_body.h"

#include <boost/lexical_cast.hpp>
#include <string>

#include "formats/pmd/pmd_model.h"
#include "formats/pmx/pmx_model.h"
#include "physics/attribute_record.h"
#include "plugin/identifiers.h"
#include "plugin/portable_trig.h"
#include "plugin/scale_factor.h"
#include "qzsdk/mat4.h"
#include "qzsdk/quaternion.h"

// False when there is no part or no stream, or when a host call throws; nothing here takes back
// what was written before the throw.
bool rigidbody_properties::regist() {
  if (!part) return false;
  record_stream_ptr stream = create_shape_record(*part, kavri_bullet_modify_uuid);
  if (!stream) return false;
  try {
    record_writer w(*stream);
    // The cast to int makes lexical_cast write digits, where a character type would give a single
    // character: group 3 starts the label with "3:".
    const std::string label =
        boost::lexical_cast<std::string>(static_cast<int>(group)) + ":" + record_text(*stream, "RigidBody");
    w.label(label.c_str());
    // The items go out in this order with these types, the group as a single byte between 32-bit
    // items, so a change here changes the stored layout.
    w.put_int(1).put_int(follows_bone).put_byte(static_cast<std::uint8_t>(group)).put_int(collision_mask);
    w.put_float(mass).put_float(friction).put_float(restitution).put_float(linear_damping);
    w.put_float(angular_damping);
    w.put_vec3(inertia_vector).put_vec3(basis_x).put_vec3(basis_y).put_vec3(basis_z).put_vec3(origin);
  } catch (...) {
    return false;
  }
  return true;
}

bool primitive_properties::regist() {
  if (!shape) return false;
  record_stream_ptr stream = create_shape_record(*shape, kavri_bullet_rigid_uuid);
  if (!stream) return false;
  try {
    stream->set_label(record_text(*stream, "Primitive").c_str());
    // Only the margin and the axis are stored; the type and the size are not part of this record.
    record_writer(*stream).put_int(0).put_float(margin).put_int(axis);
  } catch (...) {
    return false;
  }
  return true;
}

// The builders call this once the new shape exists and before they finish it, so the shape field
// already names the new one if a later step throws. The comparison keeps a shape that is already
// held from being removed.
void primitive_properties::replace_shape(qzsdk::shape_class* made) {
  // A record handed in with a shape gets the new one in its place.
  if (shape && shape != made) shape->remove();
  shape = made;
}

bool primitive_properties::create_or_modify_box_shape(qzsdk::scene_interface* scene, int) {
  // The sizes are half extents. A size[1] of 0.05 puts the four corners at y = -50, and the sweep
  // of 100 below carries them to y = 50. size[2] arrives negative from create_rigid_body, which
  // only swaps the order of the corners along z.
  const float a = -1000.0f * size[0], b = -1000.0f * size[1], c = -1000.0f * size[2];
  const qz::vec3 corners[4] = {{a, b, c}, {a, b, -c}, {-a, b, -c}, {-a, b, c}};
  scene->begin_creating();
  qzsdk::shape_class* box = scene->create_line("Box", 4, corners, true);
  scene->end_creating();
  replace_shape(box);
  box->sweep({0, 2000.0f * size[1], 0});
  return true;
}

bool primitive_properties::create_or_modify_capsule_shape(qzsdk::scene_interface* scene, int) {
  // size[0] is the radius and size[1] the length between the cap centres, so h is half of it.
  // Sizes of 0.1 and 0.4 give r = 100 and h = 200, and profile points at y = -300, -200, 200 and
  // 300.
  const float r = 1000.0f * size[0];
  const float h = 500.0f * size[1];
  const qz::vec3 p[4] = {{0, -h - r, 0}, {r, -h, 0}, {r, h, 0}, {0, h + r, 0}};
  scene->begin_creating();
  qzsdk::shape_class* capsule = scene->create_line("Capsule", 4, p, false);
  scene->end_creating();
  replace_shape(capsule);
  // Quarter circles: the Bezier handle of a quarter of radius r is 0.552285 r long.
  const float k = 552.285f * size[0];
  // The handles off p[0] and below p[1] bend the lower quarter, those above p[2] and beside p[3]
  // the upper one. The handles between p[1] and p[2] lie on their points, which keeps the side
  // straight.
  const qz::vec3 in[4] = {p[0], p[1] + qz::vec3{0, -k, 0}, p[2], p[3] + qz::vec3{k, 0, 0}};
  const qz::vec3 out[4] = {p[0] + qz::vec3{k, 0, 0}, p[1], p[2] + qz::vec3{0, k, 0}, p[3]};
  for (int i = 0; i < 4; ++i) {
    qzsdk::control_point_class* point = capsule->get_control_point(i);
    point->set_in_handle(in[i]);
    point->set_out_handle(out[i]);
  }
  // The axis runs from the first to the last profile point, along Y, and the handles are set by
  // now so that the caps come out round.
  capsule->revolve(p[0], p[3]);
  return true;
}

bool primitive_properties::create_or_modify_cylinder_shape(qzsdk::scene_interface* scene, int) {
  const float r = 1000.0f * size[0];
  scene->begin_creating();
  qzsdk::disk_class* disk = scene->create_disk("Cylinder", {0, 0, 0}, r, 0);
  scene->end_creating();
  replace_shape(disk);
  qzsdk::mat4 across_y;  // the disk lies across Y
  across_y[0][0] = r;
  across_y[1][1] = 0;
  // Rows hold the axes, so this turns the disk's second axis to -Z with length r. The circle then
  // lies in the XZ plane and the sweep along Y is square to it.
  across_y[1][2] = -r;
  disk->set_disk_matrix(across_y);
  // The centre goes half the height below the origin, so that the sweep ends as far above it: a
  // size[1] of 0.4 gives -200 to 200.
  disk->set_center({0, -500.0f * size[1], 0});
  disk->sweep({0, 1000.0f * size[1], 0});
  return true;
}

bool primitive_properties::create_or_modify_cone_shape(qzsdk::scene_interface* scene, int) {
  // Half a cross-section from base centre to rim to tip, centred on the origin in height;
  // revolving it about Y closes the cone.
  const qz::vec3 p[3] = {{0, -500.0f * size[1], 0}, {1000.0f * size[0], -500.0f * size[1], 0},
                         {0, 500.0f * size[1], 0}};
  scene->begin_creating();
  qzsdk::shape_class* cone = scene->create_line("Cone", 3, p, false);
  scene->end_creating();
  replace_shape(cone);
  cone->revolve(p[0], p[2]);
  return true;
}

bool primitive_properties::create_or_modify_kavri_shape(qzsdk::scene_interface* scene, int kind) {
  // When create_rigid_body calls, the body's part has just been made active for this.
  qzsdk::shape_class* active = scene->get_active_shape(0);
  if (!active) return false;  // nothing to build beside
  // Read before anything is built; the new shape takes the flag over further down.
  const bool flagged = active->get_shape_flag();
  switch (kind) {
    case collisionshape_datas::Box:
      create_or_modify_box_shape(scene, kind);
      break;
    case collisionshape_datas::Sphere: {
      // A sphere uses size[0] alone.
      const float r = 1000.0f * size[0];
      scene->begin_creating();
      qzsdk::sphere_class* sphere = scene->create_sphere("Sphere", {0, 0, 0}, r);
      scene->end_creating();
      replace_shape(sphere);
      sphere->set_size(r, r, r);
      sphere->set_center({0, 0, 0});
      break;
    }
    case collisionshape_datas::Capsule:
      create_or_modify_capsule_shape(scene, kind);
      break;
    case collisionshape_datas::Cylinder:
      create_or_modify_cylinder_shape(scene, kind);
      break;
    case collisionshape_datas::Cone:
      create_or_modify_cone_shape(scene, kind);
      break;
    default:
      // An unknown kind leaves the held shape as it was and writes no record.
      return false;
  }
  // The branch taken has set shape through replace_shape, so it is the new shape that is changed
  // from here on.
  shape->set_shape_switch(shape_flag, false);
  shape->set_shape_option(0);
  if (flagged) {
    shape->set_shape_flag(true);
    shape->set_shape_level(1);
  }
  // Comes last because the record belongs on the new shape; the one it replaced has been removed.
  return regist();
}

namespace {

// Gives only a sphere, box or capsule, so create_rigid_body never reaches the cylinder and cone
// builders.
collisionshape_datas::primitive_type primitive_of(std::uint8_t shape_byte) {
  switch (static_cast<std::int8_t>(shape_byte)) {
    case 1:
      return collisionshape_datas::Box;
    case 2:
      return collisionshape_datas::Capsule;
    default:  // 0, and any value the file should not hold
      return collisionshape_datas::Sphere;
  }
}

// (qx·qy)·qz: X and Y turn by the file's angle, Z by its negation (the host's z runs the other way).
qzsdk::quaternion_class body_rotation(const qz::vec3& angles) {
  // Each quaternion holds the cosine and sine of half its angle, real part first: a quarter turn
  // about X is about (0.7071, 0.7071, 0, 0).
  const qzsdk::quaternion_class qx{portable_cos(angles.x / 2), portable_sin(angles.x / 2), 0, 0};
  const qzsdk::quaternion_class qy{portable_cos(angles.y / 2), 0, portable_sin(angles.y / 2), 0};
  const qzsdk::quaternion_class qz{portable_cos(angles.z / 2), 0, 0, -portable_sin(angles.z / 2)};
  return (qx * qy) * qz;
}

}  // namespace

template <class Body>
qzsdk::part_class* create_rigid_body(qzsdk::scene_interface* scene, Body& body, const qz::vec3& position,
                                     float factor) {
  rigidbody_properties record;
  record.follows_bone = body.rigid_type == 0 ? 1 : 0;
  record.group = static_cast<std::int8_t>(body.group_index);
  // The record holds the inverse of the file's mask: 1 becomes 0xFFFFFFFE, stored as -2.
  record.collision_mask = static_cast<std::int32_t>(~static_cast<std::uint32_t>(body.mask));
  // Bullet does not move a body of mass 0 by forces, which suits one that follows its bone, so the
  // file's weight is dropped for type 0.
  record.mass = body.rigid_type == 0 ? 0.0f : body.weight;
  record.friction = body.friction;
  record.restitution = body.restitution;
  record.linear_damping = body.l_damp;
  record.angular_damping = body.a_damp;

  primitive_properties primitive;
  primitive.type = primitive_of(body.shape);
  // A size of 2 with a factor of 10 becomes 0.02, which the builders draw as 20 host units.
  primitive.size[0] = body.size.x * factor * 0.001f;
  primitive.size[1] = body.size.y * factor * 0.001f;
  // Negative because the host's z runs the other way.
  primitive.size[2] = body.size.z * factor * -0.001f;
  if (primitive.type == collisionshape_datas::Sphere) primitive.size[1] = primitive.size[2] = primitive.size[0];

  qzsdk::mat4 matrix = qzsdk::mat4::from_quaternion(body_rotation(body.orientation));
  // The translation goes into the last row, the layout the host's part matrix takes.
  matrix[3][0] = position.x;
  matrix[3][1] = position.y;
  matrix[3][2] = position.z;
  matrix[3][3] = 1;

  scene->begin_creating();
  qzsdk::part_class* part = scene->begin_part(body.name.c_str());
  scene->end_creating();
  // Kept on the body so that later steps can find its part.
  body.part = part;
  part->set_part_matrix(matrix);

  record.part = part;
  // Each basis vector takes a column of the matrix, whereas the matrix keeps its axes in rows, so
  // the record holds the rotation transposed.
  record.basis_x = {matrix[0][0], matrix[1][0], matrix[2][0]};
  record.basis_y = {matrix[0][1], matrix[1][1], matrix[2][1]};
  record.basis_z = {matrix[0][2], matrix[1][2], matrix[2][2]};
  // The record's origin is in thousandths of a host unit, like the sizes: 500 is stored as 0.5.
  record.origin = {position.x * 0.001f, position.y * 0.001f, position.z * 0.001f};
  record.regist();

  // Has to come before the shape is built: without an active shape the builder returns false and
  // makes nothing.
  part->make_active();
  primitive.create_or_modify_kavri_shape(scene, primitive.type);
  return part;
}

// Needed because the template is defined in this file; another body type needs a line of its own.
template qzsdk::part_class* create_rigid_body(qzsdk::scene_interface*, pmd::PmdRigidBody&, const qz::vec3&, float);
template qzsdk::part_class* create_rigid_body(qzsdk::scene_interface*, pmx::PmxRigidBody&, const qz::vec3&, float);

void tie_rigid_body(qzsdk::part_class& body, qzsdk::shape_class* to) {
  // Without a shape to tie to, the body still gets its flag and level.
  if (to) body.set_link(to);
  body.set_shape_flag(true);
  body.set_shape_level(1);
}

qzsdk::part_class* create_anchor_joint(qzsdk::scene_interface* scene, qzsdk::part_class& body_a,
                                       const qz::vec3& host_position, const char* name) {
  body_a.make_active();
  // The joint is created at a point in body A's own space, so the host position is first taken
  // through the inverse of the body's placement.
  const qz::vec3 at = body_a.get_world_to_local_matrix().transform_point(host_position);
  scene->begin_creating();
  qzsdk::part_class* anchor = scene->create_ball_joint(at, 10.0f, name);
  scene->end_creating();
  return anchor;
}

namespace pmd {

qzsdk::part_class* PmdRigidBody::create(qzsdk::scene_interface* scene, const qz::vec3& offset, float factor) {
  // Relative to the bone's head, added in model units.
  return create_rigid_body(scene, *this, to_host(offset + position, factor), factor);
}

}  // namespace pmd

namespace pmx {

qzsdk::part_class* PmxRigidBody::create(qzsdk::scene_interface* scene, float factor) {
  // The position is converted as it stands, with no bone offset, unlike the PMD body above.
  return create_rigid_body(scene, *this, to_host(position, factor), factor);
}

}  // namespace pmx
