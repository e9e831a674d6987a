// Importing PMX models end to end (format test, read and build into the stand-in scene) through the model
// importer, in each of the dialog's three morph modes: no morphs, morph shapes, vertex-morph joints; and a
// common real model's shape, PMX and PMD, with no peers and the default answers, and with morph shapes off.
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
#include "tests/support/pmd_writer.h"
#include "tests/support/pmx_writer.h"
#include "tests/support/real_shape.h"

namespace {

enum morph_mode : int { no_morphs = 2, morph_shapes = 1, morph_joints = 0 };  // the dialog's choices

// The dialog's answer with the morph choice of the vertex-morph peers' dialog.
kavri::dialog_answer choose(morph_mode mode) {
  return kavri::dialog_answer::accept({{0, static_cast<int>(mode)}});
}

// One import per iteration into a new host; `peers` installs the vertex-morph peers.
void import_model(benchmark::State& state, const std::vector<std::uint8_t>& bytes, const kavri::dialog_answer& answer,
                  bool peers = true, const char* path = "/bench/model.pmx") {
  kavri::host_options options;
  options.journal_capacity = 0;  // nothing here looks at the order of calls
  if (peers) options.installed_plugins = {vertices_morph_base_uuid, vertices_morph_joint_uuid};
  qzsdk::ref_ptr<ormo_importer> importer(new ormo_importer);
  importer->AddRef();
  std::size_t shapes = 0;
  std::string failure;
  for (auto _ : state) {
    state.PauseTiming();
    auto host = std::make_unique<kavri::host>(options);
    host->script_dialog(answer);
    state.ResumeTiming();

    host->run_import(*importer, bytes, path);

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

// A common real model's shape (tests/support/real_shape.h), as PMX and as PMD.
const std::vector<std::uint8_t>& real_shape_file(bool pmd) {
  static const std::vector<std::uint8_t> pmx_bytes = pmx_writer::write(real_shape::pmx_model());
  static const std::vector<std::uint8_t> pmd_bytes = pmd_writer::write(real_shape::pmd_model());
  return pmd ? pmd_bytes : pmx_bytes;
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
            [&bytes = files.back(), mode = mode](benchmark::State& s) { import_model(s, bytes, choose(mode)); })
            ->Unit(benchmark::kMillisecond);
    }
  } else {
    for (const auto& [name, mode] : modes)
      for (int factor : {1, 4}) {
        const bool vertices_only = mode == morph_shapes;
        benchmark::RegisterBenchmark((std::string("import/") + name + "/size:" + std::to_string(factor)).c_str(),
                                     [factor, vertices_only, mode = mode](benchmark::State& s) {
                                       import_model(s, generated(factor, vertices_only), choose(mode));
                                     })
            ->Unit(benchmark::kMillisecond);
      }
    // The real shape with no peers: the default answers (one mesh per vertex morph), then morph shapes off.
    for (bool pmd : {false, true}) {
      const char* format = pmd ? "pmd" : "pmx";
      const char* path = pmd ? "/bench/model.pmd" : "/bench/model.pmx";
      benchmark::RegisterBenchmark((std::string("import/real_shape/") + format + "/defaults").c_str(),
                                   [pmd, path](benchmark::State& s) {
                                     import_model(s, real_shape_file(pmd), kavri::dialog_answer::accept(), false, path);
                                   })
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark((std::string("import/real_shape/") + format + "/no_morph_shapes").c_str(),
                                   [pmd, path](benchmark::State& s) {
                                     // Without peers the first item is the "Create Morph shape" check box.
                                     import_model(s, real_shape_file(pmd), kavri::dialog_answer::accept({{0, false}}),
                                                  false, path);
                                   })
          ->Unit(benchmark::kMillisecond);
    }
    for (int depth : {1000, 2000, 4000})
      benchmark::RegisterBenchmark(("import/bone_chain/depth:" + std::to_string(depth)).c_str(),
                                   [depth](benchmark::State& s) { import_model(s, bone_chain(depth), choose(no_morphs)); })
          ->Unit(benchmark::kMillisecond);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
