// Importing PMX models end to end (format test, read and build into the stand-in scene) through the model
// importer, in each of the dialog's three morph modes: no morphs, morph shapes, vertex-morph joints.
//
//   bench_import [benchmark flags]               the generated model at sizes 1 and 4
//   bench_import [benchmark flags] FILE...       each file instead
//
// Plain builds and vertex-morph joints grow with the model's size. Morph shapes copy the whole mesh once per
// vertex morph, so their work is vertices x vertex morphs: their cases grow the vertices only. The bone-chain
// cases hold a small mesh under one chain of bones of growing depth: their time must grow linearly with it.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/scene.h"
#include "plugin/identifiers.h"
#include "plugin/ormo_importer.h"
#include "tests/support/pmx_writer.h"

namespace {

enum morph_mode : int { no_morphs = 2, morph_shapes = 1, morph_joints = 0 };  // the dialog's choices

void import_model(benchmark::State& state, const std::vector<std::uint8_t>& bytes, morph_mode mode) {
  kavri::host_options options;
  options.journal_capacity = 0;  // nothing here looks at the order of calls
  options.installed_plugins = {vertices_morph_base_uuid, vertices_morph_joint_uuid};
  qzsdk::ref_ptr<ormo_importer> importer(new ormo_importer);
  importer->AddRef();
  std::size_t shapes = 0;
  std::string failure;
  for (auto _ : state) {
    state.PauseTiming();
    auto host = std::make_unique<kavri::host>(options);
    host->script_dialog(kavri::dialog_answer::accept({{0, static_cast<int>(mode)}}));
    state.ResumeTiming();

    host->run_import(*importer, bytes, "/bench/model.pmx");

    state.PauseTiming();
    shapes = kavri::scene_of(*host).shapes().size();
    if (!host->messages().empty() && host->messages().front().text.find("error") != std::string::npos)
      failure = host->messages().front().text;
    host.reset();  // the scene's teardown is not the import's time
    state.ResumeTiming();
  }
  if (!failure.empty()) state.SkipWithError(failure.c_str());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes.size()));
  state.counters["shapes"] = static_cast<double>(shapes);
}

// The reader's large generated model, or for morph shapes a tenth of it: each of its vertex morphs becomes a
// whole copy of the mesh in the stand-in scene, and the larger size must still fit in memory.
pmx_writer::Size scaled(int factor, bool morph_shapes_case) {
  pmx_writer::Size s;
  if (morph_shapes_case) s = {20'000, 30'000, 60, 30, 20, 40};
  s.vertices *= factor;
  s.triangles *= factor;
  if (!morph_shapes_case) {
    s.bones *= factor;
    s.morphs *= factor;
    s.rigid_bodies *= factor;
  }
  return s;
}

const std::vector<std::uint8_t>& generated(int factor, bool vertices_only) {
  static std::map<std::pair<int, bool>, std::vector<std::uint8_t>> cache;
  auto [it, made] = cache.try_emplace({factor, vertices_only});
  if (made) it->second = pmx_writer::write(pmx_writer::generated_model(scaled(factor, vertices_only)));
  return it->second;
}

const std::vector<std::uint8_t>& bone_chain(int depth) {
  static std::map<int, std::vector<std::uint8_t>> cache;
  auto [it, made] = cache.try_emplace(depth);
  if (made) it->second = pmx_writer::write(pmx_writer::generated_model({30, 20, depth, 0, 0, 0}));
  return it->second;
}

std::vector<std::uint8_t> read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const std::pair<const char*, morph_mode> modes[] = {
      {"no_morphs", no_morphs}, {"morph_shapes", morph_shapes}, {"morph_joints", morph_joints}};
  if (argc > 1) {
    for (int i = 1; i < argc; ++i) {
      static std::vector<std::vector<std::uint8_t>> files;
      files.push_back(read_file(argv[i]));
      if (files.back().empty()) {
        std::fprintf(stderr, "bench_import: cannot read %s\n", argv[i]);
        return 1;
      }
      for (const auto& [name, mode] : modes)
        benchmark::RegisterBenchmark(
            (std::string("import/") + name + "/" + argv[i]).c_str(),
            [&bytes = files.back(), mode = mode](benchmark::State& s) { import_model(s, bytes, mode); })
            ->Unit(benchmark::kMillisecond);
    }
  } else {
    for (const auto& [name, mode] : modes)
      for (int factor : {1, 4}) {
        const bool vertices_only = mode == morph_shapes;
        benchmark::RegisterBenchmark((std::string("import/") + name + "/size:" + std::to_string(factor)).c_str(),
                                     [factor, vertices_only, mode = mode](benchmark::State& s) {
                                       import_model(s, generated(factor, vertices_only), mode);
                                     })
            ->Unit(benchmark::kMillisecond);
      }
    for (int depth : {1000, 2000, 4000})
      benchmark::RegisterBenchmark(("import/bone_chain/depth:" + std::to_string(depth)).c_str(),
                                   [depth](benchmark::State& s) { import_model(s, bone_chain(depth), no_morphs); })
          ->Unit(benchmark::kMillisecond);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
