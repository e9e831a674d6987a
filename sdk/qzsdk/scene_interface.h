#pragma once
// The scene: building and placing shapes, the active shapes, joints, skins, the host's IK, the camera, the
// scene's own attribute records and the animation settings. Shapes and their kinds are in shape.h, joint
// state, motions, the camera object and the IK in joint.h.
//
// The scene-level operations on a shape (is_bone_joint, get_bone_joint, enable_skin, bind_skin) are called
// on the scene that the shape's get_shape_scene gives.
#include "qz/uuid.h"
#include "qz/vec.h"
#include "qzsdk/joint.h"
#include "qzsdk/kavri_interface.h"
#include "qzsdk/mat4.h"
#include "qzsdk/quaternion.h"
#include "qzsdk/shape.h"
#include "qzsdk/stream_interface.h"

namespace qzsdk {

// The scene's frame rate and further animation options; with a reference.
class animation_settings_interface : public unknown_interface {
 public:
  virtual void set_option_1(int value, void* aux = nullptr) = 0;
  virtual int get_frame_rate(void* aux = nullptr) = 0;
  virtual void set_option_2(int value, void* aux = nullptr) = 0;
  virtual void set_option_3(int value, void* aux = nullptr) = 0;
  virtual void set_frame_rate(int frames_per_second, void* aux = nullptr) = 0;

 protected:
  ~animation_settings_interface() = default;
};

// The scene's camera selection: the camera part selected, or null for none.
using camera_selection = shape_class*;

class scene_interface : public kavri_interface {
 public:
  // Scene-level attribute records. create: the key alone; with a reference.
  virtual stream_interface* create_attribute_stream(const qz::uuid_class& key, void* aux = nullptr) = 0;
  // With a reference, or null when the scene holds no record under the key.
  virtual stream_interface* get_attribute_stream(const qz::uuid_class& key, void* aux = nullptr) = 0;
  // Removes the record whether or not it exists.
  virtual void delete_attribute_stream(const qz::uuid_class& key, void* aux = nullptr) = 0;

  // Building. Every shape made is borrowed and belongs to the scene.
  virtual void prepare_creation(void* aux = nullptr) = 0;
  // A plain part (name may be null), left open: later shapes go inside it until end_part.
  virtual part_class* begin_part(const char* name, void* aux = nullptr) = 0;
  virtual void end_part(void* aux = nullptr) = 0;
  virtual void begin_creating(void* aux = nullptr) = 0;
  virtual void end_creating(void* aux = nullptr) = 0;
  virtual void set_insertion_point(shape_class* shape, void* aux = nullptr) = 0;
  virtual polygon_mesh_class* begin_polygon_mesh(const char* name, void* aux = nullptr) = 0;
  virtual void end_polygon_mesh(void* aux = nullptr) = 0;
  virtual part_class* create_ball_joint(const qz::vec3& position, float size, const char* name,
                                        void* aux = nullptr) = 0;
  virtual part_class* create_bone_joint(const qz::vec3& position, float size, int value, const qz::vec3& vector,
                                        const char* name, void* aux = nullptr) = 0;
  virtual shape_class* create_morph_joint(const char* name, void* aux = nullptr) = 0;
  virtual part_class* create_camera_joint(const qz::vec3& position, const qz::vec3& direction, int value,
                                          void* aux = nullptr) = 0;
  virtual shape_class* create_line(const char* name, int point_count, const qz::vec3* points, bool closed,
                                   void* aux = nullptr) = 0;
  virtual sphere_class* create_sphere(const char* name, const qz::vec3& center, float radius,
                                      void* aux = nullptr) = 0;
  virtual disk_class* create_disk(const char* name, const qz::vec3& center, float radius, int value,
                                  void* aux = nullptr) = 0;
  virtual master_surface_class* create_master_surface(const char* name, void* aux = nullptr) = 0;
  virtual surface_class* get_surface(master_surface_class* master, void* aux = nullptr) = 0;

  // Active shapes and the tree.
  // Null past the active list.
  virtual shape_class* get_active_shape(int index, void* aux = nullptr) = 0;
  virtual int get_number_of_active_shapes(void* aux = nullptr) = 0;
  virtual shape_class* get_root_shape(void* aux = nullptr) = 0;

  // Joints, skin, IK, camera.
  virtual bool is_bone_joint(shape_class* shape, void* aux = nullptr) = 0;
  // With a reference; a shape that is no bone joint throws std::logic_error.
  virtual bone_joint_interface* get_bone_joint(shape_class* shape, void* aux = nullptr) = 0;
  virtual void enable_skin(shape_class* mesh, bool enable, void* aux = nullptr) = 0;
  virtual void bind_skin(shape_class* mesh, void* aux = nullptr) = 0;
  // Borrowed.
  virtual ik_interface* get_ik(void* aux = nullptr) = 0;
  // Borrowed: the selected camera part's camera, else the active camera part's, else the scene's own.
  virtual camera_class* get_camera(void* aux = nullptr) = 0;
  virtual camera_selection get_camera_selection(void* aux = nullptr) = 0;
  virtual void set_camera_selection(camera_selection selection, void* aux = nullptr) = 0;

  // Sequence and animation.
  virtual bool get_sequence_mode(void* aux = nullptr) = 0;
  virtual void set_sequence_mode(bool on, void* aux = nullptr) = 0;
  virtual float get_sequence_time(void* aux = nullptr) = 0;
  virtual void set_sequence_time(float time, void* aux = nullptr) = 0;
  virtual void set_sequence_length(int frames, int value, void* aux = nullptr) = 0;
  // With a reference.
  virtual animation_settings_interface* get_animation_settings(void* aux = nullptr) = 0;

 protected:
  ~scene_interface() = default;
};

}  // namespace qzsdk
