/*
 * Turns SDK calls on shapes into checked reads and writes of the scene's nodes. Each shape object
 * is both an SDK interface, through Kind, and a shape_node that holds the state. A call lands in a
 * virtual override, normally passes enter, which asks the owning scene's check, and then works on
 * the node's fields or hands the job to the scene when other nodes are involved. The kind classes
 * add operations on data such as mesh, sphere, disk or light, which must be in place before they
 * run. An update bracket reports its end back to its shape.
 */
#pragma once
// The objects behind the SDK's shape kinds: the shape_class operations every kind shares (shape_base),
// the kinds' own, and the update bracket of a shape.
#include <cstdint>
#include <string_view>

#include "host/counted.h"
#include "host/gate.h"
#include "host/scene_node.h"
#include "qz/uuid.h"
#include "qz/vec.h"
#include "qzsdk/joint.h"
#include "qzsdk/mat4.h"
#include "qzsdk/shape.h"

namespace kavri {

// A forward declaration is enough, since this header holds the scene by reference only.
class scene;

// The shape_class operations, shared by every kind.
template <class Kind>
class shape_base : public Kind, public shape_node {
 public:
  QZSDK_DELETING_DESTRUCTOR;
  // The aux pointer that ends each parameter list is not read by these methods; it goes on to the
  // gate together with the operation's name.
  int get_type(void* aux = nullptr) override;
  qzsdk::part_class* get_part(void* aux = nullptr) override;
  const char* get_shape_name(void* aux = nullptr) override;
  qzsdk::scene_interface* get_shape_scene(void* aux = nullptr) override;
  qzsdk::kavri_interface* get_kavri_interface(void* aux = nullptr) override;
  qzsdk::shape_class* get_dad(void* aux = nullptr) override;
  bool has_dad(void* aux = nullptr) override;
  // A walk over the sons starts here, steps with get_next_brother and stops when the pointer
  // equals get_son_end of the same shape.
  qzsdk::shape_class* get_first_son(void* aux = nullptr) override;
  qzsdk::shape_class* get_next_brother(void* aux = nullptr) override;
  qzsdk::shape_class* get_son_end(void* aux = nullptr) override;
  qzsdk::shape_class* get_son_list_head(void* aux = nullptr) override;
  bool has_next_brother(void* aux = nullptr) override;
  int get_index(void* aux = nullptr) override;
  void make_active(void* aux = nullptr) override;
  void move_out(int levels, void* aux = nullptr) override;
  void move_down(int steps, void* aux = nullptr) override;
  void remove(void* aux = nullptr) override;
  void show(void* aux = nullptr) override;
  void hide(void* aux = nullptr) override;
  bool get_shape_flag(void* aux = nullptr) override;
  void set_shape_flag(bool value, void* aux = nullptr) override;
  void set_shape_level(int level, void* aux = nullptr) override;
  void set_shape_switch(bool value, void* aux = nullptr) override;
  // The type of the second argument picks the overload: a bool selects this one, a pointer is
  // taken as aux of the one above.
  void set_shape_switch(bool value, bool second, void* aux = nullptr) override;
  void set_shape_option(int value, void* aux = nullptr) override;
  void set_link(qzsdk::shape_class* target, void* aux = nullptr) override;
  bool is_ball_joint(void* aux = nullptr) override;
  qzsdk::ball_joint_interface* get_ball_joint(void* aux = nullptr) override;
  bool is_morph_joint(void* aux = nullptr) override;
  qzsdk::morph_joint_interface* get_morph_joint(void* aux = nullptr) override;
  bool is_joint_kind_1(void* aux = nullptr) override;
  bool is_joint_kind_2(void* aux = nullptr) override;
  bool is_joint_kind_3(void* aux = nullptr) override;
  bool is_joint_kind_4(void* aux = nullptr) override;
  qzsdk::joint_kind_interface* get_joint_kind_1_interface(void* aux = nullptr) override;
  qzsdk::joint_kind_interface* get_joint_kind_2_interface(void* aux = nullptr) override;
  qzsdk::joint_kind_interface* get_joint_kind_3_interface(void* aux = nullptr) override;
  qzsdk::joint_kind_interface* get_joint_kind_4_interface(void* aux = nullptr) override;
  qzsdk::motion_interface* get_motion(void* aux = nullptr) override;
  // The first id files the record and is the one to pass to get_attribute_stream and
  // delete_attribute_stream; the other three are only stored with it.
  qzsdk::stream_interface* create_attribute_stream(const qz::uuid_class& key, const qz::uuid_class& second,
                                                   const qz::uuid_class& third, const qz::uuid_class& fourth,
                                                   void* aux = nullptr) override;
  qzsdk::stream_interface* get_attribute_stream(const qz::uuid_class& key, void* aux = nullptr) override;
  void delete_attribute_stream(const qz::uuid_class& key, void* aux = nullptr) override;
  void add_related_shape(const qz::uuid_class& key, qzsdk::shape_class* other, void* aux = nullptr) override;
  int get_related_shapes(const qz::uuid_class& key, qzsdk::shape_class** out, void* aux = nullptr) override;
  void remove_related_shape(const qz::uuid_class& key, qzsdk::shape_class* other, void* aux = nullptr) override;
  // Operations that return a matrix or vector by value are declared through this macro, here and
  // in the kinds below. Their definitions have the ordinary form with a single aux parameter.
  QZSDK_VALUE_OVERRIDE(qzsdk::mat4, get_world_to_local_matrix);
  QZSDK_VALUE_OVERRIDE(qzsdk::mat4, get_local_to_world_matrix);
  QZSDK_VALUE_OVERRIDE(qzsdk::mat4, get_transformation);
  void transform(const qzsdk::mat4& matrix, void* aux = nullptr) override;
  qzsdk::skin_class* get_skin(void* aux = nullptr) override;
  int get_number_of_control_points(void* aux = nullptr) override;
  qzsdk::control_point_class* get_control_point(int index, void* aux = nullptr) override;
  void sweep(const qz::vec3& vector, void* aux = nullptr) override;
  void revolve(const qz::vec3& axis_start, const qz::vec3& axis_end, void* aux = nullptr) override;
  qzsdk::update_interface* begin_update(void* aux = nullptr) override;

 protected:
  // Nodes refer to each other as shape_node, while the SDK wants shape_class pointers. With two
  // base classes those addresses can differ, so the converted pointer is stored once here. It
  // names this very object, which therefore must not be moved in memory.
  shape_base() { self = this; }
  // Passes the gate; counts calls on removed shapes; refuses sentinels unless the operation allows them.
  [[gnu::always_inline]] bool enter(std::string_view operation, void* aux, const call_detail& detail,
                                    bool on_sentinel = false);
  [[gnu::always_inline]] bool enter(std::string_view operation, void* aux);
  // The same for an operation about an index that runs per element.
  [[gnu::always_inline]] bool enter_at(std::string_view operation, void* aux, std::int64_t index);
  // Takes a kind from 1 to 4 and throws if the shape's joint data is absent or of another kind.
  qzsdk::joint_kind_interface* joint_kind_interface(int kind, std::string_view operation, void* aux);
};

// Plain parts, joints, camera parts and the scene's root.
class part_shape final : public shape_base<qzsdk::part_class> {
 public:
  // Returns part_type, a field apart from the type that get_type reports for any shape.
  int get_part_type(void* aux = nullptr) override;
  int get_shape_level(void* aux = nullptr) override;
  QZSDK_VALUE_OVERRIDE(qzsdk::mat4, get_part_matrix);
  void set_part_matrix(const qzsdk::mat4& matrix, void* aux = nullptr) override;
  void select_as_camera(void* aux = nullptr) override;
};

// Geometry grows by appending: points before the faces that name them, groups before the faces or
// surfaces assigned to them. Indices count from 0 in order of appending.
class mesh_shape final : public shape_base<qzsdk::polygon_mesh_class> {
 public:
  void append_point(const qz::vec3& position, void* aux = nullptr) override;
  // Takes triangles only: count must be 3 and indices must name points already appended, otherwise
  // it throws.
  void append_face(int count, const int* indices, void* aux = nullptr) override;
  void finish_polygon_mesh(void* aux = nullptr) override;
  void prepare_uv_step_1(void* aux = nullptr) override;
  void prepare_uv_step_2(void* aux = nullptr) override;
  qzsdk::face_class* get_face(int index, void* aux = nullptr) override;
  qzsdk::vertex_class* get_vertex(int index, void* aux = nullptr) override;
  int get_number_of_faces(void* aux = nullptr) override;
  void append_face_group(void* aux = nullptr) override;
  void set_face_group_surface(int group, qzsdk::master_surface_class* surface, void* aux = nullptr) override;
  void set_face_group(int face, int group, void* aux = nullptr) override;

 private:
  // Kept out of line so that the building of error texts does not weigh down append_face, which
  // runs once per face.
  [[gnu::noinline]] void append_face_checked(int count, const int* indices, void* aux);
};

// Works on the node's sphere data without testing for it, so that must exist from the start. The
// disk and light classes rely on their data in the same way.
class sphere_shape final : public shape_base<qzsdk::sphere_class> {
 public:
  QZSDK_VALUE_OVERRIDE(qz::vec3, get_center);
  void set_center(const qz::vec3& center, void* aux = nullptr) override;
  void set_size(float x, float y, float z, void* aux = nullptr) override;
};

class disk_shape final : public shape_base<qzsdk::disk_class> {
 public:
  QZSDK_VALUE_OVERRIDE(qz::vec3, get_center);
  void set_center(const qz::vec3& center, void* aux = nullptr) override;
  void set_disk_matrix(const qzsdk::mat4& matrix, void* aux = nullptr) override;
};

class light_shape final : public shape_base<qzsdk::light_class> {
 public:
  QZSDK_VALUE_OVERRIDE(qz::vec3, get_position);
  void set_position(const qz::vec3& position, void* aux = nullptr) override;
};

// Adds no operations to the shared ones; it gives a mesh's face groups a shape of the right type
// to point to.
class master_surface_shape final : public shape_base<qzsdk::master_surface_class> {};

// Lines and the son-list sentinels: shapes without a class of their own.
class plain_shape final : public shape_base<qzsdk::shape_class> {};

// A shape's update bracket (begin_update).
class update_object final : public counted<qzsdk::update_interface> {
 public:
  // Keeps references to both arguments, so the scene and the shape must outlive the bracket.
  update_object(scene& owner, shape_node& shape);
  void end_update(void* aux = nullptr) override;
  // 0 while the bracket is open; above 1 it shows that the bracket was ended more than once.
  int end_calls = 0;

 private:
  scene& scene_;
  shape_node& shape_;
};

}  // namespace kavri
