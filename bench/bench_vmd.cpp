// Reading VMD motions from memory, in keys per second.
//
//   bench_vmd                      the large generated motion
//   bench_vmd a.vmd b.vmd ...      each file given, read the same way
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/file_benchmarks.h"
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
  // 300,000 bone keys over 150 bones, 50,000 morph keys over 50 morphs, 10,000 camera keys.
  return file_benchmarks::run(
      argc, argv, "read_vmd",
      [] { return vmd_writer::write(vmd_writer::generated_file(300000, 150, 50000, 50, 10000)); }, read_motion);
}
