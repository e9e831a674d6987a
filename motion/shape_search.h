#pragma once
// Name searches of the motion importer over the host's shape tree.
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "qzsdk/shape.h"

// The shape's name as the host gives it; a null name is the empty text.
std::string_view shape_name_of(qzsdk::shape_class* shape);

// The first shape of the subtree that starts at `start` (itself first), depth-first in pre-order, whose name
// equals `name` byte for byte; null when there is none or start is null.
qzsdk::shape_class* get_shape_by_name(qzsdk::shape_class* start, std::string_view name);

// The first part of the given part type at or below `start`, pre-order, looking only below parts (a shape that is
// no part hides its sons); null when there is none.
qzsdk::part_class* find_part_of_type(qzsdk::shape_class* start, int part_type);

// Calls visit for every shape of the subtree, the start shape first, depth-first in pre-order.
void for_each_shape(qzsdk::shape_class* start, const std::function<void(qzsdk::shape_class*)>& visit);

// get_shape_by_name over one subtree for many names: the subtree is walked once, on the first lookup, and
// every later lookup costs no host call. The tree must not change while the index is in use.
class shape_name_index {
 public:
  explicit shape_name_index(qzsdk::shape_class* start) : start_(start) {}
  qzsdk::shape_class* find(const std::string& name);

 private:
  qzsdk::shape_class* start_;
  bool built_ = false;
  std::unordered_map<std::string, qzsdk::shape_class*> first_by_name_;
};
