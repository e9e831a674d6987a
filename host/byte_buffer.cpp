#include "host/byte_buffer.h"

#include <string>

#include "qzsdk/stream_interface.h"

namespace kavri {

void byte_buffer::fail_short_read(std::size_t wanted) {
  const std::size_t had = left();
  const std::size_t at = position_;
  position_ = std::max(position_, bytes_.size());
  throw qzsdk::stream_error("read past the end of the stream: " + std::to_string(wanted) + " bytes wanted at " +
                            std::to_string(at) + ", " + std::to_string(had) + " left");
}

void byte_buffer::write(item_kind kind, const void* data, std::size_t n) {
  const std::size_t at = position_;
  if (bytes_.size() < at + n) bytes_.resize(at + n);  // zero-fills a gap left by a seek past the end
  std::memcpy(bytes_.data() + at, data, n);
  position_ = at + n;
  if (observer_) observer_->written(kind, at, {bytes_.data() + at, n});
}

void byte_buffer::write_text(std::string_view text) {
  std::vector<std::uint8_t> bytes(text.begin(), text.end());
  bytes.push_back(0);
  write(item_kind::text, bytes.data(), bytes.size());
}

}  // namespace kavri
