// The record mechanics (creation with four identifiers, typed writes from 0, labels, reading back, links) and
// the scale factor record built on them.
#include "physics/attribute_record.h"

#include <gtest/gtest.h>

#include <optional>

#include "plugin/identifiers.h"
#include "tests/builder/common/builder_test_support.h"

namespace {

using namespace builder_test;

const qz::uuid_class test_key{1, 2, 3, 4};

// GoogleTest builds a new fixture for each test, so records, links and faults set up in one test
// do not reach the next.
class attribute_record_test : public host_test {
 protected:
  // Must stay declared before part, whose initializer already uses it; members are initialised in
  // order of declaration.
  kavri::scene& scene = kavri::scene_of(h);
  kavri::shape_node& part =
      scene.add_shape(kavri::scene::kind::part, qzsdk::part_type::plain, "part", scene.root());
};

TEST_F(attribute_record_test, records_are_created_with_their_key_and_the_further_identifiers) {
  create_shape_record(*part.self, test_key);
  const qz::uuid_class other_key{5, 6, 7, 8};
  create_shape_record_keyed_thrice(*part.self, other_key);

  // Stops the test here if the record is missing, since the next check dereferences the pointer.
  ASSERT_NE(part.record(test_key), nullptr);
  EXPECT_EQ(
      part.record(test_key)->identifiers,
      (std::vector<qz::uuid_class>{test_key, host_attribute_uuid, host_attribute_uuid, host_attribute_uuid}));
  EXPECT_EQ(part.record(other_key)->identifiers,
            (std::vector<qz::uuid_class>{other_key, other_key, other_key, host_attribute_uuid}));
  EXPECT_TRUE(ledger_balanced(h));  // both streams were released when their holders went
}

TEST_F(attribute_record_test, typed_items_are_written_from_the_start_and_read_back_in_order) {
  {
    record_stream_ptr stream = create_shape_record(*part.self, test_key);
    ASSERT_TRUE(stream);
    // Moves the stream on by four bytes before the writer takes it over, so a writer that carried
    // on from the current position would be caught by the size and the first value read below.
    stream->write_int(99);  // a writer always starts over at position 0
    record_writer w(*stream);
    w.put_int(-7).put_float(0.25f).put_vec3({1, -2, 3}).put_byte(200).label("Active:Thing");
  }
  const kavri::attribute_record& record = *part.record(test_key);
  EXPECT_EQ(items_of(record).back(), item{std::uint8_t{200}});
  // Int, float, vector and byte make 21 bytes; had the 99 stayed in front, there would be 25.
  EXPECT_EQ(record.bytes().size(), 4u + 4 + 12 + 1);
  EXPECT_EQ(record.label, "Active:Thing");
  // Equal counts show that the label was set after the last item was written.
  EXPECT_EQ(record.label_after_items, record.items.size());

  record_stream_ptr stream = open_shape_record(*part.self, test_key);
  ASSERT_TRUE(stream);
  record_reader r(*stream);
  EXPECT_EQ(r.get_int(), -7);
  EXPECT_EQ(r.get_float(), 0.25f);
  EXPECT_EQ(r.get_vec3(), (qz::vec3{1, -2, 3}));
  EXPECT_EQ(r.get_byte(), 200);
  // The four reads have used up all 21 bytes, so one more runs past the end.
  EXPECT_THROW(r.get_int(), qzsdk::stream_error);
  // The holder is still in scope at the ledger check, so its reference has to be given up by hand
  // first.
  stream.reset();
  EXPECT_TRUE(ledger_balanced(h));
}

TEST_F(attribute_record_test, a_missing_record_or_a_refused_stream_gives_nothing) {
  EXPECT_FALSE(open_shape_record(*part.self, test_key));
  kavri::fault refuse = fault_at("shape_class::create_attribute_stream", 1, kavri::fault_action::give_null);
  // With times at 0 the fault does not wear off after one hit: it refuses both creations below.
  refuse.times = 0;
  h.gate().add_fault(refuse);
  EXPECT_FALSE(create_shape_record(*part.self, test_key));
  EXPECT_FALSE(write_scale_record(*part.self, 78.29f));
  EXPECT_EQ(part.record(ormo_importer_uuid), nullptr);
  EXPECT_TRUE(ledger_balanced(h));
}

TEST_F(attribute_record_test, links_are_listed_in_the_order_added_and_can_be_dropped) {
  kavri::shape_node& a = scene.add_shape(kavri::scene::kind::part, qzsdk::part_type::plain, "a", scene.root());
  kavri::shape_node& b = scene.add_shape(kavri::scene::kind::part, qzsdk::part_type::plain, "b", scene.root());
  EXPECT_TRUE(linked_shapes(*part.self, test_key).empty());
  // b is linked first although a was created first, so the expected list tells the order of
  // linking from the order of creation.
  add_link(*part.self, test_key, *b.self);
  add_link(*part.self, test_key, *a.self);
  EXPECT_EQ(linked_shapes(*part.self, test_key), (std::vector<qzsdk::shape_class*>{b.self, a.self}));
  remove_link(*part.self, test_key, *b.self);
  EXPECT_EQ(linked_shapes(*part.self, test_key), (std::vector<qzsdk::shape_class*>{a.self}));
  // Links are kept per key: another key on the same part lists none.
  EXPECT_TRUE(linked_shapes(*part.self, ormo_importer_uuid).empty());
}

TEST_F(attribute_record_test, the_scale_record_is_one_float_without_label_and_reads_back) {
  {
    record_stream_ptr held = write_scale_record(*part.self, 12.5f);
    ASSERT_TRUE(held);
    EXPECT_FALSE(ledger_balanced(h));  // the builder holds it until its build ends
  }
  EXPECT_TRUE(ledger_balanced(h));
  const kavri::attribute_record& record = *part.record(ormo_importer_uuid);
  EXPECT_EQ(items_of(record), std::vector<item>{f32(12.5f)});
  EXPECT_EQ(record.identifiers.at(0), ormo_importer_uuid);
  EXPECT_FALSE(record.label);
  EXPECT_EQ(read_scale_record(*part.self), 12.5f);
  EXPECT_TRUE(ledger_balanced(h));
}

TEST_F(attribute_record_test, an_absent_short_or_failing_scale_record_reads_as_none) {
  EXPECT_EQ(read_scale_record(*part.self), std::nullopt);
  // The record now exists but holds no bytes, so this covers a failed read, where the check above
  // covers a failed lookup.
  create_shape_record(*part.self, ormo_importer_uuid);  // an empty record
  EXPECT_EQ(read_scale_record(*part.self), std::nullopt);
  write_scale_record(*part.self, 3.0f);
  // Hits only the first read_float; the second read gets 3.0 again, so a failed read leaves the
  // record intact.
  h.gate().add_fault(fault_at("stream_interface::read_float"));
  EXPECT_EQ(read_scale_record(*part.self), std::nullopt);
  EXPECT_EQ(read_scale_record(*part.self), 3.0f);
  // The reads that gave nothing must have released their streams too.
  EXPECT_TRUE(ledger_balanced(h));
}

}  // namespace
