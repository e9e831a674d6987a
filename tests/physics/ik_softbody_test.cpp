// The IK plug-in's chain records with Array, and the soft-body record.
#include <gmock/gmock.h>

#include <new>

#include "physics/ik_data.h"
#include "physics/softbody_properties.h"
#include "tests/physics/physics_fixture.h"

namespace {

using namespace physics_test;

// A chain is described by three shapes: a ball joint as root, a bone joint as end and a rotator
// part as target. The chain helper just fills in the description; records and links appear on the
// shapes when create or regist runs.
class ik_records : public physics {
 protected:
  kavri::shape_node& root = b.ball_joint("root", {0, 0, 0});
  kavri::shape_node& end = b.bone_joint("end", {0, 1, 0});
  kavri::shape_node& target = b.part("target", nullptr, qzsdk::part_type::rotator);

  EX_IK::ik_data_class chain(bool active = true) {
    EX_IK::ik_data_class c;
    c.root = root.self;
    c.end = end.self;
    c.target = target.self;
    c.active = active;
    return c;
  }
};

// The root and end records are empty markers. The numbers sit on the target: 0, the flags and the
// iteration count. The links lead from the target to the end and from the end to the root, under
// two different keys.
TEST_F(ik_records, a_chain_writes_its_three_records_and_links) {
  EX_IK::ik_data_class c = chain();
  EXPECT_EQ(c.iterations, 50);
  ASSERT_TRUE(c.create());
  EXPECT_EQ(record(root, ik_root_uuid).label, h.localise(":IK Root"));
  EXPECT_TRUE(record(root, ik_root_uuid).items.empty());
  EXPECT_EQ(record(end, ik_uuid).label, h.localise(":IK End"));
  EXPECT_TRUE(record(end, ik_uuid).items.empty());
  const kavri::attribute_record& data = record(target, ik_uuid);
  EXPECT_EQ(data.label, "(end)");
  EXPECT_EQ(items_of(data), (std::vector<item>{i32(0), i32(1), i32(50)}));
  EXPECT_EQ(data.identifiers.at(1), host_attribute_uuid);
  EXPECT_EQ(end.linked(ik_root_uuid), (std::vector<kavri::shape_node*>{&root}));
  EXPECT_EQ(target.linked(ik_uuid), (std::vector<kavri::shape_node*>{&end}));
  EXPECT_EQ(target.links.at(ik_uuid).add_calls, 2) << "made by create, again by regist";

  EX_IK::ik_data_class held = chain(false);
  // The mode starts at bit 1 and bit 0 is the active flag: mode 3 while inactive gives 3 * 2 + 0 =
  // 6, where the active chain above gave 1. Being inactive also appends the Hold text to the
  // label.
  held.mode = 3;
  ASSERT_TRUE(held.regist());
  EXPECT_EQ(items_of(record(target, ik_uuid)), (std::vector<item>{i32(0), i32(6), i32(50)}));
  EXPECT_EQ(record(target, ik_uuid).label, "(end)" + h.localise("Hold"));
  EXPECT_TRUE(ledger_balanced(h));
}

// The refusals come before the first write: a plain part or a mesh as end, a missing root and zero
// iterations leave the whole scene without a record.
TEST_F(ik_records, a_chain_without_three_joints_or_iterations_writes_nothing) {
  kavri::shape_node& plain = b.part("plain");
  kavri::shape_node& mesh = node(h, add_mesh(h, "mesh"));
  for (kavri::shape_node* wrong : {&plain, &mesh}) {
    EX_IK::ik_data_class c = chain();
    c.end = wrong->self;
    EXPECT_FALSE(c.create());
  }
  EX_IK::ik_data_class missing = chain();
  missing.root = nullptr;
  EXPECT_FALSE(missing.create());
  EX_IK::ik_data_class idle = chain();
  idle.iterations = 0;
  EXPECT_FALSE(idle.create());
  for (kavri::shape_node* s : scene.shapes()) EXPECT_TRUE(s->records.empty()) << s->name;
  EXPECT_TRUE(ledger_balanced(h));
}

TEST_F(ik_records, a_chain_marked_existing_counts_as_made_once_it_passes_its_checks) {
  EX_IK::ik_data_class marked = chain();
  // With this flag set, create returns true without writing, so a complete chain still leaves no
  // records or links.
  marked.exists = true;
  EXPECT_TRUE(marked.create());
  marked.iterations = 0;
  EXPECT_FALSE(marked.create()) << "the checks come first";
  for (kavri::shape_node* s : scene.shapes()) EXPECT_TRUE(s->records.empty()) << s->name;
  EXPECT_TRUE(end.linked(ik_root_uuid).empty());
  EXPECT_TRUE(target.linked(ik_uuid).empty());
  EXPECT_TRUE(ledger_balanced(h));
}

TEST_F(ik_records, an_existing_chain_is_removed_and_made_again_by_its_setters) {
  EX_IK::ik_data_class c = chain();
  ASSERT_TRUE(c.create());
  // create leaves exists false, so remove declines and touches nothing. Both flags are set by hand
  // below to reach the removal.
  EXPECT_FALSE(c.remove()) << "nothing of this system marks a chain as existing";
  EXPECT_NE(target.record(ik_uuid), nullptr);

  c.exists = true;
  c.created = true;
  // Removal takes away the three records and both links, and clears both flags so that a later
  // create is not stopped by exists.
  EXPECT_TRUE(c.remove());
  EXPECT_FALSE(c.exists);
  EXPECT_FALSE(c.created);
  EXPECT_EQ(root.record(ik_root_uuid), nullptr);
  EXPECT_EQ(end.record(ik_uuid), nullptr);
  EXPECT_EQ(target.record(ik_uuid), nullptr);
  EXPECT_TRUE(end.linked(ik_root_uuid).empty());
  EXPECT_TRUE(target.linked(ik_uuid).empty());

  kavri::shape_node& other_end = b.bone_joint("other end", {0, 2, 0});
  c.created = true;
  // With exists still set, create would return true and write nothing. That the new end gets its
  // link shows that the old chain is removed first, which clears the flag.
  c.exists = true;
  c.set_end(other_end.self);
  EXPECT_EQ(c.end, other_end.self);
  EXPECT_EQ(record(target, ik_uuid).label, "(other end)");
  EXPECT_EQ(other_end.linked(ik_root_uuid), (std::vector<kavri::shape_node*>{&root}));
  // This setter and the next rewrite the target's record: the iteration count is its last item,
  // and going inactive with mode 0 turns the flags from 1 to 0.
  c.set_iterations(7);
  EXPECT_EQ(items_of(record(target, ik_uuid)).back(), i32(7));
  c.set_active(false);
  EXPECT_EQ(items_of(record(target, ik_uuid))[1], i32(0));

  c.created = false;
  c.set_iterations(8);
  EXPECT_EQ(items_of(record(target, ik_uuid)).back(), i32(7)) << "a chain not created is not written";
  EXPECT_TRUE(ledger_balanced(h));
}

// A host call failing once a record's stream exists ends that chain with false; nothing passes to the builder.
TEST_F(ik_records, a_failing_call_after_a_record_stream_exists_gives_false_and_releases_it) {
  struct failing_call {
    const char* operation;
    int nth;
  };
  // Labels 1, 2 and 3 belong to the root, end and data records. The third link is the one that
  // regist repeats. The second integer is the data record's flags, since the other two records
  // hold no items.
  for (const failing_call f : {failing_call{"stream_interface::set_label", 1},
                               failing_call{"shape_class::add_related_shape", 1},
                               failing_call{"stream_interface::set_label", 2},
                               failing_call{"shape_class::add_related_shape", 2},
                               failing_call{"application_interface::get_text", 3},
                               failing_call{"stream_interface::set_label", 3},
                               failing_call{"shape_class::add_related_shape", 3},
                               failing_call{"stream_interface::write_int", 2}}) {
    SCOPED_TRACE(std::string(f.operation) + " #" + std::to_string(f.nth));
    // A host of its own for each case starts the call counts afresh and keeps one fault from
    // reaching the next case.
    kavri::host on(test_options());
    kavri_test::scene_builder sb{on};
    kavri::shape_node& r = sb.ball_joint("root", {0, 0, 0});
    kavri::shape_node& e = sb.bone_joint("end", {0, 1, 0});
    kavri::shape_node& t = sb.part("target", nullptr, qzsdk::part_type::rotator);
    EX_IK::ik_data_class c;
    c.root = r.self;
    c.end = e.self;
    c.target = t.self;
    c.active = false;  // the data record's label looks "Hold" up
    on.gate().add_fault(fault_at(f.operation, f.nth));
    bool made = true;
    EXPECT_NO_THROW(made = c.create());
    EXPECT_FALSE(made);
    EXPECT_TRUE(ledger_balanced(on));
  }
}

// The caller sets begin, and _init places end that many elements after it. A null begin with a
// count of 3 throws, while a count of zero on a real buffer gives an empty array.
TEST(array, init_needs_a_buffer_and_takes_any_count) {
  Array<int> none;
  EXPECT_THROW(none._init(3), std::bad_alloc);
  Array<int> empty;
  empty.begin = new int[1];
  empty._init(0);
  EXPECT_EQ(empty.begin, empty.end);
  Array<int> three;
  three.begin = new int[3]{1, 2, 3};
  three._init(3);
  EXPECT_EQ(three.size(), 3u);
  EXPECT_EQ(three.end[-1], 3);
}

TEST_F(physics, soft_bodies_are_written_on_their_owner_or_deleted_without_records) {
  softbody_properties nobody;
  nobody.records.emplace_back();
  const std::uint64_t calls = h.gate().calls();
  EXPECT_TRUE(nobody.regist());
  EXPECT_EQ(h.gate().calls(), calls) << "no owner: no host call";

  kavri::shape_node& owner = b.part("owner");
  kavri::shape_node& anchor_body = b.part("anchor body");
  softbody_properties soft;
  soft.owner = owner.self;
  softbody_datas first;
  first.name = "cloth";
  first.label_number = -3;
  // Three bits of low_bits are kept, so 0xFF is written as 0x07. label_number becomes one byte,
  // 256 - 3 = 253 or 0xFD, while the label shows it signed as -3.
  first.low_bits = 0xFF;
  first.int_list_1 = {4, 5};
  first.float_list = {0.5f};
  first.anchor_groups = {{anchor_body.self, {7, 8}}, {nullptr, {}}};
  softbody_datas second;
  second.flag_1 = second.flag_2 = true;
  soft.records = {first, second};
  ASSERT_TRUE(soft.regist());
  const kavri::attribute_record& r = record(owner, kavri_bullet_modify_uuid);
  EXPECT_EQ(r.label, "-3:" + h.localise("SoftBody"));
  EXPECT_EQ(r.label_after_items, 0u);
  const std::vector<item> items = items_of(r);
  EXPECT_EQ(items[0], i32(4));
  EXPECT_EQ(items[1], i32(2));
  EXPECT_EQ(items[2], item{std::string("cloth")});
  EXPECT_EQ(items[3], item{std::uint8_t{0}});
  EXPECT_EQ(items[4], item{std::uint8_t{0x07}});
  EXPECT_EQ(items[5], item{std::uint8_t{0xFD}});
  // name, 0, packed, label, int_1, 2 floats, 18 coefficients, int_2, 3 ints, vector_1, int, 3 factors.
  const std::size_t lists = 2 + 1 + 1 + 1 + 1 + 1 + 2 + 18 + 1 + 3 + 1 + 1 + 3;
  // From item 36 come the first body's lists, a count before the values: 2, 4, 5, then 1, 0.5,
  // then 0 for the empty one. Two anchor groups follow as body index, count and values, with -1
  // for a group without a body. The rest is the start of the second body, whose two flags set 0x08
  // and 0x20, together 0x28.
  EXPECT_EQ(std::vector<item>(items.begin() + lists, items.begin() + lists + 18),
            (std::vector<item>{i32(2), i32(4), i32(5), i32(1), f32(0.5f), i32(0), i32(2),
                               i32(anchor_body.self->get_index()), i32(2), i32(7), i32(8), i32(-1), i32(0),
                               item{std::string()}, item{std::uint8_t{0}}, item{std::uint8_t{0x28}},
                               item{std::uint8_t{0}}, i32(0)}));

  // An empty list is not written as a count of zero: the owner's record is deleted and the call
  // still succeeds.
  soft.records.clear();
  EXPECT_TRUE(soft.regist());
  EXPECT_EQ(owner.record(kavri_bullet_modify_uuid), nullptr);
  EXPECT_TRUE(ledger_balanced(h));
}

TEST_F(physics, a_soft_body_writes_its_numbers_in_their_order) {
  kavri::shape_node& owner = b.part("owner");
  softbody_datas cloth;
  cloth.int_1 = 11;
  cloth.float_1 = 1.5f;
  cloth.float_2 = 2.5f;
  for (std::size_t i = 0; i < cloth.coefficients.size(); ++i) cloth.coefficients[i] = 101.0f + float(i);
  cloth.int_2 = 21;
  // This array is split in the record: three values follow int_2 and the fourth comes after
  // vector_1. Distinct numbers make a swapped pair show.
  cloth.ints = {31, 32, 33, 34};
  cloth.vector_1 = {4, 5, 6};
  cloth.factors = {0.25f, 0.5f, 0.75f};
  softbody_properties soft;
  soft.owner = owner.self;
  soft.records = {cloth};
  ASSERT_TRUE(soft.regist());
  const std::vector<item> items = items_of(record(owner, kavri_bullet_modify_uuid));
  // After the version, the count, the name and the three bytes.
  const std::vector<item> expected{
      i32(11), f32(1.5f), f32(2.5f),  // int_1, float_1, float_2
      f32(101), f32(102), f32(103), f32(104), f32(105), f32(106), f32(107), f32(108), f32(109),
      f32(110), f32(111), f32(112), f32(113), f32(114), f32(115), f32(116), f32(117), f32(118),
      i32(21), i32(31), i32(32), i32(33),  // int_2, ints 1 to 3
      v3(4, 5, 6), i32(34),                // vector_1, ints 4
      f32(0.25f), f32(0.5f), f32(0.75f),   // factors
      i32(0), i32(0), i32(0), i32(0)};     // three empty lists, no anchor groups
  ASSERT_EQ(items.size(), 6 + expected.size());
  EXPECT_EQ(std::vector<item>(items.begin() + 6, items.end()), expected);
}

}  // namespace
