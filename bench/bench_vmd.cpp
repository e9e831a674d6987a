// Reading VMD motions from memory, in keys per second, with the host calls that one key costs.
//
//   bench_vmd                      the generated dance (the shape of a real one: 15,439 keys, 1.6 MB)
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
  kavri::host_options options;
  options.journal_capacity = 0;  // as the command-line host runs: nothing here looks at the order of calls
  kavri::host host(options);
  qzsdk::stream_interface* stream = host.open_file(bytes, "/bench/motion.vmd");
  std::size_t keys = 0;
  std::uint64_t calls = 0;
  for (auto _ : state) {
    const std::uint64_t calls_before = host.gate().calls();
    stream->seek(0);
    vmd::VmdMotion motion;
    if (const char* error = motion.Load(stream)) {
      state.SkipWithError(error);
      break;
    }
    calls = host.gate().calls() - calls_before;
    keys = key_count(motion);
    benchmark::DoNotOptimize(motion);
  }
  const auto iterations = static_cast<double>(state.iterations());
  state.counters["keys"] = benchmark::Counter(static_cast<double>(keys) * iterations, benchmark::Counter::kIsRate);
  state.counters["keys_per_file"] = static_cast<double>(keys);
  state.counters["host_calls_per_key"] = keys ? static_cast<double>(calls) / static_cast<double>(keys) : 0.0;
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes.size()) * state.iterations());
}

}  // namespace

int main(int argc, char** argv) {
  return file_benchmarks::run(argc, argv, "read_vmd", [] { return vmd_writer::write_dance(); }, read_motion);
}
