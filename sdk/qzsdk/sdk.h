#pragma once
// The whole stand-in SDK.
#include "qz/uuid.h"
#include "qz/vec.h"
#include "qzsdk/importer_interface.h"
#include "qzsdk/joint.h"
#include "qzsdk/kavri_interface.h"
#include "qzsdk/mat4.h"
#include "qzsdk/math.h"
#include "qzsdk/quaternion.h"
#include "qzsdk/scene_interface.h"
#include "qzsdk/shape.h"
#include "qzsdk/stream_interface.h"
#include "qzsdk/unknown_interface.h"
