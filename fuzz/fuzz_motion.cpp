// The whole motion import on arbitrary bytes, onto a small model in the stand-in scene: the VMD road (read,
// dump or dialog, every keyframe writer, the camera) or the VPD road (the pose text). The first byte chooses the
// road and the scene: bit 0 the pose road, bit 1 the adjusted rig, bit 2 Append, bit 3 sequence mode, bits 4-5
// the scene's frame rate, bit 6 dump mode; the rest is the file. No input may throw out of the import call,
// misuse a host object or leave a reference unreleased.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/scene.h"
#include "plugin/vmd_importer.h"
#include "qzsdk/shape.h"

namespace {

// An English host: every text is its key, so the parts are named by the keys the importer looks for.
void build_model(kavri::scene& scene, bool adjusted_rig) {
  using kind = kavri::scene::kind;
  kavri::shape_node& model = scene.add_shape(kind::part, qzsdk::part_type::plain, "model", scene.root());
  kavri::shape_node& center = scene.add_shape(kind::part, qzsdk::part_type::bone, "center", model);
  kavri::shape_node& upper = scene.add_shape(kind::part, qzsdk::part_type::bone, "upper_body", center);
  scene.add_shape(kind::part, qzsdk::part_type::bone, "head", upper);
  kavri::shape_node& leg = scene.add_shape(kind::part, qzsdk::part_type::bone, "leg_L", center);
  scene.add_shape(kind::part, qzsdk::part_type::ball, "knee_L", leg);
  if (adjusted_rig) scene.add_shape(kind::part, qzsdk::part_type::bone, "lower_bodyR", center);
  scene.add_shape(kind::part, qzsdk::part_type::morph, "smile", model);
  scene.add_shape(kind::mesh, -1, "body", model);
}

void import_once(std::uint8_t choice, const std::uint8_t* data, std::size_t size) {
  static constexpr int rates[] = {30, 60, 24, 150};
  kavri::host_options options;
  options.language = 1033;
  options.journal_capacity = 0;
  const bool dump = choice & 0x40;
  options.key_states[0x802] = options.key_states[0x804] = dump;
  kavri::host host(options);
  kavri::scene& scene = kavri::scene_of(host);
  build_model(scene, choice & 2);
  scene.sequence_mode = choice & 8;
  const int rate = rates[(choice >> 4) & 3];
  scene.frame_rate = rate;
  std::vector<kavri::dialog_override> answers{{std::string("Motion/New/Append"), (choice & 4) ? 1 : 0}};
  if (rate != 30 && rate != 60)
    answers.push_back({std::string("Frame Rate/30/60/120"), static_cast<int>(size % 4)});
  host.script_dialog(kavri::dialog_answer::accept(answers));
  host.script_yes_no(size % 2 == 0);
  {
    qzsdk::ref_ptr<vmd_importer> importer(new vmd_importer(false));
    importer->AddRef();
    try {
      host.run_import(*importer, std::vector<std::uint8_t>(data, data + size),
                      (choice & 1) ? "/fuzz/pose.vpd" : "/fuzz/motion.vmd");
    } catch (const std::exception&) {
      __builtin_trap();
    }
  }
  if (!host.references().balanced() || !host.protocol_errors().empty()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  import_once(data[0], data + 1, size - 1);
  return 0;
}
