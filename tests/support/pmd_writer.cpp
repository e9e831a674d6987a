/*
 * Turns a PMD model record into the bytes of a PMD file, and makes models to feed it: a small one
 * with its sections filled by hand and one of any size made by formula. write() calls the section
 * writers in file order, and they all append to one ByteWriter. The format has no section marks or
 * offsets, so the order and width of the calls are the format itself. List counts come from the
 * vectors, while indices inside the records are written as given, without a check against the
 * lists they point into.
 */
#include "tests/support/pmd_writer.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace pmd_writer {

ByteWriter& ByteWriter::u8(std::uint8_t value) {
  bytes_.push_back(value);
  return *this;
}

// Low byte first, as PMD stores numbers: 0x1234 becomes 34 12.
ByteWriter& ByteWriter::u16(std::uint16_t value) {
  return u8(static_cast<std::uint8_t>(value & 0xFF)).u8(static_cast<std::uint8_t>(value >> 8));
}

// Shifting instead of copying memory gives the same bytes on a machine of either byte order:
// 0x01020304 becomes 04 03 02 01.
ByteWriter& ByteWriter::u32(std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) u8(static_cast<std::uint8_t>((value >> shift) & 0xFF));
  return *this;
}

// The cast keeps the two's complement bits, so -1 is written as FF FF FF FF.
ByteWriter& ByteWriter::i32(std::int32_t value) {
  return u32(static_cast<std::uint32_t>(value));
}

// Writes the bit pattern, not a converted number: 1.0f is 0x3F800000 and goes out as 00 00 80 3F.
ByteWriter& ByteWriter::f32(float value) {
  return u32(std::bit_cast<std::uint32_t>(value));
}

ByteWriter& ByteWriter::vec3(const qz::vec3& value) {
  return f32(value.x).f32(value.y).f32(value.z);
}

// Appends exactly width bytes, so the fields after it stay in place: "abc" in 5 becomes abc and
// two zeros. A longer text is cut by bytes, not characters, and one that fills the field has no
// closing zero.
ByteWriter& ByteWriter::text(std::string_view text, std::size_t width) {
  const std::size_t kept = std::min(text.size(), width);
  bytes_.insert(bytes_.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(kept));
  bytes_.insert(bytes_.end(), width - kept, 0);
  return *this;
}

// Adds neither padding nor a length; used for the magic and the trailing bytes.
ByteWriter& ByteWriter::raw(std::string_view bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  return *this;
}

namespace {

// Texture and sphere map share one 20-byte field, parted by an asterisk: "body.bmp*shine.sph"
// takes 18 of the 20.
std::string texture_text(const pmd::PmdMaterial& material) {
  return material.sphere.empty() ? material.texture : material.texture + "*" + material.sphere;
}

// The sections every PMD file has. The counts differ in width (32 bits for vertices, 16 for bones,
// 8 for the display lists) and are narrowed without a check, so a caller must keep each list
// within its count's range.
void write_body(ByteWriter& out, const pmd::PmdModel& model) {
  out.text(model.header.name, 20).text(model.header.comment, 256);

  out.u32(static_cast<std::uint32_t>(model.vertices.size()));
  for (const auto& v : model.vertices) {
    // A vertex takes 38 bytes: eight floats, two 16-bit bones and two single bytes.
    out.vec3(v.position).vec3(v.normal).f32(v.uv[0]).f32(v.uv[1]);
    out.u16(v.skinned_bone[0]).u16(v.skinned_bone[1]).u8(v.weight).u8(v.edge_invisible);
  }

  out.u32(static_cast<std::uint32_t>(model.face_indices.size()));
  for (auto index : model.face_indices) out.u16(index);

  out.u32(static_cast<std::uint32_t>(model.materials.size()));
  for (const auto& m : model.materials) {
    out.vec3(m.diffuse).f32(m.alpha).f32(m.power).vec3(m.specular).vec3(m.ambient);
    out.u8(m.toon_index).u8(m.edge_flag).u32(m.index_count).text(texture_text(m), 20);
  }

  out.u16(static_cast<std::uint16_t>(model.bones.size()));
  for (const auto& b : model.bones) {
    out.text(b.name, 20).u16(b.parent_bone).u16(b.tail_bone).u8(b.bone_type).u16(b.ik_parent_bone);
    out.vec3(b.head_position);
  }

  out.u16(static_cast<std::uint16_t>(model.iks.size()));
  for (const auto& ik : model.iks) {
    // The number of links comes before the iterations and the angle limit, and the links
    // themselves after them.
    out.u16(ik.ik_bone_index).u16(ik.target_bone_index).u8(static_cast<std::uint8_t>(ik.link_bone_index.size()));
    out.u16(ik.iterations).f32(ik.angle_limit);
    for (auto link : ik.link_bone_index) out.u16(link);
  }

  out.u16(static_cast<std::uint16_t>(model.face_morphs.size()));
  for (const auto& f : model.face_morphs) {
    out.text(f.name, 20).i32(static_cast<std::int32_t>(f.vertices.size())).u8(f.type);
    // In the base morph the index is a vertex number; in the others it is a position in the base
    // morph's list. The layout is the same for both.
    for (const auto& [index, offset] : f.vertices) out.i32(index).vec3(offset);
  }

  out.u8(static_cast<std::uint8_t>(model.face_disp_indices.size()));
  for (auto index : model.face_disp_indices) out.u16(index);

  out.u8(static_cast<std::uint8_t>(model.bone_disp_names.size()));
  for (const auto& frame : model.bone_disp_names) out.text(frame.name, 50);

  // This count has 32 bits, unlike the 8-bit counts of the two lists before it.
  out.u32(static_cast<std::uint32_t>(model.bone_disps.size()));
  for (const auto& d : model.bone_disps) out.u16(d.bone_index).u8(d.bone_disp_index);
}

// Writes no counts: a reader relies on those of the main body, so the loops must run over the same
// lists in the same order.
void write_english(ByteWriter& out, const pmd::PmdModel& model) {
  out.text(model.header.e_name, 20).text(model.header.e_comment, 256);
  for (const auto& b : model.bones) out.text(b.e_name, 20);
  // Starts at 1 because the base morph has no English name; with no morphs at all the loop does
  // not run.
  for (std::size_t i = 1; i < model.face_morphs.size(); ++i) out.text(model.face_morphs[i].e_name, 20);
  for (const auto& frame : model.bone_disp_names) out.text(frame.e_name, 50);
}

void write_physics(ByteWriter& out, const pmd::PmdModel& model) {
  out.u32(static_cast<std::uint32_t>(model.rigid_bodies.size()));
  for (const auto& r : model.rigid_bodies) {
    out.text(r.name, 20).u16(r.related_bone).u8(r.group_index).u16(r.mask).u8(r.shape);
    out.vec3(r.size).vec3(r.position).vec3(r.orientation);
    out.f32(r.weight).f32(r.l_damp).f32(r.a_damp).f32(r.restitution).f32(r.friction).u8(r.rigid_type);
  }
  out.u32(static_cast<std::uint32_t>(model.constraints.size()));
  for (const auto& c : model.constraints) {
    out.text(c.name, 20).u32(c.rigid_body_index_a).u32(c.rigid_body_index_b);
    // The order of this list is the order in the file: each lower limit is followed by its upper
    // one, and the springs come last.
    for (const auto* v : {&c.position, &c.orientation, &c.move_limit_lower, &c.move_limit_upper,
                          &c.rotation_limit_lower, &c.rotation_limit_upper, &c.spring_move, &c.spring_rotation}) {
      out.vec3(*v);
    }
  }
}

}  // namespace

// Each later section can only follow the earlier ones, so options.end works as a cut and is
// compared by the order of its values. The version comes from the options, not from model.version.
std::vector<std::uint8_t> write(const pmd::PmdModel& model, const Options& options) {
  ByteWriter out;
  if (options.magic) out.raw("Pmd");
  out.f32(options.version);
  write_body(out, model);
  if (options.end >= End::after_english) {
    // The flag byte is written even without English names, as the toon names are expected right
    // after it.
    out.u8(options.english ? 1 : 0);
    if (options.english) write_english(out, model);
  }
  if (options.end >= End::after_toon) {
    // Writes toon_count fields whatever the model holds: a missing name becomes 100 zero bytes,
    // and names beyond the count are left out.
    for (int i = 0; i < pmd::toon_count; ++i) {
      out.text(i < static_cast<int>(model.toon_file_names.size()) ? model.toon_file_names[i] : std::string(), 100);
    }
  }
  if (options.end >= End::after_physics) write_physics(out, model);
  out.raw(options.trailing);
  return out.take();
}

pmd::PmdModel sample_model() {
  pmd::PmdModel m;
  m.version = 1.0f;
  m.header = {"sample", "sample_en", "a small model", "a small model in English"};

  for (int i = 0; i < 4; ++i) {
    const float f = static_cast<float>(i);
    pmd::PmdVertex v;
    // The three coordinates differ within a vertex and between vertices, so a swapped or shifted
    // field shows up: vertex 2 is (2, 2.5, -3).
    v.position = {f, f + 0.5f, -f - 1};
    v.normal = {0, 1, f / 8};
    v.uv[0] = f / 4;
    v.uv[1] = 1 - f / 4;
    v.skinned_bone[0] = static_cast<std::uint16_t>(i % 3);
    v.skinned_bone[1] = static_cast<std::uint16_t>((i + 1) % 3);
    v.weight = static_cast<std::uint8_t>(25 * i);
    v.edge_invisible = static_cast<std::uint8_t>(i & 1);
    m.vertices.push_back(v);
  }
  m.face_indices = {0, 1, 2, 2, 1, 3};

  pmd::PmdMaterial body;
  body.diffuse = {0.8f, 0.7f, 0.6f};
  body.alpha = 1;
  body.power = 5;
  body.specular = {0.1f, 0.2f, 0.3f};
  body.ambient = {0.4f, 0.5f, 0.25f};
  body.toon_index = 2;
  body.edge_flag = 1;
  // Each material takes one of the two triangles, so the counts of 3 add up to the six indices.
  body.index_count = 3;
  body.texture = "body.bmp";
  body.sphere = "shine.sph";
  // Copied once body is complete; clearing the sphere below gives a material whose texture field
  // has no asterisk.
  pmd::PmdMaterial hair = body;
  hair.toon_index = 255;
  hair.edge_flag = 0;
  hair.texture = "hair.png";
  hair.sphere.clear();
  m.materials = {body, hair};

  auto bone = [](std::string name, std::uint16_t parent, std::uint16_t tail, std::uint8_t type, std::uint16_t ik,
                 qz::vec3 head) {
    pmd::PmdBone b;
    // Must come before the move in the next statement, which leaves name without a dependable
    // value.
    b.e_name = name + "_en";
    b.name = std::move(name);
    b.parent_bone = parent;
    b.tail_bone = tail;
    b.bone_type = type;
    b.ik_parent_bone = ik;
    b.head_position = head;
    return b;
  };
  m.bones = {bone("center", 0xFFFF, 1, 1, 0, {0, 8, 0}), bone("leg", 0, 2, 0, 0, {1, 6, 0}),
             bone("leg_ik", 0, 0xFFFF, 2, 0xFFFF, {1, 0, 0.5f})};

  pmd::PmdIk ik;
  ik.ik_bone_index = 2;
  ik.target_bone_index = 1;
  ik.iterations = 40;
  ik.angle_limit = 0.5f;
  ik.link_bone_index = {1, 0};
  m.iks = {ik};

  pmd::PmdFace base;
  base.name = "base";
  base.type = 0;
  // The morphs below point into this list: smile's entries 0 and 2 are vertices 0 and 3, and
  // blink's entry 1 is vertex 1.
  base.vertices = {{0, {0, 0, 0}}, {1, {1, 1, 1}}, {3, {3, 3, 3}}};
  pmd::PmdFace smile;
  smile.name = "smile";
  smile.type = 3;
  smile.e_name = "smile_en";
  smile.vertices = {{0, {0.5f, 0, 0}}, {2, {0, -0.5f, 0}}};
  pmd::PmdFace blink;
  blink.name = "blink";
  blink.type = 2;
  blink.e_name = "blink_en";
  blink.vertices = {{1, {0, 0, 0.25f}}};
  m.face_morphs = {base, smile, blink};
  // The reverse of the morph list's order, so a reader that sorts or ignores this list can be told
  // apart.
  m.face_disp_indices = {2, 1};

  m.bone_disp_names = {{"frame_a", "frame_a_en"}, {"frame_b", "frame_b_en"}};
  m.bone_disps = {{1, 1}, {2, 2}};
  for (int i = 0; i < pmd::toon_count; ++i) m.toon_file_names.push_back("toon" + std::to_string(i) + ".bmp");

  pmd::PmdRigidBody head;
  head.name = "head_body";
  head.related_bone = 0;
  head.group_index = 3;
  head.mask = 0xFFF7;
  head.shape = 0;
  head.size = {1, 2, 3};
  head.position = {0, 8, 0};
  head.orientation = {0.1f, 0.2f, 0.3f};
  head.weight = 2;
  head.l_damp = 0.5f;
  head.a_damp = 0.75f;
  head.restitution = 0.125f;
  head.friction = 0.625f;
  head.rigid_type = 0;
  // Keeps the head's size, position and damping; only name, bone, shape and type differ.
  pmd::PmdRigidBody hair_body = head;
  hair_body.name = "hair_body";
  hair_body.related_bone = 1;
  hair_body.shape = 2;
  hair_body.rigid_type = 1;
  m.rigid_bodies = {head, hair_body};

  pmd::PmdConstraint joint;
  joint.name = "hair_joint";
  joint.rigid_body_index_a = 0;
  joint.rigid_body_index_b = 1;
  joint.position = {0, 7, 0};
  joint.orientation = {0, 0.5f, 0};
  joint.move_limit_lower = {-1, -1, -1};
  joint.move_limit_upper = {1, 1, 1};
  joint.rotation_limit_lower = {-0.5f, -0.25f, -0.125f};
  joint.rotation_limit_upper = {0.5f, 0.25f, 0.125f};
  joint.spring_move = {10, 20, 30};
  joint.spring_rotation = {1, 2, 3};
  m.constraints = {joint};
  return m;
}

// Scales with its arguments, and zero is allowed for each of them. A negative vertex or triangle
// count is not, as it would turn into a huge size in resize().
pmd::PmdModel generated_model(int vertex_count, int triangle_count, int bone_count, int morph_count) {
  pmd::PmdModel m;
  m.version = 1.0f;
  m.header = {"generated", "generated", "generated geometry", "generated geometry"};
  // Width of a roughly square grid, at least 2: 100 vertices give 10 columns, 1000 give 31. The
  // inner max keeps the root away from negative numbers.
  const int side = std::max(2, static_cast<int>(std::sqrt(static_cast<double>(std::max(vertex_count, 1)))));

  m.vertices.resize(static_cast<std::size_t>(vertex_count));
  for (int i = 0; i < vertex_count; ++i) {
    auto& v = m.vertices[static_cast<std::size_t>(i)];
    // Fills the grid row by row: with 10 columns, vertex 25 lies at (5, 2).
    const float x = static_cast<float>(i % side), y = static_cast<float>(i / side);
    v.position = {x, y, 0};
    v.normal = {0, 0, 1};
    v.uv[0] = x / static_cast<float>(side);
    v.uv[1] = y / static_cast<float>(side);
    // The test for bones comes before the modulo, which would otherwise divide by zero.
    v.skinned_bone[0] = static_cast<std::uint16_t>(bone_count > 0 ? i % bone_count : 0);
    v.skinned_bone[1] = static_cast<std::uint16_t>(bone_count > 0 ? (i + 1) % bone_count : 0);
    // Runs through every percentage from 0 to 100 and starts over.
    v.weight = static_cast<std::uint8_t>(i % 101);
  }

  m.face_indices.resize(static_cast<std::size_t>(triangle_count) * 3);
  // At least 1, so that the modulo below also works without vertices.
  const int count = std::max(vertex_count, 1);
  for (int t = 0; t < triangle_count; ++t) {
    const int a = t % count;
    // Folds the index into the 16 bits that PMD has: vertex 70000 becomes 4464. With 10 columns
    // the first triangle is (0, 1, 10); once t passes the last vertex the pattern begins again.
    m.face_indices[3 * t] = static_cast<std::uint16_t>(a % 65536);
    m.face_indices[3 * t + 1] = static_cast<std::uint16_t>(((a + 1) % count) % 65536);
    m.face_indices[3 * t + 2] = static_cast<std::uint16_t>(((a + side) % count) % 65536);
  }

  // One material for each full 5000 triangles and at least one: 10000 triangles give two materials
  // of 15000 indices each.
  const int material_count = std::max(1, triangle_count / 5000);
  for (int i = 0; i < material_count; ++i) {
    pmd::PmdMaterial mat;
    mat.diffuse = {0.5f, 0.5f, 0.5f};
    mat.alpha = 1;
    mat.index_count = static_cast<std::uint32_t>(3 * (triangle_count / material_count));
    mat.texture = "tex" + std::to_string(i) + ".png";
    m.materials.push_back(mat);
  }

  for (int i = 0; i < bone_count; ++i) {
    pmd::PmdBone b;
    b.name = "bone" + std::to_string(i);
    b.e_name = b.name;
    // The bones form a single chain from bone 0, which has no parent; the last one has no
    // successor and gets tail 0.
    b.parent_bone = static_cast<std::uint16_t>(i == 0 ? 0xFFFF : i - 1);
    b.tail_bone = static_cast<std::uint16_t>(i + 1 < bone_count ? i + 1 : 0);
    b.head_position = {0, static_cast<float>(i), 0};
    m.bones.push_back(b);
  }
  // At most four chains, starting at bones 0, 10, 20 and 30, each needing four bones in a row: 12
  // bones give only the first, as the second would need bone 13.
  for (int i = 0; i + 3 < bone_count && i < 4 * 10; i += 10) {
    pmd::PmdIk ik;
    ik.ik_bone_index = static_cast<std::uint16_t>(i + 3);
    ik.target_bone_index = static_cast<std::uint16_t>(i + 2);
    ik.iterations = 15;
    ik.angle_limit = 1;
    ik.link_bone_index = {static_cast<std::uint16_t>(i + 1), static_cast<std::uint16_t>(i)};
    m.iks.push_back(ik);
  }

  for (int i = 0; i < morph_count; ++i) {
    pmd::PmdFace f;
    f.name = "morph" + std::to_string(i);
    f.e_name = f.name;
    // Morph 0 is the base with type 0; the others go through types 1 to 4, so morph 3 gets 4 and
    // morph 4 gets 1.
    f.type = static_cast<std::uint8_t>(i == 0 ? 0 : 1 + i % 4);
    for (int j = 0; j < 50 && vertex_count > 0; ++j) {
      f.vertices.push_back({(i * 50 + j) % vertex_count, {0, 0.01f * static_cast<float>(j), 0}});
    }
    m.face_morphs.push_back(std::move(f));
  }
  // Leaves out the base morph and stops after 255 entries, the most that the 8-bit count in the
  // file can tell.
  for (int i = 1; i < morph_count && i < 256; ++i) m.face_disp_indices.push_back(static_cast<std::uint16_t>(i));

  m.bone_disp_names = {{"frame", "frame"}};
  // Every bone but the root goes into group 1, the single frame named above.
  for (int i = 1; i < bone_count; ++i) m.bone_disps.push_back({static_cast<std::uint16_t>(i), 1});
  for (int i = 0; i < pmd::toon_count; ++i) m.toon_file_names.push_back("toon" + std::to_string(i) + ".bmp");

  // One body for every ten bones, set on the first of them: 25 bones give two bodies, on bones 0
  // and 10.
  for (int i = 0; i < bone_count / 10; ++i) {
    pmd::PmdRigidBody r;
    r.name = "body" + std::to_string(i);
    r.related_bone = static_cast<std::uint16_t>(i * 10);
    r.size = {1, 1, 1};
    r.weight = 1;
    r.rigid_type = static_cast<std::uint8_t>(i % 3);
    m.rigid_bodies.push_back(r);
  }
  // Joins each body to the one before it, so n bodies get n - 1 joints, and none or one get no
  // joint.
  for (int i = 1; i < static_cast<int>(m.rigid_bodies.size()); ++i) {
    pmd::PmdConstraint c;
    c.name = "joint" + std::to_string(i);
    c.rigid_body_index_a = static_cast<std::uint32_t>(i - 1);
    c.rigid_body_index_b = static_cast<std::uint32_t>(i);
    m.constraints.push_back(c);
  }
  return m;
}

}  // namespace pmd_writer
