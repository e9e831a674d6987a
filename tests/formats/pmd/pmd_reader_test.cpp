// Reading PMD files into pmd::PmdModel: layout, texts, optional tail sections and damaged files.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/formats/pmd/pmd_test_support.h"

namespace {

using pmd_test::load;
using pmd_writer::End;

// The file size the layout gives for a record: catches a field of the wrong width in reader and writer alike.
std::size_t layout_size(const pmd::PmdModel& m) {
  // The "Pmd" bytes, the version, the name and the comment: 283 bytes before the first count.
  std::size_t size = 3 + 4 + 20 + 256;
  // face_indices holds single indices of two bytes, not triangles, so the sample's six take 12
  // bytes.
  size += 4 + 38 * m.vertices.size() + 4 + 2 * m.face_indices.size() + 4 + 70 * m.materials.size();
  size += 2 + 39 * m.bones.size() + 2;
  // The fixed part is two indices, a link count byte, the iterations and the angle limit: 2 + 2 +
  // 1 + 2 + 4 = 11.
  for (const auto& ik : m.iks) size += 11 + 2 * ik.link_bone_index.size();
  size += 2;
  // A morph head is a name of 20, a count of 4 and a kind of 1; an entry is a four-byte index and
  // a vec3.
  for (const auto& f : m.face_morphs) size += 25 + 16 * f.vertices.size();
  size += 1 + 2 * m.face_disp_indices.size() + 1 + 50 * m.bone_disp_names.size() + 4 + 3 * m.bone_disps.size();
  // The English block opens with its flag byte. The base morph has no English name in the file,
  // hence the minus one; the model must hold at least one morph, or the unsigned subtraction
  // wraps.
  size += 1 + 20 + 256 + 20 * m.bones.size() + 20 * (m.face_morphs.size() - 1) + 50 * m.bone_disp_names.size();
  // Ten toon names of 100 bytes make up the 1000.
  size += 1000 + 4 + 83 * m.rigid_bodies.size() + 4 + 124 * m.constraints.size();
  return size;
}

TEST(pmd_load, ReadsEveryFieldOfACompleteFile) {
  const pmd::PmdModel sample = pmd_writer::sample_model();
  const auto bytes = pmd_writer::write(sample);
  // Checked first, because a width that writer and reader both had wrong would cancel out in the
  // comparison of the models.
  ASSERT_EQ(bytes.size(), layout_size(sample));

  const auto loaded = load(bytes);
  EXPECT_STREQ(loaded.result, nullptr);
  const auto& m = loaded.model;
  EXPECT_EQ(m.version, 1.0f);
  EXPECT_EQ(m.header, sample.header);
  EXPECT_EQ(m.vertices, sample.vertices);
  EXPECT_EQ(m.face_indices, sample.face_indices);
  EXPECT_EQ(m.materials, sample.materials);
  EXPECT_EQ(m.bones, sample.bones);
  EXPECT_EQ(m.iks, sample.iks);
  EXPECT_EQ(m.face_morphs, sample.face_morphs);
  EXPECT_EQ(m.face_disp_indices, sample.face_disp_indices);
  EXPECT_EQ(m.bone_disp_names, sample.bone_disp_names);
  EXPECT_EQ(m.bone_disps, sample.bone_disps);
  EXPECT_EQ(m.toon_file_names, sample.toon_file_names);
  EXPECT_EQ(m.rigid_bodies, sample.rigid_bodies);
  EXPECT_EQ(m.constraints, sample.constraints);
  // The stream must end on the last byte, so nothing of the file is left over.
  EXPECT_EQ(loaded.position, static_cast<int>(bytes.size()));
}

// Fields of mixed widths at their offsets, written byte by byte rather than by the writer.
TEST(pmd_load, PlacesTheFieldsOfBoneIkAndRigidBodyRecordsAtTheirOffsets) {
  pmd_writer::ByteWriter out;
  out.raw("Pmd").f32(1.0f).text("m", 20).text("c", 256).u32(0).u32(0).u32(0);
  // The bytes within each index differ, so swapped bytes or exchanged neighbours give a different
  // value. The single byte of the bone type lies between two-byte fields, and reading it too wide
  // would shift what follows.
  out.u16(1).text("bone", 20).u16(0x0102).u16(0x0304).u8(9).u16(0x0506).vec3({1, 2, 3});
  // The link count comes before the iterations and the angle limit, but the links come after them,
  // so the reader has to hold the count until it gets there.
  out.u16(1).u16(0x0A0B).u16(0x0C0D).u8(2).u16(0x0E0F).f32(0.25f).u16(7).u16(8);
  // In order: no morphs, no morph display entries, no frame names, no bone displays, English flag
  // 0 and ten blank toon names.
  out.u16(0).u8(0).u8(0).u32(0).u8(0).raw(std::string(1000, '\0'));
  out.u32(1).text("body", 20).u16(0x1112).u8(0x13).u16(0x1415).u8(2).vec3({1, 1, 1}).vec3({2, 2, 2});
  // The five floats run from weight to friction, so 4 and 8 pin both ends of the run. The rigid
  // type follows them as the last byte of the record, and the zero after it is the constraint
  // count.
  out.vec3({3, 3, 3}).f32(4).f32(5).f32(6).f32(7).f32(8).u8(1).u32(0);

  const auto loaded = load(out.bytes());
  ASSERT_STREQ(loaded.result, nullptr);
  const auto& bone = loaded.model.bones.at(0);
  EXPECT_EQ(bone.parent_bone, 0x0102);
  EXPECT_EQ(bone.tail_bone, 0x0304);
  EXPECT_EQ(bone.bone_type, 9);
  EXPECT_EQ(bone.ik_parent_bone, 0x0506);
  EXPECT_EQ(bone.head_position, (qz::vec3{1, 2, 3}));
  const auto& ik = loaded.model.iks.at(0);
  EXPECT_EQ(ik.ik_bone_index, 0x0A0B);
  EXPECT_EQ(ik.target_bone_index, 0x0C0D);
  EXPECT_EQ(ik.iterations, 0x0E0F);
  EXPECT_EQ(ik.angle_limit, 0.25f);
  EXPECT_EQ(ik.link_bone_index, (std::vector<std::uint16_t>{7, 8}));
  const auto& body = loaded.model.rigid_bodies.at(0);
  EXPECT_EQ(body.related_bone, 0x1112);
  EXPECT_EQ(body.group_index, 0x13);
  EXPECT_EQ(body.mask, 0x1415);
  EXPECT_EQ(body.shape, 2);
  EXPECT_EQ(body.orientation, (qz::vec3{3, 3, 3}));
  EXPECT_EQ(body.weight, 4);
  EXPECT_EQ(body.friction, 8);
  EXPECT_EQ(body.rigid_type, 1);
}

TEST(pmd_load, PlacesTheFieldsOfVertexMaterialAndConstraintRecordsAtTheirOffsets) {
  // Laid out by hand from the record layouts, every field a different value: the writer shares the reader's
  // field order, so only bytes written apart from it pin that order.
  pmd_writer::ByteWriter out;
  out.raw("Pmd").f32(1.0f).text("m", 20).text("c", 256);
  out.u32(1).vec3({1, 2, 3}).vec3({4, 5, 6}).f32(7).f32(8).u16(0x0102).u16(0x0304).u8(9).u8(10);
  out.u32(0);
  out.u32(1).vec3({11, 12, 13}).f32(14).f32(15).vec3({16, 17, 18}).vec3({19, 20, 21}).u8(22).u8(23);
  // The face list above is empty, so a null result also shows that Load does not hold a material's
  // index count against it.
  out.u32(0x00030201).text("t.bmp*s.sph", 20);
  out.u16(0).u16(0).u16(0).u8(0).u8(0).u32(0).u8(0).raw(std::string(1000, '\0'));
  // There are no rigid bodies here, yet the constraint names two large indices: Load stores them
  // as they are and does not check them.
  out.u32(0).u32(1).text("joint", 20).u32(0x01020304).u32(0x05060708);
  // The triples run from 1, 2, 3 to 22, 23, 24 without a repeat, so two exchanged vectors cannot
  // pass.
  for (int i = 0; i < 8; ++i) out.vec3({3.0f * i + 1, 3.0f * i + 2, 3.0f * i + 3});

  const auto loaded = load(out.bytes());
  ASSERT_STREQ(loaded.result, nullptr);
  EXPECT_EQ(loaded.position, static_cast<int>(out.bytes().size()));
  const auto& v = loaded.model.vertices.at(0);
  EXPECT_EQ(v.position, (qz::vec3{1, 2, 3}));
  EXPECT_EQ(v.normal, (qz::vec3{4, 5, 6}));
  EXPECT_EQ(v.uv[0], 7);
  EXPECT_EQ(v.uv[1], 8);
  EXPECT_EQ(v.skinned_bone[0], 0x0102);
  EXPECT_EQ(v.skinned_bone[1], 0x0304);
  EXPECT_EQ(v.weight, 9);
  EXPECT_EQ(v.edge_invisible, 10);
  const auto& m = loaded.model.materials.at(0);
  EXPECT_EQ(m.diffuse, (qz::vec3{11, 12, 13}));
  EXPECT_EQ(m.alpha, 14);
  EXPECT_EQ(m.power, 15);
  EXPECT_EQ(m.specular, (qz::vec3{16, 17, 18}));
  EXPECT_EQ(m.ambient, (qz::vec3{19, 20, 21}));
  EXPECT_EQ(m.toon_index, 22);
  EXPECT_EQ(m.edge_flag, 23);
  EXPECT_EQ(m.index_count, 0x00030201u);
  EXPECT_EQ(m.texture, "t.bmp");
  EXPECT_EQ(m.sphere, "s.sph");
  const auto& c = loaded.model.constraints.at(0);
  EXPECT_EQ(c.name, "joint");
  EXPECT_EQ(c.rigid_body_index_a, 0x01020304u);
  EXPECT_EQ(c.rigid_body_index_b, 0x05060708u);
  // Listed in file order, so that triple i here matches the i-th vector written above.
  const qz::vec3 triples[] = {c.position,           c.orientation,          c.move_limit_lower, c.move_limit_upper,
                              c.rotation_limit_lower, c.rotation_limit_upper, c.spring_move,      c.spring_rotation};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(triples[i], (qz::vec3{3.0f * i + 1, 3.0f * i + 2, 3.0f * i + 3})) << "triple " << i;
  }
}

// A file may stop at several points of its tail, and the sections before the stop must still be
// complete in the model. Rigid bodies and constraints come as one step: physics covers both.
TEST(pmd_load, OptionalTailSectionsEndWhereTheFileEnds) {
  struct Case {
    const char* what;
    End end;
    bool english;
    std::string trailing;
    const char* result;
    bool english_names;
    std::size_t toons;
    bool physics;
  };
  // The english column is the flag that is written, while english_names is what the model must
  // show. A single trailing byte is taken for the end; two are unknown data, which is reported
  // although the whole model has been loaded.
  const Case cases[] = {
      {"ends right before the English flag", End::before_english_flag, true, "", nullptr, false, 0, false},
      {"ends right after English flag 0", End::after_english, false, "", nullptr, false, 0, false},
      {"ends after the English names", End::after_english, true, "", nullptr, true, 0, false},
      {"one stray byte after the English names", End::after_english, true, "x", nullptr, true, 0, false},
      {"toon names, then nothing", End::after_toon, true, "", nullptr, true, 10, false},
      {"one stray byte after the toon names", End::after_toon, false, "x", nullptr, false, 10, false},
      {"complete file", End::after_physics, true, "", nullptr, true, 10, true},
      {"one stray byte after the physics", End::after_physics, true, "x", nullptr, true, 10, true},
      {"two stray bytes after the physics", End::after_physics, true, "xy", pmd::unknown_data_text, true, 10,
       true},
  };
  const auto sample = pmd_writer::sample_model();
  for (const auto& c : cases) {
    const auto bytes = pmd_writer::write(sample, pmd_test::write_options(c.english, c.end, c.trailing));
    const auto loaded = load(bytes);
    const auto& m = loaded.model;
    EXPECT_STREQ(loaded.result, c.result) << c.what;
    EXPECT_EQ(m.bone_disps, sample.bone_disps) << c.what;
    EXPECT_EQ(m.header.e_name, c.english_names ? sample.header.e_name : "") << c.what;
    EXPECT_EQ(m.bones.back().e_name, c.english_names ? sample.bones.back().e_name : "") << c.what;
    EXPECT_EQ(m.toon_file_names.size(), c.toons) << c.what;
    EXPECT_EQ(m.rigid_bodies.size(), c.physics ? sample.rigid_bodies.size() : 0) << c.what;
    EXPECT_EQ(m.constraints.size(), c.physics ? sample.constraints.size() : 0) << c.what;
  }
  // Unknown data leaves the stream at its first byte.
  const auto loaded = load(pmd_writer::write(sample, pmd_test::write_options(true, End::after_physics, "xy")));
  // The default write gives the same file without the "xy", so its size is the offset of the first
  // unknown byte.
  EXPECT_EQ(static_cast<std::size_t>(loaded.position), pmd_writer::write(sample).size());
}

TEST(pmd_load, SplitsTheTextureTextIntoTextureAndSphereMap) {
  struct Case {
    std::string text, texture, sphere;
  };
  // The first '*' splits the text, so "a*b*c" gives "a" and "b*c". Without one, a text ending in
  // .sph or .spa, in any letter case, is a sphere map and leaves the texture empty. "sph" has no
  // dot and "s.sphx" goes on after the ending, so both stay textures.
  const Case cases[] = {
      {"a*b", "a", "b"},      {"a*", "a", ""},        {"*b", "", "b"},        {"a*b*c", "a", "b*c"},
      {"x.bmp", "x.bmp", ""}, {"x.BMP", "x.BMP", ""}, {"x.png", "x.png", ""}, {"x.tga", "x.tga", ""},
      {"x", "x", ""},         {"", "", ""},           {"ab", "ab", ""},       {"s.sph", "", "s.sph"},
      {"s.SPA", "", "s.SPA"}, {"s.Sph", "", "s.Sph"}, {"sph", "sph", ""},     {"s.sphx", "s.sphx", ""},
  };
  for (const auto& c : cases) {
    auto model = pmd_writer::sample_model();
    model.materials.resize(1);
    model.materials[0].texture = c.text;
    // The sample's own sphere map would otherwise remain in the model beside the text under test.
    model.materials[0].sphere.clear();
    const auto loaded = load(pmd_writer::write(model));
    ASSERT_STREQ(loaded.result, nullptr) << c.text;
    EXPECT_EQ(loaded.model.materials[0].texture, c.texture) << c.text;
    EXPECT_EQ(loaded.model.materials[0].sphere, c.sphere) << c.text;
  }
}

TEST(pmd_load, ReadsOneEnglishNameForEveryMorphAfterTheBaseWhateverItsKind) {
  auto model = pmd_writer::sample_model();
  model.face_morphs.resize(4);
  // Kind 0 turns up again after the first morph. English names go by position, so these morphs
  // have one in the file too.
  const std::uint8_t kinds[] = {0, 0, 3, 0};
  for (std::size_t i = 0; i < 4; ++i) {
    model.face_morphs[i].type = kinds[i];
    model.face_morphs[i].name = "morph" + std::to_string(i);
    model.face_morphs[i].e_name = i == 0 ? "" : "english" + std::to_string(i);
  }
  const auto loaded = load(pmd_writer::write(model));
  ASSERT_STREQ(loaded.result, nullptr);
  EXPECT_EQ(loaded.model.face_morphs, model.face_morphs);
  // A reader that skipped a name for a later morph of kind 0 would be 20 bytes off for each, and
  // these lists would come out shifted.
  EXPECT_EQ(loaded.model.bone_disp_names, model.bone_disp_names);
  EXPECT_EQ(loaded.model.toon_file_names, model.toon_file_names);
}

TEST(pmd_load, ReadsByteCountsAsUnsignedAndGivesNoEntriesForAMorphCountOfZeroOrLess) {
  auto model = pmd_writer::sample_model();
  // 200 and 130 are above 127, so a count byte read as signed would turn negative.
  model.face_disp_indices.assign(200, 1);
  model.bone_disp_names.assign(130, {"frame", "frame_en"});
  model.face_morphs[1].name = "negative";
  model.face_morphs[1].vertices.clear();
  auto bytes = pmd_writer::write(model);
  // The count follows the 20-byte name. The morph was written without entries, so changing its
  // count to -5 leaves no stray bytes behind.
  pmd_test::patch_u32(bytes, pmd_test::find_text(bytes, "negative") + 20, static_cast<std::uint32_t>(-5));

  const auto loaded = load(bytes);
  ASSERT_STREQ(loaded.result, nullptr);
  EXPECT_EQ(loaded.model.face_disp_indices.size(), 200u);
  EXPECT_EQ(loaded.model.bone_disp_names, model.bone_disp_names);
  EXPECT_TRUE(loaded.model.face_morphs[1].vertices.empty());
  // The next morph comes out right because the negative count consumed no entry bytes.
  EXPECT_EQ(loaded.model.face_morphs[2], model.face_morphs[2]);
}

TEST(pmd_load, AVersionOtherThanOneIsRejectedBeforeAnythingElseIsRead) {
  // The values just below and above one rule out a tolerance in the comparison. NaN is unequal to
  // everything, itself included, but would slip past a test made of less-than and greater-than.
  for (float version : {0.0f, 0.999f, 1.0001f, 2.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(),
                        std::numeric_limits<float>::infinity()}) {
    pmd_writer::Options options;
    options.version = version;
    const auto loaded = load(pmd_writer::write(pmd_writer::sample_model(), options));
    EXPECT_STREQ(loaded.result, pmd::invalid_version_text) << version;
    EXPECT_EQ(loaded.model.header.name, "") << version;
    // Three bytes of "Pmd" and four of version; the name that follows is untouched.
    EXPECT_EQ(loaded.position, 7) << version;
  }
}

TEST(pmd_load, AFaceIndexOutsideTheVerticesIsReportedAfterTheWholeFileIsRead) {
  auto model = pmd_writer::sample_model();
  // Valid indices run from 0 to size - 1, so with four vertices the value 4 is the first bad one.
  // It is the middle corner of the second triangle.
  model.face_indices[4] = static_cast<std::uint16_t>(model.vertices.size());
  struct Case {
    std::string trailing;
    bool cut_in_physics;
  };
  // The second and third files have a fault of their own, unknown data and a cut constraint, and
  // the bad face index must win over both.
  for (const Case& c : {Case{"", false}, Case{"xy", false}, Case{"", true}}) {
    auto bytes = pmd_writer::write(model, pmd_test::write_options(true, End::after_physics, c.trailing));
    // Ten bytes less leaves the last constraint, 124 bytes long, incomplete.
    if (c.cut_in_physics) bytes.resize(bytes.size() - 10);
    const auto loaded = load(bytes);
    EXPECT_STREQ(loaded.result, pmd::invalid_face_index_text) << c.trailing << c.cut_in_physics;
    EXPECT_EQ(loaded.model.face_indices, model.face_indices);
    // The toon names lie far behind the faces, so finding them shows that reading went on after
    // the bad index.
    EXPECT_EQ(loaded.model.toon_file_names, model.toon_file_names);
  }
}

TEST(pmd_load, ASectionCutShortKeepsOnlyTheEntriesReadWhole) {
  const auto sample = pmd_writer::sample_model();
  const auto bytes = pmd_writer::write(sample);
  // Cut inside the entries of the last morph: the morphs before it stay, nothing after them is read.
  const std::size_t blink = pmd_test::find_text(bytes, "blink");
  // 25 bytes of morph head and 8 of its only entry, which needs 16.
  const auto loaded = load(pmd_test::cut(bytes, blink + 25 + 8));
  EXPECT_STREQ(loaded.result, pmd::unexpected_end_text);
  // The English names come later in the file.
  auto expected = sample;
  for (auto& bone : expected.bones) bone.e_name.clear();
  for (auto& face : expected.face_morphs) face.e_name.clear();
  EXPECT_EQ(loaded.model.bones, expected.bones);
  // "blink" was the third morph. Its head was read in full, yet it is dropped with its entry, so
  // the list never shows a morph without its data.
  ASSERT_EQ(loaded.model.face_morphs.size(), 2u);
  EXPECT_EQ(loaded.model.face_morphs[1], expected.face_morphs[1]);
  EXPECT_TRUE(loaded.model.face_disp_indices.empty());
}

TEST(pmd_load, ACountBeyondTheDataEndsWithoutSizingAnything) {
  // A header, then vertex count 0xFFFFFFFF and 10 bytes.
  pmd_writer::ByteWriter out;
  out.raw("Pmd").f32(1.0f).text("m", 20).text("c", 256).u32(0xFFFFFFFF).raw("0123456789");
  const auto loaded = load(out.bytes());
  EXPECT_STREQ(loaded.result, pmd::unexpected_end_text);
  // What was read before the bad count stays in the model, even though the load failed.
  EXPECT_EQ(loaded.model.header.name, "m");
  EXPECT_EQ(loaded.model.vertices.capacity(), 0u);
}

TEST(pmd_load, ConvertsTheTextsThatTheFileHoldsInShiftJis) {
  // "テスト" in Shift_JIS; unconverted fields keep these bytes.
  const std::string sjis = "\x83\x65\x83\x58\x83\x67";
  auto model = pmd_writer::sample_model();
  model.header = {sjis, sjis, sjis, sjis};
  model.materials[0].texture = sjis;
  model.bones[0].name = model.bones[0].e_name = sjis;
  model.face_morphs[1].name = model.face_morphs[1].e_name = sjis;
  model.bone_disp_names[0] = {sjis, sjis};
  model.toon_file_names[0] = sjis;
  model.rigid_bodies[0].name = sjis;
  model.constraints[0].name = sjis;

  kavri::host host(pmd_test::cp932_options());
  const auto loaded = load(host, pmd_writer::write(model));
  ASSERT_STREQ(loaded.result, nullptr);
  const auto& m = loaded.model;
  const std::string utf8 = "テスト";
  // The first and third members of the header are converted, and the second and fourth keep the
  // bytes of the file.
  EXPECT_EQ(m.header, (pmd::PmdHeader{utf8, sjis, utf8, sjis}));
  EXPECT_EQ(m.materials[0].texture, sjis);
  EXPECT_EQ(m.bones[0].name, utf8);
  EXPECT_EQ(m.bones[0].e_name, utf8);
  EXPECT_EQ(m.face_morphs[1].name, utf8);
  // Not every English name is treated alike: those of bones and frames are converted, those of
  // morphs and the header are not. Texture texts are left alone as well.
  EXPECT_EQ(m.face_morphs[1].e_name, sjis);
  EXPECT_EQ(m.bone_disp_names[0], (pmd::PmdBoneDispName{utf8, utf8}));
  EXPECT_EQ(m.toon_file_names[0], utf8);
  EXPECT_EQ(m.rigid_bodies[0].name, utf8);
  EXPECT_EQ(m.constraints[0].name, utf8);
}

TEST(pmd_load, AConversionThatGivesNoTextGivesEmptyNames) {
  auto options = pmd_test::cp932_options();
  // With this setting converted fields come back empty and the load still succeeds. Fields read
  // without conversion, such as the English header name and the texture below, must be unaffected.
  options.conversion = kavri::text_conversion::none;
  kavri::host host(options);
  const auto loaded = load(host, pmd_writer::write(pmd_writer::sample_model()));
  ASSERT_STREQ(loaded.result, nullptr);
  EXPECT_EQ(loaded.model.header.name, "");
  EXPECT_EQ(loaded.model.bones[1].name, "");
  EXPECT_EQ(loaded.model.header.e_name, "sample_en");
  EXPECT_EQ(loaded.model.materials[1].texture, "hair.png");
}

TEST(pmd_load, AHostFailureOtherThanTheEndOfDataPassesOut) {
  kavri::host host(pmd_test::cp932_options());
  auto* stream = host.open_file(pmd_writer::write(pmd_writer::sample_model()), "/models/test.pmd");
  // Load begins at the version, so the caller moves past the three bytes of "Pmd" first.
  stream->seek(3);
  host.gate().add_fault(pmd_test::fault_at("stream_interface::read_int", 3));
  pmd::PmdModel model;
  // Running out of data becomes a returned text, but this exception must reach the caller and not
  // be reported as an unexpected end.
  EXPECT_THROW(model.Load(stream), kavri::injected_fault);
}

}  // namespace
