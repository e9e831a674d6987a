// PMX sections after the bones: morphs and their offsets, display frames, rigid bodies, joints, soft bodies.
#include "formats/common/bounded_read.h"
#include "formats/pmx/pmx_model.h"
#include "formats/pmx/pmx_record_sizes.h"

namespace pmx {

// Reads the sections that follow the bones, each method taking the fields of one record in file
// order. Index widths and the text encoding come from the PmxSetting that PmxModel::Read has
// filled beforehand. PmxMorph::Read picks the offset layout by morph type and passes it to
// read_offsets, while frames, joints and soft bodies read their nested parts themselves. Nested
// lists are bounded by the sizes in record_size, so a field added to or removed from a reader here
// needs the matching change there. Only PmxMorph::Read reports an error by its return value.
void PmxMorphVertexOffset::Read(qzsdk::stream_interface* stream, PmxSetting* setting) {
  vertex_index = ReadIndex(stream, setting, IndexKind::vertex);
  stream->read_vec3(offset);
}

void PmxMorphUVOffset::Read(qzsdk::stream_interface* stream, PmxSetting* setting) {
  vertex_index = ReadIndex(stream, setting, IndexKind::vertex);
  read_floats(stream, offset, 4);
}

// The rotation is stored as x, y, z, w. With the translation it makes the 12 + 16 = 28 bytes that
// bone_offset_min adds to the index.
void PmxMorphBoneOffset::Read(qzsdk::stream_interface* stream, PmxSetting* setting) {
  bone_index = ReadIndex(stream, setting, IndexKind::bone);
  stream->read_vec3(translation);
  rotation.x = read_f32(stream);
  rotation.y = read_f32(stream);
  rotation.z = read_f32(stream);
  rotation.w = read_f32(stream);
}

// The floats add up to 4 + 3 + 1 + 3 + 4 + 1 + 4 + 4 + 4 = 28, so with a one-byte material index
// the record takes 1 + 1 + 112 = 114 bytes.
void PmxMorphMaterialOffset::Read(qzsdk::stream_interface* stream, PmxSetting* setting) {
  material_index = ReadIndex(stream, setting, IndexKind::material);
  operation = read_u8(stream);
  read_floats(stream, diffuse, 4);
  read_floats(stream, specular, 3);
  specularity = read_f32(stream);
  read_floats(stream, ambient, 3);
  read_floats(stream, edge_color, 4);
  edge_size = read_f32(stream);
  read_floats(stream, texture_coefficient, 4);
  read_floats(stream, sphere_coefficient, 4);
  read_floats(stream, toon_coefficient, 4);
}

void PmxMorphGroupOffset::Read(qzsdk::stream_interface* stream, PmxSetting* setting) {
  morph_index = ReadIndex(stream, setting, IndexKind::morph);
  weight = read_f32(stream);
}

// Same layout as a group offset, but kept as its own type so that the two morph kinds fill
// separate vectors.
void PmxMorphFlipOffset::Read(qzsdk::stream_interface* stream, PmxSetting* setting) {
  morph_index = ReadIndex(stream, setting, IndexKind::morph);
  weight = read_f32(stream);
}

void PmxMorphImpulseOffset::Read(qzsdk::stream_interface* stream, PmxSetting* setting) {
  rigid_index = ReadIndex(stream, setting, IndexKind::rigid);
  local = read_u8(stream);
  stream->read_vec3(velocity);
  stream->read_vec3(torque);
}

namespace {

// Serves every offset kind by calling Read through the base PmxMorphOffset, so a new kind must
// derive from it and override Read there. An offset has no error text of its own; only the stream
// can fail.
template <class Offset>
void read_offsets(qzsdk::stream_interface* stream, PmxSetting* setting, std::vector<Offset>& out,
                  std::int32_t count, std::int64_t smallest) {
  read_records(stream, out, count, smallest, [&](Offset& offset) {
    PmxMorphOffset& any = offset;
    any.Read(stream, setting);
  });
}

}  // namespace

// Fills the one vector that belongs to the morph's type and returns null, or returns
// morph_type_error_text for an unknown type.
const char* PmxMorph::Read(qzsdk::stream_interface* stream, PmxSetting* setting) {
  name = ReadString(stream, setting->encoding);
  e_name = ReadString(stream, setting->encoding);
  category = read_u8(stream);
  type = read_u8(stream);
  // Stored before the type is looked at, because PmxModel::Read needs it when the type is unknown:
  // an unknown morph with 0 offsets is passed over, one with 3 ends the reading.
  offset_number = read_i32(stream);
  switch (morph_type()) {
    case PmxMorphType::group:
      read_offsets(stream, setting, group_offsets, offset_number, record_size::group_offset_min(*setting));
      break;
    case PmxMorphType::vertex:
      read_offsets(stream, setting, vertex_offsets, offset_number, record_size::vertex_offset_min(*setting));
      break;
    case PmxMorphType::bone:
      read_offsets(stream, setting, bone_offsets, offset_number, record_size::bone_offset_min(*setting));
      break;
    // The five UV kinds share one layout and one vector; only type tells afterwards which UV set
    // the offsets belong to.
    case PmxMorphType::uv:
    case PmxMorphType::additional_uv1:
    case PmxMorphType::additional_uv2:
    case PmxMorphType::additional_uv3:
    case PmxMorphType::additional_uv4:
      read_offsets(stream, setting, uv_offsets, offset_number, record_size::uv_offset_min(*setting));
      break;
    case PmxMorphType::material:
      read_offsets(stream, setting, material_offsets, offset_number, record_size::material_offset_min(*setting));
      break;
    case PmxMorphType::flip:
      read_offsets(stream, setting, flip_offsets, offset_number, record_size::flip_offset_min(*setting));
      break;
    case PmxMorphType::impulse:
      read_offsets(stream, setting, impulse_offsets, offset_number, record_size::impulse_offset_min(*setting));
      break;
    default:
      // No offset has been consumed here, so the stream still stands right after the count.
      return morph_type_error_text;
  }
  return nullptr;
}

void PmxFrameElement::Read(qzsdk::stream_interface* stream, PmxSetting* setting) {
  element_target = read_u8(stream);
  // The target must be read first, as it picks the index width: with two-byte bone and one-byte
  // morph indices, target 0 takes two more bytes and any other value one.
  index = ReadIndex(stream, setting, element_target == 0 ? IndexKind::bone : IndexKind::morph);
}

void PmxFrame::Read(qzsdk::stream_interface* stream, PmxSetting* setting) {
  name = ReadString(stream, setting->encoding);
  e_name = ReadString(stream, setting->encoding);
  frame_flag = read_u8(stream);
  // The bound uses the narrower of the two index kinds, since the elements may be mixed: with the
  // widths 2 and 1 it is 1 + 1 = 2 bytes.
  read_records(stream, elements, read_i32(stream), record_size::frame_element_min(*setting),
               [&](PmxFrameElement& element) { element.Read(stream, setting); });
}

// Everything after the texts has a fixed length for given settings. With empty texts and one-byte
// bone indices the record takes 8 + 1 + 1 + 2 + 1 + 36 + 20 + 1 = 70 bytes.
void PmxRigidBody::Read(qzsdk::stream_interface* stream, PmxSetting* setting) {
  name = ReadString(stream, setting->encoding);
  e_name = ReadString(stream, setting->encoding);
  target_bone = ReadIndex(stream, setting, IndexKind::bone);
  group_index = read_u8(stream);
  mask = read_u16(stream);
  shape = read_u8(stream);
  stream->read_vec3(size);
  stream->read_vec3(position);
  stream->read_vec3(orientation);
  weight = read_f32(stream);
  l_damp = read_f32(stream);
  a_damp = read_f32(stream);
  restitution = read_f32(stream);
  friction = read_f32(stream);
  rigid_type = read_u8(stream);
}

void PmxJointParam::Read(qzsdk::stream_interface* stream, PmxSetting* setting) {
  rigid_body_a = ReadIndex(stream, setting, IndexKind::rigid);
  rigid_body_b = ReadIndex(stream, setting, IndexKind::rigid);
  // The list is in file order, eight vectors of 12 bytes, the 96 in joint_min. Swapping two
  // entries would still read in step but put the values in the wrong members.
  for (qz::vec3* v : {&position, &orientation, &move_limit_lower, &move_limit_upper, &rotation_limit_lower,
                      &rotation_limit_upper, &spring_move, &spring_rotation}) {
    stream->read_vec3(*v);
  }
}

void PmxJoint::Read(qzsdk::stream_interface* stream, PmxSetting* setting) {
  name = ReadString(stream, setting->encoding);
  e_name = ReadString(stream, setting->encoding);
  type = read_u8(stream);
  // The parameters have the same layout whatever the type, so an unfamiliar type does not put the
  // stream out of step.
  param.Read(stream, setting);
}

void PmxAnchorRigidBody::Read(qzsdk::stream_interface* stream, PmxSetting* setting) {
  related_rigid_body = ReadIndex(stream, setting, IndexKind::rigid);
  related_vertex = ReadIndex(stream, setting, IndexKind::vertex);
  // Any nonzero byte counts as true.
  is_near = read_u8(stream) != 0;
}

void PmxSoftBody::Read(qzsdk::stream_interface* stream, PmxSetting* setting) {
  name = ReadString(stream, setting->encoding);
  e_name = ReadString(stream, setting->encoding);
  shape_type = read_u8(stream);
  material_index = ReadIndex(stream, setting, IndexKind::material);
  group = read_u8(stream);
  mask = read_u16(stream);
  flag = read_u8(stream);
  blink_distance = read_i32(stream);
  cluster_count = read_i32(stream);
  mass = read_f32(stream);
  collision_margin = read_f32(stream);
  aero_model = read_i32(stream);
  // Eighteen floats, 72 bytes, assigned in file order; the order of this list is the format, not a
  // matter of style.
  for (float* f : {&VCF, &DP, &DG, &LF, &PR, &VC, &DF, &MT, &CHR, &KHR, &SHR, &AHR, &SRHR_CL, &SKHR_CL, &SSHR_CL,
                   &SR_SPLT_CL, &SK_SPLT_CL, &SS_SPLT_CL}) {
    *f = read_f32(stream);
  }
  for (std::int32_t* n : {&V_IT, &P_IT, &D_IT, &C_IT}) *n = read_i32(stream);
  for (float* f : {&LST, &AST, &VST}) *f = read_f32(stream);
  // The anchors come before the pins, each list with its own count in front. Both counts are
  // present even when zero, hence the 8 bytes at the end of soft_body_min.
  read_records(stream, anchors, read_i32(stream), record_size::anchor_min(*setting),
               [&](PmxAnchorRigidBody& anchor) { anchor.Read(stream, setting); });
  // A pin is a bare vertex index without a record type, so the lambda stores it directly; with
  // two-byte vertex indices each pin takes 2 bytes.
  read_records(stream, pins, read_i32(stream), record_size::pin_min(*setting),
               [&](std::int32_t& pin) { pin = ReadIndex(stream, setting, IndexKind::vertex); });
}

}  // namespace pmx
