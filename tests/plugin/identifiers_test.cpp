// The identifier table: the words the peers and the host expect, and the fixed-position parse behind them.
#include "plugin/identifiers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

struct words {
  std::uint32_t data1, data2, data3, data4;
};

void expect_words(const qz::uuid_class& id, const words& w, const std::string& name) {
  EXPECT_EQ(id.data1, w.data1) << name;
  EXPECT_EQ(id.data2, w.data2) << name;
  EXPECT_EQ(id.data3, w.data3) << name;
  EXPECT_EQ(id.data4, w.data4) << name;
}

TEST(identifiers, TableHoldsTheWordsOfEveryIdentifier) {
  struct row {
    const char* name;
    const qz::uuid_class& id;
    words expected;
  };
  const row table[] = {
      {"ormo_importer", ormo_importer_uuid, {0xAC8878BD, 0xE5ED4FD5, 0x8C4329B7, 0x970C7912}},
      {"vmd_importer", vmd_importer_uuid, {0xF18D8C58, 0xA00244B2, 0xA9EC3A1D, 0x5C210E02}},
      {"alternative_bone_joint", alternative_bone_joint_uuid, {0xD1B5FB93, 0xF8074FE8, 0xA1EC3421, 0xADB6684C}},
      {"vertices_morph_base", vertices_morph_base_uuid, {0xD2E91516, 0x2DC743E8, 0xBD2003C0, 0xE77205C2}},
      {"vertices_morph_joint", vertices_morph_joint_uuid, {0x712B0022, 0xFD6343E3, 0xA3081D9F, 0xF4561FEC}},
      // Its text has a lower-case "a", which counts like "A".
      {"follow_joint", follow_joint_uuid, {0x99754D12, 0x67C2425A, 0x85008758, 0x36A2462D}},
      {"kavri_bullet", kavri_bullet_uuid, {0xAFC29716, 0x3C03418A, 0x9C7F7541, 0x631DB70C}},
      {"kavri_bullet_rigid", kavri_bullet_rigid_uuid, {0x042BC3E0, 0xCEB34DD4, 0x90EB83E7, 0x82D795E0}},
      {"kavri_bullet_modify", kavri_bullet_modify_uuid, {0x10A768C2, 0x6DBB43DE, 0x9E3CE172, 0x17E3CA47}},
      {"ik", ik_uuid, {0xDE9BEF50, 0x7E5A4B60, 0x954D6244, 0x15F8E6C5}},
      // Parsed from a text one character short; the IK plug-in's records carry exactly these words.
      {"ik_root", ik_root_uuid, {0x08863152, 0x04064FA8, 0x5B309AAD, 0xEBECD670}},
      {"host_attribute", host_attribute_uuid, {0x00000000, 0x53B811D9, 0xBCFF000A, 0x95BACEB2}},
      {"importer_iid", importer_iid, {0x50E47D61, 0x892211D1, 0x9A0000C0, 0x4FCC9C26}},
  };
  for (const row& r : table) expect_words(r.id, r.expected, r.name);
  EXPECT_EQ(vec0, (qz::vec3{0.0f, 0.0f, 0.0f}));
}

TEST(identifiers, ParseReadsFixedPositionsOnly) {
  struct row {
    const char* text;
    words expected;
  };
  const row table[] = {
      // Lower and upper case read alike.
      {"abcdef01-2345-6789-abcd-ef0123456789", {0xABCDEF01, 0x23456789, 0xABCDEF01, 0x23456789}},
      // The hyphen at character 23 counts 0, character 24 is skipped, character 36 lies past the end.
      {"08863152-0406-4FA8-5B3-B9AADEBECD67", {0x08863152, 0x04064FA8, 0x5B309AAD, 0xEBECD670}},
      // A character that is no hexadecimal digit counts 0; the separator positions are never looked at.
      {"1G2z3456x7890y1234z56q8!9ABCDEF0123", {0x10203456, 0x78901234, 0x56089ABC, 0xDEF01230}},
      {"", {0, 0, 0, 0}},
      {"FFFFFFFF", {0xFFFFFFFF, 0, 0, 0}},
  };
  for (const row& r : table) expect_words(parse_uuid_text(r.text), r.expected, r.text);
}

}  // namespace
