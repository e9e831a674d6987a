#pragma once
// The scene's shapes as plain inspectable data; the objects behind the SDK's shape kinds are in scene_kinds.h.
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
//
// Every operation of the shapes and the objects around them passes the host's gate, then works on this plain
// data; the tree and the placement rules are the scene's (scene.cpp).
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/counted.h"
#include "host/mesh_storage.h"
#include "host/scene_camera.h"
#include "host/scene_joints.h"
#include "host/scene_lines.h"
#include "host/scene_records.h"
#include "host/scene_skins.h"
#include "host/scene_surfaces.h"
#include "qz/uuid.h"
#include "qz/vec.h"
#include "qzsdk/mat4.h"
#include "qzsdk/shape.h"

namespace kavri {

class scene;
class motion_object;

// The kind-specific data of spheres, disks and lights.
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

}  // namespace kavri
