// Reading VMD motions from memory, in keys per second.
//
//   bench_vmd                      the large generated motion
//   bench_vmd a.vmd b.vmd ...      each file given, read the same way
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "host/host.h"
#include "motion/vmd_motion.h"
#include "tests/support/vmd_writer.h"

namespace {

std::size_t key_count(const vmd::VmdMotion& motion) {
  std::size_t keys = motion.camera_frames.size() + motion.light_frames.size() + motion.ik_frames.size();
  for (const auto& [name, frames] : motion.bone_frames) keys += frames.size();
  for (const auto& [name, frames] : motion.face_frames) keys += frames.size();
  return keys;
}

// Each iteration reads the whole file into a new motion and destroys it, as an import does.
void read_motion(benchmark::State& state, const std::vector<std::uint8_t>& bytes) {
  kavri::host host;
  qzsdk::stream_interface* stream = host.open_file(bytes, "/bench/motion.vmd");
  std::size_t keys = 0;
  for (auto _ : state) {
    stream->seek(0);
    vmd::VmdMotion motion;
    if (const char* error = motion.Load(stream)) {
      state.SkipWithError(error);
      break;
    }
    keys = key_count(motion);
    benchmark::DoNotOptimize(motion);
  }
  const auto iterations = static_cast<double>(state.iterations());
  state.counters["keys"] = benchmark::Counter(static_cast<double>(keys) * iterations, benchmark::Counter::kIsRate);
  state.counters["keys_per_file"] = static_cast<double>(keys);
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes.size()) * state.iterations());
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  std::vector<std::vector<std::uint8_t>> files;
  std::vector<std::string> names;
  for (int i = 1; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "cannot read %s\n", argv[i]);
      return 1;
    }
    files.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    names.push_back(std::string("read_vmd/") + argv[i]);
  }
  if (files.empty()) {
    // 300,000 bone keys over 150 bones, 50,000 morph keys over 50 morphs, 10,000 camera keys.
    files.push_back(vmd_writer::write(vmd_writer::generated_file(300000, 150, 50000, 50, 10000)));
    names.emplace_back("read_vmd/generated");
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    benchmark::RegisterBenchmark(names[i].c_str(), read_motion, std::cref(files[i]))
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
