// The peak memory of kavri-host importing a common real model's shape, run as a child process: the scene
// stays within its budget, and --json (with or without --geometry) adds no more than about one mesh's worth,
// whatever the number of meshes; a large file that the plug-in refuses at its first bytes costs those bytes,
// and a pose's text stream holds no lines ahead of the reader. Memory only, never time. Release builds only: the
// sanitizers' reserved address space and an emulator's own memory defeat such bounds.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/pmd_writer.h"
#include "tests/support/pmx_writer.h"
#include "tests/support/real_shape.h"

#if defined(__SANITIZE_ADDRESS__)
#define ORMO_MEMORY_GUARD 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(undefined_behavior_sanitizer)
#define ORMO_MEMORY_GUARD 0
#endif
#endif
#if !defined(ORMO_MEMORY_GUARD) && defined(NDEBUG) && !defined(ORMO_UNDER_EMULATOR) && !defined(_WIN32)
#define ORMO_MEMORY_GUARD 1
#endif

#if ORMO_MEMORY_GUARD
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char** environ;
#endif

namespace {

#if ORMO_MEMORY_GUARD

constexpr std::int64_t mib = 1024 * 1024;

struct child_run {
  int exit_code = -1;
  std::int64_t peak_bytes = 0;
};

// Runs kavri-host with the arguments, its output to /dev/null, and gives its peak resident memory.
child_run run_host(const std::vector<std::string>& arguments) {
  std::vector<std::string> words{ORMO_KAVRI_HOST_PATH};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  child_run r;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return r;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return r;
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.peak_bytes = static_cast<std::int64_t>(usage.ru_maxrss) * 1024;  // kilobytes on Linux
  return r;
}

std::string write_file(const std::string& name, const std::vector<std::uint8_t>& bytes) {
  const std::string path = ::testing::TempDir() + name;
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path;
}

TEST(memory_guard, RealShapeImportStaysInItsBudgetAndJsonAddsAboutOneMesh) {
  const real_shape::Shape shape;
  const std::string pmx = write_file("memory_guard.pmx", pmx_writer::write(real_shape::pmx_model(shape)));
  const std::string pmd = write_file("memory_guard.pmd", pmd_writer::write(real_shape::pmd_model(shape)));

  const child_run plain = run_host({"import", pmx});
  ASSERT_EQ(plain.exit_code, 0);
  // 178 meshes of 28,646 points: the scene's budget, which the morph meshes keep only by sharing what they
  // repeat of the base mesh (unshared, their geometry alone is about 700 MiB).
  EXPECT_LE(plain.peak_bytes, 400 * mib);
  const child_run plain_pmd = run_host({"import", pmd});
  ASSERT_EQ(plain_pmd.exit_code, 0);
  EXPECT_LE(plain_pmd.peak_bytes, 400 * mib);

  // One mesh's geometry as the stand-in holds it, unshared: points and their binds, faces, UVs, groups.
  const std::int64_t one_mesh =
      std::int64_t{shape.vertices} * (12 + 68) + std::int64_t{shape.faces} * (12 + 28 + 8);
  const std::int64_t allowance = 32 * mib + 4 * one_mesh;
  const std::string out = ::testing::TempDir() + "memory_guard.json";
  const child_run json = run_host({"import", pmx, "--json", out});
  ASSERT_EQ(json.exit_code, 0);
  EXPECT_LE(json.peak_bytes, plain.peak_bytes + allowance) << "plain import " << plain.peak_bytes / mib << " MiB";
  const child_run geometry = run_host({"import", pmx, "--json", "/dev/null", "--geometry"});
  ASSERT_EQ(geometry.exit_code, 0);
  EXPECT_LE(geometry.peak_bytes, plain.peak_bytes + allowance)
      << "plain import " << plain.peak_bytes / mib << " MiB";
}

TEST(memory_guard, ARefusedFileCostsItsFirstBytesAndAPoseNoLinesAhead) {
  const std::string examples = std::string(ORMO_SOURCE_DIR) + "/examples/";
  const child_run model = run_host({"import", examples + "example.pmx"});
  ASSERT_EQ(model.exit_code, 0);

  // 1 GiB of zeros, a sparse file: read whole (and copied for a motion's text stream), it took its size.
  const std::string big = ::testing::TempDir() + "memory_guard_big.pmx";
  const std::string big_motion = ::testing::TempDir() + "memory_guard_big.vmd";
  for (const std::string& path : {big, big_motion}) {
    std::ofstream(path, std::ios::binary);
    std::filesystem::resize_file(path, std::int64_t{1} << 30);
  }
  const child_run refused = run_host({"import", big});
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_LE(refused.peak_bytes, model.peak_bytes + 16 * mib);
  const child_run refused_motion = run_host({"import", examples + "example.pmx", "--motion", big_motion});
  EXPECT_EQ(refused_motion.exit_code, 1);
  EXPECT_LE(refused_motion.peak_bytes, model.peak_bytes + 16 * mib);

  // Ten million empty lines after the header: split up front, they took some 600 MB.
  const std::string lines = ::testing::TempDir() + "memory_guard_lines.vpd";
  std::ofstream(lines, std::ios::binary) << "Vocaloid Pose Data file\n" << std::string(10'000'000, '\n');
  const child_run pose = run_host({"import", examples + "example.pmx", "--motion", lines});
  EXPECT_EQ(pose.exit_code, 1) << "the text ends before the bone count";
  EXPECT_LE(pose.peak_bytes, model.peak_bytes + 4 * 10'000'000);
  for (const std::string& path : {big, big_motion, lines}) std::filesystem::remove(path);
}

// A pose's peak memory is at most four times its size over the model's import. A line of one-character
// tokens, each its own string, took 70 times its size; a line of double-byte text is held converted once
// (1.5 times its size), not in room for three bytes of UTF-8 per byte read.
TEST(memory_guard, APoseOfLongLinesCostsAtMostFourTimesItsSize) {
  const std::string examples = std::string(ORMO_SOURCE_DIR) + "/examples/";
  const child_run model = run_host({"import", examples + "example.pmx"});
  ASSERT_EQ(model.exit_code, 0);
  const std::size_t length = 8u << 20;
  std::string double_bytes;
  for (std::size_t i = 0; i < length / 2; ++i) double_bytes += "\x94\xAF";
  struct pose_case {
    const char* name;
    std::string tail;  // of the first bone's position line
    std::int64_t times;
  } cases[] = {
      {"tokens", std::string(length, ','), 4},
      {"double_bytes", double_bytes, 3},
  };
  for (const pose_case& c : cases) {
    const std::string path = ::testing::TempDir() + "memory_guard_" + c.name + ".vpd";
    std::ofstream(path, std::ios::binary)
        << "Vocaloid Pose Data file\r\n\r\nexample.osm;\r\n1;\r\n\r\nBone0{\x83\x5A\x83\x93\x83\x5E\x81\x5B\r\n"
        << "  0.0,-0.3,0.0;" << c.tail << "\r\n  0.0,0.0,0.0,1.0;\r\n}\r\n";
    const std::int64_t size = static_cast<std::int64_t>(std::filesystem::file_size(path));
    const child_run pose = run_host({"import", examples + "example.pmx", "--motion", path});
    EXPECT_EQ(pose.exit_code, 0) << c.name;
    EXPECT_LE(pose.peak_bytes, model.peak_bytes + c.times * size)
        << c.name << ": " << (pose.peak_bytes - model.peak_bytes) * 100 / size << "% of the file's size";
    std::filesystem::remove(path);
  }
}

#else

TEST(memory_guard, RealShapeImportStaysInItsBudgetAndJsonAddsAboutOneMesh) {
  GTEST_SKIP() << "peak memory is measured in release builds without sanitizers only";
}

TEST(memory_guard, ARefusedFileCostsItsFirstBytesAndAPoseNoLinesAhead) {
  GTEST_SKIP() << "peak memory is measured in release builds without sanitizers only";
}

TEST(memory_guard, APoseOfLongLinesCostsAtMostFourTimesItsSize) {
  GTEST_SKIP() << "peak memory is measured in release builds without sanitizers only";
}

#endif

}  // namespace
