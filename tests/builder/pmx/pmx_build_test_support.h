#pragma once
// Records for the PMX builder tests, made in memory (the reader has its own tests), and a fixture with one
// Japanese host, the options record and the scale factor reset for every test.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "formats/pmx/pmx_model.h"
#include "host/scene.h"
#include "plugin/ormo_importer.h"
#include "plugin/scale_factor.h"
#include "tests/builder/common/builder_test_support.h"
#include "tests/support/host_fixture.h"

namespace pmx_test {

inline pmx::PmxVertex vertex(qz::vec3 pos, float u = 0, float v = 0) {
  pmx::PmxVertex x;
  x.pos = pos;
  x.uv[0] = u;
  x.uv[1] = v;
  x.skinning_type = 0;
  x.bone_index = {0};
  return x;
}

// A bone with a tail offset (son_target_index -1), visible unless told otherwise.
inline pmx::PmxBone bone(std::string name, qz::vec3 pos, std::int32_t parent, qz::vec3 tail = {0, 1, 0},
                         std::uint16_t flag = 0x0008) {
  pmx::PmxBone b;
  b.name = std::move(name);
  b.pos = pos;
  b.parent = parent;
  b.flag = flag;
  b.son_direction = tail;
  b.son_target_index = -1;
  return b;
}

inline pmx::PmxMorph vertex_morph(std::string name, std::vector<std::pair<std::int32_t, qz::vec3>> offsets) {
  pmx::PmxMorph m;
  m.name = std::move(name);
  m.type = 1;
  for (const auto& [index, offset] : offsets) {
    pmx::PmxMorphVertexOffset o;
    o.vertex_index = index;
    o.offset = offset;
    m.vertex_offsets.push_back(o);
  }
  m.offset_number = static_cast<std::int32_t>(m.vertex_offsets.size());
  return m;
}

inline pmx::PmxMaterial material(std::string name, std::int32_t face_index_count) {
  pmx::PmxMaterial m;
  m.name = std::move(name);
  m.alpha = 1;
  m.texture_index = -1;
  m.sphere_index = -1;
  m.face_index_count = face_index_count;
  return m;
}

// A model named "model" with one triangle over three vertices bound to bone 0 and no bones.
inline pmx::PmxModel triangle_model() {
  pmx::PmxModel m;
  m.version = 2.0f;
  m.meshs.name = "model";
  m.meshs.e_name = "model_e";
  m.meshs.vertices = {vertex({0, 0, 0}), vertex({1, 0, 0}), vertex({0, 1, 0})};
  m.meshs.indices = {0, 1, 2};
  return m;
}

class build_test : public ::testing::Test {
 protected:
  build_test() { scale_factor = default_scale_factor; }
  ~build_test() override { scale_factor = default_scale_factor; }

  kavri::scene& scene() { return kavri::scene_of(h); }
  qzsdk::scene_interface* sdk() { return h.scene(); }
  kavri::shape_node& node(qzsdk::shape_class* shape) { return scene().node_of(shape); }
  // Options as a dialog answered with its defaults leaves them, morph joints off.
  static Datas plain_options() {
    Datas d;
    d.make_vertex_morph_joints = false;
    d.create_morph_shapes = false;
    return d;
  }
  std::string text(const char* key) const { return h.localise(key); }

  kavri::host h{test_options()};
};

}  // namespace pmx_test
