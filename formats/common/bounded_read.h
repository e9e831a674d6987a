#pragma once
// The readers' toolkit: typed reads from a host stream, the one error for data that ended, counts bounded by the
// bytes left before anything is sized by them, the list read that keeps whole records, and the rule that takes
// the fixed-size records that fit.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "qzsdk/stream_interface.h"

// A count from the file that the bytes left cannot hold: the data ends before the list does. It is a stream
// error, so that one catch takes it and a read past the end alike.
struct data_ended : qzsdk::stream_error {
  data_ended() : qzsdk::stream_error("the data ends before the count it gives") {}
};

// The typed reads. Every field goes through the host's typed reads, its only way in; a read past the end throws
// the stream's error.
inline std::uint8_t read_u8(qzsdk::stream_interface* stream) {
  std::uint8_t value = 0;
  stream->read_byte(value);
  return value;
}

// 16-bit fields are two bytes, low byte first.
inline std::uint16_t read_u16(qzsdk::stream_interface* stream) {
  std::uint8_t low = 0, high = 0;
  stream->read_byte(low);
  stream->read_byte(high);
  return static_cast<std::uint16_t>(low | (high << 8));
}

inline std::int32_t read_i32(qzsdk::stream_interface* stream) {
  std::int32_t value = 0;
  stream->read_int(value);
  return value;
}

inline std::uint32_t read_u32(qzsdk::stream_interface* stream) {
  return static_cast<std::uint32_t>(read_i32(stream));
}

inline float read_f32(qzsdk::stream_interface* stream) {
  float value = 0;
  stream->read_float(value);
  return value;
}

inline qz::vec3 read_v3(qzsdk::stream_interface* stream) {
  qz::vec3 value;
  stream->read_vec3(value);
  return value;
}

inline void read_floats(qzsdk::stream_interface* stream, float* out, int n) {
  for (int i = 0; i < n; ++i) stream->read_float(out[i]);
}

// n bytes in file order with the fewest host calls: twelve bytes go through each read_vec3 and four through each
// read_int, their bytes taken as they are (a float is only copied, never computed with, so every bit pattern
// comes through), the rest one by one.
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
    const auto u = read_u32(stream);
    out[i] = static_cast<std::uint8_t>(u);
    out[i + 1] = static_cast<std::uint8_t>(u >> 8);
    out[i + 2] = static_cast<std::uint8_t>(u >> 16);
    out[i + 3] = static_cast<std::uint8_t>(u >> 24);
  }
  for (; i < n; ++i) stream->read_byte(out[i]);
}

// The bytes between the current position and the end of the stream; never negative.
std::int64_t bytes_left(qzsdk::stream_interface* stream);

// True when count >= 0 and count records of at least smallest_record_size bytes each can still be read.
// A size below 1 counts as 1, so that no count ever outgrows the data. Never overflows.
bool count_fits(qzsdk::stream_interface* stream, std::int64_t count, std::int64_t smallest_record_size);

// Raises data_ended unless count_fits.
inline void require_fits(qzsdk::stream_interface* stream, std::int64_t count, std::int64_t smallest_record_size) {
  if (!count_fits(stream, count, smallest_record_size)) throw data_ended();
}

// How many of count records of exactly record_size bytes the data still holds: a list cut by the end of the data
// keeps the records that fit whole. A count of 0 or less holds none.
std::int64_t records_that_fit(qzsdk::stream_interface* stream, std::int64_t count, std::int64_t record_size);

// Reads count records into out, which is sized once after the count is bounded (data_ended when it cannot fit).
// A record that fails part-way is dropped, so the vector holds only the records read whole when the error passes
// on. read_one returns nothing, or a text that, when not null, stops the list after that record and is returned.
template <class T, class ReadOne>
const char* read_records(qzsdk::stream_interface* stream, std::vector<T>& out, std::int64_t count,
                         std::int64_t smallest_record_size, ReadOne&& read_one) {
  require_fits(stream, count, smallest_record_size);
  out.clear();
  out.reserve(static_cast<std::size_t>(count));
  for (std::int64_t i = 0; i < count; ++i) {
    out.emplace_back();
    try {
      if constexpr (std::is_void_v<decltype(read_one(out.back()))>) {
        read_one(out.back());
      } else {
        if (const char* stop = read_one(out.back())) return stop;
      }
    } catch (...) {
      out.pop_back();
      throw;
    }
  }
  return nullptr;
}

// True when no data follows: nothing left, or exactly one more byte (which is then consumed). Otherwise the
// position is restored. A failing read, end test or seek inside counts as the end.
bool is_stream_end(qzsdk::stream_interface* stream);
