#pragma once
// kavri::scene: the in-memory scene of the stand-in host. Every effect of the plug-in lands in plain data
// (scene_node.h and the headers it includes, scene_records.h) that tests read directly; scene_printer.h prints
// it as a tree or JSON.
//
// Placement (stand-in choice; the real host's rule is not known):
//   1. The scene keeps an insertion cursor: "inside P" (new shapes become P's last son) or "after S" (new
//      shapes go right after S among S's brothers). It starts inside the scene's root.
//   2. shape_class::make_active(S): the active list becomes [S]; the cursor becomes "inside S" when S is a part
//      (shape type 2), else "after S".
//   3. scene_interface::set_insertion_point(S): the same cursor rule; the active list is unchanged.
//   4. Every shape made (begin_part, create_ball_joint, create_bone_joint, create_morph_joint,
//      create_camera_joint, create_line, create_sphere, create_disk, begin_polygon_mesh) goes in at the cursor;
//      then the cursor becomes "after" the new shape, except after begin_part, which leaves it "inside" the new
//      part and pushes the part on the open-part stack. Making a shape does not make it active.
//   5. end_part pops the stack and sets the cursor "after" the popped part; on an empty stack it only counts
//      (unbalanced_end_parts). Parts may be left open; the stack tolerates that.
//   6. Master surfaces are not in the tree: they are kept in master_surfaces() in creation order.
//   7. begin_creating / end_creating only count the bracket depth (an end at depth 0 counts as unbalanced).
//   8. move_out(n): n times, the shape leaves its dad and goes right after it among the dad's brothers (a shape
//      directly under the root cannot: std::logic_error). move_down(n): n times, it swaps places with its next
//      brother (none: std::logic_error).
//   9. When the cursor's shape is no longer in the tree (removed, or "after" the root), a new shape goes inside
//      the root instead, and cursor_fallbacks counts it.
// So shapes inserted one by one "after X" end up in reverse order of their making.
//
// Views of mesh elements (stand-in choice; a real host may hand out transient views too):
//   The vertex (with its skin), face and bind pointers that get_vertex, get_face and get_bind hand out are
//   views into the mesh's runs (mesh_storage.h), not objects of their own. A view stays valid until a view of
//   another mesh is asked for; adding points, faces and binds, setting positions, UVs and groups leaves it
//   valid. Asking for the same element again gives the same pointer. A view used after another mesh was
//   turned to acts on the element of the same number there, or throws std::logic_error when there is none.
//
// Other rules (stand-in choices):
// - The root shape is a part (shape type 2) of its own part type, part_type::scene_root (-1): it is no plain
//   part, so a walk up the tree that looks for one ends without it. Its name is empty, its matrix the identity.
// - Son lists have two sentinel shapes (type 0) each; get_next_brother of an end sentinel, make_active and
//   every other operation on a sentinel except get_type, get_part, get_shape_name, get_dad, has_dad,
//   get_index (-1), get_shape_scene, get_next_brother (head only) and has_next_brother throw
//   std::logic_error. Searches never meet them as shapes.
// - get_index: the pre-order position in the tree (root 0, a shape before its sons, sons in order); -1 for
//   shapes outside the tree (removed, master surfaces) and for sentinels.
// - remove: detaches the shape with its sons; the objects stay; removed shapes drop out of the active list.
//   Calls on a removed shape still work and are counted (calls_on_removed).
// - Matrices: the own local matrix L(s) is a bone joint's bone matrix (the translation to its creation
//   position until set_matrix), any other part's part matrix (identity by default; ball joints keep their
//   position apart, as a pivot in their container's space), and the identity for shapes that are no part.
//   get_transformation = L(s); get_local_to_world_matrix = L(s)·L(dad)·...·L(root); get_world_to_local_matrix
//   is its inverse. transform(M): a part's own matrix becomes L·M, and a ball or bone joint's position, a
//   mesh's points, a line's points, handles and fourth and fifth vectors, a sphere's or disk's centre and a
//   light's position are transformed as points by M.
// - Skin matrix: the weight-blended sum of the bound joints' local-to-world matrices; the identity without
//   binds.
// - A joint's current rotation and offset are its motion's pose (motion_object::rotation, offset).
// - Motions: create_point(frame) gives the index of a key whose frame equals it exactly, else inserts before
//   the first key (from index 0) whose frame is greater and gives the new index; set_frame never reorders.
//   Selected keys are walked in index order; -1 ends.
// - Camera: each camera part owns a camera object (two vectors). select_as_camera makes the part the scene's
//   camera selection; get_camera gives the selected part's camera, else the active shape's when it is a camera
//   part, else the scene's own camera object.
// - Links: one link per (key, other shape), in the order first added; add_calls counts every add.
// - append_face takes triangles only (count 3); an index outside the points throws std::out_of_range, as do
//   get_face, get_vertex, get_bind, get_mapping_layer, get_control_point, get_point and set_face_group with an
//   index out of range. get_bone_joint on a shape that is no bone joint throws std::logic_error.
// - Made shapes: begin_part(null) makes an unnamed part (named false, name ""); create_camera_joint names its
//   part "camera" and keeps its arguments; a line's handles start at its points; joint kinds 1 to 4 exist only
//   in test fixtures (scene_builder), on parts of part type 9.
// - shape_class::get_kavri_interface gives, with a reference, one host interface of the scene (channel
//   "shape"): its lines, boxes, dialogs and application are the host's, its get_scene gives this scene. A
//   record stream's get_scene gives this scene too.
// - Images: application_interface::load_image decodes the file with stb_image; a path that names no readable
//   image gives null. Every path asked is recorded by the host (host::image_paths_asked).
// - Every operation passes the host's gate as "class::operation"; faults keyed by record or link key or by an
//   index (face, point, key, layer, bind, axis) can be scripted. Operations that may give null when a fault
//   says so: create_attribute_stream, get_attribute_stream (shape and scene), get_active_shape,
//   read_shape_reference, get_ik_chain, application_interface::load_image.
#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/kavri_object.h"
#include "host/scene_camera.h"
#include "host/scene_images.h"
#include "host/scene_joints.h"
#include "host/scene_kinds.h"
#include "host/scene_mesh_views.h"
#include "host/scene_motions.h"
#include "host/scene_node.h"
#include "host/scene_records.h"
#include "qzsdk/scene_interface.h"

namespace kavri {

namespace part_kind {
inline constexpr int scene_root = -1;  // the root's own part type
}

struct insertion_cursor {
  shape_node* target = nullptr;
  bool inside = true;
};

class scene final : public kavri_object<qzsdk::scene_interface> {
 public:
  explicit scene(kavri::host& owner);
  ~scene() override;

  // scene_interface: records.
  qzsdk::stream_interface* create_attribute_stream(const qz::uuid_class& key, void* aux = nullptr) override;
  qzsdk::stream_interface* get_attribute_stream(const qz::uuid_class& key, void* aux = nullptr) override;
  void delete_attribute_stream(const qz::uuid_class& key, void* aux = nullptr) override;
  // Building.
  void prepare_creation(void* aux = nullptr) override;
  qzsdk::part_class* begin_part(const char* name, void* aux = nullptr) override;
  void end_part(void* aux = nullptr) override;
  void begin_creating(void* aux = nullptr) override;
  void end_creating(void* aux = nullptr) override;
  void set_insertion_point(qzsdk::shape_class* shape, void* aux = nullptr) override;
  qzsdk::polygon_mesh_class* begin_polygon_mesh(const char* name, void* aux = nullptr) override;
  void end_polygon_mesh(void* aux = nullptr) override;
  qzsdk::part_class* create_ball_joint(const qz::vec3& position, float size, const char* name,
                                       void* aux = nullptr) override;
  qzsdk::part_class* create_bone_joint(const qz::vec3& position, float size, int value, const qz::vec3& vector,
                                       const char* name, void* aux = nullptr) override;
  qzsdk::shape_class* create_morph_joint(const char* name, void* aux = nullptr) override;
  qzsdk::part_class* create_camera_joint(const qz::vec3& position, const qz::vec3& direction, int value,
                                         void* aux = nullptr) override;
  qzsdk::shape_class* create_line(const char* name, int point_count, const qz::vec3* points, bool closed,
                                  void* aux = nullptr) override;
  qzsdk::sphere_class* create_sphere(const char* name, const qz::vec3& center, float radius,
                                     void* aux = nullptr) override;
  qzsdk::disk_class* create_disk(const char* name, const qz::vec3& center, float radius, int value,
                                 void* aux = nullptr) override;
  qzsdk::master_surface_class* create_master_surface(const char* name, void* aux = nullptr) override;
  qzsdk::surface_class* get_surface(qzsdk::master_surface_class* master, void* aux = nullptr) override;
  // Active shapes and tree.
  qzsdk::shape_class* get_active_shape(int index, void* aux = nullptr) override;
  int get_number_of_active_shapes(void* aux = nullptr) override;
  qzsdk::shape_class* get_root_shape(void* aux = nullptr) override;
  // Joints, skin, IK, camera.
  bool is_bone_joint(qzsdk::shape_class* shape, void* aux = nullptr) override;
  qzsdk::bone_joint_interface* get_bone_joint(qzsdk::shape_class* shape, void* aux = nullptr) override;
  void enable_skin(qzsdk::shape_class* mesh, bool enable, void* aux = nullptr) override;
  void bind_skin(qzsdk::shape_class* mesh, void* aux = nullptr) override;
  qzsdk::ik_interface* get_ik(void* aux = nullptr) override;
  qzsdk::camera_class* get_camera(void* aux = nullptr) override;
  qzsdk::camera_selection get_camera_selection(void* aux = nullptr) override;
  void set_camera_selection(qzsdk::camera_selection selection, void* aux = nullptr) override;
  // Sequence and animation.
  bool get_sequence_mode(void* aux = nullptr) override;
  void set_sequence_mode(bool on, void* aux = nullptr) override;
  float get_sequence_time(void* aux = nullptr) override;
  void set_sequence_time(float time, void* aux = nullptr) override;
  void set_sequence_length(int frames, int value, void* aux = nullptr) override;
  qzsdk::animation_settings_interface* get_animation_settings(void* aux = nullptr) override;

  // --- Inspection (plain data) ---
  shape_node& root() const { return *root_; }
  const std::vector<shape_node*>& master_surfaces() const { return master_surfaces_; }
  const std::vector<shape_node*>& active() const { return active_; }
  const insertion_cursor& cursor() const { return cursor_; }
  const std::vector<shape_node*>& open_parts() const { return open_parts_; }
  // Every shape made, in creation order (ids), sentinels excepted.
  const std::vector<shape_node*>& shapes() const { return shapes_; }
  const record_map& records() const { return records_; }
  record_map& mutable_records() { return records_; }
  attribute_record* record(const qz::uuid_class& key) const;
  ik_object& ik() { return *ik_; }
  const ik_object& ik() const { return *ik_; }
  camera_data& own_camera() { return own_camera_; }
  const camera_data& own_camera() const { return own_camera_; }
  shape_node* camera_selected() const { return camera_selected_; }

  int prepare_creation_calls = 0;
  int creating_depth = 0;
  int begin_creating_calls = 0;
  int end_creating_calls = 0;
  int unbalanced_end_creating = 0;
  int unbalanced_end_parts = 0;
  int end_polygon_mesh_calls = 0;
  int unbalanced_end_polygon_mesh = 0;
  int cursor_fallbacks = 0;
  int calls_on_removed = 0;
  // Sequence and animation settings (configurable by tests).
  bool sequence_mode = false;
  float sequence_time = 0;
  std::optional<std::pair<int, int>> sequence_length;  // frames and the second value
  int frame_rate = 30;
  std::array<std::optional<int>, 3> animation_options;  // set_option_1 .. 3
  std::vector<int> frame_rate_sets;

  // The shape by its path of names from the root ("model/center/knee_L"; the root itself is ""), or null.
  shape_node* find(std::string_view path) const;
  // The first shape named so, pre-order from the root (or from `from`), or null.
  shape_node* find_named(std::string_view name, const shape_node* from = nullptr) const;
  // The pre-order walk of the tree from the root: every shape in it, in get_index order.
  std::vector<shape_node*> walk() const;
  shape_node* shape_by_id(std::int32_t id) const;

  // The node behind an SDK shape of this scene; throws kavri::protocol_error for a pointer that is none.
  shape_node& node_of(qzsdk::shape_class* shape) {
    // Binds name the same few bones over and over: a small cache by address before the map.
    const auto& cached = found_[(reinterpret_cast<std::uintptr_t>(shape) >> 4) % found_.size()];
    if (shape && shape == cached.first) [[likely]] return *cached.second;
    return node_of_slowly(shape);
  }
  shape_node* node_or_null(qzsdk::shape_class* shape);

  // --- Building without the SDK (the test-side builder) ---
  enum class kind { part, mesh, line, sphere, disk, light };
  // A new shape of a kind (parts get part_type) made as the last son of dad, without touching the cursor.
  shape_node& add_shape(kind k, int part_type, std::string name, shape_node& dad);
  // Makes shapes active as make_active would (the first sets the cursor); several may be active.
  void set_active(const std::vector<shape_node*>& shapes);

  // --- For the scene's own objects ---
  kavri::host& owner() const { return host_; }
  bool check(std::string_view operation, void* aux, const call_detail& detail) {
    return host_.gate().check(operation, aux, detail);
  }
  bool check(std::string_view operation, void* aux) { return host_.gate().check(operation, aux); }
  bool check(std::string_view operation, void* aux, std::int64_t index) {
    return host_.gate().check(operation, aux, index);
  }
  void activate(shape_node& s);
  void place_cursor(shape_node& s);
  void move_out(shape_node& s, int levels);
  void move_down(shape_node& s, int steps);
  void remove(shape_node& s);
  shape_node* son_list_head(shape_node& s);
  shape_node* son_list_end(shape_node& s);
  int index_of(const shape_node& s);
  qzsdk::mat4 own_matrix(const shape_node& s) const;
  qzsdk::mat4 local_to_world(const shape_node& s) const;
  void transform(shape_node& s, const qzsdk::mat4& m);
  skin_bind* new_bind();
  view_pool& views() { return views_; }
  // The node by its serial number (shape_node::serial), or null for 0 or a number of no node.
  shape_node* node_by_serial(std::int32_t serial) const {
    return serial > 0 && static_cast<std::size_t>(serial) <= owned_.size() ? owned_[static_cast<std::size_t>(serial) - 1].get()
                                                                           : nullptr;
  }
  motion_key* new_key(float frame);
  qzsdk::kavri_interface* shape_host_interface();
  qzsdk::bone_joint_interface* bone_interface(shape_node& s);
  qzsdk::ball_joint_interface* ball_interface(shape_node& s);
  qzsdk::morph_joint_interface* morph_interface(shape_node& s);
  qzsdk::joint_kind_interface* joint_kind_interface(shape_node& s);
  qzsdk::update_interface* open_update(shape_node& s);
  qzsdk::stream_interface* open_record(std::shared_ptr<attribute_record> record);
  qzsdk::image_interface* load_image(const char* path);
  void select_camera(shape_node* part) { camera_selected_ = part; }
  // A shape whose shape_class operation must not act on a removed or foreign state.
  [[noreturn]] void refuse(const shape_node& s, std::string_view operation) const;

 private:
  template <class T>
  T& make_node(int type, int part_type, const char* name);
  [[gnu::noinline]] shape_node& node_of_slowly(qzsdk::shape_class* shape);
  void insert_at_cursor(shape_node& s, bool open);
  void link_last(shape_node& dad, shape_node& s);
  void link_after(shape_node& brother, shape_node& s);
  void unlink(shape_node& s);
  bool in_tree(const shape_node& s) const;
  shape_node& new_part(int part_type, const char* name);
  void tree_changed() { ++tree_version_; }

  std::vector<std::unique_ptr<shape_node>> owned_;
  std::vector<shape_node*> shapes_;
  shape_node* root_ = nullptr;
  std::vector<shape_node*> master_surfaces_;
  std::vector<shape_node*> active_;
  insertion_cursor cursor_;
  std::vector<shape_node*> open_parts_;
  shape_node* building_mesh_ = nullptr;
  record_map records_;
  std::deque<skin_bind> binds_;
  geometry_pool geometry_;
  view_pool views_;
  // Every node by its SDK view, so that a shape pointer is checked without a type query.
  std::unordered_map<const qzsdk::shape_class*, shape_node*> nodes_;
  std::array<std::pair<const qzsdk::shape_class*, shape_node*>, 256> found_{};
  std::unique_ptr<ik_object> ik_;
  camera_data own_camera_;
  shape_node* camera_selected_ = nullptr;
  qzsdk::kavri_interface* shape_host_ = nullptr;
  animation_settings_object* settings_ = nullptr;
  std::uint64_t tree_version_ = 1;
  std::uint64_t indexed_version_ = 0;
  std::unordered_map<const shape_node*, int> indices_;
  std::unordered_map<const shape_node*, bone_joint_object*> bone_objects_;
  std::unordered_map<const shape_node*, ball_joint_object*> ball_objects_;
  std::unordered_map<const shape_node*, morph_joint_object*> morph_objects_;
  std::unordered_map<const shape_node*, joint_kind_object*> joint_kind_objects_;
};

// The host's open scene as the stand-in's scene.
scene& scene_of(kavri::host& h);

}  // namespace kavri
