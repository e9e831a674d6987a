/*
 * Moves typed values between callers and a record's bytes, and logs each write as a typed item. A
 * stream operation passes the gate, then on_buffer puts the buffer's shared cursor at this
 * stream's position, runs one read or write and takes the new position back. During that time the
 * record observes its own buffer, which is how written learns of the bytes. Position, size and
 * label calls need no cursor and skip on_buffer.
 */
#include "host/scene_records.h"

#include <cstring>
#include <string>

#include "host/scene.h"

namespace kavri {

// Empties the content but keeps the key, identifiers, creation count and fail_after. As moved
// returns to 0, a failure limit counts from the start again.
void attribute_record::clear() {
  data.clear();
  items.clear();
  label.reset();
  label_calls = 0;
  label_after_items = 0;
  moved = 0;
}

// The span must hold the whole value: 1 byte, 4, 4 or 12 by kind, and for a text at least its NUL.
void attribute_record::written(item_kind kind, std::size_t offset, std::span<const std::uint8_t> bytes) {
  record_item item{kind, offset, std::uint8_t{0}};
  switch (kind) {
    case item_kind::byte:
      item.value = bytes[0];
      break;
    case item_kind::int32: {
      std::int32_t v;
      // Copying the bytes avoids reading an int through a pointer that may be misaligned.
      std::memcpy(&v, bytes.data(), 4);
      item.value = v;
      break;
    }
    case item_kind::float32: {
      float v;
      std::memcpy(&v, bytes.data(), 4);
      item.value = v;
      break;
    }
    case item_kind::vec3: {
      float v[3];
      std::memcpy(v, bytes.data(), 12);
      item.value = qz::vec3{v[0], v[1], v[2]};
      break;
    }
    case item_kind::text:
      // The closing NUL is not part of the logged value: "ab" arrives as three bytes and is kept
      // as two characters.
      item.value = std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size() - 1);
      break;
  }
  items.push_back(std::move(item));
}

record_stream::record_stream(kavri::scene& owner, std::shared_ptr<attribute_record> record)
    : kavri_object(owner.owner(), channel::record_stream, "attribute stream", &owner),
      scene_(owner),
      record_(std::move(record)) {}

// bytes must be the number that fn moves, as the limit and the count rest on it and not on what fn
// does. The definition stands before its callers because its return type is deduced.
template <class Fn>
auto record_stream::on_buffer(std::size_t bytes, Fn fn) {
  attribute_record& r = *record_;
  // Tested before anything changes, so a refused operation leaves position and count alone. With a
  // limit of 8 and 6 bytes moved, a read of 4 throws, while two of 1 byte still pass.
  if (r.fail_after && r.moved + bytes > *r.fail_after) {
    throw qzsdk::stream_error("the record fails after " + std::to_string(*r.fail_after) + " bytes");
  }
  r.data.set_observer(&r);
  r.data.seek(position_);
  // The destructor does the clean-up so that the position is taken back and the observer removed
  // even when fn throws.
  struct restore {
    record_stream& s;
    ~restore() {
      s.position_ = s.record_->data.position();
      s.record_->data.set_observer(nullptr);
    }
  } guard{*this};
  r.moved += bytes;
  return fn(r.data);
}

void record_stream::read_byte(std::uint8_t& out, void* aux) {
  host_.gate().check("stream_interface::read_byte", aux);
  out = on_buffer(1, [](byte_buffer& b) { return b.read_byte(); });
}

void record_stream::read_int(std::int32_t& out, void* aux) {
  host_.gate().check("stream_interface::read_int", aux);
  out = on_buffer(4, [](byte_buffer& b) { return b.read_int32(); });
}

void record_stream::read_float(float& out, void* aux) {
  host_.gate().check("stream_interface::read_float", aux);
  out = on_buffer(4, [](byte_buffer& b) { return b.read_float(); });
}

void record_stream::read_vec3(qz::vec3& out, void* aux) {
  host_.gate().check("stream_interface::read_vec3", aux);
  out = on_buffer(12, [](byte_buffer& b) { return b.read_vec3(); });
}

qzsdk::shape_class* record_stream::read_shape_reference(qzsdk::scene_interface* scene, void* aux) {
  if (!host_.gate().check("stream_interface::read_shape_reference", aux)) return nullptr;
  // The id is read before the scene is looked at, so the position has moved on by four bytes
  // whatever the scene turns out to be.
  const std::int32_t id = on_buffer(4, [](byte_buffer& b) { return b.read_int32(); });
  auto* target = dynamic_cast<kavri::scene*>(scene);
  if (!target) host_.protocol_fault("read_shape_reference with a scene that is not the host's");
  shape_node* s = id < 0 ? nullptr : target->shape_by_id(id);
  return s ? s->self : nullptr;
}

bool record_stream::is_end(void* aux) {
  host_.gate().check("stream_interface::is_end", aux);
  // Not a test for equality, because seek accepts a position beyond the end.
  return position_ >= record_->data.size();
}

int record_stream::tell(void* aux) {
  host_.gate().check("stream_interface::tell", aux);
  return static_cast<int>(position_);
}

void record_stream::seek(int position, void* aux) {
  host_.gate().check("stream_interface::seek", aux, {nullptr, position});
  if (position < 0) throw qzsdk::stream_error("seek to a negative position: " + std::to_string(position));
  position_ = static_cast<std::size_t>(position);
}

void record_stream::reset(int value, void* aux) {
  host_.gate().check("stream_interface::reset", aux, {nullptr, value});
  position_ = 0;
}

const char* record_stream::get_file_path(void* aux) {
  host_.gate().check("stream_interface::get_file_path", aux);
  return "";
}

int record_stream::get_size(void* aux) {
  host_.gate().check("stream_interface::get_size", aux);
  return static_cast<int>(record_->data.size());
}

void record_stream::write_byte(std::uint8_t value, void* aux) {
  host_.gate().check("stream_interface::write_byte", aux);
  on_buffer(1, [&](byte_buffer& b) { b.write_byte(value); });
}

void record_stream::write_int(std::int32_t value, void* aux) {
  host_.gate().check("stream_interface::write_int", aux);
  on_buffer(4, [&](byte_buffer& b) { b.write_int32(value); });
}

void record_stream::write_float(float value, void* aux) {
  host_.gate().check("stream_interface::write_float", aux);
  on_buffer(4, [&](byte_buffer& b) { b.write_float(value); });
}

void record_stream::write_vec3(const qz::vec3& value, void* aux) {
  host_.gate().check("stream_interface::write_vec3", aux);
  on_buffer(12, [&](byte_buffer& b) { b.write_vec3(value); });
}

void record_stream::write_text(const char* text, void* aux) {
  host_.gate().check("stream_interface::write_text", aux);
  const std::string_view t = text ? std::string_view(text) : std::string_view();
  // The NUL is counted too, so a null or empty text moves one byte.
  on_buffer(t.size() + 1, [&](byte_buffer& b) { b.write_text(t); });
}

void record_stream::set_label(const char* label, void* aux) {
  host_.gate().check("stream_interface::set_label", aux);
  // A null label is stored as an empty one, which still differs from a record whose label was not
  // set.
  record_->label = label ? label : "";
  ++record_->label_calls;
  record_->label_after_items = record_->items.size();
}

}  // namespace kavri
