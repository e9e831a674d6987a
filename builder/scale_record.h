#pragma once
// The scale factor record on a model root part: one float, model units to host units, under the model
// importer's identifier. The model builders write it; the motion importer reads it back.
#include <optional>

#include "physics/attribute_record.h"
#include "qzsdk/shape.h"

// Writes scale as the record's only item, from position 0, with no label. Returns the record's stream, which
// the builder holds until its build ends; empty when the host gave none (nothing is stored then).
record_stream_ptr write_scale_record(qzsdk::shape_class& model_root, float scale);

// The stored scale, or nothing when the part holds no record or its seek or read fails (with any exception).
// An exception of the record's fetch itself passes out.
std::optional<float> read_scale_record(qzsdk::shape_class& model_root);
