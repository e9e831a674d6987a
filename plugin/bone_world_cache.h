#pragma once
// The shapes' local-to-world matrices without motion, kept while a model's bones are placed, so that placing
// a chain of n bones costs n matrix products instead of n² (a hostile file may hold a chain thousands deep).
// The PMD and the PMX builders share it, and the motion keys take their parents' matrices from it.
#include <unordered_map>

#include "qzsdk/mat4.h"
#include "qzsdk/shape.h"

class bone_world_cache {
 public:
  // get_local_to_world_matrix_without_move of the shape, with the same products in the same order.
  qzsdk::mat4 world(qzsdk::shape_class* shape);
  // The shape's own matrix has just changed. When it was kept, a descendant was placed before it and every
  // matrix kept below it is stale: all are dropped (files list parents first, so this is rare).
  void changed(qzsdk::shape_class* shape);

 private:
  std::unordered_map<qzsdk::shape_class*, qzsdk::mat4> worlds_;
};
