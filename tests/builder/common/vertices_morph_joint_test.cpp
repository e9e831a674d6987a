// Vertex-morph joints: their place beside one another, their state, their offset record and the link to the
// base mesh.
#include "builder/vertices_morph_joint.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/peers.h"
#include "plugin/identifiers.h"
#include "tests/builder/common/builder_test_support.h"

namespace {

using namespace builder_test;

// Creates vertex-morph joints on a host with the morph base and joint plug-ins installed, and
// checks the scene nodes they leave behind. The fixture adds a plain mesh as the base; joint()
// then makes one joint from offsets and returns its node. Where a joint lands depends on the
// active shape and on the not_first argument, so the order of creation within a test matters.
// Failures are injected through the host's gate and judged by the ledger.
kavri::host_options with_morph_plugins() {
  kavri::host_options o = test_options();
  o.installed_plugins = {vertices_morph_base_uuid, vertices_morph_joint_uuid};
  return o;
}

class vertices_morph_joint_test : public ::testing::Test {
 protected:
  // Declaration order matters here: the scene is taken from h, and the base mesh is added to that
  // scene.
  kavri::host h{with_morph_plugins()};
  kavri::scene& scene = kavri::scene_of(h);
  qzsdk::polygon_mesh_class* base = add_mesh(h, "mesh");

  kavri::shape_node& joint(std::string name, vertex_morph_offsets offsets, bool not_first) {
    return scene.node_of(create_vertices_morph_joint(h.scene(), *base, offsets, name, not_first));
  }
};

TEST_F(vertices_morph_joint_test, joints_go_in_order_into_the_morph_part_beside_one_another) {
  // Has to run before the joints: it makes the part active, and the first joint goes into whatever
  // is active. It also registers the mesh with the base plug-in.
  qzsdk::part_class* morph_part =
      prepare_vertices_morph_joints(h.scene(), *base, *h.peer(vertices_morph_base_uuid));
  kavri::shape_node& part = scene.node_of(morph_part);
  EXPECT_EQ(part.name, h.localise("Morph"));
  EXPECT_EQ(part.dad, &scene.root());
  EXPECT_EQ(scene.active(), std::vector<kavri::shape_node*>{&part});
  EXPECT_EQ(h.peer(vertices_morph_base_uuid)->morph_bases(), std::vector<qzsdk::polygon_mesh_class*>{base});

  kavri::shape_node& first = joint("smile", {}, false);
  kavri::shape_node& second = joint("blink", {}, true);
  kavri::shape_node& third = joint("angry", {}, true);
  // Each later joint was made inside the active one before, then moved out and down to the end.
  EXPECT_EQ(part.sons(), (std::vector<kavri::shape_node*>{&first, &second, &third}));
  EXPECT_EQ(scene.active(), std::vector<kavri::shape_node*>{&third});
  EXPECT_EQ(scene.creating_depth, 0);
  EXPECT_TRUE(ledger_balanced(h));
}

TEST_F(vertices_morph_joint_test, a_first_joint_is_never_moved_and_a_flagged_active_shape_keeps_the_joint) {
  kavri::shape_node& holder =
      scene.add_shape(kavri::scene::kind::part, qzsdk::part_type::plain, "holder", scene.root());
  // Puts the holder in the place the morph part has in the test above, so the first joint should
  // land in it.
  holder.self->make_active();
  kavri::shape_node& first = joint("a", {}, false);
  EXPECT_EQ(first.dad, &holder);

  first.shape_flag = true;  // a flagged active shape keeps the next joint inside it
  // Without the flag, passing true would move this joint out to stand beside the first.
  kavri::shape_node& inside = joint("b", {}, true);
  EXPECT_EQ(inside.dad, &first);
}

TEST_F(vertices_morph_joint_test, the_record_holds_version_count_and_offsets_and_the_joint_starts_at_zero) {
  kavri::shape_node& empty = joint("none", {}, false);
  kavri::shape_node& full = joint("two", {{3, {0.1f, 0, -0.2f}}, {7, {0, 0.5f, 0}}}, true);

  const kavri::attribute_record* record = empty.record(vertices_morph_joint_uuid);
  ASSERT_NE(record, nullptr);
  // A joint without offsets still gets a record: version 0 and count 0, with nothing after them.
  EXPECT_EQ(items_of(*record), (std::vector<item>{i32(0), i32(0)}));
  EXPECT_EQ(record->label, ":target");
  EXPECT_EQ(record->identifiers, (std::vector<qz::uuid_class>{vertices_morph_joint_uuid, host_attribute_uuid,
                                                              host_attribute_uuid, host_attribute_uuid}));

  record = full.record(vertices_morph_joint_uuid);
  ASSERT_NE(record, nullptr);
  // Each offset adds its vertex index and then its vector, so two offsets give 2 + 2 * 2 = 6
  // items.
  EXPECT_EQ(items_of(*record),
            (std::vector<item>{i32(0), i32(2), i32(3), v3(0.1f, 0, -0.2f), i32(7), v3(0, 0.5f, 0)}));
  // The label is set once all the items are written, here after the sixth.
  EXPECT_EQ(record->label_after_items, record->items.size());

  for (kavri::shape_node* j : {&empty, &full}) {
    EXPECT_EQ(j->linked(vertices_morph_base_uuid), std::vector<kavri::shape_node*>{&scene.node_of(base)});
    ASSERT_TRUE(j->morph);
    EXPECT_EQ(j->morph->weight_range, std::make_pair(0.0f, 1.0f));
    EXPECT_EQ(j->morph->weight, 0.0f);
    EXPECT_EQ(j->motion->range_lower, 0.0f);
  }
  EXPECT_EQ(full.name, "two");
  EXPECT_TRUE(ledger_balanced(h));
}

TEST_F(vertices_morph_joint_test, without_a_stream_the_link_is_still_made_and_failures_release_what_is_held) {
  // No stream means no record, but creation carries on and links the joint to the mesh.
  h.gate().add_fault(fault_at("shape_class::create_attribute_stream", 1, kavri::fault_action::give_null));
  kavri::shape_node& unrecorded = joint("a", {{1, {1, 2, 3}}}, false);
  EXPECT_EQ(unrecorded.record(vertices_morph_joint_uuid), nullptr);
  EXPECT_EQ(unrecorded.linked(vertices_morph_base_uuid).size(), 1u);

  // These calls fail at different stages of creation, so different things are held each time. One
  // host serves all the passes, and the ledger is checked after each, so a lost reference shows at
  // the call that caused it.
  for (const char* operation :
       {"stream_interface::set_label", "shape_class::add_related_shape", "motion_interface::set_range_lower"}) {
    SCOPED_TRACE(operation);
    h.gate().add_fault(fault_at(operation));
    EXPECT_THROW(joint("b", {{1, {1, 2, 3}}}, true), kavri::injected_fault);
    EXPECT_TRUE(ledger_balanced(h));
  }
}

}  // namespace
