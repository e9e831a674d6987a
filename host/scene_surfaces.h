/*
 * Holds the recorded state of a surface and its mapping layers behind the SDK's interfaces. A
 * surface stores its layers by value, and both kinds of object point back to the scene that checks
 * their calls.
 */
#pragma once
// Master surfaces: their surface and its mapping layers.
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "qz/vec.h"
#include "qzsdk/shape.h"

namespace kavri {

class scene;
class image_object;

struct mapping_layer final : qzsdk::mapping_layer_class {
  QZSDK_DELETING_DESTRUCTOR;
  scene* owner = nullptr;
  // Empty until the matching setter runs, so a value of 0 that was set differs from one never set.
  std::optional<int> type, mode, flag;
  // Needed beside the pointer, since null is also a value that can be set.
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
  // Must be set before a method is called, as they dereference it without a test.
  scene* owner = nullptr;
  std::optional<float> transparency, specular_power, ambient_factor;
  std::optional<qz::vec3> diffuse, transparency_color, specular, ambient;
  std::optional<int> flag;
  // A deque keeps references to its elements valid when it grows at the end, which the pointers
  // from get_mapping_layer rely on.
  std::deque<mapping_layer> layers;
  // Setters and layer appends on this surface; calls on a layer go to that layer's list.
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

}  // namespace kavri
