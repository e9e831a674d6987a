#pragma once
// The pieces that the PMD and the PMX builds share: the test of a bone name against a localised key, the
// bones' joint size and limits, the mesh (its vertex data packed, its points and triangles, its corner UVs) and
// the face-group assignment. The per-format steps stay with each builder.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "plugin/scale_factor.h"
#include "qz/vec.h"
#include "qzsdk/kavri_interface.h"

namespace qzsdk {
class master_surface_class;
class polygon_mesh_class;
class scene_interface;
}  // namespace qzsdk

namespace model_build {

// Whether name is, byte for byte, the user's-language text of key; the text is asked afresh every time.
bool is_named(qzsdk::kavri_interface* host, const std::string& name, const char* key);

// The size every bone's joint is made with.
inline constexpr float joint_size = 10.0f;

// A bone's rotation limits, one (lower, upper) pair per joint axis in units of 180 degrees; a bone starts
// with these.
struct bone_limits {
  qz::vec2 x{-0.5f, 0.5f};
  qz::vec2 y{-0.7f, 0.7f};
  qz::vec2 z{-0.7f, 0.7f};
};

// The knees' and the thighs' own limits, found by the bone's name; each says "found :NAME set limits".
void set_leg_limits(qzsdk::kavri_interface* host, const std::string& name, bone_limits& limits);

// The vertices' data in the form the host takes it, packed once per build: the base mesh and every morph
// mesh made after it from the same vertices share it. Positions in host units and UVs, by vertex index.
struct packed_vertices {
  std::vector<qz::vec3> points;
  std::vector<qz::vec2> uvs;
};

// Packs a format's vertices, whose model position is the member position and whose UV is the member uv.
template <class Vertex>
packed_vertices pack_vertices(const std::vector<Vertex>& vertices, qz::vec3 Vertex::*position, float factor) {
  packed_vertices packed;
  packed.points.reserve(vertices.size());
  packed.uvs.reserve(vertices.size());
  for (const Vertex& v : vertices) {
    packed.points.push_back(to_host(v.*position, factor));
    packed.uvs.push_back({v.uv[0], v.uv[1]});
  }
  return packed;
}

// Makes, in a creation of its own, the polygon mesh named name with points and one triangle per three
// indices; a remainder of one or two indices makes no face.
qzsdk::polygon_mesh_class* create_triangle_mesh(qzsdk::scene_interface* scene, const char* name,
                                                std::span<const qz::vec3> points,
                                                std::span<const std::uint16_t> indices);
qzsdk::polygon_mesh_class* create_triangle_mesh(qzsdk::scene_interface* scene, const char* name,
                                                std::span<const qz::vec3> points,
                                                std::span<const std::int32_t> indices);

// Readies the mesh's UVs, then gives each corner of the mesh's first `faces` faces the UV of the point that the
// host reports for it (not the file's index list); a point outside uvs gets none.
void set_corner_uvs(qzsdk::polygon_mesh_class& mesh, std::size_t faces, std::span<const qz::vec2> uvs);

// For each of `bodies` rigid bodies, the index of the first joint, in file order, whose body B it is (none: the
// joints' count); body_b gives a joint's body B, any value outside the bodies naming none.
template <class Joint, class BodyB>
std::vector<std::size_t> first_joints_on(std::size_t bodies, const std::vector<Joint>& joints, BodyB body_b) {
  const std::size_t none = joints.size();
  std::vector<std::size_t> first(bodies, none);
  for (std::size_t i = 0; i < joints.size(); ++i) {
    const std::int64_t b = body_b(joints[i]);
    if (b >= 0 && static_cast<std::uint64_t>(b) < bodies && first[static_cast<std::size_t>(b)] == none)
      first[static_cast<std::size_t>(b)] = i;
  }
  return first;
}

// One material's face group: its surface and how many faces, in mesh order, it takes.
struct face_group {
  qzsdk::master_surface_class* surface = nullptr;
  std::int64_t faces = 0;
};

// Appends one face group per entry with its surface, then gives the faces in order to the groups, each
// taking its share. A host failure prints "out of oreder at:" with the face index and ends the assignment;
// whatever it is, the build goes on.
void assign_face_groups(qzsdk::scene_interface* scene, qzsdk::polygon_mesh_class& mesh,
                        const std::vector<face_group>& groups);

}  // namespace model_build
