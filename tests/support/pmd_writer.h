#pragma once
// Writes PMD file bytes from a pmd::PmdModel, so that tests, benchmarks and examples build small readable
// fixtures instead of byte arrays. The bytes are exactly what the reader reads back into an equal record
// (English names, toon names and physics as the options say; the builders' part pointers are not written).
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/pmd/pmd_model.h"

namespace pmd_writer {

// Little-endian bytes, the way the PMD, PMX and VMD files hold them; also for hand-made hostile files.
class ByteWriter {
 public:
  ByteWriter& u8(std::uint8_t value);
  ByteWriter& u16(std::uint16_t value);
  ByteWriter& i32(std::int32_t value);
  ByteWriter& u32(std::uint32_t value);
  ByteWriter& f32(float value);
  ByteWriter& vec3(const qz::vec3& value);
  // The text's bytes cut or padded with NUL to exactly width bytes (no NUL when the text fills the field).
  ByteWriter& text(std::string_view text, std::size_t width);
  ByteWriter& raw(std::string_view bytes);

  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  std::vector<std::uint8_t> take() { return std::move(bytes_); }

 private:
  std::vector<std::uint8_t> bytes_;
};

// Where a written file stops: the optional tail sections are written up to and including this one.
enum class End {
  before_english_flag,  // older files: the bone display list is the last section
  after_english,        // the English flag and, with english set, the English names
  after_toon,           // the 10 toon names
  after_physics,        // rigid bodies and constraints: a complete file
};

// Set the fields one by one (or copy a default): this build's warnings reject partial designated initializers.
struct Options {
  float version = 1.0f;  // written in place of the record's version
  bool magic = true;     // "Pmd" first; Load itself starts right after it
  bool english = true;   // flag 1 and the English names of the record's e_ fields; else flag 0
  End end = End::after_physics;
  std::string trailing;  // stray bytes after the last section written
};

// The file bytes of a record. A material's texture text is `texture`, or "texture*sphere" when `sphere` is
// set, so a test that wants a raw text without '*' puts it in `texture` and leaves `sphere` empty. Toon names
// are padded with empty names (or cut) to 10. The English name of the first morph is never written.
std::vector<std::uint8_t> write(const pmd::PmdModel& model, const Options& options = {});

// A small model with a few entries in every list and distinct values in every field, ASCII names only.
pmd::PmdModel sample_model();

// A large model of generated geometry: a grid of vertices, triangles over it, a bone chain, morphs of 50
// vertices each, with materials, IK, display lists and physics in proportion.
pmd::PmdModel generated_model(int vertex_count, int triangle_count, int bone_count, int morph_count);

}  // namespace pmd_writer
