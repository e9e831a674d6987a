#pragma once
// The main of a reader benchmark: times one read of each file named on the command line, or of a generated file
// when none is named.
//
//   bench_NAME [benchmark flags]              the generated file
//   bench_NAME [benchmark flags] FILE...      each file instead
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace file_benchmarks {

using bytes = std::vector<std::uint8_t>;
using timer = void (*)(benchmark::State& state, const bytes& file);

// Registers time(file) as "<prefix>/<path>" for each file left on the command line after the benchmark flags,
// or time(generate()) as "<prefix>/generated" when there is none, and runs them. The result is main's: 1, with a
// message, when a file cannot be read.
template <class Generate>
int run(int argc, char** argv, const char* prefix, Generate generate, timer time) {
  benchmark::Initialize(&argc, argv);
  std::vector<bytes> files;
  std::vector<std::string> names;
  files.reserve(argc > 1 ? static_cast<std::size_t>(argc - 1) : 1);
  for (int i = 1; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[i]);
      return 1;
    }
    files.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    names.push_back(std::string(prefix) + "/" + argv[i]);
  }
  if (files.empty()) {
    files.push_back(generate());
    names.push_back(std::string(prefix) + "/generated");
  }
  // files is complete, so the references the benchmarks hold stay valid.
  for (std::size_t i = 0; i < files.size(); ++i) {
    benchmark::RegisterBenchmark(names[i].c_str(), time, std::cref(files[i]))->Unit(benchmark::kMillisecond);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace file_benchmarks
