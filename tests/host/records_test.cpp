// Attribute records, links and the faults the gate can script on scene operations.
#include <gtest/gtest.h>

#include <stdexcept>

#include "host/scene.h"
#include "qzsdk/scene_interface.h"
#include "tests/support/host_fixture.h"
#include "tests/support/scene_builder.h"

namespace {

using qzsdk::ref_ptr;

// The key under which the tests store their records and links. The values are arbitrary; it only
// has to differ from the other key below.
const qz::uuid_class key{1, 2, 3, 4};
// A second key, used where a lookup has to come back empty or a call has to be refused while the
// first key still works.
const qz::uuid_class other{5, 6, 7, 8};
const qz::uuid_class attr{0, 0x53B811D9, 0xBCFF000A, 0x95BACEB2};

// The fixture gives each test a fresh part in the host's scene. The tests act through the
// plug-in's interface, part.self, and check the outcome on the host's side, through the node
// itself.
class records : public host_test {
 protected:
  kavri_test::scene_builder b{h};
  kavri::shape_node& part = b.part("p");
};

TEST_F(records, ARecordKeepsBytesTypedLogLabelIdentifiersAndCreations) {
  {
    ref_ptr<qzsdk::stream_interface> s(part.self->create_attribute_stream(key, attr, attr, attr));
    ASSERT_TRUE(s);
    s->set_label("before");
    // Moving the position is not logged: the record ends up with five items, one for each write.
    s->seek(0);
    s->write_int(7);
    s->write_float(0.5f);
    s->write_vec3({1, 2, 3});
    s->write_byte(9);
    s->write_text("ab");
  }
  kavri::attribute_record& r = *part.record(key);
  EXPECT_EQ(r.identifiers, (std::vector<qz::uuid_class>{key, attr, attr, attr}));
  EXPECT_EQ(r.creations, 1);
  // The text takes 3 bytes for its two letters, which makes 24 in all; the seek to 20 further down
  // counts on that length.
  EXPECT_EQ(r.bytes().size(), 4u + 4 + 12 + 1 + 3);
  ASSERT_EQ(r.items.size(), 5u);
  EXPECT_EQ(r.items[1].kind, kavri::item_kind::float32);
  // An item's offset counts bytes from the start of the record, so the float follows the 4 bytes
  // of the int.
  EXPECT_EQ(r.items[1].offset, 4u);
  EXPECT_EQ(std::get<float>(r.items[1].value), 0.5f);
  EXPECT_EQ(std::get<qz::vec3>(r.items[2].value), (qz::vec3{1, 2, 3}));
  EXPECT_EQ(std::get<std::string>(r.items[4].value), "ab");
  EXPECT_EQ(r.label, "before");
  // The count of items written before the label was set: 0 here, as set_label came first, and 1
  // after the rewrite below, where it follows the int.
  EXPECT_EQ(r.label_after_items, 0u);

  // Two streams over one record read it independently from 0.
  ref_ptr<qzsdk::stream_interface> one(part.self->get_attribute_stream(key));
  ref_ptr<qzsdk::stream_interface> two(part.self->get_attribute_stream(key));
  std::int32_t i = 0;
  float f = 0;
  one->read_int(i);
  two->read_int(i);
  one->read_float(f);
  EXPECT_EQ(i, 7);
  EXPECT_EQ(f, 0.5f);
  EXPECT_EQ(one->tell(), 8);
  EXPECT_EQ(two->tell(), 4);
  qz::vec3 v;
  // A vector needs 12 bytes and only 20 to 23 are left. The failed read still moves the position
  // to the end, unlike a read stopped by fail_after, which leaves it where it was.
  one->seek(20);
  EXPECT_THROW(one->read_vec3(v), qzsdk::stream_error);  // 4 bytes left: taken, then the read fails
  EXPECT_TRUE(one->is_end());

  // Created again: an empty record under the key, the count shows the rewrite.
  {
    // The record is created anew while two reading streams are still open on it.
    ref_ptr<qzsdk::stream_interface> again(part.self->create_attribute_stream(key, attr, attr, attr));
    again->write_int(1);
    again->set_label("after");
  }
  // r was taken before the rewrite and shows the new state, so creating again empties the same
  // record object and raises its count.
  EXPECT_EQ(r.creations, 2);
  EXPECT_EQ(r.items.size(), 1u);
  EXPECT_EQ(r.label_after_items, 1u);
  // Both streams are released before the ledger is checked, as they would otherwise still be held.
  one.reset();
  two.reset();
  EXPECT_TRUE(ledger_balanced(h));

  part.self->delete_attribute_stream(key);
  EXPECT_EQ(part.self->get_attribute_stream(key), nullptr);
}

TEST_F(records, StoredShapeReferencesResolveInTheScene) {
  auto& body = b.part("body");
  b.record(part, key, {key, attr, attr, attr}, [&](kavri_test::record_writer& w) {
    // After the version come a known shape, no shape and an id that belongs to nothing. The last
    // is written as a plain int, since a reference is stored as the shape's id.
    w.int32(0).shape_reference(&body).shape_reference(nullptr).int32(99999);
  });
  ref_ptr<qzsdk::stream_interface> s(part.self->get_attribute_stream(key));
  ref_ptr<qzsdk::scene_interface> scene(s->get_scene());
  ASSERT_EQ(scene.get(), h.scene());
  std::int32_t version = -1;
  s->read_int(version);
  EXPECT_EQ(s->read_shape_reference(scene.get()), body.self);
  EXPECT_EQ(s->read_shape_reference(scene.get()), nullptr);
  EXPECT_EQ(s->read_shape_reference(scene.get()), nullptr);  // an id the scene does not know
  // Null stands both for a stored null and for an unknown id, so a reader cannot tell these two
  // apart. Running out of bytes is different: it throws.
  EXPECT_THROW(s->read_shape_reference(scene.get()), qzsdk::stream_error);
}

TEST_F(records, ARecordCanFailAfterKBytes) {
  b.record(part, key, {key, attr, attr, attr}, [](kavri_test::record_writer& w) { w.int32(1).int32(2); });
  // The first int ends at byte 4 and is within the limit; the second would end at byte 8, past 6,
  // and fails as a whole, with the position still at 4.
  part.record(key)->fail_after = 6;
  ref_ptr<qzsdk::stream_interface> s(part.self->get_attribute_stream(key));
  std::int32_t v = 0;
  s->read_int(v);
  EXPECT_THROW(s->read_int(v), qzsdk::stream_error);
  EXPECT_EQ(s->tell(), 4);
  // The limit holds for writes too, and the refused write leaves no item: the two from the setup
  // remain.
  EXPECT_THROW(s->write_int(3), qzsdk::stream_error);
  EXPECT_EQ(part.record(key)->items.size(), 2u);
}

TEST_F(records, SceneRecordsHoldTheKeyAlone) {
  qzsdk::scene_interface* scene = h.scene();
  EXPECT_EQ(scene->get_attribute_stream(key), nullptr);
  ref_ptr<qzsdk::stream_interface> marker(scene->create_attribute_stream(key));
  marker.reset();
  kavri::scene& s = kavri::scene_of(h);
  // The record outlives its stream and exists although nothing was written, so its mere presence
  // can serve as a mark.
  ASSERT_NE(s.record(key), nullptr);
  EXPECT_EQ(s.record(key)->identifiers, std::vector<qz::uuid_class>{key});
  scene->delete_attribute_stream(key);
  scene->delete_attribute_stream(key);  // whether or not it exists
  EXPECT_EQ(s.record(key), nullptr);
  EXPECT_TRUE(ledger_balanced(h));
}

TEST_F(records, LinksKeepOneEntryPerShapeInTheOrderFirstAdded) {
  auto& a = b.part("a");
  auto& c = b.part("c");
  qzsdk::shape_class* p = part.self;
  p->add_related_shape(key, c.self);
  p->add_related_shape(key, a.self);
  p->add_related_shape(key, c.self);
  // With a null array the call only counts, which lets a caller size the array before the second
  // call fills it.
  ASSERT_EQ(p->get_related_shapes(key, nullptr), 2);
  qzsdk::shape_class* got[2] = {};
  EXPECT_EQ(p->get_related_shapes(key, got), 2);
  EXPECT_EQ(got[0], c.self);
  EXPECT_EQ(got[1], a.self);
  // Three calls made two entries: the repeated c is counted but keeps its first place. One removal
  // is therefore enough to drop it.
  EXPECT_EQ(part.links.at(key).add_calls, 3);
  p->remove_related_shape(key, c.self);
  EXPECT_EQ(part.linked(key), std::vector<kavri::shape_node*>{&a});
  EXPECT_EQ(p->get_related_shapes(other, nullptr), 0);
}

TEST_F(records, TheGateCanRefuseARecordOrAFaceGroupByKeyOrIndex) {
  kavri::fault refuse;
  refuse.operation = "shape_class::create_attribute_stream";
  refuse.action = kavri::fault_action::give_null;
  // The key narrows the fault to this one record: the same call with the first key goes through.
  refuse.key = other;
  h.gate().add_fault(refuse);
  EXPECT_EQ(part.self->create_attribute_stream(other, attr, attr, attr), nullptr);
  ref_ptr<qzsdk::stream_interface> fine(part.self->create_attribute_stream(key, attr, attr, attr));
  EXPECT_TRUE(fine);

  qzsdk::scene_interface* scene = h.scene();
  qzsdk::polygon_mesh_class* mesh = scene->begin_polygon_mesh("m");
  for (int i = 0; i < 3; ++i) mesh->append_point({float(i), 0, 0});
  const int tri[3] = {0, 1, 2};
  for (int i = 0; i < 10; ++i) mesh->append_face(3, tri);
  mesh->append_face_group();
  kavri::fault at_seven;
  // No action is set, so the fault's default applies, which is to throw injected_fault, as the
  // catch below relies on.
  at_seven.operation = "polygon_mesh_class::set_face_group";
  at_seven.index = 7;
  h.gate().add_fault(at_seven);
  int assigned = 0;
  try {
    // The count goes up only after a call has returned, so the throw at face 7 leaves it at 7, for
    // faces 0 to 6.
    for (int f = 0; f < 10; ++f, ++assigned) mesh->set_face_group(f, 0);
  } catch (const kavri::injected_fault&) {
  }
  EXPECT_EQ(assigned, 7);
  const kavri::mesh_data& data = *kavri::scene_of(h).node_of(mesh).mesh;
  EXPECT_EQ(data.faces[6].group, 0);
  EXPECT_EQ(data.faces[7].group, -1);
  // The fault strikes before the call reaches the mesh: face 7 has no group and not even a counted
  // call.
  EXPECT_EQ(data.faces[7].group_calls, 0);

  // Each call below uses the first index out of range: point 3 of 0 to 2, face 10 of 0 to 9, group
  // 1 where only 0 exists. That face 10 is still out of range also shows that the refused append
  // added nothing.
  const int outside[3] = {0, 1, 3};
  EXPECT_THROW(mesh->append_face(3, outside), std::out_of_range);
  EXPECT_THROW(mesh->set_face_group(10, 0), std::out_of_range);
  EXPECT_THROW(mesh->set_face_group(0, 1), std::out_of_range);
}

}  // namespace
