#include <cstddef>

#include "builder/model_steps.h"
#include "builder/pmx_bone.h"
#include "builder/pmx_build_helpers.h"
#include "builder/pmx_physics.h"
#include "builder/vertices_morph_joint.h"
#include "formats/pmx/pmx_model.h"
#include "physics/attribute_record.h"
#include "physics/softbody_properties.h"
#include "physics/world_properties.h"
#include "plugin/bone_world_cache.h"
#include "plugin/identifiers.h"
#include "plugin/localised_text.h"
#include "plugin/ormo_importer.h"
#include "plugin/scale_factor.h"
#include "qzsdk/scene_interface.h"
#include "qzsdk/shape.h"

namespace pmx {

namespace {

// Loads every image of the model from the model's directory; an entry the host cannot load holds none.
void load_images(qzsdk::scene_interface* scene, std::vector<PmxImage>& images, const std::string& directory) {
  qzsdk::application_interface* application = scene->get_application();
  for (PmxImage& entry : images) {
    const std::string path = directory + entry.name;
    qzsdk::image_interface* image = application->load_image(path.c_str());
    // The new image comes with its own reference, even when the host hands out the same object again.
    if (entry.image) entry.image->Release();
    entry.image = image;
    if (image) image->prepare_image();
  }
}

// The base mesh, then with create_morph_shapes one mesh per vertex morph, from one packing of the vertices.
// Returns the base mesh.
qzsdk::polygon_mesh_class* make_meshes(qzsdk::scene_interface* scene, PmxModel& model, const Datas& datas,
                                       float factor) {
  const model_build::packed_vertices packed =
      model_build::pack_vertices(model.meshs.vertices, &PmxVertex::pos, factor);
  model.meshs.Create(scene, datas.use_english_names, nullptr, factor, packed.points, packed.uvs);
  qzsdk::polygon_mesh_class* base = model.meshs.meshes.back();
  if (datas.create_morph_shapes)
    for (PmxMorph& morph : model.morphs)
      if (morph.morph_type() == PmxMorphType::vertex)
        model.meshs.Create(scene, datas.use_english_names, &morph, factor, packed.points, packed.uvs);
  return base;
}

// Two passes over the bones: a bone whose parent comes later is made in the second. True when some bone is
// still missing after both (a deeper inversion, a bone that is its own parent, a cycle).
bool make_bones(qzsdk::scene_interface* scene, std::vector<PmxBone>& bones, const Datas& datas,
                qzsdk::shape_class& base, float factor) {
  bool retry = false;
  for (int pass = 0; pass < 2; ++pass) {
    retry = false;
    for (PmxBone& bone : bones)
      if (bone.create(scene, bones, datas.use_alternative_bone_joint, datas.use_english_names, base, factor))
        retry = true;
    if (!retry) break;
  }
  return retry;
}

// A parent whose tail is missing (an invalid tail bone) or a zero offset lists its children in file order; the
// bone placement aims it at the first of them.
void fill_children(std::vector<PmxBone>& bones) {
  for (std::size_t i = 0; i < bones.size(); ++i) {
    const std::int32_t p = bones[i].parent;
    if (!pmx_build::is_index_of(p, bones)) continue;
    PmxBone& parent = bones[static_cast<std::size_t>(p)];
    if (!(parent.flag & bone_flag::tail_is_bone)) {
      const qz::vec3& d = parent.son_direction;
      if (d.x == 0.0f && d.y == 0.0f && d.z == 0.0f) {
        parent.flag |= bone_flag::tail_is_bone;
        if (parent.son_target_index == -1) parent.children.push_back(static_cast<std::int32_t>(i));
      }
    } else if (!pmx_build::is_index_of(parent.son_target_index, bones)) {
      parent.children.push_back(static_cast<std::int32_t>(i));
    }
  }
}

void bind_skins(std::vector<qzsdk::polygon_mesh_class*>& meshes, std::vector<PmxVertex>& vertices,
                std::vector<PmxBone>& bones) {
  for (qzsdk::polygon_mesh_class* mesh : meshes) {
    qzsdk::scene_interface* mesh_scene = mesh->get_shape_scene();
    mesh_scene->enable_skin(mesh, true);
    const int points = mesh->get_number_of_control_points();
    for (int v = 0; v < points; ++v) {
      qzsdk::skin_class* skin = mesh->get_vertex(v)->get_skin();
      if (skin && pmx_build::is_index_of(v, vertices))
        vertices[static_cast<std::size_t>(v)].set_skin(*skin, bones);
    }
    mesh_scene->bind_skin(mesh);
  }
}

void make_vertex_morph_joints(qzsdk::scene_interface* scene, PmxModel& model, Datas& datas,
                              qzsdk::polygon_mesh_class& base, float factor) {
  // A first bone without a shape flag gets a temporary part around the block, removed at its end.
  qzsdk::part_class* temporary = nullptr;
  qzsdk::shape_class* first_bone = model.bones.empty() ? nullptr : model.bones.front().shape;
  if (first_bone) {
    first_bone->make_active();
    if (!first_bone->get_shape_flag()) temporary = scene->begin_part(nullptr);
    first_bone->make_active();
  }
  if (datas.vertices_morph_base_plugin) {
    prepare_vertices_morph_joints(scene, base, *datas.vertices_morph_base_plugin);
  } else {
    scene->set_insertion_point(&base);
    scene->begin_part(localised_text(scene, "Morph"))->make_active();
  }

  const std::size_t points = model.meshs.vertices.size();
  bool not_first = false;
  vertex_morph_offsets offsets;
  for (PmxMorph& morph : model.morphs) {
    if (morph.morph_type() != PmxMorphType::vertex) continue;
    // An offset that names no point of the base mesh stays out of the joint's record.
    offsets.clear();
    offsets.reserve(morph.vertex_offsets.size());
    for (const PmxMorphVertexOffset& o : morph.vertex_offsets)
      if (pmx_build::is_index_of(o.vertex_index, points))
        offsets.emplace_back(o.vertex_index, to_host(o.offset, factor));
    create_vertices_morph_joint(scene, base, offsets, datas.use_english_names ? morph.e_name : morph.name,
                                not_first);
    not_first = true;
  }
  if (temporary) temporary->remove();
}

}  // namespace

void PmxModel::create(qzsdk::scene_interface* scene, Datas& datas) {
  const float factor = scale_factor;
  const bool physics = scene->find_plugin(kavri_bullet_uuid) && !rigid_bodies.empty();
  scene->prepare_creation();
  qzsdk::part_class* root = scene->begin_part((datas.use_english_names ? meshs.e_name : meshs.name).c_str());
  // Held until the build ends, whichever way it ends.
  const record_stream_ptr scale_record = write_scale_record(*root, factor);
  if (physics) register_world(*root, factor);
  root->make_active();

  qzsdk::polygon_mesh_class* base = make_meshes(scene, *this, datas, factor);

  load_images(scene, images, datas.model_directory);
  for (PmxMaterial& material : materials)
    material.create(scene, images, datas.model_directory, datas.use_english_names);
  if (!materials.empty()) {
    std::vector<model_build::face_group> groups;
    groups.reserve(materials.size());
    for (const PmxMaterial& material : materials)
      groups.push_back({material.surface, material.face_index_count / 3});
    model_build::assign_face_groups(scene, *base, groups);
  }
  base->make_active();

  if (make_bones(scene, bones, datas, *base, factor)) return;

  fill_children(bones);
  bone_world_cache worlds;
  for (PmxBone& bone : bones) place_bone(bone, scene, bones, datas, factor, worlds);
  scene->get_ik();
  for (PmxBone& bone : bones) bone.setIK(scene, bones);

  bind_skins(meshs.meshes, meshs.vertices, bones);

  if (datas.make_vertex_morph_joints) make_vertex_morph_joints(scene, *this, datas, *base, factor);
  scene->end_part();
  root->make_active();

  if (physics) create_physics(*this, scene, factor);
  if (!soft_bodies.empty()) {
    // Soft bodies are read and dumped only: a writer without an owner writes and deletes nothing.
    softbody_properties soft;
    soft.regist();
  }
  root->make_active();
}

}  // namespace pmx
