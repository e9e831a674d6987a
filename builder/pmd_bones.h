#pragma once
// The bone steps of the PMD build: the part "root" with one joint per bone, their orientation and limits, the
// host's own IK chains, and the skin binds of the mesh and the morph meshes. pmd::PmdModel::create calls
// them in this order.
#include <vector>

#include "formats/pmd/pmd_model.h"
#include "qzsdk/scene_interface.h"
#include "qzsdk/shape.h"

struct Datas;

namespace pmd {

// Begins the part "root" and makes one joint per bone in it or in its parent's joint; a bone whose creation
// fails keeps what was made and the build goes on. Then orients and limits every joint. Positions are scaled
// by factor. Returns "root".
qzsdk::part_class* create_bones(PmdModel& model, qzsdk::scene_interface* scene, const Datas& datas, float factor);

// One chain per IK record that has links and names made bones only: the IK plug-in's records when that
// plug-in is installed, else the host's own IK.
void create_ik_chains(PmdModel& model, qzsdk::scene_interface* scene);

// Binds every vertex of the mesh, and the same vertex of each morph mesh, to its one or two bones.
void bind_skins(PmdModel& model, qzsdk::scene_interface* scene, qzsdk::polygon_mesh_class& mesh,
                const std::vector<qzsdk::polygon_mesh_class*>& morph_meshes);

}  // namespace pmd
