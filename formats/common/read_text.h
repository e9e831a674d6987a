#pragma once
// Fixed-width texts of PMD and VMD files, runs of raw bytes, and the end-of-data probe in front of optional tail
// sections.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "qzsdk/stream_interface.h"

// n bytes in file order with the fewest host calls: the typed reads are the host's only way in, so twelve bytes
// go through each read_vec3 and four through each read_int, their bytes taken as they are (a float is only
// copied, never computed with, so every bit pattern comes through), the rest one by one. A read past the end
// throws the stream's error.
inline void read_byte_run(qzsdk::stream_interface* stream, std::uint8_t* out, std::size_t n) {
  std::size_t i = 0;
  for (; i + 12 <= n; i += 12) {
    qz::vec3 v;
    stream->read_vec3(v);
    std::memcpy(out + i, &v.x, 4);
    std::memcpy(out + i + 4, &v.y, 4);
    std::memcpy(out + i + 8, &v.z, 4);
  }
  for (; i + 4 <= n; i += 4) {
    std::int32_t word = 0;
    stream->read_int(word);
    const auto u = static_cast<std::uint32_t>(word);
    out[i] = static_cast<std::uint8_t>(u);
    out[i + 1] = static_cast<std::uint8_t>(u >> 8);
    out[i + 2] = static_cast<std::uint8_t>(u >> 16);
    out[i + 3] = static_cast<std::uint8_t>(u >> 24);
  }
  for (; i < n; ++i) stream->read_byte(out[i]);
}

namespace pmd {

// One text field. With size >= 1 exactly size bytes are consumed and the text ends at the first NUL (or keeps
// all size bytes); with size < 1 bytes are consumed up to and including a NUL. With convert the text goes
// through the host's conversion (code 3); a conversion that gives no text gives the empty text.
// A read past the end throws the stream's error.
std::string read_string(qzsdk::stream_interface* stream, int size, bool convert);

}  // namespace pmd

// True when no data follows: nothing left, or exactly one more byte (which is then consumed). Otherwise the
// position is restored. A failing read, end test or seek inside counts as the end.
bool is_stream_end(qzsdk::stream_interface* stream);
