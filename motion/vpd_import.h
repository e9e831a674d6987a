#pragma once
// The VPD road of the motion import: a pose read from the host's text stream and set as the current pose of the
// model's bones (or into their selected keys in sequence mode), then every mesh of the model rebound.
#include "plugin/vmd_importer.h"
#include "qzsdk/scene_interface.h"
#include "qzsdk/stream_interface.h"

// scene: the one given to the import call; it gets the VPD marker. factor scales the pose's positions.
void import_vpd(vmd_importer& importer, qzsdk::scene_interface* scene, qzsdk::text_stream_interface* text,
                float factor);
