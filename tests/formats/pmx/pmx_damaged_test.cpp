// Short and hostile PMX files: every count and length is bounded by the data, every cut gives an error text,
// and no count makes the reader allocate beyond what the bytes could fill.
#include <algorithm>
#include <functional>
#include <string>

#include "tests/formats/pmx/pmx_test_support.h"
#include "tests/support/allocation_meter.h"

// This program measures the allocations of a read, so it takes the replaced global allocation functions.
#include "tests/support/allocation_meter_operators.inc"

namespace {

using pmx_test::empty_sections;
using pmx_test::head;
using pmx_writer::PmxBytes;

// The bound stated: no single allocation made by Read exceeds 32 bytes for every byte of the file, plus 1 KiB
// for the fixed-size pieces (the largest record is under 32 times its smallest size in the file).
std::size_t allocation_bound(std::size_t file_size) {
  // For a file of 100 bytes this gives 4224. The constant part keeps the bound usable for tiny
  // inputs: at size 0 it still allows 1024.
  return 32 * file_size + 1024;
}

// Reads the bytes as a model and puts the largest single allocation of the read into largest. The
// bytes start at the version, without the magic, because Read is called at the start of the
// stream.
pmx_test::Loaded probed_read(kavri::host& host, const std::vector<std::uint8_t>& bytes, std::size_t& largest) {
  auto* stream = host.open_file(bytes, "/models/cut.pmx");
  pmx_test::Loaded loaded;
  {
    // The meter lives only in this block, so opening the file and asking for the position do not
    // count. Its value must be taken before the block ends.
    test_support::allocation_meter meter;
    loaded.result = loaded.model.Read(stream);
    largest = meter.largest();
  }
  loaded.position = stream->tell();
  return loaded;
}

// The bytes of every record kept, written back: a record that was kept half-read differs from the original.
template <class T, class Write>
void expect_whole_records(const std::vector<T>& kept, const std::vector<T>& original, const pmx::PmxSetting& s,
                          Write write, const char* section, std::size_t cut) {
  // The kept records must be a prefix of the original ones. Checking the size first also keeps
  // original[i] in range below.
  ASSERT_LE(kept.size(), original.size()) << section << " cut at " << cut;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    // Both records are written under the same setting, because it decides the text encoding and
    // the index widths. Comparing the written bytes covers every field the writer stores without
    // needing an equality operator on the record types.
    PmxBytes a(s), b(s);
    (a.*write)(kept[i]);
    (b.*write)(original[i]);
    ASSERT_EQ(a.bytes(), b.bytes()) << section << " " << i << " cut at " << cut;
  }
}

// Checks the record lists after a read that may have stopped early: whatever is in the model must
// be complete and in the original order.
void expect_kept_records_whole(const pmx::PmxModel& kept, const pmx::PmxModel& original, std::size_t cut) {
  // The original's setting is used, since a cut inside the header can leave the setting of the
  // kept model unread.
  const pmx::PmxSetting& s = original.setting;
  expect_whole_records(kept.meshs.vertices, original.meshs.vertices, s, &PmxBytes::vertex, "vertex", cut);
  expect_whole_records(kept.materials, original.materials, s, &PmxBytes::material, "material", cut);
  expect_whole_records(kept.bones, original.bones, s, &PmxBytes::bone, "bone", cut);
  expect_whole_records(kept.morphs, original.morphs, s, &PmxBytes::morph, "morph", cut);
  expect_whole_records(kept.frames, original.frames, s, &PmxBytes::frame, "frame", cut);
  expect_whole_records(kept.rigid_bodies, original.rigid_bodies, s, &PmxBytes::rigid_body, "rigid body", cut);
  expect_whole_records(kept.joints, original.joints, s, &PmxBytes::joint, "joint", cut);
  expect_whole_records(kept.soft_bodies, original.soft_bodies, s, &PmxBytes::soft_body, "soft body", cut);
  const auto& indices = kept.meshs.indices;
  // std::equal takes its length from the kept indices, so the original must hold at least as many.
  ASSERT_LE(indices.size(), original.meshs.indices.size());
  EXPECT_TRUE(std::equal(indices.begin(), indices.end(), original.meshs.indices.begin())) << "cut at " << cut;
}

// Reads every prefix of a sample file, from no bytes to all of them, under three settings that
// differ in text encoding and index size. Each prefix is checked for its result, its largest
// allocation and its kept records.
TEST(pmx_damaged, EveryCutGivesAnErrorTextExceptRightAfterTheJoints) {
  for (const pmx::PmxSetting& setting :
       {pmx_writer::setting(0, 2, 1), pmx_writer::setting(1, 1, 0), pmx_writer::setting(0, 4, 4)}) {
    SCOPED_TRACE(testing::Message() << "encoding " << int{setting.encoding} << " index size "
                                    << int{setting.vertex_index_size});
    const pmx::PmxModel original = pmx_writer::sample_model(setting);
    const auto full = pmx_test::write_body(original);
    // The body written without its soft body section has the length at which the joints end in the
    // full body.
    const std::size_t joints_end = pmx_test::write_body(original, false).size();
    kavri::host host(test_options());
    for (std::size_t cut = 0; cut <= full.size(); ++cut) {
      const std::vector<std::uint8_t> bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut));
      std::size_t largest = 0;
      const auto loaded = probed_read(host, bytes, largest);
      // A body that ends right after the joints reads without error, and so does one with a single
      // byte more. Two or three bytes there are expected to give the error again, as is a cut
      // anywhere inside the soft bodies.
      const bool complete = cut == joints_end || cut == joints_end + 1 || cut == full.size();
      if (complete) {
        ASSERT_EQ(loaded.result, nullptr) << "cut at " << cut;
      } else {
        ASSERT_STREQ(pmx_test::text_or_null(loaded.result), "Data size error") << "cut at " << cut;
      }
      // The bound grows with the cut and not with the full size, so a count read near the start
      // cannot reserve room for records that the prefix does not contain.
      ASSERT_LE(largest, allocation_bound(cut)) << "cut at " << cut;
      expect_kept_records_whole(loaded.model, original, cut);
    }
  }
}

struct Hostile {
  const char* name;
  std::function<void(PmxBytes&)> write;  // everything after the head of an empty model
};

// Each case writes a valid start and then one count or length that is negative or too large for
// what follows. The reader must refuse it with the error text and without a large allocation.
TEST(pmx_damaged, CountsAndLengthsThatTheDataCannotHoldGiveDataSizeError) {
  constexpr std::int32_t huge = 0x7FFFFFFF;
  // Writes one bone up to its IK link count. Flag 0x0021 has the bit for the IK block (0x20) and
  // the bit that makes the son a bone index instead of a direction (0x01). The bone indices are
  // u16 because the cases use two-byte indices, so another index size in the setting would shift
  // every later field.
  auto ik_bone = [](PmxBytes& b, std::int32_t links) {
    empty_sections(b, 4).i32(1).text("ik").text("").vec3({}).u16(0).i32(0).u16(0x0021).u16(0);
    b.u16(0).i32(1).f32(1).i32(links);
  };
  // Writes one morph of type 1, a vertex morph, up to its offset count.
  auto morph = [](PmxBytes& b, std::int32_t offsets) {
    empty_sections(b, 5).i32(1).text("m").text("").u8(0).u8(1).i32(offsets);
  };
  auto frame = [](PmxBytes& b, std::int32_t elements) {
    empty_sections(b, 6).i32(1).text("f").text("").u8(0).i32(elements);
  };
  // Writes one soft body up to its anchor count and, if there are no anchors, its pin count.
  auto soft = [](PmxBytes& b, std::int32_t anchors, std::int32_t pins) {
    empty_sections(b, 9).i32(1).text("s").text("").u8(0).u16(0).u8(0).u16(0).u8(0);
    // The fixed four-byte fields between the flag and the anchor count, 30 in all, in the groups
    // in which the record lists them: 5 values up to the aero model, 18 floats, 4 iteration counts
    // and 3 stiffness values.
    for (int i = 0; i < 5 + 18 + 4 + 3; ++i) b.i32(0);
    b.i32(anchors);
    // The pin count follows the anchors directly only when there are none. With a bad anchor count
    // the reader has to stop before it gets here.
    if (anchors == 0) b.i32(pins);
  };
  // The first argument of empty_sections is the builder and the second the number of sections
  // written as empty, so 4 passes over vertices, faces, textures and materials and leaves the bone
  // count next.
  const Hostile cases[] = {
      {"vertex count 0xFFFFFFFF", [](PmxBytes& b) { b.i32(-1); }},
      {"vertex count beyond the data", [](PmxBytes& b) { b.i32(100); }},
      {"face index count", [](PmxBytes& b) { b.i32(0).i32(huge); }},
      {"negative face index count", [](PmxBytes& b) { b.i32(0).i32(-6); }},
      {"texture count", [](PmxBytes& b) { empty_sections(b, 2).i32(huge); }},
      {"texture name length -1", [](PmxBytes& b) { empty_sections(b, 2).i32(1).i32(-1); }},
      {"texture name length beyond the data", [](PmxBytes& b) { empty_sections(b, 2).i32(1).i32(4096); }},
      {"material count", [](PmxBytes& b) { empty_sections(b, 3).i32(huge); }},
      {"bone count", [](PmxBytes& b) { empty_sections(b, 4).i32(-2); }},
      {"IK link count -1", [&](PmxBytes& b) { ik_bone(b, -1); }},
      {"IK link count huge", [&](PmxBytes& b) { ik_bone(b, huge); }},
      {"morph count", [](PmxBytes& b) { empty_sections(b, 5).i32(huge); }},
      {"morph offset count -1", [&](PmxBytes& b) { morph(b, -1); }},
      {"morph offset count huge", [&](PmxBytes& b) { morph(b, huge); }},
      {"frame count", [](PmxBytes& b) { empty_sections(b, 6).i32(huge); }},
      {"frame element count -1", [&](PmxBytes& b) { frame(b, -1); }},
      {"frame element count huge", [&](PmxBytes& b) { frame(b, huge); }},
      {"rigid body count", [](PmxBytes& b) { empty_sections(b, 7).i32(huge); }},
      {"joint count", [](PmxBytes& b) { empty_sections(b, 8).i32(-1); }},
      {"soft body count", [](PmxBytes& b) { empty_sections(b, 9).i32(huge); }},
      {"anchor count -1", [&](PmxBytes& b) { soft(b, -1, 0); }},
      {"anchor count huge", [&](PmxBytes& b) { soft(b, huge, 0); }},
      {"pin count -1", [&](PmxBytes& b) { soft(b, 0, -1); }},
      {"pin count huge", [&](PmxBytes& b) { soft(b, 0, huge); }},
      // Counts that one byte per record would let through: only the smallest record size bounds them.
      {"vertex count below the bytes left", [](PmxBytes& b) { b.i32(60); }},
      {"material count below the bytes left", [](PmxBytes& b) { empty_sections(b, 3).i32(60); }},
      {"bone count below the bytes left", [](PmxBytes& b) { empty_sections(b, 4).i32(60); }},
      {"morph count below the bytes left", [](PmxBytes& b) { empty_sections(b, 5).i32(60); }},
      {"rigid body count below the bytes left", [](PmxBytes& b) { empty_sections(b, 7).i32(60); }},
      {"joint count below the bytes left", [](PmxBytes& b) { empty_sections(b, 8).i32(60); }},
      {"soft body count below the bytes left", [](PmxBytes& b) { empty_sections(b, 9).i32(60); }},
  };
  kavri::host host(test_options());
  for (const Hostile& c : cases) {
    PmxBytes b = head(pmx_writer::setting(0, 2, 0));
    c.write(b);
    // The filler is 16 times 4, so 64 bytes. A count of 60 is therefore below the bytes left,
    // while 60 records of the smallest valid size do not fit.
    for (int i = 0; i < 16; ++i) b.i32(0);  // some data, too little for the count
    std::size_t largest = 0;
    const auto loaded = probed_read(host, b.bytes(), largest);
    EXPECT_STREQ(pmx_test::text_or_null(loaded.result), "Data size error") << c.name;
    EXPECT_LE(largest, allocation_bound(b.bytes().size())) << c.name;
  }
}

TEST(pmx_damaged, ATextLengthOfMinusOneInTheModelName) {
  // The header is written by hand here, because the bad length takes the place of the model name's
  // length, before any section starts.
  PmxBytes b(pmx_writer::setting(1, 1, 0));
  b.f32(2.1f).setting_block().i32(-1).i32(0).i32(0);
  const auto loaded = pmx_test::read(b.bytes());
  EXPECT_STREQ(pmx_test::text_or_null(loaded.result), "Data size error");
  EXPECT_EQ(loaded.model.setting.encoding, 1);  // what was read before stays
}

}  // namespace
