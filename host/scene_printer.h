#pragma once
// The scene as text: an indented tree for failure messages and the command-line host (the JSON form is in
// scene_json.h).
//
// Tree: one line per shape, indented two spaces per level: its kind (the part type's name for parts, the
// shape type's name otherwise), its name in quotes and its key fields; then, indented under it, one line per
// attribute record ("@ key label=... N bytes, M items") and per link key ("-> key: names"). The master
// surfaces follow the tree, then the scene's own records. Long lists are summed up (counts), never listed.
#include <string>

#include "host/scene.h"

namespace kavri {

std::string uuid_text(const qz::uuid_class& id);
// The kind shown for a shape: "part", "bone", "ball", ..., "polygon", "line", "scene" for the root.
std::string kind_name(const shape_node& s);

std::string print_tree(const scene& s);

}  // namespace kavri
