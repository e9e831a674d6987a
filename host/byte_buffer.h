#pragma once
// One byte buffer with a cursor: the storage of every stream of the stand-in (files, attribute records,
// preference records).
//
// A buffer either owns its bytes or shares bytes that another owner keeps alive (a mapped file, which the
// import call's file and text streams both read): shared bytes are only read, and the first write copies them.
//
// Rules:
// - Typed items are little-endian: byte 1, int32 4, float 4, vec3 12 (x, y, z); a text is its bytes and one NUL.
// - The position may be set past the end. A read there, or one that runs past the end, takes what is left
//   (the position lands on the end), leaves the output untouched and throws qzsdk::stream_error.
// - A write past the end first fills the gap with zero bytes; writes overwrite in place, growing as needed.
// - Every write is reported to the observer, if one is set (an attribute record keeps its typed item log
//   that way). Reads cost no allocation and no observer call.
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "qz/vec.h"

namespace kavri {

enum class item_kind { byte, int32, float32, vec3, text };

// Sees every write of a buffer: its kind, where it went and the bytes written.
class write_observer {
 public:
  virtual void written(item_kind kind, std::size_t offset, std::span<const std::uint8_t> bytes) = 0;

 protected:
  ~write_observer() = default;
};

class byte_buffer {
  static_assert(std::endian::native == std::endian::little,
                "the stand-in's typed items assume a little-endian machine");

 public:
  byte_buffer() = default;
  explicit byte_buffer(std::vector<std::uint8_t> bytes) : owned_(std::move(bytes)) { own_view(); }
  // Bytes that `keeper` keeps alive as long as this buffer reads them.
  byte_buffer(std::span<const std::uint8_t> bytes, std::shared_ptr<const void> keeper)
      : keeper_(std::move(keeper)), data_(bytes.data()), size_(bytes.size()) {}
  byte_buffer(const byte_buffer& other) { *this = other; }
  byte_buffer(byte_buffer&& other) noexcept { *this = std::move(other); }
  byte_buffer& operator=(const byte_buffer& other);
  byte_buffer& operator=(byte_buffer&& other) noexcept;

  std::span<const std::uint8_t> bytes() const { return {data_, size_}; }
  std::size_t size() const { return size_; }
  std::size_t position() const { return position_; }
  bool at_end() const { return position_ >= size_; }
  std::size_t left() const { return at_end() ? 0 : size_ - position_; }
  void seek(std::size_t position) { position_ = position; }
  void set_observer(write_observer* observer) { observer_ = observer; }
  // Drops the content (an attribute record created again under its key).
  void clear() {
    owned_.clear(), keeper_.reset(), position_ = 0;
    own_view();
  }

  void read(void* out, std::size_t n) {
    if (n > left()) fail_short_read(n);
    std::memcpy(out, data_ + position_, n);
    position_ += n;
  }
  std::uint8_t read_byte() {
    if (at_end()) fail_short_read(1);
    return data_[position_++];
  }
  std::int32_t read_int32() { return read_as<std::int32_t>(); }
  float read_float() { return read_as<float>(); }
  qz::vec3 read_vec3() {
    float xyz[3];
    read(xyz, sizeof xyz);
    return {xyz[0], xyz[1], xyz[2]};
  }

  void write(item_kind kind, const void* data, std::size_t n);
  void write_byte(std::uint8_t v) { write(item_kind::byte, &v, 1); }
  void write_int32(std::int32_t v) { write(item_kind::int32, &v, 4); }
  void write_float(float v) { write(item_kind::float32, &v, 4); }
  void write_vec3(const qz::vec3& v) {
    const float xyz[3] = {v.x, v.y, v.z};
    write(item_kind::vec3, xyz, sizeof xyz);
  }
  // The text's bytes and one NUL.
  void write_text(std::string_view text);

 private:
  template <class T>
  T read_as() {
    T v;
    read(&v, sizeof v);
    return v;
  }
  [[noreturn]] void fail_short_read(std::size_t wanted);
  void own_view() { data_ = owned_.data(), size_ = owned_.size(); }
  // After owned_ and keeper_ are taken from other: the view, position and observer as other has them.
  void view_as(const byte_buffer& other);

  std::vector<std::uint8_t> owned_;
  std::shared_ptr<const void> keeper_;  // set while the bytes are shared
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t position_ = 0;
  write_observer* observer_ = nullptr;
};

}  // namespace kavri
