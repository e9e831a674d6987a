/*
 * Records what a plug-in sets on a surface and its mapping layers, so the host can read back both
 * the values and the order of the calls. The setters share one pattern: the owner's check runs
 * first, then the value is stored, then the call's name is appended to the object's own list.
 * Values are stored as given, without clamping. Layers are appended to the surface, then fetched
 * by index and filled through their own setters.
 */
#include "host/scene_surfaces.h"

#include "host/element_index.h"
#include "host/scene.h"

namespace kavri {

void mapping_layer::set_layer_type(int value, void* aux) {
  owner->check("mapping_layer_class::set_layer_type", aux);
  type = value;
  calls.emplace_back("set_layer_type");
}
void mapping_layer::set_layer_mode(int value, void* aux) {
  owner->check("mapping_layer_class::set_layer_mode", aux);
  mode = value;
  calls.emplace_back("set_layer_mode");
}
void mapping_layer::set_image(qzsdk::image_interface* value, void* aux) {
  owner->check("mapping_layer_class::set_image", aux);
  // The cast yields null for an image of a foreign type, which the next line tells apart from a
  // null the caller passed on purpose.
  image_object* img = value ? dynamic_cast<image_object*>(value) : nullptr;
  if (value && !img) owner->owner().protocol_fault("set_image with an image the host did not load");
  image = img;
  // Set for a null image too, so a layer given null differs from one that never had the call.
  image_set = true;
  calls.emplace_back("set_image");
}
void mapping_layer::set_layer_flag(int value, void* aux) {
  owner->check("mapping_layer_class::set_layer_flag", aux);
  flag = value;
  calls.emplace_back("set_layer_flag");
}

void surface_data::set_transparency(float t, void* aux) {
  owner->check("surface_class::set_transparency", aux);
  transparency = t;
  calls.emplace_back("set_transparency");
}
// The three channels are stored as one value, so a colour is either wholly set or absent.
void surface_data::set_diffuse_color(float r, float g, float b, void* aux) {
  owner->check("surface_class::set_diffuse_color", aux);
  diffuse = qz::vec3{r, g, b};
  calls.emplace_back("set_diffuse_color");
}
void surface_data::set_transparency_color(float r, float g, float b, void* aux) {
  owner->check("surface_class::set_transparency_color", aux);
  transparency_color = qz::vec3{r, g, b};
  calls.emplace_back("set_transparency_color");
}
void surface_data::set_surface_flag(int value, void* aux) {
  owner->check("surface_class::set_surface_flag", aux);
  flag = value;
  calls.emplace_back("set_surface_flag");
}
void surface_data::set_specular_power(float power, void* aux) {
  owner->check("surface_class::set_specular_power", aux);
  specular_power = power;
  calls.emplace_back("set_specular_power");
}
void surface_data::set_specular_color(float r, float g, float b, void* aux) {
  owner->check("surface_class::set_specular_color", aux);
  specular = qz::vec3{r, g, b};
  calls.emplace_back("set_specular_color");
}
void surface_data::set_ambient_color(float r, float g, float b, void* aux) {
  owner->check("surface_class::set_ambient_color", aux);
  ambient = qz::vec3{r, g, b};
  calls.emplace_back("set_ambient_color");
}
void surface_data::set_ambient_factor(float factor, void* aux) {
  owner->check("surface_class::set_ambient_factor", aux);
  ambient_factor = factor;
  calls.emplace_back("set_ambient_factor");
}
void surface_data::append_mapping_layer(void* aux) {
  owner->check("surface_class::append_mapping_layer", aux);
  // A new layer needs its owner at once, because its setters call the owner's check before
  // anything else.
  layers.emplace_back().owner = owner;
  calls.emplace_back("append_mapping_layer");
}
// Reading the count or fetching a layer goes through the check but leaves the call list alone;
// only changes are listed.
int surface_data::get_number_of_mapping_layers(void* aux) {
  owner->check("surface_class::get_number_of_mapping_layers", aux);
  return static_cast<int>(layers.size());
}
qzsdk::mapping_layer_class* surface_data::get_mapping_layer(int index, void* aux) {
  owner->check("surface_class::get_mapping_layer", aux, {nullptr, index});
  // The address of the stored element is handed out, so what the caller sets lands in this
  // surface. Appending more layers to the deque does not move it.
  return &at_index(layers, index, "mapping layer");
}

}  // namespace kavri
