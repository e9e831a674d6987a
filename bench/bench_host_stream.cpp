// The stand-in host's stream and text conversion under a reader's load: a 10 MB file read with small typed
// reads, and the CP932 conversion of short names.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/host.h"

namespace {

void typed_reads(benchmark::State& state) {
  const std::vector<std::uint8_t> bytes(10u << 20, 0x41);
  kavri::host_options options;
  options.journal_capacity = 0;  // as the command-line host runs: nothing here looks at the order of calls
  kavri::host h(options);
  qzsdk::stream_interface* s = h.open_file(bytes, "/bench/big.pmx");
  std::int64_t items = 0;
  for (auto _ : state) {
    s->seek(0);
    std::int32_t i = 0;
    float f = 0;
    qz::vec3 v;
    std::uint8_t b = 0;
    // 21 bytes per round, as a vertex-like record of mixed items.
    while (s->get_size() - s->tell() >= 21) {
      s->read_vec3(v);
      s->read_int(i);
      s->read_float(f);
      s->read_byte(b);
      items += 4;
    }
    benchmark::DoNotOptimize(v);
    benchmark::DoNotOptimize(i + f + b);
  }
  state.SetItemsProcessed(items);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(typed_reads)->Unit(benchmark::kMillisecond);

void cp932_names(benchmark::State& state) {
  kavri::host h;
  qzsdk::kavri_interface* hp = h.host_interface();
  const std::string name = "\x83\x5A\x83\x93\x83\x5E\x81\x5B\x8D\xB6\x91\xAB\x82\xD0\x82\xB4";  // 8 characters
  for (auto _ : state) benchmark::DoNotOptimize(hp->convert_text(name.c_str(), 3));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(cp932_names);

}  // namespace

BENCHMARK_MAIN();
