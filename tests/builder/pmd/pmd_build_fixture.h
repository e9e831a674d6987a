/*
 * Makes small PMD models in code, builds them on a test host and gives the tests access to the
 * resulting scene. The free helpers each fill one record, and model() joins them into a minimal
 * model that a test alters before calling build(). SetUp turns both kinds of morph output off, so
 * a test sets the options it needs in the shared build data first. After the build, scene nodes
 * are looked up by path and messages are read from the same host.
 */
#pragma once
// The fixture of the PMD build tests: a Japanese host with the vertices morph plug-ins, a scale factor of 2 so
// that host positions are exact, and small records filled in code.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "formats/pmd/pmd_model.h"
#include "host/peers.h"
#include "plugin/identifiers.h"
#include "plugin/ormo_importer.h"
#include "plugin/scale_factor.h"
#include "tests/builder/common/builder_test_support.h"

namespace pmd_build_test {

using namespace builder_test;

inline kavri::host_options with_morph_plugins() {
  kavri::host_options o = test_options();
  o.installed_plugins = {vertices_morph_base_uuid, vertices_morph_joint_uuid};
  return o;
}

inline pmd::PmdVertex vertex(qz::vec3 position, std::uint16_t b0 = 0, std::uint16_t b1 = 0,
                             std::uint8_t weight = 100) {
  pmd::PmdVertex v;
  v.position = position;
  // Division by 8 is exact for the small whole coordinates used here, so UVs can be compared with
  // plain equality.
  v.uv[0] = position.x / 8;
  v.uv[1] = position.y / 8;
  v.skinned_bone[0] = b0;
  v.skinned_bone[1] = b1;
  v.weight = weight;
  return v;
}

inline pmd::PmdBone bone(std::string name, std::uint16_t parent, qz::vec3 head, std::uint16_t tail = 0) {
  pmd::PmdBone b;
  b.name = std::move(name);
  // Built from the stored name, since the argument has already been moved from.
  b.e_name = b.name + "_en";
  b.parent_bone = parent;
  // The default of 0 stands for no tail, so bone 0 can never be a tail.
  b.tail_bone = tail;
  b.head_position = head;
  return b;
}

inline pmd::PmdMaterial material(std::uint32_t index_count) {
  pmd::PmdMaterial m;
  m.diffuse = {0.5f, 0.5f, 0.5f};
  m.alpha = 1;
  m.index_count = index_count;
  return m;
}

// A model named "model": vertex i at (i, 2i, 3i), `faces` triangles over vertices 0, 1, 2 (or 0 0 0 when
// there are fewer), and one bone at the origin.
inline pmd::PmdModel model(int vertices, int faces) {
  pmd::PmdModel m;
  m.header.name = "model";
  m.header.e_name = "model_en";
  for (int i = 0; i < vertices; ++i) {
    const float f = static_cast<float>(i);
    m.vertices.push_back(vertex({f, 2 * f, 3 * f}));
  }
  for (int t = 0; t < faces; ++t) {
    const bool three = vertices >= 3;
    m.face_indices.insert(m.face_indices.end(), {0, static_cast<std::uint16_t>(three ? 1 : 0),
                                                 static_cast<std::uint16_t>(three ? 2 : 0)});
  }
  m.bones.push_back(bone("base", 0xFFFF, {0, 0, 0}));
  return m;
}

class pmd_build : public ::testing::Test {
 protected:
  void SetUp() override {
    datas.make_vertex_morph_joints = false;
    datas.create_morph_shapes = false;
    datas.model_directory = "/models/m/";
    datas.vertices_morph_base_plugin = h.peer(vertices_morph_base_uuid);
    datas.vertices_morph_joint_plugin = h.peer(vertices_morph_joint_uuid);
  }

  void build(pmd::PmdModel& m) { m.create(h.scene(), datas); }

  kavri::shape_node& at(std::string_view path) {
    kavri::shape_node* s = scene.find(path);
    // Throws with the path instead of returning null, so a wrong path fails the test with a
    // readable reason and callers can dereference freely.
    if (!s) throw std::runtime_error("no shape at " + std::string(path));
    return *s;
  }
  std::vector<std::string> son_names(std::string_view path) {
    std::vector<std::string> names;
    for (const kavri::shape_node* s : at(path).sons()) names.push_back(s->name);
    return names;
  }
  std::vector<std::string> messages() const { return h.message_texts(); }

  scoped_scale_factor scale_for_the_test{2.0f};
  kavri::host h{with_morph_plugins()};
  // Refers into the host, so it has to be declared after it.
  kavri::scene& scene = kavri::scene_of(h);
  Datas datas;
};

}  // namespace pmd_build_test
