#pragma once
// The PMX readers' small stream helpers: bulk bytes, 16-bit fields, bounded sections, smallest record sizes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "formats/common/bounded_read.h"
#include "formats/common/read_text.h"
#include "formats/pmx/pmx_model.h"

namespace pmx::detail {

// n bytes in file order, through the widest typed reads: the host's typed reads are its only way in.
inline void read_bytes(qzsdk::stream_interface* stream, std::uint8_t* out, std::size_t n) {
  read_byte_run(stream, out, n);
}

inline std::uint8_t read_u8(qzsdk::stream_interface* stream) {
  std::uint8_t value = 0;
  stream->read_byte(value);
  return value;
}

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

inline float read_f32(qzsdk::stream_interface* stream) {
  float value = 0;
  stream->read_float(value);
  return value;
}

inline void read_floats(qzsdk::stream_interface* stream, float* out, int n) {
  for (int i = 0; i < n; ++i) stream->read_float(out[i]);
}

// The bytes an index of this size takes, for bounding counts: a size the reader does not know reads nothing,
// but counts still one byte so that no count outgrows the data.
inline std::int64_t index_bytes(std::uint8_t size) {
  return size == 1 || size == 2 || size == 4 ? size : 1;
}

inline void require_fits(qzsdk::stream_interface* stream, std::int64_t count, std::int64_t smallest) {
  if (!count_fits(stream, count, smallest)) throw DataSizeError();
}

// Reads count records into out, which is sized once. A record that fails part-way is dropped, so the vector
// holds only the records read whole when the error passes on. read_one returns nothing, or a text that, when
// not null, stops the section after that record and is returned.
template <class T, class ReadOne>
const char* read_records(qzsdk::stream_interface* stream, std::vector<T>& out, std::int64_t count,
                         std::int64_t smallest, ReadOne&& read_one) {
  require_fits(stream, count, smallest);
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

// Smallest sizes in bytes of the records, as the setting block lays them out.
inline constexpr std::int64_t text_min = 4;

inline std::int64_t vertex_min(const PmxSetting& s) {
  // position, normal, UV, additional UVs, weight type, one bone index (BDEF1), edge scale
  return 32 + 16 * std::int64_t{s.additional_uv} + 1 + index_bytes(s.bone_index_size) + 4;
}
inline std::int64_t material_min(const PmxSetting& s) {
  // two texts, 11 colour floats, flags, edge colour and size, two texture indices, sphere mode, toon flag,
  // a one-byte shared toon, memo, face index count
  return 2 * text_min + 44 + 1 + 20 + 2 * index_bytes(s.texture_index_size) + 2 + 1 + text_min + 4;
}
inline std::int64_t bone_min(const PmxSetting& s) {
  // two texts, position, parent, level, flags, a tail bone index (never longer than the offset)
  return 2 * text_min + 12 + index_bytes(s.bone_index_size) + 4 + 2 + index_bytes(s.bone_index_size);
}
inline std::int64_t ik_link_min(const PmxSetting& s) {
  return index_bytes(s.bone_index_size) + 1;
}
inline constexpr std::int64_t morph_min = 2 * text_min + 1 + 1 + 4;
inline std::int64_t frame_element_min(const PmxSetting& s) {
  return 1 + std::min(index_bytes(s.bone_index_size), index_bytes(s.morph_index_size));
}
inline constexpr std::int64_t frame_min = 2 * text_min + 1 + 4;
inline std::int64_t rigid_body_min(const PmxSetting& s) {
  return 2 * text_min + index_bytes(s.bone_index_size) + 1 + 2 + 1 + 36 + 20 + 1;
}
inline std::int64_t joint_min(const PmxSetting& s) {
  return 2 * text_min + 1 + 2 * index_bytes(s.rigid_index_size) + 96;
}
inline std::int64_t soft_body_min(const PmxSetting& s) {
  // texts, shape, material, group, mask, flags, 2 int32 + 2 floats + int32, 12 + 6 floats, 4 int32, 3 floats,
  // the anchor and pin counts
  return 2 * text_min + 1 + index_bytes(s.material_index_size) + 1 + 2 + 1 + 20 + 72 + 16 + 12 + 8;
}
inline std::int64_t anchor_min(const PmxSetting& s) {
  return index_bytes(s.rigid_index_size) + index_bytes(s.vertex_index_size) + 1;
}

}  // namespace pmx::detail
