#pragma once
// The model importer: reads PMD and PMX files and builds them in the scene, or prints them as text.
#include <string>

#include "plugin/importer_base.h"
#include "qzsdk/importer_interface.h"

namespace qzsdk {
class plugin_peer_interface;
}

// The model importer's options, kept in the importer object from one import to the next.
struct Datas {
  // Directory of the imported file with its trailing separator; put in front of every texture file name.
  std::string model_directory;
  bool dump_only = false;
  bool use_alternative_bone_joint = false;
  // The options dialog has no item for it: always false.
  bool use_english_names = false;
  bool make_vertex_morph_joints = true;
  bool create_morph_shapes = false;
  // The installed peers (borrowed, never released), or null.
  qzsdk::plugin_peer_interface* vertices_morph_base_plugin = nullptr;
  qzsdk::plugin_peer_interface* vertices_morph_joint_plugin = nullptr;
  qzsdk::plugin_peer_interface* follow_joint_plugin = nullptr;
};

class ormo_importer : public ref_counted<qzsdk::importer_interface> {
 public:
  ~ormo_importer() override = default;
  int get_kavri_version() override;
  QZSDK_VALUE_OVERRIDE_NO_AUX(qz::uuid_class, get_uuid);
  int get_number_of_file_extensions() override;
  const char* get_file_extension(int index) override;
  const char* get_file_extension_description(int index) override;
  bool accepts_text_stream() override;
  void do_import(qzsdk::scene_interface* scene, qzsdk::stream_interface* file, qzsdk::text_stream_interface* text,
                 void* aux) override;

  Datas datas;
};
