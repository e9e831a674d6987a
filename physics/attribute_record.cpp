/*
 * Creates, opens, writes and reads typed items in host streams kept on shapes under a key, and
 * handles the related-shape links beside them. A caller gets a stream from a create or open
 * helper, tests it for empty and wraps it in a writer or reader, which holds only a reference and
 * must not outlive it. Nothing here checks an item's type, so reads must follow the order and
 * types of the writes.
 */
#include "physics/attribute_record.h"

#include <algorithm>

#include "plugin/identifiers.h"
#include "plugin/localised_text.h"
#include "qzsdk/scene_interface.h"

record_stream_ptr create_shape_record(qzsdk::shape_class& shape, const qz::uuid_class& key) {
  return record_stream_ptr(
      shape.create_attribute_stream(key, host_attribute_uuid, host_attribute_uuid, host_attribute_uuid));
}

record_stream_ptr create_shape_record_keyed_thrice(qzsdk::shape_class& shape, const qz::uuid_class& key) {
  return record_stream_ptr(shape.create_attribute_stream(key, key, key, host_attribute_uuid));
}

record_stream_ptr open_shape_record(qzsdk::shape_class& shape, const qz::uuid_class& key) {
  record_stream_ptr stream(shape.get_attribute_stream(key));
  // The test comes first because seek goes through the pointer, which is empty when there is no
  // record.
  if (stream) stream->seek(0);
  return stream;
}

record_writer::record_writer(qzsdk::stream_interface& stream, bool seek_to_start) : stream_(stream) {
  if (seek_to_start) stream_.seek(0);
}

void record_writer::seek_to_start() {
  stream_.seek(0);
}

record_writer& record_writer::put_int(std::int32_t value) {
  stream_.write_int(value);
  return *this;
}

record_writer& record_writer::put_float(float value) {
  stream_.write_float(value);
  return *this;
}

record_writer& record_writer::put_vec3(const qz::vec3& value) {
  stream_.write_vec3(value);
  return *this;
}

record_writer& record_writer::put_byte(std::uint8_t value) {
  stream_.write_byte(value);
  return *this;
}

record_writer& record_writer::put_text(const char* text) {
  stream_.write_text(text);
  return *this;
}

record_writer& record_writer::label(const char* text) {
  stream_.set_label(text);
  return *this;
}

// The value starts at 0, so a read that returns without setting it gives 0 and not an undefined
// number.
std::int32_t record_reader::get_int() {
  std::int32_t value = 0;
  stream_.read_int(value);
  return value;
}

float record_reader::get_float() {
  float value = 0;
  stream_.read_float(value);
  return value;
}

qz::vec3 record_reader::get_vec3() {
  qz::vec3 value;
  stream_.read_vec3(value);
  return value;
}

std::uint8_t record_reader::get_byte() {
  std::uint8_t value = 0;
  stream_.read_byte(value);
  return value;
}

void add_link(qzsdk::shape_class& shape, const qz::uuid_class& key, qzsdk::shape_class& other) {
  shape.add_related_shape(key, &other);
}

void remove_link(qzsdk::shape_class& shape, const qz::uuid_class& key, qzsdk::shape_class& other) {
  shape.remove_related_shape(key, &other);
}

std::vector<qzsdk::shape_class*> linked_shapes(qzsdk::shape_class& shape, const qz::uuid_class& key) {
  // With a null buffer the host only counts the links; the second call below fills a list of that
  // size.
  const int count = shape.get_related_shapes(key, nullptr);
  // A negative count is raised to 0 before the cast, since -1 as std::size_t would ask for a huge
  // list.
  std::vector<qzsdk::shape_class*> shapes(static_cast<std::size_t>(std::max(count, 0)), nullptr);
  if (shapes.empty()) return shapes;
  // With 3 counted and 2 written the clamp gives 2 and the unused null entry is dropped; a
  // negative answer empties the list.
  const int written = shape.get_related_shapes(key, shapes.data());
  // The host never writes more than it counted; a shorter answer leaves only what it wrote.
  shapes.resize(static_cast<std::size_t>(std::clamp(written, 0, count)));
  return shapes;
}

std::string record_text(qzsdk::stream_interface& stream, const char* key) {
  qzsdk::ref_ptr<qzsdk::scene_interface> scene(stream.get_scene());
  const char* text = scene ? localised_text(scene.get(), key) : localised_text(&stream, key);
  // The text is copied before the scene's reference is released, and a null is caught because
  // std::string cannot be built from one.
  return text ? std::string(text) : std::string();
}

record_stream_ptr write_scale_record(qzsdk::shape_class& model_root, float scale) {
  record_stream_ptr stream = create_shape_record(model_root, ormo_importer_uuid);
  if (stream) record_writer(*stream).put_float(scale);
  return stream;
}

std::optional<float> read_scale_record(qzsdk::shape_class& model_root) {
  // A failing fetch is the host's to report: it passes out.
  record_stream_ptr stream(model_root.get_attribute_stream(ormo_importer_uuid));
  if (!stream) return std::nullopt;
  // The try starts after the fetch, so that only the seek and the read are turned into no value.
  try {
    stream->seek(0);
    return record_reader(*stream).get_float();
  } catch (...) {
    // A short or failing record, whatever the host raises, counts as none: the default scale is used.
    return std::nullopt;
  }
}
