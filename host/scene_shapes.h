#pragma once
// The scene's shapes as plain inspectable data, and the objects behind the SDK's shape kinds.
//
// Every shape is a kavri::shape_node (the data tests read) joined to the SDK kind it implements
// (shape_base<Kind>): scene::node_of gives the node of a qzsdk::shape_class*, node.self the SDK view.
// Kind-specific data hangs off the node (mesh, line, sphere, disk, light, surface, bone, ball, morph,
// joint_kind, camera, motion); each is null for shapes of other kinds.
//
// The scene owns every shape, point, face, bind and layer; the objects that go out with a reference (joint
// interfaces, motions, keys, update brackets, images, record streams) live in the host's arena. Nothing is
// freed before the host goes away, so a borrowed pointer the plug-in keeps stays valid, except the views of
// a mesh's points, faces and binds (see scene.h).
#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/counted.h"
#include "host/gate.h"
#include "host/mesh_storage.h"
#include "host/scene_records.h"
#include "qz/uuid.h"
#include "qz/vec.h"
#include "qzsdk/joint.h"
#include "qzsdk/mat4.h"
#include "qzsdk/quaternion.h"
#include "qzsdk/shape.h"

namespace kavri {

class scene;
struct shape_node;
class image_object;
class motion_object;

// Skins and binds.
struct skin_bind final : qzsdk::skin_bind_class {
  QZSDK_DELETING_DESTRUCTOR;
  scene* owner = nullptr;
  shape_node* bone = nullptr;
  float weight = 0;
  int bone_calls = 0;
  int weight_calls = 0;
  bool weight_before_bone = false;  // a weight was set while no bone was

  void set_bone(qzsdk::shape_class* joint, void* aux = nullptr) override;
  void set_weight(float weight, void* aux = nullptr) override;
};

// The weight-blended sum of the bound joints' local-to-world matrices; the identity without binds.
qzsdk::mat4 blend_skin(const scene& owner, std::span<const std::pair<const shape_node*, float>> bound);

struct skin_data final : qzsdk::skin_class {
  QZSDK_DELETING_DESTRUCTOR;
  scene* owner = nullptr;
  std::vector<skin_bind*> binds;

  void append_bind(void* aux = nullptr) override;
  qzsdk::skin_bind_class* get_bind(int index, void* aux = nullptr) override;
  int get_number_of_binds(void* aux = nullptr) override;
  // The weight-blended sum of the bound joints' local-to-world matrices; the identity without binds.
  QZSDK_VALUE_OVERRIDE(qzsdk::mat4, get_skin_matrix);
};

// Polygon meshes: the geometry is in mesh_storage.h; these are the views handed to the plug-in (see
// scene.h for how long they stay valid).
class mesh_shape;
class view_pool;

// A view asked for on one mesh and used after another was turned to may name no element of it.
[[noreturn]] void lapsed_view(std::string_view operation);

// The mesh whose views are in hand; every view refers to the one context of its pool, so that turning to
// another mesh rewrites no view and a call chases no pointers through the mesh and the scene.
struct view_context {
  mesh_shape* mesh = nullptr;
  scene* owner = nullptr;
  kavri::gate* gate = nullptr;
  mesh_data* data = nullptr;
  view_pool* pool = nullptr;
};

// A point of a mesh and its skin, one object for both.
class vertex_view final : public qzsdk::vertex_class, public qzsdk::skin_class {
 public:
  QZSDK_DELETING_DESTRUCTOR;
  const view_context* context = nullptr;
  std::size_t point = 0;

  QZSDK_VALUE_OVERRIDE(qz::vec3, get_position);
  void set_position(const qz::vec3& position, void* aux = nullptr) override;
  qzsdk::skin_class* get_skin(void* aux = nullptr) override;
  void append_bind(void* aux = nullptr) override;
  qzsdk::skin_bind_class* get_bind(int index, void* aux = nullptr) override;
  int get_number_of_binds(void* aux = nullptr) override;
  QZSDK_VALUE_OVERRIDE(qzsdk::mat4, get_skin_matrix);

 private:
  mesh_data& data(std::string_view operation) {
    mesh_data& d = *context->data;
    if (point >= d.point_count()) [[unlikely]] lapsed_view(operation);
    return d;
  }
  [[gnu::noinline]] void append_bind_checked(void* aux);
  [[gnu::noinline]] qzsdk::skin_bind_class* get_bind_checked(int index, void* aux);
};

class face_view final : public qzsdk::face_class {
 public:
  QZSDK_DELETING_DESTRUCTOR;
  const view_context* context = nullptr;
  std::size_t face = 0;

  void get_point_indices(int out[3], void* aux = nullptr) override;
  void set_uv(int layer, int corner, const qz::vec2& uv, void* aux = nullptr) override;

 private:
  mesh_data& data(std::string_view operation) {
    mesh_data& d = *context->data;
    if (face >= d.face_count()) [[unlikely]] lapsed_view(operation);
    return d;
  }
  [[gnu::noinline]] void set_uv_checked(int layer, int corner, const qz::vec2& uv, void* aux);
};

class bind_view final : public qzsdk::skin_bind_class {
 public:
  QZSDK_DELETING_DESTRUCTOR;
  const view_context* context = nullptr;
  std::uint32_t point = 0, slot = 0;  // point indices are ints, and so are slots

  void set_bone(qzsdk::shape_class* joint, void* aux = nullptr) override;
  void set_weight(float weight, void* aux = nullptr) override;

 private:
  bind_record& record() {
    mesh_data& d = *context->data;
    if (slot >= d.binds.count(point)) [[unlikely]] lapsed_view("skin_bind_class");
    return d.bind(point, slot);
  }
  [[gnu::noinline]] void set_bone_checked(qzsdk::shape_class* joint, void* aux);
  static void weigh(bind_record& b, float weight);
};

// Views by element, made once and kept: the view of element i is always the same object, whichever mesh
// is in hand, so asking for a view writes nothing.
template <class View>
class view_array {
 public:
  static constexpr std::size_t chunk_size = 1024;
  View& at(std::size_t i, const view_context& context) {
    const std::size_t k = i / chunk_size;
    if (k >= chunks_.size() || !chunks_[k]) make(k, context);
    return chunks_[k][i % chunk_size];
  }
  // The view when it is made already, else null.
  View* find(std::size_t i) const {
    const std::size_t k = i / chunk_size;
    return k < chunks_.size() && chunks_[k] ? &chunks_[k][i % chunk_size] : nullptr;
  }

 private:
  void make(std::size_t k, const view_context& context);
  std::vector<std::unique_ptr<View[]>> chunks_;  // made as they are asked for
};

// The views of one mesh at a time.
class view_pool {
 public:
  static constexpr std::size_t binds_in_array = 4;  // slots beyond have views made on demand

  // The mesh in hand and a view made already: a few instructions; anything else the slow way.
  vertex_view* vertex(mesh_shape& mesh, std::size_t point) {
    if (&mesh == context_.mesh) [[likely]]
      if (vertex_view* v = vertices_.find(point)) [[likely]] return v;
    return vertex_slowly(mesh, point);
  }
  face_view* face(mesh_shape& mesh, std::size_t face) {
    if (&mesh == context_.mesh) [[likely]]
      if (face_view* f = faces_.find(face)) [[likely]] return f;
    return face_slowly(mesh, face);
  }
  bind_view* bind(mesh_shape& mesh, std::size_t point, std::size_t slot) {
    if (&mesh == context_.mesh && slot < binds_in_array) [[likely]]
      if (bind_view* b = binds_.find(point * binds_in_array + slot)) [[likely]] return b;
    return bind_slowly(mesh, point, slot);
  }

 private:
  void turn_to(mesh_shape& mesh) {
    if (&mesh != context_.mesh) switch_to(mesh);
  }
  void switch_to(mesh_shape& mesh);
  [[gnu::noinline]] vertex_view* vertex_slowly(mesh_shape& mesh, std::size_t point);
  [[gnu::noinline]] face_view* face_slowly(mesh_shape& mesh, std::size_t face);
  [[gnu::noinline]] bind_view* bind_slowly(mesh_shape& mesh, std::size_t point, std::size_t slot);

  view_context context_;
  view_array<vertex_view> vertices_;
  view_array<face_view> faces_;
  view_array<bind_view> binds_;
  std::map<std::pair<std::size_t, std::size_t>, std::unique_ptr<bind_view>> extra_binds_;  // of the mesh in hand
};

// Lines.
struct line_point final : qzsdk::control_point_class {
  QZSDK_DELETING_DESTRUCTOR;
  qz::vec3 position, in_handle, out_handle, vector_4, vector_5;
  skin_data skin;

  QZSDK_VALUE_OVERRIDE(qz::vec3, get_position);
  void set_position(const qz::vec3& v, void* aux = nullptr) override;
  QZSDK_VALUE_OVERRIDE(qz::vec3, get_in_handle);
  void set_in_handle(const qz::vec3& v, void* aux = nullptr) override;
  QZSDK_VALUE_OVERRIDE(qz::vec3, get_out_handle);
  void set_out_handle(const qz::vec3& v, void* aux = nullptr) override;
  QZSDK_VALUE_OVERRIDE(qz::vec3, get_vector_4);
  void set_vector_4(const qz::vec3& v, void* aux = nullptr) override;
  QZSDK_VALUE_OVERRIDE(qz::vec3, get_vector_5);
  void set_vector_5(const qz::vec3& v, void* aux = nullptr) override;
  qzsdk::skin_class* get_skin(void* aux = nullptr) override;
};

struct line_data {
  std::deque<line_point> points;
  bool closed = false;
};

struct sphere_data {
  qz::vec3 center;
  float radius = 0;
  std::optional<qz::vec3> size;
};

struct disk_data {
  qz::vec3 center;
  float radius = 0;
  int value = 0;  // the fourth argument of create_disk
  std::optional<qzsdk::mat4> matrix;
};

struct light_data {
  qz::vec3 position;
};

// Master surfaces: their surface and its mapping layers.
struct mapping_layer final : qzsdk::mapping_layer_class {
  QZSDK_DELETING_DESTRUCTOR;
  scene* owner = nullptr;
  std::optional<int> type, mode, flag;
  bool image_set = false;
  image_object* image = nullptr;   // the layer's own hold
  std::vector<std::string> calls;  // "set_layer_type", ... in order

  void set_layer_type(int type, void* aux = nullptr) override;
  void set_layer_mode(int mode, void* aux = nullptr) override;
  void set_image(qzsdk::image_interface* image, void* aux = nullptr) override;
  void set_layer_flag(int flag, void* aux = nullptr) override;
};

struct surface_data final : qzsdk::surface_class {
  QZSDK_DELETING_DESTRUCTOR;
  scene* owner = nullptr;
  std::optional<float> transparency, specular_power, ambient_factor;
  std::optional<qz::vec3> diffuse, transparency_color, specular, ambient;
  std::optional<int> flag;
  std::deque<mapping_layer> layers;
  std::vector<std::string> calls;  // in order

  void set_transparency(float t, void* aux = nullptr) override;
  void set_diffuse_color(float r, float g, float b, void* aux = nullptr) override;
  void set_transparency_color(float r, float g, float b, void* aux = nullptr) override;
  void set_surface_flag(int flag, void* aux = nullptr) override;
  void set_specular_power(float power, void* aux = nullptr) override;
  void set_specular_color(float r, float g, float b, void* aux = nullptr) override;
  void set_ambient_color(float r, float g, float b, void* aux = nullptr) override;
  void set_ambient_factor(float factor, void* aux = nullptr) override;
  void append_mapping_layer(void* aux = nullptr) override;
  int get_number_of_mapping_layers(void* aux = nullptr) override;
  qzsdk::mapping_layer_class* get_mapping_layer(int index, void* aux = nullptr) override;
};

// Joint state.
struct bone_data {
  qz::vec3 creation_position;
  float creation_size = 0;
  int creation_value = 0;    // the third argument of create_bone_joint
  qz::vec3 creation_vector;  // the fourth
  qzsdk::mat4 matrix;        // the translation to the creation position until set_matrix
  int matrix_calls = 0;
  std::optional<float> size;
  std::optional<qz::vec3> direction;
  std::optional<bool> initial_state;
  std::array<std::optional<qz::vec2>, 3> axis_limits;
  std::optional<bool> limits_enabled;
  qz::vec3 position;  // the creation position until set_position
  int position_calls = 0;
};

struct ball_data {
  qz::vec3 position;
  float creation_size = 0;
  std::optional<float> size;
  int position_calls = 0;
};

struct morph_data {
  std::optional<std::pair<float, float>> weight_range;
  float weight = 0;
};

struct joint_kind_data {
  int kind = 1;  // 1 to 4
  qz::vec3 position, vector;
};

struct camera_data final : qzsdk::camera_class {
  QZSDK_DELETING_DESTRUCTOR;
  scene* owner = nullptr;
  qz::vec3 vector_1, vector_2;
  // The arguments of create_camera_joint.
  qz::vec3 creation_position, creation_direction;
  int creation_value = 0;

  QZSDK_VALUE_OVERRIDE(qz::vec3, get_camera_vector_1);
  QZSDK_VALUE_OVERRIDE(qz::vec3, get_camera_vector_2);
  void set_camera_vector_1(const qz::vec3& v, void* aux = nullptr) override;
  void set_camera_vector_2(const qz::vec3& v, void* aux = nullptr) override;
};

// Motions and their keys.
class motion_key final : public counted<qzsdk::motion_point_interface> {
 public:
  explicit motion_key(scene& owner, float frame);

  float frame = 0;
  int interpolation_type = 0;
  float ease_in = 0, ease_out = 0;
  qz::vec3 offset;
  qzsdk::quaternion_class rotation;
  qz::vec3 target;
  float value = 0;
  bool selected = false;            // set by tests
  motion_object* motion = nullptr;  // the motion that holds the key

  float get_frame(void* aux = nullptr) override;
  void set_frame(float frame, void* aux = nullptr) override;
  void set_interpolation_type(int type, void* aux = nullptr) override;
  void set_ease_in(float value, void* aux = nullptr) override;
  void set_ease_out(float value, void* aux = nullptr) override;
  void set_offset(const qz::vec3& offset, void* aux = nullptr) override;
  void set_rotation(const qzsdk::quaternion_class& rotation, void* aux = nullptr) override;
  QZSDK_VALUE_OVERRIDE(qzsdk::quaternion_class, get_rotation);
  void set_target(const qz::vec3& target, void* aux = nullptr) override;
  void set_value(float value, void* aux = nullptr) override;

 private:
  scene& scene_;
};

class motion_object final : public counted<qzsdk::motion_interface> {
 public:
  explicit motion_object(scene& owner);

  std::vector<motion_key*> keys;     // by index
  qzsdk::quaternion_class rotation;  // the pose
  qz::vec3 offset;
  qzsdk::quaternion_class joint_rotation;
  std::optional<float> range_lower;
  int clear_calls = 0;
  int reset_calls = 0;
  std::vector<int> prepare_calls;  // the values given

  // A key at that frame by the create_point rule; returns its index.
  int add_key(float frame);
  // A key appended at the end whatever its frame (test fixtures).
  motion_key& append_key(float frame);
  // A key's frame changed: the keys may be out of order now.
  void frames_changed() { maybe_unsorted_ = true; }

  void clear_motion(void* aux = nullptr) override;
  void reset_motion(void* aux = nullptr) override;
  void prepare_motion(int value, void* aux = nullptr) override;
  int get_number_of_points(void* aux = nullptr) override;
  int create_point(float frame, void* aux = nullptr) override;
  qzsdk::motion_point_interface* get_point(int index, void* aux = nullptr) override;
  int get_first_selected_point(void* aux = nullptr) override;
  int get_next_selected_point(int index, void* aux = nullptr) override;
  QZSDK_VALUE_OVERRIDE(qzsdk::quaternion_class, get_rotation);
  void set_rotation(const qzsdk::quaternion_class& rotation, void* aux = nullptr) override;
  void set_offset(const qz::vec3& offset, void* aux = nullptr) override;
  QZSDK_VALUE_OVERRIDE(qzsdk::quaternion_class, get_joint_rotation);
  void set_joint_rotation(const qzsdk::quaternion_class& rotation, void* aux = nullptr) override;
  void set_range_lower(float value, void* aux = nullptr) override;

 private:
  scene& scene_;
  // False while the keys are known to be in ascending frame order, so that create_point can search by halves.
  bool maybe_unsorted_ = false;
};

// Related-shape links under one key: one link per other shape, in the order first added.
struct link_list {
  std::vector<shape_node*> shapes;
  int add_calls = 0;
  int remove_calls = 0;
};

struct shape_node : arena_object {
  scene* owner = nullptr;
  qzsdk::shape_class* self = nullptr;  // the SDK view of this shape
  std::int32_t id = 0;                 // creation order; the scene's root is 0
  std::int32_t serial = 0;             // every node's own number from 1, sentinels included
  int type = qzsdk::shape_type::part;
  int part_type = -1;  // -1 for shapes that are no part
  std::string name;
  bool named = true;  // false for a part begun with a null name

  // The tree. Sons are a list through prev and next; the two sentinels are made on first use.
  shape_node* dad = nullptr;
  shape_node* prev = nullptr;
  shape_node* next = nullptr;
  shape_node* first_son = nullptr;
  shape_node* last_son = nullptr;
  std::size_t son_count = 0;
  shape_node* head = nullptr;         // the son list's head sentinel
  shape_node* end = nullptr;          // the son list's end sentinel
  shape_node* sentinel_of = nullptr;  // for a sentinel: the shape whose son list it marks
  bool removed = false;
  bool attached = false;  // under the scene's root; the scene keeps it so that no placement walks up the tree

  // Display and placement values, stored as given.
  bool visible = true;
  bool shape_flag = false;
  int level = 0;
  std::optional<bool> switch_value;
  std::optional<bool> switch_second;
  std::optional<int> option;
  shape_node* link = nullptr;

  // Geometry.
  qzsdk::mat4 part_matrix;  // parts other than bone joints
  std::optional<qz::vec3> sweep_vector;
  std::optional<std::pair<qz::vec3, qz::vec3>> revolve_axis;
  skin_data skin;
  int transform_calls = 0;
  int updates_opened = 0;
  int updates_closed = 0;

  record_map records;
  std::map<qz::uuid_class, link_list> links;

  // Kind-specific data.
  std::unique_ptr<mesh_data> mesh;
  std::unique_ptr<line_data> line;
  std::unique_ptr<sphere_data> sphere;
  std::unique_ptr<disk_data> disk;
  std::unique_ptr<light_data> light;
  std::unique_ptr<surface_data> surface;  // master surfaces
  std::unique_ptr<bone_data> bone;
  std::unique_ptr<ball_data> ball;
  std::unique_ptr<morph_data> morph;
  std::unique_ptr<joint_kind_data> joint_kind;
  std::unique_ptr<camera_data> camera;
  motion_object* motion = nullptr;  // every part

  bool is_part() const { return type == qzsdk::shape_type::part && !sentinel_of; }
  bool is_sentinel() const { return sentinel_of != nullptr; }
  // The shape's sons in order.
  std::vector<shape_node*> sons() const;
  // The record under a key, or null.
  attribute_record* record(const qz::uuid_class& key) const;
  // The linked shapes under a key, in order.
  std::vector<shape_node*> linked(const qz::uuid_class& key) const;
  // Names from the scene's root down to this shape, joined by "/".
  std::string path() const;

 protected:
  shape_node() = default;
};

// The shape_class operations, shared by every kind.
template <class Kind>
class shape_base : public Kind, public shape_node {
 public:
  QZSDK_DELETING_DESTRUCTOR;
  int get_type(void* aux = nullptr) override;
  qzsdk::part_class* get_part(void* aux = nullptr) override;
  const char* get_shape_name(void* aux = nullptr) override;
  qzsdk::scene_interface* get_shape_scene(void* aux = nullptr) override;
  qzsdk::kavri_interface* get_kavri_interface(void* aux = nullptr) override;
  qzsdk::shape_class* get_dad(void* aux = nullptr) override;
  bool has_dad(void* aux = nullptr) override;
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
  qzsdk::stream_interface* create_attribute_stream(const qz::uuid_class& key, const qz::uuid_class& second,
                                                   const qz::uuid_class& third, const qz::uuid_class& fourth,
                                                   void* aux = nullptr) override;
  qzsdk::stream_interface* get_attribute_stream(const qz::uuid_class& key, void* aux = nullptr) override;
  void delete_attribute_stream(const qz::uuid_class& key, void* aux = nullptr) override;
  void add_related_shape(const qz::uuid_class& key, qzsdk::shape_class* other, void* aux = nullptr) override;
  int get_related_shapes(const qz::uuid_class& key, qzsdk::shape_class** out, void* aux = nullptr) override;
  void remove_related_shape(const qz::uuid_class& key, qzsdk::shape_class* other, void* aux = nullptr) override;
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
  shape_base() { self = this; }
  // Passes the gate; counts calls on removed shapes; refuses sentinels unless the operation allows them.
  [[gnu::always_inline]] bool enter(std::string_view operation, void* aux, const call_detail& detail,
                                    bool on_sentinel = false);
  [[gnu::always_inline]] bool enter(std::string_view operation, void* aux);
  // The same for an operation about an index that runs per element.
  [[gnu::always_inline]] bool enter_at(std::string_view operation, void* aux, std::int64_t index);
  qzsdk::joint_kind_interface* joint_kind_interface(int kind, std::string_view operation, void* aux);
};

// Plain parts, joints, camera parts and the scene's root.
class part_shape final : public shape_base<qzsdk::part_class> {
 public:
  int get_part_type(void* aux = nullptr) override;
  int get_shape_level(void* aux = nullptr) override;
  QZSDK_VALUE_OVERRIDE(qzsdk::mat4, get_part_matrix);
  void set_part_matrix(const qzsdk::mat4& matrix, void* aux = nullptr) override;
  void select_as_camera(void* aux = nullptr) override;
};

class mesh_shape final : public shape_base<qzsdk::polygon_mesh_class> {
 public:
  void append_point(const qz::vec3& position, void* aux = nullptr) override;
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
  [[gnu::noinline]] void append_face_checked(int count, const int* indices, void* aux);
};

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

class master_surface_shape final : public shape_base<qzsdk::master_surface_class> {};

// Lines and the son-list sentinels: shapes without a class of their own.
class plain_shape final : public shape_base<qzsdk::shape_class> {};

// The joint interfaces, one object per joint, handed out with a reference each time.
class bone_joint_object final : public counted<qzsdk::bone_joint_interface> {
 public:
  bone_joint_object(scene& owner, shape_node& joint);
  QZSDK_VALUE_OVERRIDE(qzsdk::mat4, get_matrix);
  void set_matrix(qzsdk::mat4 matrix, void* aux = nullptr) override;
  void set_size(float size, void* aux = nullptr) override;
  void set_direction(const qz::vec3& direction, void* aux = nullptr) override;
  void set_initial_state(bool value, void* aux = nullptr) override;
  void set_axis_limits(int axis, const qz::vec2& limits, void* aux = nullptr) override;
  void set_limits_enabled(bool enabled, void* aux = nullptr) override;
  QZSDK_VALUE_OVERRIDE(qzsdk::quaternion_class, get_rotation);
  QZSDK_VALUE_OVERRIDE(qz::vec3, get_offset);
  QZSDK_VALUE_OVERRIDE(qz::vec3, get_position);
  void set_position(const qz::vec3& position, void* aux = nullptr) override;

 private:
  scene& scene_;
  shape_node& joint_;
};

class ball_joint_object final : public counted<qzsdk::ball_joint_interface> {
 public:
  ball_joint_object(scene& owner, shape_node& joint);
  void set_size(float size, void* aux = nullptr) override;
  QZSDK_VALUE_OVERRIDE(qz::vec3, get_position);
  void set_position(const qz::vec3& position, void* aux = nullptr) override;
  QZSDK_VALUE_OVERRIDE(qzsdk::quaternion_class, get_rotation);
  QZSDK_VALUE_OVERRIDE(qz::vec3, get_offset);

 private:
  scene& scene_;
  shape_node& joint_;
};

class morph_joint_object final : public counted<qzsdk::morph_joint_interface> {
 public:
  morph_joint_object(scene& owner, shape_node& joint);
  void set_weight_range(float lower, float upper, void* aux = nullptr) override;
  void set_weight(float weight, void* aux = nullptr) override;
  float get_weight(void* aux = nullptr) override;

 private:
  scene& scene_;
  shape_node& joint_;
};

class joint_kind_object final : public counted<qzsdk::joint_kind_interface> {
 public:
  joint_kind_object(scene& owner, shape_node& joint);
  QZSDK_VALUE_OVERRIDE(qz::vec3, get_position);
  QZSDK_VALUE_OVERRIDE(qz::vec3, get_vector);
  void set_position(const qz::vec3& position, void* aux = nullptr) override;
  void set_vector(const qz::vec3& vector, void* aux = nullptr) override;

 private:
  scene& scene_;
  shape_node& joint_;
};

class update_object final : public counted<qzsdk::update_interface> {
 public:
  update_object(scene& owner, shape_node& shape);
  void end_update(void* aux = nullptr) override;
  int end_calls = 0;

 private:
  scene& scene_;
  shape_node& shape_;
};

// The host's own IK.
struct ik_chain final : qzsdk::ik_chain_interface {
  QZSDK_DELETING_DESTRUCTOR;
  scene* owner = nullptr;
  shape_node* root = nullptr;
  shape_node* end = nullptr;
  shape_node* goal = nullptr;
  std::array<std::optional<int>, 4> settings;  // chain_setting_1 .. 4, the values given

  int chain_setting_1(int value, void* aux = nullptr) override;
  int chain_setting_2(int value, void* aux = nullptr) override;
  int chain_setting_3(int value, void* aux = nullptr) override;
  int chain_setting_4(int value, void* aux = nullptr) override;
};

class ik_object final : public qzsdk::ik_interface {
 public:
  QZSDK_DELETING_DESTRUCTOR;
  explicit ik_object(scene& owner) : scene_(owner) {}
  std::deque<ik_chain> chains;

  void append_ik_chain(qzsdk::shape_class* root, qzsdk::shape_class* end, qzsdk::shape_class* goal,
                       void* aux = nullptr) override;
  // The chain appended last with that end, or null.
  qzsdk::ik_chain_interface* get_ik_chain(qzsdk::shape_class* end, void* aux = nullptr) override;

 private:
  scene& scene_;
};

class animation_settings_object final : public counted<qzsdk::animation_settings_interface> {
 public:
  explicit animation_settings_object(scene& owner);
  void set_option_1(int value, void* aux = nullptr) override;
  int get_frame_rate(void* aux = nullptr) override;
  void set_option_2(int value, void* aux = nullptr) override;
  void set_option_3(int value, void* aux = nullptr) override;
  void set_frame_rate(int frames_per_second, void* aux = nullptr) override;

 private:
  scene& scene_;
};

// An image decoded from a file; one object per load.
class image_object final : public counted<qzsdk::image_interface> {
 public:
  image_object(scene& owner, std::string path, int width, int height, int channels);
  void prepare_image(void* aux = nullptr) override;

  std::string path;
  int width = 0, height = 0, channels = 0;
  int prepare_calls = 0;

 private:
  scene& scene_;
};

}  // namespace kavri
