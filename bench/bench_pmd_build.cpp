// Building a large generated PMD model into the stand-in scene: with morph shapes (one mesh per morph) and
// with vertex-morph joints (one joint and record per morph); and a small model whose bones form one chain of
// growing depth, whose time must grow linearly with it. Each run builds into a fresh host; making and
// dropping the host and copying the record are not timed.
#include <benchmark/benchmark.h>

#include <memory>

#include "formats/pmd/pmd_model.h"
#include "host/host.h"
#include "host/peers.h"
#include "host/scene.h"
#include "plugin/identifiers.h"
#include "plugin/ormo_importer.h"
#include "tests/support/pmd_writer.h"

namespace {

const pmd::PmdModel& generated() {
  static const pmd::PmdModel model = [] {
    // Read back from its bytes, so the record is what the reader gives for such a file.
    const auto bytes = pmd_writer::write(pmd_writer::generated_model(60000, 100000, 300, 100));
    kavri::host host;
    auto* stream = host.open_file(bytes, "/bench/generated.pmd");
    stream->seek(3);
    pmd::PmdModel m;
    m.Load(stream);
    return m;
  }();
  return model;
}

void build(benchmark::State& state, bool joints) {
  const pmd::PmdModel& source = generated();
  std::size_t shapes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    kavri::host_options options;
    options.journal_capacity = 0;  // nothing here looks at the order of calls
    options.installed_plugins = {vertices_morph_base_uuid, vertices_morph_joint_uuid};
    auto host = std::make_unique<kavri::host>(options);
    host->set_image_loader([](const char*) -> qzsdk::image_interface* { return nullptr; });
    pmd::PmdModel model = source;
    Datas datas;
    datas.make_vertex_morph_joints = joints;
    datas.create_morph_shapes = !joints;
    datas.vertices_morph_base_plugin = host->peer(vertices_morph_base_uuid);
    datas.vertices_morph_joint_plugin = host->peer(vertices_morph_joint_uuid);
    state.ResumeTiming();

    model.create(host->scene(), datas);

    state.PauseTiming();
    shapes = kavri::scene_of(*host).shapes().size();
    host.reset();
    state.ResumeTiming();
  }
  state.counters["vertices"] = static_cast<double>(source.vertices.size());
  state.counters["morphs"] = static_cast<double>(source.face_morphs.size());
  state.counters["shapes"] = static_cast<double>(shapes);
}

void BM_build_pmd_morph_shapes(benchmark::State& state) {
  build(state, false);
}
void BM_build_pmd_vertex_morph_joints(benchmark::State& state) {
  build(state, true);
}

// A chain n bones deep, each the parent of the next: placing a bone must not walk up to the top of the tree.
void BM_build_pmd_bone_chain(benchmark::State& state) {
  const pmd::PmdModel source = pmd_writer::generated_model(30, 20, static_cast<int>(state.range(0)), 0);
  for (auto _ : state) {
    state.PauseTiming();
    kavri::host_options options;
    options.journal_capacity = 0;
    auto host = std::make_unique<kavri::host>(options);
    host->set_image_loader([](const char*) -> qzsdk::image_interface* { return nullptr; });
    pmd::PmdModel model = source;
    Datas datas;
    datas.make_vertex_morph_joints = false;
    datas.create_morph_shapes = false;
    state.ResumeTiming();

    model.create(host->scene(), datas);

    state.PauseTiming();
    host.reset();
    state.ResumeTiming();
  }
  state.SetComplexityN(state.range(0));
}

BENCHMARK(BM_build_pmd_bone_chain)
    ->Unit(benchmark::kMillisecond)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4000)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_build_pmd_morph_shapes)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_build_pmd_vertex_morph_joints)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
