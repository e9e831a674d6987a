/*
 * Turns the raw bytes of an attribute record into named fields and prints them as one line.
 * decode_record picks a layout from the record's key, and under the shared modify key also from
 * the first int32 and the size. The layout function then calls the decoder in the order in which
 * the items are stored; the decoder reads through a cursor and appends each value to the result.
 * Running out of bytes is signalled by an exception that stops the layout function and is caught
 * in decode_record, which keeps the fields gathered so far.
 */
#include "host/record_layouts.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include <stdexcept>

#include "host/peers.h"

namespace kavri {

namespace {

// The record keys of the peers (their plug-ins fix these words).
const qz::uuid_class world_key = parse_uuid("AFC29716-3C03-418A-9C7F-7541631DB70C");
// These keys are parsed during static initialization, so a text that parse_uuid rejects would
// throw where nothing can catch it.
const qz::uuid_class modify_key = parse_uuid("10A768C2-6DBB-43DE-9E3C-E17217E3CA47");
const qz::uuid_class primitive_key = parse_uuid("042BC3E0-CEB3-4DD4-90EB-83E782D795E0");
const qz::uuid_class alternative_bone_key = parse_uuid("D1B5FB93-F807-4FE8-A1EC-3421ADB6684C");
const qz::uuid_class ik_key = parse_uuid("DE9BEF50-7E5A-4B60-954D-624415F8E6C5");
// The IK root key's text is one digit short; these are the words its records carry.
const qz::uuid_class ik_root_key{0x08863152u, 0x04064FA8u, 0x5B309AADu, 0xEBECD670u};

// Thrown by the cursor's reads and by decoder::count, and turned into the truncated flag by
// decode_record.
struct ended : std::exception {};

// Little-endian items from the record's bytes; running past the end throws `ended`.
class cursor {
 public:
  explicit cursor(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  // The subtraction can't wrap, because at_ moves only after a check that enough bytes remain.
  std::size_t left() const { return bytes_.size() - at_; }

  std::int32_t i32() {
    std::uint32_t v = 0;
    take(&v, 4);
    return static_cast<std::int32_t>(v);
  }
  float f32() {
    float v = 0;
    take(&v, 4);
    return v;
  }
  std::uint8_t byte() {
    std::uint8_t v = 0;
    take(&v, 1);
    return v;
  }
  // Reads up to a zero byte and steps over it: "ab" plus its terminator advances at_ by 3. A text
  // with no terminator in the remaining bytes counts as truncated.
  std::string text() {
    const void* nul = std::memchr(bytes_.data() + at_, 0, left());
    if (!nul) throw ended();
    const std::size_t n = static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - (bytes_.data() + at_));
    std::string t(reinterpret_cast<const char*>(bytes_.data() + at_), n);
    at_ += n + 1;
    return t;
  }

 private:
  void take(void* out, std::size_t n) {
    if (left() < n) throw ended();
    std::memcpy(out, bytes_.data() + at_, n);  // the stand-in and its hosts are little-endian
    at_ += n;
  }
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

// A field is added only after its read has succeeded, so a vector cut off after two of its three
// floats leaves no field at all.
class decoder {
 public:
  decoder(const attribute_record& r, record_layout& out) : in_(r.bytes()), out_(out) {}

  void i32(const std::string& name) { add(name, static_cast<double>(in_.i32())); }
  std::int32_t i32_value(const std::string& name) {
    const std::int32_t v = in_.i32();
    add(name, static_cast<double>(v));
    return v;
  }
  // Kept as text so that all 32 bits stay readable: -1 becomes 0xFFFFFFFF.
  void hex(const std::string& name) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(in_.i32()));
    add(name, std::string(text));
  }
  void f32(const std::string& name) { add(name, static_cast<double>(in_.f32())); }
  // The byte 0xFF gives -1 here, while byte() gives 255.
  void signed_byte(const std::string& name) { add(name, static_cast<double>(static_cast<std::int8_t>(in_.byte()))); }
  void byte(const std::string& name) { add(name, static_cast<double>(in_.byte())); }
  void text(const std::string& name) { add(name, in_.text()); }
  void floats(const std::string& name, std::size_t n) {
    std::vector<double> v;
    for (std::size_t i = 0; i < n; ++i) v.push_back(in_.f32());
    add(name, v);
  }
  void vec3(const std::string& name) { floats(name, 3); }
  void ints(const std::string& name, std::size_t n) {
    std::vector<double> v;
    for (std::size_t i = 0; i < n; ++i) v.push_back(in_.i32());
    add(name, v);
  }
  // A count, then that many items; the count is bounded by the bytes left.
  std::size_t count(const std::string& name) {
    const std::int32_t n = i32_value(name);
    // The negative test comes first, since the cast would turn such a count into a huge one. Each
    // counted item takes at least 4 bytes, so 40 bytes left allow a count of at most 10. The
    // count's own field is already added and stays visible in a truncated layout.
    if (n < 0 || static_cast<std::size_t>(n) > in_.left() / 4) throw ended();
    return static_cast<std::size_t>(n);
  }
  bool at_end() const { return in_.left() == 0; }

 private:
  void add(const std::string& name, decltype(record_field::value) value) {
    out_.fields.push_back({name, std::move(value)});
  }
  cursor in_;
  record_layout& out_;
};

void world(decoder& d) {
  d.i32("version");
  d.i32("flags");
  for (const char* name : {"gravity", "world_float_a", "world_float_b", "world_float_c"}) d.f32(name);
  d.vec3("world_min");
  d.vec3("world_max");
  d.i32("world_int");
  d.f32("world_scale");
}

// The items add up to 4 + 4 + 1 + 4 + 20 + 60 = 93 bytes, and 93 % 4 = 1 is the remainder
// decode_record tests for.
void rigid_body(decoder& d) {
  d.i32("version");
  d.i32("follows_bone");
  d.signed_byte("group");
  d.hex("collision_mask");
  for (const char* name : {"mass", "friction", "restitution", "linear_damping", "angular_damping"}) d.f32(name);
  for (const char* name : {"inertia_vector", "basis_x", "basis_y", "basis_z", "origin"}) d.vec3(name);
}

// The version was peeked at by decode_record; the first read here consumes the same int32. Version
// 0 has the six vectors and the references, version 1 adds the two extra vectors before the
// references, and later versions have the extra vectors but no references.
void constraint(decoder& d, std::int32_t version) {
  d.i32("version");
  const std::int32_t flags = d.i32_value("flags");
  for (const char* name : {"move_limit_lower", "move_limit_upper", "rotation_limit_lower", "rotation_limit_upper",
                           "spring_move", "spring_rotation"})
    d.vec3(name);
  if (version != 0) {
    d.vec3("extra_vector_2");
    d.vec3("extra_vector_1");
  }
  if (version == 0 || version == 1) {
    // The stored shape references: the stand-in's ids, body B first.
    const int n = flags & 0x3;
    // The low two flag bits give the number of references: 1 reads body B only, 2 or 3 reads both.
    if (n >= 1) d.i32("body_b_reference");
    if (n >= 2) d.i32("body_a_reference");
  }
}

void soft_bodies(decoder& d) {
  d.i32("version");
  const std::size_t records = d.count("records");
  for (std::size_t i = 0; i < records; ++i) {
    // Prefixes keep repeated names apart, as in "body[0].anchor[1].indices".
    const std::string p = "body[" + std::to_string(i) + "].";
    d.text(p + "name");
    d.byte(p + "zero");
    d.byte(p + "bits");
    d.signed_byte(p + "label_number");
    d.i32(p + "int_1");
    d.f32(p + "float_1");
    d.f32(p + "float_2");
    d.floats(p + "coefficients", 18);
    d.i32(p + "int_2");
    d.ints(p + "ints_1_to_3", 3);
    d.vec3(p + "vector_1");
    d.i32(p + "int_4");
    d.floats(p + "factors", 3);
    // The count is an argument, so it is read before ints() starts and its field comes ahead of
    // the list's field.
    d.ints(p + "int_list_1", d.count(p + "int_list_1.count"));
    d.floats(p + "float_list", d.count(p + "float_list.count"));
    d.ints(p + "int_list_2", d.count(p + "int_list_2.count"));
    const std::size_t groups = d.count(p + "anchor_groups");
    for (std::size_t g = 0; g < groups; ++g) {
      const std::string a = p + "anchor[" + std::to_string(g) + "].";
      d.i32(a + "shape_index");
      d.ints(a + "indices", d.count(a + "count"));
    }
  }
}

void alternative_bone(decoder& d) {
  d.hex("mode");
  d.vec3("axis_1");
  d.vec3("axis_2");
  d.f32("length");
  d.f32("size");
  for (const char* name : {"limit_x", "limit_y", "limit_z", "display_size"}) d.vec3(name);
}

std::string number_text(double v) {
  char text[32];
  // %g prints up to six significant digits and drops trailing zeros, so 3.0 prints as 3.
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

}  // namespace

std::optional<record_layout> decode_record(const attribute_record& record) {
  const std::span<const std::uint8_t> bytes = record.bytes();
  std::int32_t first = 0;
  // Peeks without moving the decoder. A record shorter than 4 bytes leaves 0, so under the modify
  // key it becomes a truncated "constraint (version 0)".
  if (bytes.size() >= 4) std::memcpy(&first, bytes.data(), 4);
  record_layout layout;
  decoder d(record, layout);
  try {
    if (record.key == world_key) {
      layout.kind = "world";
      world(d);
    } else if (record.key == primitive_key) {
      layout.kind = "primitive";
      d.i32("version");
      d.f32("margin");
      d.i32("axis");
    } else if (record.key == alternative_bone_key) {
      layout.kind = "alternative bone joint";
      alternative_bone(d);
    } else if (record.key == ik_root_key) {
      layout.kind = "IK root";
    } else if (record.key == ik_key) {
      layout.kind = bytes.empty() ? "IK end" : "IK chain";
      if (!bytes.empty()) {
        d.i32("version");
        const std::int32_t flags = d.i32_value("flags");
        layout.fields.push_back({"active", static_cast<double>(flags & 1)});
        // The bits above the lowest form the mode: flags of 5 give active 1 and mode 2.
        layout.fields.push_back({"mode", static_cast<double>(flags >> 1)});
        d.i32("iterations");
      }
    } else if (record.key == modify_key) {
      // A rigid body holds one byte item (its group), so its size is odd; an old constraint's is not.
      if (first == 1 && bytes.size() % 4 == 1) {
        layout.kind = "rigid body";
        rigid_body(d);
      } else if (first == 4) {
        layout.kind = "soft bodies";
        soft_bodies(d);
      } else {
        layout.kind = first == 0 || first == 1 ? "constraint (version " + std::to_string(first) + ")" : "constraint";
        constraint(d, first);
      }
    } else {
      return std::nullopt;
    }
  } catch (const ended&) {
    layout.truncated = true;
  }
  return layout;
}

// An IK chain with flags 5 gives, for example, "IK chain version=1 flags=5 active=1 mode=2
// iterations=10". An empty list prints as "()".
std::string layout_text(const record_layout& layout) {
  std::string out = layout.kind;
  for (const record_field& f : layout.fields) {
    out += " " + f.name + "=";
    if (const double* n = std::get_if<double>(&f.value)) {
      out += number_text(*n);
    } else if (const std::string* t = std::get_if<std::string>(&f.value)) {
      out += "\"" + *t + "\"";
    } else {
      const auto& list = std::get<std::vector<double>>(f.value);
      out += "(";
      for (std::size_t i = 0; i < list.size(); ++i) out += (i ? ", " : "") + number_text(list[i]);
      out += ")";
    }
  }
  if (layout.truncated) out += " truncated";
  return out;
}

}  // namespace kavri
