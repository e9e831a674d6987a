#pragma once
// The geometry of a polygon mesh, held compactly: points, faces, corner UVs and face groups each in one
// contiguous array of the mesh, binds in chunks of one array's records, with no object per element.
//
// Sharing: faces, UVs, face groups and binds sit in copy-on-write blocks (kavri::cow). When the plug-in turns
// from writing one array of a mesh to the same array of another mesh, the geometry pool compares the finished
// array with those it has seen (by a digest, then element by element) and lets equal arrays share one block;
// a later write to a shared block copies it first. A vertex morph's mesh, which repeats the base mesh's faces,
// UVs and binds, so costs its points only. Binds are also shared chunk by chunk (bind_store), so that meshes
// bound point by point in turns share them while they are being written.
//
// Inspection: mesh_data::points and mesh_data::faces read like containers of plain values (mesh_point,
// mesh_face), made on the fly from the arrays; tests and printers read them, the host's operations use the
// arrays directly.
#include <array>
#include <bit>
#include <cstring>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "qz/vec.h"

namespace kavri {

struct shape_node;
class scene;

// A word-wise FNV-style digest of fields (never of padding bytes).
struct geometry_digest {
  std::uint64_t h = 14695981039346656037ull;
  void add(std::uint32_t v) { h = (h ^ v) * 1099511628211ull; }
  void add(int v) { add(static_cast<std::uint32_t>(v)); }
  void add(float v) { add(std::bit_cast<std::uint32_t>(v)); }
  void add(const qz::vec2& v) { add(v.x), add(v.y); }
};

// A value held in a block that several owners may share; edit() gives the owner a block of its own first.
template <class T>
class cow {
 public:
  const T& get() const { return block_ ? *block_ : empty(); }
  T& edit() {
    if (!block_)
      block_ = std::make_shared<T>();
    else if (block_.use_count() > 1)
      block_ = std::make_shared<T>(*block_);
    return *block_;
  }
  const std::shared_ptr<T>& block() const { return block_; }
  void share(std::shared_ptr<T> block) { block_ = std::move(block); }
  bool shares_with(const cow& other) const { return block_ && block_ == other.block_; }

 private:
  static const T& empty() {
    static const T none{};
    return none;
  }
  std::shared_ptr<T> block_;
};

using corner_uvs = std::array<std::optional<qz::vec2>, 3>;

// Layer 0 UVs of one face: the three corners and which of them are set (bit k for corner k).
struct face_uvs {
  std::array<qz::vec2, 3> uv{};
  std::uint8_t set = 0;
  // Bit for bit, so that 0 and -0 never pass for one another.
  bool operator==(const face_uvs& o) const { return set == o.set && std::memcmp(uv.data(), o.uv.data(), sizeof uv) == 0; }
};

struct face_group_state {
  int group = -1;  // -1: the host's default group
  int calls = 0;   // set_face_group calls on the face
  bool operator==(const face_group_state&) const = default;
};

struct bind_record {
  std::int32_t bone = 0;  // the bound node's serial number; 0: none
  float weight = 0;
  std::uint16_t bone_calls = 0;    // counts stop at 65535
  std::uint16_t weight_calls = 0;  // counts stop at 65535
  bool weight_before_bone = false;  // a weight was set while no bone was
  bool operator==(const bind_record& o) const {
    return bone == o.bone && std::bit_cast<std::uint32_t>(weight) == std::bit_cast<std::uint32_t>(o.weight) &&
           bone_calls == o.bone_calls && weight_calls == o.weight_calls && weight_before_bone == o.weight_before_bone;
  }
};

class geometry_pool;

// Binds in fixed-size chunks, copied on write: a filled chunk may share one block with an equal chunk of
// another mesh, so that meshes bound point by point in turns share their binds while they are written.
class bind_store {
 public:
  static constexpr std::size_t chunk_size = 1024;
  using chunk = std::array<bind_record, chunk_size>;

  std::size_t size() const { return size_; }
  const bind_record& operator[](std::size_t i) const { return (*chunks_[i / chunk_size])[i % chunk_size]; }
  bind_record& edit(std::size_t i) {
    std::shared_ptr<chunk>& c = chunks_[i / chunk_size];
    if (c.use_count() > 1) c = std::make_shared<chunk>(*c);
    return (*c)[i % chunk_size];
  }
  // Appends `b`; with a pool, a chunk that is done with (the one before the chunk just filled) may share.
  void push_back(const bind_record& b, geometry_pool* pool) {
    if (size_ == chunks_.size() * chunk_size) add_chunk(pool);
    edit(size_++) = b;
  }
  std::size_t chunk_count() const { return chunks_.size(); }
  const std::shared_ptr<chunk>& chunk_at(std::size_t k) const { return chunks_[k]; }
  bool operator==(const bind_store& o) const;

 private:
  void add_chunk(geometry_pool* pool);
  std::vector<std::shared_ptr<chunk>> chunks_;
  std::size_t size_ = 0;
};

// Each point's binds lie side by side in `binds` from spans[point].first. A point that gets a bind while its
// run is not the last one moves its run to the end; the gaps are squeezed out when they outgrow the rest.
struct bind_table {
  struct span {
    std::uint32_t first = 0, count = 0;
    bool operator==(const span&) const = default;
  };
  std::vector<span> spans;  // by point; may be shorter than the points (the rest have no binds)
  bind_store binds;
  std::size_t total = 0;  // binds in use (the rest are gaps)

  std::size_t count(std::size_t point) const { return point < spans.size() ? spans[point].count : 0; }
  const bind_record& at(std::size_t point, std::size_t slot) const { return binds[spans[point].first + slot]; }
  bind_record& at(std::size_t point, std::size_t slot) { return binds.edit(spans[point].first + slot); }
  void append(std::size_t point, geometry_pool* pool = nullptr);
  bool operator==(const bind_table&) const = default;

 private:
  void squeeze();
};

// The arrays a mesh may share with another.
enum class shared_array { faces, uvs, face_groups, binds };
inline constexpr int shared_array_count = 4;

struct mesh_data;

// Finds equal arrays among the meshes of one scene (see the top of this header).
class geometry_pool {
 public:
  // `mesh` writes `which`: the array of the mesh that wrote it before may be finished and may now share.
  // Meshes written by turns are compared only each time their array has doubled, so that the comparisons
  // cost no more than the writes.
  void writing(mesh_data& mesh, shared_array which) {
    mesh_data*& last = last_writer_[static_cast<int>(which)];
    if (last != &mesh) {
      if (last) settle(*last, which, false);
      last = &mesh;
    }
  }
  // Lets the array share a block with an equal one seen before; `finished` compares whatever its size.
  void settle(mesh_data& mesh, shared_array which, bool finished = true);
  // Blocks now shared by more than one mesh (for tests).
  std::size_t shared_blocks() const { return shared_blocks_; }
  // Lets a filled chunk of binds share a block with an equal one seen before.
  void settle_chunk(std::shared_ptr<bind_store::chunk>& c);

 private:
  template <class T>
  void settle_block(cow<T>& array, std::size_t& settled_size, shared_array which, bool finished);

  std::array<mesh_data*, shared_array_count> last_writer_{};
  std::array<std::unordered_multimap<std::uint64_t, std::weak_ptr<void>>, shared_array_count> seen_;
  std::unordered_multimap<std::uint64_t, std::weak_ptr<bind_store::chunk>> chunks_seen_;
  std::size_t shared_blocks_ = 0;
};

// Inspection values.
struct point_bind {
  shape_node* bone = nullptr;
  float weight = 0;
  int bone_calls = 0;
  int weight_calls = 0;
  bool weight_before_bone = false;
  // So that a list of them reads like the list of bind pointers it replaces.
  const point_bind* operator->() const { return this; }
};

struct point_skin {
  std::vector<point_bind> binds;
};

struct mesh_point {
  qz::vec3 position;
  point_skin skin;
};

struct mesh_face {
  std::array<int, 3> points{};
  corner_uvs uv;  // layer 0
  int group = -1;
  int group_calls = 0;
};

// A read-only list of values made on the fly by index.
template <class Value, class Owner>
class value_list {
 public:
  explicit value_list(const Owner& owner) : owner_(owner) {}
  std::size_t size() const { return owner_.count(static_cast<const Value*>(nullptr)); }
  bool empty() const { return size() == 0; }
  Value operator[](std::size_t i) const { return owner_.value(i, static_cast<const Value*>(nullptr)); }
  Value at(std::size_t i) const;
  Value back() const { return (*this)[size() - 1]; }

  class iterator {
   public:
    using value_type = Value;
    using difference_type = std::ptrdiff_t;
    iterator(const value_list* list, std::size_t i) : list_(list), i_(i) {}
    Value operator*() const { return (*list_)[i_]; }
    iterator& operator++() { return ++i_, *this; }
    bool operator==(const iterator& o) const { return i_ == o.i_; }

   private:
    const value_list* list_;
    std::size_t i_;
  };
  iterator begin() const { return {this, 0}; }
  iterator end() const { return {this, size()}; }

 private:
  const Owner& owner_;
};

struct face_group {
  shape_node* surface = nullptr;  // its master surface, when set
  int surface_calls = 0;
};

struct mesh_data {
  mesh_data(scene& scene_of_mesh, geometry_pool& shared) : owner(&scene_of_mesh), pool(&shared), points(*this), faces(*this) {}
  mesh_data(const mesh_data&) = delete;
  mesh_data& operator=(const mesh_data&) = delete;

  scene* owner;
  geometry_pool* pool;
  std::vector<qz::vec3> positions;
  cow<std::vector<std::array<int, 3>>> corners;      // the points of each face
  cow<std::vector<face_uvs>> uvs;                    // empty until a UV is set, then one per face
  cow<std::vector<face_group_state>> face_groups;   // empty until a face gets a group, then one per face
  cow<bind_table> binds;
  std::unique_ptr<std::map<std::pair<int, int>, corner_uvs>> more_uvs;  // (face, layer) for layers above 0
  std::vector<face_group> groups;
  bool building = true;  // from begin_polygon_mesh to end_polygon_mesh
  int finish_calls = 0;
  int prepare_uv_1_calls = 0;
  int prepare_uv_2_calls = 0;
  std::optional<bool> skin_enabled;
  int bind_skin_calls = 0;
  std::array<std::size_t, shared_array_count> settled_sizes{};  // each array's size when last compared

  std::size_t point_count() const { return positions.size(); }
  std::size_t face_count() const { return corners.get().size(); }
  std::size_t bind_count() const { return binds.get().total; }

  // Building (no gate, no checks: the host's operations and the test-side builder do those).
  void add_point(const qz::vec3& p) { positions.push_back(p); }
  void add_face(const std::array<int, 3>& face_points);
  void set_uv(std::size_t face, int layer, int corner, const qz::vec2& uv) {
    if (layer != 0) return set_other_uv(face, layer, corner, uv);
    pool->writing(*this, shared_array::uvs);
    std::vector<face_uvs>& all = uvs.edit();
    if (all.size() < face_count()) all.resize(face_count());
    face_uvs& f = all[face];
    const auto c = static_cast<std::size_t>(corner);
    f.uv[c] = uv;
    f.set = static_cast<std::uint8_t>(f.set | (1u << c));
  }
  void set_face_group(std::size_t face, int group);
  // Appends a bind to the point and gives it.
  bind_record& append_bind(std::size_t point) {
    pool->writing(*this, shared_array::binds);
    bind_table& t = binds.edit();
    if (t.spans.capacity() == 0) t.spans.reserve(point_count());  // a span per point, without regrowing
    t.append(point, pool);
    return t.at(point, t.spans[point].count - 1);
  }
  bind_record& bind(std::size_t point, std::size_t slot) {
    pool->writing(*this, shared_array::binds);
    return binds.edit().at(point, slot);
  }

  // Inspection.
  value_list<mesh_point, mesh_data> points;
  value_list<mesh_face, mesh_data> faces;
  std::size_t count(const mesh_point*) const { return point_count(); }
  std::size_t count(const mesh_face*) const { return face_count(); }
  mesh_point value(std::size_t i, const mesh_point*) const;
  mesh_face value(std::size_t i, const mesh_face*) const;
  corner_uvs uv_of(std::size_t face, int layer = 0) const;

 private:
  void set_other_uv(std::size_t face, int layer, int corner, const qz::vec2& uv);
};

}  // namespace kavri
