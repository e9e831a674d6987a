/*
 * Reads one shape's sons, records, links and path from its plain data; an unknown key gives null
 * or an empty list.
 */
#include "host/scene_node.h"

#include <string>
#include <vector>

#include "host/scene.h"

namespace kavri {

std::vector<shape_node*> shape_node::sons() const {
  std::vector<shape_node*> out;
  out.reserve(son_count);
  for (shape_node* s = first_son; s; s = s->next) out.push_back(s);
  return out;
}

attribute_record* shape_node::record(const qz::uuid_class& key) const {
  auto it = records.find(key);
  return it == records.end() ? nullptr : it->second.get();
}

std::vector<shape_node*> shape_node::linked(const qz::uuid_class& key) const {
  auto it = links.find(key);
  return it == links.end() ? std::vector<shape_node*>{} : it->second.shapes;
}

// The topmost shape's name is left out below it: a shape b under a under the root gives "a/b",
// while the root gives its own name.
std::string shape_node::path() const {
  if (!dad) return name;
  std::string up = dad->dad ? dad->path() + "/" : std::string();
  return up + name;
}

}  // namespace kavri
