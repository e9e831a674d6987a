#pragma once
// Vertex-morph joints: one morph joint per vertex morph, driven by the vertices morph joint plug-in, carrying
// the morph's offsets as a record and linked to the base mesh that the vertices morph base plug-in deforms.
//
// Before the first joint: prepare_vertices_morph_joints (or the same three steps inline); then one
// create_vertices_morph_joint per vertex morph, in morph order, not_first false only for the first.
#include <string>
#include <utility>
#include <vector>

#include "qz/vec.h"
#include "qzsdk/kavri_interface.h"
#include "qzsdk/scene_interface.h"
#include "qzsdk/shape.h"

// Offsets in host units (model offset times the scale factor, z negated), by point index of the base mesh.
using vertex_morph_offsets = std::vector<std::pair<int, qz::vec<float, 3>>>;

// Sets the insertion point to the base mesh, hands the mesh to the base plug-in, then begins the part named
// by the localised "Morph" and makes it active. Returns that part.
qzsdk::part_class* prepare_vertices_morph_joints(qzsdk::scene_interface* scene, qzsdk::polygon_mesh_class& base,
                                                 qzsdk::plugin_peer_interface& base_plugin);

// Makes one morph joint named name with weight 0 in the range 0 to 1, writes its record (version 0, the
// count, then each index and offset; label ":target") and links it to base. A later joint made while the
// previous one is active goes last beside it rather than inside it. Returns the joint (the scene's).
qzsdk::shape_class* create_vertices_morph_joint(qzsdk::scene_interface* scene, qzsdk::shape_class& base,
                                                std::vector<std::pair<int, qz::vec<float, 3>>>& offsets,
                                                std::string& name, bool not_first);
