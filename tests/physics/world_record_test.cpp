// The physics world record: a new record, a stored one kept but for its scale, and a read that fails partway.
#include "physics/world_properties.h"

#include <gmock/gmock.h>

#include "tests/physics/physics_fixture.h"

namespace {

using namespace physics_test;

// Attaches the world record to a part through register_world, then compares its identifiers, label
// and ordered items with what is expected. Where a case needs an earlier record, the builder
// stores one first and register_world reads it before rewriting it. Other cases call
// get_properties directly to see which fields a short or failed read leaves changed. Faults queued
// on the host's gate make a chosen host call fail, and each test ends by checking that the host's
// ledger balances.
TEST_F(physics, a_new_world_record_holds_the_defaults_and_the_scale_of_the_import) {
  kavri::shape_node& root = b.part("model");
  register_world(*root.self, 78.29f);
  const kavri::attribute_record& r = record(root, kavri_bullet_uuid);
  EXPECT_EQ(r.identifiers, (std::vector<qz::uuid_class>{kavri_bullet_uuid, host_attribute_uuid,
                                                        host_attribute_uuid, host_attribute_uuid}));
  EXPECT_EQ(r.label, h.localise("Active") + ":Bullet World");
  EXPECT_EQ(r.label_after_items, 0u);
  EXPECT_EQ(items_of(r), (std::vector<item>{i32(0), i32(1), f32(9.8f), f32(0), f32(1.2f), f32(60), f32(-1000),
                                            f32(-1000), f32(-1000), f32(1000), f32(1000), f32(1000), i32(131072),
                                            f32(1000.0f / 78.29f)}));
  // 1000 / 78.29 is about 12.773. The literal pins that result without repeating the division used
  // in the list above.
  EXPECT_FLOAT_EQ(std::get<float>(items_of(r).back()), 12.773024f);
  EXPECT_TRUE(ledger_balanced(h));
}

TEST_F(physics, a_stored_world_record_keeps_its_fields_but_the_scale) {
  struct stored_case {
    std::int32_t version, flags;
    const char* label_word;
    const char* mark;
  };
  // Flags 3, 2 and 0 give Active with a star, Hold with a star and Hold without one. With the
  // default 1 in the first test, they cover the four combinations of the two low bits.
  for (const stored_case c : {stored_case{0, 3, "Active", "*"}, stored_case{7, 2, "Hold", "*"},
                              stored_case{1, 0, "Hold", ""}}) {
    kavri::shape_node& root = b.part("model");
    b.record(root, kavri_bullet_uuid, {kavri_bullet_uuid}, [&](kavri_test::record_writer& w) {
      w.int32(c.version).int32(c.flags).real(1.5f).real(2).real(3).real(4);
      w.real(-5).real(-6).real(-7).real(8).real(9).real(10).int32(11).real(99);
    });
    register_world(*root.self, 2.0f);
    const kavri::attribute_record& r = record(root, kavri_bullet_uuid);
    EXPECT_EQ(r.label, h.localise(c.label_word) + ":" + c.mark + "Bullet World");
    // The stored version is not carried over: 0, 7 and 1 all come back as 0. The stored last float
    // 99 gives way to 1000 / 2 = 500.
    EXPECT_EQ(items_of(r), (std::vector<item>{i32(0), i32(c.flags), f32(1.5f), f32(2), f32(3), f32(4), f32(-5),
                                              f32(-6), f32(-7), f32(8), f32(9), f32(10), i32(11), f32(500)}));
  }
  EXPECT_TRUE(ledger_balanced(h));
}

TEST_F(physics, a_stored_world_record_read_partway_keeps_what_was_read_and_is_rewritten_whole) {
  kavri::shape_node& root = b.part("model");
  // The stored record ends after the gravity and the first stored-only float.
  b.record(root, kavri_bullet_uuid, {kavri_bullet_uuid},
           [](kavri_test::record_writer& w) { w.int32(0).int32(1).real(3.5f).real(4.5f); });
  world_properties world;
  world.part = root.self;
  // False means the read did not finish, but fields reached before the end keep their stored
  // values and later ones keep their defaults.
  EXPECT_FALSE(world.get_properties());
  EXPECT_EQ(world.gravity, 3.5f);
  EXPECT_EQ(world.world_float_a, 4.5f);
  EXPECT_EQ(world.world_float_b, 1.2f);
  register_world(*root.self, 78.29f);
  const std::vector<item> items = items_of(record(root, kavri_bullet_uuid));
  ASSERT_EQ(items.size(), 14u);
  EXPECT_EQ(items[2], f32(3.5f));
  EXPECT_EQ(items[4], f32(1.2f));
  EXPECT_EQ(items[12], i32(131072));
  EXPECT_TRUE(ledger_balanced(h));
}

TEST_F(physics, a_stored_world_record_whose_seek_fails_counts_as_unread_and_is_rewritten_whole) {
  kavri::shape_node& root = b.part("model");
  b.record(root, kavri_bullet_uuid, {kavri_bullet_uuid}, [](kavri_test::record_writer& w) {
    w.int32(0).int32(1).real(3.5f).real(0).real(1.2f).real(60);
  });
  h.gate().add_fault(fault_at("stream_interface::seek", 1));
  world_properties world;
  world.part = root.self;
  // Starts as true so that only a value returned by the call can satisfy the check for false.
  bool read = true;
  EXPECT_NO_THROW(read = world.get_properties());
  EXPECT_FALSE(read);
  // The record holds 3.5, so the default here shows that nothing was taken from it.
  EXPECT_EQ(world.gravity, 9.8f);
  h.gate().add_fault(fault_at("stream_interface::seek", 1));  // the builders' read; the rewrite seeks again
  EXPECT_NO_THROW(register_world(*root.self, 78.29f));
  const std::vector<item> items = items_of(record(root, kavri_bullet_uuid));
  ASSERT_EQ(items.size(), 14u);
  EXPECT_EQ(items[2], f32(9.8f));
  EXPECT_TRUE(ledger_balanced(h));
}

TEST_F(physics, a_world_record_without_a_part_or_a_stream_is_not_written) {
  world_properties world;
  EXPECT_FALSE(world.get_properties());
  // Without a part there is nowhere to write; the call only has to return.
  world.regist();
  kavri::shape_node& root = b.part("model");
  h.gate().add_fault(fault_at("shape_class::create_attribute_stream", 1, kavri::fault_action::give_null));
  register_world(*root.self, 78.29f);
  EXPECT_EQ(root.record(kavri_bullet_uuid), nullptr);
  // A host call failing inside the writing leaves what was written and goes on.
  h.gate().add_fault(fault_at("stream_interface::write_float", 3));
  EXPECT_NO_THROW(register_world(*root.self, 78.29f));
  // Two integers and two floats precede the third float write, which fails.
  EXPECT_EQ(record(root, kavri_bullet_uuid).items.size(), 4u);
  EXPECT_TRUE(ledger_balanced(h));
}

}  // namespace
