// Importing a dance-sized VMD motion onto a large model, next to reading the same file alone.
//
//   bench_motion [benchmark flags]                   the dance-shaped motion onto the real-shape model
//   bench_motion [benchmark flags] MODEL.pmx MOTION.vmd   those files instead
//
// The model has a common real model's shape (tests/support/real_shape.h, 224 bones in chains); the motion a
// real dance's (tests/support/vmd_writer.h: 14,160 bone keys on 140 of its bones and 1,279 morph keys on 31 of
// its vertex morphs, over 2,810 frames), the same as make-model writes. The model is built once; each
// iteration imports the motion with New, which empties every track it writes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/scene.h"
#include "motion/vmd_motion.h"
#include "plugin/identifiers.h"
#include "plugin/ormo_importer.h"
#include "plugin/vmd_importer.h"
#include "tests/support/pmx_writer.h"
#include "tests/support/real_shape.h"
#include "tests/support/vmd_writer.h"

namespace {

using bytes = std::vector<std::uint8_t>;

kavri::host_options options() {
  kavri::host_options o;
  o.journal_capacity = 0;  // nothing here looks at the order of calls
  o.installed_plugins = {vertices_morph_base_uuid, vertices_morph_joint_uuid};
  return o;
}

// The model built once, with vertex-morph joints.
std::unique_ptr<kavri::host> host_with_model(const bytes& model, const std::string& path) {
  auto h = std::make_unique<kavri::host>(options());
  qzsdk::ref_ptr<ormo_importer> importer(new ormo_importer);
  importer->AddRef();
  h->script_dialog(kavri::dialog_answer::accept({{0, 0}}));
  h->run_import(*importer, model, path);
  return h;
}

void read_motion(benchmark::State& state, const bytes& motion) {
  kavri::host host(options());
  qzsdk::stream_interface* stream = host.open_file(motion, "/bench/dance.vmd");
  for (auto _ : state) {
    stream->seek(0);
    vmd::VmdMotion m;
    if (const char* error = m.Load(stream)) {
      state.SkipWithError(error);
      break;
    }
    benchmark::DoNotOptimize(m);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(motion.size()) * state.iterations());
}

void import_motion(benchmark::State& state, const bytes& model, const std::string& model_path,
                   const bytes& motion) {
  std::unique_ptr<kavri::host> h = host_with_model(model, model_path);
  qzsdk::ref_ptr<vmd_importer> importer(new vmd_importer(false));
  importer->AddRef();
  std::size_t keys = 0;
  for (auto _ : state) {
    h->script_dialog(kavri::dialog_answer::accept());
    h->run_import(*importer, motion, "/bench/dance.vmd");
  }
  for (const kavri::shape_node* s : kavri::scene_of(*h).walk())
    if (s->motion && s->motion->keys.size() > 1) keys += s->motion->keys.size() - 1;  // without the pose key
  std::size_t missing = 0;
  for (const kavri::message_line& m : h->messages())
    missing += m.text.find("No found") != std::string::npos ? 1 : 0;
  state.counters["keys_written"] = static_cast<double>(keys);
  state.counters["missing_tracks"] = static_cast<double>(missing) / static_cast<double>(state.iterations());
  state.counters["keys_per_second"] = benchmark::Counter(
      static_cast<double>(keys) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.SetBytesProcessed(static_cast<std::int64_t>(motion.size()) * state.iterations());
}

bytes read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  static bytes model, motion;
  static std::string model_path = "/bench/model.pmx";
  if (argc == 3) {
    model = read_file(argv[1]);
    motion = read_file(argv[2]);
    model_path = argv[1];
    if (model.empty() || motion.empty()) {
      std::fprintf(stderr, "bench_motion: cannot read %s or %s\n", argv[1], argv[2]);
      return 1;
    }
  } else if (argc == 1) {
    model = pmx_writer::write(real_shape::pmx_model());
    motion = vmd_writer::write_dance();
  } else {
    std::fprintf(stderr, "usage: bench_motion [benchmark flags] [MODEL.pmx MOTION.vmd]\n");
    return 2;
  }
  benchmark::RegisterBenchmark("read_vmd/dance", [](benchmark::State& s) {
    read_motion(s, motion);
  })->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("import_vmd/dance", [](benchmark::State& s) {
    import_motion(s, model, model_path, motion);
  })->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
