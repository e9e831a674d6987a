// The peers' records decoded by their layouts, each written by the plug-in's own writer, and shown by the
// tree printer and the JSON.
#include "host/record_layouts.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "formats/pmx/pmx_model.h"
#include "host/scene.h"
#include "host/scene_json.h"
#include "host/scene_printer.h"
#include "physics/alternative_bone_joint.h"
#include "physics/ik_data.h"
#include "physics/rigid_body.h"
#include "physics/softbody_properties.h"
#include "physics/world_properties.h"
#include "plugin/identifiers.h"
#include "plugin/scale_factor.h"
#include "tests/support/host_fixture.h"
#include "tests/support/scene_builder.h"

namespace {

using field_value = decltype(kavri::record_field::value);

// Each test writes records through the plug-in's own classes or the scene builder, then reads them
// back through layout_of and compares single fields. The host h comes from the base class, so it
// exists before the members here that are bound to it.
class record_layouts : public host_test {
 protected:
  kavri::scene& scene = kavri::scene_of(h);
  kavri_test::scene_builder b{h};

  // Throws instead of handing back an empty result, so a missing record and one that cannot be
  // decoded each end the test with their own message. The layout is returned as a copy and does
  // not depend on the local result.
  kavri::record_layout layout_of(kavri::shape_node& s, const qz::uuid_class& key) {
    const kavri::attribute_record* r = s.record(key);
    if (!r) throw std::runtime_error("no record on " + s.name);
    const auto decoded = kavri::decode_record(*r);
    if (!decoded) throw std::runtime_error("not decoded");
    return *decoded;
  }
  // The reference points into the layout passed in, so the callers keep that layout in a local
  // variable. With two fields of one name the first is taken; an unknown name throws and so cannot
  // pass as a default value.
  static const field_value& field(const kavri::record_layout& l, const std::string& name) {
    for (const kavri::record_field& f : l.fields)
      if (f.name == name) return f.value;
    throw std::runtime_error("no field " + name);
  }
  // Lets an expectation spell a vector in braces: the commas sit inside the call's parentheses and
  // do not split the macro's arguments.
  static field_value list(std::vector<double> v) { return v; }
};

TEST_F(record_layouts, each_peer_record_is_decoded_by_its_key_and_first_int) {
  kavri::shape_node& root = b.part("model");
  register_world(*root.self, 2.0f);
  kavri::record_layout world = layout_of(root, kavri_bullet_uuid);
  EXPECT_EQ(world.kind, "world");
  EXPECT_EQ(field(world, "world_scale"), field_value(500.0));
  EXPECT_EQ(field(world, "world_min"), list({-1000, -1000, -1000}));
  EXPECT_FALSE(world.truncated);

  pmx::PmxRigidBody body;
  body.name = "body";
  // 200 is more than a signed byte holds, so the decoded group is 200 - 256 = -56.
  body.group_index = 200;
  body.shape = 1;
  body.size = {1, 1, 1};
  // The y of 1000 comes back as 1 in the decoded origin, so the record is not in the model's
  // units.
  body.position = {0, 1000, 0};
  qzsdk::part_class* part = body.create(h.scene(), 1.0f);
  kavri::shape_node& body_node = scene.node_of(part);
  kavri::record_layout rigid = layout_of(body_node, kavri_bullet_modify_uuid);
  EXPECT_EQ(rigid.kind, "rigid body");
  EXPECT_EQ(field(rigid, "group"), field_value(-56.0));
  EXPECT_EQ(field(rigid, "collision_mask"), field_value(std::string("0xFFFFFFFF")));
  EXPECT_EQ(field(rigid, "origin"), list({0, 1, 0}));
  // The primitive's record lies on the body's first son and under another key, not on the body
  // part itself.
  kavri::record_layout primitive = layout_of(*body_node.first_son, kavri_bullet_rigid_uuid);
  EXPECT_EQ(primitive.kind, "primitive");
  // Number fields are doubles, so the expected value is the float 0.04f widened; the double 0.04
  // would differ in its last digits and fail.
  EXPECT_EQ(field(primitive, "margin"), field_value(static_cast<double>(0.04f)));

  kavri::shape_node& joint = b.bone_joint("joint", {0, 0, 0});
  pmx::PmxJoint model_joint;
  // One radian about z is expected as 180 / pi degrees, given below as the exact value of the
  // nearest float.
  model_joint.param.rotation_limit_upper = {0, 0, 1};
  model_joint.create(h.scene(), joint.self, part, nullptr);
  // The same key as the rigid body's record above and the soft bodies' below: the key alone does
  // not settle the kind, the record's first int does.
  kavri::record_layout constraint = layout_of(joint, kavri_bullet_modify_uuid);
  EXPECT_EQ(constraint.kind, "constraint");
  EXPECT_EQ(field(constraint, "flags"), field_value(6.0));
  EXPECT_EQ(field(constraint, "rotation_limit_upper"), list({0, 0, 57.2957763671875}));

  kavri::shape_node& ball = b.ball_joint("ball", {0, 0, 0});
  { alternative_bone_joint made(ball.self); }
  // The object made above is gone by now, so the layout is read from what it left on the shape.
  kavri::record_layout alternative = layout_of(ball, alternative_bone_joint_uuid);
  EXPECT_EQ(alternative.kind, "alternative bone joint");
  // Bit fields such as this one and the collision mask are decoded to hexadecimal text of eight
  // digits, so they are compared as strings and not as numbers.
  EXPECT_EQ(field(alternative, "mode"), field_value(std::string("0x0000003F")));
  EXPECT_EQ(field(alternative, "display_size"), list({100, 100, 100}));

  kavri::shape_node& end = b.bone_joint("end", {0, 0, 0});
  EX_IK::ik_data_class chain;
  chain.root = ball.self;
  chain.end = end.self;
  chain.target = joint.self;
  chain.active = true;
  chain.iterations = 9;
  // create puts a record on each of the three shapes, which the next lines look up: the root's
  // under ik_root_uuid, the end's and the target's both under ik_uuid. The iterations and the
  // active flag are read from the target's.
  ASSERT_TRUE(chain.create());
  EXPECT_EQ(layout_of(ball, ik_root_uuid).kind, "IK root");
  EXPECT_EQ(layout_of(end, ik_uuid).kind, "IK end");
  kavri::record_layout ik = layout_of(joint, ik_uuid);
  EXPECT_EQ(ik.kind, "IK chain");
  EXPECT_EQ(field(ik, "iterations"), field_value(9.0));
  EXPECT_EQ(field(ik, "active"), field_value(1.0));

  kavri::shape_node& owner = b.part("owner");
  softbody_properties soft;
  soft.owner = owner.self;
  soft.records.resize(1);
  soft.records[0].name = "cloth";
  // The anchor group names no shape, which the layout shows as shape index -1, while its indices 3
  // and 4 are kept.
  soft.records[0].anchor_groups = {{nullptr, {3, 4}}};
  ASSERT_TRUE(soft.regist());
  kavri::record_layout soft_layout = layout_of(owner, kavri_bullet_modify_uuid);
  EXPECT_EQ(soft_layout.kind, "soft bodies");
  EXPECT_EQ(field(soft_layout, "body[0].name"), field_value(std::string("cloth")));
  EXPECT_EQ(field(soft_layout, "body[0].anchor[0].shape_index"), field_value(-1.0));
  EXPECT_EQ(field(soft_layout, "body[0].anchor[0].indices"), list({3, 4}));
  EXPECT_FALSE(soft_layout.truncated);
  EXPECT_TRUE(ledger_balanced(h));
}

TEST_F(record_layouts, old_short_and_foreign_records_are_told_apart) {
  kavri::shape_node& joint = b.part("joint");
  kavri::shape_node& body = b.part("body");
  b.record(joint, kavri_bullet_modify_uuid, {kavri_bullet_modify_uuid}, [&](kavri_test::record_writer& w) {
    // The old constraint form: first int 1, one more int, eight vectors, then the reference. As
    // the reference comes last, it decodes to the right id only if each field before it is stepped
    // over at its right size.
    w.int32(1).int32(1);
    for (int i = 0; i < 8; ++i) w.vec3({0, 0, 0});
    w.shape_reference(&body);
  });
  kavri::record_layout old = layout_of(joint, kavri_bullet_modify_uuid);
  EXPECT_EQ(old.kind, "constraint (version 1)");
  EXPECT_EQ(field(old, "body_b_reference"), field_value(static_cast<double>(body.id)));

  kavri::shape_node& cut = b.part("cut");
  // These 12 bytes are the start of a world record, which is 56 bytes long when whole. The three
  // fields that fit are kept and the layout is marked as truncated, so a short record still shows
  // what it has.
  b.record(cut, kavri_bullet_uuid, {kavri_bullet_uuid}, [](kavri_test::record_writer& w) { w.int32(0).int32(1).real(2); });
  kavri::record_layout truncated = layout_of(cut, kavri_bullet_uuid);
  EXPECT_TRUE(truncated.truncated);
  EXPECT_EQ(truncated.fields.size(), 3u);
  EXPECT_EQ(kavri::layout_text(truncated), "world version=0 flags=1 gravity=2 truncated");

  // A soft-body count beyond the bytes is not followed.
  kavri::shape_node& hostile = b.part("hostile");
  // The record is 8 bytes long but claims 2147483647 bodies. Decoding has to end where the bytes
  // end; a loop or an allocation that went by the count would exhaust time or memory.
  b.record(hostile, kavri_bullet_modify_uuid, {kavri_bullet_modify_uuid},
           [](kavri_test::record_writer& w) { w.int32(4).int32(0x7FFFFFFF); });
  EXPECT_TRUE(layout_of(hostile, kavri_bullet_modify_uuid).truncated);

  // A key without a layout gives no result at all, which is not the same as a truncated one.
  // decode_record is called directly because layout_of would throw here.
  b.record(body, ormo_importer_uuid, {ormo_importer_uuid}, [](kavri_test::record_writer& w) { w.real(78.29f); });
  EXPECT_FALSE(kavri::decode_record(*body.record(ormo_importer_uuid)));
}

TEST_F(record_layouts, the_tree_and_the_json_show_the_decoded_fields_beside_the_bytes) {
  kavri::shape_node& root = b.part("model");
  register_world(*root.self, 2.0f);
  const std::string tree = kavri::print_tree(scene);
  EXPECT_NE(tree.find("  = world version=0 flags=1 gravity=9.8 world_float_a=0 world_float_b=1.2 world_float_c=60 "
                      "world_min=(-1000, -1000, -1000) world_max=(1000, 1000, 1000) world_int=131072 "
                      "world_scale=500\n"),
            std::string::npos)
      << tree;
  const auto record_json = [](const kavri::attribute_record& r) {
    std::ostringstream text;
    {
      // The inner block destroys the JSON stream before the text is read, so that anything it
      // still writes on closing is in the string to be parsed.
      kavri::json_stream out(text);
      kavri::write_record_json(out, r);
    }
    return nlohmann::json::parse(text.str());
  };
  const nlohmann::json j = record_json(*root.record(kavri_bullet_uuid));
  EXPECT_EQ(j.at("layout").at("kind"), "world");
  EXPECT_EQ(j.at("layout").at("fields").at("world_scale"), 500.0);
  EXPECT_EQ(j.at("layout").at("fields").at("world_max"), nlohmann::json::array({1000.0, 1000.0, 1000.0}));
  // 56 bytes: ten numbers and two vectors, with 4 bytes to a number and 12 to a vector, 40 + 24
  // less the 8 of the two numbers that are not there, that is eight numbers: 32 + 24.
  EXPECT_EQ(j.at("bytes").size(), 56u);
  b.record(root, ormo_importer_uuid, {ormo_importer_uuid}, [](kavri_test::record_writer& w) { w.real(2); });
  // The layout member is written as null and not left out: at() would throw on a missing member.
  EXPECT_TRUE(record_json(*root.record(ormo_importer_uuid)).at("layout").is_null());
}

}  // namespace
