#pragma once
// The PMX meshes' vertex data in the form the host takes it, packed once per build: the base mesh and every
// morph mesh made after it from the same vertices share it.
#include <vector>

#include "formats/pmx/pmx_model.h"
#include "qz/vec.h"

namespace pmx_build {

// Positions in host units and UVs, by vertex index.
struct packed_vertices {
  std::vector<qz::vec3> points;
  std::vector<qz::vec2> uvs;
};

packed_vertices pack_vertices(const std::vector<pmx::PmxVertex>& vertices, float factor);

}  // namespace pmx_build
