// PMX reader: the version, the setting block, the model texts, vertices, faces, textures, materials, bones,
// and the order in which the whole file is read.
#include <cstring>
#include <limits>
#include <utility>

#include "formats/common/bounded_read.h"
#include "formats/pmx/pmx_model.h"
#include "formats/pmx/pmx_record_sizes.h"

namespace pmx {

// Loads a PMX model from a stream, field by field in the order the file stores it. PmxModel::Read
// drives the rest: it checks the version, then reads the setting block, whose text encoding and
// index sizes steer the later reads and so must be known first. Lists go through read_records,
// which gets a count from the stream and the smallest size of one record. PmxSetting::Read returns
// true for a bad block; the vertex, mesh and model reads return an error text, or null on success.
// Running out of data surfaces as a stream_error, which PmxModel::Read turns into an error text.
bool PmxSetting::Read(qzsdk::stream_interface* stream) {
  const std::uint8_t count = read_u8(stream);
  if (count < 8) return true;
  encoding = read_u8(stream);
  additional_uv = read_u8(stream);
  if (additional_uv > 4) return true;
  std::uint8_t* const sizes[] = {&vertex_index_size, &texture_index_size, &material_index_size,
                                 &bone_index_size,   &morph_index_size,   &rigid_index_size};
  // A bad size does not end the loop, so all six sizes are read and stored before the block is
  // refused.
  bool bad = false;
  for (std::uint8_t* size : sizes) {
    *size = read_u8(stream);
    if (*size != 1 && *size != 2 && *size != 4) bad = true;
  }
  if (bad) return true;
  // Settings past the eighth are skipped to keep the stream in step: a count of 10 drops two more
  // bytes.
  for (int i = 8; i < count; ++i) read_u8(stream);
  return false;
}

// Returns null, or weight_type_error_text when the skinning type is unknown; the stream then
// stands just after the type byte.
const char* PmxVertex::Read(qzsdk::stream_interface* stream, PmxSetting* setting) {
  stream->read_vec3(pos);
  stream->read_vec3(normal);
  read_floats(stream, uv, 2);
  uva.resize(setting->additional_uv);
  for (float4& extra : uva) {
    extra.x = read_f32(stream);
    extra.y = read_f32(stream);
    extra.z = read_f32(stream);
    extra.w = read_f32(stream);
  }
  skinning_type = read_u8(stream);
  // Sizes bone_index to the number of bones the type uses, so its length tells later code how many
  // bones there are.
  auto read_bones = [&](int n) {
    bone_index.resize(static_cast<std::size_t>(n));
    for (std::int32_t& bone : bone_index) bone = ReadIndex(stream, setting, IndexKind::bone);
  };
  switch (weight_type()) {
    case PmxWeightType::bdef1:
      read_bones(1);
      break;
    case PmxWeightType::bdef2:
      read_bones(2);
      // Two bones share one stored weight, so the vector holds a single entry here, against four
      // for BDEF4 and QDEF. BDEF1 stores none.
      weight.assign(1, read_f32(stream));
      break;
    case PmxWeightType::bdef4:
    case PmxWeightType::qdef:
      read_bones(4);
      weight.resize(4);
      read_floats(stream, weight.data(), 4);
      break;
    case PmxWeightType::sdef:
      read_bones(2);
      weight.assign(1, read_f32(stream));
      sdef.resize(3);
      for (qz::vec3& v : sdef) stream->read_vec3(v);
      break;
    default:
      // The record's length depends on the type; past an unknown one nothing can be read in step.
      return weight_type_error_text;
  }
  edge_scale = read_f32(stream);
  return nullptr;
}

namespace {

// Face indices, taken in whole words where the index is narrower than one, and checked against the vertex
// count. Returns face_index_error_text when an index is out of range; every index is read either way.
const char* read_face_indices(qzsdk::stream_interface* stream, const PmxSetting& setting,
                              std::vector<std::int32_t>& indices, std::size_t vertex_count) {
  const std::int32_t count = read_i32(stream);
  const std::uint8_t size = setting.vertex_index_size;
  // The count must pass this check before the vector is sized by it; otherwise a damaged count
  // could ask for a huge allocation.
  require_fits(stream, count, record_size::face_index_min(setting));
  const auto n = static_cast<std::size_t>(count);
  indices.assign(n, 0);
  std::size_t i = 0;
  try {
    if (size == 4) {
      for (; i < n; ++i) {
        // Held in 64 bits so that negating -2147483648 gives 2147483648 instead of overflowing.
        std::int64_t value = read_i32(stream);
        // A negative index is stored as its absolute value; -2147483648 has none in int32 and stays out of range.
        if (value < 0) value = -value;
        indices[i] = value <= std::numeric_limits<std::int32_t>::max() ? static_cast<std::int32_t>(value)
                                                                       : std::numeric_limits<std::int32_t>::min();
      }
    } else if (size == 2) {
      // The lower half of the word is the earlier index: 0x00050003 gives 3, then 5. The word is
      // unsigned so that the shift brings in zeros and 0xFFFF stays 65535. Testing i + 2 <= n
      // avoids the wrap that n - 2 would have for n below 2.
      for (; i + 2 <= n; i += 2) {
        const auto word = static_cast<std::uint32_t>(read_i32(stream));
        indices[i] = static_cast<std::int32_t>(word & 0xFFFF);
        indices[i + 1] = static_cast<std::int32_t>(word >> 16);
      }
      // An odd count leaves one index, read alone so that no byte of the next section is taken. If
      // the read throws, i has not moved yet, since the right side of an assignment is evaluated
      // first.
      if (i < n) indices[i++] = read_u16(stream);
    } else if (size == 1) {
      // Four indices per word, lowest byte first: 0x04030201 gives 1, 2, 3, 4. With 7 indices, one
      // word is read here and three single bytes below.
      for (; i + 4 <= n; i += 4) {
        const auto word = static_cast<std::uint32_t>(read_i32(stream));
        for (std::size_t k = 0; k < 4; ++k) indices[i + k] = static_cast<std::int32_t>((word >> (8 * k)) & 0xFF);
      }
      for (; i < n; ++i) indices[i] = read_u8(stream);
    } else {
      i = n;  // an index of unknown size reads as 0 and takes no byte
    }
  } catch (...) {
    // i counts the indices really read, so this cuts off the zeros that assign put in for the
    // rest.
    indices.resize(i);
    throw;
  }
  // Checked only after the whole list is read, so the stream already stands at the textures and
  // PmxModel::Read can go on. With 3 vertices, index 2 passes and 3 fails.
  for (const std::int32_t index : indices) {
    if (index < 0 || static_cast<std::size_t>(index) >= vertex_count) return face_index_error_text;
  }
  return nullptr;
}

}  // namespace

const char* PmxMeshs::Read(qzsdk::stream_interface* stream, PmxSetting& setting) {
  name = ReadString(stream, setting.encoding);
  e_name = ReadString(stream, setting.encoding);
  comment = ReadString(stream, setting.encoding);
  e_comment = ReadString(stream, setting.encoding);
  // The count is the only argument that reads the stream, so the order in which arguments are
  // evaluated does not matter. With one-byte bone indices and no additional UVs the smallest
  // vertex is 32 + 1 + 1 + 4 = 38 bytes.
  const char* error = read_records(stream, vertices, read_i32(stream), record_size::vertex_min(setting),
                                   [&](PmxVertex& v) { return v.Read(stream, &setting); });
  // After an unknown weight type the position of the face list is not known, so it is not
  // attempted.
  if (error) return error;
  return read_face_indices(stream, setting, indices, vertices.size());
}

// Each copy holds its own reference to the image, given back by its destructor.
PmxImage::PmxImage(const PmxImage& other) : image(other.image), name(other.name) {
  if (image) image->AddRef();
}

// Takes over the reference without AddRef; the source is left null so that its destructor does not
// release it too.
PmxImage::PmxImage(PmxImage&& other) noexcept
    : image(std::exchange(other.image, nullptr)), name(std::move(other.name)) {}

// The parameter is already a copy or a moved value, so swapping is enough: the old image leaves
// with it and is released when it is destroyed. Self-assignment works the same way.
PmxImage& PmxImage::operator=(PmxImage other) noexcept {
  std::swap(image, other.image);
  std::swap(name, other.name);
  return *this;
}

PmxImage::~PmxImage() {
  if (image) image->Release();
}

// Only the file name comes from the stream; image is left untouched.
void PmxImage::Read(qzsdk::stream_interface* stream, PmxSetting* setting) {
  name = ReadString(stream, setting->encoding);
}

void PmxMaterial::Read(qzsdk::stream_interface* stream, PmxSetting* setting) {
  name = ReadString(stream, setting->encoding);
  e_name = ReadString(stream, setting->encoding);
  read_floats(stream, diffuse, 3);
  alpha = read_f32(stream);
  read_floats(stream, specular, 3);
  specularity = read_f32(stream);
  read_floats(stream, ambient, 3);
  flag = read_u8(stream);
  read_floats(stream, edge_color, 4);
  edge_size = read_f32(stream);
  texture_index = ReadIndex(stream, setting, IndexKind::texture);
  sphere_index = ReadIndex(stream, setting, IndexKind::texture);
  sphere_mode = read_u8(stream);
  toon_flag = read_u8(stream);
  // A shared toon is a single signed byte, so 0xFF becomes -1; otherwise the toon is an index into
  // the textures, as wide as the settings say.
  toon_index = toon_flag != 0 ? std::int32_t{static_cast<std::int8_t>(read_u8(stream))}
                              : ReadIndex(stream, setting, IndexKind::texture);
  memo = ReadString(stream, setting->encoding);
  face_index_count = read_i32(stream);
}

void PmxIkLink::Read(qzsdk::stream_interface* stream, PmxSetting* setting) {
  target = ReadIndex(stream, setting, IndexKind::bone);
  angle_lock = read_u8(stream);
  // Any value other than 1 means that no limits follow, which is why ik_link_min counts just the
  // index and this byte.
  if (angle_lock == 1) {
    stream->read_vec3(max_radian);
    stream->read_vec3(min_radian);
  }
}

void PmxBone::Read(qzsdk::stream_interface* stream, PmxSetting* setting) {
  name = ReadString(stream, setting->encoding);
  e_name = ReadString(stream, setting->encoding);
  stream->read_vec3(pos);
  parent = ReadIndex(stream, setting, IndexKind::bone);
  level = read_i32(stream);
  // The flag decides which of the blocks below are present. They must be tested in this order, and
  // a field whose bit is clear keeps its earlier value.
  flag = read_u16(stream);
  if (flag & bone_flag::tail_is_bone) {
    son_target_index = ReadIndex(stream, setting, IndexKind::bone);
  } else {
    son_target_index = -1;
    stream->read_vec3(son_direction);
  }
  // Rotation and translation share one parent and weight, so the pair is read once even when both
  // bits are set.
  if (flag & (bone_flag::inherits_rotation | bone_flag::inherits_translation)) {
    grant_parent_index = ReadIndex(stream, setting, IndexKind::bone);
    grant_weight = read_f32(stream);
  }
  if (flag & bone_flag::fixed_axis) stream->read_vec3(lock_axis);
  if (flag & bone_flag::local_axes) {
    stream->read_vec3(local_x_axis);
    stream->read_vec3(local_z_axis);
  }
  if (flag & bone_flag::outer_parent) outer_parent_key = read_i32(stream);
  if (flag & bone_flag::ik) {
    ik_target = ReadIndex(stream, setting, IndexKind::bone);
    ik_loop = read_i32(stream);
    ik_angle_limit = read_f32(stream);
    read_records(stream, ik_links, read_i32(stream), record_size::ik_link_min(*setting),
                 [&](PmxIkLink& link) { link.Read(stream, setting); });
  }
}

const char* PmxModel::Read(qzsdk::stream_interface* stream) {
  // A face index out of range does not stop reading; it is reported in place of any later error.
  const char* face_error = nullptr;
  try {
    version = read_f32(stream);
    std::uint32_t bits = 0;
    // The bits are compared because 2.1 has no exact float: version == 2.1 would compare with a
    // double and fail.
    std::memcpy(&bits, &version, sizeof bits);
    if (bits != 0x40000000u && bits != 0x40066666u) return invalid_version_text;  // 2.0 and 2.1 exactly
    if (setting.Read(stream)) return setting_error_text;

    const char* error = meshs.Read(stream, setting);
    // Compares pointers, not characters, so the vertex reader must return this very constant. Any
    // other result is null or the face error, after which reading continues.
    if (error == weight_type_error_text) return error;
    face_error = error;

    PmxSetting* s = &setting;
    read_records(stream, images, read_i32(stream), record_size::image_min,
                 [&](PmxImage& image) { image.Read(stream, s); });
    read_records(stream, materials, read_i32(stream), record_size::material_min(setting),
                 [&](PmxMaterial& material) { material.Read(stream, s); });
    read_records(stream, bones, read_i32(stream), record_size::bone_min(setting),
                 [&](PmxBone& bone) { bone.Read(stream, s); });
    // A morph of unknown type leaves its offsets in the stream: with any offsets, what follows would be read
    // out of step, so reading stops; with none, the next morph starts where it should.
    error = read_records(stream, morphs, read_i32(stream), record_size::morph_min, [&](PmxMorph& morph) {
      const char* morph_error = morph.Read(stream, s);
      return morph_error && morph.offset_number > 0 ? morph_error : nullptr;
    });
    // Sections read before the stop stay in the model; nothing is rolled back.
    if (error) return face_error ? face_error : error;
    read_records(stream, frames, read_i32(stream), record_size::frame_min,
                 [&](PmxFrame& frame) { frame.Read(stream, s); });
    read_records(stream, rigid_bodies, read_i32(stream), record_size::rigid_body_min(setting),
                 [&](PmxRigidBody& body) { body.Read(stream, s); });
    read_records(stream, joints, read_i32(stream), record_size::joint_min(setting),
                 [&](PmxJoint& joint) { joint.Read(stream, s); });
    // Soft bodies are optional: data that ends after the joints is complete. The end of the stream
    // decides this, not the version.
    if (!is_stream_end(stream)) {
      read_records(stream, soft_bodies, read_i32(stream), record_size::soft_body_min(setting),
                   [&](PmxSoftBody& body) { body.Read(stream, s); });
    }
  } catch (const qzsdk::stream_error&) {
    // The data ended: a count or text length beyond it, or a read past its end.
    return face_error ? face_error : data_size_error_text;
  }
  // A face error can be returned here although every section has been loaded.
  return face_error;
}

}  // namespace pmx
