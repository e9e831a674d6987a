// Reading PMD models from memory: a large generated model, or every file named on the command line.
//
//   bench_pmd [benchmark flags]               the generated model
//   bench_pmd [benchmark flags] FILE...       each file instead
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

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

std::vector<std::uint8_t> read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // What Initialize left are the files to time.
  std::vector<std::vector<std::uint8_t>> files;
  for (int i = 1; i < argc; ++i) {
    files.push_back(read_file(argv[i]));
    if (files.back().empty()) {
      std::fprintf(stderr, "bench_pmd: cannot read %s\n", argv[i]);
      return 1;
    }
  }
  if (files.empty()) {
    static const std::vector<std::uint8_t> generated =
        pmd_writer::write(pmd_writer::generated_model(60000, 100000, 300, 100));
    benchmark::RegisterBenchmark("read_pmd/generated", [](benchmark::State& state) {
      read_model(state, generated);
    })->Unit(benchmark::kMillisecond);
  } else {
    for (std::size_t i = 0; i < files.size(); ++i) {
      benchmark::RegisterBenchmark(("read_pmd/" + std::string(argv[i + 1])).c_str(), [&files,
                                                                                      i](benchmark::State& state) {
        read_model(state, files[i]);
      })->Unit(benchmark::kMillisecond);
    }
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
