#pragma once
// The motion importer: applies VMD motions and VPD poses to a model in the scene, or prints a VMD file.
#include <cstdint>
#include <map>
#include <string>

#include "plugin/importer_base.h"
#include "qz/vec.h"
#include "qzsdk/importer_interface.h"
#include "qzsdk/quaternion.h"

namespace qzsdk {
class part_class;
class shape_class;
}  // namespace qzsdk
namespace vmd {
struct VmdCameraFrame;
}  // namespace vmd

class vmd_importer : public ref_counted<qzsdk::importer_interface> {
 public:
  // One entry of the rig adjustment table: the rotation goes in front of a key's rotation, the offset is added
  // to its host position (host units).
  struct rig_values {
    qzsdk::quaternion_class rotation{1.0f, 0.0f, 0.0f, 0.0f};
    qz::vec3 offset{0.0f, 0.0f, 0.0f};
  };

  // vpd_first: the scene carried the VPD marker when the host made this object, so "vpd" is offered first.
  explicit vmd_importer(bool vpd_first_) : vpd_first(vpd_first_) {}
  ~vmd_importer() override = default;
  int get_kavri_version() override;
  QZSDK_VALUE_OVERRIDE_NO_AUX(qz::uuid_class, get_uuid);
  int get_number_of_file_extensions() override;
  const char* get_file_extension(int index) override;
  const char* get_file_extension_description(int index) override;
  bool accepts_text_stream() override;
  void do_import(qzsdk::scene_interface* scene, qzsdk::stream_interface* file, qzsdk::text_stream_interface* text,
                 void* aux) override;

  // The rig adjustment (motion/rig_adjustment.cpp): the table of a model with the adjusted rig, the product of
  // the conjugated adjust rotations of a part and all its ancestors, and a rotation re-expressed for the rig's
  // parent chain.
  void create_adjust_table(qzsdk::scene_interface* scene, qzsdk::part_class* root);
  qzsdk::quaternion_class get_reverse_adjust_rotation(qzsdk::shape_class* part) const;
  qzsdk::quaternion_class get_makehuman_type_rotaion(qzsdk::shape_class* part, qzsdk::quaternion_class q) const;

  // The camera keys (motion/camera_keys.cpp): written by position into the model's camera part, which is made
  // when the model has none, their lengths scaled by factor; and the search for that part at or below a shape
  // (through parts only).
  void set_ormo_camera_motion(qzsdk::scene_interface* scene,
                              const std::map<std::int32_t, vmd::VmdCameraFrame>& frames, float factor);
  qzsdk::part_class* get_camera_part(qzsdk::scene_interface* scene, qzsdk::shape_class& shape);

  // Rebinds the skin of every polygon mesh at or below the shape (motion/vpd_import.cpp).
  void setup_bind(qzsdk::shape_class* shape);

  // Set by every import before use.
  qzsdk::part_class* model_root = nullptr;
  bool dump_only = false;
  bool uses_adjust_table = false;
  std::map<std::string, rig_values> adjust_table;
  std::int32_t max_frame = 0;
  std::int32_t frame_rate_factor = 1;
  float sequence_offset = 1.0f;
  std::int32_t motion_mode = 0;
  // Fixed when the object is made; the only field that outlives an import.
  const bool vpd_first;
};
