#include "builder/scale_record.h"

#include <exception>

#include "plugin/identifiers.h"

record_stream_ptr write_scale_record(qzsdk::shape_class& model_root, float scale) {
  record_stream_ptr stream = create_shape_record(model_root, ormo_importer_uuid);
  if (stream) record_writer(*stream).put_float(scale);
  return stream;
}

std::optional<float> read_scale_record(qzsdk::shape_class& model_root) {
  try {
    record_stream_ptr stream = open_shape_record(model_root, ormo_importer_uuid);
    if (!stream) return std::nullopt;
    return record_reader(*stream).get_float();
  } catch (const std::exception&) {
    // A short or failing record counts as none: the caller falls back to the default scale.
    return std::nullopt;
  }
}
