#pragma once
// The camera of a camera part, and the scene's own.
#include "qz/vec.h"
#include "qzsdk/joint.h"

namespace kavri {

class scene;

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

}  // namespace kavri
