#pragma once
// The scene and everything in it: shapes and their kinds, joints, meshes, surfaces, motions, records.
#include "qz/uuid.h"
#include "qz/vec.h"
#include "qzsdk/kavri_interface.h"
#include "qzsdk/mat4.h"
#include "qzsdk/quaternion.h"
#include "qzsdk/stream_interface.h"

namespace qzsdk {

class shape_class;

class scene_interface : public kavri_interface {
 public:
  // Scene-level attribute records. create: the key alone; with a reference.
  virtual stream_interface* create_attribute_stream(const qz::uuid_class& key, void* aux = nullptr) = 0;
  // With a reference, or null when the scene holds no record under the key.
  virtual stream_interface* get_attribute_stream(const qz::uuid_class& key, void* aux = nullptr) = 0;
  // Removes the record whether or not it exists.
  virtual void delete_attribute_stream(const qz::uuid_class& key, void* aux = nullptr) = 0;
};

}  // namespace qzsdk
