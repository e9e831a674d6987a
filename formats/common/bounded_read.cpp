#include "formats/common/bounded_read.h"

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

std::int64_t records_that_fit(qzsdk::stream_interface* stream, std::int64_t count, std::int64_t record_size) {
  if (count <= 0) return 0;
  return std::min(count, bytes_left(stream) / std::max<std::int64_t>(record_size, 1));
}

bool is_stream_end(qzsdk::stream_interface* stream) {
  // A failure of the first end test or of the position query is the host's and passes out; only a stream
  // that cannot give the probe's byte or seek back has nothing more to give.
  if (stream->is_end()) return true;
  const int position = stream->tell();
  try {
    std::uint8_t byte = 0;
    stream->read_byte(byte);
    if (stream->is_end()) return true;
    stream->seek(position);
    return false;
  } catch (...) {
    return true;
  }
}
