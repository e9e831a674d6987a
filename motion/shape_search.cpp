#include "motion/shape_search.h"

#include <utility>
#include <vector>

namespace {

enum class visit_answer { found, descend, skip_sons };

// Calls visit for the shapes of the subtree in pre-order until one is found; gives that shape. visit answers
// found, descend (go on, into the shape's sons) or skip_sons. The walk keeps its own stack, so a chain thousands
// deep costs no recursion.
template <class Visit>
qzsdk::shape_class* walk_pre_order(qzsdk::shape_class* start, Visit&& visit) {
  if (!start) return nullptr;
  const visit_answer first = visit(start);
  if (first == visit_answer::found) return start;
  if (first == visit_answer::skip_sons) return nullptr;
  // Each level: the next son to visit and the end of its son list.
  std::vector<std::pair<qzsdk::shape_class*, qzsdk::shape_class*>> stack;
  stack.emplace_back(start->get_first_son(), start->get_son_end());
  while (!stack.empty()) {
    auto& level = stack.back();
    if (level.first == level.second) {
      stack.pop_back();
      continue;
    }
    qzsdk::shape_class* shape = level.first;
    level.first = shape->get_next_brother();
    const visit_answer answer = visit(shape);
    if (answer == visit_answer::found) return shape;
    if (answer == visit_answer::descend) stack.emplace_back(shape->get_first_son(), shape->get_son_end());
  }
  return nullptr;
}

}  // namespace

std::string_view shape_name_of(qzsdk::shape_class* shape) {
  const char* name = shape->get_shape_name();
  return name ? std::string_view(name) : std::string_view();
}

qzsdk::shape_class* get_shape_by_name(qzsdk::shape_class* start, std::string_view name) {
  return walk_pre_order(start, [name](qzsdk::shape_class* s) {
    return shape_name_of(s) == name ? visit_answer::found : visit_answer::descend;
  });
}

qzsdk::shape_class* shape_name_index::find(const std::string& name) {
  if (!built_) {
    built_ = true;
    // emplace keeps the first shape of each name, the one a pre-order search meets first.
    walk_pre_order(start_, [this](qzsdk::shape_class* s) {
      first_by_name_.emplace(std::string(shape_name_of(s)), s);
      return visit_answer::descend;
    });
  }
  const auto it = first_by_name_.find(name);
  return it == first_by_name_.end() ? nullptr : it->second;
}

qzsdk::part_class* find_part_of_type(qzsdk::shape_class* start, int part_type) {
  qzsdk::shape_class* found = walk_pre_order(start, [part_type](qzsdk::shape_class* s) {
    if (s->get_type() != qzsdk::shape_type::part) return visit_answer::skip_sons;
    qzsdk::part_class* part = s->get_part();
    return part && part->get_part_type() == part_type ? visit_answer::found : visit_answer::descend;
  });
  return found ? found->get_part() : nullptr;
}

void for_each_shape(qzsdk::shape_class* start, const std::function<void(qzsdk::shape_class*)>& visit) {
  walk_pre_order(start, [&visit](qzsdk::shape_class* s) {
    visit(s);
    return visit_answer::descend;
  });
}
