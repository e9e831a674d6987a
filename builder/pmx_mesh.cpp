#include "builder/pmx_mesh.h"

#include <cstddef>
#include <vector>

#include "builder/pmx_build_helpers.h"
#include "formats/pmx/pmx_model.h"
#include "plugin/scale_factor.h"
#include "qzsdk/scene_interface.h"
#include "qzsdk/shape.h"

namespace pmx_build {

packed_vertices pack_vertices(const std::vector<pmx::PmxVertex>& vertices, float factor) {
  packed_vertices packed;
  packed.points.reserve(vertices.size());
  packed.uvs.reserve(vertices.size());
  for (const pmx::PmxVertex& v : vertices) {
    packed.points.push_back(to_host(v.pos, factor));
    packed.uvs.push_back({v.uv[0], v.uv[1]});
  }
  return packed;
}

}  // namespace pmx_build

namespace pmx {

void PmxMeshs::Create(qzsdk::scene_interface* scene, bool use_english_names, PmxMorph* morph, float factor,
                      std::span<const qz::vec3> points, std::span<const qz::vec2> uvs) {
  const std::string& mesh_name =
      morph ? (use_english_names ? morph->e_name : morph->name) : (use_english_names ? e_name : name);

  scene->begin_creating();
  qzsdk::polygon_mesh_class* mesh = scene->begin_polygon_mesh(mesh_name.c_str());
  for (const qz::vec3& p : points) mesh->append_point(p);
  // A remainder of one or two indices makes no face.
  const std::size_t face_count = indices.size() / 3;
  for (std::size_t f = 0; f < face_count; ++f) {
    const int corners[3] = {indices[3 * f], indices[3 * f + 1], indices[3 * f + 2]};
    mesh->append_face(3, corners);
  }
  scene->end_polygon_mesh();
  mesh->finish_polygon_mesh();
  scene->end_creating();

  mesh->prepare_uv_step_1();
  mesh->prepare_uv_step_2();
  // UVs follow the point indices the host reports for each face, not the file's index list. The faces name
  // points in no order: the packed UVs keep those reads in cache, where the vertices would not be.
  // In locals, which the compiler need not read again after every call to the host.
  const qz::vec2* uv = uvs.data();
  const std::size_t uv_count = uvs.size();
  for (std::size_t f = 0; f < face_count; ++f) {
    qzsdk::face_class* face = mesh->get_face(static_cast<int>(f));
    int corners[3] = {0, 0, 0};
    face->get_point_indices(corners);
    for (int corner = 0; corner < 3; ++corner) {
      if (!pmx_build::is_index_of(corners[corner], uv_count)) continue;
      face->set_uv(0, corner, uv[static_cast<std::size_t>(corners[corner])]);
    }
  }

  if (morph) {
    // Offsets naming the same point add up; one naming no point changes nothing.
    for (const PmxMorphVertexOffset& o : morph->vertex_offsets) {
      if (!pmx_build::is_index_of(o.vertex_index, points.size())) continue;
      qzsdk::vertex_class* point = mesh->get_vertex(o.vertex_index);
      point->set_position(point->get_position() + to_host(o.offset, factor));
    }
  }

  meshes.push_back(mesh);
  mesh->make_active();
}

}  // namespace pmx
