/*
 * Builds the PMD skeleton as joints under one root part, then sets up IK chains and ties the mesh
 * vertices to the joints. The steps are linked through each bone's part pointer: create_bones
 * fills it, and the chain and skin steps read it, so create_bones has to run first. A null part
 * stands for a bone without a joint. Within create_bones one pass makes the joints and a second
 * orients them, both in index order because a child relies on its parent being done.
 */
#include "builder/pmd_bones.h"

#include <cstdint>
#include <cstring>
#include <exception>
#include <string>

#include "builder/model_steps.h"
#include "physics/alternative_bone_joint.h"
#include "physics/ik_data.h"
#include "plugin/bone_math.h"
#include "plugin/bone_world_cache.h"
#include "plugin/identifiers.h"
#include "plugin/localised_text.h"
#include "plugin/ormo_importer.h"
#include "plugin/scale_factor.h"
#include "qzsdk/joint.h"
#include "qzsdk/unknown_interface.h"

namespace pmd {

namespace {

// Bones of this type still get a joint, so children, chains and skin binds can use it; it is just
// hidden once made.
constexpr std::uint8_t hidden_bone_type = 7;

using model_build::bone_limits;
using model_build::joint_size;

// Picks the parent, makes the joint inside a creation bracket, then passes on the shape flag.
// bone.part is stored as soon as the joint exists, so a throw from a later call still leaves a
// joint that children and orient_bone will find.
void create_bone(PmdModel& model, std::size_t i, qzsdk::scene_interface* scene, qzsdk::part_class& root,
                 const Datas& datas, float factor) {
  PmdBone& bone = model.bones[i];
  // Read as a signed 16-bit number: a stored 0xFFFF becomes -1, fails the test for p >= 0 and puts
  // the bone directly in "root".
  const auto p = static_cast<std::int16_t>(bone.parent_bone);
  qzsdk::part_class* parent = &root;
  // Only an earlier bone can be a parent; one whose joint was not made leaves its children in "root".
  if (p >= 0 && static_cast<std::size_t>(p) < i && model.bones[static_cast<std::size_t>(p)].part) {
    parent = model.bones[static_cast<std::size_t>(p)].part;
    scene->set_insertion_point(parent);
  } else {
    root.make_active();
  }
  // Each joint under a flagged parent is flagged too, one level deeper: a parent at level 2 gives
  // its child level 3. Under an unflagged parent the joint's flag is not touched.
  const bool flagged = parent->get_shape_flag();
  const int level = flagged ? parent->get_shape_level() : 0;

  const std::string& name = datas.use_english_names ? bone.e_name : bone.name;
  const qz::vec3 head = to_host(bone.head_position, factor);
  bool bracket_open = false;
  try {
    scene->begin_creating();
    bracket_open = true;
    // The kind of joint made here decides which branch orient_bone takes later, through
    // is_bone_joint.
    if (datas.use_alternative_bone_joint) {
      bone.part = scene->create_ball_joint(head, joint_size, name.c_str());
    } else {
      bone.part = scene->create_bone_joint(head, joint_size, 0, qz::vec3{0, 0, 0}, name.c_str());
      qzsdk::ref_ptr<qzsdk::bone_joint_interface> joint(bone.part->get_shape_scene()->get_bone_joint(bone.part));
      joint->set_direction({1, 0, 0});
      joint->set_initial_state(false);
    }
    scene->end_creating();
    bracket_open = false;
  } catch (...) {
    // The bone's own failure must not leave later shapes inside an open creation bracket.
    if (bracket_open) {
      // A second failure while closing is swallowed, so the throw below passes on the first one.
      try {
        scene->end_creating();
      } catch (...) {
      }
    }
    throw;
  }
  if (flagged) {
    bone.part->set_shape_flag(true);
    bone.part->set_shape_level(level + 1);
  }
  if (bone.bone_type == hidden_bone_type) bone.part->hide();
}

// Needs the parent's matrix to be final already, so bones must be passed in ascending order. Real
// bone joints get a matrix and axis limits from the host; ball joints get the same limits through
// their record.
void orient_bone(PmdModel& model, std::size_t i, qzsdk::scene_interface* scene, bone_world_cache& worlds,
                 float factor) {
  PmdBone& bone = model.bones[i];
  if (!bone.part) return;  // its creation failed before the joint was made
  const std::size_t n = model.bones.size();
  bone_limits limits;
  const qz::vec3 head = to_host(bone.head_position, factor);
  // A tail index of 0 counts as no tail, like one past the last bone. Tail then equals head, and
  // the direction between them is the zero vector.
  const qz::vec3 tail = bone.tail_bone != 0 && bone.tail_bone < n
                            ? to_host(model.bones[bone.tail_bone].head_position, factor)
                            : head;

  // Tests the bone's own name even when the joints carry the English ones, so the choice of names
  // does not change the limits.
  model_build::set_leg_limits(scene, bone.name, limits);

  qzsdk::scene_interface* joint_scene = bone.part->get_shape_scene();
  if (joint_scene->is_bone_joint(bone.part)) {
    qzsdk::shape_class* dad = bone.part->get_dad();
    set_bone_matrix(bone.part, head, tail, dad ? worlds.world(dad).inverse() : qzsdk::mat4::identity());
    // Has to follow the new matrix at once: the children ask worlds for this joint next and must
    // not be given a matrix from before the change.
    worlds.changed(bone.part);
    qzsdk::ref_ptr<qzsdk::bone_joint_interface> joint(joint_scene->get_bone_joint(bone.part));
    joint->set_axis_limits(0, limits.x);
    joint->set_axis_limits(1, limits.y);
    joint->set_axis_limits(2, limits.z);
    return;
  }
  // A ball joint carries its frame and limits in its alternative bone joint record.
  alternative_bone_joint joint(bone.part);
  lods frame;
  frame.create(tail - head);
  joint.setup_value();
  joint.set_data_direct(*bone.part, builder_mode, frame.x_axis, frame.y_axis, frame.z_axis, limits.x, limits.y,
                        limits.z, frame.length, builder_size(frame.length));
}

}  // namespace

qzsdk::part_class* create_bones(PmdModel& model, qzsdk::scene_interface* scene, const Datas& datas, float factor) {
  qzsdk::part_class* root = scene->begin_part("root");
  root->make_active();
  for (std::size_t i = 0; i < model.bones.size(); ++i) {
    try {
      create_bone(model, i, scene, *root, datas, factor);
    } catch (...) {
      // A failed bone is passed over; what was made of it stays.
    }
  }
  bone_world_cache worlds;  // parents come first, so each bone's parent matrix is one product away
  for (std::size_t i = 0; i < model.bones.size(); ++i) orient_bone(model, i, scene, worlds, factor);
  return root;
}

// Of the link list only the last entry is used, as the chain's root: links 7, 6, 5 with target
// bone 8 give a chain from joint 5 to joint 8. Despite its name, target_bone_index is the chain's
// end, and ik_bone_index names the joint used as its goal.
void create_ik_chains(PmdModel& model, qzsdk::scene_interface* scene) {
  if (model.iks.empty()) return;
  const std::size_t n = model.bones.size();
  auto part_of = [&](std::size_t index) -> qzsdk::part_class* {
    return index < n ? model.bones[index].part : nullptr;
  };
  if (scene->find_plugin(ik_uuid)) {
    // The IK plug-in's records; one record object serves every chain.
    EX_IK::ik_data_class chain;
    for (const PmdIk& record : model.iks) {
      if (record.link_bone_index.empty()) continue;
      // Every field set here is written anew for each record, so no joint of the previous chain
      // carries over in the shared object.
      chain.root = part_of(record.link_bone_index.back());
      chain.end = part_of(record.target_bone_index);
      chain.target = part_of(record.ik_bone_index);
      chain.iterations = record.iterations;
      chain.active = true;
      // An index past the bones or a bone without a joint leaves a shape null: no chain.
      chain.create();
    }
    // Leaves here so that the same records are not built a second time as the host's own chains.
    return;
  }
  qzsdk::ik_interface* ik = scene->get_ik();
  if (!ik) return;
  for (const PmdIk& record : model.iks) {
    if (record.link_bone_index.empty()) continue;
    qzsdk::part_class* root = part_of(record.link_bone_index.back());
    qzsdk::part_class* end = part_of(record.target_bone_index);
    qzsdk::part_class* goal = part_of(record.ik_bone_index);
    // A chain needs all three joints: an index past the bones or a bone that was not made gives none.
    if (!root || !end || !goal) continue;
    ik->append_ik_chain(root, end, goal);
    // The new chain is looked up by its end joint; if the host returns none, the settings are
    // passed over.
    if (qzsdk::ik_chain_interface* chain = ik->get_ik_chain(end)) {
      chain->chain_setting_1(0);
      chain->chain_setting_2(0);
      chain->chain_setting_3(0);
      chain->chain_setting_4(0);
    }
  }
}

namespace {

// Bind 0 is taken to be the one just appended, so the vertex must come here without binds;
// bind_two counts on the same for binds 0 and 1.
void bind_one(qzsdk::polygon_mesh_class& mesh, int v, qzsdk::part_class* bone) {
  qzsdk::skin_class* skin = mesh.get_vertex(v)->get_skin();
  skin->append_bind();
  qzsdk::skin_bind_class* bind = skin->get_bind(0);
  bind->set_bone(bone);
  bind->set_weight(1.0f);
}

void bind_two(qzsdk::polygon_mesh_class& mesh, int v, qzsdk::part_class* first, qzsdk::part_class* second,
              float w0) {
  qzsdk::skin_class* skin = mesh.get_vertex(v)->get_skin();
  skin->append_bind();
  skin->append_bind();
  qzsdk::skin_bind_class* bind = skin->get_bind(0);
  bind->set_bone(first);
  bind->set_weight(w0);
  bind = skin->get_bind(1);
  bind->set_bone(second);
  bind->set_weight(1.0f - w0);
}

}  // namespace

// Skinning is enabled on every mesh before any vertex's skin is touched, and bind_skin runs once
// all weights are in. One index v serves all the meshes, so the morph meshes must have the base
// mesh's points in the same order.
void bind_skins(PmdModel& model, qzsdk::scene_interface* scene, qzsdk::polygon_mesh_class& mesh,
                const std::vector<qzsdk::polygon_mesh_class*>& morph_meshes) {
  mesh.get_shape_scene()->enable_skin(&mesh, true);
  for (qzsdk::polygon_mesh_class* m : morph_meshes) m->get_shape_scene()->enable_skin(m, true);

  const std::size_t n = model.bones.size();
  for (std::size_t v = 0; v < model.vertices.size(); ++v) {
    const PmdVertex& vertex = model.vertices[v];
    const std::size_t b0 = vertex.skinned_bone[0];
    const std::size_t b1 = vertex.skinned_bone[1];
    if (b0 >= n) continue;
    qzsdk::part_class* first = model.bones[b0].part;
    if (!first) {
      scene->message("skin_setting error");
      continue;
    }
    const int point = static_cast<int>(v);
    // A second index past the bones gives the first bone the full weight, whatever weight the file
    // holds. A second bone that exists but has no joint leaves the vertex without binds instead.
    if (b1 >= n) {
      bind_one(mesh, point, first);
      for (qzsdk::polygon_mesh_class* m : morph_meshes) bind_one(*m, point, first);
      continue;
    }
    qzsdk::part_class* second = model.bones[b1].part;
    if (!second) continue;
    // The file's weight is the first bone's share in percent: 30 gives 0.3 and 0.7. A value of 120
    // is cut to 1.0, which keeps the second bone's share at 0 instead of -0.2.
    float w0 = static_cast<float>(vertex.weight) / 100.0f;
    if (w0 > 1.0f) w0 = 1.0f;
    bind_two(mesh, point, first, second, w0);
    for (qzsdk::polygon_mesh_class* m : morph_meshes) bind_two(*m, point, first, second, w0);
  }

  mesh.get_shape_scene()->bind_skin(&mesh);
  for (qzsdk::polygon_mesh_class* m : morph_meshes) m->get_shape_scene()->bind_skin(m);
}

}  // namespace pmd
