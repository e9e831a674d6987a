// Reading PMX models from memory: a large generated model, or every file named on the command line.
//
//   bench_pmx [benchmark flags]               the generated model (200,000 vertices, 300,000 triangles, ...)
//   bench_pmx [benchmark flags] FILE...       each file instead
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/file_benchmarks.h"
#include "formats/pmx/pmx_model.h"
#include "host/host.h"
#include "tests/support/pmx_writer.h"

namespace {

void read_model(benchmark::State& state, const std::vector<std::uint8_t>& bytes) {
  kavri::host_options options;
  options.journal_capacity = 0;
  kavri::host host(options);
  auto* stream = host.open_file(bytes, "/bench/model.pmx");
  const bool magic = bytes.size() >= 4 && bytes[0] == 'P' && bytes[1] == 'M' && bytes[2] == 'X' && bytes[3] == ' ';
  if (!magic) {
    state.SkipWithError("not a PMX file");
    return;
  }
  std::size_t vertices = 0;
  for (auto _ : state) {
    stream->seek(4);
    pmx::PmxModel model;
    if (const char* error = model.Read(stream)) {
      state.SkipWithError(error);
      break;
    }
    vertices = model.meshs.vertices.size();
    benchmark::DoNotOptimize(model.meshs.vertices.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes.size()));
  state.counters["vertices"] = static_cast<double>(vertices);
  state.counters["file_MB"] = static_cast<double>(bytes.size()) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  return file_benchmarks::run(
      argc, argv, "read", [] { return pmx_writer::write(pmx_writer::generated_model()); }, read_model);
}
