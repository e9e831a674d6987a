/*
 * Turns a PMX model record into file bytes and builds the records to feed it. write drives one
 * PmxBytes object through the sections in file order, and each record method appends to the same
 * buffer. The model's setting is handed to that object at construction and governs text encoding,
 * index widths and the number of extra UVs, so it has to suit the data before writing starts. The
 * two model builders draw their floats from a shared running counter and keep their cross
 * references in range by taking indices modulo the list sizes.
 */
#include "tests/support/pmx_writer.h"

#include <algorithm>

namespace pmx_writer {

namespace {

// Decodes UTF-8 leniently: a byte that starts no valid sequence stands for itself.
std::vector<std::uint32_t> code_points(std::string_view utf8) {
  // The top bits of the lead byte give the number of continuation bytes, and the sequence counts
  // as whole when all of them lie inside the text and start with bits 10. A sequence cut off at
  // the end therefore falls back to single bytes, and the loop still advances by at least one.
  std::vector<std::uint32_t> out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<std::uint8_t>(utf8[i]);
    const int extra = (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : 0;
    bool whole = extra > 0 && i + static_cast<std::size_t>(extra) < utf8.size();
    for (int k = 1; whole && k <= extra; ++k) whole = (static_cast<std::uint8_t>(utf8[i + k]) & 0xC0) == 0x80;
    if (!whole) {
      out.push_back(b);
      ++i;
      continue;
    }
    // The mask drops the length bits of the lead byte, then each continuation byte adds six bits.
    // For C3 A9, extra is 1, so 0xC3 & 0x1F is 3, and (3 << 6) | 0x29 gives 0xE9.
    std::uint32_t cp = b & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) cp = (cp << 6) | (static_cast<std::uint8_t>(utf8[i + k]) & 0x3F);
    out.push_back(cp);
    i += static_cast<std::size_t>(extra) + 1;
  }
  return out;
}

// Looks up the width in bytes that the setting gives to this kind of index. A kind outside the
// listed ones yields 0, which makes PmxBytes::index write nothing.
std::uint8_t index_size(const pmx::PmxSetting& s, pmx::IndexKind kind) {
  switch (kind) {
    case pmx::IndexKind::vertex:
      return s.vertex_index_size;
    case pmx::IndexKind::texture:
      return s.texture_index_size;
    case pmx::IndexKind::material:
      return s.material_index_size;
    case pmx::IndexKind::bone:
      return s.bone_index_size;
    case pmx::IndexKind::morph:
      return s.morph_index_size;
    case pmx::IndexKind::rigid:
      return s.rigid_index_size;
  }
  return 0;
}

// Reads past the end as a zero-initialized value. The vertex layout has a fixed number of entries
// per skinning type, so a record with short lists still produces a full-length vertex.
template <class T>
T at(const std::vector<T>& v, std::size_t i) {
  return i < v.size() ? v[i] : T{};
}

}  // namespace

// Converts through code points and emits each 16-bit unit low byte first, with no byte order mark
// and no terminator.
std::vector<std::uint8_t> utf16le(std::string_view utf8) {
  std::vector<std::uint8_t> out;
  auto unit = [&out](std::uint32_t u) {
    out.push_back(static_cast<std::uint8_t>(u & 0xFF));
    out.push_back(static_cast<std::uint8_t>(u >> 8));
  };
  for (const std::uint32_t cp : code_points(utf8)) {
    // Code points above 0xFFFF need a surrogate pair. U+1F600 minus 0x10000 is 0xF600; its upper
    // bits give 0xD83D and its low ten bits 0xDE00, so the bytes are 3D D8 00 DE.
    if (cp >= 0x10000) {
      unit(0xD800 + ((cp - 0x10000) >> 10));
      unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      unit(cp);
    }
  }
  return out;
}

PmxBytes& PmxBytes::u8(std::uint8_t value) {
  out_.u8(value);
  return *this;
}
PmxBytes& PmxBytes::u16(std::uint16_t value) {
  out_.u16(value);
  return *this;
}
PmxBytes& PmxBytes::i32(std::int32_t value) {
  out_.i32(value);
  return *this;
}
PmxBytes& PmxBytes::f32(float value) {
  out_.f32(value);
  return *this;
}
PmxBytes& PmxBytes::vec3(const qz::vec3& value) {
  out_.vec3(value);
  return *this;
}
PmxBytes& PmxBytes::raw(std::span<const std::uint8_t> bytes) {
  out_.raw(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  return *this;
}

// The length prefix counts bytes, not characters: one kana takes a length of 2 in UTF-16 and 3 in
// UTF-8. Taking ready-made bytes lets a caller store text that is not valid in the chosen
// encoding.
PmxBytes& PmxBytes::text_bytes(std::span<const std::uint8_t> bytes) {
  return i32(static_cast<std::int32_t>(bytes.size())).raw(bytes);
}

// Encoding 0 converts to UTF-16LE; any other value passes the given bytes through unchanged.
PmxBytes& PmxBytes::text(std::string_view utf8) {
  if (setting_.encoding == 0) return text_bytes(utf16le(utf8));
  return text_bytes(std::span(reinterpret_cast<const std::uint8_t*>(utf8.data()), utf8.size()));
}

// Writes the low bytes of the value at the width set for its kind. Going through unsigned makes -1
// come out as all ones: FF in one byte, FF FF in two. A value too large for the width is cut, so
// 300 in one byte becomes 0x2C. Widths other than 1, 2 and 4 write nothing, which shifts
// everything after them.
PmxBytes& PmxBytes::index(pmx::IndexKind kind, std::int32_t value) {
  const auto u = static_cast<std::uint32_t>(value);
  switch (index_size(setting_, kind)) {
    case 1:
      return u8(static_cast<std::uint8_t>(u));
    case 2:
      return u16(static_cast<std::uint16_t>(u));
    case 4:
      return i32(value);
    default:
      return *this;
  }
}

// The leading byte counts the eight known settings plus the extra ones, so a reader can step over
// bytes it does not know. It is a single byte, so it matches the block for at most 247 extra
// bytes.
PmxBytes& PmxBytes::setting_block(std::span<const std::uint8_t> extra) {
  const pmx::PmxSetting& s = setting_;
  u8(static_cast<std::uint8_t>(8 + extra.size()));
  for (std::uint8_t b : {s.encoding, s.additional_uv, s.vertex_index_size, s.texture_index_size,
                         s.material_index_size, s.bone_index_size, s.morph_index_size, s.rigid_index_size}) {
    u8(b);
  }
  return raw(extra);
}

// The layout follows the setting and skinning_type, not the lengths of the vertex's own lists:
// surplus entries are dropped and missing ones written as zero.
PmxBytes& PmxBytes::vertex(const pmx::PmxVertex& v) {
  using pmx::IndexKind;
  vec3(v.pos).vec3(v.normal).f32(v.uv[0]).f32(v.uv[1]);
  // The count comes from the setting because the vertex itself stores none; a reader has to take
  // it from the header.
  for (std::size_t i = 0; i < setting_.additional_uv; ++i) {
    const pmx::PmxVertex::float4 extra = at(v.uva, i);
    f32(extra.x).f32(extra.y).f32(extra.z).f32(extra.w);
  }
  u8(v.skinning_type);
  auto bones = [&](std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) index(IndexKind::bone, at(v.bone_index, i));
  };
  // Type 0 stores one bone and no weight. Types 1 and 3 store two bones and a single weight, with
  // three more vectors for type 3. Types 2 and 4 share a layout of four bones and four weights.
  switch (v.skinning_type) {
    case 0:
      bones(1);
      break;
    case 1:
      bones(2);
      f32(at(v.weight, 0));
      break;
    case 2:
    case 4:
      bones(4);
      for (std::size_t i = 0; i < 4; ++i) f32(at(v.weight, i));
      break;
    case 3:
      bones(2);
      f32(at(v.weight, 0));
      for (std::size_t i = 0; i < 3; ++i) vec3(at(v.sdef, i));
      break;
    default:
      return *this;  // the record ends after an unknown type
  }
  return f32(v.edge_scale);
}

// Field order is the file layout, so the float groups can't be merged or moved. Both texture
// references may be -1 for none.
PmxBytes& PmxBytes::material(const pmx::PmxMaterial& m) {
  using pmx::IndexKind;
  text(m.name).text(m.e_name);
  for (float f : m.diffuse) f32(f);
  f32(m.alpha);
  for (float f : m.specular) f32(f);
  f32(m.specularity);
  for (float f : m.ambient) f32(f);
  u8(m.flag);
  for (float f : m.edge_color) f32(f);
  f32(m.edge_size);
  index(IndexKind::texture, m.texture_index).index(IndexKind::texture, m.sphere_index);
  u8(m.sphere_mode).u8(m.toon_flag);
  // The flag changes the width of the next field: nonzero means one byte whatever the index sizes
  // are, zero means a texture index of the configured width. With 4-byte texture indices the two
  // forms differ by three bytes.
  if (m.toon_flag != 0) {
    u8(static_cast<std::uint8_t>(m.toon_index));
  } else {
    index(IndexKind::texture, m.toon_index);
  }
  return text(m.memo).i32(m.face_index_count);
}

// The two limit vectors are present when angle_lock is exactly 1; any other value ends the link
// after that byte.
PmxBytes& PmxBytes::ik_link(const pmx::PmxIkLink& link) {
  index(pmx::IndexKind::bone, link.target).u8(link.angle_lock);
  if (link.angle_lock == 1) vec3(link.max_radian).vec3(link.min_radian);
  return *this;
}

// The flag word is written before the optional blocks because its bits tell a reader which of them
// follow. The blocks come in a fixed order that is not the order of the bits: the IK block, bit
// 0x0020, is last. A field whose bit is clear is not written, even if the record holds a value.
PmxBytes& PmxBytes::bone(const pmx::PmxBone& b) {
  using pmx::IndexKind;
  text(b.name).text(b.e_name).vec3(b.pos).index(IndexKind::bone, b.parent).i32(b.level).u16(b.flag);
  // This bit chooses between two forms of the same field, a bone index or a 12-byte offset, so one
  // of them is present in every bone.
  if (b.flag & 0x0001) {
    index(IndexKind::bone, b.son_target_index);
  } else {
    vec3(b.son_direction);
  }
  // Either of the two bits brings in the block, and it is written once when both are set.
  if (b.flag & 0x0300) index(IndexKind::bone, b.grant_parent_index).f32(b.grant_weight);
  if (b.flag & 0x0400) vec3(b.lock_axis);
  if (b.flag & 0x0800) vec3(b.local_x_axis).vec3(b.local_z_axis);
  if (b.flag & 0x2000) i32(b.outer_parent_key);
  if (b.flag & 0x0020) {
    index(IndexKind::bone, b.ik_target).i32(b.ik_loop).f32(b.ik_angle_limit);
    i32(static_cast<std::int32_t>(b.ik_links.size()));
    for (const pmx::PmxIkLink& link : b.ik_links) ik_link(link);
  }
  return *this;
}

// The entry count is taken from the list that belongs to the type, so entries in other lists are
// ignored and offset_number has no effect for types 0 to 10.
PmxBytes& PmxBytes::morph(const pmx::PmxMorph& m) {
  using pmx::IndexKind;
  text(m.name).text(m.e_name).u8(m.category).u8(m.type);
  auto count = [this](std::size_t n) { i32(static_cast<std::int32_t>(n)); };
  switch (m.type) {
    case 0:
      count(m.group_offsets.size());
      for (const auto& o : m.group_offsets) index(IndexKind::morph, o.morph_index).f32(o.weight);
      break;
    case 1:
      count(m.vertex_offsets.size());
      for (const auto& o : m.vertex_offsets) index(IndexKind::vertex, o.vertex_index).vec3(o.offset);
      break;
    case 2:
      count(m.bone_offsets.size());
      for (const auto& o : m.bone_offsets) {
        index(IndexKind::bone, o.bone_index).vec3(o.translation);
        f32(o.rotation.x).f32(o.rotation.y).f32(o.rotation.z).f32(o.rotation.w);
      }
      break;
    // These five types share one list and one layout of a vertex index and its float values; the
    // type byte alone tells them apart.
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
      count(m.uv_offsets.size());
      for (const auto& o : m.uv_offsets) {
        index(IndexKind::vertex, o.vertex_index);
        for (float f : o.offset) f32(f);
      }
      break;
    case 8:
      count(m.material_offsets.size());
      for (const auto& o : m.material_offsets) {
        index(IndexKind::material, o.material_index).u8(o.operation);
        for (float f : o.diffuse) f32(f);
        for (float f : o.specular) f32(f);
        f32(o.specularity);
        for (float f : o.ambient) f32(f);
        for (float f : o.edge_color) f32(f);
        f32(o.edge_size);
        for (float f : o.texture_coefficient) f32(f);
        for (float f : o.sphere_coefficient) f32(f);
        for (float f : o.toon_coefficient) f32(f);
      }
      break;
    case 9:
      count(m.flip_offsets.size());
      for (const auto& o : m.flip_offsets) index(IndexKind::morph, o.morph_index).f32(o.weight);
      break;
    case 10:
      count(m.impulse_offsets.size());
      for (const auto& o : m.impulse_offsets) {
        index(IndexKind::rigid, o.rigid_index).u8(o.local).vec3(o.velocity).vec3(o.torque);
      }
      break;
    // An unknown type has no entry layout, so the record's own offset_number is written as the
    // count with no entries after it. This lets a test claim any count.
    default:
      i32(m.offset_number);
      break;
  }
  return *this;
}

// Each element picks its index kind by its target byte, so with different bone and morph widths
// the elements of one frame differ in length.
PmxBytes& PmxBytes::frame(const pmx::PmxFrame& f) {
  text(f.name).text(f.e_name).u8(f.frame_flag).i32(static_cast<std::int32_t>(f.elements.size()));
  for (const pmx::PmxFrameElement& e : f.elements) {
    u8(e.element_target).index(e.element_target == 0 ? pmx::IndexKind::bone : pmx::IndexKind::morph, e.index);
  }
  return *this;
}

PmxBytes& PmxBytes::rigid_body(const pmx::PmxRigidBody& r) {
  text(r.name).text(r.e_name).index(pmx::IndexKind::bone, r.target_bone).u8(r.group_index).u16(r.mask);
  u8(r.shape).vec3(r.size).vec3(r.position).vec3(r.orientation);
  return f32(r.weight).f32(r.l_damp).f32(r.a_damp).f32(r.restitution).f32(r.friction).u8(r.rigid_type);
}

// The layout is the same for every joint type. The braced list sets the file order of the eight
// vectors.
PmxBytes& PmxBytes::joint(const pmx::PmxJoint& j) {
  const pmx::PmxJointParam& p = j.param;
  text(j.name).text(j.e_name).u8(j.type);
  index(pmx::IndexKind::rigid, p.rigid_body_a).index(pmx::IndexKind::rigid, p.rigid_body_b);
  for (const qz::vec3& v : {p.position, p.orientation, p.move_limit_lower, p.move_limit_upper,
                            p.rotation_limit_lower, p.rotation_limit_upper, p.spring_move, p.spring_rotation}) {
    vec3(v);
  }
  return *this;
}

// The braced lists hold the coefficients in file order, so reordering one changes the format
// without any compile error. Anchors and pins each carry their own count, and both refer to
// vertices at the vertex index width.
PmxBytes& PmxBytes::soft_body(const pmx::PmxSoftBody& s) {
  using pmx::IndexKind;
  text(s.name).text(s.e_name).u8(s.shape_type).index(IndexKind::material, s.material_index);
  u8(s.group).u16(s.mask).u8(s.flag).i32(s.blink_distance).i32(s.cluster_count).f32(s.mass);
  f32(s.collision_margin).i32(s.aero_model);
  for (float f : {s.VCF, s.DP, s.DG, s.LF, s.PR, s.VC, s.DF, s.MT, s.CHR, s.KHR, s.SHR, s.AHR, s.SRHR_CL,
                  s.SKHR_CL, s.SSHR_CL, s.SR_SPLT_CL, s.SK_SPLT_CL, s.SS_SPLT_CL}) {
    f32(f);
  }
  for (std::int32_t n : {s.V_IT, s.P_IT, s.D_IT, s.C_IT}) i32(n);
  f32(s.LST).f32(s.AST).f32(s.VST);
  i32(static_cast<std::int32_t>(s.anchors.size()));
  for (const pmx::PmxAnchorRigidBody& a : s.anchors) {
    index(IndexKind::rigid, a.related_rigid_body).index(IndexKind::vertex, a.related_vertex).u8(a.is_near ? 1 : 0);
  }
  i32(static_cast<std::int32_t>(s.pins.size()));
  for (std::int32_t pin : s.pins) index(IndexKind::vertex, pin);
  return *this;
}

// Counts are written from the list sizes, so an empty list still leaves a zero count in its place.
// Nothing checks references between lists, which allows files with out-of-range indices.
std::vector<std::uint8_t> write(const pmx::PmxModel& model, const Options& options) {
  PmxBytes w(model.setting);
  if (options.magic) w.u8('P').u8('M').u8('X').u8(' ');
  w.f32(model.version).setting_block(options.extra_settings);
  const pmx::PmxMeshs& m = model.meshs;
  w.text(m.name).text(m.e_name).text(m.comment).text(m.e_comment);
  w.i32(static_cast<std::int32_t>(m.vertices.size()));
  for (const pmx::PmxVertex& v : m.vertices) w.vertex(v);
  // This is the number of indices, three per triangle, and not the number of triangles.
  w.i32(static_cast<std::int32_t>(m.indices.size()));
  for (std::int32_t i : m.indices) w.index(pmx::IndexKind::vertex, i);
  w.i32(static_cast<std::int32_t>(model.images.size()));
  for (const pmx::PmxImage& image : model.images) w.text(image.name);
  // Writes a count and then each record through the given member function. The generic parameters
  // let one lambda serve every record type; the order of the calls below is the section order of
  // the file.
  auto section = [&w](const auto& records, auto write_one) {
    w.i32(static_cast<std::int32_t>(records.size()));
    for (const auto& r : records) (w.*write_one)(r);
  };
  section(model.materials, &PmxBytes::material);
  section(model.bones, &PmxBytes::bone);
  section(model.morphs, &PmxBytes::morph);
  section(model.frames, &PmxBytes::frame);
  section(model.rigid_bodies, &PmxBytes::rigid_body);
  section(model.joints, &PmxBytes::joint);
  // The option decides this, not model.version. When it is off, even the zero count is left out
  // and the file ends after the joints.
  if (options.soft_bodies) section(model.soft_bodies, &PmxBytes::soft_body);
  w.raw(options.trailing);
  return w.take();
}

// Gives all six index kinds the same width; a caller who wants mixed widths changes single fields
// afterwards, as generated_model does for vertices.
pmx::PmxSetting setting(std::uint8_t encoding, std::uint8_t index_size, std::uint8_t additional_uv) {
  pmx::PmxSetting s;
  s.encoding = encoding;
  s.additional_uv = additional_uv;
  s.vertex_index_size = s.texture_index_size = s.material_index_size = index_size;
  s.bone_index_size = s.morph_index_size = s.rigid_index_size = index_size;
  return s;
}

namespace {

// Distinct, exactly representable values, so that a field read into the wrong place shows.
struct Counter {
  // The step is added before the value is returned, so the first value is 0.75. Multiples of 0.25
  // stay exact in a float up to about four million, which allows comparison without a tolerance
  // after a round trip.
  float next = 0.5f;
  float operator()() { return next += 0.25f; }
  qz::vec3 vec() {
    const float x = (*this)(), y = (*this)(), z = (*this)();
    return {x, y, z};
  }
};

// Fills just the lists that PmxBytes::vertex writes for this type, so nothing is lost in a round
// trip. The counter is shared by reference, and bone_count must be positive.
pmx::PmxVertex make_vertex(Counter& c, std::uint8_t type, int bone_count, int uva) {
  pmx::PmxVertex v;
  v.pos = c.vec();
  v.normal = c.vec();
  v.uv[0] = c();
  v.uv[1] = c();
  for (int i = 0; i < uva; ++i) v.uva.push_back({c(), c(), c(), c()});
  v.skinning_type = type;
  const int bones = type == 0 ? 1 : type == 1 || type == 3 ? 2 : 4;
  // uv[0] is a multiple of 0.25, so times 4 it is a whole number that varies between vertices. The
  // first sample vertex has uv[0] = 2.25, giving 9, and 9 % 4 selects bone 1; further bones follow
  // on and wrap.
  for (int i = 0; i < bones; ++i) v.bone_index.push_back((static_cast<int>(v.uv[0] * 4) + i) % bone_count);
  if (type == 1 || type == 3) v.weight = {0.25f};
  // The four weights add up to exactly 1 and are binary fractions; all but two of them differ, so
  // most swaps show.
  if (type == 2 || type == 4) v.weight = {0.125f, 0.25f, 0.375f, 0.25f};
  if (type == 3) v.sdef = {c.vec(), c.vec(), c.vec()};
  v.edge_scale = c();
  return v;
}

// Fills the one list that matches the type. The counts serve as moduli for the references, so each
// count used by the type must be positive when there are offsets.
pmx::PmxMorph make_morph(Counter& c, std::uint8_t type, const std::string& name, int offsets, int vertex_count,
                         int bone_count, int morph_count, int material_count, int rigid_count) {
  pmx::PmxMorph m;
  m.name = name;
  m.e_name = "morph " + std::to_string(type);
  m.category = static_cast<std::uint8_t>(type % 5);
  m.type = type;
  m.offset_number = offsets;
  for (int i = 0; i < offsets; ++i) {
    switch (type) {
      case 0: {
        pmx::PmxMorphGroupOffset o;
        o.morph_index = i % morph_count;
        o.weight = c();
        m.group_offsets.push_back(o);
        break;
      }
      case 1: {
        pmx::PmxMorphVertexOffset o;
        // The stride of 7 spreads the targets over the mesh before wrapping: with 5 vertices the
        // first two offsets hit vertices 0 and 2.
        o.vertex_index = (i * 7) % vertex_count;
        o.offset = c.vec();
        m.vertex_offsets.push_back(o);
        break;
      }
      case 2: {
        pmx::PmxMorphBoneOffset o;
        o.bone_index = i % bone_count;
        o.translation = c.vec();
        o.rotation = {c(), c(), c(), c()};
        m.bone_offsets.push_back(o);
        break;
      }
      case 8: {
        pmx::PmxMorphMaterialOffset o;
        o.material_index = i % material_count;
        o.operation = static_cast<std::uint8_t>(i % 2);
        // These five arrays hold four floats each and become plain pointers in the list, which is
        // why the inner loop has a fixed bound. The three-float arrays are filled separately so as
        // not to run past their end.
        for (float* group :
             {o.diffuse, o.edge_color, o.texture_coefficient, o.sphere_coefficient, o.toon_coefficient}) {
          for (int k = 0; k < 4; ++k) group[k] = c();
        }
        for (int k = 0; k < 3; ++k) o.specular[k] = c();
        for (int k = 0; k < 3; ++k) o.ambient[k] = c();
        o.specularity = c();
        o.edge_size = c();
        m.material_offsets.push_back(o);
        break;
      }
      case 9: {
        pmx::PmxMorphFlipOffset o;
        o.morph_index = i % morph_count;
        o.weight = c();
        m.flip_offsets.push_back(o);
        break;
      }
      case 10: {
        pmx::PmxMorphImpulseOffset o;
        o.rigid_index = i % rigid_count;
        o.local = static_cast<std::uint8_t>(i % 2);
        o.velocity = c.vec();
        o.torque = c.vec();
        m.impulse_offsets.push_back(o);
        break;
      }
      // Types 3 to 7 land here, matching the shared UV case in PmxBytes::morph.
      default: {
        pmx::PmxMorphUVOffset o;
        o.vertex_index = (i * 3) % vertex_count;
        for (float& f : o.offset) f = c();
        m.uv_offsets.push_back(o);
        break;
      }
    }
  }
  return m;
}

pmx::PmxRigidBody make_rigid_body(Counter& c, int i, int bone_count) {
  pmx::PmxRigidBody r;
  r.name = "剛体" + std::to_string(i);
  r.e_name = "rigid" + std::to_string(i);
  // Every third body has no bone, which puts the -1 index into the data: with four bones, bodies
  // 0, 1 and 2 get 0, 1 and -1.
  r.target_bone = i % 3 == 2 ? -1 : i % bone_count;
  r.group_index = static_cast<std::uint8_t>(i % 16);
  r.mask = static_cast<std::uint16_t>(0xFFFF - i);
  r.shape = static_cast<std::uint8_t>(i % 3);
  r.size = c.vec();
  r.position = c.vec();
  r.orientation = c.vec();
  r.weight = c();
  r.l_damp = c();
  r.a_damp = c();
  r.restitution = c();
  r.friction = c();
  r.rigid_type = static_cast<std::uint8_t>(i % 3);
  return r;
}

pmx::PmxJoint make_joint(Counter& c, int i, int rigid_count) {
  pmx::PmxJoint j;
  j.name = "ジョイント" + std::to_string(i);
  j.e_name = "joint" + std::to_string(i);
  j.type = static_cast<std::uint8_t>(i % 7);
  // Links neighbouring bodies and wraps at the end: with three bodies, joint 0 ties 0 to 1 and
  // joint 1 ties 1 to 2. rigid_count must be positive.
  j.param.rigid_body_a = i % rigid_count;
  j.param.rigid_body_b = (i + 1) % rigid_count;
  for (qz::vec3* v : {&j.param.position, &j.param.orientation, &j.param.move_limit_lower,
                      &j.param.move_limit_upper, &j.param.rotation_limit_lower, &j.param.rotation_limit_upper,
                      &j.param.spring_move, &j.param.spring_rotation}) {
    *v = c.vec();
  }
  return j;
}

}  // namespace

// Covers every known skinning type and morph type, plus both branches of the optional material, IK
// link and tail fields. The setting comes from the caller, so one model can be written at
// different encodings and widths. Names mix ASCII, Japanese and characters outside the 16-bit
// range to exercise the text conversion.
pmx::PmxModel sample_model(const pmx::PmxSetting& s) {
  Counter c;
  pmx::PmxModel model;
  model.version = 2.0f;
  model.setting = s;
  pmx::PmxMeshs& m = model.meshs;
  m.name = "初音テスト";
  m.e_name = "sample";
  m.comment = "コメント\n😀 line two";
  m.e_comment = "English comment";
  constexpr int bone_count = 4;
  for (std::uint8_t type = 0; type <= 4; ++type)
    m.vertices.push_back(make_vertex(c, type, bone_count, s.additional_uv));
  // Six indices form two triangles and touch all five vertices; the two materials below take three
  // indices each.
  m.indices = {0, 1, 2, 2, 3, 4};

  for (const char* name : {"tex/body.png", "髪.bmp"}) {
    pmx::PmxImage image;
    image.name = name;
    model.images.push_back(image);
  }

  for (int i = 0; i < 2; ++i) {
    pmx::PmxMaterial mat;
    mat.name = i == 0 ? "肌" : "髪";
    mat.e_name = i == 0 ? "skin" : "hair";
    for (float& f : mat.diffuse) f = c();
    mat.alpha = c();
    for (float& f : mat.specular) f = c();
    mat.specularity = c();
    for (float& f : mat.ambient) f = c();
    mat.flag = static_cast<std::uint8_t>(0x11 + i);
    for (float& f : mat.edge_color) f = c();
    mat.edge_size = c();
    mat.texture_index = i;
    mat.sphere_index = i == 0 ? -1 : 0;
    mat.sphere_mode = static_cast<std::uint8_t>(i * 2);
    mat.toon_flag = static_cast<std::uint8_t>(i == 0 ? 1 : 0);
    mat.toon_index = i == 0 ? 3 : 1;  // a shared toon number, then a texture
    mat.memo = i == 0 ? "メモ" : "";
    mat.face_index_count = 3;
    model.materials.push_back(mat);
  }

  // 0: root with a tail offset; 1: every block but IK; 2: IK with two links; 3: inherits movement only.
  const std::uint16_t flags[bone_count] = {0x001E, 0x2D01 | 0x0100 | 0x1000, 0x0029 | 0x0080, 0x0200 | 0x0008};
  const char* names[bone_count] = {"センター", "上半身", "左足ＩＫ", "🦴bone"};
  for (int i = 0; i < bone_count; ++i) {
    pmx::PmxBone b;
    b.name = names[i];
    b.e_name = "bone" + std::to_string(i);
    b.pos = c.vec();
    b.parent = i - 1;
    b.level = i % 2;
    b.flag = flags[i];
    // The conditions repeat the masks in PmxBytes::bone, so each block is filled exactly when it
    // will be written. Bones 1 and 2 point at the next bone, while 0 and 3 use an offset.
    if (b.flag & 0x0001) {
      b.son_target_index = (i + 1) % bone_count;
    } else {
      b.son_target_index = -1;
      b.son_direction = c.vec();
    }
    if (b.flag & 0x0300) {
      b.grant_parent_index = 0;
      b.grant_weight = c();
    }
    if (b.flag & 0x0400) b.lock_axis = c.vec();
    if (b.flag & 0x0800) {
      b.local_x_axis = c.vec();
      b.local_z_axis = c.vec();
    }
    if (b.flag & 0x2000) b.outer_parent_key = 77;
    if (b.flag & 0x0020) {
      b.ik_target = 3;
      b.ik_loop = 40;
      b.ik_angle_limit = c();
      // One link carries limits and the other does not, so the IK list holds entries of two
      // lengths.
      pmx::PmxIkLink limited;
      limited.target = 1;
      limited.angle_lock = 1;
      limited.max_radian = c.vec();
      limited.min_radian = c.vec();
      pmx::PmxIkLink free;
      free.target = 0;
      b.ik_links = {limited, free};
    }
    model.bones.push_back(b);
  }

  // The literals 11, 2 and 3 are the numbers of morphs, materials and rigid bodies built in this
  // function. Change them together with those loops, or references may leave their range.
  for (std::uint8_t type = 0; type <= 10; ++type) {
    model.morphs.push_back(make_morph(c, type, "モーフ" + std::to_string(type), 2,
                                      static_cast<int>(m.vertices.size()), bone_count, 11, 2, 3));
  }

  pmx::PmxFrame root;
  root.name = "Root";
  root.e_name = "Root";
  root.frame_flag = 1;
  root.elements = {{0, 0}};
  pmx::PmxFrame faces;
  faces.name = "表情";
  faces.e_name = "Exp";
  // Mixes morph and bone elements in one frame, so a reader that picks the wrong kind of index
  // shows up; 10 is the last morph.
  faces.elements = {{1, 5}, {0, 2}, {1, 10}};
  model.frames = {root, faces};

  for (int i = 0; i < 3; ++i) model.rigid_bodies.push_back(make_rigid_body(c, i, bone_count));
  for (int i = 0; i < 2; ++i) model.joints.push_back(make_joint(c, i, 3));

  pmx::PmxSoftBody soft;
  soft.name = "ソフト";
  soft.e_name = "soft";
  soft.shape_type = 1;
  soft.material_index = 1;
  soft.group = 3;
  // The two bytes differ, so a swapped byte order would be noticed.
  soft.mask = 0x1234;
  soft.flag = 5;
  soft.blink_distance = 2;
  soft.cluster_count = 6;
  soft.mass = c();
  soft.collision_margin = c();
  soft.aero_model = 2;
  for (float* f :
       {&soft.VCF,     &soft.DP,      &soft.DG,      &soft.LF,         &soft.PR,         &soft.VC,
        &soft.DF,      &soft.MT,      &soft.CHR,     &soft.KHR,        &soft.SHR,        &soft.AHR,
        &soft.SRHR_CL, &soft.SKHR_CL, &soft.SSHR_CL, &soft.SR_SPLT_CL, &soft.SK_SPLT_CL, &soft.SS_SPLT_CL,
        &soft.LST,     &soft.AST,     &soft.VST}) {
    *f = c();
  }
  soft.V_IT = 1;
  soft.P_IT = 2;
  soft.D_IT = 3;
  soft.C_IT = 4;
  // The references stay within the three rigid bodies and five vertices above.
  soft.anchors = {{0, 4, true}, {2, 1, false}};
  soft.pins = {0, 3, 4};
  model.soft_bodies = {soft};
  return model;
}

// Builds the lists from the requested sizes; they should not be negative, because the reserve
// calls convert them to an unsigned type.
pmx::PmxModel generated_model(const Size& size) {
  Counter c;
  pmx::PmxModel model;
  model.version = 2.1f;
  model.setting = setting(0, 2, 1);
  // Four bytes let the vertex count go past what two can address, while the other kinds stay at
  // two bytes.
  model.setting.vertex_index_size = 4;
  pmx::PmxMeshs& m = model.meshs;
  m.name = "生成モデル";
  m.e_name = "generated";
  m.comment = "大きなモデル";
  m.e_comment = "large model";
  // At least one bone is built even when none is asked for, because the vertices take bone indices
  // modulo this number.
  const int bones = std::max(size.bones, 1);
  m.vertices.reserve(static_cast<std::size_t>(size.vertices));
  for (int i = 0; i < size.vertices; ++i) {
    c.next = static_cast<float>(i % 1024) * 0.25f;  // keeps the values small and exact
    m.vertices.push_back(make_vertex(c, static_cast<std::uint8_t>(i % 5), bones, 1));
  }
  const int vertices = std::max(size.vertices, 1);
  m.indices.reserve(static_cast<std::size_t>(size.triangles) * 3);
  for (int t = 0; t < size.triangles; ++t) {
    // The corners are 97 vertices apart and wrap around. With 1000 vertices, triangle 0 uses 0, 97
    // and 194, and triangle 950 uses 950, 47 and 144.
    for (int k = 0; k < 3; ++k) m.indices.push_back((t + k * 97) % vertices);
  }
  for (int i = 0; i < 8; ++i) {
    pmx::PmxImage image;
    image.name = "テクスチャ" + std::to_string(i) + ".png";
    model.images.push_back(image);
  }
  for (int i = 0; i < 16; ++i) {
    pmx::PmxMaterial mat;
    mat.name = "材質" + std::to_string(i);
    mat.e_name = "material" + std::to_string(i);
    mat.texture_index = i % 8;
    mat.sphere_index = -1;
    mat.toon_flag = static_cast<std::uint8_t>(i % 2);
    mat.toon_index = i % 8;
    // Dividing before multiplying keeps each share a whole number of triangles: 1000 triangles
    // give 62 * 3 = 186 indices per material. The shares add up to the full index list when the
    // triangle count is a multiple of 16.
    mat.face_index_count = size.triangles / 16 * 3;
    model.materials.push_back(mat);
  }
  model.bones.reserve(static_cast<std::size_t>(bones));
  for (int i = 0; i < bones; ++i) {
    pmx::PmxBone b;
    b.name = "ボーン" + std::to_string(i);
    b.e_name = "bone" + std::to_string(i);
    b.pos = c.vec();
    b.parent = i - 1;
    // Bit 0x0001 is set, so the tail is written as a bone index, and the last bone's tail wraps to
    // bone 0.
    b.flag = 0x001F;
    b.son_target_index = (i + 1) % bones;
    // Bones 9, 19 and so on become IK bones acting on the chain just before them: bone 9 targets 8
    // and links 7, 6 and 5. The first link alone has limits.
    if (i % 10 == 9) {
      b.flag |= 0x0020;
      b.ik_target = i - 1;
      b.ik_loop = 40;
      b.ik_angle_limit = 0.5f;
      for (int k = 0; k < 3; ++k) {
        pmx::PmxIkLink link;
        link.target = std::max(i - 2 - k, 0);
        link.angle_lock = static_cast<std::uint8_t>(k == 0 ? 1 : 0);
        if (link.angle_lock) link.min_radian = {-1, 0, 0};
        b.ik_links.push_back(link);
      }
    }
    model.bones.push_back(b);
  }
  // These floors keep the modulus above zero; the loops use the requested sizes, so a size of zero
  // still gives an empty list.
  const int morphs = std::max(size.morphs, 1);
  const int rigid = std::max(size.rigid_bodies, 1);
  for (int i = 0; i < size.morphs; ++i) {
    model.morphs.push_back(make_morph(c, static_cast<std::uint8_t>(i % 11), "モーフ" + std::to_string(i),
                                      size.offsets_per_morph, vertices, bones, morphs, 16, rigid));
  }
  pmx::PmxFrame frame;
  frame.name = "表情";
  frame.e_name = "Exp";
  for (int i = 0; i < size.morphs; ++i) frame.elements.push_back({1, i});
  model.frames = {frame};
  for (int i = 0; i < size.rigid_bodies; ++i) model.rigid_bodies.push_back(make_rigid_body(c, i, bones));
  // There are as many joints as bodies, so the last one ties back to body 0 and closes a ring.
  for (int i = 0; i < size.rigid_bodies; ++i) model.joints.push_back(make_joint(c, i, rigid));
  return model;
}

}  // namespace pmx_writer
