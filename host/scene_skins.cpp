/*
 * Records the joints and weights a plug-in binds to a skin and blends them into one matrix. A bind
 * comes from the owning scene through append_bind, is fetched by index and then filled with a bone
 * and a weight; get_skin_matrix gathers those pairs and hands them to blend_skin.
 */
#include "host/scene_skins.h"

#include <span>
#include <utility>
#include <vector>

#include "host/element_index.h"
#include "host/scene.h"

namespace kavri {

void skin_bind::set_bone(qzsdk::shape_class* joint, void* aux) {
  owner->check("skin_bind_class::set_bone", aux);
  // A null joint unbinds the bone, and the call still counts.
  bone = joint ? &owner->node_of(joint) : nullptr;
  ++bone_calls;
}

void skin_bind::set_weight(float w, void* aux) {
  owner->check("skin_bind_class::set_weight", aux);
  // The flag stays set once raised, even if a bone follows.
  if (!bone) weight_before_bone = true;
  weight = w;
  ++weight_calls;
}

void skin_data::append_bind(void* aux) {
  owner->check("skin_class::append_bind", aux);
  binds.push_back(owner->new_bind());
}

qzsdk::skin_bind_class* skin_data::get_bind(int index, void* aux) {
  owner->check("skin_class::get_bind", aux, {nullptr, index});
  return at_index(binds, index, "bind");
}

int skin_data::get_number_of_binds(void* aux) {
  owner->check("skin_class::get_number_of_binds", aux);
  return static_cast<int>(binds.size());
}

qzsdk::mat4 skin_data::get_skin_matrix(void* aux) {
  owner->check("skin_class::get_skin_matrix", aux);
  std::vector<std::pair<const shape_node*, float>> bound;
  bound.reserve(binds.size());
  for (const skin_bind* b : binds) bound.emplace_back(b->bone, b->weight);
  return blend_skin(*owner, bound);
}

qzsdk::mat4 blend_skin(const scene& owner, std::span<const std::pair<const shape_node*, float>> bound) {
  qzsdk::mat4 sum;
  bool any = false;
  for (const auto& [bone, weight] : bound) {
    // A bind without a bone adds nothing, whatever its weight.
    if (!bone) continue;
    const qzsdk::mat4 m = owner.local_to_world(*bone);
    // The matrix is cleared only when the first bone turns up, so with no bones the
    // default-constructed value is returned.
    if (!any) {
      for (auto& row : sum.m)
        for (float& v : row) v = 0;
      any = true;
    }
    // Weights are not normalized: 0.5 and 0.25 scale the result to a total of 0.75.
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) sum.m[r][c] += weight * m.m[r][c];
  }
  return sum;
}

}  // namespace kavri
