// The shape_class operations of every kind (shape_base), the kinds' own, and the update brackets.
#include "host/scene_kinds.h"

#include <stdexcept>
#include <string>

#include "host/element_index.h"
#include "host/scene.h"

namespace kavri {

// --- shape_base ---

template <class Kind>
[[gnu::always_inline]] inline bool shape_base<Kind>::enter(std::string_view operation, void* aux, const call_detail& detail, bool on_sentinel) {
  // The check runs first, so a call on a sentinel or a removed shape reaches the gate before it is
  // refused or counted. Its result is passed back to the caller; the two operations that hand out
  // attribute streams act on it by returning null, the others go on regardless.
  const bool proceed = owner->check(operation, aux, detail);
  // A sentinel stands for the head or the end of a son list and holds no shape data, so an
  // operation has to opt in with on_sentinel before it may run on one.
  if (sentinel_of && !on_sentinel) owner->refuse(*this, operation);
  if (removed) ++owner->calls_on_removed;
  return proceed;
}

// For operations without a key or number to report. There is no on_sentinel here, so a method that
// must work on sentinels has to use the overload above, with an empty detail if need be.
template <class Kind>
[[gnu::always_inline]] inline bool shape_base<Kind>::enter(std::string_view operation, void* aux) {
  const bool proceed = owner->check(operation, aux);
  if (sentinel_of) [[unlikely]] owner->refuse(*this, operation);
  if (removed) [[unlikely]] ++owner->calls_on_removed;
  return proceed;
}

// Hands the bare index to check instead of building a call_detail, which suits operations called
// once per point or face. Sentinels are refused here too.
template <class Kind>
[[gnu::always_inline]] inline bool shape_base<Kind>::enter_at(std::string_view operation, void* aux, std::int64_t index) {
  const bool proceed = owner->check(operation, aux, index);
  if (sentinel_of) [[unlikely]] owner->refuse(*this, operation);
  if (removed) [[unlikely]] ++owner->calls_on_removed;
  return proceed;
}

// Open to sentinels, so code walking a son list can ask what it has landed on before it knows
// whether that is a real shape.
template <class Kind>
int shape_base<Kind>::get_type(void* aux) {
  enter("shape_class::get_type", aux, {}, true);
  return type;
}

template <class Kind>
qzsdk::part_class* shape_base<Kind>::get_part(void* aux) {
  enter("shape_class::get_part", aux, {}, true);
  // The cast goes up to shape_class and then down to part_class, because this template is also
  // built for kinds with no direct cast between them. The downward cast has no runtime check, so
  // is_part() must be true only for objects that really are a part_class.
  return is_part() ? static_cast<qzsdk::part_class*>(static_cast<qzsdk::shape_class*>(this)) : nullptr;
}

// The pointer leads into the node's own string: it is good until the name changes or the shape is
// destroyed, and the caller must not free it.
template <class Kind>
const char* shape_base<Kind>::get_shape_name(void* aux) {
  enter("shape_class::get_shape_name", aux, {}, true);
  return name.c_str();
}

template <class Kind>
qzsdk::scene_interface* shape_base<Kind>::get_shape_scene(void* aux) {
  enter("shape_class::get_shape_scene", aux, {}, true);
  return owner;
}

template <class Kind>
qzsdk::kavri_interface* shape_base<Kind>::get_kavri_interface(void* aux) {
  enter("shape_class::get_kavri_interface", aux);
  return owner->shape_host_interface();
}

// Null for a shape without a dad. Nodes point to nodes, so the SDK pointer has to be fetched
// through self, as in the other navigation calls.
template <class Kind>
qzsdk::shape_class* shape_base<Kind>::get_dad(void* aux) {
  enter("shape_class::get_dad", aux, {}, true);
  return dad ? dad->self : nullptr;
}

template <class Kind>
bool shape_base<Kind>::has_dad(void* aux) {
  enter("shape_class::has_dad", aux, {}, true);
  return dad != nullptr;
}

// A shape without sons yields the end sentinel, not null, so a loop has to compare with
// get_son_end instead of testing for null.
template <class Kind>
qzsdk::shape_class* shape_base<Kind>::get_first_son(void* aux) {
  enter("shape_class::get_first_son", aux);
  return first_son ? first_son->self : owner->son_list_end(*this)->self;
}

// With sons A and B the steps are head, A, B, end; with no sons the head leads straight to the
// end. From the last son the answer is the dad's end sentinel, the same node that get_son_end
// looks up.
template <class Kind>
qzsdk::shape_class* shape_base<Kind>::get_next_brother(void* aux) {
  enter("shape_class::get_next_brother", aux, {}, true);
  if (sentinel_of) {
    // The end has nothing after it, so stepping on from there is refused under a text of its own,
    // which tells it apart from a refusal in enter.
    if (sentinel_of->end == this) owner->refuse(*this, "shape_class::get_next_brother on a son list's end");
    return sentinel_of->first_son ? sentinel_of->first_son->self : owner->son_list_end(*sentinel_of)->self;
  }
  if (next) return next->self;
  // Without a next brother and without a dad there is no list whose end could be returned, as for
  // a root.
  if (!dad) throw std::logic_error("get_next_brother of a shape that is in no son list: " + name);
  return owner->son_list_end(*dad)->self;
}

template <class Kind>
qzsdk::shape_class* shape_base<Kind>::get_son_end(void* aux) {
  enter("shape_class::get_son_end", aux);
  return owner->son_list_end(*this)->self;
}

template <class Kind>
qzsdk::shape_class* shape_base<Kind>::get_son_list_head(void* aux) {
  enter("shape_class::get_son_list_head", aux);
  return owner->son_list_head(*this)->self;
}

// Tells whether a real shape follows: false on the last son, although get_next_brother still
// returns the end sentinel there. The head answers true if the list has a son, the end answers
// false.
template <class Kind>
bool shape_base<Kind>::has_next_brother(void* aux) {
  enter("shape_class::has_next_brother", aux, {}, true);
  if (sentinel_of) return sentinel_of->end != this && sentinel_of->first_son != nullptr;
  return next != nullptr;
}

template <class Kind>
int shape_base<Kind>::get_index(void* aux) {
  enter("shape_class::get_index", aux, {}, true);
  return owner->index_of(*this);
}

template <class Kind>
void shape_base<Kind>::make_active(void* aux) {
  enter("shape_class::make_active", aux);
  owner->activate(*this);
}

// The number of levels goes into the detail for the check, and the scene does the move because it
// changes the son lists of other shapes as well.
template <class Kind>
void shape_base<Kind>::move_out(int levels, void* aux) {
  enter("shape_class::move_out", aux, {nullptr, levels});
  owner->move_out(*this, levels);
}

template <class Kind>
void shape_base<Kind>::move_down(int steps, void* aux) {
  enter("shape_class::move_down", aux, {nullptr, steps});
  owner->move_down(*this, steps);
}

// The scene takes the shape out, but the object may still be called: enter counts calls on a node
// marked removed and lets them through, so its memory has to outlast the removal.
template <class Kind>
void shape_base<Kind>::remove(void* aux) {
  enter("shape_class::remove", aux);
  owner->remove(*this);
}

template <class Kind>
void shape_base<Kind>::show(void* aux) {
  enter("shape_class::show", aux);
  visible = true;
}

template <class Kind>
void shape_base<Kind>::hide(void* aux) {
  enter("shape_class::hide", aux);
  visible = false;
}

template <class Kind>
bool shape_base<Kind>::get_shape_flag(void* aux) {
  enter("shape_class::get_shape_flag", aux);
  return shape_flag;
}

template <class Kind>
void shape_base<Kind>::set_shape_flag(bool value, void* aux) {
  enter("shape_class::set_shape_flag", aux);
  shape_flag = value;
}

// Writes the field that part_shape::get_shape_level reads back. The range is not checked.
template <class Kind>
void shape_base<Kind>::set_shape_level(int value, void* aux) {
  enter("shape_class::set_shape_level", aux, {nullptr, value});
  level = value;
}

template <class Kind>
void shape_base<Kind>::set_shape_switch(bool value, void* aux) {
  enter("shape_class::set_shape_switch", aux);
  switch_value = value;
  // Drops the second value of an earlier two-value call. After (true, false) and then (true),
  // switch_second is empty, so the state shows which form was called last.
  switch_second.reset();
}

template <class Kind>
void shape_base<Kind>::set_shape_switch(bool value, bool second, void* aux) {
  enter("shape_class::set_shape_switch", aux);
  switch_value = value;
  switch_second = second;
}

template <class Kind>
void shape_base<Kind>::set_shape_option(int value, void* aux) {
  enter("shape_class::set_shape_option", aux, {nullptr, value});
  option = value;
}

// The link is kept as the scene's node, not as the SDK pointer handed in, and the target gets no
// link back.
template <class Kind>
void shape_base<Kind>::set_link(qzsdk::shape_class* target, void* aux) {
  enter("shape_class::set_link", aux);
  link = owner->node_or_null(target);
}

template <class Kind>
bool shape_base<Kind>::is_ball_joint(void* aux) {
  enter("shape_class::is_ball_joint", aux);
  return ball != nullptr;
}

// Throws on a shape without ball data instead of returning null, so callers ask is_ball_joint
// first. get_morph_joint follows the same pattern.
template <class Kind>
qzsdk::ball_joint_interface* shape_base<Kind>::get_ball_joint(void* aux) {
  enter("shape_class::get_ball_joint", aux);
  if (!ball) throw std::logic_error("get_ball_joint on a shape that is no ball joint: " + name);
  return owner->ball_interface(*this);
}

template <class Kind>
bool shape_base<Kind>::is_morph_joint(void* aux) {
  enter("shape_class::is_morph_joint", aux);
  return morph != nullptr;
}

template <class Kind>
qzsdk::morph_joint_interface* shape_base<Kind>::get_morph_joint(void* aux) {
  enter("shape_class::get_morph_joint", aux);
  if (!morph) throw std::logic_error("get_morph_joint on a shape that is no morph joint: " + name);
  return owner->morph_interface(*this);
}

// The four kind tests read one joint_kind field, so at most one of them is true for a shape, and
// none is for a shape without that data.
template <class Kind>
bool shape_base<Kind>::is_joint_kind_1(void* aux) {
  enter("shape_class::is_joint_kind_1", aux);
  return joint_kind && joint_kind->kind == 1;
}
template <class Kind>
bool shape_base<Kind>::is_joint_kind_2(void* aux) {
  enter("shape_class::is_joint_kind_2", aux);
  return joint_kind && joint_kind->kind == 2;
}
template <class Kind>
bool shape_base<Kind>::is_joint_kind_3(void* aux) {
  enter("shape_class::is_joint_kind_3", aux);
  return joint_kind && joint_kind->kind == 3;
}
template <class Kind>
bool shape_base<Kind>::is_joint_kind_4(void* aux) {
  enter("shape_class::is_joint_kind_4", aux);
  return joint_kind && joint_kind->kind == 4;
}

// Shared body of the four getters below. The public method's name comes in as operation, so both
// the gate and the error text name what the caller used: a shape of kind 2 asked for kind 3 throws
// with "shape_class::get_joint_kind_3_interface" in the message.
template <class Kind>
qzsdk::joint_kind_interface* shape_base<Kind>::joint_kind_interface(int kind, std::string_view operation,
                                                                    void* aux) {
  enter(operation, aux);
  if (!joint_kind || joint_kind->kind != kind) {
    throw std::logic_error(std::string(operation) + " on a shape of another joint kind: " + name);
  }
  return owner->joint_kind_interface(*this);
}
template <class Kind>
qzsdk::joint_kind_interface* shape_base<Kind>::get_joint_kind_1_interface(void* aux) {
  return joint_kind_interface(1, "shape_class::get_joint_kind_1_interface", aux);
}
template <class Kind>
qzsdk::joint_kind_interface* shape_base<Kind>::get_joint_kind_2_interface(void* aux) {
  return joint_kind_interface(2, "shape_class::get_joint_kind_2_interface", aux);
}
template <class Kind>
qzsdk::joint_kind_interface* shape_base<Kind>::get_joint_kind_3_interface(void* aux) {
  return joint_kind_interface(3, "shape_class::get_joint_kind_3_interface", aux);
}
template <class Kind>
qzsdk::joint_kind_interface* shape_base<Kind>::get_joint_kind_4_interface(void* aux) {
  return joint_kind_interface(4, "shape_class::get_joint_kind_4_interface", aux);
}

// Null is a normal answer here and means that the shape has no motion, unlike the joint getters,
// which throw.
template <class Kind>
qzsdk::motion_interface* shape_base<Kind>::get_motion(void* aux) {
  enter("shape_class::get_motion", aux);
  return motion ? motion->hand_out() : nullptr;
}

template <class Kind>
qzsdk::stream_interface* shape_base<Kind>::create_attribute_stream(const qz::uuid_class& key,
                                                                   const qz::uuid_class& second,
                                                                   const qz::uuid_class& third,
                                                                   const qz::uuid_class& fourth, void* aux) {
  // Leaves before records[key] is touched, so a creation that the gate turns down neither adds an
  // entry nor empties an existing one.
  if (!enter("shape_class::create_attribute_stream", aux, {&key, std::nullopt})) return nullptr;
  // For a new key the map inserts an empty pointer, which is filled at once. For a known key the
  // same attribute_record is reused, so whoever else shares it sees it emptied by the clear below.
  auto& slot = records[key];
  if (!slot) {
    slot = std::make_shared<attribute_record>();
    slot->key = key;
  }
  slot->clear();
  // Set after clear(), so the new ids stand whatever clear() resets. The key comes first and is
  // also the one the record is filed under.
  slot->identifiers = {key, second, third, fourth};
  ++slot->creations;
  return owner->open_record(slot);
}

template <class Kind>
qzsdk::stream_interface* shape_base<Kind>::get_attribute_stream(const qz::uuid_class& key, void* aux) {
  if (!enter("shape_class::get_attribute_stream", aux, {&key, std::nullopt})) return nullptr;
  // Looks up with find, since operator[] would leave a null record behind for each key that was
  // merely asked about.
  auto it = records.find(key);
  return it == records.end() ? nullptr : owner->open_record(it->second);
}

// A key without a record is no error. The map gives up its share of the record; any other holder
// of the shared pointer keeps it alive.
template <class Kind>
void shape_base<Kind>::delete_attribute_stream(const qz::uuid_class& key, void* aux) {
  enter("shape_class::delete_attribute_stream", aux, {&key, std::nullopt});
  records.erase(key);
}

template <class Kind>
void shape_base<Kind>::add_related_shape(const qz::uuid_class& key, qzsdk::shape_class* other, void* aux) {
  enter("shape_class::add_related_shape", aux, {&key, std::nullopt});
  shape_node& o = owner->node_of(other);
  link_list& list = links[key];
  // Counts each call, repeats included, while the list takes a shape once and keeps the order of
  // first adding. Adding A, B, A gives add_calls 3 and the shapes A, B.
  ++list.add_calls;
  for (shape_node* s : list.shapes)
    if (s == &o) return;
  list.shapes.push_back(&o);
}

// Meant to be called twice: with a null out it returns just the number, then with an array that
// has room for that many. The array's size is not passed in, so a short one would be overrun. An
// unknown key gives 0.
template <class Kind>
int shape_base<Kind>::get_related_shapes(const qz::uuid_class& key, qzsdk::shape_class** out, void* aux) {
  enter("shape_class::get_related_shapes", aux, {&key, std::nullopt});
  auto it = links.find(key);
  if (it == links.end()) return 0;
  const auto& shapes = it->second.shapes;
  if (out) {
    for (std::size_t i = 0; i < shapes.size(); ++i) out[i] = shapes[i]->self;
  }
  return static_cast<int>(shapes.size());
}

template <class Kind>
void shape_base<Kind>::remove_related_shape(const qz::uuid_class& key, qzsdk::shape_class* other, void* aux) {
  enter("shape_class::remove_related_shape", aux, {&key, std::nullopt});
  shape_node* o = owner->node_or_null(other);
  auto it = links.find(key);
  if (it == links.end()) return;
  // Counts the attempt even if the shape is not in the list.
  ++it->second.remove_calls;
  auto& shapes = it->second.shapes;
  for (auto s = shapes.begin(); s != shapes.end(); ++s) {
    if (*s == o) {
      shapes.erase(s);
      // The erase invalidates s, so the loop must stop here; one hit is enough because
      // add_related_shape keeps the list free of duplicates.
      break;
    }
  }
  // An emptied list goes away together with its call counts, so a later add under the same key
  // starts counting at 1 again.
  if (shapes.empty()) links.erase(it);
}

// Worked out on each call as the inverse of the local-to-world matrix and not stored, so it
// follows any change to that matrix.
template <class Kind>
qzsdk::mat4 shape_base<Kind>::get_world_to_local_matrix(void* aux) {
  enter("shape_class::get_world_to_local_matrix", aux);
  return owner->local_to_world(*this).inverse();
}

template <class Kind>
qzsdk::mat4 shape_base<Kind>::get_local_to_world_matrix(void* aux) {
  enter("shape_class::get_local_to_world_matrix", aux);
  return owner->local_to_world(*this);
}

// The shape's own matrix, where get_local_to_world_matrix gives the one leading to world space.
template <class Kind>
qzsdk::mat4 shape_base<Kind>::get_transformation(void* aux) {
  enter("shape_class::get_transformation", aux);
  return owner->own_matrix(*this);
}

template <class Kind>
void shape_base<Kind>::transform(const qzsdk::mat4& matrix, void* aux) {
  enter("shape_class::transform", aux);
  owner->transform(*this, matrix);
}

// Returns the address of a member, so it is non-null for an unskinned shape too and is good as
// long as the shape lives.
template <class Kind>
qzsdk::skin_class* shape_base<Kind>::get_skin(void* aux) {
  enter("shape_class::get_skin", aux);
  return &skin;
}

// Counts mesh points or line points, and gives 0 for other shapes. The points of a mesh are then
// read through get_vertex, since get_control_point serves lines.
template <class Kind>
int shape_base<Kind>::get_number_of_control_points(void* aux) {
  enter("shape_class::get_number_of_control_points", aux);
  if (mesh) return static_cast<int>(mesh->point_count());
  if (line) return static_cast<int>(line->points.size());
  return 0;
}

template <class Kind>
qzsdk::control_point_class* shape_base<Kind>::get_control_point(int index, void* aux) {
  enter("shape_class::get_control_point", aux, {nullptr, index});
  if (!line) throw std::logic_error("get_control_point on a shape that is no line: " + name);
  // The address of the stored point itself, so changes through it reach the line. It holds only
  // while the points stay where they are in memory.
  return &at_index(line->points, index, "control point");
}

// Just records the vector; no geometry is built here, and a later call replaces the earlier one.
// revolve does the same with the two ends of its axis.
template <class Kind>
void shape_base<Kind>::sweep(const qz::vec3& vector, void* aux) {
  enter("shape_class::sweep", aux);
  sweep_vector = vector;
}

template <class Kind>
void shape_base<Kind>::revolve(const qz::vec3& axis_start, const qz::vec3& axis_end, void* aux) {
  enter("shape_class::revolve", aux);
  revolve_axis = std::pair{axis_start, axis_end};
}

template <class Kind>
qzsdk::update_interface* shape_base<Kind>::begin_update(void* aux) {
  enter("shape_class::begin_update", aux);
  return owner->open_update(*this);
}

// The member templates are defined in this .cpp, so each base that the header's shape classes use
// needs a line here. A new kind without one would leave other translation units with undefined
// symbols at link time.
template class shape_base<qzsdk::shape_class>;
template class shape_base<qzsdk::part_class>;
template class shape_base<qzsdk::polygon_mesh_class>;
template class shape_base<qzsdk::master_surface_class>;
template class shape_base<qzsdk::sphere_class>;
template class shape_base<qzsdk::disk_class>;
template class shape_base<qzsdk::light_class>;

// --- parts ---

int part_shape::get_part_type(void* aux) {
  enter("part_class::get_part_type", aux);
  return part_type;
}

int part_shape::get_shape_level(void* aux) {
  enter("part_class::get_shape_level", aux);
  return level;
}

qzsdk::mat4 part_shape::get_part_matrix(void* aux) {
  enter("part_class::get_part_matrix", aux);
  return part_matrix;
}

// Replaces the stored matrix whole, whereas transform hands its matrix to the scene.
void part_shape::set_part_matrix(const qzsdk::mat4& matrix, void* aux) {
  enter("part_class::set_part_matrix", aux);
  part_matrix = matrix;
}

void part_shape::select_as_camera(void* aux) {
  enter("part_class::select_as_camera", aux);
  // Tested before the scene is told, so a failed call leaves the current selection as it was.
  if (!camera) throw std::logic_error("select_as_camera on a part that is no camera part: " + name);
  owner->select_camera(this);
}

// --- meshes ---

void mesh_shape::append_point(const qz::vec3& position, void* aux) {
  enter("polygon_mesh_class::append_point", aux);
  mesh->add_point(position);
}

void mesh_shape::append_face(int count, const int* indices, void* aux) {
  // The common case in a few instructions, the rest the checked way.
  mesh_data& m = *mesh;
  // As unsigned, a negative index becomes a huge number, so one comparison covers both ends: with
  // 4 points, -1 turns into 4294967295 and fails the test.
  const auto points = static_cast<unsigned>(m.point_count());
  // The order matters: count and the null test come before indices is read. The INT32_MAX limit
  // keeps the unsigned trick sound, since with 3000000000 points an index of -1500000000 would
  // become 2794967296 and pass.
  if (owner->owner().gate().quiet(aux) && !sentinel_of && !removed && count == 3 && indices &&
      static_cast<unsigned>(indices[0]) < points && static_cast<unsigned>(indices[1]) < points &&
      static_cast<unsigned>(indices[2]) < points && m.point_count() <= INT32_MAX) [[likely]] {
    // This path skips enter, so the call has to be counted with the gate here.
    owner->owner().gate().count();
    return m.add_face({indices[0], indices[1], indices[2]});
  }
  append_face_checked(count, indices, aux);
}

void mesh_shape::append_face_checked(int count, const int* indices, void* aux) {
  // The reported index is the current face count, which is the index the new face will get. The
  // gate sees the call before the arguments are judged, so a bad face is still on its books.
  enter_at("polygon_mesh_class::append_face", aux, static_cast<std::int64_t>(mesh->face_count()));
  if (count != 3 || !indices) {
    throw std::invalid_argument("append_face takes triangles only: count " + std::to_string(count));
  }
  const int n = static_cast<int>(mesh->point_count());
  // All three indices are tested before add_face, so a rejected face leaves the mesh unchanged.
  for (int k = 0; k < 3; ++k) {
    if (indices[k] < 0 || indices[k] >= n) {
      throw std::out_of_range("append_face: point index " + std::to_string(indices[k]) + " outside the " +
                              std::to_string(n) + " points");
    }
  }
  mesh->add_face({indices[0], indices[1], indices[2]});
}

// Only counted, like the two UV steps below: it computes nothing and does not stop later points or
// faces from being added.
void mesh_shape::finish_polygon_mesh(void* aux) {
  enter("polygon_mesh_class::finish_polygon_mesh", aux);
  ++mesh->finish_calls;
}

void mesh_shape::prepare_uv_step_1(void* aux) {
  enter("polygon_mesh_class::prepare_uv_step_1", aux);
  ++mesh->prepare_uv_1_calls;
}

void mesh_shape::prepare_uv_step_2(void* aux) {
  enter("polygon_mesh_class::prepare_uv_step_2", aux);
  ++mesh->prepare_uv_2_calls;
}

qzsdk::face_class* mesh_shape::get_face(int index, void* aux) {
  enter_at("polygon_mesh_class::get_face", aux, index);
  // checked_index turns the signed index into the range the mesh uses, and the scene's views
  // supply the object that stands for the face, as the mesh stores plain arrays.
  return owner->views().face(*this, checked_index(index, mesh->face_count(), "face"));
}

qzsdk::vertex_class* mesh_shape::get_vertex(int index, void* aux) {
  enter_at("polygon_mesh_class::get_vertex", aux, index);
  return owner->views().vertex(*this, checked_index(index, mesh->point_count(), "point"));
}

int mesh_shape::get_number_of_faces(void* aux) {
  enter("polygon_mesh_class::get_number_of_faces", aux);
  return static_cast<int>(mesh->face_count());
}

// The new group's index is the number of groups before it. It has to exist before a face or a
// surface can be assigned to it.
void mesh_shape::append_face_group(void* aux) {
  enter("polygon_mesh_class::append_face_group", aux);
  mesh->groups.emplace_back();
}

void mesh_shape::set_face_group_surface(int group, qzsdk::master_surface_class* master, void* aux) {
  enter("polygon_mesh_class::set_face_group_surface", aux, {nullptr, group});
  face_group& g = at_index(mesh->groups, group, "face group");
  // A null master takes the surface off the group; that call is counted in surface_calls as well.
  g.surface = master ? &owner->node_of(master) : nullptr;
  ++g.surface_calls;
}

void mesh_shape::set_face_group(int face, int group, void* aux) {
  enter("polygon_mesh_class::set_face_group", aux, {nullptr, face});
  const std::size_t f = checked_index(face, mesh->face_count(), "face");
  // Called for its range check alone, the result being unused. Both numbers are checked before the
  // write, so a bad group leaves the face in its old one.
  at_index(mesh->groups, group, "face group");
  mesh->set_face_group(f, group);
}

// --- spheres, disks, lights ---

qz::vec3 sphere_shape::get_center(void* aux) {
  enter("sphere_class::get_center", aux);
  return sphere->center;
}
void sphere_shape::set_center(const qz::vec3& center, void* aux) {
  enter("sphere_class::set_center", aux);
  sphere->center = center;
}
// Three separate extents, so the shape need not be round. The centre is left as it is.
void sphere_shape::set_size(float x, float y, float z, void* aux) {
  enter("sphere_class::set_size", aux);
  sphere->size = qz::vec3{x, y, z};
}

qz::vec3 disk_shape::get_center(void* aux) {
  enter("disk_class::get_center", aux);
  return disk->center;
}
void disk_shape::set_center(const qz::vec3& center, void* aux) {
  enter("disk_class::set_center", aux);
  disk->center = center;
}
// Kept beside the centre, not combined with it: setting one leaves the other alone.
void disk_shape::set_disk_matrix(const qzsdk::mat4& matrix, void* aux) {
  enter("disk_class::set_disk_matrix", aux);
  disk->matrix = matrix;
}

qz::vec3 light_shape::get_position(void* aux) {
  enter("light_class::get_position", aux);
  return light->position;
}
void light_shape::set_position(const qz::vec3& position, void* aux) {
  enter("light_class::set_position", aux);
  light->position = position;
}

// --- update brackets ---

update_object::update_object(scene& owner, shape_node& shape)
    : counted(owner.owner().references(), "update bracket"), scene_(owner), shape_(shape) {}

// Goes to the scene's check directly, as a bracket is no shape node and has no enter.
void update_object::end_update(void* aux) {
  scene_.check("update_interface::end_update", aux);
  // The first end alone counts as closing the update. Three calls leave end_calls at 3 but raise
  // updates_closed by 1.
  if (end_calls++ == 0) ++shape_.updates_closed;
}

}  // namespace kavri
