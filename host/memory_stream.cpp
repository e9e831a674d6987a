/*
 * Serves the SDK's stream calls from a byte buffer held in memory. Each call reports its name to
 * the host's gate first and only then touches the buffer, which keeps the one position that reads,
 * writes, seek and reset share. Resets and labels are also recorded in call order for the host to
 * look at later.
 */
#include "host/memory_stream.h"

#include <algorithm>
#include <limits>

namespace kavri {

namespace {

// The SDK's positions and sizes are ints: a stream of 2 GiB or more answers the largest one rather than a
// negative size.
int as_int(std::size_t n) {
  // The minimum is taken as std::size_t, before the cast: 3,000,000,000 bytes give 2,147,483,647.
  return static_cast<int>(std::min<std::size_t>(n, std::numeric_limits<int>::max()));
}

}  // namespace

memory_stream::memory_stream(kavri::host& owner, channel via, std::string kind, byte_buffer bytes,
                             std::string path, qzsdk::scene_interface* scene)
    : kavri_object(owner, via, std::move(kind), scene), buffer_(std::move(bytes)), path_(std::move(path)) {}

void memory_stream::read_byte(std::uint8_t& out, void* aux) {
  host_.gate().check("stream_interface::read_byte", aux);
  // Assigned from the finished read, so a read that throws leaves out as it was; the other typed
  // reads do the same.
  out = buffer_.read_byte();
}

void memory_stream::read_int(std::int32_t& out, void* aux) {
  host_.gate().check("stream_interface::read_int", aux);
  out = buffer_.read_int32();
}

void memory_stream::read_float(float& out, void* aux) {
  host_.gate().check("stream_interface::read_float", aux);
  out = buffer_.read_float();
}

void memory_stream::read_vec3(qz::vec3& out, void* aux) {
  host_.gate().check("stream_interface::read_vec3", aux);
  out = buffer_.read_vec3();
}

// Passes the gate before it throws, so the gate is told of the call even though no shape can be
// returned.
qzsdk::shape_class* memory_stream::read_shape_reference(qzsdk::scene_interface*, void* aux) {
  host_.gate().check("stream_interface::read_shape_reference", aux);
  throw not_in_stand_in("stream_interface::read_shape_reference on a " + kind());
}

bool memory_stream::is_end(void* aux) {
  host_.gate().check("stream_interface::is_end", aux);
  return buffer_.at_end();
}

int memory_stream::tell(void* aux) {
  host_.gate().check("stream_interface::tell", aux);
  return as_int(buffer_.position());
}

void memory_stream::seek(int position, void* aux) {
  host_.gate().check("stream_interface::seek", aux, by_index(position));
  // Must come before the cast: as a 64-bit std::size_t, -1 would become
  // 18,446,744,073,709,551,615.
  if (position < 0) throw qzsdk::stream_error("seek to a negative position: " + std::to_string(position));
  buffer_.seek(static_cast<std::size_t>(position));
}

void memory_stream::reset(int value, void* aux) {
  host_.gate().check("stream_interface::reset", aux, by_index(value));
  // The value has no effect on the position: reset(5) appends 5 to resets_ and goes to 0 just as
  // reset(0) does.
  resets_.push_back(value);
  buffer_.seek(0);
}

const char* memory_stream::get_file_path(void* aux) {
  host_.gate().check("stream_interface::get_file_path", aux);
  // Points into path_, which does not change after construction, so the pointer holds for the
  // stream's lifetime; without a path it is "", not null.
  return path_.c_str();
}

int memory_stream::get_size(void* aux) {
  host_.gate().check("stream_interface::get_size", aux);
  return as_int(buffer_.size());
}

void memory_stream::write_byte(std::uint8_t value, void* aux) {
  host_.gate().check("stream_interface::write_byte", aux);
  buffer_.write_byte(value);
}

void memory_stream::write_int(std::int32_t value, void* aux) {
  host_.gate().check("stream_interface::write_int", aux);
  buffer_.write_int32(value);
}

void memory_stream::write_float(float value, void* aux) {
  host_.gate().check("stream_interface::write_float", aux);
  buffer_.write_float(value);
}

void memory_stream::write_vec3(const qz::vec3& value, void* aux) {
  host_.gate().check("stream_interface::write_vec3", aux);
  buffer_.write_vec3(value);
}

void memory_stream::write_text(const char* text, void* aux) {
  host_.gate().check("stream_interface::write_text", aux);
  // A null text is written as an empty one, since a std::string_view must not be built from a null
  // pointer.
  buffer_.write_text(text ? std::string_view(text) : std::string_view());
}

void memory_stream::set_label(const char* label, void* aux) {
  host_.gate().check("stream_interface::set_label", aux);
  // A null label is kept as "", so labels_ has one entry for each call that passes the gate.
  labels_.emplace_back(label ? label : "");
}

}  // namespace kavri
