#pragma once
// The scene as text: an indented tree for failure messages and the command-line host, and JSON with every
// stored field for tests and scripts.
//
// Tree: one line per shape, indented two spaces per level: its kind (the part type's name for parts, the
// shape type's name otherwise), its name in quotes and its key fields; then, indented under it, one line per
// attribute record ("@ key label=... N bytes, M items") and per link key ("-> key: names"). The master
// surfaces follow the tree, then the scene's own records. Long lists are summed up (counts), never listed.
//
// JSON: {"root": shape, "master_surfaces": [shape], "records": [record], "active": [id], "cursor",
// "open_parts", "ik_chains", "camera_selection", "sequence", "animation", "counters"}; a shape holds every
// field of kavri::shape_node (ids for shape pointers) and its "sons"; meshes list all points, faces, UVs,
// groups and binds; floats are written exactly (as the double of the float).
#include <nlohmann/json.hpp>
#include <string>

#include "host/scene.h"

namespace kavri {

std::string uuid_text(const qz::uuid_class& id);
// The kind shown for a shape: "part", "bone", "ball", ..., "polygon", "line", "scene" for the root.
std::string kind_name(const shape_node& s);

std::string print_tree(const scene& s);
nlohmann::json scene_json(const scene& s);
nlohmann::json shape_json(const shape_node& s);
nlohmann::json record_json(const attribute_record& r);

}  // namespace kavri
