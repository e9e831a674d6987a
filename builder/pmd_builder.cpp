// pmd::PmdModel::create: the frame of the PMD build and its geometric steps (mesh, vertex morphs, surfaces,
// face groups); the bone steps are in pmd_bones.cpp.
#include <algorithm>
#include <boost/lexical_cast.hpp>
#include <cstdint>
#include <exception>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "builder/model_steps.h"
#include "builder/pmd_bones.h"
#include "builder/pmd_physics.h"
#include "builder/vertices_morph_joint.h"
#include "formats/pmd/pmd_model.h"
#include "physics/attribute_record.h"
#include "physics/world_properties.h"
#include "plugin/identifiers.h"
#include "plugin/ormo_importer.h"
#include "plugin/scale_factor.h"
#include "qzsdk/scene_interface.h"

namespace pmd {

namespace {

// "材質" in UTF-8: every PMD master surface is named so, followed by the material's index.
constexpr const char* material_name_prefix = "\xE6\x9D\x90\xE8\xB3\xAA";

qzsdk::polygon_mesh_class* create_mesh(const PmdModel& model, qzsdk::scene_interface* scene,
                                       const model_build::packed_vertices& packed) {
  qzsdk::polygon_mesh_class* mesh = model_build::create_triangle_mesh(
      scene, "mesh", packed.points, std::span<const std::uint16_t>(model.face_indices));
  model_build::set_corner_uvs(*mesh, model.face_indices.size() / 3, packed.uvs);
  return mesh;
}

// The entries of a morph that apply, as (vertex, offset in host units) in ascending vertex order: entries
// whose index lies outside the base morph, or whose vertex is not a vertex of the mesh, are dropped, and a
// vertex named twice keeps its first entry in file order. Files do not always list entries in vertex order,
// so the order is made here rather than trusted.
vertex_morph_offsets morph_entries(const PmdFace& morph, const std::vector<std::int32_t>& base_vertices,
                                   std::size_t vertex_count, float factor) {
  vertex_morph_offsets entries;
  entries.reserve(morph.vertices.size());
  for (const auto& [index, offset] : morph.vertices) {
    if (index < 0 || static_cast<std::size_t>(index) >= base_vertices.size()) continue;
    entries.emplace_back(base_vertices[static_cast<std::size_t>(index)], to_host(offset, factor));
  }
  auto by_vertex = [](const auto& a, const auto& b) { return a.first < b.first; };
  if (!std::is_sorted(entries.begin(), entries.end(), by_vertex)) {
    std::stable_sort(entries.begin(), entries.end(), by_vertex);
  }
  auto kept = entries.begin();
  bool any = false;
  int last = 0;
  for (const auto& entry : entries) {
    if (entry.first < 0 || static_cast<std::size_t>(entry.first) >= vertex_count) continue;
    if (any && entry.first == last) continue;
    *kept++ = entry;
    any = true;
    last = entry.first;
  }
  entries.erase(kept, entries.end());
  return entries;
}

// Working data of the vertex morphs, shared by the joints and the morph shapes.
struct morph_base {
  std::span<const qz::vec3> positions;      // every vertex in host units
  std::vector<std::int32_t> base_vertices;  // the vertex of each base morph entry
  float factor = 0;                         // model units to host units
};

morph_base prepare_morphs(const PmdModel& model, std::span<const qz::vec3> positions, float factor) {
  morph_base base;
  base.positions = positions;
  base.factor = factor;
  const PmdFace& base_morph = model.face_morphs.front();
  base.base_vertices.reserve(base_morph.vertices.size());
  for (const auto& entry : base_morph.vertices) base.base_vertices.push_back(entry.first);
  return base;
}

void create_morph_joints(PmdModel& model, qzsdk::scene_interface* scene, Datas& datas, const morph_base& base,
                         qzsdk::polygon_mesh_class& mesh) {
  prepare_vertices_morph_joints(scene, mesh, *datas.vertices_morph_base_plugin);
  for (std::size_t m = 1; m < model.face_morphs.size(); ++m) {
    PmdFace& morph = model.face_morphs[m];
    vertex_morph_offsets offsets;
    try {
      offsets = morph_entries(morph, base.base_vertices, base.positions.size(), base.factor);
    } catch (const std::bad_alloc&) {
      // The joint is made all the same, without the offsets that did not fit.
      scene->message("crashed");
    }
    std::string& name = datas.use_english_names ? morph.e_name : morph.name;
    create_vertices_morph_joint(scene, mesh, offsets, name, m != 1);
  }
}

std::vector<qzsdk::polygon_mesh_class*> create_morph_shapes(const PmdModel& model, qzsdk::scene_interface* scene,
                                                            const Datas& datas, const morph_base& base) {
  std::vector<qzsdk::polygon_mesh_class*> meshes;
  meshes.reserve(model.face_morphs.size() - 1);
  // One copy of the positions takes each morph's offsets and gives them back once its shape is made.
  std::vector<qz::vec3> points(base.positions.begin(), base.positions.end());
  for (std::size_t m = 1; m < model.face_morphs.size(); ++m) {
    const PmdFace& morph = model.face_morphs[m];
    const vertex_morph_offsets entries =
        morph_entries(morph, base.base_vertices, base.positions.size(), base.factor);
    for (const auto& [vertex, offset] : entries) {
      const auto i = static_cast<std::size_t>(vertex);
      points[i] = base.positions[i] + offset;
    }
    qzsdk::polygon_mesh_class* shape =
        model_build::create_triangle_mesh(scene, (datas.use_english_names ? morph.e_name : morph.name).c_str(),
                                          points, std::span<const std::uint16_t>(model.face_indices));
    meshes.push_back(shape);
    for (const auto& entry : entries) {
      const auto i = static_cast<std::size_t>(entry.first);
      points[i] = base.positions[i];
    }
    shape->set_shape_switch(false);
    shape->hide();
  }
  return meshes;
}

std::vector<qzsdk::master_surface_class*> create_surfaces(PmdModel& model, qzsdk::scene_interface* scene,
                                                          Datas& datas) {
  std::vector<qzsdk::master_surface_class*> surfaces;
  surfaces.reserve(model.materials.size());
  for (std::size_t i = 0; i < model.materials.size(); ++i) {
    const std::string name = material_name_prefix + boost::lexical_cast<std::string>(i);
    qzsdk::master_surface_class* master = scene->create_master_surface(name.c_str());
    surfaces.push_back(master);
    qzsdk::surface_class* surface = master->get_shape_scene()->get_surface(master);
    model.materials[i].set_surface(scene, *surface, datas.model_directory);
  }
  return surfaces;
}

}  // namespace

void PmdModel::create(qzsdk::scene_interface* scene, Datas& datas) {
  // The Bullet plug-in decides the physics steps.
  const bool physics = scene->find_plugin(kavri_bullet_uuid) && !rigid_bodies.empty();
  scene->prepare_creation();
  const float factor = scale_factor;

  qzsdk::part_class* model_root =
      scene->begin_part((datas.use_english_names ? header.e_name : header.name).c_str());
  // Held until the build ends, on every way out.
  const record_stream_ptr scale_record = write_scale_record(*model_root, factor);
  if (physics) register_world(*model_root, factor);

  model_root->make_active();
  const model_build::packed_vertices packed = model_build::pack_vertices(vertices, &PmdVertex::position, factor);
  qzsdk::polygon_mesh_class* mesh = create_mesh(*this, scene, packed);

  std::vector<qzsdk::polygon_mesh_class*> morph_meshes;
  if (!face_morphs.empty()) {
    const morph_base base = prepare_morphs(*this, packed.points, factor);
    // Vertex-morph joints mean nothing without the base plug-in that deforms the mesh.
    if (datas.make_vertex_morph_joints && datas.vertices_morph_base_plugin) {
      create_morph_joints(*this, scene, datas, base, *mesh);
    }
    if (datas.create_morph_shapes) morph_meshes = create_morph_shapes(*this, scene, datas, base);
  }

  const std::vector<qzsdk::master_surface_class*> surfaces = create_surfaces(*this, scene, datas);
  if (!materials.empty()) {
    std::vector<model_build::face_group> groups;
    groups.reserve(materials.size());
    for (std::size_t i = 0; i < materials.size(); ++i)
      groups.push_back({surfaces[i], materials[i].index_count / 3});
    model_build::assign_face_groups(scene, *mesh, groups);
  }

  mesh->make_active();
  create_bones(*this, scene, datas, factor);
  create_ik_chains(*this, scene);

  model_root->make_active();
  bind_skins(*this, scene, *mesh, morph_meshes);

  if (physics) create_physics(*this, scene, *mesh, factor);

  model_root->make_active();
}

}  // namespace pmd
