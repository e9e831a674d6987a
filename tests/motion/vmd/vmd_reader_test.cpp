#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "motion/vmd_motion.h"
#include "tests/motion/vmd/vmd_test_support.h"
#include "tests/support/pmd_writer.h"
#include "tests/support/vmd_writer.h"

// This program measures the allocations of a read, so it takes the replaced global allocation functions.
#include "tests/support/allocation_meter_operators.inc"

namespace {

using vmd_test::keys_in;
using vmd_test::load;
using vmd_writer::End;
using vmd_writer::File;

constexpr std::int32_t huge = INT_MAX;

vmd::VmdBoneFrame bone_value(float base) {
  vmd::VmdBoneFrame bone;
  bone.offset = {base, base + 1, base + 2};
  bone.rotate = {base + 3, base + 4, base + 5, base + 6};
  bone.interpolation[0] = static_cast<std::uint8_t>(base);
  bone.interpolation[63] = 200;
  return bone;
}

std::vector<std::uint8_t> cut(std::vector<std::uint8_t> bytes, std::size_t size) {
  bytes.resize(size);
  return bytes;
}

// The motion that the keys listed in a file make, later duplicates winning, with the file's ASCII names.
vmd::VmdMotion listed_keys(const File& file) {
  vmd::VmdMotion motion;
  motion.version = vmd::parse_version(file.version);
  motion.model_name = file.model_name;
  for (const auto& key : file.bones) motion.bone_frames[key.name][key.frame] = key.key;
  for (const auto& key : file.morphs) motion.face_frames[key.name][key.frame].weight = key.weight;
  for (const auto& key : file.cameras) motion.camera_frames[key.frame] = key.key;
  for (const auto& key : file.lights) motion.light_frames[key.frame] = key.key;
  for (const auto& key : file.iks) motion.ik_frames[key.frame] = key.key;
  return motion;
}

std::vector<std::string> dump(const vmd::VmdMotion& motion, bool only_names) {
  kavri::host host;
  motion.Print(host.host_interface(), only_names);
  return host.message_texts();
}

// The bytes as the format lays them out, written by hand, against the writer that every other test uses.
TEST(vmd_load, WriterAndReaderFollowTheFileLayout) {
  pmd_writer::ByteWriter hand;
  hand.text("Vocaloid Motion Data", 20).text(" 0002", 10).text("model", 20);
  hand.i32(1).text("center", 15).i32(3).vec3({1, 2, 3}).f32(4).f32(5).f32(6).f32(7);  // rotation x, y, z, w
  for (int i = 0; i < 64; ++i) hand.u8(static_cast<std::uint8_t>(i));
  hand.i32(1).text("smile", 15).i32(4).f32(0.5f);
  hand.i32(1).i32(5).f32(6).vec3({7, 8, 9}).vec3({10, 11, 12});
  for (int i = 0; i < 24; ++i) hand.u8(static_cast<std::uint8_t>(100 + i));
  hand.i32(30).u8(1);
  hand.i32(1).i32(6).vec3({0.1f, 0.2f, 0.3f}).vec3({0.4f, 0.5f, 0.6f});
  hand.i32(1).i32(7).u8(1).f32(8);
  hand.i32(1).i32(8).u8(1).i32(1).text("ik", 20).u8(1);

  File file;
  file.model_name = "model";
  vmd::VmdBoneFrame bone;
  bone.offset = {1, 2, 3};
  bone.rotate = {7, 4, 5, 6};
  for (int i = 0; i < 64; ++i) bone.interpolation[i] = static_cast<std::uint8_t>(i);
  file.bones = {{"center", 3, bone}};
  file.morphs = {{"smile", 4, 0.5f}};
  vmd::VmdCameraFrame camera{6, {7, 8, 9}, {10, 11, 12}, {}, 30, 1};
  for (int i = 0; i < 24; ++i) camera.interpolation[i] = static_cast<std::uint8_t>(100 + i);
  file.cameras = {{5, camera}};
  file.lights = {{6, {{0.1f, 0.2f, 0.3f}, {0.4f, 0.5f, 0.6f}}}};
  file.self_shadows = {{7, 1, 8}};
  file.iks = {{8, {{{"ik", 1}}, 1}, std::nullopt}};
  vmd_writer::Layout layout;
  EXPECT_EQ(vmd_writer::write(file, &layout), hand.bytes());
  EXPECT_EQ(layout.morph_count, 50u + 4 + 111);
  EXPECT_EQ(layout.camera_count, layout.morph_count + 4 + 23);
  EXPECT_EQ(layout.light_count, layout.camera_count + 4 + 61);
  EXPECT_EQ(layout.self_shadow_count, layout.light_count + 4 + 28);
  EXPECT_EQ(layout.ik_count, layout.self_shadow_count + 4 + 9);

  auto read = load(hand.bytes());
  ASSERT_EQ(read.error, nullptr) << read.error;
  EXPECT_EQ(read.motion.version, 2);
  EXPECT_EQ(read.motion.model_name, "model");
  ASSERT_EQ(read.motion.bone_frames.count("center"), 1u);
  const vmd::VmdBoneFrame& got = read.motion.bone_frames["center"].at(3);
  EXPECT_EQ(got.rotate, (qzsdk::quaternion_class{7, 4, 5, 6}));
  EXPECT_EQ(got, bone);
  EXPECT_EQ(read.motion.face_frames["smile"].at(4).weight, 0.5f);
  EXPECT_EQ(read.motion.camera_frames.at(5), camera);
  EXPECT_EQ(read.motion.light_frames.at(6), file.lights[0].key);
  EXPECT_EQ(read.motion.ik_frames.at(8), file.iks[0].key);
}

// Two self-shadow records are passed over and the IK section after them is read from its start.
TEST(vmd_load, ReadsEverySectionIntoTracksByNameAndFrame) {
  const File file = vmd_writer::sample_file();
  auto read = load(vmd_writer::write(file));
  ASSERT_EQ(read.error, nullptr) << read.error;
  const vmd::VmdMotion& m = read.motion;
  EXPECT_EQ(m.model_name, "sample model");

  for (const auto& key : file.bones) EXPECT_EQ(m.bone_frames.at(key.name).at(key.frame), key.key) << key.name;
  for (const auto& key : file.morphs) EXPECT_EQ(m.face_frames.at(key.name).at(key.frame).weight, key.weight);
  for (const auto& key : file.cameras) EXPECT_EQ(m.camera_frames.at(key.frame), key.key);
  for (const auto& key : file.lights) EXPECT_EQ(m.light_frames.at(key.frame), key.key);
  for (const auto& key : file.iks) EXPECT_EQ(m.ik_frames.at(key.frame), key.key);
  EXPECT_EQ(keys_in(m.bone_frames), file.bones.size());
  EXPECT_EQ(keys_in(m.face_frames), file.morphs.size());
  EXPECT_EQ(m.camera_frames.size(), file.cameras.size());
  EXPECT_EQ(m.light_frames.size(), file.lights.size());
  EXPECT_EQ(m.ik_frames.size(), file.iks.size());
  EXPECT_TRUE(m.ik_frames.at(12).ik_enables.empty());

  // "center" has keys spread over the section, out of frame order.
  std::vector<std::int32_t> frames;
  for (const auto& [frame, key] : m.bone_frames.at("center")) frames.push_back(frame);
  EXPECT_EQ(frames, (std::vector<std::int32_t>{0, 15, 30}));
}

// Later keys replace earlier ones of the same track and frame; names are ordered by their bytes as unsigned
// values, after the host's conversion (Shift_JIS "\x82\xa0" becomes the UTF-8 "\xe3\x81\x82").
TEST(vmd_load, LaterDuplicatesWinAndTracksAreInByteOrder) {
  File file;
  file.bones = {{"b", 5, bone_value(1)}, {"a", 3, bone_value(2)}, {"\x82\xa0", 1, bone_value(3)},
                {"b", 5, bone_value(4)}, {"b", 2, bone_value(5)}, {"a", 3, bone_value(6)},
                {"b", -7, bone_value(7)}};
  // A long track out of frame order, every frame twice: the key that comes later wins.
  for (int i = 0; i < 40; ++i) file.bones.push_back({"many", (i * 7) % 20, bone_value(static_cast<float>(i))});
  file.morphs = {{"\x82\xa0", 0, 0.1f}, {"x", 9, 0.2f}, {"x", 9, 0.3f}, {"x", 1, 0.4f}};
  file.cameras = {{8, {}}, {8, {}}, {2, {}}};
  file.cameras[1].key.angle = 45;
  file.lights = {{4, {{1, 1, 1}, {}}}, {4, {{2, 2, 2}, {}}}};
  file.iks = {{3, {{}, 1}, std::nullopt}, {3, {{}, 2}, std::nullopt}};
  auto read = load(vmd_writer::write(file));
  ASSERT_EQ(read.error, nullptr) << read.error;
  const vmd::VmdMotion& m = read.motion;

  std::vector<std::string> names;
  for (const auto& [name, frames] : m.bone_frames) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "many", "\xe3\x81\x82"}));
  std::vector<std::int32_t> b_frames;
  for (const auto& [frame, key] : m.bone_frames.at("b")) b_frames.push_back(frame);
  EXPECT_EQ(b_frames, (std::vector<std::int32_t>{-7, 2, 5}));
  EXPECT_EQ(m.bone_frames.at("b").at(5), bone_value(4));
  EXPECT_EQ(m.bone_frames.at("a").at(3), bone_value(6));
  EXPECT_EQ(m.bone_frames.at("a").size(), 1u);
  ASSERT_EQ(m.bone_frames.at("many").size(), 20u);
  for (int i = 20; i < 40; ++i)
    EXPECT_EQ(m.bone_frames.at("many").at((i * 7) % 20), bone_value(static_cast<float>(i)));

  EXPECT_EQ(m.face_frames.begin()->first, "x");
  EXPECT_EQ(m.face_frames.at("x").at(9).weight, 0.3f);
  EXPECT_EQ(m.face_frames.at("x").begin()->first, 1);
  EXPECT_EQ(m.camera_frames.size(), 2u);
  EXPECT_EQ(m.camera_frames.at(8).angle, 45);
  EXPECT_EQ(m.light_frames.at(4).color, (qz::vec3{2, 2, 2}));
  EXPECT_EQ(m.ik_frames.at(3).display, 2);
}

// Two fields that the host converts to the same text (each a lone lead byte) are one track.
TEST(vmd_load, FieldsThatConvertAlikeShareOneTrack) {
  File file;
  file.bones = {{"\x82", 1, bone_value(1)}, {"\x81", 2, bone_value(2)}, {"\x82", 3, bone_value(3)}};
  auto read = load(vmd_writer::write(file));
  ASSERT_EQ(read.error, nullptr) << read.error;
  ASSERT_EQ(read.motion.bone_frames.size(), 1u);
  EXPECT_EQ(read.motion.bone_frames.begin()->first, "\xef\xbf\xbd");
  EXPECT_EQ(read.motion.bone_frames.begin()->second.size(), 3u);
}

// A name ends at its first NUL whatever bytes follow it in the field (real files leave bytes there), and names
// that differ only in their last bytes are different tracks.
TEST(vmd_load, TrackNamesEndAtTheirNulAndDifferUpToTheLastByte) {
  File file;
  file.bones = {{std::string("arm\0xyz", 7), 1, bone_value(1)},
                {"abcdefghijklmnx", 1, bone_value(2)},
                {"arm", 2, bone_value(3)},
                {"abcdefghijklmno", 1, bone_value(4)},
                {std::string("arm\0\xfd\xfd\xfd\xfd\xfd\xfd\xfd\xfd\xfd\xfd\xfd", 15), 3, bone_value(5)},
                {"abcdefghijklmnx", 2, bone_value(6)}};
  auto read = load(vmd_writer::write(file));
  ASSERT_EQ(read.error, nullptr) << read.error;
  std::map<std::string, std::vector<std::int32_t>> tracks;
  for (const auto& [name, frames] : read.motion.bone_frames) {
    for (const auto& [frame, key] : frames) tracks[name].push_back(frame);
  }
  EXPECT_EQ(tracks, (std::map<std::string, std::vector<std::int32_t>>{
                        {"abcdefghijklmno", {1}}, {"abcdefghijklmnx", {1, 2}}, {"arm", {1, 2, 3}}}));
  EXPECT_EQ(read.motion.bone_frames.at("arm").at(3), bone_value(5));
}

TEST(vmd_load, RejectsAWrongOrShortMagic) {
  const std::vector<std::uint8_t> valid = vmd_writer::write(vmd_writer::sample_file());
  File nul_inside = vmd_writer::sample_file();
  nul_inside.magic = std::string("Vocaloid\0Motion Data", 20);
  File other = vmd_writer::sample_file();
  other.magic = "Vocaloid Motion Dat!";
  for (const auto& bytes :
       {vmd_writer::write(nul_inside), vmd_writer::write(other), cut(valid, 19), cut(valid, 0)}) {
    auto read = load(bytes);
    EXPECT_STREQ(read.error, vmd::invalid_file_text);
    EXPECT_TRUE(read.motion.model_name.empty() && read.motion.bone_frames.empty());
  }
}

// The version is the text's leading number; the older "file" header carries a 10-byte model name, and the keys
// after it are read in step either way.
TEST(vmd_load, VersionTextGivesTheNumberAndTheModelNameWidth) {
  struct Case {
    std::string text;
    std::int32_t version;
    int name_width;
  };
  const Case cases[] = {{" 0002", 2, 20},
                        {"0001", 1, 20},
                        {"", 0, 20},
                        {"abc", 0, 20},
                        {"-12x", -12, 20},
                        {" +7 8", 7, 20},
                        {"9999999999", INT_MAX, 20},
                        {" file", 0, 10},
                        {"file", 0, 10},
                        {"  file ", 0, 10},
                        {"file2", 0, 20},
                        {"files", 0, 10},
                        {" fil", 0, 20}};
  for (const Case& c : cases) {
    File file;
    file.version = c.text;
    file.model_name = "model";
    file.model_name_width = c.name_width;
    file.bones = {{"center", 7, bone_value(1)}};
    file.morphs = {{"smile", 8, 0.5f}};
    auto read = load(vmd_writer::write(file));
    EXPECT_EQ(read.error, nullptr) << c.text;
    EXPECT_EQ(read.motion.version, c.version) << c.text;
    EXPECT_EQ(read.motion.model_name, "model") << c.text;
    EXPECT_EQ(read.motion.bone_frames["center"][7], bone_value(1)) << c.text;
    EXPECT_EQ(read.motion.face_frames["smile"][8].weight, 0.5f) << c.text;
  }
}

// A model name that ends on the lead byte of a double-byte character goes to the host's conversion unchanged.
TEST(vmd_load, ModelNameCutInsideACharacterKeepsTheKeysInStep) {
  File file;
  file.model_name = std::string(19, 'm') + "\x82";
  file.bones = {{"center", 1, bone_value(1)}};
  auto read = load(vmd_writer::write(file));
  ASSERT_EQ(read.error, nullptr) << read.error;
  EXPECT_EQ(read.motion.model_name, std::string(19, 'm') + "\xef\xbf\xbd");
  EXPECT_EQ(read.motion.bone_frames.at("center").at(1), bone_value(1));
}

// Older files end after the morphs or the cameras; the self-shadow and IK sections are optional, and one stray
// byte counts as the end.
TEST(vmd_load, FilesEndAfterAnySectionThatMayEndThem) {
  struct Case {
    End end;
    std::string trailing;
    const char* error;
    bool cameras, lights, iks;
  };
  const Case cases[] = {
      {End::after_morphs, "", nullptr, false, false, false},
      {End::after_cameras, "", nullptr, true, false, false},
      {End::after_lights, "", nullptr, true, true, false},
      {End::after_lights, "x", nullptr, true, true, false},
      {End::after_self_shadows, "", nullptr, true, true, false},
      {End::after_self_shadows, "x", nullptr, true, true, false},
      {End::after_ik, "x", nullptr, true, true, true},
      {End::after_ik, "xy", vmd::unknown_data_text, true, true, true},
  };
  for (const Case& c : cases) {
    File file = vmd_writer::sample_file();
    file.end = c.end;
    file.trailing = c.trailing;
    auto read = load(vmd_writer::write(file));
    const auto which = static_cast<int>(c.end);
    EXPECT_STREQ(read.error, c.error) << which << c.trailing;
    EXPECT_EQ(keys_in(read.motion.bone_frames), file.bones.size()) << which;
    EXPECT_EQ(keys_in(read.motion.face_frames), file.morphs.size()) << which;
    EXPECT_EQ(read.motion.camera_frames.size(), c.cameras ? file.cameras.size() : 0) << which;
    EXPECT_EQ(read.motion.light_frames.size(), c.lights ? file.lights.size() : 0) << which;
    EXPECT_EQ(read.motion.ik_frames.size(), c.iks ? file.iks.size() : 0) << which << c.trailing;
  }
}

// A count of 0 or less reads no keys of its section, and the next section is read from the right place.
TEST(vmd_load, NegativeCountsReadNoKeys) {
  for (int section = 0; section < 5; ++section) {
    File file = vmd_writer::sample_file();
    std::optional<std::int32_t>* counts[] = {&file.bone_count, &file.morph_count, &file.camera_count,
                                             &file.light_count, &file.ik_count};
    *counts[section] = section % 2 ? INT_MIN : -1;
    if (section == 0) file.bones.clear();
    if (section == 1) file.morphs.clear();
    if (section == 2) file.cameras.clear();
    if (section == 3) file.lights.clear();
    if (section == 4) file.iks.clear();
    auto read = load(vmd_writer::write(file));
    EXPECT_EQ(read.error, nullptr) << section;
    EXPECT_EQ(keys_in(read.motion.bone_frames), file.bones.size()) << section;
    EXPECT_EQ(keys_in(read.motion.face_frames), file.morphs.size()) << section;
    EXPECT_EQ(read.motion.camera_frames.size(), file.cameras.size()) << section;
    EXPECT_EQ(read.motion.light_frames.size(), file.lights.size()) << section;
    EXPECT_EQ(read.motion.ik_frames.size(), file.iks.size()) << section;
  }
}

// Counts that the data cannot hold end the read at the end of the data, with the keys read whole, and never
// size anything by the count.
TEST(vmd_load, HugeCountsStopAtTheEndOfTheData) {
  {
    File file;
    file.bone_count = huge;
    auto bytes = cut(vmd_writer::write(file), 60);
    auto read = load(bytes);
    EXPECT_STREQ(read.error, vmd::bone_end_text);
    EXPECT_TRUE(read.motion.bone_frames.empty());
    EXPECT_LT(read.allocated, 4096u);
  }
  struct Case {
    const char* error;
    std::size_t vmd_writer::Layout::*cut_at;  // where the data ends: right after the section's keys
  };
  const Case cases[] = {{vmd::bone_end_text, &vmd_writer::Layout::morph_count},
                        {vmd::morph_end_text, &vmd_writer::Layout::camera_count},
                        {vmd::camera_end_text, &vmd_writer::Layout::light_count},
                        {vmd::light_end_text, &vmd_writer::Layout::self_shadow_count}};
  for (int section = 0; section < 4; ++section) {
    File file = vmd_writer::sample_file();
    std::optional<std::int32_t>* counts[] = {&file.bone_count, &file.morph_count, &file.camera_count,
                                             &file.light_count};
    *counts[section] = huge;
    vmd_writer::Layout layout;
    auto bytes = vmd_writer::write(file, &layout);
    auto read = load(cut(bytes, layout.*cases[section].cut_at));
    EXPECT_STREQ(read.error, cases[section].error);
    const std::size_t kept[] = {keys_in(read.motion.bone_frames), keys_in(read.motion.face_frames),
                                read.motion.camera_frames.size(), read.motion.light_frames.size()};
    const std::size_t listed[] = {file.bones.size(), file.morphs.size(), file.cameras.size(), file.lights.size()};
    for (int i = 0; i <= section; ++i) EXPECT_EQ(kept[i], listed[i]) << section << " " << i;
    EXPECT_LT(read.allocated, 64u * 1024) << section;
  }
}

TEST(vmd_load, HugeCountsInTheOptionalTailGiveNull) {
  {
    File file = vmd_writer::sample_file();
    file.self_shadow_count = huge;
    auto read = load(vmd_writer::write(file));
    EXPECT_EQ(read.error, nullptr);
    EXPECT_TRUE(read.motion.ik_frames.empty());
    EXPECT_EQ(read.motion.light_frames.size(), file.lights.size());
  }
  for (std::int32_t ik_count : {huge, 4}) {
    File file = vmd_writer::sample_file();
    file.ik_count = ik_count;
    auto read = load(vmd_writer::write(file));
    EXPECT_EQ(read.error, nullptr);
    EXPECT_EQ(read.motion.ik_frames.size(), file.iks.size());
    EXPECT_LT(read.allocated, 64u * 1024);
  }
  {
    // The entry count of the second IK key claims more entries than the data holds.
    File file = vmd_writer::sample_file();
    file.iks[1].entry_count = huge;
    auto read = load(vmd_writer::write(file));
    EXPECT_EQ(read.error, nullptr);
    ASSERT_EQ(read.motion.ik_frames.size(), 1u);
    EXPECT_EQ(read.motion.ik_frames.at(0), file.iks[0].key);
    EXPECT_LT(read.allocated, 64u * 1024);
  }
}

// A failure inside a camera key that is not the end of the data is told apart from the end.
TEST(vmd_load, CameraKeyThatFailsBeforeTheEnd) {
  kavri::host host;
  File file;
  file.cameras = {{1, {}}, {2, {}}};
  // Without bones and morphs, the camera distance is the file's first float.
  kavri::fault fault;
  fault.operation = "stream_interface::read_float";
  fault.nth = 2;
  host.gate().add_fault(fault);
  auto read = load(host, vmd_writer::write(file));
  EXPECT_STREQ(read.error, vmd::camera_error_text);
  EXPECT_EQ(read.motion.camera_frames.size(), 1u);
  EXPECT_EQ(read.motion.camera_frames.count(1), 1u);
}

// Every prefix of a complete file: a cut inside the header, a key or a count gives its section's text, a cut
// where a section may end the file gives null, and the tail's IK keys read whole stay. Load never takes more
// memory than a small multiple of the bytes it was given.
TEST(vmd_load, EveryPrefixOfAFileReadsAsFarAsItGoes) {
  const File file = vmd_writer::sample_file();
  vmd_writer::Layout at;
  const std::vector<std::uint8_t> bytes = vmd_writer::write(file, &at);
  ASSERT_EQ(at.end, bytes.size());
  const auto whole = [](std::size_t size, std::size_t count_at, int key_size, std::size_t listed) {
    if (size < count_at + 4) return std::size_t{0};
    return std::min(listed, (size - count_at - 4) / key_size);
  };
  kavri::host host;
  for (std::size_t size = 0; size <= bytes.size(); ++size) {
    const char* error = nullptr;
    if (size < at.bone_count) {
      error = vmd::invalid_file_text;
    } else if (size < at.morph_count) {
      error = vmd::bone_end_text;
    } else if (size < at.camera_count) {
      error = vmd::morph_end_text;
    } else if (size > at.camera_count && size < at.light_count) {
      error = vmd::camera_end_text;
    } else if (size > at.light_count && size < at.self_shadow_count) {
      error = vmd::light_end_text;
    }
    std::size_t iks = 0;
    for (std::size_t end : at.ik_key_ends) iks += end <= size;

    auto read = load(host, cut(bytes, size));
    EXPECT_STREQ(read.error, error) << size;
    if (size >= at.bone_count) {
      EXPECT_EQ(keys_in(read.motion.bone_frames), whole(size, at.bone_count, 111, file.bones.size())) << size;
      EXPECT_EQ(keys_in(read.motion.face_frames), whole(size, at.morph_count, 23, file.morphs.size())) << size;
      EXPECT_EQ(read.motion.camera_frames.size(), whole(size, at.camera_count, 61, file.cameras.size())) << size;
      EXPECT_EQ(read.motion.light_frames.size(), whole(size, at.light_count, 28, file.lights.size())) << size;
      EXPECT_EQ(read.motion.ik_frames.size(), iks) << size;

      // The records themselves, and so both dumps, are those of the keys that the prefix holds whole.
      File held = file;
      held.bones.resize(whole(size, at.bone_count, 111, file.bones.size()));
      held.morphs.resize(whole(size, at.morph_count, 23, file.morphs.size()));
      held.cameras.resize(whole(size, at.camera_count, 61, file.cameras.size()));
      held.lights.resize(whole(size, at.light_count, 28, file.lights.size()));
      held.iks.resize(iks);
      const vmd::VmdMotion expected = listed_keys(held);
      EXPECT_EQ(read.motion.bone_frames, expected.bone_frames) << size;
      EXPECT_EQ(read.motion.face_frames, expected.face_frames) << size;
      EXPECT_EQ(read.motion.camera_frames, expected.camera_frames) << size;
      EXPECT_EQ(read.motion.light_frames, expected.light_frames) << size;
      EXPECT_EQ(read.motion.ik_frames, expected.ik_frames) << size;
      for (bool only_names : {false, true}) {
        EXPECT_EQ(dump(read.motion, only_names), dump(expected, only_names)) << size << only_names;
      }
    }
    EXPECT_LE(read.allocated, 8 * size + 16 * 1024) << size;
  }
}

// A stream that fails inside a key keeps the keys read whole before it; a track exists only with a whole key,
// in the records and in the dump.
TEST(vmd_load, StreamFailureInsideAKeyKeepsOnlyTracksWithWholeKeys) {
  using Tracks = std::map<std::string, std::vector<std::int32_t>>;
  struct Case {
    bool morphs;  // the keys are morph keys (and the bone section is empty)
    int failing;  // the key whose float (rotation w or weight) cannot be read, counted from 1
    Tracks kept;
  };
  const Case cases[] = {
      {false, 1, {}},                                   // inside the first key: no track
      {false, 2, {{"arm", {1}}}},                       // inside the first key of the second track
      {false, 3, {{"arm", {1}}, {"center", {2}}}},      // inside the second key of a track: its first stays
      {false, 5, {{"arm", {1, 3}}, {"center", {2, 4}}}},
      {true, 1, {}},
      {true, 2, {{"arm", {1}}}},
      {true, 3, {{"arm", {1}}, {"center", {2}}}},
  };
  for (const Case& c : cases) {
    File file;
    const std::pair<const char*, std::int32_t> keys[] = {{"arm", 1}, {"center", 2}, {"arm", 3}, {"center", 4},
                                                         {"arm", 5}};
    for (const auto& [name, frame] : keys) {
      if (c.morphs) {
        file.morphs.push_back({name, frame, 0.5f});
      } else {
        file.bones.push_back({name, frame, bone_value(static_cast<float>(frame))});
      }
    }
    // The first float read of the failing key, whatever number of floats the reader takes per key.
    const auto floats_per_key = [&file] {
      File one = file;
      one.bones.resize(std::min<std::size_t>(one.bones.size(), 1));
      one.morphs.resize(std::min<std::size_t>(one.morphs.size(), 1));
      kavri::host counting;
      load(counting, vmd_writer::write(one));
      return static_cast<int>(counting.gate().journal_names("stream_interface::read_float").size());
    };
    kavri::host host;
    kavri::fault fault;
    fault.operation = "stream_interface::read_float";
    fault.nth = (c.failing - 1) * floats_per_key() + 1;
    fault.action = kavri::fault_action::throw_stream_error;
    host.gate().add_fault(fault);
    auto read = load(host, vmd_writer::write(file));
    const std::string what = std::string(c.morphs ? "morph " : "bone ") + std::to_string(c.failing);
    EXPECT_STREQ(read.error, c.morphs ? vmd::morph_end_text : vmd::bone_end_text) << what;

    Tracks got;
    for (const auto& [name, frames] : read.motion.bone_frames) {
      for (const auto& [frame, key] : frames) got[name].push_back(frame);
      if (frames.empty()) got[name];
    }
    for (const auto& [name, frames] : read.motion.face_frames) {
      for (const auto& [frame, key] : frames) got[name].push_back(frame);
      if (frames.empty()) got[name];
    }
    EXPECT_EQ(got, c.kept) << what;

    std::vector<std::string> track_lines;
    for (const std::string& line : dump(read.motion, true)) {
      if (line.starts_with("Bone name:") || line.starts_with("Face name:")) track_lines.push_back(line);
    }
    std::vector<std::string> expected_lines;
    for (const auto& [name, frames] : c.kept) {
      char line[64];
      std::snprintf(line, sizeof line, "%s name:%s (%6zu)", c.morphs ? "Face" : "Bone", name.c_str(),
                    frames.size());
      expected_lines.push_back(line);
    }
    EXPECT_EQ(track_lines, expected_lines) << what;
  }
}

// The keys of a large motion pass through one buffer each on their way into the maps: no copies beyond that.
TEST(vmd_load, LargeMotionTakesMemoryInProportionToItsBytes) {
  const auto bytes = vmd_writer::write_dance({20000, 150, 5000, 50, 2000, 1000});
  auto read = load(bytes);
  ASSERT_EQ(read.error, nullptr) << read.error;
  EXPECT_EQ(keys_in(read.motion.bone_frames), 20000u);
  EXPECT_LE(read.allocated, 3 * bytes.size());
}

// The generated dance has the shape of a real one: its tracks, keys, frames and size.
TEST(vmd_load, GeneratedDanceHasTheShapeOfARealOne) {
  const auto bytes = vmd_writer::write_dance();
  EXPECT_NEAR(static_cast<double>(bytes.size()), 1.6e6, 0.05e6);
  auto read = load(bytes);
  ASSERT_EQ(read.error, nullptr) << read.error;
  const vmd::VmdMotion& m = read.motion;
  EXPECT_EQ(m.bone_frames.size(), 140u);
  EXPECT_EQ(keys_in(m.bone_frames), 14160u);
  EXPECT_EQ(m.face_frames.size(), 31u);
  EXPECT_EQ(keys_in(m.face_frames), 1279u);
  EXPECT_TRUE(m.camera_frames.empty());
  std::int32_t last = 0;
  std::size_t most = 0, fewest = SIZE_MAX;
  for (const auto& [name, frames] : m.bone_frames) {
    EXPECT_EQ(frames.begin()->first, 0) << name;
    last = std::max(last, frames.rbegin()->first);
    most = std::max(most, frames.size());
    fewest = std::min(fewest, frames.size());
  }
  EXPECT_EQ(last, 2809);
  EXPECT_GT(most, 150u);  // uneven, as in a real dance
  EXPECT_LT(fewest, 5u);
  // Shift_JIS names, converted by the host: "bone" in katakana and the track's number.
  EXPECT_EQ(m.bone_frames.count("\xe3\x83\x9c\xe3\x83\xbc\xe3\x83\xb3" "0"), 1u);
  EXPECT_EQ(m.face_frames.count("\xe3\x83\xa2\xe3\x83\xbc\xe3\x83\x95" "30"), 1u);
}

}  // namespace
