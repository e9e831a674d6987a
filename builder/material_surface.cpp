/*
 * Turns the materials of PMX and PMD models into host surfaces. Both formats pack their colours,
 * alpha and specular power into one value set, which a shared function writes to the surface
 * first; the texture layer follows, then the sphere layer. The PMX path makes its own master
 * surface and takes images by index from a list that is already loaded, while the PMD path fills a
 * surface given by its caller and loads each image by file name.
 */
#include "builder/material_surface.h"

#include <string>
#include <vector>

#include "formats/pmd/pmd_model.h"
#include "formats/pmx/pmx_model.h"
#include "qzsdk/scene_interface.h"
#include "qzsdk/unknown_interface.h"

// Alpha 0.75 gives transparency 0.25, so diffuse goes black and the material's colour moves to the
// transparency colour; alpha 1 gives 0, which keeps the colour in diffuse and sets the
// transparency colour to white.
void set_surface_values(qzsdk::surface_class& surface, const material_values& v) {
  const float t = 1.0f - v.alpha;
  surface.set_transparency(t);
  // Compared in double precision: alpha 0.9 gives 0.100000024 in single precision, which counts as above.
  if (static_cast<double>(t) > 0.1) {
    surface.set_diffuse_color(0, 0, 0);
    surface.set_transparency_color(v.diffuse.x, v.diffuse.y, v.diffuse.z);
  } else {
    surface.set_diffuse_color(v.diffuse.x, v.diffuse.y, v.diffuse.z);
    surface.set_transparency_color(1, 1, 1);
  }
  surface.set_surface_flag(1);
  // The factor is 1/128, so a power of 64 becomes 0.5; nothing clamps the result, and a power
  // above 128 gives more than 1.
  surface.set_specular_power(v.specular_power * 0.0078125f);
  surface.set_specular_color(v.specular.x, v.specular.y, v.specular.z);
  surface.set_ambient_color(v.ambient.x, v.ambient.y, v.ambient.z);
  surface.set_ambient_factor(1.0f);
}

namespace pmx {

namespace {

// With three images, 0 to 2 pass; -1 and 3 fail, and the material then gets no layer for that
// image.
bool is_image_index(std::int32_t index, const std::vector<PmxImage>& images) {
  return index >= 0 && static_cast<std::size_t>(index) < images.size();
}

}  // namespace

void PmxMaterial::create(qzsdk::scene_interface* scene, std::vector<PmxImage>& images, std::string&,
                         bool use_english_names) {
  surface = scene->create_master_surface((use_english_names ? e_name : name).c_str());
  qzsdk::surface_class* target = surface->get_shape_scene()->get_surface(surface);
  set_surface_values(*target, {{diffuse[0], diffuse[1], diffuse[2]},
                               alpha,
                               specularity,
                               {specular[0], specular[1], specular[2]},
                               {ambient[0], ambient[1], ambient[2]}});
  // The images are the model's entries, loaded once by the builder; the entries keep their references.
  if (is_image_index(texture_index, images)) {
    target->append_mapping_layer();
    qzsdk::mapping_layer_class* layer = target->get_mapping_layer(0);
    layer->set_layer_type(texture_layer_type);
    layer->set_layer_mode(texture_layer_mode);
    layer->set_image(images[static_cast<std::size_t>(texture_index)].image);
    layer->set_layer_flag(1);
  }
  if (is_image_index(sphere_index, images)) {
    target->append_mapping_layer();
    // Taking the last layer finds the one just appended whether or not a texture layer came before
    // it.
    qzsdk::mapping_layer_class* layer = target->get_mapping_layer(target->get_number_of_mapping_layers() - 1);
    layer->set_layer_type(texture_layer_type);
    layer->set_layer_mode(sphere_layer_mode);
    layer->set_image(images[static_cast<std::size_t>(sphere_index)].image);
  }
}

}  // namespace pmx

namespace pmd {

namespace {

// Each layer loads its own copy of its file; the layer takes its own hold, so ours goes at once.
void set_layer_image(qzsdk::scene_interface* scene, qzsdk::mapping_layer_class& layer,
                     const std::string& model_directory, const std::string& file) {
  // The parts are joined without a separator, so model_directory must already end with one.
  const std::string path = model_directory + file;
  qzsdk::ref_ptr<qzsdk::image_interface> image(scene->get_application()->load_image(path.c_str()));
  layer.set_image(image.get());
}

}  // namespace

void PmdMaterial::set_surface(qzsdk::scene_interface* scene, qzsdk::surface_class& surface,
                              std::string& model_directory) {
  set_surface_values(surface, {diffuse, alpha, power, specular, ambient});
  if (!texture.empty()) {
    surface.append_mapping_layer();
    qzsdk::mapping_layer_class* layer = surface.get_mapping_layer(0);
    layer->set_layer_mode(texture_layer_mode);
    layer->set_layer_type(texture_layer_type);
    set_layer_image(scene, *layer, model_directory, texture);
  }
  if (!sphere.empty()) {
    surface.append_mapping_layer();
    qzsdk::mapping_layer_class* layer = surface.get_mapping_layer(surface.get_number_of_mapping_layers() - 1);
    layer->set_layer_mode(sphere_layer_mode);
    layer->set_layer_type(texture_layer_type);
    set_layer_image(scene, *layer, model_directory, sphere);
  }
}

}  // namespace pmd
