#pragma once
// PMX models: the records, their readers and their text dump.
//
// Read fills a value-initialised PmxModel from a stream positioned after the magic "PMX ". Every count and
// text length from the file is bounded by the bytes left before anything is sized by it, and a read past the
// end of the data becomes "Data size error": no exception from a short or hostile file leaves
// PmxModel::Read. The element readers, called on their own, raise the stream's error instead (data_ended,
// formats/common/bounded_read.h, for a count or length beyond the data).
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "qz/vec.h"
#include "qzsdk/kavri_interface.h"
#include "qzsdk/quaternion.h"
#include "qzsdk/stream_interface.h"

namespace qzsdk {
class shape_class;
class part_class;
class polygon_mesh_class;
class master_surface_class;
class skin_class;
}  // namespace qzsdk

struct Datas;

namespace pmx {

// The reader's texts. PmxModel::Read returns one of these (the same pointers), or null.
inline constexpr char invalid_version_text[] = "Invalid version number.";
inline constexpr char setting_error_text[] = "Setting error";
inline constexpr char data_size_error_text[] = "Data size error";
inline constexpr char weight_type_error_text[] = "Weight type error";
inline constexpr char morph_type_error_text[] = "Morph type error";
inline constexpr char face_index_error_text[] = "Face index error";

struct PmxSetting {
  std::uint8_t encoding = 0;  // 0 UTF-16LE, anything else UTF-8
  std::uint8_t additional_uv = 0;
  std::uint8_t vertex_index_size = 0;
  std::uint8_t texture_index_size = 0;
  std::uint8_t material_index_size = 0;
  std::uint8_t bone_index_size = 0;
  std::uint8_t morph_index_size = 0;
  std::uint8_t rigid_index_size = 0;

  // True when the block is bad: fewer than 8 settings, more than 4 additional UVs, or an index size that is
  // not 1, 2 or 4. Settings beyond the eight are skipped.
  bool Read(qzsdk::stream_interface* stream);
};

enum class IndexKind : std::uint8_t { vertex, texture, material, bone, morph, rigid };

// How a vertex is bound to its bones, as its weight type byte holds it.
enum class PmxWeightType : std::uint8_t { bdef1 = 0, bdef2 = 1, bdef4 = 2, sdef = 3, qdef = 4 };

// What a morph's offsets move, as its type byte holds it.
enum class PmxMorphType : std::uint8_t {
  group = 0,
  vertex = 1,
  bone = 2,
  uv = 3,
  additional_uv1 = 4,
  additional_uv2 = 5,
  additional_uv3 = 6,
  additional_uv4 = 7,
  material = 8,
  flip = 9,
  impulse = 10,
};

// The bits of a bone's flags.
namespace bone_flag {
inline constexpr std::uint16_t tail_is_bone = 0x0001;  // the tail is a bone index, else an offset
inline constexpr std::uint16_t rotatable = 0x0002;
inline constexpr std::uint16_t movable = 0x0004;
inline constexpr std::uint16_t visible = 0x0008;
inline constexpr std::uint16_t operable = 0x0010;
inline constexpr std::uint16_t ik = 0x0020;
inline constexpr std::uint16_t local_inheritance = 0x0080;
inline constexpr std::uint16_t inherits_rotation = 0x0100;
inline constexpr std::uint16_t inherits_translation = 0x0200;
inline constexpr std::uint16_t fixed_axis = 0x0400;
inline constexpr std::uint16_t local_axes = 0x0800;
inline constexpr std::uint16_t after_physics = 0x1000;
inline constexpr std::uint16_t outer_parent = 0x2000;
}  // namespace bone_flag

// One index of the size that the setting gives its kind. Vertex indices of 1 and 2 bytes are unsigned, all
// others signed (all ones is -1); 4-byte indices are int32. A size other than 1, 2 or 4 gives 0 and reads
// nothing.
std::int32_t ReadIndex(qzsdk::stream_interface* stream, const PmxSetting* setting, IndexKind kind);

// One text: int32 byte length, then the bytes in the setting's encoding; returned as UTF-8. A UTF-8 text ends
// at its first zero byte. Raises data_ended for a negative length or one beyond the bytes left.
std::string ReadString(qzsdk::stream_interface* stream, std::uint8_t encoding);

// Appends the UTF-8 form of UTF-16LE bytes to text; true on failure (odd byte count: nothing appended; no
// memory: the text keeps what was appended). An unpaired surrogate becomes U+FFFD.
bool conv_u16_to_u8(std::vector<std::uint8_t>& bytes, std::string& text);
// Whether the unit whose low byte is at i is a high (low) surrogate; false when byte i + 1 does not exist.
bool is_high_surrogate(const std::vector<std::uint8_t>& bytes, std::size_t i);
bool is_low_surrogate(const std::vector<std::uint8_t>& bytes, std::size_t i);

struct PmxBone;
struct PmxMorph;

struct PmxVertex {
  struct float4 {
    float x = 0, y = 0, z = 0, w = 0;
  };
  qz::vec3 pos;
  qz::vec3 normal;
  float uv[2]{};
  std::vector<float4> uva;
  std::uint8_t skinning_type = 0;  // a PmxWeightType, or a byte beyond them
  std::vector<std::int32_t> bone_index;
  std::vector<float> weight;
  std::vector<qz::vec3> sdef;  // C, R0, R1
  float edge_scale = 0;

  PmxWeightType weight_type() const { return static_cast<PmxWeightType>(skinning_type); }
  // Null, or weight_type_error_text for a weight type above 4: the vertex then ends after that byte.
  const char* Read(qzsdk::stream_interface* stream, PmxSetting* setting);
  void Print(qzsdk::kavri_interface* host, int index) const;
  // Appends this vertex's binds to its skin by its weight type (builder/pmx_skin.cpp).
  void set_skin(qzsdk::skin_class& skin, std::vector<PmxBone>& bones) const;
};

struct PmxMeshs {
  std::vector<qzsdk::polygon_mesh_class*> meshes;  // made by the mesh builder
  std::string name;
  std::string e_name;
  std::string comment;
  std::string e_comment;
  std::vector<PmxVertex> vertices;
  std::vector<std::int32_t> indices;

  // Model texts, vertices and face indices. Null, weight_type_error_text (reading stopped at that vertex) or
  // face_index_error_text (an index not below the vertex count; every index was still read).
  const char* Read(qzsdk::stream_interface* stream, PmxSetting& setting);
  void Print(qzsdk::kavri_interface* host, bool simple) const;
  // Makes the base mesh (morph null) or a copy with one vertex morph applied, appends it to meshes and makes
  // it active (builder/pmx_mesh.cpp). points and uvs are the vertices' host positions and UVs as the builder
  // packed them; factor turns the morph's offsets into host units.
  void Create(qzsdk::scene_interface* scene, bool use_english_names, PmxMorph* morph, float factor,
              std::span<const qz::vec3> points, std::span<const qz::vec2> uvs);
};

struct PmxImage {
  qzsdk::image_interface* image = nullptr;  // one reference, loaded by the builder; released with the record
  std::string name;

  PmxImage() = default;
  PmxImage(const PmxImage& other);
  PmxImage(PmxImage&& other) noexcept;
  PmxImage& operator=(PmxImage other) noexcept;
  ~PmxImage();

  void Read(qzsdk::stream_interface* stream, PmxSetting* setting);
  void Print(qzsdk::kavri_interface* host) const;
};

struct PmxMaterial {
  qzsdk::master_surface_class* surface = nullptr;  // made by the surface builder
  std::string name;
  std::string e_name;
  float diffuse[3]{};
  float alpha = 0;
  float specular[3]{};
  float specularity = 0;
  float ambient[3]{};
  std::uint8_t flag = 0;
  float edge_color[4]{};
  float edge_size = 0;
  std::int32_t texture_index = 0;
  std::int32_t sphere_index = 0;
  std::uint8_t sphere_mode = 0;
  std::uint8_t toon_flag = 0;
  std::int32_t toon_index = 0;  // shared toon number (signed byte) when toon_flag != 0, else a texture index
  std::string memo;
  std::int32_t face_index_count = 0;

  void Read(qzsdk::stream_interface* stream, PmxSetting* setting);
  void Print(qzsdk::kavri_interface* host, int index) const;
  // Makes the material's master surface with its layers and stores it in surface
  // (builder/material_surface.cpp). model_directory is not used: the images are loaded already.
  void create(qzsdk::scene_interface* scene, std::vector<PmxImage>& images, std::string& model_directory,
              bool use_english_names);
};

struct PmxIkLink {
  std::int32_t target = 0;
  std::uint8_t angle_lock = 0;
  qz::vec3 max_radian;  // the first limit vector of the file
  qz::vec3 min_radian;  // the second

  void Read(qzsdk::stream_interface* stream, PmxSetting* setting);
  void Print(qzsdk::kavri_interface* host) const;
};

struct PmxBone {
  qzsdk::shape_class* shape = nullptr;  // the joint made by the bone builder
  std::string name;
  std::string e_name;
  qz::vec3 pos;
  std::int32_t parent = 0;
  std::int32_t level = 0;
  std::uint16_t flag = 0;  // bone_flag bits
  qz::vec3 son_direction;
  std::int32_t son_target_index = 0;   // -1 when the file gives a tail offset
  std::vector<std::int32_t> children;  // filled by the builder
  std::int32_t grant_parent_index = 0;
  float grant_weight = 0;
  qz::vec3 lock_axis;
  qz::vec3 local_x_axis;
  qz::vec3 local_z_axis;
  std::int32_t outer_parent_key = 0;
  std::int32_t ik_target = 0;
  std::int32_t ik_loop = 0;
  float ik_angle_limit = 0;
  std::vector<PmxIkLink> ik_links;

  // Raises data_ended for a negative IK link count or one beyond the bytes left.
  void Read(qzsdk::stream_interface* stream, PmxSetting* setting);
  void Print(qzsdk::kavri_interface* host, int index) const;
  // The bone's joint under its parent's joint (builder/pmx_bone.cpp): true when it is not made in this pass.
  // Its placement is the builder's (builder/pmx_bone.h).
  bool create(qzsdk::scene_interface* scene, std::vector<PmxBone>& bones, bool use_alternative_bone_joint,
              bool use_english_names, qzsdk::shape_class& root_insertion, float factor);
  // The bone's IK chain.
  void setIK(qzsdk::scene_interface* scene, std::vector<PmxBone>& bones);
};

// The one polymorphic record family: each offset kind reads itself. Offsets are only ever held by value in
// vectors of their own class, so the base needs no virtual destructor.
class PmxMorphOffset {
 public:
  virtual void Read(qzsdk::stream_interface* stream, PmxSetting* setting) = 0;

 protected:
  PmxMorphOffset() = default;
  PmxMorphOffset(const PmxMorphOffset&) = default;
  PmxMorphOffset& operator=(const PmxMorphOffset&) = default;
  ~PmxMorphOffset() = default;
};

class PmxMorphVertexOffset final : public PmxMorphOffset {
 public:
  std::int32_t vertex_index = 0;
  qz::vec3 offset;
  void Read(qzsdk::stream_interface* stream, PmxSetting* setting) override;
  void Print(qzsdk::kavri_interface* host) const;
};

class PmxMorphUVOffset final : public PmxMorphOffset {
 public:
  std::int32_t vertex_index = 0;
  float offset[4]{};
  void Read(qzsdk::stream_interface* stream, PmxSetting* setting) override;
  void Print(qzsdk::kavri_interface* host) const;
};

class PmxMorphBoneOffset final : public PmxMorphOffset {
 public:
  std::int32_t bone_index = 0;
  qz::vec3 translation;
  qzsdk::quaternion_class rotation;  // the file's x, y, z, w
  void Read(qzsdk::stream_interface* stream, PmxSetting* setting) override;
  void Print(qzsdk::kavri_interface* host) const;
};

class PmxMorphMaterialOffset final : public PmxMorphOffset {
 public:
  std::int32_t material_index = 0;
  std::uint8_t operation = 0;
  float diffuse[4]{};
  float specular[3]{};
  float specularity = 0;
  float ambient[3]{};
  float edge_color[4]{};
  float edge_size = 0;
  float texture_coefficient[4]{};
  float sphere_coefficient[4]{};
  float toon_coefficient[4]{};
  void Read(qzsdk::stream_interface* stream, PmxSetting* setting) override;
  void Print(qzsdk::kavri_interface* host) const;
};

class PmxMorphGroupOffset final : public PmxMorphOffset {
 public:
  std::int32_t morph_index = 0;
  float weight = 0;
  void Read(qzsdk::stream_interface* stream, PmxSetting* setting) override;
  void Print(qzsdk::kavri_interface* host) const;
};

class PmxMorphFlipOffset final : public PmxMorphOffset {
 public:
  std::int32_t morph_index = 0;
  float weight = 0;
  void Read(qzsdk::stream_interface* stream, PmxSetting* setting) override;
};

class PmxMorphImpulseOffset final : public PmxMorphOffset {
 public:
  std::int32_t rigid_index = 0;
  std::uint8_t local = 0;
  qz::vec3 velocity;
  qz::vec3 torque;
  void Read(qzsdk::stream_interface* stream, PmxSetting* setting) override;
};

struct PmxMorph {
  std::string name;
  std::string e_name;
  std::uint8_t category = 0;
  std::uint8_t type = 0;  // a PmxMorphType, or a byte beyond them
  std::int32_t offset_number = 0;
  std::vector<PmxMorphVertexOffset> vertex_offsets;
  std::vector<PmxMorphUVOffset> uv_offsets;  // the UV and additional UV types
  std::vector<PmxMorphBoneOffset> bone_offsets;
  std::vector<PmxMorphMaterialOffset> material_offsets;
  std::vector<PmxMorphGroupOffset> group_offsets;
  std::vector<PmxMorphFlipOffset> flip_offsets;
  std::vector<PmxMorphImpulseOffset> impulse_offsets;

  PmxMorphType morph_type() const { return static_cast<PmxMorphType>(type); }
  // Null, or morph_type_error_text for a type above 10 (no offset read). Raises data_ended for a negative
  // offset count or one beyond the bytes left.
  const char* Read(qzsdk::stream_interface* stream, PmxSetting* setting);
  void Print(qzsdk::kavri_interface* host, int index) const;
};

struct PmxFrameElement {
  std::uint8_t element_target = 0;  // 0 bone, anything else morph
  std::int32_t index = 0;

  void Read(qzsdk::stream_interface* stream, PmxSetting* setting);
  void Print(qzsdk::kavri_interface* host, int index) const;
};

struct PmxFrame {
  std::string name;
  std::string e_name;
  std::uint8_t frame_flag = 0;
  std::vector<PmxFrameElement> elements;

  // Raises data_ended for a negative element count or one beyond the bytes left.
  void Read(qzsdk::stream_interface* stream, PmxSetting* setting);
  void Print(qzsdk::kavri_interface* host, int index, bool simple) const;
};

struct PmxRigidBody {
  std::string name;
  std::string e_name;
  std::int32_t target_bone = 0;
  std::uint8_t group_index = 0;
  std::uint16_t mask = 0;
  std::uint8_t shape = 0;  // 0 sphere, 1 box, 2 capsule
  qz::vec3 size;
  qz::vec3 position;
  qz::vec3 orientation;
  float weight = 0;  // the mass
  float l_damp = 0;
  float a_damp = 0;
  float restitution = 0;
  float friction = 0;
  qzsdk::part_class* part = nullptr;  // made by the rigid body builder; not owned
  std::uint8_t rigid_type = 0;        // 0 follows the bone, 1 physics, 2 physics connected to the bone

  void Read(qzsdk::stream_interface* stream, PmxSetting* setting);
  void Print(qzsdk::kavri_interface* host, int index) const;
  // Makes the body's part, its records and its primitive, stores the part and returns it; factor turns model
  // units into host units (physics/rigid_body.cpp).
  qzsdk::part_class* create(qzsdk::scene_interface* scene, float factor);
};

struct PmxJointParam {
  std::int32_t rigid_body_a = 0;
  std::int32_t rigid_body_b = 0;
  qz::vec3 position;
  qz::vec3 orientation;
  qz::vec3 move_limit_lower;
  qz::vec3 move_limit_upper;
  qz::vec3 rotation_limit_lower;
  qz::vec3 rotation_limit_upper;
  qz::vec3 spring_move;
  qz::vec3 spring_rotation;

  void Read(qzsdk::stream_interface* stream, PmxSetting* setting);
};

struct PmxJoint {
  std::string name;
  std::string e_name;
  std::uint8_t type = 0;
  PmxJointParam param;
  qzsdk::part_class* part = nullptr;  // anchor ball joint made by the model builder; not owned

  void Read(qzsdk::stream_interface* stream, PmxSetting* setting);
  void Print(qzsdk::kavri_interface* host, int index) const;
  // Writes the constraint record on the joint part and links it to the bodies' parts (either may be null)
  // (physics/constraint.cpp).
  void create(qzsdk::scene_interface* scene, qzsdk::shape_class* joint, qzsdk::shape_class* body_a,
              qzsdk::shape_class* body_b);
};

struct PmxAnchorRigidBody {
  std::int32_t related_rigid_body = 0;
  std::int32_t related_vertex = 0;
  bool is_near = false;

  void Read(qzsdk::stream_interface* stream, PmxSetting* setting);
  void Print(qzsdk::kavri_interface* host) const;
};

struct PmxSoftBody {
  std::string name;
  std::string e_name;
  std::uint8_t shape_type = 0;  // 0 triangle mesh, 1 rope
  std::int32_t material_index = 0;
  std::uint8_t group = 0;
  std::uint16_t mask = 0;
  std::uint8_t flag = 0;
  std::int32_t blink_distance = 0;
  std::int32_t cluster_count = 0;
  float mass = 0;
  float collision_margin = 0;
  std::int32_t aero_model = 0;
  float VCF = 0, DP = 0, DG = 0, LF = 0, PR = 0, VC = 0, DF = 0, MT = 0, CHR = 0, KHR = 0, SHR = 0, AHR = 0;
  float SRHR_CL = 0, SKHR_CL = 0, SSHR_CL = 0, SR_SPLT_CL = 0, SK_SPLT_CL = 0, SS_SPLT_CL = 0;
  std::int32_t V_IT = 0, P_IT = 0, D_IT = 0, C_IT = 0;
  float LST = 0, AST = 0, VST = 0;
  std::vector<PmxAnchorRigidBody> anchors;
  std::vector<std::int32_t> pins;  // vertex indices

  // Raises data_ended for a negative anchor or pin count or one beyond the bytes left.
  void Read(qzsdk::stream_interface* stream, PmxSetting* setting);
  void Print(qzsdk::kavri_interface* host, int index) const;
};

struct PmxModel {
  float version = 0;
  PmxSetting setting;
  PmxMeshs meshs;
  std::vector<PmxImage> images;
  std::vector<PmxMaterial> materials;
  std::vector<PmxBone> bones;
  std::vector<PmxMorph> morphs;
  std::vector<PmxFrame> frames;
  std::vector<PmxRigidBody> rigid_bodies;
  std::vector<PmxJoint> joints;
  std::vector<PmxSoftBody> soft_bodies;

  // Null on success, else one of the texts above. Reading stops at the first error, except that a face index
  // out of range lets it go on to the end: face_index_error_text is then returned, also when a later section
  // fails. Everything read before an error stays; a section cut short keeps only the entries read whole.
  const char* Read(qzsdk::stream_interface* stream);
  // The whole dump as message lines; with simple each list stops after eleven entries.
  void Print(qzsdk::kavri_interface* host, bool simple) const;
  // Builds the record that Read accepted into the scene (builder/pmx_model_builder.cpp).
  void create(qzsdk::scene_interface* scene, Datas& datas);
};

}  // namespace pmx
