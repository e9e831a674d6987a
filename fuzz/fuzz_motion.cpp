// The whole motion import on arbitrary bytes, onto a small model in the stand-in scene: the VMD road (read,
// dump or dialog, every keyframe writer, the camera) or the VPD road (the pose text). The first byte chooses the
// road and the scene: bit 0 the pose road, bit 1 the adjusted rig, bit 2 Append, bit 3 sequence mode, bits 4-5
// the scene's frame rate, bit 6 dump mode, bit 7 an upper and lower body of ball joints in place of bone joints.
// Some parts hold keys already, some of them selected; the model holds the scale it was built with (but in dump
// mode, so that a model without one is met too). Then may come one failing host call
// (fuzz/host_fault.h); the rest is the file. No input may throw out of the import call, misuse a host object or
// leave a reference unreleased, and the import ends with the box of its road.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/host_fault.h"
#include "host/host.h"
#include "host/scene.h"
#include "plugin/identifiers.h"
#include "plugin/vmd_importer.h"
#include "qzsdk/shape.h"
#include "tests/support/scene_builder.h"

namespace {

// An English host: every text is its key, so the parts are named by the keys the importer looks for.
void build_model(kavri::host& host, bool adjusted_rig, bool ball_body, bool scale_record) {
  kavri_test::scene_builder b(host);
  kavri::shape_node& model = b.part("model");
  if (scale_record)
    b.record(model, ormo_importer_uuid, {ormo_importer_uuid}, [](kavri_test::record_writer& w) { w.real(12.5f); });
  kavri::shape_node& center = b.bone_joint("center", {0, 10, 0}, &model);
  kavri::shape_node& upper = ball_body ? b.ball_joint("upper_body", {0, 12, 0}, &center)
                                       : b.bone_joint("upper_body", {0, 12, 0}, &center);
  b.bone_joint("head", {0, 15, 0}, &upper);
  kavri::shape_node& leg = b.bone_joint("leg_L", {1, 9, 0}, &center);
  b.ball_joint("knee_L", {1, 5, 0}, &leg);
  if (adjusted_rig) {
    if (ball_body)
      b.ball_joint("lower_bodyR", {0, 11, 0}, &center);
    else
      b.bone_joint("lower_bodyR", {0, 11, 0}, &center);
  }
  kavri::shape_node& smile = b.part("smile", &model, qzsdk::part_type::morph);
  kavri::shape_node& body = b.mesh("body", {{0, 10, 0}, {0, 12, 0}, {1, 9, 0}}, {{0, 1, 2}}, &model);
  b.bind(body, 0, center, 1);
  // Keys already there: Append goes after them, New clears them, a pose in sequence mode sets the selected.
  b.key(center, 0);
  b.key(center, 10, true);
  b.key(center, 20);
  b.key(upper, 0, true);
  b.key(upper, 15);
  b.key(smile, 0);
  b.key(smile, 5, true);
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
  build_model(host, choice & 2, choice & 0x80, !dump);
  scene.sequence_mode = choice & 8;
  const int rate = rates[(choice >> 4) & 3];
  scene.frame_rate = rate;
  fuzz_fault::script(host, fuzz_fault::take(data, size));
  std::vector<kavri::dialog_override> answers{{std::string("Motion/New/Append"), (choice & 4) ? 1 : 0}};
  if (rate != 30 && rate != 60)
    answers.push_back({std::string("Frame Rate/30/60/120"), static_cast<int>(size % 4)});
  host.script_dialog(kavri::dialog_answer::accept(answers));
  host.script_yes_no(size % 2 == 0);
  const bool pose = choice & 1;
  bool returned = false;
  {
    qzsdk::ref_ptr<vmd_importer> importer(new vmd_importer(false));
    importer->AddRef();
    returned = fuzz_fault::run(host, [&] {
      // The input's bytes where they lie, as a mapped file's: the input outlives the call.
      host.run_import(*importer, {data, size}, std::shared_ptr<const void>(data, [](const void*) {}),
                      pose ? "/fuzz/pose.vpd" : "/fuzz/motion.vmd");
    });
  }
  fuzz_fault::check_host(host);
  if (!returned) return;

  const kavri::fault* f = fuzz_fault::scripted(host);
  const std::string_view last_box = host.boxes().empty() ? std::string_view() : host.boxes().back().text;
  if (!pose && !host.dialogs().empty()) {
    // The tracks were written: a failure while writing them ends them as a cancel does, and the import still
    // closes with its box.
    if (fuzz_fault::hit(f, "progress_interface::step")) {
      bool cancelled = false;
      for (const std::string& m : host.message_texts()) cancelled = cancelled || m == "canceled";
      if (!cancelled) __builtin_trap();
    }
    if (last_box != "Finished load motion" && last_box != "No motion to this scene") __builtin_trap();
  }
  // A pose text that fails while its blocks are read ends in the box of its data error.
  if (pose && fuzz_fault::hit(f, "text_stream_interface::read_line") &&
      f->action != kavri::fault_action::give_null) {
    if (last_box != "VPD header Error" && last_box.rfind("VPD data error at Bone", 0) != 0) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  import_once(data[0], data + 1, size - 1);
  return 0;
}
