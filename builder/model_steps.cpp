/*
 * Narrows the rotation limits of leg bones and turns packed vertices and an index list into a mesh
 * with corner UVs and face groups. The mesh steps hand on one mesh: create_triangle_mesh makes its
 * points and faces, and set_corner_uvs and assign_face_groups then address those faces by index,
 * so they come after it. Nothing is kept here between calls.
 */
#include "builder/model_steps.h"

#include <boost/format.hpp>
#include <cstring>

#include "formats/common/print_message.h"
#include "plugin/localised_text.h"
#include "qzsdk/scene_interface.h"
#include "qzsdk/shape.h"

namespace model_build {

// The lengths are compared first, so memcmp stays inside both texts and a name that merely begins
// with the text does not match. A key without a text matches no name.
bool is_named(qzsdk::kavri_interface* host, const std::string& name, const char* key) {
  const char* text = localised_text(host, key);
  return text && name.size() == std::strlen(text) && std::memcmp(name.data(), text, name.size()) == 0;
}

// Overwrites only the pairs or single bounds named below; the others keep what the caller passed
// in, and a name that matches no key leaves limits as they were.
void set_leg_limits(qzsdk::kavri_interface* host, const std::string& name, bone_limits& limits) {
  if (is_named(host, name, "knee_L") || is_named(host, name, "knee_R")) {
    print_message(host, (boost::format("found :%s set limits") % name).str());
    // From the default limits a knee ends with no turn on x and y and with z from -0.7 to 0.01,
    // which is -126 to 1.8 degrees.
    limits.x = limits.y = {0.0f, 0.0f};
    limits.z.y = 0.01f;
  }
  const bool left_thigh = is_named(host, name, "thigh.L");
  if (left_thigh || is_named(host, name, "thigh.R")) {
    print_message(host, (boost::format("found :%s set limits") % name).str());
    limits.x = {-0.5f, 0.5f};
    // The thighs mirror each other: from the defaults the left one gets y from -0.2 to 0.7, the
    // right one from -0.7 to 0.2.
    if (left_thigh)
      limits.y.x = -0.2f;
    else
      limits.y.y = 0.2f;
    limits.z.x = -0.01f;
  }
}

namespace {

template <class Index>
qzsdk::polygon_mesh_class* create_mesh_of(qzsdk::scene_interface* scene, const char* name,
                                          std::span<const qz::vec3> points, std::span<const Index> indices) {
  scene->begin_creating();
  qzsdk::polygon_mesh_class* mesh = scene->begin_polygon_mesh(name);
  for (const qz::vec3& p : points) mesh->append_point(p);
  const std::size_t faces = indices.size() / 3;
  for (std::size_t f = 0; f < faces; ++f) {
    const int corners[3] = {indices[3 * f], indices[3 * f + 1], indices[3 * f + 2]};
    mesh->append_face(3, corners);
  }
  scene->end_polygon_mesh();
  mesh->finish_polygon_mesh();
  scene->end_creating();
  return mesh;
}

}  // namespace

qzsdk::polygon_mesh_class* create_triangle_mesh(qzsdk::scene_interface* scene, const char* name,
                                                std::span<const qz::vec3> points,
                                                std::span<const std::uint16_t> indices) {
  return create_mesh_of(scene, name, points, indices);
}

qzsdk::polygon_mesh_class* create_triangle_mesh(qzsdk::scene_interface* scene, const char* name,
                                                std::span<const qz::vec3> points,
                                                std::span<const std::int32_t> indices) {
  return create_mesh_of(scene, name, points, indices);
}

void set_corner_uvs(qzsdk::polygon_mesh_class& mesh, std::size_t faces, std::span<const qz::vec2> uvs) {
  mesh.prepare_uv_step_1();
  mesh.prepare_uv_step_2();
  // The faces name points in no order: the packed UVs keep those reads in cache, where the vertices would
  // not be. In locals, which the compiler need not read again after every call to the host.
  const qz::vec2* uv = uvs.data();
  const std::size_t uv_count = uvs.size();
  for (std::size_t f = 0; f < faces; ++f) {
    qzsdk::face_class* face = mesh.get_face(static_cast<int>(f));
    int corners[3] = {0, 0, 0};
    face->get_point_indices(corners);
    for (int corner = 0; corner < 3; ++corner) {
      const int point = corners[corner];
      if (point < 0 || static_cast<std::size_t>(point) >= uv_count) continue;
      face->set_uv(0, corner, uv[static_cast<std::size_t>(point)]);
    }
  }
}

void assign_face_groups(qzsdk::scene_interface* scene, qzsdk::polygon_mesh_class& mesh,
                        const std::vector<face_group>& groups) {
  for (std::size_t i = 0; i < groups.size(); ++i) {
    mesh.append_face_group();
    mesh.set_face_group_surface(static_cast<int>(i), groups[i].surface);
  }
  const int faces = mesh.get_number_of_faces();
  // Runs on across the groups, and is declared outside the try so that the handler can print it.
  // With shares of 2 and 3 and a mesh of 4 faces, faces 0 and 1 go to group 0, faces 2 and 3 to
  // group 1, and the rest of that share is dropped.
  int face = 0;
  try {
    for (std::size_t group = 0; group < groups.size() && face < faces; ++group) {
      for (std::int64_t taken = 0; taken < groups[group].faces && face < faces; ++taken, ++face) {
        mesh.set_face_group(face, static_cast<int>(group));
      }
    }
  } catch (...) {
    print_message(scene, (boost::format("out of oreder at:%d") % face).str());
  }
}

}  // namespace model_build
