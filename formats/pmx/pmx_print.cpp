// PMX text dump: every record as message lines, with the short form that cuts long lists.
#include <boost/format.hpp>
#include <boost/lexical_cast.hpp>
#include <cstddef>
#include <iterator>
#include <string>

#include "formats/common/print_list.h"
#include "formats/common/print_message.h"
#include "formats/pmx/pmx_model.h"

namespace pmx {

namespace {

// Sends one formatted message line to the host; nearly every line of the dump goes through here.
// The fold feeds the arguments to boost::format one by one from left to right, so they fill the
// directives by position. Text arguments are inserted as they are, so a percent sign inside a
// model's name is not taken for a directive.
template <class... Args>
void line(qzsdk::kavri_interface* host, const char* format, const Args&... args) {
  // Boost parses the format at run time, so the compiler does not check it against the arguments.
  // An argument more than the directives throws in the fold, one fewer throws in str(); change a
  // format and its argument list together.
  boost::format f(format);
  (f % ... % args);
  print_message(host, f.str());
}

// A byte outside its word table prints as its number.
template <std::size_t N>
std::string word(const char* const (&table)[N], unsigned value) {
  // The value is taken as unsigned, not as a byte, because lexical_cast would turn a byte into a
  // character. With the three rigid shape words, 1 gives "box" and 7 gives "7".
  return value < N ? std::string(table[value]) : boost::lexical_cast<std::string>(value);
}

// Indexed by the morph's type byte, so the words must stand in the order of PmxMorphType.
constexpr const char* morph_type_words[] = {"Group",         "Vertex",        "Bone",          "UV",
                                            "AdditionalUV1", "AdditionalUV2", "AdditionalUV3", "AdditionalUV4",
                                            "Matrial",       "Flip",          "Impulse"};
// Ties the table's length to the value of impulse: 10 + 1 = 11 words. It checks the length only,
// not the order of the words.
static_assert(std::size(morph_type_words) == static_cast<std::size_t>(PmxMorphType::impulse) + 1);
constexpr const char* morph_category_words[] = {"ReservedCategory", "Eyebrow", "Eye", "Mouth", "Other"};
// Indexed by the joint's type byte. The entry at 4 holds its place so that Slider stays at 5 and
// Hinge at 6.
constexpr const char* joint_type_words[] = {
    "Generic6DofSpring", "Generic6Dof", "Point2Point", "ConeTwist", "", "Slider", "Hinge"};
// Indexed by PmxRigidBody::shape, in the order its field comment gives.
constexpr const char* rigid_shape_words[] = {"shpere", "box", "capusel"};
constexpr const char* rigid_type_words[] = {"BoneConnected", "physics", "ConnectedPhysics"};
constexpr const char* soft_shape_words[] = {"TriMesh", "Rope"};

// Sizes are shown as int, the type of the record indices in the dump.
int count(std::size_t n) {
  return static_cast<int>(n);
}

// Records made by hand may lack entries that a read record always has; the dump shows 0 for them.
template <class T>
T at(const std::vector<T>& v, std::size_t i) {
  // Returns by value because the fallback is a temporary; for the indices and weights read here
  // T{} is 0.
  return i < v.size() ? v[i] : T{};
}

}  // namespace

// Prints one line common to every vertex, then at most one more that depends on the weight type.
// Byte fields are wrapped in int{} here and in the other printers because boost::format streams
// its arguments, and a stream writes a std::uint8_t as a character.
void PmxVertex::Print(qzsdk::kavri_interface* host, int index) const {
  line(host, "Index:%6i pos[%5f,%5f,%5f] normal[%5f,%5f,%5f] uv[%5f,%5f] uva size:%1i skinning_type:%1i", index,
       pos.x, pos.y, pos.z, normal.x, normal.y, normal.z, uv[0], uv[1], count(uva.size()), int{skinning_type});
  switch (weight_type()) {
    case PmxWeightType::bdef1:
      line(host, "skinning type BDEF1 bone index:%6i", at(bone_index, 0));
      break;
    case PmxWeightType::bdef2:
      // BDEF2 needs only the first weight; the second is the rest up to 1. A weight of 0.75 prints
      // 0.75 for bone 0 and 0.25 for bone 1.
      line(host, "skinning type BDEF2 bone index0:%6i weight:%6f bone index1:%6i weight:%6f", at(bone_index, 0),
           at(weight, 0), at(bone_index, 1), 1.0 - static_cast<double>(at(weight, 0)));
      break;
    // QDEF has the same four index and weight pairs and shares the BDEF4 text. The skinning_type
    // number in the line before tells them apart: 2 for BDEF4, 4 for QDEF.
    case PmxWeightType::bdef4:
    case PmxWeightType::qdef:
      line(host,
           "skinning type BDEF4 bone index0:%6i weight:%6f bone index1:%6i weight:%6f bone index2:%6i weight:%6f "
           "bone index3:%6i weight:%6f ",
           at(bone_index, 0), at(weight, 0), at(bone_index, 1), at(weight, 1), at(bone_index, 2), at(weight, 2),
           at(bone_index, 3), at(weight, 3));
      break;
    // Only the bones and the first weight are shown; the vectors in sdef are not part of the dump.
    case PmxWeightType::sdef:
      line(host, "skinning type SDEF  bone index0:%6i weight:%6f bone index1:%6i", at(bone_index, 0),
           at(weight, 0), at(bone_index, 1));
      break;
    // A type byte above 4 has no bind line, but its number is already in the first line.
    default:
      break;
  }
}

void PmxMeshs::Print(qzsdk::kavri_interface* host, bool simple) const {
  line(host, "Model name:%s e name:%s comment:%s e comment:%s", name, e_name, comment, e_comment);
  line(host, "Vertices size:%6i", count(vertices.size()));
  print_list_entries(host, vertices, simple, "....", [&](const PmxVertex& v, int i) { v.Print(host, i); });
  // Integer division drops an incomplete last triangle: 8 indices give 2 faces, and the highest
  // index read is 3 * 1 + 2 = 5, so the loop stays inside the list.
  const std::size_t faces = indices.size() / 3;
  line(host, "Fices size:%6i", count(faces));
  for (std::size_t f = 0; f < faces; ++f) {
    // A face spans three entries of indices, while print_list_entries hands over one element at a
    // time, so the short form is cut by hand here. Faces 0 to simple_limit - 1 are printed, then
    // the marker once.
    if (simple && f >= simple_limit) {
      print_message(host, "....");
      break;
    }
    line(host, "%6i: indices:[%6i , %6i , %6i]", count(f), indices[3 * f], indices[3 * f + 1], indices[3 * f + 2]);
  }
}

void PmxImage::Print(qzsdk::kavri_interface* host) const {
  line(host, "Texture name:%s ", name);
}

// The material is identified by its index alone; its names and toon_index are not in the line.
// Texture and sphere indices are padded with zeros to width 4, so 7 prints as 0007, and the flag
// byte prints in hexadecimal, so 31 prints as 001f.
void PmxMaterial::Print(qzsdk::kavri_interface* host, int index) const {
  line(host,
       "index:%4i diffuse[%5f,%5f,%5f] alpha:%5f specu[%5f,%5f,%5f] spcl:%5f ambini[%5f,%5f,%5f] edge "
       "color[%5f,%5f,%5f,%5f] edge size:%6f face index count:%6i texture index:%04i sphere index:%04i sphere "
       "mode:%04i toon flag:%04i memo:%s flag:%04x",
       index, diffuse[0], diffuse[1], diffuse[2], alpha, specular[0], specular[1], specular[2], specularity,
       ambient[0], ambient[1], ambient[2], edge_color[0], edge_color[1], edge_color[2], edge_color[3], edge_size,
       face_index_count, texture_index, sphere_index, int{sphere_mode}, int{toon_flag}, memo, int{flag});
}

void PmxIkLink::Print(qzsdk::kavri_interface* host) const {
  // Only the exact value 1 counts as locked; with any other byte the limits are not shown.
  if (angle_lock == 1) {
    line(host, "IK link target:%6i Angle lock:True max ardian[%6f,%6f,%6f] min_radian[%6f,%6f,%6f]", target,
         max_radian.x, max_radian.y, max_radian.z, min_radian.x, min_radian.y, min_radian.z);
  } else {
    line(host, "IK link target:%6i No Angle lock", target);
  }
}

void PmxBone::Print(qzsdk::kavri_interface* host, int index) const {
  // Picks one of two words for a flag bit. A flag of 0x001A has 0x0002, 0x0008 and 0x0010 set, so
  // it gives "Rot", "Disp" and "Edit", and nothing for movable.
  auto bit = [this](unsigned mask, const char* set, const char* clear) { return (flag & mask) ? set : clear; };
  line(host,
       "Index:%6i bone name:%s e_name:%s pos[%5f,%5f,%5f] parent:%3i level:%2i Flag[%s :%s :%s :%s : Local:%s : "
       "Rot:%s :%s : LodRock:%s : LocalRod:%s : Phyg:%s : OutDad:%s ]",
       index, name, e_name, pos.x, pos.y, pos.z, parent, level, bit(bone_flag::rotatable, "Rot", ""),
       bit(bone_flag::movable, "Mov", ""), bit(bone_flag::visible, "Disp", "Hide"),
       bit(bone_flag::operable, "Edit", "Noedit"), bit(bone_flag::local_inheritance, "Dad*", "Other*"),
       bit(bone_flag::inherits_rotation, "O", "X"), bit(bone_flag::inherits_translation, "O", "X"),
       bit(bone_flag::fixed_axis, "O", "X"), bit(bone_flag::local_axes, "O", "X"),
       bit(bone_flag::after_physics, "O", "X"), bit(bone_flag::outer_parent, "O", "X"));
  // The bit decides which of the two tail fields is meaningful, so just one of them is printed.
  if (flag & bone_flag::tail_is_bone) {
    line(host, "Son target index:%6i", son_target_index);
  } else {
    line(host, "Son direction[%6f,%6f,%6f]", son_direction.x, son_direction.y, son_direction.z);
  }
  // Rotation and translation inheritance share one parent and one weight, so either bit is enough
  // to show them.
  if (flag & (bone_flag::inherits_rotation | bone_flag::inherits_translation))
    line(host, "Grant parent index:%6i Grant weight:%6f", grant_parent_index, grant_weight);
  if (flag & bone_flag::ik) {
    line(host, "IK target:%6i IK Loop:%6i IK angle limit:%6f IK link number:%6i", ik_target, ik_loop,
         ik_angle_limit, count(ik_links.size()));
    // This method is not told about the short form, so a bone that is printed lists all its links.
    for (const PmxIkLink& link : ik_links) link.Print(host);
  }
  if (flag & bone_flag::fixed_axis)
    line(host, "Lock axis orientation[%6f,%6f,%6f]", lock_axis.x, lock_axis.y, lock_axis.z);
  if (flag & bone_flag::local_axes) {
    line(host, "Local Xaxis[%6f,%6f,%6f] Zaxis[%6f,%6f,%6f]", local_x_axis.x, local_x_axis.y, local_x_axis.z,
         local_z_axis.x, local_z_axis.y, local_z_axis.z);
  }
  if (flag & bone_flag::outer_parent) line(host, "Outer parent Key index:%6i", outer_parent_key);
}

void PmxMorphGroupOffset::Print(qzsdk::kavri_interface* host) const {
  line(host, "Morph index:%6i morph weight:%6f", morph_index, weight);
}

void PmxMorphVertexOffset::Print(qzsdk::kavri_interface* host) const {
  line(host, "Vertex index:%6i VertexOffset[%6f, %6f, %6f]", vertex_index, offset.x, offset.y, offset.z);
}

void PmxMorphBoneOffset::Print(qzsdk::kavri_interface* host) const {
  line(host, "Bone index:%6i translation[%6f, %6f, %6f] rotaion[%6f, %6f, %6f, %6f]", bone_index, translation.x,
       translation.y, translation.z, rotation.x, rotation.y, rotation.z, rotation.w);
}

// The fourth diffuse component is printed as alpha. The operation, the edge values and the
// texture, sphere and toon coefficients are left out.
void PmxMorphMaterialOffset::Print(qzsdk::kavri_interface* host) const {
  line(host,
       "Material index:%6i diffuse[%6f, %6f, %6f] alpha:%6f specular[%6f, %6f, %6f] specularity:%6f ambient[%6f, "
       "%6f, %6f]",
       material_index, diffuse[0], diffuse[1], diffuse[2], diffuse[3], specular[0], specular[1], specular[2],
       specularity, ambient[0], ambient[1], ambient[2]);
}

void PmxMorphUVOffset::Print(qzsdk::kavri_interface* host) const {
  line(host, "Vertex index:%6i UVOffset[%6f, %6f, %6f, %6f]", vertex_index, offset[0], offset[1], offset[2],
       offset[3]);
}

// Prints a summary line, then the offsets from the one list that the type selects. The number in
// the summary is the stored offset_number, not the size of that list. The short form does not
// reach this method, so group, bone, UV and material offsets are printed whole in both forms.
void PmxMorph::Print(qzsdk::kavri_interface* host, int index) const {
  line(host, "index:%4i Morph name:%s e name:%s Type:%s Caterory:%s offset number:%6i", index, name, e_name,
       word(morph_type_words, type), word(morph_category_words, category), offset_number);
  // Generic because each offset kind has its own class and the shared base declares no Print; the
  // call is resolved at compile time for each list.
  auto all = [host](const auto& offsets) {
    for (const auto& offset : offsets) offset.Print(host);
  };
  switch (morph_type()) {
    case PmxMorphType::group:
      all(group_offsets);
      break;
    case PmxMorphType::vertex: {
      // A vertex morph can hold a vertex of every vertex; the dump shows a sample in either form.
      const std::size_t shown = vertex_offsets.size() < 21 ? vertex_offsets.size() : 21;
      // At most 21 offsets are shown: 8 give 8 lines, 5000 give 21. No marker follows a cut, but
      // offset_number in the summary line still tells the count.
      for (std::size_t i = 0; i < shown; ++i) vertex_offsets[i].Print(host);
      break;
    }
    case PmxMorphType::bone:
      all(bone_offsets);
      break;
    // The UV type and the four additional UV types keep their offsets in the same list; the type
    // word in the summary line tells which set they move.
    case PmxMorphType::uv:
    case PmxMorphType::additional_uv1:
    case PmxMorphType::additional_uv2:
    case PmxMorphType::additional_uv3:
    case PmxMorphType::additional_uv4:
      all(uv_offsets);
      break;
    case PmxMorphType::material:
      all(material_offsets);
      break;
    // Flip and impulse morphs and types above 10 get the summary line only. The flip and impulse
    // offset classes have no Print, so showing them means adding one first.
    default:
      break;
  }
}

// The parameter is the element's place in its frame. Calling it index, as the declaration does,
// would hide the member of that name, which is the bone or morph index printed last.
void PmxFrameElement::Print(qzsdk::kavri_interface* host, int position) const {
  line(host, "    index:%4i element target:%3i index:%6i", position, int{element_target}, index);
}

// Passes the short form on, so each frame's elements are cut on their own, with an indented marker
// that differs from the one for the list of frames.
void PmxFrame::Print(qzsdk::kavri_interface* host, int index, bool simple) const {
  line(host, "  index:%4i frame name:%s e name:%s frame flag:%3i elements size:%5i", index, name, e_name,
       int{frame_flag}, count(elements.size()));
  print_list_entries(host, elements, simple, "    ....",
                     [&](const PmxFrameElement& element, int i) { element.Print(host, i); });
}

// A shape or rigid type byte beyond its table prints as a number, so a shape of 3 shows as "3".
void PmxRigidBody::Print(qzsdk::kavri_interface* host, int index) const {
  line(host,
       "index:%4i RigidBody name:%s e name:%s target bone:%4i group index:%3i mask:%4i shape:%s rigid type:%s "
       "size[%6f,%6f,%6f] position[%6f,%6f,%6f] orientation[%6f,%6f,%6f] weight:%6f l damp:%6f a damp:%6f "
       "restitution:%6f frictin:%6f",
       index, name, e_name, target_bone, int{group_index}, int{mask}, word(rigid_shape_words, shape),
       word(rigid_type_words, rigid_type), size.x, size.y, size.z, position.x, position.y, position.z,
       orientation.x, orientation.y, orientation.z, weight, l_damp, a_damp, restitution, friction);
}

// Eight vectors give 24 numbers that are matched to the text by position alone. Each lower limit
// must come before its upper one, as the text labels them min and max.
void PmxJoint::Print(qzsdk::kavri_interface* host, int index) const {
  const PmxJointParam& p = param;
  line(host,
       "index:%4i joint name:%s e name %s type:%s rigid body 1:%3i 2:%3i position[%6f,%6f,%6f] "
       "orientation[%6f,%6f,%6f] limitation move min[%6f,%6f,%6f] max[%6f,%6f,%6f] rotation min[%6f,%6f,%6f] "
       "max[%6f,%6f,%6f] spring coefficient move[%6f,%6f,%6f] rotation[%6f,%6f,%6f]",
       index, name, e_name, word(joint_type_words, type), p.rigid_body_a, p.rigid_body_b, p.position.x,
       p.position.y, p.position.z, p.orientation.x, p.orientation.y, p.orientation.z, p.move_limit_lower.x,
       p.move_limit_lower.y, p.move_limit_lower.z, p.move_limit_upper.x, p.move_limit_upper.y,
       p.move_limit_upper.z, p.rotation_limit_lower.x, p.rotation_limit_lower.y, p.rotation_limit_lower.z,
       p.rotation_limit_upper.x, p.rotation_limit_upper.y, p.rotation_limit_upper.z, p.spring_move.x,
       p.spring_move.y, p.spring_move.z, p.spring_rotation.x, p.spring_rotation.y, p.spring_rotation.z);
}

void PmxAnchorRigidBody::Print(qzsdk::kavri_interface* host) const {
  line(host, "relatedrigid body:%6i related vertex:%6i is_near:%s", related_rigid_body, related_vertex,
       is_near ? "Yes" : "No");
}

// The conversion letter does not force a type: blink_distance is an integer under a %6f directive
// and prints as one, so 3 shows as 3 padded to width 6, without decimals.
void PmxSoftBody::Print(qzsdk::kavri_interface* host, int index) const {
  // "% s" is a directive too (blank flag): it takes e_name.
  line(host,
       "index:%4i name:%s e name % shape type:%s material index:%3i group%3i mask:%5i flag:%1i "
       "blink_distance:%6f cluster_count:%6i mass:%6f collisioni margin:%6f aero model:%6i VCF:%6f DP:%6f DG:%6f "
       "LF:%6f PR:%6f VC:%6f DF:%6f MT:%6f CHR:%6f KHR:%6f SHR:%6f AHR:%6f SRHR_CL:%6f SKHR_CL:%6f SSHR_CL:%6f "
       "SR_SPLT_CL:%6f SK_SPLT_CL:%6f SS_SPLT_CL:%6f V_IT:%6i P_IT:%6i D_IT:%6i c_IT:%6i LST:%6f AST:%6f VST:%6f",
       index, name, e_name, word(soft_shape_words, shape_type), material_index, int{group}, int{mask}, int{flag},
       blink_distance, cluster_count, mass, collision_margin, aero_model, VCF, DP, DG, LF, PR, VC, DF, MT, CHR,
       KHR, SHR, AHR, SRHR_CL, SKHR_CL, SSHR_CL, SR_SPLT_CL, SK_SPLT_CL, SS_SPLT_CL, V_IT, P_IT, D_IT, C_IT, LST,
       AST, VST);
  // Anchors and pins are listed in full in both forms, since this method is not told about the
  // short one.
  for (const PmxAnchorRigidBody& anchor : anchors) anchor.Print(host);
  for (const std::int32_t pin : pins) line(host, "index:%6i", pin);
}

// Dumps the sections in a fixed order, each with a size line before its entries, so the short form
// still shows the full count of a list it cuts. Only the meshes and the frames receive the simple
// flag themselves; other records print whole once they are reached, so a bone, morph or soft body
// can still write many lines in the short form. The version and the setting block are not printed.
void PmxModel::Print(qzsdk::kavri_interface* host, bool simple) const {
  meshs.Print(host, simple);
  line(host, "Textures size:%4i", count(images.size()));
  print_list_entries(host, images, simple, "....", [&](const PmxImage& image, int) { image.Print(host); });
  line(host, "Materials size:%4i", count(materials.size()));
  print_list_entries(host, materials, simple, "....", [&](const PmxMaterial& m, int i) { m.Print(host, i); });
  line(host, "Bones size:%4i", count(bones.size()));
  print_list_entries(host, bones, simple, "....", [&](const PmxBone& b, int i) { b.Print(host, i); });
  line(host, "Morphs size:%4i", count(morphs.size()));
  print_list_entries(host, morphs, simple, "....", [&](const PmxMorph& m, int i) { m.Print(host, i); });
  line(host, "Frame size:%4i", count(frames.size()));
  print_list_entries(host, frames, simple, "....", [&](const PmxFrame& f, int i) { f.Print(host, i, simple); });
  line(host, "Rigid Bodies size:%4i", count(rigid_bodies.size()));
  print_list_entries(host, rigid_bodies, simple, "....", [&](const PmxRigidBody& r, int i) { r.Print(host, i); });
  line(host, "Joints size:%4i", count(joints.size()));
  print_list_entries(host, joints, simple, "....", [&](const PmxJoint& j, int i) { j.Print(host, i); });
  line(host, "Soft body size:%4i", count(soft_bodies.size()));
  print_list_entries(host, soft_bodies, simple, "....", [&](const PmxSoftBody& s, int i) { s.Print(host, i); });
}

}  // namespace pmx
