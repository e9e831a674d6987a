#pragma once
// The physics steps of the PMX build, for the Bullet plug-in: rigid bodies tied to their bones' joints or to
// anchors, then the joints on the bones named like them.
#include "formats/pmx/pmx_model.h"
#include "qzsdk/scene_interface.h"

namespace pmx {

// Made while the last mesh of the model is the active shape; factor scales the bodies and the anchors.
void create_physics(PmxModel& model, qzsdk::scene_interface* scene, float factor);

}  // namespace pmx
