#pragma once
// Puts into the stand-in scene what the plug-in reads but never makes: lights, surface, rotator, slider,
// scale and uniscale parts, parts of joint kinds 1 to 4, camera parts, existing motions with keys and selected
// keys, and existing attribute records (old constraint records with stored shape references included).
// Shapes are made directly in the tree (as the last son of the given dad, the scene's root by default),
// without SDK calls and without moving the insertion cursor.
//
//   kavri::host h(test_options());
//   scene_builder b(h);
//   auto& arm = b.part("arm");
//   auto& lamp = b.light("lamp", {1, 2, 3}, &arm);
//   b.record(arm, key, {key, other, other, other}, [&](record_writer& w) { w.int32(0); w.shape_reference(&lamp);
//   });
#include <functional>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/scene.h"

namespace kavri_test {

using kavri::shape_node;

// Writes the items of an existing record (each lands in the record's typed log as a plug-in write would).
class record_writer {
 public:
  explicit record_writer(kavri::attribute_record& r) : record_(r) {}
  record_writer& byte(std::uint8_t v);
  record_writer& int32(std::int32_t v);
  record_writer& real(float v);
  record_writer& vec3(const qz::vec3& v);
  record_writer& text(const std::string& v);
  // A stored shape reference: the shape's stand-in id as an int32, -1 for none.
  record_writer& shape_reference(const shape_node* s);
  record_writer& label(const std::string& v);

 private:
  kavri::attribute_record& record_;
};

class scene_builder {
 public:
  explicit scene_builder(kavri::host& h);

  kavri::scene& scene() const { return scene_; }
  shape_node& root() const { return scene_.root(); }

  // A part of any part type (0 plain, 1 surface, 2 rotator, 3 slider, 4 scale, 5 uniscale, ...).
  shape_node& part(const std::string& name, shape_node* dad = nullptr, int part_type = qzsdk::part_type::plain);
  // A part of joint kind 1 to 4 with its position p and vector v.
  shape_node& joint_kind_part(int kind, const std::string& name, const qz::vec3& p, const qz::vec3& v,
                              shape_node* dad = nullptr);
  shape_node& ball_joint(const std::string& name, const qz::vec3& position, shape_node* dad = nullptr);
  // A bone joint whose bone matrix is the translation to its position.
  shape_node& bone_joint(const std::string& name, const qz::vec3& position, shape_node* dad = nullptr);
  shape_node& camera_part(const std::string& name, const qz::vec3& vector_1, const qz::vec3& vector_2,
                          shape_node* dad = nullptr);
  shape_node& light(const std::string& name, const qz::vec3& position, shape_node* dad = nullptr);
  shape_node& sphere(const std::string& name, const qz::vec3& center, float radius, shape_node* dad = nullptr);
  shape_node& disk(const std::string& name, const qz::vec3& center, float radius, shape_node* dad = nullptr);
  // A line through the points; handles at the points.
  shape_node& line(const std::string& name, const std::vector<qz::vec3>& points, shape_node* dad = nullptr);
  shape_node& mesh(const std::string& name, const std::vector<qz::vec3>& points,
                   const std::vector<std::array<int, 3>>& faces, shape_node* dad = nullptr);
  // Appends one bind to a mesh point's skin.
  void bind(shape_node& mesh, int point, shape_node& bone, float weight);

  // A key appended to the part's motion (frames are not reordered here), optionally selected.
  kavri::motion_key& key(shape_node& part, float frame, bool selected = false);

  // An existing record on a shape (four identifiers) or on the scene (the key alone).
  kavri::attribute_record& record(shape_node& s, const qz::uuid_class& key,
                                  const std::vector<qz::uuid_class>& identifiers,
                                  const std::function<void(record_writer&)>& fill);
  kavri::attribute_record& scene_record(const qz::uuid_class& key,
                                        const std::function<void(record_writer&)>& fill);
  void link(shape_node& from, const qz::uuid_class& key, shape_node& to);

  // Makes the shapes active (the first also places the insertion cursor, as make_active would).
  void activate(const std::vector<shape_node*>& shapes);

 private:
  shape_node& dad_or_root(shape_node* dad) const { return dad ? *dad : scene_.root(); }
  kavri::scene& scene_;
};

}  // namespace kavri_test
