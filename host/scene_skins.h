#pragma once
// The skins of shapes and line points, their binds, and the skin matrix they blend.
#include <span>
#include <utility>
#include <vector>

#include "qzsdk/mat4.h"
#include "qzsdk/shape.h"

namespace kavri {

class scene;
struct shape_node;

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

}  // namespace kavri
