#include "formats/common/bounded_read.h"

#include <algorithm>

std::int64_t bytes_left(qzsdk::stream_interface* stream) {
  const std::int64_t left = static_cast<std::int64_t>(stream->get_size()) - stream->tell();
  return std::max<std::int64_t>(left, 0);
}

bool count_fits(qzsdk::stream_interface* stream, std::int64_t count, std::int64_t smallest_record_size) {
  if (count < 0) return false;
  const std::int64_t size = std::max<std::int64_t>(smallest_record_size, 1);
  // Divide rather than multiply: count * size may not fit in 64 bits.
  return count <= bytes_left(stream) / size;
}
