/*
 * Defines the one shared scale factor, starting at its default.
 */
#include "plugin/scale_factor.h"

float scale_factor = default_scale_factor;
