#include "builder/scale_record.h"

#include "plugin/identifiers.h"

record_stream_ptr write_scale_record(qzsdk::shape_class& model_root, float scale) {
  record_stream_ptr stream = create_shape_record(model_root, ormo_importer_uuid);
  if (stream) record_writer(*stream).put_float(scale);
  return stream;
}

std::optional<float> read_scale_record(qzsdk::shape_class& model_root) {
  // A failing fetch is the host's to report: it passes out.
  record_stream_ptr stream(model_root.get_attribute_stream(ormo_importer_uuid));
  if (!stream) return std::nullopt;
  try {
    stream->seek(0);
    return record_reader(*stream).get_float();
  } catch (...) {
    // A short or failing record, whatever the host raises, counts as none: the default scale is used.
    return std::nullopt;
  }
}
