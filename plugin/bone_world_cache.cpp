#include "plugin/bone_world_cache.h"

#include <vector>

#include "plugin/bone_math.h"

qzsdk::mat4 bone_world_cache::world(qzsdk::shape_class* shape) {
  // Up to the first shape kept (or the top of the tree), then down again: world(s) = own(s) · world(dad).
  std::vector<qzsdk::shape_class*> chain;
  qzsdk::mat4 result = qzsdk::mat4::identity();
  bool kept = false;
  for (qzsdk::shape_class* s = shape; s; s = s->get_dad()) {
    const auto it = worlds_.find(s);
    if (it != worlds_.end()) {
      result = it->second;
      kept = true;
      break;
    }
    chain.push_back(s);
  }
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const qzsdk::mat4 own = get_own_matrix_without_move(*it);
    result = kept || it != chain.rbegin() ? own * result : own;
    worlds_.emplace(*it, result);
  }
  return result;
}

void bone_world_cache::changed(qzsdk::shape_class* shape) {
  if (worlds_.count(shape)) worlds_.clear();
}
