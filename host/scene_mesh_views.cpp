/*
 * Makes and keeps the small objects through which the points, faces and binds of a mesh are read
 * and edited. A view holds just its element number and a pointer to the pool's one context, so a
 * call through it lands on whichever mesh the pool was last turned to. When the pool has no ready
 * view, or is asked about another mesh, the slow functions here turn the context first and then
 * find or make the view. The view's operations pass the gate and test the element number against
 * the mesh in hand before they touch its data.
 */
#include "host/scene_mesh_views.h"

#include <array>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "host/element_index.h"
#include "host/scene.h"

namespace kavri {

namespace {

void number(vertex_view& v, std::size_t i) {
  v.point = i;
}
void number(face_view& v, std::size_t i) {
  v.face = i;
}
// Undoes the index point * binds_in_array + slot that bind_slowly uses: with 4 binds in the array,
// index 11 is point 2, slot 3.
void number(bind_view& v, std::size_t i) {
  v.point = static_cast<std::uint32_t>(i / view_pool::binds_in_array);
  v.slot = static_cast<std::uint32_t>(i % view_pool::binds_in_array);
}

}  // namespace

// Reached when an element number is past the end of the mesh in hand. The test sees the number
// alone, so a view kept from an earlier mesh whose number still fits addresses the current mesh's
// element.
void lapsed_view(std::string_view operation) {
  throw std::logic_error(std::string(operation) + " through a view that has lapsed");
}

// Fills a whole chunk at once: asking for view 2500 makes chunk 2, numbered 2048 to 3071, while
// chunks 0 and 1 stay null until wanted. Growing the outer vector moves just the chunk pointers,
// so views already handed out keep their addresses.
template <class View>
void view_array<View>::make(std::size_t k, const view_context& context) {
  if (k >= chunks_.size()) chunks_.resize(k + 1);
  chunks_[k] = std::make_unique<View[]>(chunk_size);
  for (std::size_t i = 0; i < chunk_size; ++i) {
    chunks_[k][i].context = &context;
    number(chunks_[k][i], k * chunk_size + i);
  }
}
// The body of make is visible in this file alone, so each view type needs its instantiation here,
// and a number overload above.
template class view_array<vertex_view>;
template class view_array<face_view>;
template class view_array<bind_view>;

void view_pool::switch_to(mesh_shape& mesh) {
  // What the mesh in hand holds apart goes to its runs: only its views could have changed it.
  if (context_.data) context_.data->settle();
  // These are keyed by point and slot without the mesh, so they cannot outlive the switch.
  // Pointers to binds in slots 4 and up die here, while views in the arrays remain.
  extra_binds_.clear();
  context_.mesh = &mesh;
  context_.owner = mesh.owner;
  context_.gate = &mesh.owner->owner().gate();
  // Taken once per switch, and turn_to skips the switch for the mesh already in hand, so a mesh
  // must keep the same data object while it is in hand.
  context_.data = mesh.mesh.get();
  context_.pool = this;
}

vertex_view* view_pool::vertex_slowly(mesh_shape& mesh, std::size_t point) {
  turn_to(mesh);
  return &vertices_.at(point, context_);
}

face_view* view_pool::face_slowly(mesh_shape& mesh, std::size_t face) {
  turn_to(mesh);
  return &faces_.at(face, context_);
}

// Point 5, slot 2 is array index 22; slot 6 of the same point goes to the map instead. Looking up
// a new key there inserts a null pointer, which is how a view not yet made is recognised.
bind_view* view_pool::bind_slowly(mesh_shape& mesh, std::size_t point, std::size_t slot) {
  turn_to(mesh);
  if (slot < binds_in_array) return &binds_.at(point * binds_in_array + slot, context_);
  std::unique_ptr<bind_view>& v = extra_binds_[{point, slot}];
  if (!v) {
    v = std::make_unique<bind_view>();
    v->context = &context_;
    v->point = static_cast<std::uint32_t>(point);
    v->slot = static_cast<std::uint32_t>(slot);
  }
  return v.get();
}

// Each operation that runs per element takes its common case first (a quiet gate, arguments in range) in a
// few instructions, counting the call itself; anything else goes the checked way, which notes aux
// arguments, journals, applies faults and throws.

qz::vec3 vertex_view::get_position(void* aux) {
  context->gate->check("vertex_class::get_position", aux);
  return data("vertex_class::get_position").positions[point];
}

void vertex_view::set_position(const qz::vec3& p, void* aux) {
  context->gate->check("vertex_class::set_position", aux);
  data("vertex_class::set_position").positions.edit(point) = p;
}

qzsdk::skin_class* vertex_view::get_skin(void* aux) {
  context->gate->check("vertex_class::get_skin", aux);
  return this;
}

void vertex_view::append_bind(void* aux) {
  mesh_data& d = *context->data;
  if (context->gate->quiet(aux) && point < d.point_count()) [[likely]] {
    context->gate->count();
    return d.binds.append(point);
  }
  append_bind_checked(aux);
}

void vertex_view::append_bind_checked(void* aux) {
  context->gate->check("skin_class::append_bind", aux);
  data("skin_class::append_bind").binds.append(point);
}

// The sign is tested before the cast, since -1 as a size_t would be a huge number.
qzsdk::skin_bind_class* vertex_view::get_bind(int index, void* aux) {
  mesh_data& d = *context->data;
  if (context->gate->quiet(aux) && point < d.point_count() && index >= 0 &&
      static_cast<std::size_t>(index) < d.binds.count(point)) [[likely]] {
    context->gate->count();
    return context->pool->bind(*context->mesh, point, static_cast<std::size_t>(index));
  }
  return get_bind_checked(index, aux);
}

qzsdk::skin_bind_class* vertex_view::get_bind_checked(int index, void* aux) {
  context->gate->check("skin_class::get_bind", aux, std::int64_t{index});
  const std::size_t n = data("skin_class::get_bind").binds.count(point);
  return context->pool->bind(*context->mesh, point, checked_index(index, n, "bind"));
}

int vertex_view::get_number_of_binds(void* aux) {
  context->gate->check("skin_class::get_number_of_binds", aux);
  return static_cast<int>(data("skin_class::get_number_of_binds").binds.count(point));
}

// Pairs the node of each bind's bone, looked up by serial, with its weight and leaves the blending
// to blend_skin. A point without binds passes an empty list.
qzsdk::mat4 vertex_view::get_skin_matrix(void* aux) {
  context->gate->check("skin_class::get_skin_matrix", aux);
  const bind_table& t = data("skin_class::get_skin_matrix").binds;
  const std::size_t n = t.count(point);
  std::vector<std::pair<const shape_node*, float>> bound;
  bound.reserve(n);
  for (std::size_t k = 0; k < n; ++k) bound.emplace_back(context->owner->node_by_serial(t.at(point, k).bone), t.at(point, k).weight);
  return blend_skin(*context->owner, bound);
}

void face_view::get_point_indices(int out[3], void* aux) {
  context->gate->check("face_class::get_point_indices", aux);
  const std::array<int, 3>& p = data("face_class::get_point_indices").corners[face];
  out[0] = p[0];
  out[1] = p[1];
  out[2] = p[2];
}

void face_view::set_uv(int layer, int corner, const qz::vec2& value, void* aux) {
  mesh_data& d = *context->data;
  // The cast lets one comparison reject both ends: corner -1 becomes 4294967295, which is not
  // below 3. Layers other than 0 take the checked way, which passes the layer on to the mesh data.
  if (context->gate->quiet(aux) && layer == 0 && static_cast<unsigned>(corner) < 3 && face < d.face_count()) [[likely]] {
    context->gate->count();
    return d.uvs.set(face, static_cast<std::size_t>(corner), value);
  }
  set_uv_checked(layer, corner, value, aux);
}

void face_view::set_uv_checked(int layer, int corner, const qz::vec2& value, void* aux) {
  context->gate->check("face_class::set_uv", aux, std::int64_t{corner});
  if (corner < 0 || corner > 2) throw std::out_of_range("face corner " + std::to_string(corner));
  if (layer < 0) throw std::out_of_range("uv layer " + std::to_string(layer));
  data("face_class::set_uv").set_uv(face, layer, corner, value);
}

// A null joint is kept off the short path because node_of needs a shape to refer to; the checked
// way stores it as bone 0.
void bind_view::set_bone(qzsdk::shape_class* joint, void* aux) {
  mesh_data& d = *context->data;
  if (context->gate->quiet(aux) && joint && slot < d.binds.count(point)) [[likely]] {
    context->gate->count();
    const std::int32_t bone = context->owner->node_of(joint).serial;
    bind_record& b = d.bind(point, slot);
    b.bone = bone;
    if (b.bone_calls < UINT16_MAX) ++b.bone_calls;
    return;
  }
  set_bone_checked(joint, aux);
}

void bind_view::set_bone_checked(qzsdk::shape_class* joint, void* aux) {
  context->gate->check("skin_bind_class::set_bone", aux);
  // The serial is found before the record is fetched, so a throw from node_of leaves the bind
  // unchanged.
  const std::int32_t bone = joint ? context->owner->node_of(joint).serial : 0;
  bind_record& b = record();
  b.bone = bone;
  if (b.bone_calls < UINT16_MAX) ++b.bone_calls;
}

void bind_view::set_weight(float w, void* aux) {
  mesh_data& d = *context->data;
  if (context->gate->quiet(aux) && slot < d.binds.count(point)) [[likely]] {
    context->gate->count();
    return weigh(d.bind(point, slot), w);
  }
  context->gate->check("skin_bind_class::set_weight", aux);
  weigh(record(), w);
}

// Bone 0 stands for no bone. The flag is not lowered here or in set_bone: weight 0.5 followed by a
// bone with serial 7 leaves it true, which records the order of the calls. The call counter stops
// at 65535 instead of wrapping to 0.
void bind_view::weigh(bind_record& b, float w) {
  if (!b.bone) b.weight_before_bone = true;
  b.weight = w;
  if (b.weight_calls < UINT16_MAX) ++b.weight_calls;
}

}  // namespace kavri
