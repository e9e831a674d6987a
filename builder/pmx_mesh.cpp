// pmx::PmxMeshs::Create: the base mesh and the morph copies of the PMX build.
#include <cstddef>
#include <vector>

#include "builder/model_steps.h"
#include "builder/pmx_build_helpers.h"
#include "formats/pmx/pmx_model.h"
#include "plugin/scale_factor.h"
#include "qzsdk/scene_interface.h"
#include "qzsdk/shape.h"

namespace pmx {

void PmxMeshs::Create(qzsdk::scene_interface* scene, bool use_english_names, PmxMorph* morph, float factor,
                      std::span<const qz::vec3> points, std::span<const qz::vec2> uvs) {
  const std::string& mesh_name =
      morph ? (use_english_names ? morph->e_name : morph->name) : (use_english_names ? e_name : name);

  qzsdk::polygon_mesh_class* mesh =
      model_build::create_triangle_mesh(scene, mesh_name.c_str(), points, std::span<const std::int32_t>(indices));
  model_build::set_corner_uvs(*mesh, indices.size() / 3, uvs);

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
