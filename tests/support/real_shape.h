#pragma once
// Models of the shape people actually import, written by the test writers: by default a common model's
// 28,646 vertices, 47,106 faces, 13 materials, 224 bones, 177 vertex morphs with 77,248 entries (the largest
// 2,038), 87 turned rigid bodies tied to bones and 92 joints named after bones. The same shape comes out as a
// PMX and as a PMD (same vertices, faces, bones and morph offsets), so the two formats can be compared.
//
//   pmx::PmxModel model = real_shape::pmx_model();            // or real_shape::pmx_model(shape)
//   std::vector<std::uint8_t> bytes = pmx_writer::write(model);
#include "formats/pmd/pmd_model.h"
#include "formats/pmx/pmx_model.h"

namespace real_shape {

struct Shape {
  int vertices = 28'646;
  int faces = 47'106;
  int materials = 13;
  // Bones hang in chains of bone_depth from the root; every bone_breadth-th chain starts at the root, the others
  // at the middle of the chain before (arms from shoulders, fingers from hands).
  int bones = 224;
  int bone_depth = 8;
  int bone_breadth = 4;
  int vertex_morphs = 177;
  int morph_entries = 77'248;  // over all vertex morphs
  int largest_morph = 2'038;   // the first morph's entries; the others share the rest evenly
  int rigid_bodies = 87;
  int joints = 92;
};

// The parent of each bone (-1 for the root), by the chain rule above.
std::vector<int> bone_parents(const Shape& shape);
// The entries of vertex morph m, by vertex (ascending, no vertex twice).
int morph_entry_count(const Shape& shape, int m);

pmx::PmxModel pmx_model(const Shape& shape = {});
pmd::PmdModel pmd_model(const Shape& shape = {});

}  // namespace real_shape
