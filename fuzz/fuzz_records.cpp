// The readers of records already stored on shapes, which no import of a new model meets, and the soft-body
// writer. The first byte chooses the record (fuzz/record_scene.h): the physics world record on the model, a
// constraint record (any layout version; the older ones with stored shape references) on a plain part, a bone
// joint or a ball joint, an alternative bone joint record on the ball joint, or soft bodies made from the bytes;
// bit 3 gives the constraint a PMD joint in place of a PMX one. Then may come one failing host call
// (fuzz/host_fault.h); the rest is the stored record. No record may crash a reader or make it misuse the host,
// and what is written again reads back whole.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "formats/pmd/pmd_model.h"
#include "formats/pmx/pmx_model.h"
#include "fuzz/host_fault.h"
#include "fuzz/record_scene.h"
#include "physics/softbody_properties.h"
#include "physics/world_properties.h"

namespace {

using fuzz_records::kind;

// Values from the input, in order; zero once it is used up.
class byte_source {
 public:
  byte_source(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  template <class T>
  T next() {
    T value{};
    const std::size_t n = std::min(sizeof value, size_ - used_);
    std::memcpy(&value, data_ + used_, n);
    used_ += n;
    return value;
  }
  std::vector<std::int32_t> int_list() {
    std::vector<std::int32_t> list(next<std::uint8_t>() % 6);
    for (std::int32_t& v : list) v = next<std::int32_t>();
    return list;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t used_ = 0;
};

// Reads a written record back item by item: a short record or a wrong item traps.
class record_check {
 public:
  explicit record_check(const kavri::attribute_record& r) : bytes_(r.bytes()) {}
  template <class T>
  T next() {
    T value{};
    if (bytes_.size() - at_ < sizeof value) __builtin_trap();
    std::memcpy(&value, bytes_.data() + at_, sizeof value);
    at_ += sizeof value;
    return value;
  }
  template <class T>
  void expect(const T& value) {
    const T read = next<T>();
    if (std::memcmp(&read, &value, sizeof value) != 0) __builtin_trap();
  }
  void expect_text(const std::string& text) {
    for (char c : text) expect(c);
    expect('\0');
  }
  void expect_list(const std::vector<std::int32_t>& list) {
    expect(static_cast<std::int32_t>(list.size()));
    for (std::int32_t v : list) expect(v);
  }
  void expect_end() const {
    if (at_ != bytes_.size()) __builtin_trap();
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

void store(fuzz_records::record_scene& s, kavri::shape_node& shape, const qz::uuid_class& key,
           const std::uint8_t* data, std::size_t size) {
  s.b.record(shape, key, {key}, [&](kavri_test::record_writer& w) {
    for (std::size_t i = 0; i < size; ++i) w.byte(data[i]);
  });
}

const kavri::attribute_record& written(const kavri::shape_node& shape, const qz::uuid_class& key) {
  const kavri::attribute_record* r = shape.record(key);
  if (!r) __builtin_trap();
  return *r;
}

void world(fuzz_records::record_scene& s, const std::uint8_t* data, std::size_t size, bool check) {
  store(s, s.model, kavri_bullet_uuid, data, size);
  register_world(*s.model.self, 80.0f);
  if (!check) return;
  // Rewritten whole, in version 0, with the import's scale.
  record_check r(written(s.model, kavri_bullet_uuid));
  r.expect(std::int32_t{0});
  r.next<std::int32_t>();
  for (int i = 0; i < 10; ++i) r.next<float>();
  r.next<std::int32_t>();
  r.expect(1000.0f / 80.0f);
  r.expect_end();
}

void constraint(fuzz_records::record_scene& s, kavri::shape_node& joint, bool pmd_joint, const std::uint8_t* data,
                std::size_t size, bool check) {
  store(s, joint, kavri_bullet_modify_uuid, data, size);
  s.b.link(joint, kavri_bullet_modify_uuid, s.body_a);  // a link of the stored record
  if (pmd_joint) {
    pmd::PmdConstraint model_joint;
    model_joint.rotation_limit_lower = {-0.5f, 0, 0.2f};
    model_joint.rotation_limit_upper = {0.5f, 0, -0.3f};
    model_joint.spring_move = {1, 0, 0};  // leaves the stored springs and type
    model_joint.create(nullptr, joint.self, s.body_a.self, s.body_b.self);
  } else {
    pmx::PmxJoint model_joint;
    model_joint.param.move_limit_lower = {-1, 0, 1};
    model_joint.param.spring_rotation = {0, 10, 0};
    model_joint.create(nullptr, joint.self, s.body_a.self, s.body_b.self);
  }
  if (!check) return;
  // Whatever was stored, the joint ends with a record of the current layout and links to its two bodies.
  record_check r(written(joint, kavri_bullet_modify_uuid));
  r.expect(std::int32_t{2});
  if ((r.next<std::int32_t>() & 0x3) != 2) __builtin_trap();
  for (int i = 0; i < 8; ++i) r.next<qz::vec3>();
  r.expect_end();
  if (joint.linked(kavri_bullet_modify_uuid) != std::vector<kavri::shape_node*>{&s.body_b, &s.body_a})
    __builtin_trap();
}

void alternative(fuzz_records::record_scene& s, const std::uint8_t* data, std::size_t size, bool check) {
  store(s, s.ball, alternative_bone_joint_uuid, data, size);
  alternative_bone_joint joint(s.ball.self);
  joint.setup_value();
  joint.slider_limit_changed(0, {-30, 10, 30}, false);
  joint.slider_limit_changed(2, {20, -50, 10}, true);
  if (!check || !joint.loaded) return;
  // A record read whole is written again whole, the changed axis holding its value.
  record_check r(written(s.ball, alternative_bone_joint_uuid));
  r.next<std::int32_t>();
  for (int i = 0; i < 2; ++i) r.next<qz::vec3>();
  for (int i = 0; i < 2; ++i) r.next<float>();
  r.expect(joint.limit_x);
  r.next<qz::vec3>();
  r.expect(qz::vec3{-50, -50, 10});
  r.next<qz::vec3>();
  r.expect_end();
}

void soft_bodies(fuzz_records::record_scene& s, const std::uint8_t* data, std::size_t size, bool check) {
  byte_source in(data, size);
  const std::uint8_t shape = in.next<std::uint8_t>();
  softbody_properties soft;
  soft.owner = (shape & 0x80) ? nullptr : s.model.self;
  // A record there before: none left means it goes.
  store(s, s.model, kavri_bullet_modify_uuid, data, std::min<std::size_t>(size, 4));
  soft.records.resize(shape % 4);
  kavri::shape_node* anchors[] = {&s.body_a, &s.body_b, nullptr};
  for (softbody_datas& r : soft.records) {
    r.name.resize(in.next<std::uint8_t>() % 8);
    for (char& c : r.name) c = static_cast<char>(in.next<std::uint8_t>() | 0x20);
    const auto flags = in.next<std::uint8_t>();
    r.low_bits = flags;
    r.flag_1 = flags & 0x40;
    r.flag_2 = flags & 0x80;
    r.label_number = in.next<std::int8_t>();
    r.int_1 = in.next<std::int32_t>();
    r.float_1 = in.next<float>();
    r.float_2 = in.next<float>();
    for (float& c : r.coefficients) c = in.next<float>();
    r.int_2 = in.next<std::int32_t>();
    for (std::int32_t& v : r.ints) v = in.next<std::int32_t>();
    r.vector_1 = in.next<qz::vec3>();
    for (float& f : r.factors) f = in.next<float>();
    r.int_list_1 = in.int_list();
    r.float_list.resize(in.next<std::uint8_t>() % 6);
    for (float& v : r.float_list) v = in.next<float>();
    r.int_list_2 = in.int_list();
    r.anchor_groups.resize(in.next<std::uint8_t>() % 4);
    for (softbody_datas::anchor_struct& group : r.anchor_groups) {
      kavri::shape_node* anchor = anchors[in.next<std::uint8_t>() % 3];
      group.shape = anchor ? anchor->self : nullptr;
      group.indices = in.int_list();
    }
  }
  const bool whole = soft.regist();
  if (!check) return;
  if (!whole) __builtin_trap();
  const kavri::attribute_record* stored = s.model.record(kavri_bullet_modify_uuid);
  if (!soft.owner) {
    if (!stored) __builtin_trap();  // no owner: nothing deleted, nothing written
    return;
  }
  if (soft.records.empty()) {
    if (stored) __builtin_trap();
    return;
  }
  // Item by item as the layout has them.
  record_check r(*stored);
  r.expect(std::int32_t{4});
  r.expect(static_cast<std::int32_t>(soft.records.size()));
  for (const softbody_datas& d : soft.records) {
    r.expect_text(d.name);
    r.expect(std::uint8_t{0});
    r.expect(static_cast<std::uint8_t>((d.flag_1 ? 0x20 : 0) | (d.flag_2 ? 0x08 : 0) | (d.low_bits & 7)));
    r.expect(static_cast<std::uint8_t>(d.label_number));
    r.expect(d.int_1);
    r.expect(d.float_1);
    r.expect(d.float_2);
    for (float c : d.coefficients) r.expect(c);
    r.expect(d.int_2);
    for (int i = 0; i < 3; ++i) r.expect(d.ints[static_cast<std::size_t>(i)]);
    r.expect(d.vector_1);
    r.expect(d.ints[3]);
    for (float f : d.factors) r.expect(f);
    r.expect_list(d.int_list_1);
    r.expect(static_cast<std::int32_t>(d.float_list.size()));
    for (float v : d.float_list) r.expect(v);
    r.expect_list(d.int_list_2);
    r.expect(static_cast<std::int32_t>(d.anchor_groups.size()));
    for (const softbody_datas::anchor_struct& group : d.anchor_groups) {
      r.expect(group.shape ? group.shape->get_index() : std::int32_t{-1});
      r.expect_list(group.indices);
    }
  }
  r.expect_end();
  if (stored->label != std::to_string(soft.records.front().label_number) + ":SoftBody") __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t choice = data[0];
  ++data, --size;
  kavri::host_options options;
  options.language = 1033;  // labels are their keys
  options.journal_capacity = 0;
  kavri::host host(options);
  fuzz_records::record_scene scene(host);
  fuzz_fault::script(host, fuzz_fault::take(data, size));
  const kavri::fault* f = fuzz_fault::scripted(host);
  fuzz_fault::run(host, [&] {
    const bool check = !f;  // with a failing call, only what holds on every path
    switch (static_cast<kind>((choice & 7) % fuzz_records::kinds)) {
      case kind::world:
        world(scene, data, size, check);
        break;
      case kind::constraint_on_part:
        constraint(scene, scene.joint, choice & 8, data, size, check);
        break;
      case kind::constraint_on_bone:
        constraint(scene, scene.bone, choice & 8, data, size, check);
        break;
      case kind::constraint_on_ball:
        constraint(scene, scene.ball, choice & 8, data, size, check);
        break;
      case kind::alternative:
        alternative(scene, data, size, check);
        break;
      case kind::soft_bodies:
        soft_bodies(scene, data, size, check);
        break;
    }
  });
  fuzz_fault::check_host(host);
  return 0;
}
