// Reads a PMD file body from a host stream into pmd::PmdModel.
//
// Every count is bounded by the bytes left before anything is sized by it, so a hostile count never makes the
// reader allocate beyond what the file can fill; a read that runs past the end ends Load with its text, and a
// list cut short keeps only the entries read whole.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "formats/common/bounded_read.h"
#include "formats/common/read_text.h"
#include "formats/pmd/pmd_model.h"

namespace pmd {
namespace {

bool ends_with_ignoring_case(std::string_view text, std::string_view end) {
  if (text.size() < end.size()) return false;
  text.remove_prefix(text.size() - end.size());
  for (std::size_t i = 0; i < end.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != end[i]) return false;
  }
  return true;
}

void read_vertex(qzsdk::stream_interface* stream, PmdVertex& vertex) {
  vertex.position = read_v3(stream);
  vertex.normal = read_v3(stream);
  vertex.uv[0] = read_f32(stream);
  vertex.uv[1] = read_f32(stream);
  vertex.skinned_bone[0] = read_u16(stream);
  vertex.skinned_bone[1] = read_u16(stream);
  vertex.weight = read_u8(stream);
  vertex.edge_invisible = read_u8(stream);
}

}  // namespace

bool PmdHeader::Read(qzsdk::stream_interface* stream) {
  name = read_string(stream, 20, true);
  comment = read_string(stream, 256, true);
  return true;
}

bool PmdHeader::ReadExtension(qzsdk::stream_interface* stream) {
  e_name = read_string(stream, 20, false);
  e_comment = read_string(stream, 256, false);
  return true;
}

bool PmdMaterial::Read(qzsdk::stream_interface* stream) {
  diffuse = read_v3(stream);
  alpha = read_f32(stream);
  power = read_f32(stream);
  specular = read_v3(stream);
  ambient = read_v3(stream);
  toon_index = read_u8(stream);
  edge_flag = read_u8(stream);
  index_count = read_u32(stream);
  std::string text = read_string(stream, 20, false);
  if (const auto star = text.find('*'); star != std::string::npos) {
    sphere = text.substr(star + 1);
    text.resize(star);
    texture = std::move(text);
  } else if (ends_with_ignoring_case(text, ".sph") || ends_with_ignoring_case(text, ".spa")) {
    // Without '*' only a sphere-map extension names a sphere map; .bmp, .png, .tga and bare names are textures.
    sphere = std::move(text);
  } else {
    texture = std::move(text);
  }
  return true;
}

bool PmdBone::Read(qzsdk::stream_interface* stream) {
  name = read_string(stream, 20, true);
  parent_bone = read_u16(stream);
  tail_bone = read_u16(stream);
  bone_type = read_u8(stream);
  ik_parent_bone = read_u16(stream);
  head_position = read_v3(stream);
  return true;
}

bool PmdIk::Read(qzsdk::stream_interface* stream) {
  ik_bone_index = read_u16(stream);
  target_bone_index = read_u16(stream);
  const std::uint8_t chain_length = read_u8(stream);
  iterations = read_u16(stream);
  angle_limit = read_f32(stream);
  read_records(stream, link_bone_index, chain_length, ik_link_size,
               [&](std::uint16_t& link) { link = read_u16(stream); });
  return true;
}

bool PmdFace::Read(qzsdk::stream_interface* stream) {
  name = read_string(stream, 20, true);
  const std::int32_t count = read_i32(stream);
  type = read_u8(stream);
  if (count > 0) {
    read_records(stream, vertices, count, morph_entry_size, [&](auto& entry) {
      auto& [index, offset] = entry;
      index = read_i32(stream);
      offset = read_v3(stream);
    });
  }
  return true;
}

bool PmdRigidBody::Read(qzsdk::stream_interface* stream) {
  name = read_string(stream, 20, true);
  related_bone = read_u16(stream);
  group_index = read_u8(stream);
  mask = read_u16(stream);
  shape = read_u8(stream);
  size = read_v3(stream);
  position = read_v3(stream);
  orientation = read_v3(stream);
  weight = read_f32(stream);
  l_damp = read_f32(stream);
  a_damp = read_f32(stream);
  restitution = read_f32(stream);
  friction = read_f32(stream);
  rigid_type = read_u8(stream);
  return true;
}

bool PmdConstraint::Read(qzsdk::stream_interface* stream) {
  name = read_string(stream, 20, true);
  rigid_body_index_a = read_u32(stream);
  rigid_body_index_b = read_u32(stream);
  position = read_v3(stream);
  orientation = read_v3(stream);
  move_limit_lower = read_v3(stream);
  move_limit_upper = read_v3(stream);
  rotation_limit_lower = read_v3(stream);
  rotation_limit_upper = read_v3(stream);
  spring_move = read_v3(stream);
  spring_rotation = read_v3(stream);
  return true;
}

const char* PmdModel::Load(qzsdk::stream_interface* stream) {
  // A bad face index does not stop reading: the rest of the file is still read, and the first error found
  // is the one returned.
  const char* found = nullptr;
  try {
    version = read_f32(stream);
    if (!(version == 1.0f)) return invalid_version_text;  // NaN included
    header.Read(stream);

    const std::uint32_t vertex_count = read_u32(stream);
    read_records(stream, vertices, vertex_count, vertex_size,
                 [&](PmdVertex& vertex) { read_vertex(stream, vertex); });

    const std::uint32_t index_count = read_u32(stream);
    read_records(stream, face_indices, index_count, index_size, [&](std::uint16_t& index) {
      index = read_u16(stream);
      if (index >= vertices.size() && !found) found = invalid_face_index_text;
    });

    const std::uint32_t material_count = read_u32(stream);
    read_records(stream, materials, material_count, material_size,
                 [&](PmdMaterial& material) { material.Read(stream); });

    const std::uint16_t bone_count = read_u16(stream);
    read_records(stream, bones, bone_count, bone_size, [&](PmdBone& bone) { bone.Read(stream); });

    const std::uint16_t ik_count = read_u16(stream);
    read_records(stream, iks, ik_count, ik_size, [&](PmdIk& ik) { ik.Read(stream); });

    const std::uint16_t morph_count = read_u16(stream);
    read_records(stream, face_morphs, morph_count, morph_size, [&](PmdFace& face) { face.Read(stream); });

    const std::uint8_t morph_display_count = read_u8(stream);
    read_records(stream, face_disp_indices, morph_display_count, morph_display_size,
                 [&](std::uint16_t& index) { index = read_u16(stream); });

    const std::uint8_t frame_name_count = read_u8(stream);
    read_records(stream, bone_disp_names, frame_name_count, frame_name_size,
                 [&](PmdBoneDispName& frame) { frame.name = read_string(stream, 50, true); });

    const std::uint32_t bone_display_count = read_u32(stream);
    read_records(stream, bone_disps, bone_display_count, bone_display_size, [&](PmdBoneDisp& disp) {
      disp.bone_index = read_u16(stream);
      disp.bone_disp_index = read_u8(stream);
    });

    // Older files end right before the English flag; a missing flag counts as 0.
    const std::uint8_t english = is_stream_end(stream) ? 0 : read_u8(stream);
    if (english != 0) {
      header.ReadExtension(stream);
      for (auto& bone : bones) bone.e_name = read_string(stream, 20, true);
      // One English name for every morph after the base morph, whatever its kind.
      for (std::size_t i = 1; i < face_morphs.size(); ++i) face_morphs[i].e_name = read_string(stream, 20, false);
      for (auto& frame : bone_disp_names) frame.e_name = read_string(stream, 50, true);
    }

    if (!is_stream_end(stream)) {
      read_records(stream, toon_file_names, toon_count, toon_name_size,
                   [&](std::string& toon) { toon = read_string(stream, toon_name_size, true); });
    }

    if (!is_stream_end(stream)) {
      const std::uint32_t rigid_body_count = read_u32(stream);
      read_records(stream, rigid_bodies, rigid_body_count, rigid_body_size,
                   [&](PmdRigidBody& body) { body.Read(stream); });

      const std::uint32_t constraint_count = read_u32(stream);
      read_records(stream, constraints, constraint_count, constraint_size,
                   [&](PmdConstraint& constraint) { constraint.Read(stream); });
    }

    if (found) return found;
    return is_stream_end(stream) ? nullptr : unknown_data_text;
  } catch (const qzsdk::stream_error&) {
    // The data ended: a count beyond it or a read past its end.
  }
  return found ? found : unexpected_end_text;
}

}  // namespace pmd
