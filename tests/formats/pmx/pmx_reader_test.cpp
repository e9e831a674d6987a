// The PMX reader: layout of every record, the file's order, versions, settings and the errors that are not
// about missing data.
#include <bit>
#include <cmath>
#include <limits>

#include "tests/formats/pmx/pmx_test_support.h"

namespace {

using pmx_test::head;
using pmx_test::read;
using pmx_test::write_body;
using pmx_writer::PmxBytes;

// Every index kind a different size, so that an index read with the wrong kind's size shows.
pmx::PmxSetting mixed_setting() {
  // The second argument gives each index kind one byte, so texture and morph indices keep that
  // size while the four kinds set below get two or four. The third argument is the number of
  // additional UVs.
  pmx::PmxSetting s = pmx_writer::setting(1, 1, 2);
  s.vertex_index_size = 2;
  s.material_index_size = 4;
  s.bone_index_size = 2;
  s.rigid_index_size = 4;
  return s;
}

// Runs one element reader over hand-laid bytes and checks that it consumed them all.
template <class Record>
Record read_one(const PmxBytes& bytes) {
  // The bytes carry the setting they were laid out with, and the record is read with a copy of it,
  // so writer and reader agree on index sizes and additional UVs.
  kavri::host host(test_options());
  auto* stream = host.open_file(bytes.bytes(), "/r.pmx");
  Record record;
  pmx::PmxSetting setting = bytes.setting();
  // The text that Read returns is not looked at here. Callers judge by the field values and by the
  // position check below.
  record.Read(stream, &setting);
  // The position catches a field read too wide or too narrow, including fields whose values no
  // test compares. It is an EXPECT because a fatal ASSERT cannot be used in a function that
  // returns a value.
  EXPECT_EQ(stream->tell(), static_cast<int>(bytes.bytes().size()));
  return record;
}

TEST(pmx_reader, RoundTripsEveryBlockInEverySetting) {
  for (std::uint8_t encoding : {0, 1}) {
    for (std::uint8_t size : {1, 2, 4}) {
      for (std::uint8_t uva : {0, 4}) {
        SCOPED_TRACE(testing::Message()
                     << "encoding " << int{encoding} << " index size " << int{size} << " uva " << int{uva});
        // Twelve combinations run: two encodings, three index sizes and two additional UV counts.
        // One size is applied to all index kinds here; the layout tests below mix the sizes.
        const auto bytes = write_body(pmx_writer::sample_model(pmx_writer::setting(encoding, size, uva)));
        const auto loaded = read(bytes);
        ASSERT_EQ(loaded.result, nullptr) << loaded.result;
        EXPECT_EQ(loaded.position, static_cast<int>(bytes.size()));
        // Writing the loaded model again and comparing bytes covers every field the writer puts
        // out, without naming them one by one.
        EXPECT_EQ(write_body(loaded.model), bytes);
        // Literal texts back up the round trip, which would also pass if reader and writer shared
        // a mistake. The emoji in the comment needs a surrogate pair in UTF-16 and four bytes in
        // UTF-8, so it tests more than the Japanese characters do.
        EXPECT_EQ(loaded.model.meshs.name, "初音テスト");
        EXPECT_EQ(loaded.model.meshs.comment, "コメント\n😀 line two");
        EXPECT_EQ(loaded.model.soft_bodies.size(), 1u);
      }
    }
  }
}

TEST(pmx_reader, VertexLayout) {
  const pmx::PmxSetting s = mixed_setting();
  PmxBytes sdef(s);
  // Values count upwards in file order, so two swapped fields give a wrong number instead of
  // passing by chance.
  sdef.vec3({1, 2, 3}).vec3({4, 5, 6}).f32(7).f32(8);
  sdef.f32(9).f32(10).f32(11).f32(12).f32(13).f32(14).f32(15).f32(16);  // two additional UVs
  // Weight type 3 has two bone indices, one stored weight and three vectors before the edge scale.
  // Bone indices are two bytes wide in this setting and signed, so 0xFFFF must come back as -1.
  sdef.u8(3).u16(0xFFFF).u16(2).f32(0.25f).vec3({17, 18, 19}).vec3({20, 21, 22}).vec3({23, 24, 25}).f32(26);
  const auto v = read_one<pmx::PmxVertex>(sdef);
  EXPECT_EQ(v.pos, (qz::vec3{1, 2, 3}));
  EXPECT_EQ(v.normal, (qz::vec3{4, 5, 6}));
  EXPECT_EQ(v.uv[0], 7);
  EXPECT_EQ(v.uv[1], 8);
  ASSERT_EQ(v.uva.size(), 2u);
  EXPECT_EQ(v.uva[0].x, 9);
  EXPECT_EQ(v.uva[1].w, 16);
  EXPECT_EQ(v.skinning_type, 3);
  EXPECT_EQ(v.bone_index, (std::vector<std::int32_t>{-1, 2}));
  // The vector holds just the weight that is in the file; nothing is added for the second bone.
  EXPECT_EQ(v.weight, (std::vector<float>{0.25f}));
  EXPECT_EQ(v.sdef, (std::vector<qz::vec3>{{17, 18, 19}, {20, 21, 22}, {23, 24, 25}}));
  EXPECT_EQ(v.edge_scale, 26);

  // Types 2 and 4 share one layout: four bone indices, then four weights. With no additional UVs
  // in this setting, the type byte directly follows the UV pair.
  for (std::uint8_t type : {2, 4}) {
    PmxBytes bdef4(pmx_writer::setting(0, 1, 0));
    bdef4.vec3({}).vec3({}).f32(0).f32(0).u8(type).u8(1).u8(2).u8(3).u8(0xFF);
    bdef4.f32(0.5f).f32(0.25f).f32(0.125f).f32(0.125f).f32(3);
    const auto w = read_one<pmx::PmxVertex>(bdef4);
    EXPECT_EQ(w.bone_index, (std::vector<std::int32_t>{1, 2, 3, -1}));
    EXPECT_EQ(w.weight, (std::vector<float>{0.5f, 0.25f, 0.125f, 0.125f}));
    EXPECT_TRUE(w.sdef.empty());
    EXPECT_EQ(w.edge_scale, 3);
  }
}

TEST(pmx_reader, MaterialLayoutWithBothToonKinds) {
  // Both values of the flag are followed by a single byte here, since texture indices are one byte
  // in this setting. A wider texture index would make the two forms differ in length.
  for (std::uint8_t toon_flag : {0, 1}) {
    PmxBytes b(mixed_setting());
    b.text("name").text("e");
    // The eleven floats fall as 1 to 3 diffuse, 4 alpha, 5 to 7 specular, 8 specularity and 9 to
    // 11 ambient, which is where the numbers checked below come from.
    for (int i = 1; i <= 11; ++i) b.f32(static_cast<float>(i));  // diffuse, alpha, specular, power, ambient
    b.u8(0x15).f32(12).f32(13).f32(14).f32(15).f32(16);          // flags, edge colour, edge size
    b.u8(0xFF).u8(0x02).u8(2).u8(toon_flag).u8(0xFE);            // texture -1, sphere 2, mode, toon
    b.text("memo").i32(36);
    const auto m = read_one<pmx::PmxMaterial>(b);
    EXPECT_EQ(m.name, "name");
    EXPECT_EQ(m.e_name, "e");
    EXPECT_EQ(m.diffuse[2], 3);
    EXPECT_EQ(m.alpha, 4);
    EXPECT_EQ(m.specular[0], 5);
    EXPECT_EQ(m.specularity, 8);
    EXPECT_EQ(m.ambient[2], 11);
    EXPECT_EQ(m.flag, 0x15);
    EXPECT_EQ(m.edge_color[0], 12);
    EXPECT_EQ(m.edge_color[3], 15);
    EXPECT_EQ(m.edge_size, 16);
    EXPECT_EQ(m.texture_index, -1);
    EXPECT_EQ(m.sphere_index, 2);
    EXPECT_EQ(m.sphere_mode, 2);
    EXPECT_EQ(m.toon_flag, toon_flag);
    EXPECT_EQ(m.toon_index, -2);  // a signed shared toon number, or a signed texture index
    EXPECT_EQ(m.memo, "memo");
    EXPECT_EQ(m.face_index_count, 36);
    // The surface pointer has no bytes in the record, and reading must leave it null.
    EXPECT_EQ(m.surface, nullptr);
  }
}

TEST(pmx_reader, BoneLayoutFollowsTheFlags) {
  PmxBytes all(mixed_setting());
  // The flags come to 0x2F21. Bit 0x0001 selects a tail bone over an offset, 0x0020 adds IK,
  // 0x0100 and 0x0200 are the two inherit bits, 0x0400 adds the fixed axis, 0x0800 the local axes
  // and 0x2000 the outer parent. The blocks below must stand in this file order, which is not the
  // order of the bits.
  all.text("b").text("").vec3({1, 2, 3}).u16(0xFFFF).i32(4).u16(0x2D21 | 0x0200);
  all.u16(7);                                           // tail bone
  // Both inherit bits are set, yet a single pair of parent and weight follows. Reading one pair
  // for each bit would put all later fields out of step.
  all.u16(5).f32(0.5f);                                 // inherit
  all.vec3({1, 0, 0});                                  // fixed axis
  all.vec3({0, 1, 0}).vec3({0, 0, 1});                  // local axes
  all.i32(99);                                          // outer parent key
  // The IK block is the target bone, the loop count, the angle limit and then the number of links.
  // The target and the link bones use the two-byte bone size, while both counts are four bytes.
  all.u16(6).i32(40).f32(0.125f).i32(2);                // IK
  all.u16(3).u8(1).vec3({1, 1, 1}).vec3({-1, -1, -1});  // link with limits
  all.u16(2).u8(2);                                     // lock byte 2: no limits follow
  const auto b = read_one<pmx::PmxBone>(all);
  EXPECT_EQ(b.pos, (qz::vec3{1, 2, 3}));
  EXPECT_EQ(b.parent, -1);
  EXPECT_EQ(b.level, 4);
  EXPECT_EQ(b.son_target_index, 7);
  // The tail is either a bone index or an offset, never both, so the direction keeps its zero
  // default when the index was read.
  EXPECT_EQ(b.son_direction, qz::vec3{});
  EXPECT_EQ(b.grant_parent_index, 5);
  EXPECT_EQ(b.grant_weight, 0.5f);
  EXPECT_EQ(b.lock_axis, (qz::vec3{1, 0, 0}));
  EXPECT_EQ(b.local_x_axis, (qz::vec3{0, 1, 0}));
  EXPECT_EQ(b.local_z_axis, (qz::vec3{0, 0, 1}));
  EXPECT_EQ(b.outer_parent_key, 99);
  EXPECT_EQ(b.ik_target, 6);
  EXPECT_EQ(b.ik_loop, 40);
  EXPECT_EQ(b.ik_angle_limit, 0.125f);
  ASSERT_EQ(b.ik_links.size(), 2u);
  EXPECT_EQ(b.ik_links[0].target, 3);
  EXPECT_EQ(b.ik_links[0].max_radian, (qz::vec3{1, 1, 1}));
  EXPECT_EQ(b.ik_links[0].min_radian, (qz::vec3{-1, -1, -1}));
  // The lock byte is stored as read rather than reduced to true or false. Only the value 1 brings
  // limits with it, so code using the link must compare with 1 as well.
  EXPECT_EQ(b.ik_links[1].angle_lock, 2);
  EXPECT_EQ(b.ik_links[1].max_radian, qz::vec3{});
  EXPECT_EQ(b.ik_links[1].min_radian, qz::vec3{});

  PmxBytes bare(mixed_setting());
  // Bit 0x0001 is clear, so the tail is an offset vector instead of a bone index. The other bits
  // in 0x001E add no data, and the record ends after that vector.
  bare.text("").text("").vec3({}).u16(0).i32(0).u16(0x001E).vec3({0, 0, 2});
  const auto offset = read_one<pmx::PmxBone>(bare);
  // An offset tail leaves the tail bone at -1, which marks that there is none.
  EXPECT_EQ(offset.son_target_index, -1);
  EXPECT_EQ(offset.son_direction, (qz::vec3{0, 0, 2}));
  EXPECT_TRUE(offset.ik_links.empty());
  // Without the inherit bits the parent index stays 0, not -1. Since 0 is also a bone index, the
  // flags decide whether there is a parent.
  EXPECT_EQ(offset.grant_parent_index, 0);
}

TEST(pmx_reader, MorphOffsetLayouts) {
  const pmx::PmxSetting s = mixed_setting();  // vertex 2, material 4, bone 2, morph 1, rigid 4
  // Builds the part common to all morphs: two names, category 4, the type and the offset count.
  // Each block below appends the offsets, which must match the count given here.
  auto morph = [&](std::uint8_t type, int count) {
    PmxBytes b(s);
    b.text("m").text("").u8(4).u8(type).i32(count);
    return b;
  };
  {
    auto b = morph(2, 1);
    b.u16(3).vec3({1, 2, 3}).f32(0).f32(0).f32(0).f32(1);
    const auto m = read_one<pmx::PmxMorph>(b);
    ASSERT_EQ(m.bone_offsets.size(), 1u);
    EXPECT_EQ(m.bone_offsets[0].bone_index, 3);
    EXPECT_EQ(m.bone_offsets[0].translation, (qz::vec3{1, 2, 3}));
    EXPECT_EQ(m.bone_offsets[0].rotation, qzsdk::quaternion_class{});  // x 0, y 0, z 0, w 1 is the identity
  }
  // The five UV types share one layout and go into the same list, so the morph's type is what
  // tells which UV set an offset belongs to.
  for (std::uint8_t type : {3, 4, 5, 6, 7}) {
    auto b = morph(type, 1);
    b.u16(0xFFFF).f32(1).f32(2).f32(3).f32(4);
    const auto m = read_one<pmx::PmxMorph>(b);
    ASSERT_EQ(m.uv_offsets.size(), 1u) << int{type};
    // A two-byte vertex index is unsigned, so all ones is 65535. The same bytes in a bone index
    // give -1.
    EXPECT_EQ(m.uv_offsets[0].vertex_index, 65535);
    EXPECT_EQ(m.uv_offsets[0].offset[3], 4);
    EXPECT_TRUE(m.vertex_offsets.empty());
  }
  {
    auto b = morph(8, 1);
    b.i32(-1).u8(1);
    // The 28 floats fall as 1 to 4 diffuse with alpha, 5 to 7 specular, 8 specularity, 9 to 11
    // ambient, 12 to 15 edge colour and 16 edge size. Three groups of four follow for texture,
    // sphere and toon, starting at 17, 21 and 25.
    for (int i = 1; i <= 28; ++i) b.f32(static_cast<float>(i));
    const auto m = read_one<pmx::PmxMorph>(b);
    ASSERT_EQ(m.material_offsets.size(), 1u);
    const auto& o = m.material_offsets[0];
    EXPECT_EQ(o.material_index, -1);
    EXPECT_EQ(o.operation, 1);
    EXPECT_EQ(o.diffuse[3], 4);
    EXPECT_EQ(o.specular[2], 7);
    EXPECT_EQ(o.specularity, 8);
    EXPECT_EQ(o.ambient[0], 9);
    EXPECT_EQ(o.edge_color[0], 12);
    EXPECT_EQ(o.edge_size, 16);
    EXPECT_EQ(o.texture_coefficient[0], 17);
    EXPECT_EQ(o.sphere_coefficient[0], 21);
    EXPECT_EQ(o.toon_coefficient[3], 28);
  }
  {
    auto b = morph(9, 2);
    // Flip offsets have the same layout as group offsets, a morph index and a weight, but must
    // land in their own list.
    b.u8(0xFF).f32(0.5f).u8(3).f32(1);
    const auto m = read_one<pmx::PmxMorph>(b);
    ASSERT_EQ(m.flip_offsets.size(), 2u);
    EXPECT_EQ(m.flip_offsets[0].morph_index, -1);
    EXPECT_EQ(m.flip_offsets[1].weight, 1);
    EXPECT_TRUE(m.group_offsets.empty());
  }
  {
    auto b = morph(10, 1);
    // The rigid body index takes four bytes in this setting. Of the two vectors only the second is
    // compared; the first is covered by the length check.
    b.i32(5).u8(1).vec3({1, 2, 3}).vec3({4, 5, 6});
    const auto m = read_one<pmx::PmxMorph>(b);
    ASSERT_EQ(m.impulse_offsets.size(), 1u);
    EXPECT_EQ(m.impulse_offsets[0].rigid_index, 5);
    EXPECT_EQ(m.impulse_offsets[0].local, 1);
    EXPECT_EQ(m.impulse_offsets[0].torque, (qz::vec3{4, 5, 6}));
  }
  {
    auto b = morph(0, 1);
    b.u8(2).f32(0.75f);
    const auto m = read_one<pmx::PmxMorph>(b);
    ASSERT_EQ(m.group_offsets.size(), 1u);
    EXPECT_EQ(m.group_offsets[0].morph_index, 2);
    EXPECT_EQ(m.category, 4);
    EXPECT_EQ(m.offset_number, 1);
  }
  {
    // A count of zero ends the record right after its header.
    const auto m = read_one<pmx::PmxMorph>(morph(1, 0));
    EXPECT_TRUE(m.vertex_offsets.empty());
  }
}

TEST(pmx_reader, FrameRigidBodyJointAndSoftBodyLayouts) {
  pmx::PmxSetting s = mixed_setting();  // bone 2, morph 1, rigid 4, vertex 2, material 4
  {
    PmxBytes b(s);
    // Each element is a target byte and an index whose size depends on that target. If the second
    // element were read with the two-byte bone size, it would take 0xFE together with the next
    // element's target byte 1, and the rest would be out of step.
    b.text("f").text("fe").u8(1).i32(3).u8(0).u16(0xFFFF).u8(2).u8(0xFE).u8(1).u8(7);
    const auto f = read_one<pmx::PmxFrame>(b);
    EXPECT_EQ(f.frame_flag, 1);
    ASSERT_EQ(f.elements.size(), 3u);
    EXPECT_EQ(f.elements[0].index, -1);  // a bone index of 2 bytes
    EXPECT_EQ(f.elements[1].element_target, 2);
    EXPECT_EQ(f.elements[1].index, -2);  // target 2 is a morph: 1 byte
    EXPECT_EQ(f.elements[2].index, 7);
  }
  {
    PmxBytes b(s);
    b.text("r").text("").u16(3).u8(2).u16(0xFFFE).u8(1).vec3({1, 2, 3}).vec3({4, 5, 6}).vec3({7, 8, 9});
    b.f32(10).f32(11).f32(12).f32(13).f32(14).u8(2);
    const auto r = read_one<pmx::PmxRigidBody>(b);
    EXPECT_EQ(r.target_bone, 3);
    EXPECT_EQ(r.group_index, 2);
    // The collision mask is unsigned: 0xFFFE stays 65534, although the same bytes in a bone index
    // would be -2.
    EXPECT_EQ(r.mask, 0xFFFE);
    EXPECT_EQ(r.shape, 1);
    EXPECT_EQ(r.size, (qz::vec3{1, 2, 3}));
    EXPECT_EQ(r.orientation, (qz::vec3{7, 8, 9}));
    EXPECT_EQ(r.weight, 10);
    EXPECT_EQ(r.friction, 14);
    EXPECT_EQ(r.rigid_type, 2);
    EXPECT_EQ(r.part, nullptr);
  }
  {
    // The mixed setting has four-byte rigid body indices. One byte is used here so that 0xFF shows
    // the index being sign-extended to -1.
    pmx::PmxSetting one = s;
    one.rigid_index_size = 1;
    PmxBytes b(one);
    b.text("j").text("").u8(9).u8(0xFF).u8(4);
    // Eight vectors carry their own position in x, so orientation must give 1, the upper move
    // limit 3 and the rotation spring 7.
    for (int i = 0; i < 8; ++i) b.vec3({static_cast<float>(i), 0, 0});
    const auto j = read_one<pmx::PmxJoint>(b);
    EXPECT_EQ(j.type, 9);
    EXPECT_EQ(j.param.rigid_body_a, -1);
    EXPECT_EQ(j.param.rigid_body_b, 4);
    EXPECT_EQ(j.param.orientation.x, 1);
    EXPECT_EQ(j.param.move_limit_upper.x, 3);
    EXPECT_EQ(j.param.spring_rotation.x, 7);
  }
  // Both small vertex sizes are tried because their indices are read as unsigned, and each width
  // has its own all-ones value.
  for (std::uint8_t vertex_size : {1, 2}) {
    pmx::PmxSetting v = s;
    v.vertex_index_size = vertex_size;
    PmxBytes b(v);
    b.text("s").text("").u8(1).i32(2).u8(3).u16(0x0102).u8(5).i32(6).i32(7).f32(8).f32(9).i32(10);
    // Eighteen floats run from 11 to 28: twelve from VCF to AHR, then six from SRHR_CL to
    // SS_SPLT_CL. Four integers, 29 to 32, and three floats, 33 to 35, come after them.
    for (int i = 11; i <= 28; ++i) b.f32(static_cast<float>(i));
    b.i32(29).i32(30).i32(31).i32(32).f32(33).f32(34).f32(35);
    // Three anchors follow their count, each a four-byte rigid body index, a vertex index and a
    // near byte. The rigid body index is signed and the vertex index is not, so all ones means -1
    // in one and 255 or 65535 in the other.
    b.i32(3).i32(1).index(pmx::IndexKind::vertex, 0xFFFF).u8(1).i32(-1).index(pmx::IndexKind::vertex, 2).u8(0);
    b.i32(2).index(pmx::IndexKind::vertex, 4).u8(7);
    b.i32(2).index(pmx::IndexKind::vertex, 5).index(pmx::IndexKind::vertex, 0xFFFF);
    const auto soft = read_one<pmx::PmxSoftBody>(b);
    EXPECT_EQ(soft.shape_type, 1);
    EXPECT_EQ(soft.material_index, 2);
    EXPECT_EQ(soft.mask, 0x0102);
    EXPECT_EQ(soft.blink_distance, 6);
    EXPECT_EQ(soft.aero_model, 10);
    EXPECT_EQ(soft.VCF, 11);
    EXPECT_EQ(soft.AHR, 22);
    EXPECT_EQ(soft.SRHR_CL, 23);
    EXPECT_EQ(soft.SS_SPLT_CL, 28);
    EXPECT_EQ(soft.V_IT, 29);
    EXPECT_EQ(soft.C_IT, 32);
    EXPECT_EQ(soft.LST, 33);
    EXPECT_EQ(soft.VST, 35);
    const std::int32_t all_ones = vertex_size == 1 ? 255 : 65535;
    ASSERT_EQ(soft.anchors.size(), 3u);
    EXPECT_EQ(soft.anchors[0].related_rigid_body, 1);
    EXPECT_EQ(soft.anchors[0].related_vertex, all_ones);
    EXPECT_TRUE(soft.anchors[0].is_near);
    EXPECT_EQ(soft.anchors[1].related_rigid_body, -1);
    EXPECT_FALSE(soft.anchors[1].is_near);
    EXPECT_TRUE(soft.anchors[2].is_near);  // any byte but 0
    EXPECT_EQ(soft.pins, (std::vector<std::int32_t>{5, all_ones}));
  }
}

TEST(pmx_reader, AcceptsOnlyVersions20And21) {
  struct Case {
    std::uint32_t bits;
    bool accepted;
  };
  // The version must match bit for bit. 2.1f is 0x40066666, and its two nearest neighbours,
  // 0x40066665 and 0x40066667, are refused. The last two cases are a NaN and -2.0.
  const Case cases[] = {{std::bit_cast<std::uint32_t>(2.0f), true},
                        {std::bit_cast<std::uint32_t>(2.1f), true},
                        {std::bit_cast<std::uint32_t>(2.2f), false},
                        {std::bit_cast<std::uint32_t>(1.0f), false},
                        {0x40066665u, false},
                        {0x40066667u, false},
                        {0x7FC00000u, false},
                        {0xC0000000u, false}};
  const auto sample = write_body(pmx_writer::sample_model(pmx_writer::setting(1, 2)));
  for (const Case& c : cases) {
    auto bytes = sample;
    // The version is the first field, so overwriting the first four bytes, lowest byte first,
    // changes it and leaves the rest of the model intact.
    for (int i = 0; i < 4; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(c.bits >> (8 * i));
    const auto loaded = read(bytes);
    if (c.accepted) {
      EXPECT_EQ(loaded.result, nullptr) << std::hex << c.bits;
    } else {
      EXPECT_STREQ(loaded.result, "Invalid version number.") << std::hex << c.bits;
      EXPECT_EQ(loaded.position, 4);                // nothing more is read
      EXPECT_EQ(loaded.model.setting.encoding, 0);  // the setting block was not read
    }
  }
}

TEST(pmx_reader, SettingBlock) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> block;  // from the count byte on
    const char* result;
  };
  // After the count come the encoding, the additional UV count and six index sizes. The bad sizes
  // sit in the first, fourth and last of the six, so a check of only some of them would be
  // noticed.
  const Case cases[] = {
      {"seven settings", {7, 0, 0, 1, 1, 1, 1, 1}, "Setting error"},
      {"five additional UVs", {8, 0, 5, 1, 1, 1, 1, 1, 1}, "Setting error"},
      {"index size 3", {8, 0, 0, 1, 1, 1, 3, 1, 1}, "Setting error"},
      {"index size 0", {8, 0, 0, 0, 1, 1, 1, 1, 1}, "Setting error"},
      {"index size 8", {8, 0, 0, 1, 1, 1, 1, 1, 8}, "Setting error"},
  };
  for (const Case& c : cases) {
    PmxBytes b(pmx::PmxSetting{});
    b.f32(2.0f).raw(c.block);
    // Zeros after the block keep the read from running out of data, so the setting error has to
    // come from the block itself.
    for (int i = 0; i < 16; ++i) b.i32(0);
    const auto loaded = read(b.bytes());
    EXPECT_STREQ(pmx_test::text_or_null(loaded.result), c.result) << c.name;
  }

  // Settings beyond the eight are skipped: the model name's length is read after them.
  pmx::PmxModel model = pmx_writer::sample_model(pmx_writer::setting(1, 2, 3));
  pmx_writer::Options options = pmx_test::body();
  // The extra bytes are not zero, so a reader that failed to skip them would take them into the
  // name's length and go wrong visibly.
  options.extra_settings = {0xAA, 0xBB};
  const auto bytes = pmx_writer::write(model, options);
  const auto loaded = read(bytes);
  ASSERT_EQ(loaded.result, nullptr) << loaded.result;
  EXPECT_EQ(pmx_writer::write(loaded.model, options), bytes);
  EXPECT_EQ(loaded.model.setting.additional_uv, 3);
  EXPECT_EQ(loaded.model.meshs.name, model.meshs.name);
}

TEST(pmx_reader, UnknownWeightTypeEndsTheVertexAndTheRead) {
  PmxBytes b = head(pmx_writer::setting(0, 1, 0));
  b.i32(3);
  // Weight type 0 stores one bone index and no weight; the last float is the edge scale.
  b.vec3({1, 1, 1}).vec3({0, 1, 0}).f32(0).f32(0).u8(0).u8(0).f32(1);  // a whole BDEF1 vertex
  b.vec3({2, 2, 2}).vec3({0, 1, 0}).f32(0).f32(0).u8(5);               // ends after its type byte
  const std::size_t after_type = b.bytes().size();
  // A third vertex and the remaining sections are present, so the read stops because of the type
  // byte and not for lack of data.
  b.vec3({}).vec3({}).f32(0).f32(0).u8(0).u8(0).f32(1);
  pmx_test::empty_sections(b, 8);
  const auto loaded = read(b.bytes());
  EXPECT_STREQ(pmx_test::text_or_null(loaded.result), "Weight type error");
  EXPECT_EQ(loaded.position, static_cast<int>(after_type));
  // The vertex that failed stays in the list with what was read before the error, and the third
  // one is dropped. The list can therefore be shorter than the count in the file.
  ASSERT_EQ(loaded.model.meshs.vertices.size(), 2u);
  const pmx::PmxVertex& v = loaded.model.meshs.vertices[1];
  EXPECT_EQ(v.skinning_type, 5);
  EXPECT_EQ(v.pos, (qz::vec3{2, 2, 2}));
  EXPECT_TRUE(v.bone_index.empty());
  EXPECT_TRUE(v.weight.empty());
  EXPECT_EQ(v.edge_scale, 0);

  // Read directly, the vertex gives the text and leaves the stream after the type byte.
  PmxBytes one(pmx_writer::setting(0, 1, 0));
  one.vec3({}).vec3({}).f32(0).f32(0).u8(200).u8(0).f32(1);
  kavri::host host(test_options());
  auto* stream = host.open_file(one.bytes(), "/v.pmx");
  pmx::PmxSetting setting = one.setting();
  pmx::PmxVertex vertex;
  EXPECT_STREQ(vertex.Read(stream, &setting), "Weight type error");
  // Position, normal and UV take 12 + 12 + 8 = 32 bytes, and the type byte is the 33rd.
  EXPECT_EQ(stream->tell(), 33);
}

TEST(pmx_reader, FaceIndicesAreCheckedAgainstTheVertexCount) {
  struct Case {
    const char* name;
    std::uint8_t size;
    std::vector<std::int32_t> indices;  // as written, in the index size
    const char* result;
    std::vector<std::int32_t> stored;
  };
  const std::int32_t int_min = std::numeric_limits<std::int32_t>::min();
  // With three vertices, 0 to 2 are in range. One-byte and two-byte indices are unsigned;
  // four-byte ones are signed, and a negative one is negated before the check, so -2 passes as 2
  // and -3 fails as 3. The lowest int32 has no positive counterpart and is stored unchanged. Seven
  // and five indices pass too, so the count need not be a multiple of three.
  const Case cases[] = {
      {"in range, 1 byte", 1, {0, 1, 2, 2, 1, 0, 1}, nullptr, {0, 1, 2, 2, 1, 0, 1}},
      {"in range, 2 bytes", 2, {2, 1, 0, 0, 1}, nullptr, {2, 1, 0, 0, 1}},
      {"negative 4 bytes stored negated", 4, {0, -1, -2}, nullptr, {0, 1, 2}},
      {"equal to the count", 1, {0, 1, 3}, "Face index error", {0, 1, 3}},
      {"all ones, 1 byte", 1, {0, 0xFF, 1}, "Face index error", {0, 255, 1}},
      {"all ones, 2 bytes", 2, {0xFFFF, 0, 1}, "Face index error", {65535, 0, 1}},
      {"-3 of 3 vertices", 4, {-3, 0, 1}, "Face index error", {3, 0, 1}},
      {"lowest int32", 4, {0, int_min, 1}, "Face index error", {0, int_min, 1}},
  };
  for (const Case& c : cases) {
    PmxBytes b = head(pmx_writer::setting(1, c.size, 0));
    b.i32(3);
    for (int i = 0; i < 3; ++i) b.vec3({}).vec3({}).f32(0).f32(0).u8(0).index(pmx::IndexKind::bone, 0).f32(1);
    b.i32(static_cast<std::int32_t>(c.indices.size()));
    for (std::int32_t index : c.indices) b.index(pmx::IndexKind::vertex, index);
    b.i32(1).text("t.png");  // reading goes on after a bad index
    pmx_test::empty_sections(b, 6);
    const auto loaded = read(b.bytes());
    if (c.result) {
      EXPECT_STREQ(pmx_test::text_or_null(loaded.result), c.result) << c.name;
    } else {
      EXPECT_EQ(loaded.result, nullptr) << c.name;
    }
    // Indices out of range are stored as well, so the list may be used for vertex access only when
    // the result is null.
    EXPECT_EQ(loaded.model.meshs.indices, c.stored) << c.name;
    ASSERT_EQ(loaded.model.images.size(), 1u) << c.name;
    EXPECT_EQ(loaded.model.images[0].name, "t.png") << c.name;
  }
}

// A bad index does not stop the read, so a later section can fail too. The first error must be the
// one reported, not the last.
TEST(pmx_reader, FaceIndexErrorComesBeforeALaterError) {
  PmxBytes b = head(pmx_writer::setting(1, 1, 0));
  b.i32(0).i32(3).u8(0).u8(0).u8(0);  // no vertices: every index is out of range
  b.i32(0).i32(0).i32(1000);          // a bone count the data cannot hold
  const auto loaded = read(b.bytes());
  EXPECT_STREQ(pmx_test::text_or_null(loaded.result), "Face index error");
}

TEST(pmx_reader, UnknownMorphTypeStopsOnlyWhenItsOffsetsWouldBeReadOutOfStep) {
  struct Case {
    std::uint8_t type;
    std::int32_t count;
    const char* result;
  };
  // The size of an unknown type's offsets is not known, so they cannot be skipped and the read has
  // to end. With a count of zero or below there is nothing to skip, and the next record starts
  // right after the header.
  const Case cases[] = {
      {11, 2, "Morph type error"}, {255, 1, "Morph type error"}, {11, 0, nullptr}, {12, -1, nullptr}};
  for (const Case& c : cases) {
    PmxBytes b = head(pmx_writer::setting(1, 1, 0));
    pmx_test::empty_sections(b, 5);
    b.i32(2);
    b.text("bad").text("").u8(0).u8(c.type).i32(c.count);
    b.text("next").text("").u8(1).u8(0).i32(1).u8(0).f32(0.5f);
    b.i32(1).text("frame").text("").u8(0).i32(0);
    pmx_test::empty_sections(b, 2);
    const auto loaded = read(b.bytes());
    SCOPED_TRACE(testing::Message() << "type " << int{c.type} << " count " << c.count);
    if (c.result) {
      EXPECT_STREQ(pmx_test::text_or_null(loaded.result), c.result);
      // The morph with the unknown type is kept and the one after it is not read.
      ASSERT_EQ(loaded.model.morphs.size(), 1u);
      EXPECT_TRUE(loaded.model.frames.empty());
    } else {
      EXPECT_EQ(loaded.result, nullptr);
      ASSERT_EQ(loaded.model.morphs.size(), 2u);
      EXPECT_EQ(loaded.model.morphs[1].name, "next");
      EXPECT_EQ(loaded.model.morphs[1].group_offsets.size(), 1u);
      EXPECT_EQ(loaded.model.frames.size(), 1u);
    }
    const pmx::PmxMorph& bad = loaded.model.morphs[0];
    EXPECT_EQ(bad.name, "bad");
    EXPECT_EQ(bad.type, c.type);
    // The count is stored as it stands in the file, even -1, so it must not be taken for the size
    // of an offset list.
    EXPECT_EQ(bad.offset_number, c.count);
  }
}

TEST(pmx_reader, SoftBodiesAreReadOnlyWhenTwoOrMoreBytesFollowTheJoints) {
  const pmx::PmxModel model = pmx_writer::sample_model(pmx_writer::setting(0, 2));
  const auto without = write_body(model, false);
  // Without a soft body section, nothing or one stray byte after the joints still counts as a
  // clean end of the file.
  for (std::size_t extra : {0, 1}) {
    auto bytes = without;
    bytes.resize(bytes.size() + extra, 0x07);
    const auto loaded = read(bytes);
    EXPECT_EQ(loaded.result, nullptr) << extra;
    EXPECT_TRUE(loaded.model.soft_bodies.empty()) << extra;
    EXPECT_EQ(loaded.model.joints.size(), model.joints.size());
  }
  auto with_none = without;
  // Four zero bytes are a soft body count of zero, a section that is present but empty.
  with_none.insert(with_none.end(), {0, 0, 0, 0});
  EXPECT_EQ(read(with_none).result, nullptr);
  const auto loaded = read(write_body(model, true));
  ASSERT_EQ(loaded.model.soft_bodies.size(), 1u);
  EXPECT_EQ(loaded.model.soft_bodies[0].pins, model.soft_bodies[0].pins);
}

// An image that counts its references, as the builder's loaded images come with one.
class counted_image final : public qzsdk::image_interface {
 public:
  QZSDK_DELETING_DESTRUCTOR;
  std::int32_t QueryInterface(const qz::uuid_class&, void**) override { return 1; }
  std::uint32_t AddRef() override { return static_cast<std::uint32_t>(++references); }
  // The count drops without deleting anything, since the test keeps the image on the stack and
  // reads the count after the last release.
  std::uint32_t Release() override { return static_cast<std::uint32_t>(--references); }
  void prepare_image(void*) override {}
  int references = 1;
};

TEST(pmx_reader, ImageRecordsHoldOneReferenceEach) {
  counted_image image;
  {
    // The inner scope destroys the models before the final check, so that their releases are
    // counted.
    pmx::PmxModel model;
    model.images.resize(1);
    // Assigning the raw pointer takes over the image's first reference without adding one, so the
    // count stays at 1 until the model is copied.
    model.images[0].image = &image;  // the reference the loader handed over
    pmx::PmxModel copy = model;
    EXPECT_EQ(image.references, 2);
    // The copy now has two records, which makes three references in all. Assigning the one-record
    // list afterwards must give one back, leaving 2.
    copy.images.push_back(model.images[0]);  // may move the vector's records
    copy.images = model.images;
    EXPECT_EQ(image.references, 2);
    // A move hands the reference over, so the count does not change. At the end of the scope model
    // and moved release one each, which brings it to 0.
    pmx::PmxModel moved = std::move(copy);
    EXPECT_EQ(image.references, 2);
  }
  EXPECT_EQ(image.references, 0);
}

}  // namespace
