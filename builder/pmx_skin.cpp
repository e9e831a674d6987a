#include <cstddef>

#include "builder/pmx_build_helpers.h"
#include "formats/pmx/pmx_model.h"
#include "qzsdk/shape.h"

namespace pmx {

namespace {

// Appends one bind for the bone in slot of the vertex. A slot whose bone index names no bone with a joint
// (files put -1 in unused slots) makes no bind, so each bind is addressed as the last one appended.
void bind_slot(qzsdk::skin_class& skin, const PmxVertex& vertex, std::size_t slot, float weight,
               std::vector<PmxBone>& bones) {
  if (slot >= vertex.bone_index.size()) return;
  const std::int32_t index = vertex.bone_index[slot];
  if (!pmx_build::is_index_of(index, bones)) return;
  qzsdk::shape_class* joint = bones[static_cast<std::size_t>(index)].shape;
  if (!joint) return;
  skin.append_bind();
  qzsdk::skin_bind_class* bind = skin.get_bind(skin.get_number_of_binds() - 1);
  bind->set_bone(joint);
  bind->set_weight(weight);
}

float weight_of(const PmxVertex& vertex, std::size_t slot) {
  return slot < vertex.weight.size() ? vertex.weight[slot] : 0.0f;
}

}  // namespace

void PmxVertex::set_skin(qzsdk::skin_class& skin, std::vector<PmxBone>& bones) const {
  switch (weight_type()) {
    case PmxWeightType::bdef1:
      bind_slot(skin, *this, 0, 1.0f, bones);
      break;
    case PmxWeightType::bdef2:
    case PmxWeightType::sdef: {  // its three vectors are not passed on
      const float w = weight_of(*this, 0);
      bind_slot(skin, *this, 0, w, bones);
      bind_slot(skin, *this, 1, 1.0f - w, bones);
      break;
    }
    case PmxWeightType::bdef4:
    case PmxWeightType::qdef:
      // Weights as stored, not normalised; zero weights still make binds.
      for (std::size_t slot = 0; slot < 4; ++slot) bind_slot(skin, *this, slot, weight_of(*this, slot), bones);
      break;
    default:
      break;
  }
}

}  // namespace pmx
