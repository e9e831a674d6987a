// Importing a PMX model end to end with every peer plug-in installed (`--with all`): the physics world, rigid
// bodies with their primitives, constraints, alternative bone joint records on ball joints and the IK plug-in's
// chain records, beside the same import in a host without peers.
//
//   bench_import_peers [benchmark flags]           the real-shape model, and the largest generated model with
//                                                  its joints put on its bones
//   bench_import_peers [benchmark flags] FILE...   each file instead
//
// The peers add records, not geometry: the two cases of one model should stay close.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/host.h"
#include "host/peers.h"
#include "host/scene.h"
#include "plugin/ormo_importer.h"
#include "tests/support/pmx_writer.h"
#include "tests/support/real_shape.h"
#include "tests/support/read_file.h"

namespace {

enum class answers { no_peers, all_peers_no_morphs, all_peers_defaults };

void import_model(benchmark::State& state, const std::vector<std::uint8_t>& bytes, answers mode) {
  const bool all_peers = mode != answers::no_peers;
  kavri::host_options options;
  options.journal_capacity = 0;
  if (all_peers)
    for (const kavri::known_peer& p : kavri::known_peers())
      options.installed_plugins.push_back(kavri::parse_uuid(p.identifier));
  qzsdk::ref_ptr<ormo_importer> importer(new ormo_importer);
  importer->AddRef();
  std::size_t shapes = 0, records = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto host = std::make_unique<kavri::host>(options);
    // Without morphs the two hosts build the same geometry; the defaults add the vertex-morph joints.
    std::vector<kavri::dialog_override> overrides;
    if (mode == answers::no_peers) overrides.push_back({0, false});         // "Create Morph shape" off
    if (mode == answers::all_peers_no_morphs) overrides.push_back({1, 2});  // the morph choice "Non"
    host->script_dialog(kavri::dialog_answer::accept(overrides));
    state.ResumeTiming();

    host->run_import(*importer, bytes, "/bench/model.pmx");

    state.PauseTiming();
    shapes = kavri::scene_of(*host).shapes().size();
    records = 0;
    for (const kavri::shape_node* s : kavri::scene_of(*host).shapes()) records += s->records.size();
    host.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes.size()));
  state.counters["shapes"] = static_cast<double>(shapes);
  state.counters["records"] = static_cast<double>(records);
}

// The reader's generated model at its full size; each joint is named after a bone and put at its head, so
// that every joint finds its joint part as in a real model.
const std::vector<std::uint8_t>& generated() {
  static const std::vector<std::uint8_t> bytes = [] {
    pmx::PmxModel m = pmx_writer::generated_model();
    for (std::size_t i = 0; i < m.joints.size(); ++i) {
      const pmx::PmxBone& bone = m.bones[i % m.bones.size()];
      m.joints[i].name = bone.name;
      m.joints[i].param.position = bone.pos;
    }
    return pmx_writer::write(m);
  }();
  return bytes;
}

// A common real model's shape: 87 rigid bodies on its bones, 92 joints named like the bones of their bodies.
const std::vector<std::uint8_t>& real_shape_file() {
  static const std::vector<std::uint8_t> bytes = pmx_writer::write(real_shape::pmx_model());
  return bytes;
}

// A small mesh with n bones in a flat list, n rigid bodies on them and n joints that match no bone by name
// (every joint searches all bones) nor, for half the bodies, by body (bone-less bodies search the joints): the
// physics steps must grow linearly with n.
const std::vector<std::uint8_t>& many_joints(int n) {
  static std::map<int, std::vector<std::uint8_t>> cache;
  auto [it, made] = cache.try_emplace(n);
  if (!made) return it->second;
  pmx_writer::Size size;
  size.vertices = 300;
  size.triangles = 400;
  size.bones = n;
  size.morphs = 1;
  size.rigid_bodies = n;
  pmx::PmxModel m = pmx_writer::generated_model(size);
  for (pmx::PmxBone& bone : m.bones) {
    bone.parent = -1;
    bone.flag &= static_cast<std::uint16_t>(~0x0020);  // no IK: the case is about the physics
  }
  for (std::size_t i = 0; i < m.rigid_bodies.size(); ++i)
    m.rigid_bodies[i].target_bone = i % 2 ? -1 : static_cast<std::int32_t>(i);
  for (pmx::PmxJoint& joint : m.joints) joint.name = "no bone";
  it->second = pmx_writer::write(m);
  return it->second;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  std::vector<std::vector<std::uint8_t>> files;
  files.reserve(static_cast<std::size_t>(argc));
  for (int i = 1; i < argc; ++i) {
    const std::string bytes = test_support::read_file(argv[i]);
    files.emplace_back(bytes.begin(), bytes.end());
    if (files.back().empty()) {
      std::fprintf(stderr, "bench_import_peers: cannot read %s\n", argv[i]);
      return 1;
    }
  }
  const std::pair<const char*, answers> modes[] = {{"no_peers", answers::no_peers},
                                                    {"with_all", answers::all_peers_no_morphs},
                                                    {"with_all_defaults", answers::all_peers_defaults}};
  for (const auto& [name, mode] : modes) {
    const std::string prefix = std::string("import/") + name + "/";
    if (files.empty()) {
      benchmark::RegisterBenchmark((prefix + "real_shape").c_str(),
                                   [mode = mode](benchmark::State& s) { import_model(s, real_shape_file(), mode); })
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark((prefix + "generated").c_str(),
                                   [mode = mode](benchmark::State& s) { import_model(s, generated(), mode); })
          ->Unit(benchmark::kMillisecond);
      if (mode == answers::all_peers_no_morphs)
        for (int n : {5000, 20000})
          benchmark::RegisterBenchmark((prefix + "many_joints:" + std::to_string(n)).c_str(),
                                       [n](benchmark::State& s) { import_model(s, many_joints(n), answers::all_peers_no_morphs); })
              ->Unit(benchmark::kMillisecond);
    }
    for (std::size_t i = 0; i < files.size(); ++i)
      benchmark::RegisterBenchmark(
          (prefix + argv[i + 1]).c_str(),
          [&bytes = files[i], mode = mode](benchmark::State& s) { import_model(s, bytes, mode); })
          ->Unit(benchmark::kMillisecond);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
