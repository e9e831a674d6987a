#pragma once
// Writes PMX file bytes from a pmx::PmxModel, so that tests, benchmarks and examples build small readable
// fixtures instead of byte arrays. Texts are written in the setting's encoding (UTF-16LE or UTF-8) and every
// index with the size its kind has in the setting; the bytes read back into an equal record (the builders'
// host pointers and the bones' children are not written).
//
//   pmx::PmxModel model = pmx_writer::sample_model(pmx_writer::setting(/*encoding*/ 0, /*index size*/ 2));
//   std::vector<std::uint8_t> bytes = pmx_writer::write(model);
//
// Counts are the sizes of the record's vectors, except for a morph whose type has no offset kind: its
// offset_number is written and nothing after it. Hand-made or hostile records use PmxBytes directly.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/pmx/pmx_model.h"
#include "tests/support/pmd_writer.h"

namespace pmx_writer {

// Little-endian bytes plus the two things the setting decides: texts and sized indices.
class PmxBytes {
 public:
  explicit PmxBytes(const pmx::PmxSetting& setting) : setting_(setting) {}

  PmxBytes& u8(std::uint8_t value);
  PmxBytes& u16(std::uint16_t value);
  PmxBytes& i32(std::int32_t value);
  PmxBytes& f32(float value);
  PmxBytes& vec3(const qz::vec3& value);
  PmxBytes& raw(std::span<const std::uint8_t> bytes);
  // The int32 byte length, then the UTF-8 text in the setting's encoding (UTF-16LE when encoding is 0).
  PmxBytes& text(std::string_view utf8);
  // The int32 byte length, then the bytes as given (odd UTF-16 lengths, lone surrogates, inner zero bytes).
  PmxBytes& text_bytes(std::span<const std::uint8_t> bytes);
  // The low bytes of the value, as many as the kind's index size (none for a size the format lacks).
  PmxBytes& index(pmx::IndexKind kind, std::int32_t value);

  // The count byte (8 + extra), the eight settings, then the extra bytes.
  PmxBytes& setting_block(std::span<const std::uint8_t> extra = {});
  PmxBytes& vertex(const pmx::PmxVertex& v);
  PmxBytes& material(const pmx::PmxMaterial& m);
  PmxBytes& ik_link(const pmx::PmxIkLink& link);
  PmxBytes& bone(const pmx::PmxBone& b);
  PmxBytes& morph(const pmx::PmxMorph& m);
  PmxBytes& frame(const pmx::PmxFrame& f);
  PmxBytes& rigid_body(const pmx::PmxRigidBody& r);
  PmxBytes& joint(const pmx::PmxJoint& j);
  PmxBytes& soft_body(const pmx::PmxSoftBody& s);

  const pmx::PmxSetting& setting() const { return setting_; }
  const std::vector<std::uint8_t>& bytes() const { return out_.bytes(); }
  std::vector<std::uint8_t> take() { return out_.take(); }

 private:
  pmx::PmxSetting setting_;
  pmd_writer::ByteWriter out_;
};

struct Options {
  bool magic = true;  // "PMX " first; PmxModel::Read itself starts right after it
  // The settings after the eight (the count byte grows with them).
  std::vector<std::uint8_t> extra_settings;
  // The soft-body section (its count, also when there are none); without it the file ends after the joints.
  bool soft_bodies = true;
  std::vector<std::uint8_t> trailing;  // bytes after the last section
};

std::vector<std::uint8_t> write(const pmx::PmxModel& model, const Options& options = {});

// The UTF-16LE bytes of a UTF-8 text (surrogate pairs above U+FFFF).
std::vector<std::uint8_t> utf16le(std::string_view utf8);

// A setting block: the encoding, the additional UV count, and one size for every index kind.
pmx::PmxSetting setting(std::uint8_t encoding, std::uint8_t index_size, std::uint8_t additional_uv = 1);

// A small model of version 2.0 with the given setting that holds every optional block: vertices of all five
// weight types, both toon kinds, bones with every flag-driven block and an IK chain with and without limits,
// a morph of every type 0 to 10, bone and morph frame elements, every rigid body shape, a joint and a soft
// body with anchors and pins. Names mix ASCII, Japanese and a character beyond U+FFFF; every index fits an
// index size of 1.
pmx::PmxModel sample_model(const pmx::PmxSetting& setting);

// A large model for timing: UTF-16 names, 4-byte vertex indices, mixed weight types, bones of which every
// tenth holds an IK chain, morphs of every type in turn, rigid bodies and as many joints.
struct Size {
  int vertices = 200'000;
  int triangles = 300'000;
  int bones = 600;
  int morphs = 300;
  int rigid_bodies = 200;
  int offsets_per_morph = 40;
};
pmx::PmxModel generated_model(const Size& size = {});

}  // namespace pmx_writer
