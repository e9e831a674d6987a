#pragma once
// The placement of a PMX bone's joint, once every joint exists.
#include <vector>

#include "formats/pmx/pmx_model.h"
#include "plugin/bone_world_cache.h"
#include "qzsdk/scene_interface.h"

struct Datas;

namespace pmx {

// Tail, rotation inheritance, frame and limits of the joint that PmxBone::create made; factor turns model units
// into host units. The model builder places all bones in file order with one cache of their parents' matrices.
void place_bone(PmxBone& bone, qzsdk::scene_interface* scene, std::vector<PmxBone>& bones, Datas& datas,
                float factor, bone_world_cache& worlds);

}  // namespace pmx
