// make-model: writes a model of a common real model's shape as PMX and PMD, and a motion of a dance's shape
// for it, into a folder, for measuring imports by hand and from the benchmarks.
//
//   build/tools/make-model OUT_DIR [--vertices N] [--faces N] [--materials N] [--bones N] [--bone-depth N]
//                                  [--bone-breadth N] [--morphs N] [--morph-entries N] [--largest-morph N]
//
// Writes OUT_DIR/real_shape.pmx, OUT_DIR/real_shape.pmd and OUT_DIR/dance.vmd and prints each path with its
// size.
// CLI11's header trips GCC's null-dereference analysis.
#pragma GCC diagnostic ignored "-Wnull-dereference"
#include <CLI/CLI.hpp>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/pmd_writer.h"
#include "tests/support/pmx_writer.h"
#include "tests/support/real_shape.h"
#include "tests/support/vmd_writer.h"

namespace {

struct output {
  const char* file;
  std::function<std::vector<std::uint8_t>(const real_shape::Shape&)> write;
};

// One entry per file written; a further format is one more line.
const std::vector<output>& outputs() {
  static const std::vector<output> all = {
      {"real_shape.pmx", [](const real_shape::Shape& s) { return pmx_writer::write(real_shape::pmx_model(s)); }},
      {"real_shape.pmd", [](const real_shape::Shape& s) { return pmd_writer::write(real_shape::pmd_model(s)); }},
      // Its tracks name the model's bones and morphs ("bone" and "morph" and a number, in katakana).
      {"dance.vmd", [](const real_shape::Shape&) { return vmd_writer::write_dance(); }},
  };
  return all;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Writes model files of a common real model's shape."};
  std::string directory;
  real_shape::Shape s;
  app.add_option("directory", directory, "the folder to write into")->required();
  app.add_option("--vertices", s.vertices);
  app.add_option("--faces", s.faces);
  app.add_option("--materials", s.materials);
  app.add_option("--bones", s.bones);
  app.add_option("--bone-depth", s.bone_depth, "bones in each chain");
  app.add_option("--bone-breadth", s.bone_breadth, "every N-th chain starts at the root");
  app.add_option("--morphs", s.vertex_morphs, "vertex morphs");
  app.add_option("--morph-entries", s.morph_entries, "entries over all vertex morphs");
  app.add_option("--largest-morph", s.largest_morph, "entries of the first vertex morph");
  app.add_option("--rigid-bodies", s.rigid_bodies);
  app.add_option("--joints", s.joints);
  CLI11_PARSE(app, argc, argv);

  std::error_code error;
  std::filesystem::create_directories(directory, error);
  for (const output& o : outputs()) {
    const std::filesystem::path path = std::filesystem::path(directory) / o.file;
    const std::vector<std::uint8_t> bytes = o.write(s);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      std::fprintf(stderr, "make-model: cannot write %s\n", path.string().c_str());
      return 1;
    }
    std::printf("%s %zu\n", path.string().c_str(), bytes.size());
  }
  return 0;
}
