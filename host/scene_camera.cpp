/*
 * Gives access to a camera's two vectors, stored and returned unchanged; each accessor first
 * reports its name and aux to the owner's check, so owner must be set before any call.
 */
#include "host/scene_camera.h"

#include "host/scene.h"

namespace kavri {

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
  vector_1 = v;
}
void camera_data::set_camera_vector_2(const qz::vec3& v, void* aux) {
  owner->check("camera_class::set_camera_vector_2", aux);
  vector_2 = v;
}

}  // namespace kavri
