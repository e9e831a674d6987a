#pragma once
// Attribute records: typed items in a host stream kept on a shape under a key, plus the related-shape links
// that tie a record's shape to others. Every writer of the plug-in goes through these helpers, so that a
// record is always created with the same four identifiers and written from position 0.
//
//   auto stream = create_shape_record(*part, vertices_morph_joint_uuid);
//   if (stream) {
//     record_writer w(*stream);   // seeks to 0
//     w.put_int(0).put_int(count);
//     w.label(":target");
//   }
//   add_link(*part, vertices_morph_base_uuid, *base);
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "qz/uuid.h"
#include "qz/vec.h"
#include "qzsdk/shape.h"
#include "qzsdk/stream_interface.h"
#include "qzsdk/unknown_interface.h"

using record_stream_ptr = qzsdk::ref_ptr<qzsdk::stream_interface>;

// A new record on the shape under key, created with the key and three times host_attribute_uuid. Empty when
// the host gives no stream; then nothing of the record is to be written.
record_stream_ptr create_shape_record(qzsdk::shape_class& shape, const qz::uuid_class& key);
// The one record created with its key three times and then host_attribute_uuid (the alternative bone joint
// record).
record_stream_ptr create_shape_record_keyed_thrice(qzsdk::shape_class& shape, const qz::uuid_class& key);
// The stored record under key, positioned at 0; empty when the shape holds none.
record_stream_ptr open_shape_record(qzsdk::shape_class& shape, const qz::uuid_class& key);

// Typed writes from a position, chained. The stream stays the caller's.
class record_writer {
 public:
  // Seeks to 0 first unless told otherwise (the IK records write where the stream stands).
  explicit record_writer(qzsdk::stream_interface& stream, bool seek_to_start = true);

  record_writer& put_int(std::int32_t value);
  record_writer& put_float(float value);
  record_writer& put_vec3(const qz::vec3& value);
  record_writer& put_byte(std::uint8_t value);
  record_writer& put_text(const char* text);
  record_writer& label(const char* text);
  void seek_to_start();

 private:
  qzsdk::stream_interface& stream_;
};

// Typed reads in layout order. A read past the record's end raises the stream's error.
class record_reader {
 public:
  explicit record_reader(qzsdk::stream_interface& stream) : stream_(stream) {}

  std::int32_t get_int();
  float get_float();
  qz::vec3 get_vec3();
  std::uint8_t get_byte();

 private:
  qzsdk::stream_interface& stream_;
};

// The user's-language text of key for a record's label, looked up through the scene the record's stream
// belongs to (fetched with its reference and released here), or through the stream itself when it belongs to
// none. A host that answers nothing gives the empty text.
std::string record_text(qzsdk::stream_interface& stream, const char* key);

// Related-shape links under key.
void add_link(qzsdk::shape_class& shape, const qz::uuid_class& key, qzsdk::shape_class& other);
void remove_link(qzsdk::shape_class& shape, const qz::uuid_class& key, qzsdk::shape_class& other);
// The linked shapes (borrowed), in the host's order; the list is sized once from the host's count.
std::vector<qzsdk::shape_class*> linked_shapes(qzsdk::shape_class& shape, const qz::uuid_class& key);

// The scale factor record on a model root part: one float, model units to host units, under the model
// importer's identifier. The model builders write it; the motion importer reads it back.

// Writes scale as the record's only item, from position 0, with no label. Returns the record's stream, which
// the builder holds until its build ends; empty when the host gave none (nothing is stored then).
record_stream_ptr write_scale_record(qzsdk::shape_class& model_root, float scale);
// The stored scale, or nothing when the part holds no record or its seek or read fails (with any exception).
// An exception of the record's fetch itself passes out.
std::optional<float> read_scale_record(qzsdk::shape_class& model_root);
