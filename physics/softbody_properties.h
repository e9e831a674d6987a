#pragma once
// The soft bodies of one owner shape for the Bullet plug-in, in one record under kavri_bullet_modify_uuid
// (version 4): int32 4; int32 number of records; per record: text name; byte 0; byte (flag_1 ? 0x20 : 0) |
// (flag_2 ? 0x08 : 0) | (low_bits & 7); byte label_number; int32 int_1; float float_1, float_2; 18 floats
// coefficients; int32 int_2; int32 ints[0..2]; three floats vector_1; int32 ints[3]; three floats factors;
// int_list_1 (int32 count, int32 each); float_list (int32 count, float each); int_list_2 (int32 count, int32
// each); int32 number of anchor groups; per group: int32 order number of its shape (-1 without one), int32
// number of indices, int32 each. Label: the first record's label_number, ":", the localised "SoftBody".
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "qz/vec.h"
#include "qzsdk/shape.h"

struct softbody_datas {
  struct anchor_struct {
    qzsdk::shape_class* shape = nullptr;  // borrowed: the rigid body part the anchors hold to
    std::vector<std::int32_t> indices;
  };

  std::uint8_t low_bits = 0;  // bits 0-2 are written
  std::string name;
  std::int8_t label_number = 0;
  std::int32_t int_1 = 0;
  float float_1 = 0, float_2 = 0;
  qz::vec3 vector_1{0, 0, 0};
  std::int32_t int_2 = 0;
  bool flag_1 = false;  // bit 5 of the packed byte
  bool flag_2 = false;  // bit 3
  std::array<float, 18> coefficients{};
  std::array<std::int32_t, 4> ints{};
  std::array<float, 3> factors{};
  std::vector<std::int32_t> int_list_1;
  std::vector<anchor_struct> anchor_groups;
  std::vector<float> float_list;
  std::vector<std::int32_t> int_list_2;
};

struct softbody_properties {
  std::vector<softbody_datas> records;
  std::vector<softbody_datas> second_records;  // never filled or read here
  qzsdk::shape_class* owner = nullptr;         // borrowed; null: no owner

  // Writes the owner's record, or deletes it when there are no records; nothing without an owner. False when
  // a host call failed while the record was written.
  bool regist();
};
