#pragma once
// The physics steps of the PMD build, for the Bullet plug-in: rigid bodies tied to their bones' joints or to
// anchors, then the constraints on the joints at their positions.
#include "formats/pmd/pmd_model.h"
#include "qzsdk/scene_interface.h"
#include "qzsdk/shape.h"

namespace pmd {

// Pass 1 the bodies with a bone, pass 2 the bone-less bodies anchored by their first constraint, pass 3 the
// constraints. mesh is made active before each body; factor scales the bodies and the anchors.
void create_physics(PmdModel& model, qzsdk::scene_interface* scene, qzsdk::polygon_mesh_class& mesh,
                    float factor);

}  // namespace pmd
