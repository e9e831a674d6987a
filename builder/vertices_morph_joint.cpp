/*
 * Readies a base mesh for vertex morphs, then adds one morph joint per call. The two functions
 * share the scene's active shape: the first leaves the morph part active, and each joint is made
 * active in turn, which the next call reads to decide where its own joint belongs.
 */
#include "builder/vertices_morph_joint.h"

#include "physics/attribute_record.h"
#include "plugin/identifiers.h"
#include "plugin/localised_text.h"
#include "qzsdk/joint.h"
#include "qzsdk/unknown_interface.h"

qzsdk::part_class* prepare_vertices_morph_joints(qzsdk::scene_interface* scene, qzsdk::polygon_mesh_class& base,
                                                 qzsdk::plugin_peer_interface& base_plugin) {
  scene->set_insertion_point(&base);
  base_plugin.setup_morph_base(&base);
  qzsdk::part_class* morph_part = scene->begin_part(localised_text(scene, "Morph"));
  morph_part->make_active();
  return morph_part;
}

qzsdk::shape_class* create_vertices_morph_joint(qzsdk::scene_interface* scene, qzsdk::shape_class& base,
                                                std::vector<std::pair<int, qz::vec<float, 3>>>& offsets,
                                                std::string& name, bool not_first) {
  // The previous joint is active and new shapes would go inside it: such a joint is moved beside it instead.
  qzsdk::shape_class* active = scene->get_active_shape(0);
  // The morph part is an active part too, so not_first keeps the first joint inside it.
  const bool beside =
      active && !active->get_shape_flag() && active->get_type() == qzsdk::shape_type::part && not_first;

  scene->begin_creating();
  qzsdk::shape_class* joint = scene->create_morph_joint(name.c_str());
  scene->end_creating();

  if (beside) {
    // Once moved out, the joint steps down past every following brother, which keeps the joints in
    // call order.
    joint->move_out(1);
    while (joint->has_next_brother()) joint->move_down(1);
  }
  joint->make_active();

  // Released in reverse order of fetching: the stream, the motion, the morph-joint interface.
  qzsdk::ref_ptr<qzsdk::morph_joint_interface> morph(joint->get_morph_joint());
  if (morph) {
    morph->set_weight_range(0.0f, 1.0f);
    morph->set_weight(0.0f);
  }
  qzsdk::ref_ptr<qzsdk::motion_interface> motion(joint->get_motion());
  if (motion) motion->set_range_lower(0.0f);

  record_stream_ptr stream = create_shape_record(*joint, vertices_morph_joint_uuid);
  if (stream) {
    record_writer w(*stream);
    w.put_int(0).put_int(static_cast<std::int32_t>(offsets.size()));
    // Two offsets give 0, 2, then two index and vector pairs; an empty list still writes its count
    // of 0.
    for (const auto& [index, offset] : offsets) w.put_int(index).put_vec3(offset);
    w.label(":target");
  }
  add_link(*joint, vertices_morph_base_uuid, base);
  return joint;
}
