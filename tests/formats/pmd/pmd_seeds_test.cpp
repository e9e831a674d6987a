// The fuzz seeds of the PMD reader (fuzz/seeds/fuzz_pmd/) are files that our writer makes. This test keeps
// them so, and rewrites them when the environment variable ORMO_WRITE_SEEDS is set.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "tests/formats/pmd/pmd_test_support.h"

namespace {

using pmd_writer::End;

struct Seed {
  const char* name;
  std::vector<std::uint8_t> bytes;
  const char* result;  // what Load gives for it
};

std::vector<Seed> seeds() {
  const auto sample = pmd_writer::sample_model();
  auto half = pmd_writer::write(sample);
  half.resize(half.size() / 2);
  // Lists longer than the simple-mode cut; an odd size makes the fuzz target dump in simple mode.
  auto long_lists = sample;
  long_lists.vertices.resize(150);
  long_lists.face_morphs[0].vertices.resize(30);
  auto long_bytes = pmd_writer::write(long_lists);
  if (long_bytes.size() % 2 == 0) long_bytes.push_back('!');  // one stray byte still ends the file
  pmd_writer::ByteWriter hostile;
  hostile.raw("Pmd").f32(1.0f).text("m", 20).text("c", 256).u32(0xFFFFFFFF).raw("0123456789");

  return {
      {"complete.pmd", pmd_writer::write(sample), nullptr},
      {"no_english_flag.pmd", pmd_writer::write(sample, pmd_test::write_options(false, End::before_english_flag)),
       nullptr},
      {"toon_names_last.pmd", pmd_writer::write(sample, pmd_test::write_options(false, End::after_toon)), nullptr},
      {"unknown_data.pmd", pmd_writer::write(sample, pmd_test::write_options(true, End::after_physics, "??")),
       pmd::unknown_data_text},
      {"cut_in_half.pmd", half, pmd::unexpected_end_text},
      {"long_lists_simple.pmd", long_bytes, nullptr},
      {"hostile_vertex_count.pmd", hostile.take(), pmd::unexpected_end_text},
  };
}

TEST(pmd_seeds, AreTheWritersFilesAndReadAsTheirNamesSay) {
  const bool rewrite = std::getenv("ORMO_WRITE_SEEDS") != nullptr;
  for (const auto& seed : seeds()) {
    const std::string path = std::string(ORMO_SOURCE_DIR) + "/fuzz/seeds/fuzz_pmd/" + seed.name;
    if (rewrite) {
      std::ofstream(path, std::ios::binary)
          .write(reinterpret_cast<const char*>(seed.bytes.data()),
                 static_cast<std::streamsize>(seed.bytes.size()));
    }
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> committed{std::istreambuf_iterator<char>(in),
                                              std::istreambuf_iterator<char>()};
    EXPECT_EQ(committed, seed.bytes) << seed.name << ": rewrite the seeds with ORMO_WRITE_SEEDS=1";
    EXPECT_STREQ(pmd_test::load(seed.bytes).result, seed.result) << seed.name;
  }
}

}  // namespace
