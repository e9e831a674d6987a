#pragma once
// A motion import onto a hand-built model in the stand-in scene: an English host (every text is its key, so
// bone names are the keys themselves), a model part with a few joints, VMD bytes from the writer.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "host/scene.h"
#include "plugin/scale_factor.h"
#include "plugin/vmd_importer.h"
#include "tests/support/host_fixture.h"
#include "tests/support/scene_builder.h"
#include "tests/support/vmd_writer.h"

namespace motion_test {

using kavri::shape_node;

inline vmd::VmdBoneFrame bone_frame(qz::vec3 offset = {}, qzsdk::quaternion_class rotate = {}) {
  vmd::VmdBoneFrame f;
  f.offset = offset;
  f.rotate = rotate;
  return f;
}

inline std::vector<float> frames_of(const shape_node& part) {
  std::vector<float> out;
  for (const kavri::motion_key* k : part.motion->keys) out.push_back(k->frame);
  return out;
}

// Within tolerance, component by component: for values worked out by hand that the host's float matrices
// round a little.
inline ::testing::AssertionResult near(const qzsdk::quaternion_class& got, const qzsdk::quaternion_class& want,
                                       float tolerance = 1e-6f) {
  if (std::fabs(got.w - want.w) <= tolerance && std::fabs(got.x - want.x) <= tolerance &&
      std::fabs(got.y - want.y) <= tolerance && std::fabs(got.z - want.z) <= tolerance)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << got.w << ", " << got.x << ", " << got.y << ", " << got.z
                                       << ") is not (" << want.w << ", " << want.x << ", " << want.y << ", "
                                       << want.z << ")";
}
inline ::testing::AssertionResult near(const qz::vec3& got, const qz::vec3& want, float tolerance = 1e-3f) {
  if (std::fabs(got.x - want.x) <= tolerance && std::fabs(got.y - want.y) <= tolerance &&
      std::fabs(got.z - want.z) <= tolerance)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << got.x << ", " << got.y << ", " << got.z << ") is not (" << want.x
                                       << ", " << want.y << ", " << want.z << ")";
}

class motion_import : public ::testing::Test {
 protected:
  motion_import() {
    scale_factor = default_scale_factor;
    importer->AddRef();
  }
  ~motion_import() override { scale_factor = default_scale_factor; }

  kavri::scene& scene() { return kavri::scene_of(h); }

  // A model part under the root with a "center" bone joint; further joints hang under center.
  shape_node& model(const std::string& name = "model") {
    shape_node& m = b.part(name);
    center = &b.bone_joint("center", {0, 10, 0}, &m);
    return m;
  }

  vmd_writer::File file(const std::string& model_name = "model") {
    vmd_writer::File f;
    f.model_name = model_name;
    return f;
  }

  // Imports the file with the dialog answered OK and the overrides given.
  void run(const vmd_writer::File& f, std::vector<kavri::dialog_override> answers = {},
           const std::string& path = "/motions/dance.vmd") {
    h.script_dialog(kavri::dialog_answer::accept(std::move(answers)));
    run_as_is(vmd_writer::write(f), path);
  }
  void run_as_is(std::vector<std::uint8_t> bytes, const std::string& path = "/motions/dance.vmd") {
    h.run_import(*importer, std::move(bytes), path);
  }

  std::vector<std::string> box_texts() const {
    std::vector<std::string> out;
    for (const kavri::message_box& box : h.boxes()) out.push_back(box.text);
    return out;
  }

  kavri::host h{test_options(1033)};
  kavri_test::scene_builder b{h};
  qzsdk::ref_ptr<vmd_importer> importer{new vmd_importer(false)};
  shape_node* center = nullptr;
};

}  // namespace motion_test
