// Every reference the scene hands out is counted, and every kavri_interface reached from a shape or a record
// is the one host.
#include <gtest/gtest.h>

#include "host/scene.h"
#include "qzsdk/scene_interface.h"
#include "tests/support/host_fixture.h"
#include "tests/support/scene_builder.h"

namespace {

using qzsdk::ref_ptr;

class references : public host_test {};

// The inner block takes one interface of many kinds, each held by a ref_ptr that gives its
// reference back when the block ends. The ledger must be open inside the block and balanced after
// it.
TEST_F(references, EverySceneReferenceGoesBackThroughRefPtr) {
  kavri_test::scene_builder b(h);
  qzsdk::scene_interface* scene = h.scene();
  qzsdk::part_class* bone = scene->create_bone_joint({0, 0, 0}, 10, 0, {0, 0, 0}, "bone");
  qzsdk::part_class* ball = scene->create_ball_joint({0, 0, 0}, 10, "ball");
  qzsdk::shape_class* morph = scene->create_morph_joint("morph");
  auto& kind = b.joint_kind_part(3, "kind", {}, {});
  const qz::uuid_class key{9, 9, 9, 9};
  {
    ref_ptr<qzsdk::kavri_interface> host(bone->get_kavri_interface());
    host->message("through a shape");
    ref_ptr<qzsdk::scene_interface> again(host->get_scene());
    EXPECT_EQ(again.get(), scene);
    // Neither application pointer is held or released, and the ledger still balances below, so
    // this getter hands out no counted reference.
    EXPECT_EQ(host->get_application(), h.host_interface()->get_application());
    ref_ptr<qzsdk::motion_interface> motion(bone->get_motion());
    motion->create_point(0);
    ref_ptr<qzsdk::motion_point_interface> point(motion->get_point(0));
    ref_ptr<qzsdk::bone_joint_interface> bj(scene->get_bone_joint(bone));
    ref_ptr<qzsdk::ball_joint_interface> balls(ball->get_ball_joint());
    ref_ptr<qzsdk::morph_joint_interface> morphs(morph->get_morph_joint());
    ref_ptr<qzsdk::joint_kind_interface> kinds(kind.self->get_joint_kind_3_interface());
    ref_ptr<qzsdk::update_interface> update(bone->begin_update());
    update->end_update();
    ref_ptr<qzsdk::stream_interface> record(bone->create_attribute_stream(key, key, key, key));
    ref_ptr<qzsdk::scene_interface> of_record(record->get_scene());
    ref_ptr<qzsdk::stream_interface> marker(scene->create_attribute_stream(key));
    ref_ptr<qzsdk::animation_settings_interface> settings(scene->get_animation_settings());
    settings->set_frame_rate(60);
    // Checked while the holders are alive. Without it, a ledger that counted nothing would also
    // pass the balance check after the block.
    EXPECT_FALSE(h.references().balanced());
  }
  EXPECT_TRUE(ledger_balanced(h));
  ASSERT_FALSE(h.messages().empty());
  EXPECT_EQ(h.messages().back().text, "through a shape");
  // The message went through an interface obtained from a bone, so the host files it under the
  // shape channel.
  EXPECT_EQ(h.messages().back().via, kavri::channel::shape);
  EXPECT_EQ(kavri::scene_of(h).frame_rate, 60);
  EXPECT_EQ(h.gate().aux_calls(), 0u);

  // One that is not given back shows by its kind.
  qzsdk::motion_interface* leaked = ball->get_motion();
  // The count runs 1 after get_motion, 0 after the first Release and -1 after the second. Both 1
  // and -1 are unbalanced, so a surplus Release shows as well as a missing one.
  EXPECT_FALSE(h.references().balanced());
  EXPECT_NE(h.references().report().find("motion"), std::string::npos) << h.references().report();
  leaked->Release();
  leaked->Release();
  EXPECT_FALSE(h.references().balanced());  // released twice
}

TEST_F(references, ANonNullAuxArgumentIsCounted) {
  int token = 0;
  // A non-null pointer is enough to be counted, whatever it points to, and the gate also records
  // which operation received it.
  h.scene()->get_root_shape()->get_type(&token);
  EXPECT_EQ(h.gate().aux_calls(), 1u);
  EXPECT_EQ(h.gate().aux_operations(), std::vector<std::string>{"shape_class::get_type"});
}

}  // namespace
