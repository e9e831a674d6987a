#pragma once
// The PMD model: its records as the file holds them, their readers and their text dump.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "qz/vec.h"
#include "qzsdk/kavri_interface.h"
#include "qzsdk/stream_interface.h"

namespace qzsdk {
class part_class;
class scene_interface;
class surface_class;
}  // namespace qzsdk

struct Datas;

namespace pmd {

// The texts Load returns; null means the whole file was read. Arrays, so that each text has one address.
inline constexpr char invalid_version_text[] = "invalid version";
inline constexpr char unknown_data_text[] = "there is unknown data";
inline constexpr char unexpected_end_text[] = "unexpected end of data";
inline constexpr char invalid_face_index_text[] = "invalid face index";

// The smallest size of each record in the file, by which a count is bounded before anything is sized by it.
inline constexpr int vertex_size = 38;
inline constexpr int index_size = 2;
inline constexpr int material_size = 70;
inline constexpr int bone_size = 39;
inline constexpr int ik_size = 11;
inline constexpr int ik_link_size = 2;
inline constexpr int morph_size = 25;
inline constexpr int morph_entry_size = 16;
inline constexpr int morph_display_size = 2;
inline constexpr int frame_name_size = 50;
inline constexpr int bone_display_size = 3;
inline constexpr int rigid_body_size = 83;
inline constexpr int constraint_size = 124;
inline constexpr int toon_count = 10;
inline constexpr int toon_name_size = 100;

struct PmdHeader {
  std::string name;
  std::string e_name;
  std::string comment;
  std::string e_comment;

  bool Read(qzsdk::stream_interface* stream);
  bool ReadExtension(qzsdk::stream_interface* stream);
  void Print(qzsdk::kavri_interface* target) const;

  bool operator==(const PmdHeader&) const = default;
};

struct PmdVertex {
  qz::vec3 position;
  qz::vec3 normal;
  float uv[2] = {0, 0};
  std::uint16_t skinned_bone[2] = {0, 0};
  std::uint8_t weight = 0;  // percentage of bone 0
  std::uint8_t edge_invisible = 0;

  void Print(qzsdk::kavri_interface* target, int i) const;

  bool operator==(const PmdVertex&) const = default;
};

struct PmdMaterial {
  qz::vec3 diffuse;
  float alpha = 0;
  float power = 0;
  qz::vec3 specular;
  qz::vec3 ambient;
  std::uint8_t toon_index = 0;
  std::uint8_t edge_flag = 0;
  std::uint32_t index_count = 0;  // entries of face_indices that the material covers
  std::string texture;
  std::string sphere;

  bool Read(qzsdk::stream_interface* stream);
  void Print(qzsdk::kavri_interface* target, int i) const;
  // Fills the surface of the material's master surface; texture files are model_directory + the file name.
  void set_surface(qzsdk::scene_interface* scene, qzsdk::surface_class& surface, std::string& model_directory);

  bool operator==(const PmdMaterial&) const = default;
};

struct PmdBone {
  std::string name;
  std::string e_name;
  std::uint16_t parent_bone = 0;
  std::uint16_t tail_bone = 0;
  std::uint8_t bone_type = 0;
  std::uint16_t ik_parent_bone = 0;
  qz::vec3 head_position;
  qzsdk::part_class* part = nullptr;  // made by the builder; not owned

  bool Read(qzsdk::stream_interface* stream);
  void Print(qzsdk::kavri_interface* target, int i) const;

  bool operator==(const PmdBone&) const = default;
};

struct PmdIk {
  std::uint16_t ik_bone_index = 0;
  std::uint16_t target_bone_index = 0;
  std::uint16_t iterations = 0;
  float angle_limit = 0;
  std::vector<std::uint16_t> link_bone_index;

  bool Read(qzsdk::stream_interface* stream);
  void Print(qzsdk::kavri_interface* target, int i) const;

  bool operator==(const PmdIk&) const = default;
};

struct PmdFace {
  std::vector<std::pair<std::int32_t, qz::vec3>> vertices;
  std::string name;
  std::uint8_t type = 0;
  std::string e_name;

  bool Read(qzsdk::stream_interface* stream);
  void Print(qzsdk::kavri_interface* target, int i, bool simple) const;

  bool operator==(const PmdFace&) const = default;
};

struct PmdBoneDispName {
  std::string name;
  std::string e_name;

  void Print(qzsdk::kavri_interface* target, int i) const;

  bool operator==(const PmdBoneDispName&) const = default;
};

struct PmdBoneDisp {
  std::uint16_t bone_index = 0;
  std::uint8_t bone_disp_index = 0;

  void Print(qzsdk::kavri_interface* target, int i) const;

  bool operator==(const PmdBoneDisp&) const = default;
};

struct PmdRigidBody {
  std::string name;
  std::uint16_t related_bone = 0;
  std::uint8_t group_index = 0;
  std::uint16_t mask = 0;
  std::uint8_t shape = 0;
  qz::vec3 size;
  qz::vec3 position;
  qz::vec3 orientation;
  float weight = 0;
  float l_damp = 0;
  float a_damp = 0;
  float restitution = 0;
  float friction = 0;
  std::uint8_t rigid_type = 0;
  qzsdk::part_class* part = nullptr;  // not owned

  bool Read(qzsdk::stream_interface* stream);
  void Print(qzsdk::kavri_interface* target, int i) const;
  // Makes the body's part, its records and its primitive, stores the part and returns it; position is relative
  // to offset, both in model units, which factor turns into host units (physics/rigid_body.cpp).
  qzsdk::part_class* create(qzsdk::scene_interface* scene, const qz::vec3& offset, float factor);

  bool operator==(const PmdRigidBody&) const = default;
};

struct PmdConstraint {
  std::string name;
  std::uint32_t rigid_body_index_a = 0;
  std::uint32_t rigid_body_index_b = 0;
  qz::vec3 position;
  qz::vec3 orientation;
  qz::vec3 move_limit_lower;
  qz::vec3 move_limit_upper;
  qz::vec3 rotation_limit_lower;
  qz::vec3 rotation_limit_upper;
  qz::vec3 spring_move;
  qz::vec3 spring_rotation;
  qzsdk::part_class* part = nullptr;  // not owned

  bool Read(qzsdk::stream_interface* stream);
  void Print(qzsdk::kavri_interface* target, int i) const;
  // Writes the constraint record on the joint part and links it to the bodies' parts (either may be null);
  // move limits in thousandths of a model unit (physics/constraint.cpp).
  void create(qzsdk::scene_interface* scene, qzsdk::shape_class* joint, qzsdk::shape_class* body_a,
              qzsdk::shape_class* body_b);

  bool operator==(const PmdConstraint&) const = default;
};

struct PmdModel {
  float version = 0;
  PmdHeader header;
  std::vector<PmdVertex> vertices;
  std::vector<std::uint16_t> face_indices;  // three per triangle
  std::vector<PmdMaterial> materials;
  std::vector<PmdBone> bones;
  std::vector<PmdIk> iks;
  std::vector<PmdFace> face_morphs;
  std::vector<std::uint16_t> face_disp_indices;
  std::vector<PmdBoneDispName> bone_disp_names;
  std::vector<PmdBoneDisp> bone_disps;
  std::vector<std::string> toon_file_names;  // empty or exactly 10
  std::vector<PmdRigidBody> rigid_bodies;
  std::vector<PmdConstraint> constraints;

  // Reads the file body (the stream stands right after the magic) into this empty record. Null when the whole
  // file was read, else one of the texts above; what was read whole before stays in the record. Only the
  // host's own failures leave as exceptions.
  const char* Load(qzsdk::stream_interface* stream);
  // The whole record as message-window lines; simple cuts every list after its first 11 entries.
  void Print(qzsdk::kavri_interface* target, bool simple) const;
  // Builds the record that Load accepted into the scene (builder/pmd_builder.cpp).
  void create(qzsdk::scene_interface* scene, Datas& datas);

  bool operator==(const PmdModel&) const = default;
};

}  // namespace pmd
