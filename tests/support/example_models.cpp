/*
 * Builds one small rigged figure twice, as a PMX record and as a PMD record, and makes a texture,
 * a motion and a pose to go with it. Both models are filled from the same constant tables of
 * bones, ribbon points, weights and morph offsets, so a change to a table reaches both formats.
 * The motion and the pose take their bone names from the same bone table, which is how they match
 * the PMD bones. files() runs the builders through the format writers and pairs the bytes with
 * file names, and write_files() puts those on disk. The builders keep no state and can be called
 * in any order.
 */
#include "tests/support/example_models.h"

#include <cmath>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "tests/support/pmd_writer.h"
#include "tests/support/pmx_writer.h"
#include "tests/support/vmd_writer.h"

namespace example_models {

namespace {

// Bone names are the Japanese names the string tables know, so the builders find the center and the knee.
struct example_bone {
  const char* name;  // UTF-8
  const char* sjis;  // the same name in Shift_JIS, for the PMD file
  const char* e_name;
  qz::vec3 pos;
  int parent;  // -1 none
  int tail;    // a bone index, or -1 for the offset
  qz::vec3 offset;
};

// The position in this table is the bone index used by parent, tail, ik_bone, ik_links, row_bone
// and the motion and pose, so a row put in the middle means renumbering all of them. A parent
// stands before its children.
const example_bone example_bones[] = {
    {"センター", "\x83\x5A\x83\x93\x83\x5E\x81\x5B", "center", {0, 1, 0}, -1, 1, {}},
    {"上半身", "\x8F\xE3\x94\xBC\x90\x67", "upper body", {0, 2, 0}, 0, 2, {}},
    {"首", "\x8E\xF1", "neck", {0, 3, 0}, 1, 3, {}},
    {"頭", "\x93\xAA", "head", {0, 3.5f, 0}, 2, -1, {0, 0.5f, 0}},
    {"左足", "\x8D\xB6\x91\xAB", "leg_L", {0.3f, 1, 0}, 0, 5, {}},
    {"左ひざ", "\x8D\xB6\x82\xD0\x82\xB4", "knee_L", {0.3f, 0.5f, 0}, 4, 6, {}},
    {"左足首", "\x8D\xB6\x91\xAB\x8E\xF1", "ankle_L", {0.3f, 0, 0}, 5, -1, {0, 0, -0.2f}},
    {"左足ＩＫ", "\x8D\xB6\x91\xAB\x82\x68\x82\x6A", "leg IK_L", {0.3f, 0, 0}, 0, -1, {0, 0, 0.5f}},
};
// The IK bone rests at the same place as its target, the ankle at (0.3, 0, 0), so the chain is
// already solved in the rest pose.
constexpr int ik_bone = 7;
constexpr int ik_target = 6;
// Ordered from the target upwards: the knee first, then the leg.
constexpr std::uint16_t ik_links[] = {5, 4};

// One morph name in two encodings: UTF-8 for the PMX record, Shift_JIS for the PMD record and the
// motion. Change both together, or the motion no longer finds the morph.
const char* const morph_name = "あ";
const char* const morph_sjis = "\x82\xA0";
const char* const body_name = "体";
const char* const face_name = "顔";

// A ribbon of two columns at x = -0.5 and 0.5, rows y = 0 to 4: ten points, eight triangles.
constexpr int rows = 5;
// Even points are the left column and odd ones the right, and i / 2 drops the remainder so that a
// pair shares a row: point 5 is (0.5, 2, 0).
qz::vec3 point(int i) {
  return {i % 2 ? 0.5f : -0.5f, static_cast<float>(i / 2), 0};
}
float u_of(int i) {
  return i % 2 ? 1.0f : 0.0f;
}
// The texture's v runs downwards while y runs upwards: the bottom row gets 1, the top row 0, and
// point 5 in row 2 gets 1 - 2/4 = 0.5.
float v_of(int i) {
  return 1.0f - static_cast<float>(i / 2) / (rows - 1);
}
// The bones that carry each row: legs at the bottom, the head at the top.
constexpr int row_bone[rows][2] = {{6, 5}, {5, 4}, {1, 0}, {2, 1}, {3, 2}};
// Percent carried by the first bone of the row's pair; the second carries the rest. Row 2 hangs 80
// on bone 1 and 20 on bone 0.
constexpr std::uint8_t row_weight[rows] = {100, 50, 80, 50, 100};

// One quad for each gap between rows, from the bottom up, as two triangles of the same winding.
// For r = 1 the points are 2, 3, 4, 5 and the triangles (2, 4, 3) and (3, 4, 5). The order
// matters, since the materials split this list by count alone.
std::vector<std::int32_t> triangle_indices() {
  std::vector<std::int32_t> out;
  for (int r = 0; r + 1 < rows; ++r) {
    const int a = 2 * r, b = a + 1, c = a + 2, d = a + 3;
    out.insert(out.end(), {a, c, b, b, c, d});
  }
  return out;
}
// Three quads of six indices each; of the 24 in the list, 6 are left for the face.
constexpr int body_indices = 18;  // the lower three quads; the top quad is the face

// Moves the two top points up and apart.
const std::pair<int, qz::vec3> morph_offsets[] = {{8, {-0.1f, 0.2f, 0}}, {9, {0.1f, 0.2f, 0}}};

}  // namespace

pmx::PmxModel pmx_model() {
  pmx::PmxModel m;
  m.version = 2.0f;
  // One-byte indices are enough here: the largest index in the model is point 9.
  m.setting = pmx_writer::setting(/*encoding*/ 0, /*index size*/ 1, /*additional uv*/ 0);
  m.meshs.name = "example";
  m.meshs.e_name = "example";
  m.meshs.comment = "An example model made by the Ormo importer's own writers.";
  m.meshs.e_comment = m.meshs.comment;
  for (int i = 0; i < 2 * rows; ++i) {
    pmx::PmxVertex v;
    v.pos = point(i);
    v.normal = {0, 0, -1};
    v.uv[0] = u_of(i);
    v.uv[1] = v_of(i);
    const int r = i / 2;
    // A row carried wholly by one bone is written as the one-bone type, which has no weight; the
    // other rows name two bones and the share of the first.
    if (row_weight[r] == 100) {
      v.skinning_type = 0;
      v.bone_index = {row_bone[r][0]};
    } else {
      v.skinning_type = 1;
      v.bone_index = {row_bone[r][0], row_bone[r][1]};
      // The table holds percent, PMX a fraction: 80 becomes 0.8.
      v.weight = {row_weight[r] / 100.0f};
    }
    v.edge_scale = 1;
    m.meshs.vertices.push_back(v);
  }
  m.meshs.indices = triangle_indices();

  pmx::PmxImage texture;
  texture.name = texture_file_name;
  m.images.push_back(texture);

  pmx::PmxMaterial body;
  body.name = body_name;
  body.e_name = "body";
  body.diffuse[0] = 0.9f, body.diffuse[1] = 0.8f, body.diffuse[2] = 0.7f;
  body.alpha = 1;
  body.specular[0] = body.specular[1] = body.specular[2] = 0.2f;
  body.specularity = 5;
  body.ambient[0] = 0.5f, body.ambient[1] = 0.4f, body.ambient[2] = 0.35f;
  body.flag = 0x01;
  body.edge_color[3] = 1;
  body.edge_size = 1;
  // Points at the single entry of m.images.
  body.texture_index = 0;
  body.sphere_index = -1;
  body.toon_flag = 1;
  body.toon_index = 0;
  body.face_index_count = body_indices;
  // The face starts as a copy, so body must be complete by here; what is set below is all that
  // differs.
  pmx::PmxMaterial face = body;
  face.name = face_name;
  face.e_name = "face";
  face.diffuse[0] = 1, face.diffuse[1] = 0.9f, face.diffuse[2] = 0.85f;
  face.texture_index = -1;
  // Takes whatever the body leaves, so the two counts add up to the whole index list.
  face.face_index_count = static_cast<std::int32_t>(m.meshs.indices.size()) - body_indices;
  m.materials = {body, face};

  for (int i = 0; i < static_cast<int>(std::size(example_bones)); ++i) {
    const example_bone& s = example_bones[i];
    pmx::PmxBone b;
    b.name = s.name;
    b.e_name = s.e_name;
    b.pos = s.pos;
    b.parent = s.parent;
    b.flag = 0x0002 | 0x0008 | 0x0010;  // rotatable, visible, operable
    // Flag bit 0x0001 tells a reader whether the tail is a bone index or an offset from the bone,
    // so it must be set exactly when a tail index is stored.
    if (s.tail >= 0) {
      b.flag |= 0x0001;
      b.son_target_index = s.tail;
    } else {
      b.son_target_index = -1;
      b.son_direction = s.offset;
    }
    // Only the root and the IK bone may be moved; the other bones just turn.
    if (i == 0 || i == ik_bone) b.flag |= 0x0004;  // movable
    if (i == ik_bone) {
      b.flag |= 0x0020;
      b.ik_target = ik_target;
      b.ik_loop = 40;
      b.ik_angle_limit = 2;
      for (std::uint16_t link : ik_links) {
        pmx::PmxIkLink l;
        l.target = link;
        b.ik_links.push_back(l);
      }
    }
    m.bones.push_back(b);
  }

  pmx::PmxMorph morph;
  morph.name = morph_name;
  morph.e_name = "a";
  // Category 3 is the mouth panel, and type 1 a morph that moves vertices.
  morph.category = 3;
  morph.type = 1;
  for (const auto& [index, offset] : morph_offsets) {
    pmx::PmxMorphVertexOffset o;
    o.vertex_index = index;
    o.offset = offset;
    morph.vertex_offsets.push_back(o);
  }
  // Counted from the list, so the two cannot disagree.
  morph.offset_number = static_cast<std::int32_t>(morph.vertex_offsets.size());
  m.morphs = {morph};

  pmx::PmxFrame root;
  root.name = "Root";
  root.e_name = "Root";
  root.frame_flag = 1;
  pmx::PmxFrameElement center;
  // The root frame shows a single element, bone 0.
  center.element_target = 0;
  center.index = 0;
  root.elements = {center};
  m.frames = {root};
  return m;
}

pmd::PmdModel pmd_model() {
  pmd::PmdModel m;
  m.version = 1.0f;
  m.header = {"example", "example", "An example model made by the Ormo importer's own writers.",
              "An example model made by the Ormo importer's own writers."};
  for (int i = 0; i < 2 * rows; ++i) {
    pmd::PmdVertex v;
    v.position = point(i);
    v.normal = {0, 0, -1};
    v.uv[0] = u_of(i);
    v.uv[1] = v_of(i);
    const int r = i / 2;
    // Both bones are stored for every point, even at weight 100, since a PMD vertex has no
    // one-bone form.
    v.skinned_bone[0] = static_cast<std::uint16_t>(row_bone[r][0]);
    v.skinned_bone[1] = static_cast<std::uint16_t>(row_bone[r][1]);
    v.weight = row_weight[r];
    m.vertices.push_back(v);
  }
  // PMD indices are 16-bit; the largest here is 9, so the narrowing loses nothing.
  for (std::int32_t index : triangle_indices()) m.face_indices.push_back(static_cast<std::uint16_t>(index));

  pmd::PmdMaterial body;
  body.diffuse = {0.9f, 0.8f, 0.7f};
  body.alpha = 1;
  body.power = 5;
  body.specular = {0.2f, 0.2f, 0.2f};
  body.ambient = {0.5f, 0.4f, 0.35f};
  body.toon_index = 0;
  body.edge_flag = 1;
  body.index_count = body_indices;
  body.texture = texture_file_name;
  pmd::PmdMaterial face = body;
  face.diffuse = {1, 0.9f, 0.85f};
  face.index_count = static_cast<std::uint32_t>(m.face_indices.size()) - body_indices;
  // The copy brought the body's texture along; an empty name leaves the face untextured.
  face.texture.clear();
  m.materials = {body, face};

  for (int i = 0; i < static_cast<int>(std::size(example_bones)); ++i) {
    const example_bone& s = example_bones[i];
    pmd::PmdBone b;
    b.name = s.sjis;
    b.e_name = s.e_name;
    // The table's -1 becomes 0xFFFF, the PMD mark for a bone without a parent.
    b.parent_bone = s.parent < 0 ? 0xFFFF : static_cast<std::uint16_t>(s.parent);
    // A PMD bone has no offset tail, so the table's offset is dropped and 0 stands for no tail.
    b.tail_bone = s.tail < 0 ? 0 : static_cast<std::uint16_t>(s.tail);
    // Type 2 is an IK bone, 1 a bone that turns and moves, 0 one that only turns.
    b.bone_type = i == ik_bone ? 2 : (i == 0 ? 1 : 0);
    b.ik_parent_bone = 0;
    b.head_position = s.pos;
    m.bones.push_back(b);
  }
  pmd::PmdIk ik;
  ik.ik_bone_index = ik_bone;
  ik.target_bone_index = ik_target;
  ik.iterations = 40;
  ik.angle_limit = 0.5f;
  ik.link_bone_index = {ik_links[0], ik_links[1]};
  m.iks = {ik};

  // The base morph lists the points that morphs move; the morph itself points into it.
  pmd::PmdFace base;
  base.name = "base";
  base.type = 0;
  pmd::PmdFace a;
  a.name = morph_sjis;
  a.e_name = "a";
  a.type = 3;
  // The base entry holds a vertex index and its rest position, the morph entry a position in the
  // base list and an offset. For i = 0 these are 8 with (-0.5, 4, 0), and 0 with (-0.1, 0.2, 0).
  for (std::size_t i = 0; i < std::size(morph_offsets); ++i) {
    base.vertices.emplace_back(morph_offsets[i].first, point(morph_offsets[i].first));
    a.vertices.emplace_back(static_cast<std::int32_t>(i), morph_offsets[i].second);
  }
  m.face_morphs = {base, a};
  // Morph 0 is the base, which is not shown, so the list names morph 1 only.
  m.face_disp_indices = {1};
  m.bone_disp_names = {{"\x91\xCC", "body"}};  // "体"
  // Bone 1 goes into display group 1; groups count from one, so that is the name just above.
  m.bone_disps = {{1, 1}};
  // Numbers below ten get a leading zero: toon01.bmp, toon02.bmp.
  for (int i = 1; i <= pmd::toon_count; ++i)
    m.toon_file_names.push_back("toon" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".bmp");
  return m;
}

std::vector<std::uint8_t> texture_bmp() {
  constexpr int size = 8;
  // BMP rows are padded to a multiple of 4 bytes. 8 pixels of 3 bytes make 24, so no padding is
  // written; a size such as 5 would need it.
  constexpr std::uint32_t row_bytes = size * 3;  // already a multiple of 4
  constexpr std::uint32_t pixel_bytes = row_bytes * size;
  pmd_writer::ByteWriter w;
  // The 14-byte file header and the 40-byte info header put the pixels at byte 54; with 192 pixel
  // bytes the file is 246 long.
  w.raw("BM").u32(54 + pixel_bytes).u32(0).u32(54);
  // A positive height means that the rows are stored from the bottom up.
  w.u32(40).i32(size).i32(size).u16(1).u16(24).u32(0).u32(pixel_bytes).i32(2835).i32(2835).u32(0).u32(0);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      // Halving x and y makes squares of 2 x 2 pixels: (1, 1) is light, (2, 0) dark, (2, 2) light
      // again.
      const bool light = ((x / 2) + (y / 2)) % 2 == 0;
      w.u8(light ? 0xF0 : 0x40).u8(light ? 0xE0 : 0x60).u8(light ? 0xD0 : 0xA0);  // blue, green, red
    }
  return w.take();
}

std::vector<std::uint8_t> vmd_bytes() {
  // A turn by angle (radians) about a unit axis, w first.
  auto turn = [](qz::vec3 axis, float angle) {
    // A quaternion holds half the angle: 0.3 about y gives w = cos 0.15, about 0.989, and y = sin
    // 0.15, about 0.149.
    const float s = std::sin(angle / 2);
    return qzsdk::quaternion_class{std::cos(angle / 2), axis.x * s, axis.y * s, axis.z * s};
  };
  // Motion files name bones in Shift_JIS, hence the sjis name as the key.
  auto key = [](const example_bone& bone, int frame, qz::vec3 offset, qzsdk::quaternion_class rotate) {
    vmd_writer::BoneKey k{bone.sjis, frame, {}};
    k.key.offset = offset;
    k.key.rotate = rotate;
    return k;
  };
  const example_bone& center = example_bones[0];
  const example_bone& upper = example_bones[1];
  const example_bone& head = example_bones[3];
  const example_bone& knee = example_bones[5];
  vmd_writer::File f;
  f.model_name = "example";
  f.bones = {key(center, 0, {}, {}),
             key(center, 15, {0, -0.2f, 0}, {}),
             key(center, 30, {}, {}),
             key(upper, 0, {}, {}),
             key(upper, 15, {}, turn({0, 1, 0}, 0.3f)),
             key(upper, 30, {}, {}),
             key(head, 0, {}, {}),
             key(head, 20, {}, turn({1, 0, 0}, 0.25f)),
             key(knee, 0, {}, {}),
             key(knee, 15, {}, turn({1, 0, 0}, -0.6f)),
             key(knee, 30, {}, {})};
  // The mouth opens fully by frame 10 and is closed again at frame 20.
  f.morphs = {{morph_sjis, 0, 0}, {morph_sjis, 10, 1}, {morph_sjis, 20, 0}};
  return vmd_writer::write(f);
}

std::vector<std::uint8_t> vpd_bytes() {
  // The rotations are unit quaternions written out: 0.130526 is the sine of 7.5 degrees, so the
  // head turns 15 degrees about x, and -0.258819 turns the knee by -30.
  struct pose_bone {
    const example_bone& bone;
    const char* position;
    const char* rotation;  // x, y, z, w
  } const pose[] = {{example_bones[0], "0.000000,-0.300000,0.000000", "0.000000,0.000000,0.000000,1.000000"},
                    {example_bones[3], "0.000000,0.000000,0.000000", "0.130526,0.000000,0.000000,0.991445"},
                    {example_bones[5], "0.000000,0.000000,0.000000", "-0.258819,0.000000,0.000000,0.965926"}};
  // The bone count in the heading comes from the table, so it follows the number of blocks below.
  std::string text = "Vocaloid Pose Data file\r\n\r\nexample.osm;\t\t// parent file\r\n" +
                     std::to_string(std::size(pose)) + ";\t\t\t\t// bones\r\n\r\n";
  for (std::size_t i = 0; i < std::size(pose); ++i) {
    // The number counts the blocks of the pose and is not the model's bone index: the head, bone
    // 3, is written as Bone1. The name is what identifies the bone.
    text += "Bone" + std::to_string(i) + "{" + pose[i].bone.sjis + "\r\n";
    text += "  " + std::string(pose[i].position) + ";\t\t\t\t// trans x,y,z\r\n";
    text += "  " + std::string(pose[i].rotation) + ";\t\t// Quaternion x,y,z,w\r\n";
    text += "}\r\n\r\n";
  }
  return {text.begin(), text.end()};
}

std::vector<example_file> files() {
  return {{pmx_file_name, pmx_writer::write(pmx_model())},
          {pmd_file_name, pmd_writer::write(pmd_model())},
          {texture_file_name, texture_bmp()},
          {vmd_file_name, vmd_bytes()},
          {vpd_file_name, vpd_bytes()}};
}

void write_files(const std::filesystem::path& directory) {
  std::filesystem::create_directories(directory);
  for (const example_file& f : files()) {
    // Binary mode keeps Windows from turning each 0x0A byte into two, which would break the binary
    // formats and the CRLF ends of the pose.
    std::ofstream out(directory / f.name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(f.bytes.data()), static_cast<std::streamsize>(f.bytes.size()));
    // A failed open also leaves the stream in a failed state, so one check covers opening and
    // writing. The files written before the failure stay.
    if (!out) throw std::runtime_error("cannot write " + (directory / f.name).string());
  }
}

}  // namespace example_models
