/*
 * Rebuilds whole points and faces from a mesh's compact runs for inspection, and stores the UVs of
 * layers above 0. The values are copies, so changing one leaves the mesh as it is.
 */
#include "host/mesh_storage.h"

#include <stdexcept>
#include <string>

#include "host/scene.h"

namespace kavri {

// --- building ---

void mesh_data::set_other_uv(std::size_t face, int layer, int corner, const qz::vec2& uv) {
  // The map is made at the first such UV, so a mesh with layer 0 alone carries only a null
  // pointer. corner must be 0 to 2, as the array access is unchecked.
  if (!more_uvs) more_uvs = std::make_unique<std::map<std::pair<int, int>, corner_uvs>>();
  (*more_uvs)[{static_cast<int>(face), layer}][static_cast<std::size_t>(corner)] = uv;
}

// --- inspection ---

template <class Value, class Owner>
Value value_list<Value, Owner>::at(std::size_t i) const {
  if (i >= size()) throw std::out_of_range("index " + std::to_string(i) + " out of range (size " + std::to_string(size()) + ")");
  return (*this)[i];
}
// at is defined in this file, so each list type that uses it needs its instantiation here to link.
template class value_list<mesh_point, mesh_data>;
template class value_list<mesh_face, mesh_data>;

// The unnamed pointer only selects the overload and is never read.
mesh_point mesh_data::value(std::size_t i, const mesh_point*) const {
  mesh_point p;
  p.position = positions[i];
  const std::size_t n = binds.count(i);
  p.skin.binds.reserve(n);
  for (std::size_t k = 0; k < n; ++k) {
    const bind_record& b = binds.at(i, k);
    p.skin.binds.push_back({owner->node_by_serial(b.bone), b.weight, b.bone_calls, b.weight_calls,
                            b.weight_before_bone});
  }
  return p;
}

corner_uvs mesh_data::uv_of(std::size_t face, int layer) const {
  corner_uvs out;
  if (layer == 0) {
    // A set of 5 (binary 101) fills corners 0 and 2 and leaves corner 1 empty.
    const face_uvs f = uvs.at(face);
    for (std::size_t c = 0; c < 3; ++c)
      if (f.set & (1u << c)) out[c] = f.uv[c];
    return out;
  }
  if (more_uvs) {
    auto it = more_uvs->find({static_cast<int>(face), layer});
    if (it != more_uvs->end()) out = it->second;
  }
  return out;
}

mesh_face mesh_data::value(std::size_t i, const mesh_face*) const {
  mesh_face f;
  f.points = corners[i];
  f.uv = uv_of(i);
  // A face beyond the end of face_groups reads as group -1 with 0 calls.
  const face_group_state g = face_groups.value_or_default(i);
  f.group = g.group, f.group_calls = g.calls;
  return f;
}

}  // namespace kavri
