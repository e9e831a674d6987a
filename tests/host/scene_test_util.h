#pragma once
// The tree as a compact text for expectations: name[son,son[...]].
#include <string>

#include "host/scene.h"

inline std::string tree_of(const kavri::shape_node& s) {
  std::string out = s.name;
  if (!s.first_son) return out;
  out += "[";
  for (const kavri::shape_node* son = s.first_son; son; son = son->next) {
    if (son != s.first_son) out += ",";
    out += tree_of(*son);
  }
  return out + "]";
}
