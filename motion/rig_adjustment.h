#pragma once
// The rig adjustment of models with the adjusted rig (those with a part named by "lower_bodyR"): the table of
// adjust rotations and offsets by bone-name key, and the parent-chain rotation that the key writers apply.
#include <optional>
#include <unordered_map>

#include "plugin/vmd_importer.h"
#include "qzsdk/mat4.h"
#include "qzsdk/quaternion.h"
#include "qzsdk/shape.h"

// The rotation (q.w, v') where v' is the direction transform of q's vector part by chain (the matrix of the
// parent's reverse adjust rotation); not normalised again.
qzsdk::quaternion_class rechain_rotation(const qzsdk::mat4& chain, const qzsdk::quaternion_class& q);

// get_reverse_adjust_rotation remembered per shape for one import: a chain's products are taken once, top
// down, with the same products in the same order as the recursive form (bit-identical results).
class reverse_adjust_cache {
 public:
  explicit reverse_adjust_cache(const vmd_importer& importer) : importer_(importer) {}
  qzsdk::quaternion_class get(qzsdk::shape_class* part);
  // The matrix that get_makehuman_type_rotaion applies for keys of this part, or nothing when the part has no
  // dad (its rotations pass unchanged).
  std::optional<qzsdk::mat4> chain_matrix(qzsdk::shape_class* part);

 private:
  const vmd_importer& importer_;
  std::unordered_map<qzsdk::shape_class*, qzsdk::quaternion_class> known_;
};
