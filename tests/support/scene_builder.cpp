/*
 * Fills a host's scene with shapes, keys, binds, links and attribute records, so that tests can
 * set up a scene in a few calls. The shape methods add a shape to the scene, set the data of its
 * kind and return a reference, which later calls take as parent, bone or link target. Records go
 * through fill_record, which hands the caller's function a record_writer whose chained calls write
 * into the record's data. Shapes therefore have to be made before anything that refers to them.
 */
#include "tests/support/scene_builder.h"

#include <stdexcept>

namespace kavri_test {

namespace {

// Creates the record in an empty slot or refills the one already there. Refilling keeps the same
// object, so whoever shares the pointer sees the new content. An empty fill function is allowed
// and writes nothing.
kavri::attribute_record& fill_record(std::shared_ptr<kavri::attribute_record>& slot, const qz::uuid_class& key,
                                     std::vector<qz::uuid_class> identifiers,
                                     const std::function<void(record_writer&)>& fill) {
  if (!slot) slot = std::make_shared<kavri::attribute_record>();
  kavri::attribute_record& r = *slot;
  r.clear();
  r.key = key;
  r.identifiers = std::move(identifiers);
  ++r.creations;
  // The record observes its own data only while fill runs; the observer is taken off before the
  // rewind below.
  r.data.set_observer(&r);
  record_writer w(r);
  if (fill) fill(w);
  r.data.set_observer(nullptr);
  // Writing leaves the position at the end, so it goes back to the start for the first reader.
  r.data.seek(0);
  return r;
}

}  // namespace

record_writer& record_writer::byte(std::uint8_t v) {
  record_.data.write_byte(v);
  return *this;
}
record_writer& record_writer::int32(std::int32_t v) {
  record_.data.write_int32(v);
  return *this;
}
record_writer& record_writer::real(float v) {
  record_.data.write_float(v);
  return *this;
}
record_writer& record_writer::vec3(const qz::vec3& v) {
  record_.data.write_vec3(v);
  return *this;
}
record_writer& record_writer::text(const std::string& v) {
  record_.data.write_text(v);
  return *this;
}
// Writes the shape's id, or -1 for a null pointer.
record_writer& record_writer::shape_reference(const shape_node* s) {
  return int32(s ? s->id : -1);
}
// Also notes how many items the record holds at this moment, so the place of this call among the
// writes matters. A second call replaces the label and the noted count, while label_calls goes up.
record_writer& record_writer::label(const std::string& v) {
  record_.label = v;
  ++record_.label_calls;
  record_.label_after_items = record_.items.size();
  return *this;
}

scene_builder::scene_builder(kavri::host& h) : scene_(kavri::scene_of(h)) {}

shape_node& scene_builder::part(const std::string& name, shape_node* dad, int part_type) {
  return scene_.add_shape(kavri::scene::kind::part, part_type, name, dad_or_root(dad));
}

// The kind is checked before the part is added, so a kind outside 1 to 4 throws and leaves the
// scene without a half-made shape.
shape_node& scene_builder::joint_kind_part(int kind, const std::string& name, const qz::vec3& p, const qz::vec3& v,
                                           shape_node* dad) {
  if (kind < 1 || kind > 4) throw std::invalid_argument("joint kind " + std::to_string(kind));
  // The joint kinds are the host's own; they ride on a custom part.
  shape_node& s = part(name, dad, qzsdk::part_type::custom);
  s.joint_kind = std::make_unique<kavri::joint_kind_data>(kavri::joint_kind_data{kind, p, v});
  return s;
}

shape_node& scene_builder::ball_joint(const std::string& name, const qz::vec3& position, shape_node* dad) {
  shape_node& s = part(name, dad, qzsdk::part_type::ball);
  s.ball->position = position;
  s.ball->creation_size = 10;
  return s;
}

shape_node& scene_builder::bone_joint(const std::string& name, const qz::vec3& position, shape_node* dad) {
  shape_node& s = part(name, dad, qzsdk::part_type::bone);
  // The position, the creation position and the matrix all describe the same place, so the bone
  // starts unmoved and unrotated; a test that changes one has to consider the others.
  s.bone->creation_position = s.bone->position = position;
  s.bone->creation_size = 10;
  s.bone->matrix = qzsdk::mat4::translation(position);
  return s;
}

shape_node& scene_builder::camera_part(const std::string& name, const qz::vec3& vector_1, const qz::vec3& vector_2,
                                       shape_node* dad) {
  shape_node& s = part(name, dad, qzsdk::part_type::camera);
  s.camera->vector_1 = vector_1;
  s.camera->vector_2 = vector_2;
  return s;
}

// Only parts have a part type; the other kinds pass -1 for it.
shape_node& scene_builder::light(const std::string& name, const qz::vec3& position, shape_node* dad) {
  shape_node& s = scene_.add_shape(kavri::scene::kind::light, -1, name, dad_or_root(dad));
  s.light->position = position;
  return s;
}

shape_node& scene_builder::sphere(const std::string& name, const qz::vec3& center, float radius, shape_node* dad) {
  shape_node& s = scene_.add_shape(kavri::scene::kind::sphere, -1, name, dad_or_root(dad));
  s.sphere->center = center;
  s.sphere->radius = radius;
  return s;
}

shape_node& scene_builder::disk(const std::string& name, const qz::vec3& center, float radius, shape_node* dad) {
  shape_node& s = scene_.add_shape(kavri::scene::kind::disk, -1, name, dad_or_root(dad));
  s.disk->center = center;
  s.disk->radius = radius;
  return s;
}

shape_node& scene_builder::line(const std::string& name, const std::vector<qz::vec3>& points, shape_node* dad) {
  shape_node& s = scene_.add_shape(kavri::scene::kind::line, -1, name, dad_or_root(dad));
  for (const qz::vec3& p : points) {
    kavri::line_point& cp = s.line->points.emplace_back();
    // Both handles lie on the point itself, so they add no curvature. The reference is used only
    // until the next emplace_back, which may move the points.
    cp.position = cp.in_handle = cp.out_handle = p;
    cp.skin.owner = &scene_;
  }
  return s;
}

shape_node& scene_builder::mesh(const std::string& name, const std::vector<qz::vec3>& points,
                                const std::vector<std::array<int, 3>>& faces, shape_node* dad) {
  shape_node& s = scene_.add_shape(kavri::scene::kind::mesh, -1, name, dad_or_root(dad));
  // Points go in before the faces, which name them by index.
  for (const qz::vec3& p : points) s.mesh->add_point(p);
  for (const auto& f : faces) s.mesh->add_face(f);
  return s;
}

// Expects a shape made by mesh() and throws for a point it does not have. The bone is recorded by
// its serial, not by the id that shape_reference writes. Weights are stored as given and not
// brought to a sum of 1.
void scene_builder::bind(shape_node& mesh, int point, shape_node& bone, float weight) {
  if (point < 0 || static_cast<std::size_t>(point) >= mesh.mesh->point_count())
    throw std::out_of_range("bind on point " + std::to_string(point));
  kavri::bind_record& b = mesh.mesh->append_bind(static_cast<std::size_t>(point));
  b.bone = bone.serial;
  b.weight = weight;
}

kavri::motion_key& scene_builder::key(shape_node& part, float frame, bool selected) {
  if (!part.motion) throw std::invalid_argument("key on a shape without a motion: " + part.name);
  kavri::motion_key& k = part.motion->append_key(frame);
  k.selected = selected;
  return k;
}

// The lookup makes an empty slot for a new key, so a second call with the same key refills the
// first record instead of adding another.
kavri::attribute_record& scene_builder::record(shape_node& s, const qz::uuid_class& key,
                                               const std::vector<qz::uuid_class>& identifiers,
                                               const std::function<void(record_writer&)>& fill) {
  return fill_record(s.records[key], key, identifiers, fill);
}

// Unlike a shape's record, a scene record has its own key as its only identifier.
kavri::attribute_record& scene_builder::scene_record(const qz::uuid_class& key,
                                                     const std::function<void(record_writer&)>& fill) {
  return fill_record(scene_.mutable_records()[key], key, {key}, fill);
}

void scene_builder::link(shape_node& from, const qz::uuid_class& key, shape_node& to) {
  kavri::link_list& list = from.links[key];
  // Counted before the search for duplicates: linking the same shape twice under one key gives
  // add_calls 2 but a single entry in shapes.
  ++list.add_calls;
  for (shape_node* s : list.shapes)
    if (s == &to) return;
  list.shapes.push_back(&to);
}

void scene_builder::activate(const std::vector<shape_node*>& shapes) {
  scene_.set_active(shapes);
}

}  // namespace kavri_test
