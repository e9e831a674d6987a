// Damaged and hostile PMD files: every prefix of a valid file, and counts that the data cannot fill.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "tests/formats/pmd/pmd_test_support.h"
#include "tests/support/allocation_meter.h"

// This program measures the allocations of a read, so it takes the replaced global allocation functions.
#include "tests/support/allocation_meter_operators.inc"

namespace {

using pmd_writer::End;

// How much larger a list entry is in memory than its smallest record in the file. A count is only believed
// when count x smallest size fits in the bytes left, so no single list outgrows growth x file size.
double growth() {
  const double ratios[] = {
      double(sizeof(pmd::PmdVertex)) / pmd::vertex_size,
      double(sizeof(std::uint16_t)) / pmd::index_size,
      double(sizeof(pmd::PmdMaterial)) / pmd::material_size,
      double(sizeof(pmd::PmdBone)) / pmd::bone_size,
      double(sizeof(pmd::PmdIk)) / pmd::ik_size,
      double(sizeof(pmd::PmdFace)) / pmd::morph_size,
      double(sizeof(std::pair<std::int32_t, qz::vec3>)) / pmd::morph_entry_size,
      double(sizeof(pmd::PmdBoneDispName)) / pmd::frame_name_size,
      double(sizeof(pmd::PmdBoneDisp)) / pmd::bone_display_size,
      double(sizeof(std::string)) / 100,  // toon names
      double(sizeof(pmd::PmdRigidBody)) / pmd::rigid_body_size,
      double(sizeof(pmd::PmdConstraint)) / pmd::constraint_size,
  };
  return *std::max_element(std::begin(ratios), std::end(ratios));
}

// The bound stated: the largest single allocation of Load is at most growth x file size, plus one text field
// (the widest field is 256 bytes) and the host's copy of a converted text.
std::size_t allocation_bound(std::size_t file_size) {
  return static_cast<std::size_t>(growth() * static_cast<double>(file_size)) + 1024;
}

// A fresh host for each file, so that only this Load's allocations (and the host's records of its calls) count.
pmd_test::Loaded probed_load(const std::vector<std::uint8_t>& bytes, std::size_t& largest) {
  kavri::host host(pmd_test::cp932_options());
  auto* stream = host.open_file(bytes, "/models/test.pmd");
  stream->seek(3);
  pmd_test::Loaded loaded;
  {
    test_support::allocation_meter meter;
    loaded.result = loaded.model.Load(stream);
    largest = meter.largest();
  }
  return loaded;
}

TEST(pmd_damaged, EveryPrefixGivesItsErrorTextOrNullWhereTheFileMayEnd) {
  const auto sample = pmd_writer::sample_model();
  for (bool english : {true, false}) {
    const auto bytes = pmd_writer::write(sample, pmd_test::write_options(english));
    // The ends a file may have; one stray byte after each also counts as the end.
    std::set<std::size_t> ends;
    for (End end : {End::before_english_flag, End::after_english, End::after_toon, End::after_physics}) {
      const std::size_t size = pmd_writer::write(sample, pmd_test::write_options(english, end)).size();
      ends.insert({size, size + 1});
    }
    for (std::size_t size = 0; size <= bytes.size(); ++size) {
      std::size_t largest = 0;
      const auto loaded = probed_load(pmd_test::cut(bytes, size), largest);
      const char* expected = ends.count(size) ? nullptr : pmd::unexpected_end_text;
      ASSERT_STREQ(loaded.result, expected) << "cut at " << size << (english ? " with" : " without") << " English";
      ASSERT_LE(largest, allocation_bound(size)) << "cut at " << size;
    }
  }
}

// A file whose sections before `section` are empty, then a count of `count` for it, then ten bytes.
std::vector<std::uint8_t> file_with_count(int section, std::uint32_t count) {
  pmd_writer::ByteWriter out;
  out.raw("Pmd").f32(1.0f).text("m", 20).text("c", 256);
  // Section widths of the counts: vertices, indices, materials (4), bones, IK, morphs (2), morph display,
  // frame names (1), bone displays (4), then after the flag and the toon names the rigid bodies and
  // constraints (4).
  const int widths[] = {4, 4, 4, 2, 2, 2, 1, 1, 4, 4, 4};
  for (int i = 0; i <= section; ++i) {
    const std::uint32_t value = i == section ? count : 0;
    if (i == 9) out.u8(0).raw(std::string(1000, '\0'));
    switch (widths[i]) {
      case 1:
        out.u8(static_cast<std::uint8_t>(value));
        break;
      case 2:
        out.u16(static_cast<std::uint16_t>(value));
        break;
      default:
        out.u32(value);
        break;
    }
  }
  out.raw("0123456789");
  return out.take();
}

TEST(pmd_damaged, NoCountMakesTheReaderAllocateBeyondWhatTheBytesCanFill) {
  std::vector<std::vector<std::uint8_t>> files;
  for (int section = 0; section < 11; ++section) files.push_back(file_with_count(section, 0xFFFFFFFF));
  {
    // A morph that claims 0x7FFFFFFF entries, and an IK chain of 255 links with 10 bytes left.
    pmd_writer::ByteWriter out;
    out.raw("Pmd").f32(1.0f).text("m", 20).text("c", 256).u32(0).u32(0).u32(0).u16(0).u16(0);
    out.u16(1).text("morph", 20).i32(0x7FFFFFFF).u8(1).raw("0123456789");
    files.push_back(out.take());
    pmd_writer::ByteWriter ik;
    ik.raw("Pmd").f32(1.0f).text("m", 20).text("c", 256).u32(0).u32(0).u32(0).u16(0);
    ik.u16(1).u16(0).u16(0).u8(255).u16(1).f32(1).raw("0123456789");
    files.push_back(ik.take());
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    std::size_t largest = 0;
    const auto loaded = probed_load(files[i], largest);
    EXPECT_STREQ(loaded.result, pmd::unexpected_end_text) << "file " << i;
    EXPECT_LE(largest, allocation_bound(files[i].size())) << "file " << i;
  }
}

}  // namespace
