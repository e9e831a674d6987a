#pragma once
// Shapes of the scene and what hangs off them: parts, polygon meshes with faces and vertices, skins and binds,
// master surfaces with their surfaces and mapping layers, spheres, disks, lights and line control points.
//
// Every kind here is borrowed: the scene owns it and it has no Release. Shape kinds derive singly from
// shape_class, so a cast between shape_class and its kind gives the same object; check get_type() (and for
// parts part_class::get_part_type()) first, or use the as_* helpers at the end of this header.
//
// Son lists have two sentinel shapes of type shape_type::sentinel, distinct per list:
//   for (s = dad->get_first_son(); s != dad->get_son_end(); s = s->get_next_brother()) ...
// get_son_list_head()->get_next_brother() is the first son; a shape without sons gives its son end as first
// son. Sentinels are never found by searches and must not be made active.
#include <cstdint>

#include "qz/uuid.h"
#include "qz/vec.h"
#include "qzsdk/abi.h"
#include "qzsdk/kavri_interface.h"
#include "qzsdk/mat4.h"
#include "qzsdk/quaternion.h"

namespace qzsdk {

class scene_interface;
class stream_interface;
class part_class;
class skin_class;
class control_point_class;
class update_interface;
class ball_joint_interface;
class morph_joint_interface;
class joint_kind_interface;
class motion_interface;
class master_surface_class;

// shape_class::get_type
namespace shape_type {
inline constexpr int sentinel = 0, dxf = 1, part = 2, light = 3, line = 4, sphere = 5, disk = 6, polygon = 7,
                     m_surface = 8, proxy_shape = 9, m_image = 10;
}

// part_class::get_part_type
namespace part_type {
inline constexpr int plain = 0, surface = 1, rotator = 2, slider = 3, scale = 4, uniscale = 5, light_joint = 6,
                     path = 7, morph = 8, custom = 9, ball = 10, camera = 11, sound = 12, switch_part = 13,
                     path_rep = 14, sur_rep = 15, bone = 16, m_sur_part = 100, link = 101, m_image_part = 102,
                     m_shape_part = 103, m_shape_part_2 = 104, local_axis_part = 105;
}

class shape_class {
 public:
  // Identity and tree.
  virtual int get_type(void* aux = nullptr) = 0;
  // The part view of the same object; null for a shape that is no part.
  virtual part_class* get_part(void* aux = nullptr) = 0;
  // The name given at creation, bytes as given.
  virtual const char* get_shape_name(void* aux = nullptr) = 0;
  // Borrowed.
  virtual scene_interface* get_shape_scene(void* aux = nullptr) = 0;
  // The shape's host interface, with a reference.
  virtual kavri_interface* get_kavri_interface(void* aux = nullptr) = 0;
  // Null at the top of the tree.
  virtual shape_class* get_dad(void* aux = nullptr) = 0;
  virtual bool has_dad(void* aux = nullptr) = 0;
  virtual shape_class* get_first_son(void* aux = nullptr) = 0;
  virtual shape_class* get_next_brother(void* aux = nullptr) = 0;
  virtual shape_class* get_son_end(void* aux = nullptr) = 0;
  virtual shape_class* get_son_list_head(void* aux = nullptr) = 0;
  virtual bool has_next_brother(void* aux = nullptr) = 0;
  // The shape's order number in the scene.
  virtual int get_index(void* aux = nullptr) = 0;

  // Placement and display.
  virtual void make_active(void* aux = nullptr) = 0;
  virtual void move_out(int levels, void* aux = nullptr) = 0;
  virtual void move_down(int steps, void* aux = nullptr) = 0;
  virtual void remove(void* aux = nullptr) = 0;
  virtual void show(void* aux = nullptr) = 0;
  virtual void hide(void* aux = nullptr) = 0;
  virtual bool get_shape_flag(void* aux = nullptr) = 0;
  virtual void set_shape_flag(bool value, void* aux = nullptr) = 0;
  virtual void set_shape_level(int level, void* aux = nullptr) = 0;
#if QZSDK_GNU_WINDOWS
  // In the order Microsoft's table gives them (abi.h).
  virtual void set_shape_switch(bool value, bool second, void* aux = nullptr) = 0;
  virtual void set_shape_switch(bool value, void* aux = nullptr) = 0;
#else
  virtual void set_shape_switch(bool value, void* aux = nullptr) = 0;
  virtual void set_shape_switch(bool value, bool second, void* aux = nullptr) = 0;
#endif
  virtual void set_shape_option(int value, void* aux = nullptr) = 0;
  virtual void set_link(shape_class* target, void* aux = nullptr) = 0;

  // Joint kinds and motion. The interfaces come with a reference.
  virtual bool is_ball_joint(void* aux = nullptr) = 0;
  virtual ball_joint_interface* get_ball_joint(void* aux = nullptr) = 0;
  virtual bool is_morph_joint(void* aux = nullptr) = 0;
  virtual morph_joint_interface* get_morph_joint(void* aux = nullptr) = 0;
  virtual bool is_joint_kind_1(void* aux = nullptr) = 0;
  virtual bool is_joint_kind_2(void* aux = nullptr) = 0;
  virtual bool is_joint_kind_3(void* aux = nullptr) = 0;
  virtual bool is_joint_kind_4(void* aux = nullptr) = 0;
  virtual joint_kind_interface* get_joint_kind_1_interface(void* aux = nullptr) = 0;
  virtual joint_kind_interface* get_joint_kind_2_interface(void* aux = nullptr) = 0;
  virtual joint_kind_interface* get_joint_kind_3_interface(void* aux = nullptr) = 0;
  virtual joint_kind_interface* get_joint_kind_4_interface(void* aux = nullptr) = 0;
  // Every part has a motion; null for other shapes.
  virtual motion_interface* get_motion(void* aux = nullptr) = 0;

  // Attribute records (with a reference, or null) and related-shape links.
  virtual stream_interface* create_attribute_stream(const qz::uuid_class& key, const qz::uuid_class& second,
                                                    const qz::uuid_class& third, const qz::uuid_class& fourth,
                                                    void* aux = nullptr) = 0;
  virtual stream_interface* get_attribute_stream(const qz::uuid_class& key, void* aux = nullptr) = 0;
  virtual void delete_attribute_stream(const qz::uuid_class& key, void* aux = nullptr) = 0;
  virtual void add_related_shape(const qz::uuid_class& key, shape_class* other, void* aux = nullptr) = 0;
  // With out null: the number of links under the key. Otherwise fills out with that many shapes (borrowed)
  // and returns the number written.
  virtual int get_related_shapes(const qz::uuid_class& key, shape_class** out, void* aux = nullptr) = 0;
  virtual void remove_related_shape(const qz::uuid_class& key, shape_class* other, void* aux = nullptr) = 0;

  // Geometry.
  QZSDK_VALUE_VIRTUAL(mat4, get_world_to_local_matrix);
  QZSDK_VALUE_VIRTUAL(mat4, get_local_to_world_matrix);
  QZSDK_VALUE_VIRTUAL(mat4, get_transformation);
  virtual void transform(const mat4& matrix, void* aux = nullptr) = 0;
  virtual skin_class* get_skin(void* aux = nullptr) = 0;
  virtual int get_number_of_control_points(void* aux = nullptr) = 0;
  virtual control_point_class* get_control_point(int index, void* aux = nullptr) = 0;
  virtual void sweep(const qz::vec3& vector, void* aux = nullptr) = 0;
  virtual void revolve(const qz::vec3& axis_start, const qz::vec3& axis_end, void* aux = nullptr) = 0;
  // Opens an update bracket; with a reference.
  virtual update_interface* begin_update(void* aux = nullptr) = 0;

 protected:
  QZSDK_INTERFACE_DESTRUCTOR(shape_class);
};

// Every part: plain parts, joints, camera parts, rigid body parts.
class part_class : public shape_class {
 public:
  virtual int get_part_type(void* aux = nullptr) = 0;
  virtual int get_shape_level(void* aux = nullptr) = 0;
  QZSDK_VALUE_VIRTUAL(mat4, get_part_matrix);
  virtual void set_part_matrix(const mat4& matrix, void* aux = nullptr) = 0;
  virtual void select_as_camera(void* aux = nullptr) = 0;

 protected:
  ~part_class() = default;
};

class skin_bind_class {
 public:
  virtual void set_bone(shape_class* joint, void* aux = nullptr) = 0;
  virtual void set_weight(float weight, void* aux = nullptr) = 0;

 protected:
  QZSDK_INTERFACE_DESTRUCTOR(skin_bind_class);
};

class skin_class {
 public:
  virtual void append_bind(void* aux = nullptr) = 0;
  // Out of range throws std::out_of_range.
  virtual skin_bind_class* get_bind(int index, void* aux = nullptr) = 0;
  virtual int get_number_of_binds(void* aux = nullptr) = 0;
  QZSDK_VALUE_VIRTUAL(mat4, get_skin_matrix);

 protected:
  QZSDK_INTERFACE_DESTRUCTOR(skin_class);
};

class face_class {
 public:
  virtual void get_point_indices(int out[3], void* aux = nullptr) = 0;
  virtual void set_uv(int layer, int corner, const qz::vec2& uv, void* aux = nullptr) = 0;

 protected:
  QZSDK_INTERFACE_DESTRUCTOR(face_class);
};

class vertex_class {
 public:
  QZSDK_VALUE_VIRTUAL(qz::vec3, get_position);
  virtual void set_position(const qz::vec3& position, void* aux = nullptr) = 0;
  virtual skin_class* get_skin(void* aux = nullptr) = 0;

 protected:
  QZSDK_INTERFACE_DESTRUCTOR(vertex_class);
};

class polygon_mesh_class : public shape_class {
 public:
  virtual void append_point(const qz::vec3& position, void* aux = nullptr) = 0;
  // count point indices (3: a triangle, the only kind this host takes); an index outside the points
  // throws std::out_of_range.
  virtual void append_face(int count, const int* indices, void* aux = nullptr) = 0;
  virtual void finish_polygon_mesh(void* aux = nullptr) = 0;
  virtual void prepare_uv_step_1(void* aux = nullptr) = 0;
  virtual void prepare_uv_step_2(void* aux = nullptr) = 0;
  // Out of range throws std::out_of_range.
  virtual face_class* get_face(int index, void* aux = nullptr) = 0;
  virtual vertex_class* get_vertex(int index, void* aux = nullptr) = 0;
  virtual int get_number_of_faces(void* aux = nullptr) = 0;
  // A new group whose index is the number of groups so far.
  virtual void append_face_group(void* aux = nullptr) = 0;
  virtual void set_face_group_surface(int group, master_surface_class* surface, void* aux = nullptr) = 0;
  virtual void set_face_group(int face, int group, void* aux = nullptr) = 0;

 protected:
  ~polygon_mesh_class() = default;
};

// A master surface is a shape kept apart from the tree; its surface is scene_interface::get_surface.
class master_surface_class : public shape_class {
 protected:
  ~master_surface_class() = default;
};

class mapping_layer_class {
 public:
  virtual void set_layer_type(int type, void* aux = nullptr) = 0;
  virtual void set_layer_mode(int mode, void* aux = nullptr) = 0;
  // The layer takes its own hold on the image (or none); the caller keeps its reference.
  virtual void set_image(image_interface* image, void* aux = nullptr) = 0;
  virtual void set_layer_flag(int flag, void* aux = nullptr) = 0;

 protected:
  QZSDK_INTERFACE_DESTRUCTOR(mapping_layer_class);
};

class surface_class {
 public:
  virtual void set_transparency(float t, void* aux = nullptr) = 0;
  virtual void set_diffuse_color(float r, float g, float b, void* aux = nullptr) = 0;
  virtual void set_transparency_color(float r, float g, float b, void* aux = nullptr) = 0;
  virtual void set_surface_flag(int flag, void* aux = nullptr) = 0;
  virtual void set_specular_power(float power, void* aux = nullptr) = 0;
  virtual void set_specular_color(float r, float g, float b, void* aux = nullptr) = 0;
  virtual void set_ambient_color(float r, float g, float b, void* aux = nullptr) = 0;
  virtual void set_ambient_factor(float factor, void* aux = nullptr) = 0;
  virtual void append_mapping_layer(void* aux = nullptr) = 0;
  virtual int get_number_of_mapping_layers(void* aux = nullptr) = 0;
  // Out of range throws std::out_of_range.
  virtual mapping_layer_class* get_mapping_layer(int index, void* aux = nullptr) = 0;

 protected:
  QZSDK_INTERFACE_DESTRUCTOR(surface_class);
};

class sphere_class : public shape_class {
 public:
  QZSDK_VALUE_VIRTUAL(qz::vec3, get_center);
  virtual void set_center(const qz::vec3& center, void* aux = nullptr) = 0;
  virtual void set_size(float x, float y, float z, void* aux = nullptr) = 0;

 protected:
  ~sphere_class() = default;
};

class disk_class : public shape_class {
 public:
  QZSDK_VALUE_VIRTUAL(qz::vec3, get_center);
  virtual void set_center(const qz::vec3& center, void* aux = nullptr) = 0;
  virtual void set_disk_matrix(const mat4& matrix, void* aux = nullptr) = 0;

 protected:
  ~disk_class() = default;
};

class light_class : public shape_class {
 public:
  QZSDK_VALUE_VIRTUAL(qz::vec3, get_position);
  virtual void set_position(const qz::vec3& position, void* aux = nullptr) = 0;

 protected:
  ~light_class() = default;
};

// A line's control point: its position, the two handles (absolute positions) and two further vectors.
class control_point_class {
 public:
  QZSDK_VALUE_VIRTUAL(qz::vec3, get_position);
  virtual void set_position(const qz::vec3& position, void* aux = nullptr) = 0;
  QZSDK_VALUE_VIRTUAL(qz::vec3, get_in_handle);
  virtual void set_in_handle(const qz::vec3& position, void* aux = nullptr) = 0;
  QZSDK_VALUE_VIRTUAL(qz::vec3, get_out_handle);
  virtual void set_out_handle(const qz::vec3& position, void* aux = nullptr) = 0;
  QZSDK_VALUE_VIRTUAL(qz::vec3, get_vector_4);
  virtual void set_vector_4(const qz::vec3& vector, void* aux = nullptr) = 0;
  QZSDK_VALUE_VIRTUAL(qz::vec3, get_vector_5);
  virtual void set_vector_5(const qz::vec3& vector, void* aux = nullptr) = 0;
  virtual skin_class* get_skin(void* aux = nullptr) = 0;

 protected:
  QZSDK_INTERFACE_DESTRUCTOR(control_point_class);
};

// The same object seen as its kind, or null when it is of another kind.
inline polygon_mesh_class* as_polygon_mesh(shape_class* s) {
  return s && s->get_type() == shape_type::polygon ? static_cast<polygon_mesh_class*>(s) : nullptr;
}
inline sphere_class* as_sphere(shape_class* s) {
  return s && s->get_type() == shape_type::sphere ? static_cast<sphere_class*>(s) : nullptr;
}
inline disk_class* as_disk(shape_class* s) {
  return s && s->get_type() == shape_type::disk ? static_cast<disk_class*>(s) : nullptr;
}
inline light_class* as_light(shape_class* s) {
  return s && s->get_type() == shape_type::light ? static_cast<light_class*>(s) : nullptr;
}
inline master_surface_class* as_master_surface(shape_class* s) {
  return s && s->get_type() == shape_type::m_surface ? static_cast<master_surface_class*>(s) : nullptr;
}

}  // namespace qzsdk
