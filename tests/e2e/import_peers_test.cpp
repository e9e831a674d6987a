// Model imports with every peer plug-in installed, through the built plug-in library: the world record, a body
// and a primitive record for every rigid body with a bone, constraints on the joints they find, alternative
// bone joint records on the ball joints and the IK plug-in's chain records; the ledger balances.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host/loader.h"
#include "host/peers.h"
#include "host/scene.h"
#include "plugin/identifiers.h"
#include "tests/support/host_fixture.h"
#include "tests/support/pmd_writer.h"
#include "tests/support/pmx_writer.h"

namespace {

class import_with_peers : public ::testing::Test {
 protected:
  import_with_peers() {
    kavri::host_options o = test_options();
    o.resources_dir = library.resources_dir();
    for (const kavri::known_peer& p : kavri::known_peers())
      o.installed_plugins.push_back(kavri::parse_uuid(p.identifier));
    h = std::make_unique<kavri::host>(o);
  }
  void run(std::vector<std::uint8_t> bytes, const std::string& path) {
    qzsdk::ref_ptr<qzsdk::importer_interface> importer = library.create_importer(0, h->host_interface());
    ASSERT_TRUE(importer);
    h->script_dialog(kavri::dialog_answer::accept());
    h->run_import(*importer, std::move(bytes), path);
  }
  kavri::scene& scene() { return kavri::scene_of(*h); }
  std::size_t shapes_with(const qz::uuid_class& key) {
    std::size_t n = 0;
    for (const kavri::shape_node* s : scene().shapes()) n += s->record(key) ? 1 : 0;
    return n;
  }

  kavri::plugin_library library{ORMO_PLUGIN_PATH};
  std::unique_ptr<kavri::host> h;
};

TEST_F(import_with_peers, a_pmd_model_builds_everything) {
  pmd::PmdModel m = pmd_writer::sample_model();
  m.constraints[0].position = m.bones[1].head_position;  // the constraint lies at a bone
  run(pmd_writer::write(m), "/m/sample.pmd");
  kavri::shape_node* root = scene().root().first_son;
  ASSERT_NE(root, nullptr);
  EXPECT_NE(root->record(kavri_bullet_uuid), nullptr);
  EXPECT_EQ(shapes_with(kavri_bullet_rigid_uuid), m.rigid_bodies.size());
  // Every body with a bone and the one constraint.
  EXPECT_EQ(shapes_with(kavri_bullet_modify_uuid), m.rigid_bodies.size() + 1);
  EXPECT_EQ(shapes_with(alternative_bone_joint_uuid), m.bones.size());
  EXPECT_EQ(shapes_with(ik_root_uuid), m.iks.size());
  EXPECT_TRUE(scene().ik().chains.empty());
  EXPECT_TRUE(ledger_balanced(*h));
}

TEST_F(import_with_peers, a_pmx_model_builds_everything) {
  pmx::PmxModel m = pmx_writer::sample_model(pmx_writer::setting(0, 2));
  for (pmx::PmxJoint& j : m.joints) {  // each joint named after a bone, at its head
    j.name = m.bones[1].name;
    j.param.position = m.bones[1].pos;
  }
  run(pmx_writer::write(m), "/m/sample.pmx");
  kavri::shape_node* root = scene().root().first_son;
  ASSERT_NE(root, nullptr);
  EXPECT_NE(root->record(kavri_bullet_uuid), nullptr);
  std::size_t with_bone = 0;
  for (const pmx::PmxRigidBody& b : m.rigid_bodies) with_bone += b.target_bone >= 0 ? 1 : 0;
  EXPECT_GE(shapes_with(kavri_bullet_rigid_uuid), with_bone);
  // The bone's joint, not the anchor named like it.
  const kavri::shape_node* bone = nullptr;
  for (const kavri::shape_node* s : scene().shapes())
    if (s->name == m.bones[1].name && s->record(alternative_bone_joint_uuid)) bone = s;
  ASSERT_NE(bone, nullptr);
  EXPECT_NE(bone->record(kavri_bullet_modify_uuid), nullptr);
  EXPECT_EQ(shapes_with(ik_uuid), 2u) << "the end and the data record";
  EXPECT_EQ(shapes_with(alternative_bone_joint_uuid), m.bones.size());
  EXPECT_TRUE(ledger_balanced(*h));
}

}  // namespace
