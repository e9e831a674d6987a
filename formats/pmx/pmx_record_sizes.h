#pragma once
// The smallest sizes in bytes of the PMX records, as the setting block lays them out, by which every count is
// bounded before anything is sized by it.
#include <algorithm>
#include <cstdint>

#include "formats/pmx/pmx_model.h"

namespace pmx::record_size {

// The bytes an index of this size takes: a size the reader does not know reads nothing, but counts still one
// byte so that no count outgrows the data.
inline std::int64_t index_bytes(std::uint8_t size) {
  return size == 1 || size == 2 || size == 4 ? size : 1;
}

// A text's byte length; each of its bytes is one.
inline constexpr std::int64_t text_min = 4;
inline constexpr std::int64_t text_byte = 1;
inline constexpr std::int64_t image_min = text_min;  // its file name

inline std::int64_t vertex_min(const PmxSetting& s) {
  // position, normal, UV, additional UVs, weight type, one bone index (BDEF1), edge scale
  return 32 + 16 * std::int64_t{s.additional_uv} + 1 + index_bytes(s.bone_index_size) + 4;
}
inline std::int64_t face_index_min(const PmxSetting& s) {
  return index_bytes(s.vertex_index_size);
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
// two texts, category, type, offset count
inline constexpr std::int64_t morph_min = 2 * text_min + 1 + 1 + 4;

// The morph offsets by kind: an index and the fixed fields after it.
inline std::int64_t group_offset_min(const PmxSetting& s) {
  return index_bytes(s.morph_index_size) + 4;
}
inline std::int64_t vertex_offset_min(const PmxSetting& s) {
  return index_bytes(s.vertex_index_size) + 12;
}
inline std::int64_t bone_offset_min(const PmxSetting& s) {
  return index_bytes(s.bone_index_size) + 28;
}
inline std::int64_t uv_offset_min(const PmxSetting& s) {
  return index_bytes(s.vertex_index_size) + 16;
}
inline std::int64_t material_offset_min(const PmxSetting& s) {
  return index_bytes(s.material_index_size) + 1 + 28 * 4;
}
inline std::int64_t flip_offset_min(const PmxSetting& s) {
  return index_bytes(s.morph_index_size) + 4;
}
inline std::int64_t impulse_offset_min(const PmxSetting& s) {
  return index_bytes(s.rigid_index_size) + 1 + 24;
}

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
inline std::int64_t pin_min(const PmxSetting& s) {
  return index_bytes(s.vertex_index_size);
}

}  // namespace pmx::record_size
