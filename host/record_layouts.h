#pragma once
// The attribute records of the physics and joint peers decoded by their layouts, so that a reader of the
// scene output can check values without decoding bytes by hand. Records that share a key are told apart by
// their first int32 (under the Bullet modify key: 1 a rigid body, 2 a constraint, 4 soft bodies, 0 or 1 a
// constraint of an older layout); an IK record with no items is an IK end.
//
//   if (auto layout = decode_record(record)) out += layout_text(*layout);
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "host/scene_records.h"

namespace kavri {

struct record_field {
  std::string name;
  // A number (int32 and float items), a text (texts, bit masks), or three or more numbers (vectors, lists).
  std::variant<double, std::string, std::vector<double>> value;
};

struct record_layout {
  std::string kind;  // "world", "rigid body", "primitive", "constraint", ...
  std::vector<record_field> fields;
  bool truncated = false;  // the bytes ended inside the layout; the fields read before stay
};

// The record's layout, or nothing when its key is none of the peers' record keys.
std::optional<record_layout> decode_record(const attribute_record& record);

// One line: the kind, then name=value for each field (vectors in parentheses), "truncated" at the end when so.
std::string layout_text(const record_layout& layout);

}  // namespace kavri
