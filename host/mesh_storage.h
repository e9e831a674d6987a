#pragma once
// The geometry of a polygon mesh, held compactly: points, faces, corner UVs, face groups and binds (a point's
// first four in place) each in a run of the mesh (kavri::shared_run), chunks of 1,024 plain values with no
// object per element.
//
// Sharing: one chunk may belong to the runs of several meshes. A run that starts a chunk takes the one that a
// run of its kind started last at the same place, when there is one, and follows it: a value appended that is
// equal to the chunk's value at that place is compared, not written; the first one that differs gives the run
// a chunk of its own with its values so far. A write to a value already in a shared chunk copies the chunk
// first. So a vertex morph's mesh, which repeats the base mesh's points, faces, UVs and binds, costs the
// chunks that its morph moves and nothing more, and meshes bound point by point in turns share their binds
// while they are being bound. Values are compared bit for bit: 0 and -0 never pass for one another.
//
// The UVs of the face last set and the binds of the point last bound are held apart until the plug-in turns
// to another face, point or mesh (settle), so that setting a face's corners or a bind's bone and weight one
// call at a time does not copy a shared chunk. Every read sees them where they are.
//
// Inspection: mesh_data::points and mesh_data::faces read like containers of plain values (mesh_point,
// mesh_face), made on the fly from the runs; tests and printers read them, the host's operations use the
// runs directly.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "qz/vec.h"

namespace kavri {

struct shape_node;
class scene;

using corner_uvs = std::array<std::optional<qz::vec2>, 3>;

// Layer 0 UVs of one face: the three corners and which of them are set (bit k for corner k).
struct face_uvs {
  std::array<qz::vec2, 3> uv{};
  std::uint8_t set = 0;
  std::uint8_t unused[3]{};  // no padding, so that values compare as bytes
};

struct face_group_state {
  int group = -1;  // -1: the host's default group
  int calls = 0;   // set_face_group calls on the face
};

struct bind_record {
  std::int32_t bone = 0;  // the bound node's serial number; 0: none
  float weight = 0;
  std::uint16_t bone_calls = 0;    // counts stop at 65535
  std::uint16_t weight_calls = 0;  // counts stop at 65535
  bool weight_before_bone = false;  // a weight was set while no bone was
  std::uint8_t unused[3]{};          // no padding, so that values compare as bytes
};

// A point's binds: the first four in place (files give no point more), the rest apart.
struct point_binds {
  static constexpr std::size_t in_place = 4;
  std::array<bind_record, in_place> slot{};
  std::uint32_t count = 0;  // all of the point's binds
};

// Bit for bit: the values held in runs have no padding bytes, so their bytes are their fields.
template <class T>
bool same_bits(const T& a, const T& b) {
  // In blocks the compiler compares in place, with no library call.
  const auto* x = reinterpret_cast<const unsigned char*>(&a);
  const auto* y = reinterpret_cast<const unsigned char*>(&b);
  constexpr std::size_t block = 32;
  std::size_t i = 0;
  for (; i + block < sizeof(T); i += block)
    if (std::memcmp(x + i, y + i, block) != 0) return false;
  return std::memcmp(x + i, y + i, sizeof(T) - i) == 0;
}
static_assert(sizeof(qz::vec3) == 12 && sizeof(std::array<int, 3>) == 12 && sizeof(face_uvs) == 28 &&
              sizeof(face_group_state) == 8 && sizeof(bind_record) == 16 && sizeof(point_binds) == 68);

// A forward iterator by index over anything with operator[].
template <class Container>
class index_iterator {
 public:
  using value_type = std::remove_cvref_t<decltype(std::declval<const Container&>()[0])>;
  using difference_type = std::ptrdiff_t;
  index_iterator(const Container* c, std::size_t i) : c_(c), i_(i) {}
  decltype(auto) operator*() const { return (*c_)[i_]; }
  index_iterator& operator++() { return ++i_, *this; }
  bool operator==(const index_iterator& o) const { return i_ == o.i_; }

 private:
  const Container* c_;
  std::size_t i_;
};

// A run of values in chunks that runs of other meshes may share (see the top of this header).
template <class T>
class shared_run {
 public:
  static constexpr std::size_t chunk_size = 1024;
  struct chunk {
    std::array<T, chunk_size> values;
    std::size_t filled = 0;  // values written from the start; every run that holds the chunk uses a prefix
  };
  // The chunk that a run of one kind started last at each place, for the runs that start there next.
  class registry {
   public:
    std::shared_ptr<chunk> latest(std::size_t k) const { return k < latest_.size() ? latest_[k].lock() : nullptr; }
    void started(std::size_t k, const std::shared_ptr<chunk>& c) {
      if (latest_.size() <= k) latest_.resize(k + 1);
      latest_[k] = c;
    }

   private:
    std::vector<std::weak_ptr<chunk>> latest_;
  };

  explicit shared_run(registry* places = nullptr) : registry_(places) {}

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const T& operator[](std::size_t i) const { return chunks_[i / chunk_size]->values[i % chunk_size]; }
  const T& front() const { return (*this)[0]; }
  // The value at i, to write: a shared chunk is copied first.
  T& edit(std::size_t i) {
    std::shared_ptr<chunk>& c = chunks_[i / chunk_size];
    if (c.use_count() > 1) {
      c = copy_of(*c, held(i / chunk_size));
      last_ = chunks_.back().get();
    }
    return c->values[i % chunk_size];
  }
  void push_back(const T& v) {
    const std::size_t at = size_ % chunk_size;
    if (at != 0) [[likely]] {
      chunk* c = last_;
      if (at < c->filled) {
        if (same_bits(c->values[at], v)) [[likely]] {
          ++size_;
          return;
        }
      } else {
        c->values[at] = v;
        c->filled = at + 1;
        ++size_;
        return;
      }
    }
    push_back_slowly(v);
  }
  // Sets the value at i, the values before it that the run does not hold yet being T{}.
  void put(std::size_t i, const T& v) {
    if (i < size_) {
      if (!same_bits((*this)[i], v)) edit(i) = v;
      return;
    }
    while (size_ < i) push_back(T{});
    push_back(v);
  }
  // The value at i, T{} beyond the run.
  T value_or_default(std::size_t i) const { return i < size_ ? (*this)[i] : T{}; }

  // Same values in the same chunks (for tests).
  bool shares_with(const shared_run& o) const { return size_ != 0 && size_ == o.size_ && chunks_ == o.chunks_; }
  std::size_t chunk_count() const { return chunks_.size(); }
  const chunk* chunk_at(std::size_t k) const { return chunks_[k].get(); }

  using const_iterator = index_iterator<shared_run>;
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size_}; }

 private:
  std::size_t held(std::size_t k) const { return std::min(chunk_size, size_ - k * chunk_size); }
  static std::shared_ptr<chunk> copy_of(const chunk& from, std::size_t n) {
    auto c = std::make_shared<chunk>();
    std::copy_n(from.values.begin(), n, c->values.begin());
    c->filled = n;
    return c;
  }
  // A new chunk, or a value that differs from the chunk followed.
  [[gnu::noinline]] void push_back_slowly(const T& v) {
    const std::size_t at = size_ % chunk_size, k = size_ / chunk_size;
    if (at == 0) {
      std::shared_ptr<chunk> started = registry_ ? registry_->latest(k) : nullptr;
      if (!started) {
        started = std::make_shared<chunk>();
        if (registry_) registry_->started(k, started);
      }
      chunks_.push_back(std::move(started));
    }
    chunk* c = chunks_.back().get();
    if (at < c->filled) {
      if (same_bits(c->values[at], v)) {
        last_ = c;
        ++size_;
        return;
      }
      // The first value that differs: a chunk of this run's own, holding its values so far.
      chunks_.back() = copy_of(*c, at);
      if (registry_) registry_->started(k, chunks_.back());
      c = chunks_.back().get();
    }
    c->values[at] = v;
    c->filled = at + 1;
    last_ = c;
    ++size_;
  }

  registry* registry_;
  std::vector<std::shared_ptr<chunk>> chunks_;
  chunk* last_ = nullptr;  // chunks_.back()
  std::size_t size_ = 0;
};

// The places where the runs of a scene's meshes find chunks to share, one registry per kind of run.
struct geometry_pool {
  shared_run<qz::vec3>::registry points;
  shared_run<std::array<int, 3>>::registry faces;
  shared_run<face_uvs>::registry uvs;
  shared_run<face_group_state>::registry face_groups;
  shared_run<point_binds>::registry binds;
};

inline constexpr std::size_t no_element = std::numeric_limits<std::size_t>::max();

// A run and the one value being written, held apart from the run until another is turned to (see the top of
// this header). Values beyond the run are T{}.
template <class T>
class held_run {
 public:
  explicit held_run(typename shared_run<T>::registry* places) : run_(places) {}
  const T& at(std::size_t i) const {
    static const T none{};
    return i == held_ ? value_ : i < run_.size() ? run_[i] : none;
  }
  std::size_t held() const { return held_; }  // no_element for none
  T& value() { return value_; }               // the value held
  // Holds the value at i, letting the one held before go to the run.
  void turn_to(std::size_t i) {
    // Values are mostly written in order, each appended to the run when the next is turned to.
    if (held_ == run_.size())
      run_.push_back(value_);
    else
      settle();
    value_ = at(i);
    held_ = i;
  }
  void settle() {
    if (held_ == no_element) return;
    run_.put(held_, value_);
    held_ = no_element;
  }
  // Whether the run holds every value as it stands.
  bool settled() const { return held_ == no_element || (held_ < run_.size() && same_bits(run_[held_], value_)); }
  const shared_run<T>& run() const { return run_; }

 private:
  shared_run<T> run_;
  std::size_t held_ = no_element;
  T value_{};
};

// Layer 0 UVs by face; faces beyond the run have none.
class face_uv_table {
 public:
  explicit face_uv_table(geometry_pool& pool) : faces_(&pool.uvs) {}
  const face_uvs& at(std::size_t face) const { return faces_.at(face); }
  void set(std::size_t face, std::size_t corner, const qz::vec2& uv) {
    if (face != faces_.held()) [[unlikely]] return turn_and_set(face, corner, uv);
    face_uvs& f = faces_.value();
    f.uv[corner] = uv;
    f.set = static_cast<std::uint8_t>(f.set | (1u << corner));
  }
  void settle() { faces_.settle(); }
  // The same UVs in the same chunks, none held apart (for tests).
  bool shares_with(const face_uv_table& o) const {
    return faces_.settled() && o.faces_.settled() && faces_.run().shares_with(o.faces_.run());
  }
  const shared_run<face_uvs>& run() const { return faces_.run(); }
  // The face held apart, or no_element.
  std::size_t pending_face() const { return faces_.held(); }

 private:
  [[gnu::noinline]] void turn_and_set(std::size_t face, std::size_t corner, const qz::vec2& uv) {
    faces_.turn_to(face);
    set(face, corner, uv);
  }
  held_run<face_uvs> faces_;
};

// The binds of a mesh by point; points beyond the run have none.
class bind_table {
 public:
  explicit bind_table(geometry_pool& pool) : points_(&pool.binds) {}

  std::size_t count(std::size_t point) const { return points_.at(point).count; }
  const bind_record& at(std::size_t point, std::size_t slot) const {
    if (slot >= point_binds::in_place) return more_.at(point)[slot - point_binds::in_place];
    return points_.at(point).slot[slot];
  }
  bind_record& edit(std::size_t point, std::size_t slot) {
    if (point != points_.held() || slot >= point_binds::in_place) [[unlikely]] return edit_slowly(point, slot);
    return points_.value().slot[slot];
  }
  // Appends an empty bind to the point.
  void append(std::size_t point) {
    if (point != points_.held() || points_.value().count >= point_binds::in_place) [[unlikely]]
      return append_slowly(point);
    ++points_.value().count;
    ++total_;
  }
  // Binds in use.
  std::size_t total() const { return total_; }
  void settle() { points_.settle(); }
  // The same binds in the same chunks, none held apart (for tests).
  bool shares_with(const bind_table& o) const {
    return points_.held() == no_element && o.points_.held() == no_element && more_.empty() && o.more_.empty() &&
           points_.run().shares_with(o.points_.run());
  }
  const shared_run<point_binds>& run() const { return points_.run(); }
  // The point held apart, or no_element; whether any point has more binds than the run holds in place.
  std::size_t pending_point() const { return points_.held(); }
  bool has_more() const { return !more_.empty(); }

 private:
  [[gnu::noinline]] bind_record& edit_slowly(std::size_t point, std::size_t slot) {
    if (slot >= point_binds::in_place) return more_.at(point)[slot - point_binds::in_place];
    points_.turn_to(point);
    return points_.value().slot[slot];
  }
  [[gnu::noinline]] void append_slowly(std::size_t point) {
    if (point != points_.held()) points_.turn_to(point);
    if (points_.value().count >= point_binds::in_place) more_[point].emplace_back();
    ++points_.value().count;
    ++total_;
  }

  held_run<point_binds> points_;
  std::map<std::size_t, std::vector<bind_record>> more_;  // the binds of a point from the fifth on
  std::size_t total_ = 0;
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

  using iterator = index_iterator<value_list>;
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
  mesh_data(scene& scene_of_mesh, geometry_pool& shared)
      : owner(&scene_of_mesh),
        positions(&shared.points),
        corners(&shared.faces),
        uvs(shared),
        face_groups(&shared.face_groups),
        binds(shared),
        points(*this),
        faces(*this) {}
  mesh_data(const mesh_data&) = delete;
  mesh_data& operator=(const mesh_data&) = delete;

  scene* owner;
  shared_run<qz::vec3> positions;
  shared_run<std::array<int, 3>> corners;       // the points of each face
  face_uv_table uvs;
  shared_run<face_group_state> face_groups;     // may be shorter than the faces (the rest have no group)
  bind_table binds;
  std::unique_ptr<std::map<std::pair<int, int>, corner_uvs>> more_uvs;  // (face, layer) for layers above 0
  std::vector<face_group> groups;
  bool building = true;  // from begin_polygon_mesh to end_polygon_mesh
  int finish_calls = 0;
  int prepare_uv_1_calls = 0;
  int prepare_uv_2_calls = 0;
  std::optional<bool> skin_enabled;
  int bind_skin_calls = 0;

  std::size_t point_count() const { return positions.size(); }
  std::size_t face_count() const { return corners.size(); }
  std::size_t bind_count() const { return binds.total(); }

  // Building (no gate, no checks: the host's operations and the test-side builder do those).
  void add_point(const qz::vec3& p) { positions.push_back(p); }
  void add_face(const std::array<int, 3>& face_points) { corners.push_back(face_points); }
  void set_uv(std::size_t face, int layer, int corner, const qz::vec2& uv) {
    if (layer != 0) return set_other_uv(face, layer, corner, uv);
    uvs.set(face, static_cast<std::size_t>(corner), uv);
  }
  void set_face_group(std::size_t face, int group) {
    face_group_state g = face_groups.value_or_default(face);
    g.group = group;
    ++g.calls;
    face_groups.put(face, g);
  }
  // Appends a bind to the point and gives it (valid until the next bind of another point is touched).
  bind_record& append_bind(std::size_t point) {
    binds.append(point);
    return binds.edit(point, binds.count(point) - 1);
  }
  bind_record& bind(std::size_t point, std::size_t slot) { return binds.edit(point, slot); }
  // What is held apart goes to the runs: the plug-in has turned to another mesh.
  void settle() {
    uvs.settle();
    binds.settle();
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
