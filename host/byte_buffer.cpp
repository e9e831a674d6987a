/*
 * Copies, moves and writes a buffer whose data_ and size_ view either its own vector or bytes a
 * keeper holds; each change of storage must refresh that view.
 */
#include "host/byte_buffer.h"

#include <algorithm>
#include <string>

#include "qzsdk/stream_interface.h"

namespace kavri {

// With 10 bytes and the position at 8, a read of 4 reports 2 left and moves to 10; a position of
// 15 stays 15.
void byte_buffer::fail_short_read(std::size_t wanted) {
  const std::size_t had = left();
  const std::size_t at = position_;
  position_ = std::max(position_, size_);
  throw qzsdk::stream_error("read past the end of the stream: " + std::to_string(wanted) + " bytes wanted at " +
                            std::to_string(at) + ", " + std::to_string(had) + " left");
}

void byte_buffer::view_as(const byte_buffer& other) {
  // Owned bytes need a view of this buffer's vector, since other's pointer would dangle once other
  // changes or dies.
  if (keeper_)
    data_ = other.data_, size_ = other.size_;
  else
    own_view();
  position_ = other.position_;
  observer_ = other.observer_;
}

byte_buffer& byte_buffer::operator=(const byte_buffer& other) {
  if (this == &other) return *this;
  owned_ = other.owned_;
  keeper_ = other.keeper_;
  view_as(other);
  return *this;
}

byte_buffer& byte_buffer::operator=(byte_buffer&& other) noexcept {
  if (this == &other) return *this;
  owned_ = std::move(other.owned_);
  keeper_ = std::move(other.keeper_);
  // Must run before other is reset, while its view and position still stand.
  view_as(other);
  other.owned_.clear();
  other.keeper_.reset();
  other.own_view();
  other.position_ = 0;
  return *this;
}

void byte_buffer::write(item_kind kind, const void* data, std::size_t n) {
  if (keeper_) {
    // Copy before the reset, which may free the shared bytes.
    owned_.assign(data_, data_ + size_);
    keeper_.reset();
  }
  const std::size_t at = position_;
  if (owned_.size() < at + n) owned_.resize(at + n);  // zero-fills a gap left by a seek past the end
  std::memcpy(owned_.data() + at, data, n);
  // The resize may have moved the storage.
  own_view();
  position_ = at + n;
  if (observer_) observer_->written(kind, at, {owned_.data() + at, n});
}

void byte_buffer::write_text(std::string_view text) {
  std::vector<std::uint8_t> bytes(text.begin(), text.end());
  bytes.push_back(0);
  write(item_kind::text, bytes.data(), bytes.size());
}

}  // namespace kavri
