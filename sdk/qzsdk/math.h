#pragma once
// The SDK's value types with their operations: qz::vec (vec.h), qzsdk::mat4 (mat4.h, with the conventions and
// the unmatrix decomposition at its top) and qzsdk::quaternion_class (quaternion.h).
#include "qz/vec.h"
#include "qzsdk/mat4.h"
#include "qzsdk/quaternion.h"
