// The PMD text dump: every record of a pmd::PmdModel as message-window lines.
#include <array>
#include <boost/format.hpp>
#include <cstdint>
#include <string>

#include "formats/common/print_list.h"
#include "formats/common/print_message.h"
#include "formats/pmd/pmd_model.h"
#include "qzsdk/unknown_interface.h"

namespace pmd {
namespace {

// Vertex lines stop after this index in either mode.
constexpr int last_vertex_line = 100;

// The position in the table is the bone_type value, so the order must stay: type 2 prints "IK  "
// and type 10, past the end, prints "10". The trailing spaces are part of the output.
constexpr std::array<const char*, 10> bone_kind_labels = {
    "回転のみ ",   "回転移動 ", "IK  ",    "不明 ", "IK影響下 ",
    "回転影響下 ", "IK接続先 ", "非表示 ", "捻り ", "回転運動 ",
};
// Indexed by the morph's type: 3 prints "Mouth", 5 prints "5".
constexpr std::array<const char*, 5> morph_kind_labels = {"Base", "Eyebrow", "Eye", "Mouth", "Other"};
constexpr std::array<const char*, 3> shape_words = {"shpere", "box", "cpusel"};
constexpr std::array<const char*, 3> rigid_type_words = {"BoneConnected", "physics", "ConnectedPhysics"};

// A value outside its table prints as its number; nothing is read outside the table.
template <std::size_t N>
std::string label(const std::array<const char*, N>& table, std::uint8_t value) {
  // The test comes before the access, so the last valid value is N - 1. With three words, 2 gives
  // the third word and 3 gives "3".
  return value < N ? std::string(table[value]) : std::to_string(value);
}

// Byte fields print as numbers, never as characters.
int num(std::uint8_t value) {
  // Widening to int matters because boost::format writes through a stream, where a std::uint8_t of
  // 65 would come out as "A".
  return value;
}

// Feeds a float triple to a format.
boost::format& operator%(boost::format& format, const qz::vec3& v) {
  // One triple uses up three directives in the format string. The argument has to be const, as it
  // is in the const Print methods: for a non-const vector the format's own operator template is
  // the better match, and that one needs a stream operator for the whole vector.
  return format % v.x % v.y % v.z;
}

// By default boost::format throws when str() finds a directive without a value, or when % gets a
// value too many, so each format string and its chain of operands must change together.
void print(qzsdk::kavri_interface* target, boost::format& format) {
  print_message(target, format.str());
}

// Prints a list's count line and its entries, cutting it in simple mode.
template <class List, class PrintOne>
void print_list(qzsdk::kavri_interface* target, const char* count_format, const List& list, bool simple,
                PrintOne print_one) {
  // The count is that of the whole list, so a cut list still shows how many entries it has.
  boost::format count_line(count_format);
  print(target, count_line % list.size());
  print_list_entries(target, list, simple, ".....", print_one);
}

// The triangles as a list of their first index, for the one cut rule of all lists.
struct triangle_view {
  // Only a reference is held, so the view must not outlive the indices. The temporary made in
  // PmdModel::Print lasts until its print_list call has returned.
  const std::vector<std::uint16_t>& indices;
  // Whole triangles only: 7 indices count as 2, and the odd one is not shown. This keeps 3 * t + 2
  // inside the vector for every t handed out.
  std::size_t size() const { return indices.size() / 3; }
  // Gives back the triangle's number, not an index value; the callback fetches the three indices
  // itself.
  std::size_t operator[](std::size_t t) const { return t; }
};

}  // namespace

void PmdHeader::Print(qzsdk::kavri_interface* target) const {
  boost::format names("NAME=%s E-NAME=%s");
  // Texts go in as arguments and not as part of the format string, so a percent sign inside a name
  // is printed and not taken for a directive.
  print(target, names % name % e_name);
  boost::format comments("Comment:%s E-comment%s");
  print(target, comments % comment % e_comment);
}

void PmdVertex::Print(qzsdk::kavri_interface* target, int i) const {
  // In %6f the 6 is the least width, not the number of decimals: 1 prints as 1.000000, which is
  // already wider.
  boost::format line(
      "Vertex index%4i position[%6f,%6f,%6f] normal[%6f,%6f,%6f] uv[%6f,%6f] skined bone[%3i,%3i] weight[%3i] "
      "edge invisible[%3i]");
  // The operands follow the order of the directives, with position and normal filling three each;
  // num keeps the two byte fields numeric.
  print(target, line % i % position % normal % uv[0] % uv[1] % skinned_bone[0] % skinned_bone[1] % num(weight) %
                    num(edge_invisible));
}

void PmdMaterial::Print(qzsdk::kavri_interface* target, int i) const {
  boost::format line(
      "Material index%4i diffuse[%6f,%6f,%6f] alfa:%6f] power:%6f specular[%6f,%6f,%6f] ambient[%6f,%6f,%6f] "
      "index count:%6i toon index:%3i edge flag:%3i texture:%s spher:%s");
  print(target, line % i % diffuse % alpha % power % specular % ambient % index_count % num(toon_index) %
                    num(edge_flag) % texture % sphere);
}

void PmdBone::Print(qzsdk::kavri_interface* target, int i) const {
  boost::format line(
      "Bone index%4i name:%s e-name:%s parent_bone:%4i tail_bone:%4i ik parent bone:%4i head "
      "position[%6f,%6f,%6f] bone type:%s");
  // A bone without parent holds 65535 and shows as -1.
  const int parent = static_cast<std::int16_t>(parent_bone);
  // Through the signed 16-bit cast, parents from 32768 up show as negative, 40000 as -25536. The
  // tail and IK parent indices are passed unsigned, so 65535 stays 65535 there.
  print(target, line % i % name % e_name % parent % tail_bone % ik_parent_bone % head_position %
                    label(bone_kind_labels, bone_type));
}

void PmdIk::Print(qzsdk::kavri_interface* target, int i) const {
  boost::format line(
      "Ik index:%4i ik bone index:%4i target bone index:%4i interations:%4i angle limit:%6f ik link bone "
      "number:%2i");
  // The link count closes this line, and the links follow on lines of their own, numbered by their
  // place in the chain from 0.
  print(target, line % i % ik_bone_index % target_bone_index % iterations % angle_limit % link_bone_index.size());
  // The chain is never cut.
  for (std::size_t j = 0; j < link_bone_index.size(); ++j) {
    boost::format link("    order %2i link bone index:%4i");
    print(target, link % j % link_bone_index[j]);
  }
}

void PmdFace::Print(qzsdk::kavri_interface* target, int i, bool simple) const {
  boost::format line("index:%4i name:%svertices size:%4i type:%s ");
  print(target, line % i % name % vertices.size() % label(morph_kind_labels, type));
  // The callback ignores its list position because the line shows the vertex index stored in the
  // entry. In simple mode a morph of 12 vertices gives 11 entry lines and one line of dots,
  // indented like the entries.
  print_list_entries(target, vertices, simple, "    ....", [&](const auto& vertex, int) {
    boost::format entry("    vertex index:%4i position[%6f,%6f,%6f]");
    print(target, entry % vertex.first % vertex.second);
  });
}

void PmdBoneDispName::Print(qzsdk::kavri_interface* target, int i) const {
  boost::format line("index:%4i bone disp name:%s e name:%s");
  print(target, line % i % name % e_name);
}

void PmdBoneDisp::Print(qzsdk::kavri_interface* target, int i) const {
  boost::format line("index:%4i bone index:%4i bone disp index:%4i");
  print(target, line % i % bone_index % num(bone_disp_index));
}

void PmdRigidBody::Print(qzsdk::kavri_interface* target, int i) const {
  boost::format line(
      "index:%4i RigidBody name:%s related bone:%4i group index:%3i mask:%4i shape:%s rigid type:%s "
      "size[%6f,%6f,%6f] position[%6f,%6f,%6f] orientation[%6f,%6f,%6f] weight:%6f l damp:%6f a damp:%6f "
      "restitution:%6f frictin:%6f");
  // shape and rigid_type go through their tables, so shape 1 prints "box" and shape 7 prints "7".
  // The mask prints as a plain decimal number.
  print(target, line % i % name % related_bone % num(group_index) % mask % label(shape_words, shape) %
                    label(rigid_type_words, rigid_type) % size % position % orientation % weight % l_damp %
                    a_damp % restitution % friction);
}

void PmdConstraint::Print(qzsdk::kavri_interface* target, int i) const {
  boost::format line(
      "index:%4i Constraint name:%s rigid body index a:%3i b:%3i position[%6f,%6f,%6f] orientation[%6f,%6f,%6f] "
      "move limit lower[%6f,%6f,%6f] upper[%6f,%6f,%6f] rotation limit lower[%6f,%6f,%6f] upper[%6f,%6f,%6f] "
      "stiffness move[%6f,%6f,%6f] rotation[%6f,%6f,%6f]");
  // Eight triples and four single values make 28 operands, one for each directive above.
  print(target, line % i % name % rigid_body_index_a % rigid_body_index_b % position % orientation %
                    move_limit_lower % move_limit_upper % rotation_limit_lower % rotation_limit_upper %
                    spring_move % spring_rotation);
}

void PmdModel::Print(qzsdk::kavri_interface* target, bool simple) const {
  // Released when the dump ends, also by an exception.
  qzsdk::ref_ptr<qzsdk::dump_target_interface> dump(target->get_application()->get_dump_target());
  // The dump is begun before the first line goes out. Without a dump target only this step is
  // skipped; the lines still reach the host.
  if (dump) dump->begin_dump(0);

  header.Print(target);
  print_list(target, "Vertices size:%6i", vertices, simple, [&](const PmdVertex& vertex, int i) {
    // The full form prints at most 101 vertex lines, indices 0 to 100, and no dots after them,
    // while the count line above gives the full number. In simple mode the list rule has already
    // stopped at 11 entries.
    if (i <= last_vertex_line) vertex.Print(target, i);
  });
  // The size shown is the number of triangles, not of indices: 12 indices print as 4.
  print_list(target, "Faces indices size:%6i", triangle_view{face_indices}, simple, [&](std::size_t t, int) {
    boost::format line("%4i: indices:[%4i , %4i , %4i]");
    print(target, line % t % face_indices[3 * t] % face_indices[3 * t + 1] % face_indices[3 * t + 2]);
  });
  print_list(target, "Materials size:%4i", materials, simple,
             [&](const PmdMaterial& material, int i) { material.Print(target, i); });
  print_list(target, "Bones size:%4i", bones, simple, [&](const PmdBone& bone, int i) { bone.Print(target, i); });
  print_list(target, "Iks size:%4i", iks, simple, [&](const PmdIk& ik, int i) { ik.Print(target, i); });
  // simple is passed on to each morph, so the vertex list inside it is cut by the same rule as the
  // list of morphs.
  print_list(target, "Face morph size:%4i", face_morphs, simple,
             [&](const PmdFace& face, int i) { face.Print(target, i, simple); });
  // Each line shows the stored morph number; its position in the list is not printed.
  print_list(target, "Faces indices size:%4i", face_disp_indices, simple, [&](std::uint16_t morph, int) {
    boost::format line("index:%6i");
    print(target, line % morph);
  });
  print_list(target, "Bone disp name size:%4i", bone_disp_names, simple,
             [&](const PmdBoneDispName& frame, int i) { frame.Print(target, i); });
  print_list(target, "Bone disp size:%4i", bone_disps, simple,
             [&](const PmdBoneDisp& disp, int i) { disp.Print(target, i); });
  // A model without toon names prints just the count line, with 0.
  print_list(target, "toon file name size:%4i", toon_file_names, simple, [&](const std::string& toon, int i) {
    boost::format line("index:%4i name:%s");
    print(target, line % i % toon);
  });
  // The index printed here is the body's place in the list, by which the a and b numbers of the
  // constraints below can be looked up.
  print_list(target, "Rigid bodies size:%4i", rigid_bodies, simple,
             [&](const PmdRigidBody& body, int i) { body.Print(target, i); });
  print_list(target, "Constraints size:%4i", constraints, simple,
             [&](const PmdConstraint& constraint, int i) { constraint.Print(target, i); });
}

}  // namespace pmd
