#pragma once
// Material surfaces of both model formats: one rule for colours, transparency and specular light, then a
// texture layer and a sphere-map layer. pmx::PmxMaterial::create and pmd::PmdMaterial::set_surface (declared
// with their records) are defined in material_surface.cpp.
#include "qz/vec.h"
#include "qzsdk/shape.h"

// The values of a material that the surface rule reads, whichever format they come from.
struct material_values {
  qz::vec3 diffuse;
  float alpha = 1;
  float specular_power = 0;  // PMX specularity, PMD power
  qz::vec3 specular;
  qz::vec3 ambient;
};

// Layer type and modes of the host's mapping layers used for model textures.
inline constexpr int texture_layer_type = 14;
inline constexpr int texture_layer_mode = 0;
inline constexpr int sphere_layer_mode = 16;

// Sets transparency, diffuse and transparency colours, surface flag, specular power and colour, ambient
// colour and factor, in this order. A material more than 10% transparent shows its colour through the
// transparency colour and gets a black diffuse colour.
void set_surface_values(qzsdk::surface_class& surface, const material_values& values);
