// The motion importer's import call: the model in the scene, dump mode, the scale the model was built with, the
// rig adjustment, then by the file's extension the VMD road (read, dump or ask, write the tracks, set the
// sequence length) or the pose road.
#include <boost/format.hpp>
#include <cstdint>
#include <string>
#include <string_view>

#include "motion/motion_keys.h"
#include "motion/shape_search.h"
#include "motion/vmd_motion.h"
#include "motion/vpd_import.h"
#include "physics/attribute_record.h"
#include "plugin/dump_mode.h"
#include "plugin/identifiers.h"
#include "plugin/import_guard.h"
#include "plugin/localised_text.h"
#include "plugin/scale_factor.h"
#include "plugin/vmd_importer.h"
#include "qzsdk/scene_interface.h"
#include "qzsdk/stream_interface.h"
#include "qzsdk/unknown_interface.h"

namespace {

bool is_plain_part(qzsdk::shape_class* s) {
  if (s->get_type() != qzsdk::shape_type::part) return false;
  qzsdk::part_class* part = s->get_part();
  return part && part->get_part_type() == qzsdk::part_type::plain;
}

// The model the motion is meant for: the plain part above the "center" bone found from the active shape (or
// the scene's root), one further up when that part is a PMD model's "root"; without a "center", the first plain
// part under the scene's root.
qzsdk::part_class* find_model_root(qzsdk::scene_interface* scene) {
  qzsdk::shape_class* root = scene->get_root_shape();
  qzsdk::shape_class* start = root;
  if (scene->get_number_of_active_shapes() >= 1) {
    if (qzsdk::shape_class* active = scene->get_active_shape(0)) start = active;
  }
  const std::string_view center_name = localised_text(scene, "center");
  qzsdk::shape_class* center = get_shape_by_name(start, center_name);
  if (!center && start != root) {
    for (qzsdk::shape_class* s = start->get_dad(); s; s = s->get_dad()) {
      if (shape_name_of(s) == center_name) {
        center = s;
        break;
      }
      if (s == root) break;
    }
  }
  if (!center) {
    for (qzsdk::shape_class* s = root->get_first_son(); s != root->get_son_end(); s = s->get_next_brother())
      if (is_plain_part(s)) return s->get_part();
    return nullptr;
  }
  qzsdk::shape_class* model = center->get_dad();
  while (model && !is_plain_part(model)) model = model->get_dad();
  if (model && shape_name_of(model) == "root") model = model->get_dad();
  return model ? model->get_part() : nullptr;
}

enum class motion_file { none, vmd, vpd };

// By the path's last four bytes, ASCII letters in either case.
motion_file kind_of(const char* path) {
  const std::string_view p = path ? path : "";
  if (p.size() < 4) return motion_file::none;
  std::string tail(p.substr(p.size() - 4));
  for (char& c : tail)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (tail == ".vmd") return motion_file::vmd;
  if (tail == ".vpd") return motion_file::vpd;
  return motion_file::none;
}

// The options dialog's answers: false when the user cancelled.
bool ask_motion_options(vmd_importer& importer, qzsdk::scene_interface* scene,
                        qzsdk::animation_settings_interface& settings, int rate) {
  static constexpr int rates[] = {30, 60, 120};
  static constexpr int factors[] = {1, 2, 4};
  qzsdk::ref_ptr<qzsdk::dialog_interface> dialog(scene->create_plugin_dialog(vmd_importer_uuid));
  dialog->set_title(localised_text(scene, "Setting motion"));
  const bool ask_rate = rate != 30 && rate != 60 && rate != 120;
  int rate_item = 0;
  if (ask_rate) {
    rate_item = dialog->append_selection_item(localised_text(scene, "Frame Rate/30/60/120"), 0, 0, 0, 0);
    dialog->set_default_selection(rate_item, 0);
    dialog->set_selection_value(rate_item, 0);
  }
  const int offset_item = dialog->append_int_item(localised_text(scene, "Sequence Offset"), 0, 0, 0, 0);
  dialog->set_default_int(offset_item, 10);
  dialog->set_int_value(offset_item, 10);
  const int mode_item = dialog->append_selection_item(localised_text(scene, "Motion/New/Append"), 0, 0, 0, 0);
  dialog->set_default_selection(mode_item, 0);
  dialog->set_selection_value(mode_item, 0);
  dialog->set_reset_button(0);
  if (!dialog->ask()) return false;

  if (ask_rate) {
    const int choice = dialog->get_selection_value(rate_item);
    if (choice >= 0 && choice < 3) {
      settings.set_frame_rate(rates[choice]);
      importer.frame_rate_factor = factors[choice];
    } else {
      settings.set_frame_rate(rate);
    }
  }
  const int offset = dialog->get_int_value(offset_item);
  importer.sequence_offset = offset > 0 ? static_cast<float>(offset) : 1.0f;
  importer.motion_mode = dialog->get_selection_value(mode_item);
  return true;
}

// The tracks as keys, then the sequence length. A cancel (or any failure) while the tracks are written ends
// them; the keys written stay and the rest still follows.
void set_vmd_motion(vmd_importer& importer, qzsdk::scene_interface* scene, const vmd::VmdMotion& motion,
                    float factor) {
  const std::string_view root_name = shape_name_of(importer.model_root);
  if (motion.model_name != root_name) {
    std::string text = (boost::format(localised_text(scene, "Diffrent motion name:%s and model name:%s")) %
                        motion.model_name % root_name)
                           .str();
    text += "\n";
    text += localised_text(scene, "motion set only to matched name");
    scene->show_message_box(text.c_str(), false);
  }
  {
    qzsdk::ref_ptr<qzsdk::progress_interface> progress(scene->create_progress("Bone"));
    try {
      progress->set_range(0, static_cast<int>(motion.bone_frames.size() + motion.face_frames.size()));
      motion_writer writer(importer, factor);
      for (const auto& [name, frames] : motion.bone_frames) {
        progress->step(1);
        writer.set_bone_motion(scene, name, frames);
      }
      if (importer.uses_adjust_table) writer.set_lowbody_motion(scene, motion.bone_frames);
      for (const auto& [name, frames] : motion.face_frames) {
        progress->step(1);
        writer.set_morph_motion(scene, name, frames);
      }
    } catch (...) {
      // The host's progress object ends the tracks this way when the user presses its cancel button.
      scene->message("canceled");
    }
    if (!motion.camera_frames.empty()) importer.set_ormo_camera_motion(scene, motion.camera_frames, factor);
  }
  scene->set_sequence_length(importer.max_frame + 3, 0);
}

// The VMD road: true when the file was read (dumped, the dialog cancelled, or the tracks written).
bool import_vmd(vmd_importer& importer, qzsdk::scene_interface* scene, qzsdk::stream_interface* file,
                float factor) {
  scene->delete_attribute_stream(vmd_importer_uuid);
  importer.frame_rate_factor = 1;
  vmd::VmdMotion motion;
  if (const char* error = motion.Load(file)) {
    file->message(error);
    return false;
  }
  if (importer.dump_only) {
    const bool names_only = file->show_message_box(localised_text(file, "Only bone name?"), true);
    motion.Print(file, names_only);
    return true;
  }

  qzsdk::ref_ptr<qzsdk::scene_interface> owned(file->get_scene());
  qzsdk::scene_interface* target = owned ? owned.get() : scene;
  if (target->get_sequence_mode()) target->set_sequence_mode(false);
  if (target->get_sequence_time() != 0.0f) target->set_sequence_time(0.0f);
  qzsdk::ref_ptr<qzsdk::animation_settings_interface> settings(target->get_animation_settings());
  settings->set_option_1(0);
  const int rate = settings->get_frame_rate();
  // Rates above 120 keep the factor 1 here; the dialog asks for one of the three rates then.
  if (rate < 31)
    importer.frame_rate_factor = 1;
  else if (rate < 61)
    importer.frame_rate_factor = 2;
  else if (rate < 121)
    importer.frame_rate_factor = 4;
  settings->set_option_2(0);
  settings->set_option_3(-1);

  if (!ask_motion_options(importer, target, *settings, rate)) {
    target->show_message_box(localised_text(target, "Terminated"), false);
    return true;
  }
  set_vmd_motion(importer, target, motion, factor);
  return true;
}

}  // namespace

void vmd_importer::do_import(qzsdk::scene_interface* scene, qzsdk::stream_interface* file,
                             qzsdk::text_stream_interface* text, void*) {
  run_import_call(scene, [&] {
    model_root = find_model_root(scene);
    if (!model_root) {
      scene->show_message_box(localised_text(scene, "This is not Ormo scene"), false);
      return;
    }
    dump_only = dump_mode_requested(scene);
    max_frame = 0;
    scale_factor = read_scale_record(*model_root).value_or(default_scale_factor);
    const float factor = scale_factor;
    create_adjust_table(scene, model_root);

    file->reset(0);
    file->seek(0);
    switch (kind_of(file->get_file_path())) {
      case motion_file::vmd:
        if (import_vmd(*this, scene, file, factor)) {
          const char* key = max_frame != 0 ? "Finished load motion" : "No motion to this scene";
          scene->show_message_box(localised_text(scene, key), false);
        }
        break;
      case motion_file::vpd:
        import_vpd(*this, scene, text, factor);
        break;
      case motion_file::none:
        break;
    }
  });
}
