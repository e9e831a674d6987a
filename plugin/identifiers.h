#pragma once
// The process-wide identifiers of this plug-in's importers, of the peer plug-ins it looks up and serves, and of
// the records it writes for them. The peers and the host fix these values: they must stay exactly these words.
#include <cstdint>
#include <string_view>

#include "qz/uuid.h"
#include "qz/vec.h"

// Parses hyphenated hexadecimal text by fixed character positions (1-based): word 1 from characters 1-8,
// word 2 from 10-13 then 15-18, word 3 from 20-23 then 25-28, word 4 from 29-36. A character that is no
// hexadecimal digit, and a position past the end of the text, counts as 0; nothing else is checked, so a text
// one character short still gives four words.
constexpr qz::uuid_class parse_uuid_text(std::string_view text) {
  auto digit = [text](std::size_t position) -> std::uint32_t {
    if (position == 0 || position > text.size()) return 0;
    const char c = text[position - 1];
    if (c >= '0' && c <= '9') return static_cast<std::uint32_t>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<std::uint32_t>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<std::uint32_t>(c - 'A' + 10);
    return 0;
  };
  auto word = [&digit](std::size_t first, std::size_t last, std::size_t first2, std::size_t last2) {
    std::uint32_t value = 0;
    for (std::size_t i = first; i <= last; ++i) value = value << 4 | digit(i);
    for (std::size_t i = first2; first2 != 0 && i <= last2; ++i) value = value << 4 | digit(i);
    return value;
  };
  return {word(1, 8, 0, 0), word(10, 13, 15, 18), word(20, 23, 25, 28), word(29, 36, 0, 0)};
}

// Set at load by constant initialisation, before any entry point runs; never changed.
extern const qz::uuid_class ormo_importer_uuid;
extern const qz::uuid_class vmd_importer_uuid;
extern const qz::uuid_class alternative_bone_joint_uuid;
extern const qz::uuid_class vertices_morph_base_uuid;
extern const qz::uuid_class vertices_morph_joint_uuid;
extern const qz::uuid_class follow_joint_uuid;
extern const qz::uuid_class kavri_bullet_uuid;
extern const qz::uuid_class kavri_bullet_rigid_uuid;
extern const qz::uuid_class kavri_bullet_modify_uuid;
extern const qz::uuid_class ik_uuid;
extern const qz::uuid_class ik_root_uuid;
// The three further identifiers given with every record created on a shape.
extern const qz::uuid_class host_attribute_uuid;
// The host SDK's identifier of importer plug-ins, the one the entry points answer.
extern const qz::uuid_class importer_iid;

// The zero vector of the alternative bone joint code.
extern const qz::vec3 vec0;
