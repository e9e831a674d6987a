/*
 * Computes a synthetic PMX model from the counts in a Shape, and a PMD model by converting that
 * PMX record by record. Every value comes from an index by division and modulo, with nothing
 * random, so equal shapes give equal models. The build order in pmx_model matters: rigid bodies
 * copy the positions of finished bones, and joints copy the pose of finished bodies. pmd_model
 * then narrows the result to 16-bit indices, two bones a vertex and the ASCII names.
 */
#include "tests/support/real_shape.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

namespace real_shape {

namespace {

// A grid of side x side vertices in the XY plane; the faces cover its cells two by two, row by row, and wrap
// around when the grid has fewer cells than the shape has faces.
struct Grid {
  // Vertices per row, at least 2 because face() divides by side - 1. The default 28,646 vertices
  // have a square root of about 169.3, so the side is 170 and the last row is only partly filled.
  int side;
  explicit Grid(int vertices) : side(std::max(2, static_cast<int>(std::ceil(std::sqrt(std::max(vertices, 1)))))) {}
  qz::vec3 position(int i) const {
    return {static_cast<float>(i % side) * 0.125f, static_cast<float>(i / side) * 0.125f, 0};
  }
  float u(int i) const { return static_cast<float>(i % side) / static_cast<float>(side); }
  float v(int i) const { return static_cast<float>(i / side) / static_cast<float>(side); }
  // The three corners of face f over `vertices` vertices.
  std::array<int, 3> face(int f, int vertices) const {
    // For the default shape 28,645 / 170 = 168 rows and 168 * 169 = 28,392 cells; its 47,106 faces
    // need 23,553 of them, so nothing wraps around.
    const int rows = std::max(1, (vertices - 1) / side);  // rows whose cells have a row above them
    const int cells = std::max(1, rows * (side - 1));
    const int cell = (f / 2) % cells;
    const int a = (cell / (side - 1)) * side + cell % (side - 1);
    // Both triangles of a cell share the diagonal b-c and wind the same way, so by the right-hand
    // rule they face -Z like the vertex normals in pmx_model. With side 170, face 0 is {0, 170, 1}
    // and face 1 is {1, 170, 171}.
    const int b = a + 1, c = a + side, d = a + side + 1;
    // The row above can be short, so a corner past the last vertex is folded back. With 3 vertices
    // and side 2, corner d is 3 and becomes 0.
    auto fit = [vertices](int i) { return i < vertices ? i : i % std::max(vertices, 1); };
    return f % 2 == 0 ? std::array{fit(a), fit(c), fit(b)} : std::array{fit(b), fit(c), fit(d)};
  }
};

// Which vertices the morphs move: a region of the grid as large as the largest morph (a face).
int morph_region(const Shape& s) {
  return std::max(1, std::min(s.vertices, std::max(s.largest_morph, 1)));
}

// Vertex k (0 <= k < count) of morph m: distinct and ascending within the morph.
int morph_vertex(const Shape& s, int m, int k, int count) {
  const int region = morph_region(s);
  // Each morph starts 37 vertices further on, wrapped so that start + k stays inside the region.
  // Morph 1 of the default shape has 428 entries in a region of 2,038 and covers vertices 37 to
  // 464.
  const int start = count >= region ? 0 : (m * 37) % (region - count + 1);
  return start + k;
}

// The steps of 1/128 and 1/256 are exact in a float. The y part runs from 1/128 to 8/128, so no
// entry is a zero offset.
qz::vec3 morph_offset(int m, int k) {
  return {0.0f, 0.0078125f * static_cast<float>((m + k) % 8 + 1), 0.00390625f * static_cast<float>(m % 4)};
}

// The bone each weighted slot of vertex i names: nearby bones, so that binds spread over the skeleton.
int vertex_bone(const Shape& s, int i, int slot) {
  // Slots lie three bones apart: vertex 1280 names bones 10, 13, 16 and 19. In a skeleton of fewer
  // than ten bones two slots can meet on one bone.
  return (i / 128 + slot * 3) % std::max(s.bones, 1);
}

std::string bone_name(int i) {
  return "ボーン" + std::to_string(i);
}

// A PMD constraint is named like the bone of its first body, as the PMX joint is.
std::string xr_bone_name(const pmx::PmxModel& x, const pmx::PmxJoint& j) {
  const pmx::PmxRigidBody& r = x.rigid_bodies[static_cast<std::size_t>(j.param.rigid_body_a)];
  return r.target_bone >= 0 ? x.bones[static_cast<std::size_t>(r.target_bone)].e_name : j.e_name;
}

}  // namespace

std::vector<int> bone_parents(const Shape& s) {
  std::vector<int> parents(static_cast<std::size_t>(std::max(s.bones, 0)), -1);
  const int depth = std::max(s.bone_depth, 1), breadth = std::max(s.bone_breadth, 1);
  for (int i = 1; i < s.bones; ++i) {
    // Bone 0 is the root and belongs to no chain, so the count starts at bone 1. With a depth of
    // 8, bones 1 to 8 are chain 0 and bone 9 starts chain 1.
    const int chain = (i - 1) / depth, k = (i - 1) % depth;
    if (k > 0) {
      parents[static_cast<std::size_t>(i)] = i - 1;
    } else if (chain % breadth == 0) {
      parents[static_cast<std::size_t>(i)] = 0;
    } else {
      // Chain 1 hangs from bone 1 + 0 + 4 = 5. The result lies in the previous chain, so a parent
      // always has a lower index than its child.
      parents[static_cast<std::size_t>(i)] = 1 + (chain - 1) * depth + depth / 2;
    }
  }
  return parents;
}

// Expects m below vertex_morphs, which keeps the divisor `others` at 1 or more once morph 0 has
// returned.
int morph_entry_count(const Shape& s, int m) {
  const int region = morph_region(s);
  if (s.vertex_morphs <= 0) return 0;
  if (m == 0) return std::min(std::max(s.largest_morph, 0), region);
  const int rest = std::max(0, s.morph_entries - s.largest_morph);
  const int others = s.vertex_morphs - 1;
  // The first morphs after morph 0 take the remainder, one entry each. By default 75,210 entries
  // over 176 morphs are 427 each with 58 left, so morphs 1 to 58 have 428.
  const int count = rest / others + (m - 1 < rest % others ? 1 : 0);
  // A morph cannot name more distinct vertices than the region holds; where this cap applies, the
  // total stays below morph_entries.
  return std::min(count, region);
}

pmx::PmxModel pmx_model(const Shape& s) {
  pmx::PmxModel model;
  model.version = 2.0f;
  model.setting.encoding = 0;
  model.setting.additional_uv = 0;
  model.setting.vertex_index_size = s.vertices < 65'536 ? 2 : 4;
  model.setting.texture_index_size = model.setting.material_index_size = 1;
  model.setting.bone_index_size = model.setting.morph_index_size = model.setting.rigid_index_size = 2;
  pmx::PmxMeshs& m = model.meshs;
  m.name = "実形モデル";
  m.e_name = "real shape";
  m.comment = "生成";
  m.e_comment = "generated";

  const Grid grid(s.vertices);
  m.vertices.resize(static_cast<std::size_t>(std::max(s.vertices, 0)));
  for (int i = 0; i < s.vertices; ++i) {
    pmx::PmxVertex& v = m.vertices[static_cast<std::size_t>(i)];
    v.pos = grid.position(i);
    v.normal = {0, 0, -1};
    v.uv[0] = grid.u(i);
    v.uv[1] = grid.v(i);
    // Mostly two bones, some one, a few four: about 1.8 binds a vertex.
    const int kind = i % 10;
    v.skinning_type = static_cast<std::uint8_t>(kind < 3 ? 0 : kind < 9 ? 1 : 2);
    const int slots = kind < 3 ? 1 : kind < 9 ? 2 : 4;
    for (int k = 0; k < slots; ++k) v.bone_index.push_back(vertex_bone(s, i, k));
    // Only the first bone's weight is stored, and the second bone has the remaining 0.25. One-bone
    // vertices leave the list empty, which pmd_model reads as full weight.
    if (slots == 2) v.weight = {0.75f};
    if (slots == 4) v.weight = {0.5f, 0.25f, 0.125f, 0.125f};
    v.edge_scale = 1;
  }
  m.indices.reserve(static_cast<std::size_t>(std::max(s.faces, 0)) * 3);
  for (int f = 0; f < s.faces; ++f)
    for (int corner : grid.face(f, s.vertices)) m.indices.push_back(corner);

  // One material is made even when the shape asks for none, and an image for each, so that
  // texture_index i always names an image.
  const int materials = std::max(s.materials, 1);
  for (int i = 0; i < materials; ++i) {
    pmx::PmxImage image;
    image.name = "tex/part" + std::to_string(i) + ".png";
    model.images.push_back(image);
  }
  for (int i = 0; i < materials; ++i) {
    pmx::PmxMaterial mat;
    mat.name = "材質" + std::to_string(i);
    mat.e_name = "material" + std::to_string(i);
    mat.diffuse[0] = mat.diffuse[1] = mat.diffuse[2] = 1;
    mat.alpha = 1;
    mat.texture_index = i;
    mat.sphere_index = -1;
    mat.toon_flag = 1;
    mat.toon_index = i % 10;
    // Faces go to the materials evenly; the last takes the remainder.
    const int share = s.faces / materials + (i == materials - 1 ? s.faces % materials : 0);
    // This counts indices, not faces. By default twelve materials get 3,623 * 3 = 10,869 and the
    // last 3,630 * 3 = 10,890, together the 141,318 entries of the index list.
    mat.face_index_count = share * 3;
    model.materials.push_back(mat);
  }

  const std::vector<int> parents = bone_parents(s);
  for (int i = 0; i < s.bones; ++i) {
    pmx::PmxBone b;
    b.name = bone_name(i);
    b.e_name = "bone" + std::to_string(i);
    const int parent = parents[static_cast<std::size_t>(i)];
    b.pos = {static_cast<float>(i % 7) * 0.5f, static_cast<float>(i / 7) * 0.25f, 0};
    b.parent = parent;
    b.flag = 0x001F;
    // The son is the next bone only if that bone is a child of this one. Bone 8 ends its chain,
    // since bone 9 hangs from bone 5, and gets -1; bone 5 points to 6, not to the branch.
    const bool has_son = i + 1 < s.bones && parents[static_cast<std::size_t>(i + 1)] == i;
    b.son_target_index = has_son ? i + 1 : -1;
    model.bones.push_back(b);
  }

  for (int mi = 0; mi < s.vertex_morphs; ++mi) {
    pmx::PmxMorph morph;
    morph.name = "モーフ" + std::to_string(mi);
    morph.e_name = "morph" + std::to_string(mi);
    morph.category = static_cast<std::uint8_t>(1 + mi % 4);
    morph.type = 1;
    const int count = morph_entry_count(s, mi);
    morph.offset_number = count;
    for (int k = 0; k < count; ++k) {
      pmx::PmxMorphVertexOffset o;
      o.vertex_index = morph_vertex(s, mi, k, count);
      o.offset = morph_offset(mi, k);
      morph.vertex_offsets.push_back(o);
    }
    model.morphs.push_back(std::move(morph));
  }
  pmx::PmxFrame frame;
  frame.name = "表情";
  frame.e_name = "Exp";
  for (int i = 0; i < s.vertex_morphs; ++i) frame.elements.push_back({1, i});
  model.frames = {frame};

  for (int i = 0; i < s.rigid_bodies; ++i) {
    pmx::PmxRigidBody r;
    r.name = "剛体" + std::to_string(i);
    r.e_name = "rigid" + std::to_string(i);
    // 5 and 224 share no factor, so the 87 default bodies sit on 87 different bones.
    r.target_bone = s.bones > 0 ? (i * 5 + 3) % s.bones : -1;
    r.group_index = static_cast<std::uint8_t>(i % 16);
    r.mask = 0xFFFF;
    r.shape = static_cast<std::uint8_t>(i % 3);
    r.size = {0.5f, 1, 0.5f};
    r.position = s.bones > 0 ? model.bones[static_cast<std::size_t>(r.target_bone)].pos : qz::vec3{};
    // Turned as hair, skirt and sleeve bodies are, by up to about two radians about each axis.
    r.orientation = {0.1f * static_cast<float>(i % 13) - 0.6f, 0.35f * static_cast<float>(i % 9) - 1.4f,
                     0.05f * static_cast<float>(i) - 2.1f};
    r.weight = 1;
    r.l_damp = r.a_damp = 0.5f;
    r.friction = 0.5f;
    r.rigid_type = static_cast<std::uint8_t>(i % 4 == 0 ? 0 : 1);
    model.rigid_bodies.push_back(r);
  }
  for (int i = 0; i < s.joints && s.rigid_bodies > 1; ++i) {
    pmx::PmxJoint j;
    // Each further round through the bodies widens the gap by one, so the default joints repeat no
    // pair: joint 0 ties body 0 to 1, and joint 87 ties body 0 to 2.
    const int a = i % s.rigid_bodies, b = (i + 1 + i / s.rigid_bodies) % s.rigid_bodies;
    const pmx::PmxRigidBody& ra = model.rigid_bodies[static_cast<std::size_t>(a)];
    // Named like the bone of its first body, as model makers do.
    j.name = ra.target_bone >= 0 ? bone_name(ra.target_bone) : "ジョイント" + std::to_string(i);
    j.e_name = "joint" + std::to_string(i);
    j.type = 0;
    j.param.rigid_body_a = a;
    // The widening gap can come back to the same body: with two bodies, joint 2 has a = 0 and b =
    // 4 % 2 = 0, and takes body 1 instead.
    j.param.rigid_body_b = b == a ? (a + 1) % s.rigid_bodies : b;
    j.param.position = ra.position;
    j.param.orientation = ra.orientation;
    j.param.rotation_limit_lower = {-0.5f, -0.5f, -0.5f};
    j.param.rotation_limit_upper = {0.5f, 0.5f, 0.5f};
    model.joints.push_back(j);
  }
  return model;
}

// Vertex and bone indices are cast to 16 bits, so a shape meant for PMD has to stay within 65,536
// vertices, and 0xFFFF is taken as the mark for no bone.
pmd::PmdModel pmd_model(const Shape& s) {
  // The PMX of the same shape, turned into the PMD's records; names are the ASCII ones (PMD texts are CP932).
  const pmx::PmxModel x = pmx_model(s);
  pmd::PmdModel m;
  m.version = 1.0f;
  m.header = {"real shape", "real shape", "generated", "generated"};
  m.vertices.resize(x.meshs.vertices.size());
  for (std::size_t i = 0; i < x.meshs.vertices.size(); ++i) {
    const pmx::PmxVertex& v = x.meshs.vertices[i];
    pmd::PmdVertex& p = m.vertices[i];
    p.position = v.pos;
    p.normal = v.normal;
    p.uv[0] = v.uv[0];
    p.uv[1] = v.uv[1];
    p.skinned_bone[0] = static_cast<std::uint16_t>(v.bone_index[0]);
    p.skinned_bone[1] = static_cast<std::uint16_t>(v.bone_index.size() > 1 ? v.bone_index[1] : v.bone_index[0]);
    // The weight is the first bone's percentage: 0.75 becomes 75. A four-bone vertex keeps its
    // first two bones and becomes 50, which leaves the other half to the second.
    p.weight = static_cast<std::uint8_t>(v.weight.empty() ? 100 : std::lround(v.weight[0] * 100));
  }
  m.face_indices.reserve(x.meshs.indices.size());
  for (std::int32_t i : x.meshs.indices) m.face_indices.push_back(static_cast<std::uint16_t>(i));
  for (const pmx::PmxMaterial& xm : x.materials) {
    pmd::PmdMaterial mat;
    mat.diffuse = {1, 1, 1};
    mat.alpha = 1;
    mat.toon_index = xm.toon_index;
    mat.index_count = static_cast<std::uint32_t>(xm.face_index_count);
    mat.texture = x.images[static_cast<std::size_t>(xm.texture_index)].name;
    m.materials.push_back(mat);
  }
  for (std::size_t i = 0; i < x.bones.size(); ++i) {
    const pmx::PmxBone& xb = x.bones[i];
    pmd::PmdBone b;
    b.name = xb.e_name;
    b.e_name = xb.e_name;
    b.parent_bone = static_cast<std::uint16_t>(xb.parent < 0 ? 0xFFFF : xb.parent);
    b.tail_bone = static_cast<std::uint16_t>(xb.son_target_index < 0 ? 0 : xb.son_target_index);
    b.head_position = xb.pos;
    m.bones.push_back(b);
  }
  // The base morph lists every vertex the morphs move; the others index into it.
  if (s.vertex_morphs > 0) {
    pmd::PmdFace base;
    base.name = "base";
    base.e_name = "base";
    base.type = 0;
    const int region = morph_region(s);
    // Entry v of the base is mesh vertex v, without gaps. That is why the mesh indices of the PMX
    // morphs can be copied below unchanged as indices into the base.
    for (int v = 0; v < region; ++v) base.vertices.push_back({v, m.vertices[static_cast<std::size_t>(v)].position});
    m.face_morphs.push_back(std::move(base));
  }
  for (const pmx::PmxMorph& xm : x.morphs) {
    pmd::PmdFace f;
    f.name = xm.e_name;
    f.e_name = xm.e_name;
    f.type = xm.category;
    for (const pmx::PmxMorphVertexOffset& o : xm.vertex_offsets) f.vertices.push_back({o.vertex_index, o.offset});
    m.face_morphs.push_back(std::move(f));
  }
  // Starts at 1 to leave out the base morph, and stops after 255 entries, the most a PMD's
  // one-byte count can hold.
  for (std::size_t i = 1; i < m.face_morphs.size() && i < 256; ++i)
    m.face_disp_indices.push_back(static_cast<std::uint16_t>(i));
  m.bone_disp_names = {{"body", "body"}};
  for (std::size_t i = 1; i < m.bones.size(); ++i) m.bone_disps.push_back({static_cast<std::uint16_t>(i), 1});
  for (int i = 0; i < pmd::toon_count; ++i) m.toon_file_names.push_back("toon" + std::to_string(i + 1) + ".bmp");
  for (const pmx::PmxRigidBody& xr : x.rigid_bodies) {
    pmd::PmdRigidBody r;
    r.name = xr.e_name;
    r.related_bone = static_cast<std::uint16_t>(xr.target_bone < 0 ? 0xFFFF : xr.target_bone);
    r.group_index = xr.group_index;
    r.mask = xr.mask;
    r.shape = xr.shape;
    r.size = xr.size;
    r.position = xr.position;
    r.orientation = xr.orientation;
    r.weight = xr.weight;
    r.l_damp = xr.l_damp;
    r.a_damp = xr.a_damp;
    r.friction = xr.friction;
    r.rigid_type = xr.rigid_type;
    m.rigid_bodies.push_back(r);
  }
  for (const pmx::PmxJoint& xj : x.joints) {
    pmd::PmdConstraint c;
    c.name = xr_bone_name(x, xj);
    c.rigid_body_index_a = static_cast<std::uint32_t>(xj.param.rigid_body_a);
    c.rigid_body_index_b = static_cast<std::uint32_t>(xj.param.rigid_body_b);
    c.position = xj.param.position;
    c.orientation = xj.param.orientation;
    c.rotation_limit_lower = xj.param.rotation_limit_lower;
    c.rotation_limit_upper = xj.param.rotation_limit_upper;
    m.constraints.push_back(c);
  }
  return m;
}

}  // namespace real_shape
