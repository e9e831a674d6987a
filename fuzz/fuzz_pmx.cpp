// Read and both dumps of a PMX model on arbitrary bytes: no input may crash, hang, throw out of Read or make
// it allocate beyond what the bytes can fill, and what Read keeps must hold together for the dump.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "formats/pmx/pmx_model.h"
#include "host/host.h"

namespace {

// The sizes a read vertex's vectors have by its weight type (an unknown type ends the vertex before them).
bool vertex_whole(const pmx::PmxVertex& v, std::size_t additional_uv) {
  if (v.uva.size() != additional_uv) return false;
  static constexpr std::size_t bones[] = {1, 2, 4, 2, 4}, weights[] = {0, 1, 4, 1, 4}, sdefs[] = {0, 0, 0, 3, 0};
  if (v.skinning_type > 4) return v.bone_index.empty() && v.weight.empty() && v.sdef.empty();
  return v.bone_index.size() == bones[v.skinning_type] && v.weight.size() == weights[v.skinning_type] &&
         v.sdef.size() == sdefs[v.skinning_type];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kavri::host_options options;
  options.journal_capacity = 0;  // nothing here looks at the order of calls
  kavri::host host(options);
  auto* stream = host.open_file(std::vector<std::uint8_t>(data, data + size), "/fuzz/model.pmx");
  // The import call tests the magic itself and hands Read the stream right after it.
  const bool magic = size >= 4 && data[0] == 'P' && data[1] == 'M' && data[2] == 'X' && data[3] == ' ';
  if (magic) stream->seek(4);
  pmx::PmxModel model;
  model.Read(stream);
  for (const pmx::PmxVertex& v : model.meshs.vertices) {
    if (!vertex_whole(v, model.setting.additional_uv)) __builtin_trap();
  }
  // Every record kept came from at least one byte of the file.
  const std::size_t records = model.meshs.vertices.size() + model.images.size() + model.materials.size() +
                              model.bones.size() + model.morphs.size() + model.frames.size() +
                              model.rigid_bodies.size() + model.joints.size() + model.soft_bodies.size();
  if (records > size) __builtin_trap();
  model.Print(host.host_interface(), false);
  model.Print(host.host_interface(), true);
  return 0;
}
