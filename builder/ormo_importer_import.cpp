// The model importer's import call: options, format test, read, then a dump or a build.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "formats/pmd/pmd_model.h"
#include "formats/pmx/pmx_model.h"
#include "plugin/dump_mode.h"
#include "plugin/identifiers.h"
#include "plugin/import_guard.h"
#include "plugin/localised_text.h"
#include "plugin/ormo_importer.h"
#include "plugin/scale_factor.h"
#include "qzsdk/scene_interface.h"
#include "qzsdk/stream_interface.h"
#include "qzsdk/unknown_interface.h"

namespace {

constexpr const char* invalid_scale_text = "Invalid scale factor";

// The options dialog; it always opens on the same fixed values, never on the last answers. False when the
// import is to end: the user cancelled, or the scale factor cannot scale anything (0 or not finite).
bool ask_options(qzsdk::scene_interface* scene, Datas& datas, bool alternative_bone_joint_offered) {
  qzsdk::ref_ptr<qzsdk::dialog_interface> dialog(scene->create_plugin_dialog(ormo_importer_uuid));
  dialog->set_title(localised_text(scene, "product_name"));

  int alternative_item = 0;
  if (alternative_bone_joint_offered) {
    alternative_item = dialog->append_bool_item(localised_text(scene, "Use alternative bone joint"), 0, 0, 0, 0);
    dialog->set_default_bool(alternative_item, true);
    dialog->set_bool_value(alternative_item, true);
  }
  const bool morph_joints_offered = datas.vertices_morph_base_plugin && datas.vertices_morph_joint_plugin;
  int morph_item = 0;
  if (morph_joints_offered) {
    morph_item =
        dialog->append_selection_item(localised_text(scene, "Vertices Morph/Create/crate shape/Non"), 0, 0, 0, 0);
    dialog->set_default_selection(morph_item, 0);
    dialog->set_selection_value(morph_item, 0);
  } else {
    morph_item = dialog->append_bool_item(localised_text(scene, "Create Morph shape"), 0, 0, 0, 0);
    dialog->set_default_bool(morph_item, true);
    dialog->set_bool_value(morph_item, true);
  }
  const int scale_item = dialog->append_float_item(localised_text(scene, "Scale factor"), 0, 0, 0, 0);
  dialog->set_default_float(scale_item, default_scale_factor);
  dialog->set_float_value(scale_item, default_scale_factor);
  dialog->set_default_button(0);
  dialog->set_reset_button(0);
  if (!dialog->ask()) return false;

  datas.use_alternative_bone_joint = alternative_bone_joint_offered && dialog->get_bool_value(alternative_item);
  datas.use_english_names = false;
  if (morph_joints_offered) {
    const int choice = dialog->get_selection_value(morph_item);
    datas.make_vertex_morph_joints = choice == 0;
    datas.create_morph_shapes = choice == 1;
  } else {
    datas.create_morph_shapes = dialog->get_bool_value(morph_item);
    datas.make_vertex_morph_joints = false;
  }
  // Negative factors are used as typed (they mirror the model); 0 and non-finite ones would collapse it.
  const float scale = dialog->get_float_value(scale_item);
  if (scale == 0.0f || !std::isfinite(scale)) {
    scene->message(invalid_scale_text);
    return false;
  }
  scale_factor = scale;
  return true;
}

// The path cut after its last separator, a backslash or a slash; a bare file name has no directory.
std::string directory_of(const char* path) {
  if (!path) return {};
  const std::string text(path);
  const std::size_t cut = text.find_last_of("\\/");
  return cut == std::string::npos ? std::string() : text.substr(0, cut + 1);
}

enum class model_format { none, pmd, pmx };

// Reads the magic: "Pmd" or "PMX ". A file too short for it is no model; nothing is read past its end.
model_format read_format(qzsdk::stream_interface* file) {
  std::uint8_t magic[4] = {0, 0, 0, 0};
  for (int i = 0; i < 3; ++i) {
    if (file->is_end()) return model_format::none;
    file->read_byte(magic[i]);
  }
  if (std::memcmp(magic, "Pmd", 3) == 0) return model_format::pmd;
  if (file->is_end()) return model_format::none;
  file->read_byte(magic[3]);
  return std::memcmp(magic, "PMX ", 4) == 0 ? model_format::pmx : model_format::none;
}

// The reader's text goes to the message window as it is. Only a PMD file with data after its last known
// section is built after a text: it was read whole. A dump shows what was read in every case.
template <class Model>
void dump_or_build(qzsdk::scene_interface* scene, Model& model, const char* error, bool buildable_after_error,
                   Datas& datas) {
  if (error) scene->message(error);
  if (datas.dump_only) {
    const bool simple = scene->show_message_box(localised_text(scene, "simple?"), true);
    model.Print(scene, simple);
    return;
  }
  if (error && !buildable_after_error) return;
  model.create(scene, datas);
}

}  // namespace

void ormo_importer::do_import(qzsdk::scene_interface* scene, qzsdk::stream_interface* file,
                              qzsdk::text_stream_interface*, void*) {
  run_import_call(scene, [&] {
    // The alternative bone joint plug-in only decides whether the dialog offers its item.
    const bool alternative_bone_joint_offered = scene->find_plugin(alternative_bone_joint_uuid) != nullptr;
    datas.vertices_morph_base_plugin = scene->find_plugin(vertices_morph_base_uuid);
    datas.vertices_morph_joint_plugin = scene->find_plugin(vertices_morph_joint_uuid);
    datas.follow_joint_plugin = scene->find_plugin(follow_joint_uuid);

    datas.dump_only = dump_mode_requested(scene);
    if (!datas.dump_only && !ask_options(scene, datas, alternative_bone_joint_offered)) return;

    file->reset(0);
    datas.model_directory = directory_of(file->get_file_path());

    switch (read_format(file)) {
      case model_format::pmd: {
        pmd::PmdModel model;
        const char* error = model.Load(file);
        dump_or_build(scene, model, error, error == pmd::unknown_data_text, datas);
        break;
      }
      case model_format::pmx: {
        pmx::PmxModel model;
        const char* error = model.Read(file);
        dump_or_build(scene, model, error, false, datas);
        break;
      }
      case model_format::none:
        scene->message(localised_text(scene, "Imvalid Model File"));
        break;
    }
  });
}
