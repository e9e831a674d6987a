// The shape kinds and the small objects around them. Each operation passes the gate, then works on the
// node's plain data; the tree and the placement rules are the scene's (scene.cpp).
#include "host/scene_shapes.h"

#include <algorithm>
#include <stdexcept>
#include <cstdint>
#include <span>
#include <string>

#include "host/scene.h"

namespace kavri {

namespace {

// Widens an index to the 64-bit number handed to the gate. The sign is kept, so a negative index
// reaches the gate as it was given, before any range test.
std::int64_t key_index(int index) {
  return index;
}

// Gives a reference to the element, so a caller can also assign through it, as set_axis_limits
// does. With three elements the indexes 0 to 2 pass, while -1 and 3 throw; an empty container
// refuses each index. The sign is tested before the cast, as a negative int would turn into a huge
// size.
template <class Container>
auto& at_index(Container& c, int index, const char* what) {
  if (index < 0 || static_cast<std::size_t>(index) >= c.size()) {
    throw std::out_of_range(std::string(what) + " index " + std::to_string(index) + " out of range (size " +
                            std::to_string(c.size()) + ")");
  }
  return c[static_cast<std::size_t>(index)];
}

}  // namespace

// --- skins ---

void skin_bind::set_bone(qzsdk::shape_class* joint, void* aux) {
  owner->check("skin_bind_class::set_bone", aux);
  // A null joint takes the bone away, and blend_skin then passes over this bind. The call is
  // counted all the same.
  bone = joint ? &owner->node_of(joint) : nullptr;
  ++bone_calls;
}

void skin_bind::set_weight(float w, void* aux) {
  owner->check("skin_bind_class::set_weight", aux);
  // The mark stays once it is made: a set_weight followed by set_bone still shows that the weight
  // came first.
  if (!bone) weight_before_bone = true;
  weight = w;
  ++weight_calls;
}

void skin_data::append_bind(void* aux) {
  owner->check("skin_class::append_bind", aux);
  // The list holds pointers to binds made by the scene, so its growth doesn't move a bind that
  // get_bind gave out earlier.
  binds.push_back(owner->new_bind());
}

qzsdk::skin_bind_class* skin_data::get_bind(int index, void* aux) {
  owner->check("skin_class::get_bind", aux, {nullptr, key_index(index)});
  return at_index(binds, index, "bind");
}

int skin_data::get_number_of_binds(void* aux) {
  owner->check("skin_class::get_number_of_binds", aux);
  return static_cast<int>(binds.size());
}

qzsdk::mat4 skin_data::get_skin_matrix(void* aux) {
  owner->check("skin_class::get_skin_matrix", aux);
  // Bones and weights are copied into plain pairs because the points of a mesh store their binds
  // differently, and both kinds of skin share blend_skin.
  std::vector<std::pair<const shape_node*, float>> bound;
  bound.reserve(binds.size());
  for (const skin_bind* b : binds) bound.emplace_back(b->bone, b->weight);
  return blend_skin(*owner, bound);
}

// Adds up the bones' world matrices, each cell times its weight, without scaling the weights to a
// sum of 1. Where two bones hold 2 and 4 in a cell, weights of 0.5 and 0.5 give 3, and weights of
// 0.5 and 0.25 give 2. Binds without a bone are left out, and with no bone at all the result is a
// matrix as its default constructor makes it.
qzsdk::mat4 blend_skin(const scene& owner, std::span<const std::pair<const shape_node*, float>> bound) {
  qzsdk::mat4 sum;
  bool any = false;
  for (const auto& [bone, weight] : bound) {
    if (!bone) continue;
    const qzsdk::mat4 m = owner.local_to_world(*bone);
    if (!any) {
      // Clearing waits for the first bone, so the matrix's starting values stay out of the sum but
      // remain the answer when there is no bone. A bone with weight 0 counts as a bone here and
      // leads to zeros.
      for (auto& row : sum.m)
        for (float& v : row) v = 0;
      any = true;
    }
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) sum.m[r][c] += weight * m.m[r][c];
  }
  return sum;
}

// --- mesh views ---

namespace {

// The number overloads let view_array::make tell a fresh view which element it stands for,
// whatever the view's type.
void number(vertex_view& v, std::size_t i) {
  v.point = i;
}
void number(face_view& v, std::size_t i) {
  v.face = i;
}
// Undoes the index that bind_slowly computes: the slots of one point lie side by side. If
// binds_in_array were 4, index 10 would be point 2, slot 2.
void number(bind_view& v, std::size_t i) {
  v.point = static_cast<std::uint32_t>(i / view_pool::binds_in_array);
  v.slot = static_cast<std::uint32_t>(i % view_pool::binds_in_array);
}

}  // namespace

// Throws in each case and does not return, so nothing after a call to it runs. The operation's
// name leads the message to show which call used the view.
void lapsed_view(std::string_view operation) {
  throw std::logic_error(std::string(operation) + " through a view that has lapsed");
}

// Makes one whole chunk of views and numbers them on from the chunks before it: with a chunk size
// of 100, chunk 2 starts at element 200. The chunks are separate allocations, so growing the list
// leaves earlier views at their addresses. Calling this for a chunk that exists would destroy its
// views, so it is meant for a missing one.
template <class View>
void view_array<View>::make(std::size_t k, const view_context& context) {
  if (k >= chunks_.size()) chunks_.resize(k + 1);
  chunks_[k] = std::make_unique<View[]>(chunk_size);
  for (std::size_t i = 0; i < chunk_size; ++i) {
    // The view keeps the context's address, not a copy, so the context must outlive the views, and
    // a change to it reaches all of them at once.
    chunks_[k][i].context = &context;
    number(chunks_[k][i], k * chunk_size + i);
  }
}
// The member template is defined in this source file, so each view type needs an instantiation
// here for other files to link, and a number overload above.
template class view_array<vertex_view>;
template class view_array<face_view>;
template class view_array<bind_view>;

void view_pool::switch_to(mesh_shape& mesh) {
  // What the mesh in hand holds apart goes to its runs: only its views could have changed it.
  if (context_.data) context_.data->settle();
  // These views are freed, not reused, so a pointer to a bind beyond the array's slots ends with
  // the switch to another mesh.
  extra_binds_.clear();
  // Views refer to this one context, so rewriting it turns the existing array views to the new
  // mesh. A vertex view for point 5 of the old mesh now reads point 5 of the new one.
  context_.mesh = &mesh;
  context_.owner = mesh.owner;
  context_.gate = &mesh.owner->owner().gate();
  context_.data = mesh.mesh.get();
  context_.pool = this;
}

vertex_view* view_pool::vertex_slowly(mesh_shape& mesh, std::size_t point) {
  // Turning to the mesh comes first here and in the two functions below, because a view works on
  // whichever mesh the context names.
  turn_to(mesh);
  return &vertices_.at(point, context_);
}

face_view* view_pool::face_slowly(mesh_shape& mesh, std::size_t face) {
  turn_to(mesh);
  return &faces_.at(face, context_);
}

bind_view* view_pool::bind_slowly(mesh_shape& mesh, std::size_t point, std::size_t slot) {
  turn_to(mesh);
  // The first slots of each point share one array: if binds_in_array were 4, point 3 and slot 1
  // would be element 13. Higher slots are rare enough to be kept in a map instead.
  if (slot < binds_in_array) return &binds_.at(point * binds_in_array + slot, context_);
  // The lookup adds an empty entry for a new point and slot, which is then filled; asking again
  // gives the same view until the pool switches mesh.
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
  // The vertex view is its own skin, so no further object is made, and the skin calls below use
  // the point number it already has.
  return this;
}

void vertex_view::append_bind(void* aux) {
  mesh_data& d = *context->data;
  // The point is tested because views are made a chunk at a time, so some may stand for points
  // that the mesh doesn't have.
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

qzsdk::skin_bind_class* vertex_view::get_bind(int index, void* aux) {
  mesh_data& d = *context->data;
  // The sign of the index is tested before the cast. A point with two binds takes this way for 0
  // and 1; an index of 2 goes to the checked way, which throws.
  if (context->gate->quiet(aux) && point < d.point_count() && index >= 0 &&
      static_cast<std::size_t>(index) < d.binds.count(point)) [[likely]] {
    context->gate->count();
    return context->pool->bind(*context->mesh, point, static_cast<std::size_t>(index));
  }
  return get_bind_checked(index, aux);
}

qzsdk::skin_bind_class* vertex_view::get_bind_checked(int index, void* aux) {
  // The gate comes before the range test, so it sees a call with a bad index too. The count is
  // read after it and also goes into the message.
  context->gate->check("skin_class::get_bind", aux, key_index(index));
  const std::size_t n = data("skin_class::get_bind").binds.count(point);
  if (index < 0 || static_cast<std::size_t>(index) >= n) {
    throw std::out_of_range("bind index " + std::to_string(index) + " out of range (size " + std::to_string(n) +
                            ")");
  }
  return context->pool->bind(*context->mesh, point, static_cast<std::size_t>(index));
}

int vertex_view::get_number_of_binds(void* aux) {
  context->gate->check("skin_class::get_number_of_binds", aux);
  return static_cast<int>(data("skin_class::get_number_of_binds").binds.count(point));
}

qzsdk::mat4 vertex_view::get_skin_matrix(void* aux) {
  context->gate->check("skin_class::get_skin_matrix", aux);
  const bind_table& t = data("skin_class::get_skin_matrix").binds;
  const std::size_t n = t.count(point);
  std::vector<std::pair<const shape_node*, float>> bound;
  bound.reserve(n);
  // A mesh's binds hold the serial number of the bone and not a pointer, so each is turned back
  // into a node before blending.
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
  // The cast to unsigned covers both ends in one comparison: a corner of -1 becomes a very large
  // number and fails the test, as 3 does. Layers other than 0 also leave for the checked way.
  if (context->gate->quiet(aux) && layer == 0 && static_cast<unsigned>(corner) < 3 && face < d.face_count()) [[likely]] {
    context->gate->count();
    return d.uvs.set(face, static_cast<std::size_t>(corner), value);
  }
  set_uv_checked(layer, corner, value, aux);
}

void face_view::set_uv_checked(int layer, int corner, const qz::vec2& value, void* aux) {
  context->gate->check("face_class::set_uv", aux, std::int64_t{corner});
  // The corner is tested first, so when both arguments are wrong the message names the corner.
  // There is no upper bound on the layer at this point; mesh_data::set_uv is handed the number as
  // it is.
  if (corner < 0 || corner > 2) throw std::out_of_range("face corner " + std::to_string(corner));
  if (layer < 0) throw std::out_of_range("uv layer " + std::to_string(layer));
  data("face_class::set_uv").set_uv(face, layer, corner, value);
}

void bind_view::set_bone(qzsdk::shape_class* joint, void* aux) {
  mesh_data& d = *context->data;
  // A null joint is left to the checked way, which stores it as serial 0.
  if (context->gate->quiet(aux) && joint && slot < d.binds.count(point)) [[likely]] {
    context->gate->count();
    // The joint is resolved before the record is fetched, so a lookup that throws leaves the bind
    // as it was.
    const std::int32_t bone = context->owner->node_of(joint).serial;
    bind_record& b = d.bind(point, slot);
    b.bone = bone;
    // The counter stops at 65535. Without the test the next call would wrap it to 0, and the bind
    // would look as if no bone had been set.
    if (b.bone_calls < UINT16_MAX) ++b.bone_calls;
    return;
  }
  set_bone_checked(joint, aux);
}

void bind_view::set_bone_checked(qzsdk::shape_class* joint, void* aux) {
  context->gate->check("skin_bind_class::set_bone", aux);
  // Serials start at 1, so 0 is free to mean that there is no bone; weigh relies on this.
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

// Shared by the quick and the checked way, so both leave the same marks. The bone is tested before
// the weight is stored, and the mark is not taken back when a bone follows.
void bind_view::weigh(bind_record& b, float w) {
  if (!b.bone) b.weight_before_bone = true;
  b.weight = w;
  if (b.weight_calls < UINT16_MAX) ++b.weight_calls;
}

// --- line control points ---

qz::vec3 line_point::get_position(void* aux) {
  // A line point reaches the scene through its skin, so the skin's owner must be set before the
  // first call on the point.
  skin.owner->check("control_point_class::get_position", aux);
  return position;
}
void line_point::set_position(const qz::vec3& v, void* aux) {
  skin.owner->check("control_point_class::set_position", aux);
  position = v;
}
qz::vec3 line_point::get_in_handle(void* aux) {
  skin.owner->check("control_point_class::get_in_handle", aux);
  return in_handle;
}
void line_point::set_in_handle(const qz::vec3& v, void* aux) {
  skin.owner->check("control_point_class::set_in_handle", aux);
  in_handle = v;
}
qz::vec3 line_point::get_out_handle(void* aux) {
  skin.owner->check("control_point_class::get_out_handle", aux);
  return out_handle;
}
void line_point::set_out_handle(const qz::vec3& v, void* aux) {
  skin.owner->check("control_point_class::set_out_handle", aux);
  out_handle = v;
}
qz::vec3 line_point::get_vector_4(void* aux) {
  skin.owner->check("control_point_class::get_vector_4", aux);
  return vector_4;
}
void line_point::set_vector_4(const qz::vec3& v, void* aux) {
  skin.owner->check("control_point_class::set_vector_4", aux);
  vector_4 = v;
}
qz::vec3 line_point::get_vector_5(void* aux) {
  skin.owner->check("control_point_class::get_vector_5", aux);
  return vector_5;
}
void line_point::set_vector_5(const qz::vec3& v, void* aux) {
  skin.owner->check("control_point_class::set_vector_5", aux);
  vector_5 = v;
}
qzsdk::skin_class* line_point::get_skin(void* aux) {
  skin.owner->check("control_point_class::get_skin", aux);
  // Unlike a vertex view, the line point holds a skin of its own with a list of binds, so the
  // pointer is good for as long as the point is.
  return &skin;
}

// --- surfaces and layers ---

void mapping_layer::set_layer_type(int value, void* aux) {
  // The setters here and on surfaces also log their names in order. Setting the type to 1 and then
  // to 2 leaves the type at 2 but two entries in calls.
  owner->check("mapping_layer_class::set_layer_type", aux);
  type = value;
  calls.emplace_back("set_layer_type");
}
void mapping_layer::set_layer_mode(int value, void* aux) {
  owner->check("mapping_layer_class::set_layer_mode", aux);
  mode = value;
  calls.emplace_back("set_layer_mode");
}
void mapping_layer::set_image(qzsdk::image_interface* value, void* aux) {
  owner->check("mapping_layer_class::set_image", aux);
  // Null is accepted and takes the image away. A value that is not the host's own image class is
  // reported before the field is written.
  image_object* img = value ? dynamic_cast<image_object*>(value) : nullptr;
  if (value && !img) owner->owner().protocol_fault("set_image with an image the host did not load");
  image = img;
  // Tells a layer whose image was set to null from one where set_image was not called.
  image_set = true;
  calls.emplace_back("set_image");
}
void mapping_layer::set_layer_flag(int value, void* aux) {
  owner->check("mapping_layer_class::set_layer_flag", aux);
  flag = value;
  calls.emplace_back("set_layer_flag");
}

void surface_data::set_transparency(float t, void* aux) {
  owner->check("surface_class::set_transparency", aux);
  transparency = t;
  calls.emplace_back("set_transparency");
}
void surface_data::set_diffuse_color(float r, float g, float b, void* aux) {
  owner->check("surface_class::set_diffuse_color", aux);
  // Colours are kept as given, with red, green and blue in x, y and z and no clamping to a range.
  diffuse = qz::vec3{r, g, b};
  calls.emplace_back("set_diffuse_color");
}
void surface_data::set_transparency_color(float r, float g, float b, void* aux) {
  owner->check("surface_class::set_transparency_color", aux);
  transparency_color = qz::vec3{r, g, b};
  calls.emplace_back("set_transparency_color");
}
void surface_data::set_surface_flag(int value, void* aux) {
  owner->check("surface_class::set_surface_flag", aux);
  flag = value;
  calls.emplace_back("set_surface_flag");
}
void surface_data::set_specular_power(float power, void* aux) {
  owner->check("surface_class::set_specular_power", aux);
  specular_power = power;
  calls.emplace_back("set_specular_power");
}
void surface_data::set_specular_color(float r, float g, float b, void* aux) {
  owner->check("surface_class::set_specular_color", aux);
  specular = qz::vec3{r, g, b};
  calls.emplace_back("set_specular_color");
}
void surface_data::set_ambient_color(float r, float g, float b, void* aux) {
  owner->check("surface_class::set_ambient_color", aux);
  ambient = qz::vec3{r, g, b};
  calls.emplace_back("set_ambient_color");
}
void surface_data::set_ambient_factor(float factor, void* aux) {
  owner->check("surface_class::set_ambient_factor", aux);
  ambient_factor = factor;
  calls.emplace_back("set_ambient_factor");
}
void surface_data::append_mapping_layer(void* aux) {
  owner->check("surface_class::append_mapping_layer", aux);
  // The owner is set at once because the new layer's own calls pass through it. The caller gets no
  // pointer back and fetches the layer by the last index, which is the number of layers less one.
  layers.emplace_back().owner = owner;
  calls.emplace_back("append_mapping_layer");
}
int surface_data::get_number_of_mapping_layers(void* aux) {
  owner->check("surface_class::get_number_of_mapping_layers", aux);
  return static_cast<int>(layers.size());
}
qzsdk::mapping_layer_class* surface_data::get_mapping_layer(int index, void* aux) {
  owner->check("surface_class::get_mapping_layer", aux, {nullptr, key_index(index)});
  return &at_index(layers, index, "mapping layer");
}

// --- camera ---

qz::vec3 camera_data::get_camera_vector_1(void* aux) {
  owner->check("camera_class::get_camera_vector_1", aux);
  return vector_1;
}
qz::vec3 camera_data::get_camera_vector_2(void* aux) {
  owner->check("camera_class::get_camera_vector_2", aux);
  return vector_2;
}
void camera_data::set_camera_vector_1(const qz::vec3& v, void* aux) {
  owner->check("camera_class::set_camera_vector_1", aux);
  // The vector is not normalised, so a later read gives back the same numbers.
  vector_1 = v;
}
void camera_data::set_camera_vector_2(const qz::vec3& v, void* aux) {
  owner->check("camera_class::set_camera_vector_2", aux);
  vector_2 = v;
}

// --- motions ---

motion_key::motion_key(scene& owner, float f)
    : counted(owner.owner().references(), "motion point"), frame(f), scene_(owner) {}

float motion_key::get_frame(void* aux) {
  scene_.check("motion_point_interface::get_frame", aux);
  return frame;
}
void motion_key::set_frame(float f, void* aux) {
  scene_.check("motion_point_interface::set_frame", aux);
  // The key keeps its place in the list when its frame changes; the motion is merely told, and
  // add_key looks at the order later. A key not yet in a motion has nobody to tell.
  if (f != frame && motion) motion->frames_changed();
  frame = f;
}
void motion_key::set_interpolation_type(int type, void* aux) {
  scene_.check("motion_point_interface::set_interpolation_type", aux);
  interpolation_type = type;
}
void motion_key::set_ease_in(float v, void* aux) {
  scene_.check("motion_point_interface::set_ease_in", aux);
  ease_in = v;
}
void motion_key::set_ease_out(float v, void* aux) {
  scene_.check("motion_point_interface::set_ease_out", aux);
  ease_out = v;
}
void motion_key::set_offset(const qz::vec3& v, void* aux) {
  scene_.check("motion_point_interface::set_offset", aux);
  offset = v;
}
void motion_key::set_rotation(const qzsdk::quaternion_class& q, void* aux) {
  scene_.check("motion_point_interface::set_rotation", aux);
  rotation = q;
}
qzsdk::quaternion_class motion_key::get_rotation(void* aux) {
  scene_.check("motion_point_interface::get_rotation", aux);
  return rotation;
}
void motion_key::set_target(const qz::vec3& v, void* aux) {
  scene_.check("motion_point_interface::set_target", aux);
  target = v;
}
void motion_key::set_value(float v, void* aux) {
  scene_.check("motion_point_interface::set_value", aux);
  value = v;
}

motion_object::motion_object(scene& owner) : counted(owner.owner().references(), "motion"), scene_(owner) {}

// Gives the index of the key at this frame and makes one if there is none. With keys at 0, 10 and
// 20, frame 10 returns 1 and adds nothing, while frame 15 goes in at index 2 and moves the key at
// 20 to index 3. Indexes that a caller kept from before may therefore name another key afterwards.
int motion_object::add_key(float frame) {
  // The full pass over the keys is made only while the order is in doubt. If they turn out sorted
  // the doubt is cleared, and the binary search below can be used again.
  if (maybe_unsorted_) {
    maybe_unsorted_ = !std::is_sorted(
        keys.begin(), keys.end(), [](const motion_key* a, const motion_key* b) { return a->frame < b->frame; });
  }
  std::size_t i = 0;
  if (maybe_unsorted_) {
    // Out of order: a key of equal frame anywhere, else before the first greater one.
    std::size_t greater = keys.size();
    // The scan goes on past the first greater key, because an equal one may come later. With keys
    // at 0, 20 and 10, frame 10 returns index 2 and frame 15 goes in at index 1. When no key is
    // greater, the new one goes to the end.
    for (; i < keys.size(); ++i) {
      if (keys[i]->frame == frame) return static_cast<int>(i);
      if (keys[i]->frame > frame && greater == keys.size()) greater = i;
    }
    i = greater;
  } else {
    // Finds the first key that is not before the frame: either the match or the place to insert.
    // Where several keys share the frame, the first of them is returned.
    auto at = std::lower_bound(keys.begin(), keys.end(), frame,
                               [](const motion_key* k, float f) { return k->frame < f; });
    if (at != keys.end() && (*at)->frame == frame) return static_cast<int>(at - keys.begin());
    i = static_cast<std::size_t>(at - keys.begin());
  }
  motion_key* key = scene_.new_key(frame);
  // The link back is needed for set_frame to report a changed frame to this motion.
  key->motion = this;
  keys.insert(keys.begin() + static_cast<std::ptrdiff_t>(i), key);
  return static_cast<int>(i);
}

motion_key& motion_object::append_key(float frame) {
  motion_key* key = scene_.new_key(frame);
  key->motion = this;
  // Appending does not search, so a second key at the same frame is possible. An equal frame keeps
  // the list sorted; a smaller one, such as 5 after 10, puts the order in doubt for the next
  // add_key.
  if (!keys.empty() && keys.back()->frame > frame) maybe_unsorted_ = true;
  keys.push_back(key);
  return *key;
}

void motion_object::clear_motion(void* aux) {
  scene_.check("motion_interface::clear_motion", aux);
  // Only the list is emptied: the key objects belong to the host's arena, so a key that a caller
  // still holds can be used. The pose and the range stay as well. A doubt about the order may
  // remain, and the next add_key clears it on the empty list.
  keys.clear();
  ++clear_calls;
}
void motion_object::reset_motion(void* aux) {
  scene_.check("motion_interface::reset_motion", aux);
  // The call is counted and nothing else changes; keys and pose stay as they are.
  ++reset_calls;
}
void motion_object::prepare_motion(int value, void* aux) {
  scene_.check("motion_interface::prepare_motion", aux, {nullptr, value});
  prepare_calls.push_back(value);
}
int motion_object::get_number_of_points(void* aux) {
  scene_.check("motion_interface::get_number_of_points", aux);
  return static_cast<int>(keys.size());
}
int motion_object::create_point(float frame, void* aux) {
  scene_.check("motion_interface::create_point", aux);
  return add_key(frame);
}
qzsdk::motion_point_interface* motion_object::get_point(int index, void* aux) {
  scene_.check("motion_interface::get_point", aux, {nullptr, key_index(index)});
  // Keys are counted objects, so the pointer goes out through hand_out and not as a bare element
  // of the list, as binds and layers do.
  return at_index(keys, index, "motion point")->hand_out();
}
int motion_object::get_first_selected_point(void* aux) {
  scene_.check("motion_interface::get_first_selected_point", aux);
  for (std::size_t i = 0; i < keys.size(); ++i)
    if (keys[i]->selected) return static_cast<int>(i);
  return -1;
}
int motion_object::get_next_selected_point(int index, void* aux) {
  scene_.check("motion_interface::get_next_selected_point", aux, {nullptr, key_index(index)});
  // Any negative index starts at the first key, so -1 acts like get_first_selected_point. An index
  // of 2 starts at 3, and one beyond the end gives -1 without throwing. The cast before the
  // addition keeps the largest int from overflowing.
  for (std::size_t i = index < 0 ? 0 : static_cast<std::size_t>(index) + 1; i < keys.size(); ++i)
    if (keys[i]->selected) return static_cast<int>(i);
  return -1;
}
qzsdk::quaternion_class motion_object::get_rotation(void* aux) {
  scene_.check("motion_interface::get_rotation", aux);
  return rotation;
}
void motion_object::set_rotation(const qzsdk::quaternion_class& q, void* aux) {
  scene_.check("motion_interface::set_rotation", aux);
  // The motion's own rotation is apart from those of its keys, and setting it changes no key.
  rotation = q;
}
void motion_object::set_offset(const qz::vec3& v, void* aux) {
  scene_.check("motion_interface::set_offset", aux);
  offset = v;
}
qzsdk::quaternion_class motion_object::get_joint_rotation(void* aux) {
  scene_.check("motion_interface::get_joint_rotation", aux);
  return joint_rotation;
}
void motion_object::set_joint_rotation(const qzsdk::quaternion_class& q, void* aux) {
  scene_.check("motion_interface::set_joint_rotation", aux);
  // Kept separately from rotation: the get_rotation calls of bone and ball joints read rotation
  // and do not see this value.
  joint_rotation = q;
}
void motion_object::set_range_lower(float value, void* aux) {
  scene_.check("motion_interface::set_range_lower", aux);
  range_lower = value;
}

// --- joint interfaces ---

bone_joint_object::bone_joint_object(scene& owner, shape_node& joint)
    : counted(owner.owner().references(), "bone joint"), scene_(owner), joint_(joint) {}

// The calls on this object read the node's bone data without a null test, so it may be made only
// for a bone joint. Results come straight from the node, and two objects over one joint see each
// other's changes.
qzsdk::mat4 bone_joint_object::get_matrix(void* aux) {
  scene_.check("bone_joint_interface::get_matrix", aux);
  return joint_.bone->matrix;
}
void bone_joint_object::set_matrix(qzsdk::mat4 matrix, void* aux) {
  scene_.check("bone_joint_interface::set_matrix", aux);
  joint_.bone->matrix = matrix;
  // The count tells a matrix that was given from the starting one; the scene printer shows
  // "oriented" from it.
  ++joint_.bone->matrix_calls;
}
void bone_joint_object::set_size(float size, void* aux) {
  scene_.check("bone_joint_interface::set_size", aux);
  joint_.bone->size = size;
}
void bone_joint_object::set_direction(const qz::vec3& direction, void* aux) {
  scene_.check("bone_joint_interface::set_direction", aux);
  joint_.bone->direction = direction;
}
void bone_joint_object::set_initial_state(bool value, void* aux) {
  scene_.check("bone_joint_interface::set_initial_state", aux);
  joint_.bone->initial_state = value;
}
void bone_joint_object::set_axis_limits(int axis, const qz::vec2& limits, void* aux) {
  scene_.check("bone_joint_interface::set_axis_limits", aux, {nullptr, key_index(axis)});
  // The axis is checked against the size of the limits' container, and the pair is stored whether
  // or not limits are enabled.
  at_index(joint_.bone->axis_limits, axis, "axis") = limits;
}
void bone_joint_object::set_limits_enabled(bool enabled, void* aux) {
  scene_.check("bone_joint_interface::set_limits_enabled", aux);
  joint_.bone->limits_enabled = enabled;
}
qzsdk::quaternion_class bone_joint_object::get_rotation(void* aux) {
  scene_.check("bone_joint_interface::get_rotation", aux);
  // Rotation and offset belong to the joint's motion, while matrix and position are bone data, so
  // the node needs both.
  return joint_.motion->rotation;
}
qz::vec3 bone_joint_object::get_offset(void* aux) {
  scene_.check("bone_joint_interface::get_offset", aux);
  return joint_.motion->offset;
}
qz::vec3 bone_joint_object::get_position(void* aux) {
  scene_.check("bone_joint_interface::get_position", aux);
  return joint_.bone->position;
}
void bone_joint_object::set_position(const qz::vec3& position, void* aux) {
  scene_.check("bone_joint_interface::set_position", aux);
  // The matrix is not brought into line with the new position; the two are stored side by side,
  // each with its own count of calls.
  joint_.bone->position = position;
  ++joint_.bone->position_calls;
}

ball_joint_object::ball_joint_object(scene& owner, shape_node& joint)
    : counted(owner.owner().references(), "ball joint"), scene_(owner), joint_(joint) {}

void ball_joint_object::set_size(float size, void* aux) {
  scene_.check("ball_joint_interface::set_size", aux);
  // The size from creation is kept beside this one, so both can still be told apart.
  joint_.ball->size = size;
}
qz::vec3 ball_joint_object::get_position(void* aux) {
  scene_.check("ball_joint_interface::get_position", aux);
  return joint_.ball->position;
}
void ball_joint_object::set_position(const qz::vec3& position, void* aux) {
  scene_.check("ball_joint_interface::set_position", aux);
  // As with bones, the position is ball data and the motion's offset is not touched.
  joint_.ball->position = position;
  ++joint_.ball->position_calls;
}
qzsdk::quaternion_class ball_joint_object::get_rotation(void* aux) {
  scene_.check("ball_joint_interface::get_rotation", aux);
  return joint_.motion->rotation;
}
qz::vec3 ball_joint_object::get_offset(void* aux) {
  scene_.check("ball_joint_interface::get_offset", aux);
  return joint_.motion->offset;
}

morph_joint_object::morph_joint_object(scene& owner, shape_node& joint)
    : counted(owner.owner().references(), "morph joint"), scene_(owner), joint_(joint) {}

void morph_joint_object::set_weight_range(float lower, float upper, void* aux) {
  scene_.check("morph_joint_interface::set_weight_range", aux);
  // The range is noted and not applied: after a range of 0 to 1, set_weight(2) still stores 2. Nor
  // is lower compared with upper.
  joint_.morph->weight_range = std::pair{lower, upper};
}
void morph_joint_object::set_weight(float weight, void* aux) {
  scene_.check("morph_joint_interface::set_weight", aux);
  joint_.morph->weight = weight;
}
float morph_joint_object::get_weight(void* aux) {
  scene_.check("morph_joint_interface::get_weight", aux);
  return joint_.morph->weight;
}

joint_kind_object::joint_kind_object(scene& owner, shape_node& joint)
    : counted(owner.owner().references(), "joint kind"), scene_(owner), joint_(joint) {}

qz::vec3 joint_kind_object::get_position(void* aux) {
  scene_.check("joint_kind_interface::get_position", aux);
  // The node must carry joint_kind data, which is read without a null test here and in the calls
  // below.
  return joint_.joint_kind->position;
}
qz::vec3 joint_kind_object::get_vector(void* aux) {
  scene_.check("joint_kind_interface::get_vector", aux);
  return joint_.joint_kind->vector;
}
void joint_kind_object::set_position(const qz::vec3& position, void* aux) {
  scene_.check("joint_kind_interface::set_position", aux);
  joint_.joint_kind->position = position;
}
void joint_kind_object::set_vector(const qz::vec3& vector, void* aux) {
  scene_.check("joint_kind_interface::set_vector", aux);
  joint_.joint_kind->vector = vector;
}

update_object::update_object(scene& owner, shape_node& shape)
    : counted(owner.owner().references(), "update bracket"), scene_(owner), shape_(shape) {}

void update_object::end_update(void* aux) {
  scene_.check("update_interface::end_update", aux);
  // The count is tested before it is raised, so only the first end of a bracket closes it for the
  // shape. Three calls leave end_calls at 3 but add 1 to updates_closed, which keeps that number
  // comparable with updates_opened.
  if (end_calls++ == 0) ++shape_.updates_closed;
}

// --- IK ---

int ik_chain::chain_setting_1(int value, void* aux) {
  owner->check("ik_chain_interface::chain_setting_1", aux, {nullptr, value});
  // The place in settings is one less than the number in the method's name. The result is 0
  // whatever the value, here and in the three calls below.
  settings[0] = value;
  return 0;
}
int ik_chain::chain_setting_2(int value, void* aux) {
  owner->check("ik_chain_interface::chain_setting_2", aux, {nullptr, value});
  settings[1] = value;
  return 0;
}
int ik_chain::chain_setting_3(int value, void* aux) {
  owner->check("ik_chain_interface::chain_setting_3", aux, {nullptr, value});
  settings[2] = value;
  return 0;
}
int ik_chain::chain_setting_4(int value, void* aux) {
  owner->check("ik_chain_interface::chain_setting_4", aux, {nullptr, value});
  settings[3] = value;
  return 0;
}

void ik_object::append_ik_chain(qzsdk::shape_class* root, qzsdk::shape_class* end, qzsdk::shape_class* goal,
                                void* aux) {
  scene_.check("ik_interface::append_ik_chain", aux);
  ik_chain& c = chains.emplace_back();
  // The chain needs its owner before its settings can be called, since they pass through it.
  c.owner = &scene_;
  c.root = scene_.node_or_null(root);
  // A null end is stored as null, and get_ik_chain can't find such a chain afterwards.
  c.end = scene_.node_or_null(end);
  c.goal = scene_.node_or_null(goal);
}

qzsdk::ik_chain_interface* ik_object::get_ik_chain(qzsdk::shape_class* end, void* aux) {
  // When the gate answers false the search is skipped, and the caller gets the same null as for an
  // end without a chain.
  if (!scene_.check("ik_interface::get_ik_chain", aux)) return nullptr;
  shape_node* e = scene_.node_or_null(end);
  // Searches from the newest chain back, so when two chains share an end shape the later one is
  // returned. The null test keeps a null argument from matching a chain that was stored with a
  // null end.
  for (auto it = chains.rbegin(); it != chains.rend(); ++it)
    if (e && it->end == e) return &*it;
  return nullptr;
}

// --- animation settings, images ---

animation_settings_object::animation_settings_object(scene& owner)
    : counted(owner.owner().references(), "animation settings"), scene_(owner) {}

void animation_settings_object::set_option_1(int value, void* aux) {
  scene_.check("animation_settings_interface::set_option_1", aux, {nullptr, value});
  // Options are numbered from 1 in the method names and from 0 in the scene's array.
  scene_.animation_options[0] = value;
}
int animation_settings_object::get_frame_rate(void* aux) {
  scene_.check("animation_settings_interface::get_frame_rate", aux);
  return scene_.frame_rate;
}
void animation_settings_object::set_option_2(int value, void* aux) {
  scene_.check("animation_settings_interface::set_option_2", aux, {nullptr, value});
  scene_.animation_options[1] = value;
}
void animation_settings_object::set_option_3(int value, void* aux) {
  scene_.check("animation_settings_interface::set_option_3", aux, {nullptr, value});
  scene_.animation_options[2] = value;
}
void animation_settings_object::set_frame_rate(int frames_per_second, void* aux) {
  scene_.check("animation_settings_interface::set_frame_rate", aux, {nullptr, frames_per_second});
  scene_.frame_rate = frames_per_second;
  // The scene's rate holds the last value, while this list keeps each one in order, repeats
  // included. The number is stored as given, even 0 or less, and the frames of existing keys are
  // not rescaled.
  scene_.frame_rate_sets.push_back(frames_per_second);
}

image_object::image_object(scene& owner, std::string p, int w, int h, int c)
    : counted(owner.owner().references(), "image"),
      path(std::move(p)),
      width(w),
      height(h),
      channels(c),
      scene_(owner) {}

void image_object::prepare_image(void* aux) {
  scene_.check("image_interface::prepare_image", aux);
  // Preparing does no work on the image; the count shows whether and how often it was asked for.
  ++prepare_calls;
}

}  // namespace kavri
