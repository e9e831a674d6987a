// Reading PMD models from memory: a large generated model, or every file named on the command line.
//
//   bench_pmd [benchmark flags]               the generated model
//   bench_pmd [benchmark flags] FILE...       each file instead
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/file_benchmarks.h"
#include "formats/pmd/pmd_model.h"
#include "host/host.h"
#include "tests/support/pmd_writer.h"

namespace {

void read_model(benchmark::State& state, const std::vector<std::uint8_t>& bytes) {
  kavri::host_options options;
  options.conversion = kavri::text_conversion::cp932;
  options.journal_capacity = 0;  // nothing here looks at the order of calls
  kavri::host host(options);
  auto* stream = host.open_file(bytes, "/bench/model.pmd");
  const char* result = nullptr;
  std::size_t vertices = 0;
  for (auto _ : state) {
    stream->seek(3);
    pmd::PmdModel model;
    result = model.Load(stream);
    vertices = model.vertices.size();
    benchmark::DoNotOptimize(model);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes.size()));
  state.counters["vertices"] = static_cast<double>(vertices);
  state.SetLabel(result ? result : "ok");
}

}  // namespace

int main(int argc, char** argv) {
  return file_benchmarks::run(
      argc, argv, "read_pmd",
      [] { return pmd_writer::write(pmd_writer::generated_model(60000, 100000, 300, 100)); }, read_model);
}
