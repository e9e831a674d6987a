#include "host/mesh_storage.h"

#include <algorithm>
#include <bit>
#include <stdexcept>
#include <string>

#include "host/scene.h"

namespace kavri {

namespace {

// Picks the candidates that are then compared whole.
using digest = geometry_digest;

void add(digest& d, const std::array<int, 3>& f) {
  d.add(f[0]), d.add(f[1]), d.add(f[2]);
}
void add(digest& d, const face_uvs& f) {
  for (const qz::vec2& c : f.uv) d.add(c);
  d.add(static_cast<std::uint32_t>(f.set));
}
void add(digest& d, const face_group_state& g) {
  d.add(g.group), d.add(g.calls);
}
void add(digest& d, const bind_table::span& s) {
  d.add(s.first), d.add(s.count);
}
void add(digest& d, const bind_record& b) {
  d.add(b.bone), d.add(b.weight), d.add(static_cast<std::uint32_t>(b.bone_calls));
  d.add(static_cast<std::uint32_t>(b.weight_calls)), d.add(static_cast<std::uint32_t>(b.weight_before_bone));
}

// The size and a few hundred elements spread over the array: enough to tell arrays apart before they are
// compared whole, at a cost that does not grow with them.
template <class T>
void add_sampled(digest& d, const std::vector<T>& v) {
  d.add(static_cast<std::uint32_t>(v.size()));
  const std::size_t step = std::max<std::size_t>(1, v.size() / 256);
  for (std::size_t i = 0; i < v.size(); i += step) add(d, v[i]);
  if (!v.empty()) add(d, v.back());
}

template <class T>
std::uint64_t digest_of(const std::vector<T>& v) {
  digest d;
  add_sampled(d, v);
  return d.h;
}
std::uint64_t digest_of(const bind_table& t) {
  digest d;
  add_sampled(d, t.spans);
  const bind_store& v = t.binds;
  d.add(static_cast<std::uint32_t>(v.size()));
  const std::size_t step = std::max<std::size_t>(1, v.size() / 256);
  for (std::size_t i = 0; i < v.size(); i += step) add(d, v[i]);
  if (v.size() != 0) add(d, v[v.size() - 1]);
  return d.h;
}

template <class T>
std::uint32_t narrow(T v) {
  return static_cast<std::uint32_t>(v);
}

}  // namespace

// --- binds ---

void bind_store::add_chunk(geometry_pool* pool) {
  const std::size_t k = chunks_.size();
  // The chunk before the last filled one is done with: a point's binds may straddle the last boundary.
  if (pool && k >= 2) pool->settle_chunk(chunks_[k - 2]);
  chunks_.push_back(std::make_shared<chunk>());
}

bool bind_store::operator==(const bind_store& o) const {
  if (size_ != o.size_) return false;
  for (std::size_t k = 0; k < chunks_.size(); ++k) {
    if (chunks_[k] == o.chunks_[k]) continue;
    const std::size_t n = std::min(chunk_size, size_ - k * chunk_size);
    if (!std::equal(chunks_[k]->begin(), chunks_[k]->begin() + static_cast<std::ptrdiff_t>(n), o.chunks_[k]->begin()))
      return false;
  }
  return true;
}

void bind_table::append(std::size_t point, geometry_pool* pool) {
  if (spans.size() == point)
    spans.emplace_back();
  else if (spans.size() < point)
    spans.resize(point + 1);
  span& s = spans[point];
  if (s.count == 0) {
    s.first = narrow(binds.size());
  } else if (s.first + s.count != binds.size()) {
    // Not the last run: move it to the end, leaving a gap.
    const std::uint32_t moved = narrow(binds.size());
    for (std::uint32_t k = 0; k < s.count; ++k) binds.push_back(bind_record(binds[s.first + k]), pool);
    s.first = moved;
  }
  binds.push_back({}, pool);
  ++s.count;
  ++total;
  if (binds.size() > 64 && binds.size() > 2 * total) squeeze();
}

void bind_table::squeeze() {
  bind_store packed;
  for (span& s : spans) {
    const std::uint32_t first = narrow(packed.size());
    for (std::uint32_t k = 0; k < s.count; ++k) packed.push_back(binds[s.first + k], nullptr);
    s.first = s.count ? first : 0;
  }
  binds = std::move(packed);
}

// --- sharing ---

namespace {

std::size_t size_of(const std::vector<std::array<int, 3>>& v) {
  return v.size();
}
std::size_t size_of(const std::vector<face_uvs>& v) {
  return v.size();
}
std::size_t size_of(const std::vector<face_group_state>& v) {
  return v.size();
}
std::size_t size_of(const bind_table& t) {
  return t.binds.size();
}

}  // namespace

void geometry_pool::settle_chunk(std::shared_ptr<bind_store::chunk>& c) {
  // Sampled, as for whole arrays: the candidates are compared whole.
  digest d;
  for (std::size_t i = 0; i < c->size(); i += 8) add(d, (*c)[i]);
  add(d, c->back());
  auto [from, to] = chunks_seen_.equal_range(d.h);
  for (auto it = from; it != to;) {
    std::shared_ptr<bind_store::chunk> other = it->second.lock();
    if (!other) {
      it = chunks_seen_.erase(it);
      continue;
    }
    if (other == c) return;
    if (*other == *c) {
      c = std::move(other);
      return;
    }
    ++it;
  }
  chunks_seen_.emplace(d.h, c);
}

template <class T>
void geometry_pool::settle_block(cow<T>& array, std::size_t& settled_size, shared_array which, bool finished) {
  const std::shared_ptr<T>& block = array.block();
  if (!block) return;
  const std::size_t size = size_of(*block);
  if (!finished && size < 2 * settled_size) return;
  settled_size = size;
  const std::uint64_t key = digest_of(*block);
  auto& seen = seen_[static_cast<int>(which)];
  auto [from, to] = seen.equal_range(key);
  for (auto it = from; it != to;) {
    std::shared_ptr<T> other = std::static_pointer_cast<T>(it->second.lock());
    if (!other) {
      it = seen.erase(it);
      continue;
    }
    if (other == block) return;
    if (*other == *block) {
      if (other.use_count() == 2) ++shared_blocks_;  // the table's lock and its one owner
      array.share(std::move(other));
      return;
    }
    ++it;
  }
  seen.emplace(key, block);
}

void geometry_pool::settle(mesh_data& mesh, shared_array which, bool finished) {
  std::size_t& settled = mesh.settled_sizes[static_cast<std::size_t>(which)];
  switch (which) {
    case shared_array::faces:
      return settle_block(mesh.corners, settled, which, finished);
    case shared_array::uvs:
      return settle_block(mesh.uvs, settled, which, finished);
    case shared_array::face_groups:
      return settle_block(mesh.face_groups, settled, which, finished);
    case shared_array::binds:
      return settle_block(mesh.binds, settled, which, finished);
  }
}

// --- building ---

void mesh_data::add_face(const std::array<int, 3>& face_points) {
  pool->writing(*this, shared_array::faces);
  corners.edit().push_back(face_points);
  // Faces added after UVs or groups keep those arrays one per face.
  if (!uvs.get().empty()) {
    pool->writing(*this, shared_array::uvs);
    uvs.edit().emplace_back();
  }
  if (!face_groups.get().empty()) {
    pool->writing(*this, shared_array::face_groups);
    face_groups.edit().emplace_back();
  }
}

void mesh_data::set_other_uv(std::size_t face, int layer, int corner, const qz::vec2& uv) {
  if (!more_uvs) more_uvs = std::make_unique<std::map<std::pair<int, int>, corner_uvs>>();
  (*more_uvs)[{static_cast<int>(face), layer}][static_cast<std::size_t>(corner)] = uv;
}

void mesh_data::set_face_group(std::size_t face, int group) {
  pool->writing(*this, shared_array::face_groups);
  std::vector<face_group_state>& all = face_groups.edit();
  if (all.size() < face_count()) all.resize(face_count());
  all[face].group = group;
  ++all[face].calls;
}

// --- inspection ---

template <class Value, class Owner>
Value value_list<Value, Owner>::at(std::size_t i) const {
  if (i >= size()) throw std::out_of_range("index " + std::to_string(i) + " out of range (size " + std::to_string(size()) + ")");
  return (*this)[i];
}
template class value_list<mesh_point, mesh_data>;
template class value_list<mesh_face, mesh_data>;

mesh_point mesh_data::value(std::size_t i, const mesh_point*) const {
  mesh_point p;
  p.position = positions[i];
  const bind_table& t = binds.get();
  const std::size_t n = t.count(i);
  p.skin.binds.reserve(n);
  for (std::size_t k = 0; k < n; ++k) {
    const bind_record& b = t.at(i, k);
    p.skin.binds.push_back({owner->node_by_serial(b.bone), b.weight, b.bone_calls, b.weight_calls,
                            b.weight_before_bone});
  }
  return p;
}

corner_uvs mesh_data::uv_of(std::size_t face, int layer) const {
  corner_uvs out;
  if (layer == 0) {
    const std::vector<face_uvs>& all = uvs.get();
    if (face >= all.size()) return out;
    for (std::size_t c = 0; c < 3; ++c)
      if (all[face].set & (1u << c)) out[c] = all[face].uv[c];
    return out;
  }
  if (more_uvs) {
    auto it = more_uvs->find({static_cast<int>(face), layer});
    if (it != more_uvs->end()) out = it->second;
  }
  return out;
}

mesh_face mesh_data::value(std::size_t i, const mesh_face*) const {
  mesh_face f;
  f.points = corners.get()[i];
  f.uv = uv_of(i);
  const std::vector<face_group_state>& g = face_groups.get();
  if (i < g.size()) f.group = g[i].group, f.group_calls = g[i].calls;
  return f;
}

}  // namespace kavri
