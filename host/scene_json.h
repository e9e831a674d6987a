#pragma once
// The scene as JSON, streamed shape by shape as it is written: the text is never held whole, and no more
// than one shape's small fields are a JSON tree at a time, so a scene of millions of points costs no memory
// beyond the scene itself.
//
//   std::ofstream out(path);
//   kavri::json_stream json(out);
//   kavri::write_scene_json(json, scene, {.geometry = true});
//
// Shape: {"root": shape, "master_surfaces": [shape], "records": [record], "active": [id], "cursor",
// "open_parts", "ik_chains", "camera_selection", "camera", "sequence", "animation", "counters"}. A shape holds
// its stored fields (ids for shape pointers), "records", "links", its kind's object and "sons". A mesh gives
// "points", "faces", "groups" and "binds" (counts), "skinned", "bounds" ({"min", "max"} of its points, null
// without points), "digest" (16 hex digits over points, faces, UVs, face groups and binds) and its face
// groups' surfaces; with geometry, "geometry" adds flat arrays: "points" [x, y, z, ...], "faces" [a, b, c,
// ...], "uvs" [u, v per corner, null where a corner has none], "face_groups" [group per face, -1 for none],
// "bind_counts" [per point], "bind_bones" [shape id per bind] and "bind_weights", and "more_uvs" for layers
// above 0. Floats are written exactly (as the double of the float); non-finite ones as null.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <ostream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "host/scene.h"

namespace kavri {

// A JSON writer that puts each value out as it comes; commas and nesting are its business.
class json_stream {
 public:
  explicit json_stream(std::ostream& out) : out_(out) { buffer_.reserve(buffer_size + 64); }
  ~json_stream() { flush(); }
  json_stream(const json_stream&) = delete;
  json_stream& operator=(const json_stream&) = delete;

  void begin_object() { open("{"); }
  void end_object() { close("}"); }
  void begin_array() { open("["); }
  void end_array() { close("]"); }
  // A key of the current object; the value follows.
  void key(std::string_view name);
  // A small value, written whole.
  void value(const nlohmann::json& v);
  void number(float v);
  void number(std::int64_t v);
  // Each member of a small object as a member of the current object.
  void members(const nlohmann::json& object);
  // Hands what is buffered to the output stream.
  void flush();

 private:
  static constexpr std::size_t buffer_size = 1 << 16;
  void element();  // a comma before every element but the first
  void open(const char* bracket);
  void close(const char* bracket);
  void put(std::string_view text) {
    buffer_.append(text);
    if (buffer_.size() >= buffer_size) flush();
  }

  std::ostream& out_;
  std::string buffer_;
  std::vector<char> first_;  // per open object or array: no element yet
  bool after_key_ = false;
};

struct json_options {
  bool geometry = false;  // the meshes' flat arrays of points, faces, UVs, groups and binds
};

void write_scene_json(json_stream& out, const scene& s, const json_options& options = {});
// One shape with its sons.
void write_shape_json(json_stream& out, const shape_node& s, const json_options& options = {});
// One attribute record's entry.
void write_record_json(json_stream& out, const attribute_record& r);
// One motion's entry.
void write_motion_json(json_stream& out, const motion_object& m);
// Digests of the chunks of mesh values seen, so that the chunks that meshes share are digested once. Good
// for one scene as it stands.
struct digest_cache {
  std::map<std::pair<const void*, std::size_t>, std::uint64_t> chunks;  // by chunk and values used
};
// The digest of a mesh's geometry, as written under "digest"; the same with a cache or without.
std::uint64_t mesh_digest(const mesh_data& m, digest_cache* cache = nullptr);

}  // namespace kavri
