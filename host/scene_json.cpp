/*
 * Writes a scene's state as JSON text: small fields are built as JSON values, while trees, records
 * and mesh geometry go out piece by piece. A scene is written as its root tree, master surfaces,
 * records and own fields. Within a tree, each shape gives its fields, records, any motion and
 * mesh, and then its sons. The stream places the commas, so callers must follow each key with
 * exactly one value and match each begin with its end. A mesh carries a digest of its geometry,
 * with the geometry itself added on request; digests of shared chunks are cached within one tree.
 */
#include "host/scene_json.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "host/record_layouts.h"
#include "host/scene_printer.h"

namespace kavri {

// --- the stream ---

void json_stream::element() {
  // A value that follows its key takes no comma, since key() has already placed the one that
  // separates the member.
  if (after_key_) {
    after_key_ = false;
    return;
  }
  // One flag per open bracket says whether nothing has been written inside it yet. For [1,2], the
  // 1 finds true and clears it, and the 2 finds false and puts a comma first. With no bracket open
  // there is nothing to separate.
  if (!first_.empty()) {
    if (!first_.back()) buffer_.push_back(',');
    first_.back() = false;
  }
}

// Hands the collected text to the output stream and empties the buffer; the output stream itself
// is not flushed.
void json_stream::flush() {
  out_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
  buffer_.clear();
}

void json_stream::open(const char* bracket) {
  // This must come before the push: the comma belongs to the enclosing level, not to the one being
  // opened.
  element();
  put(bracket);
  first_.push_back(true);
}
void json_stream::close(const char* bracket) {
  put(bracket);
  // The enclosing level's flag was cleared when this bracket was opened, so the next sibling gets
  // its comma.
  first_.pop_back();
}
void json_stream::key(std::string_view name) {
  element();
  // Dumping the name as a JSON string adds the quotes and escapes; dump throws if the text is not
  // valid UTF-8.
  put(nlohmann::json(name).dump());
  put(":");
  // Set last, because element() above would otherwise use up the flag and the value would get a
  // comma after the colon.
  after_key_ = true;
}
void json_stream::value(const nlohmann::json& v) {
  element();
  put(v.dump());
}
void json_stream::number(float v) {
  element();
  // JSON has no NaN or infinity, so these become null and still take up their place in an array.
  if (!std::isfinite(v)) {
    put("null");
    return;
  }
  char text[32];
  // The float is widened first, so the digits are the shortest that give back the double: 0.1f is
  // written as 0.10000000149011612, not 0.1.
  const auto end = std::to_chars(text, text + sizeof text, static_cast<double>(v)).ptr;
  put({text, static_cast<std::size_t>(end - text)});
}
void json_stream::number(std::int64_t v) {
  element();
  // The longest value, -9223372036854775808, takes 20 characters, so the conversion cannot run out
  // of room.
  char text[24];
  const auto end = std::to_chars(text, text + sizeof text, v).ptr;
  put({text, static_cast<std::size_t>(end - text)});
}
// Adds the members to the object already open on the stream. The JSON object iterates in sorted
// key order, so the output follows that and not the order of the initialisers.
void json_stream::members(const nlohmann::json& object) {
  for (const auto& [k, v] : object.items()) {
    key(k);
    value(v);
  }
}

namespace {

using nlohmann::json;

json vec(const qz::vec3& v) {
  return json::array({v.x, v.y, v.z});
}
json vec(const qz::vec2& v) {
  return json::array({v.x, v.y});
}
// The scalar part w comes first, then x, y and z.
json quat(const qzsdk::quaternion_class& q) {
  return json::array({q.w, q.x, q.y, q.z});
}
// Four arrays of four, in the order of the matrix's own rows.
json mat(const qzsdk::mat4& m) {
  json rows = json::array();
  for (const auto& row : m.m) rows.push_back(json::array({row[0], row[1], row[2], row[3]}));
  return rows;
}
// An empty optional becomes null. Vectors and matrices need their helpers to become arrays; other
// types convert to JSON directly.
template <class T>
json opt(const std::optional<T>& v) {
  if (!v) return nullptr;
  if constexpr (std::is_same_v<T, qz::vec3> || std::is_same_v<T, qz::vec2>) {
    return vec(*v);
  } else if constexpr (std::is_same_v<T, qzsdk::mat4>) {
    return mat(*v);
  } else {
    return *v;
  }
}
json id_of(const shape_node* s) {
  return s ? json(s->id) : json(nullptr);
}

const char* item_kind_name(item_kind k) {
  switch (k) {
    case item_kind::byte:
      return "byte";
    case item_kind::int32:
      return "int32";
    case item_kind::float32:
      return "float";
    case item_kind::vec3:
      return "vec3";
    case item_kind::text:
      return "text";
  }
  // Reached only by a value that is none of the listed kinds.
  return "?";
}

json skin_json(const skin_data& skin) {
  json binds = json::array();
  for (const skin_bind* b : skin.binds) {
    binds.push_back({{"bone", id_of(b->bone)},
                     {"weight", b->weight},
                     {"bone_calls", b->bone_calls},
                     {"weight_calls", b->weight_calls},
                     {"weight_before_bone", b->weight_before_bone}});
  }
  return binds;
}

// A corner without coordinates gives null instead of being skipped, so an entry's index stays its
// corner number.
json uv_json(const corner_uvs& uv) {
  json out = json::array();
  for (const auto& c : uv) out.push_back(c ? vec(*c) : json(nullptr));
  return out;
}

// The layers keep their order, and a layer's image is given by its path, not by its pixels.
json surface_json(const surface_data& s) {
  json layers = json::array();
  for (const mapping_layer& l : s.layers) {
    layers.push_back({{"type", opt(l.type)},
                      {"mode", opt(l.mode)},
                      {"flag", opt(l.flag)},
                      {"image_set", l.image_set},
                      {"image", l.image ? json(l.image->path) : json(nullptr)},
                      {"calls", l.calls}});
  }
  return {{"transparency", opt(s.transparency)},
          {"diffuse", opt(s.diffuse)},
          {"transparency_color", opt(s.transparency_color)},
          {"flag", opt(s.flag)},
          {"specular_power", opt(s.specular_power)},
          {"specular", opt(s.specular)},
          {"ambient", opt(s.ambient)},
          {"ambient_factor", opt(s.ambient_factor)},
          {"layers", layers},
          {"calls", s.calls}};
}

json record_entry(const attribute_record& r) {
  json items = json::array();
  for (const record_item& i : r.items) {
    // Each alternative of the variant is turned into JSON by its own type: a vector becomes an
    // array of three, the rest convert directly.
    json value = std::visit(
        [](const auto& v) -> json {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, qz::vec3>) {
            return vec(v);
          } else {
            return v;
          }
        },
        i.value);
    items.push_back({{"kind", item_kind_name(i.kind)}, {"offset", i.offset}, {"value", value}});
  }
  json ids = json::array();
  for (const auto& id : r.identifiers) ids.push_back(uuid_text(id));
  // A peer's record decoded by its layout, beside its bytes.
  json layout = nullptr;
  // When no layout is decoded, the member is still written, as null. Fields are keyed by name, so
  // a repeated name would keep the last value.
  if (const auto decoded = decode_record(r)) {
    json fields = json::object();
    for (const record_field& f : decoded->fields) std::visit([&](const auto& v) { fields[f.name] = v; }, f.value);
    layout = {{"kind", decoded->kind}, {"fields", fields}, {"truncated", decoded->truncated}};
  }
  // The bytes are copied into a vector of small integers, which JSON writes as an array of numbers
  // rather than as text.
  return {{"key", uuid_text(r.key)},
          {"layout", layout},
          {"identifiers", ids},
          {"creations", r.creations},
          {"bytes", std::vector<std::uint8_t>(r.bytes().begin(), r.bytes().end())},
          {"items", items},
          {"label", opt(r.label)},
          {"label_calls", r.label_calls},
          {"label_after_items", r.label_after_items}};
}

// The shape's small fields: all but its records, motion, mesh and sons.
json shape_fields(const shape_node& s) {
  json j = {{"id", s.id},
            {"type", s.type},
            {"part_type", s.part_type},
            {"kind", kind_name(s)},
            {"name", s.name},
            {"named", s.named},
            {"removed", s.removed},
            {"visible", s.visible},
            {"shape_flag", s.shape_flag},
            {"level", s.level},
            {"switch", opt(s.switch_value)},
            {"switch_second", opt(s.switch_second)},
            {"option", opt(s.option)},
            {"link", id_of(s.link)},
            {"transform_calls", s.transform_calls},
            {"updates_opened", s.updates_opened},
            {"updates_closed", s.updates_closed},
            {"skin", skin_json(s.skin)}};
  // A bone is left out here because its matrix is written in the bone block below.
  if (s.is_part() && !s.bone) j["part_matrix"] = mat(s.part_matrix);
  if (s.sweep_vector) j["sweep"] = vec(*s.sweep_vector);
  if (s.revolve_axis) j["revolve"] = json::array({vec(s.revolve_axis->first), vec(s.revolve_axis->second)});

  // Always written, as an empty array when there are no links. Linked shapes appear by id only, so
  // shapes that link to each other cause no endless nesting.
  json links = json::array();
  for (const auto& [key, list] : s.links) {
    json ids = json::array();
    for (const shape_node* o : list.shapes) ids.push_back(o->id);
    links.push_back({{"key", uuid_text(key)},
                     {"shapes", ids},
                     {"add_calls", list.add_calls},
                     {"remove_calls", list.remove_calls}});
  }
  j["links"] = links;

  // Each block from here on is written only if the shape has it, so a missing key means no such
  // block. The optional values inside a block are null when unset.
  if (s.line) {
    json points = json::array();
    for (const line_point& p : s.line->points) {
      points.push_back({{"position", vec(p.position)},
                        {"in_handle", vec(p.in_handle)},
                        {"out_handle", vec(p.out_handle)},
                        {"vector_4", vec(p.vector_4)},
                        {"vector_5", vec(p.vector_5)},
                        {"skin", skin_json(p.skin)}});
    }
    j["line"] = {{"points", points}, {"closed", s.line->closed}};
  }
  if (s.sphere)
    j["sphere"] = {{"center", vec(s.sphere->center)}, {"radius", s.sphere->radius}, {"size", opt(s.sphere->size)}};
  if (s.disk) {
    j["disk"] = {{"center", vec(s.disk->center)},
                 {"radius", s.disk->radius},
                 {"value", s.disk->value},
                 {"matrix", opt(s.disk->matrix)}};
  }
  if (s.light) j["light"] = {{"position", vec(s.light->position)}};
  if (s.surface) j["surface"] = surface_json(*s.surface);
  if (s.bone) {
    const bone_data& b = *s.bone;
    // The array always has three entries: with only the middle axis limited it reads null, a pair,
    // null.
    json limits = json::array();
    for (const auto& l : b.axis_limits) limits.push_back(opt(l));
    j["bone"] = {{"creation_position", vec(b.creation_position)},
                 {"creation_size", b.creation_size},
                 {"creation_value", b.creation_value},
                 {"creation_vector", vec(b.creation_vector)},
                 {"matrix", mat(b.matrix)},
                 {"matrix_calls", b.matrix_calls},
                 {"size", opt(b.size)},
                 {"direction", opt(b.direction)},
                 {"initial_state", opt(b.initial_state)},
                 {"axis_limits", limits},
                 {"limits_enabled", opt(b.limits_enabled)},
                 {"position", vec(b.position)},
                 {"position_calls", b.position_calls}};
  }
  if (s.ball) {
    j["ball"] = {{"position", vec(s.ball->position)},
                 {"creation_size", s.ball->creation_size},
                 {"size", opt(s.ball->size)},
                 {"position_calls", s.ball->position_calls}};
  }
  if (s.morph) {
    j["morph"] = {{"weight", s.morph->weight},
                  {"weight_range", s.morph->weight_range
                                       ? json::array({s.morph->weight_range->first, s.morph->weight_range->second})
                                       : json(nullptr)}};
  }
  if (s.joint_kind) {
    j["joint_kind"] = {{"kind", s.joint_kind->kind},
                       {"position", vec(s.joint_kind->position)},
                       {"vector", vec(s.joint_kind->vector)}};
  }
  if (s.camera) {
    j["camera"] = {{"vector_1", vec(s.camera->vector_1)},
                   {"vector_2", vec(s.camera->vector_2)},
                   {"creation_position", vec(s.camera->creation_position)},
                   {"creation_direction", vec(s.camera->creation_direction)},
                   {"creation_value", s.camera->creation_value}};
  }
  return j;
}
// The scene's own small fields, after the tree, the master surfaces and the records.
json scene_fields(const scene& s) {
  json active = json::array();
  for (const shape_node* a : s.active()) active.push_back(a->id);
  json open = json::array();
  for (const shape_node* p : s.open_parts()) open.push_back(p->id);
  json chains = json::array();
  for (const ik_chain& c : s.ik().chains) {
    json settings = json::array();
    for (const auto& v : c.settings) settings.push_back(opt(v));
    chains.push_back(
        {{"root", id_of(c.root)}, {"end", id_of(c.end)}, {"goal", id_of(c.goal)}, {"settings", settings}});
  }
  json options = json::array();
  for (const auto& o : s.animation_options) options.push_back(opt(o));
  const camera_data& own = s.own_camera();
  return {
      {"active", active},
      {"cursor", {{"target", id_of(s.cursor().target)}, {"inside", s.cursor().inside}}},
      {"open_parts", open},
      {"ik_chains", chains},
      {"camera_selection", id_of(s.camera_selected())},
      {"camera", {{"vector_1", vec(own.vector_1)}, {"vector_2", vec(own.vector_2)}}},
      {"sequence",
       {{"mode", s.sequence_mode},
        {"time", s.sequence_time},
        {"length",
         s.sequence_length ? json::array({s.sequence_length->first, s.sequence_length->second}) : json(nullptr)}}},
      {"animation", {{"frame_rate", s.frame_rate}, {"options", options}, {"frame_rate_sets", s.frame_rate_sets}}},
      {"counters",
       {{"prepare_creation_calls", s.prepare_creation_calls},
        {"creating_depth", s.creating_depth},
        {"begin_creating_calls", s.begin_creating_calls},
        {"end_creating_calls", s.end_creating_calls},
        {"unbalanced_end_creating", s.unbalanced_end_creating},
        {"unbalanced_end_parts", s.unbalanced_end_parts},
        {"end_polygon_mesh_calls", s.end_polygon_mesh_calls},
        {"unbalanced_end_polygon_mesh", s.unbalanced_end_polygon_mesh},
        {"cursor_fallbacks", s.cursor_fallbacks},
        {"calls_on_removed", s.calls_on_removed}}}};
}


// Binds name their bone by serial, while the JSON names shapes by id. A serial that finds no node
// gives -1, so the entry still takes its place in the arrays.
std::int64_t bone_id(const scene& owner, std::int32_t serial) {
  const shape_node* bone = owner.node_by_serial(serial);
  return bone ? bone->id : -1;
}

// Adds the mesh member to the shape object already open on the stream. The counts, bounds and
// digest are written whatever the options say, so that two dumps can be compared without the
// geometry.
void write_mesh(json_stream& out, const shape_node& node, const json_options& options, digest_cache& cache) {
  const mesh_data& m = *node.mesh;
  out.key("mesh");
  out.begin_object();
  out.key("points");
  out.number(static_cast<std::int64_t>(m.point_count()));
  out.key("faces");
  out.number(static_cast<std::int64_t>(m.face_count()));
  out.key("groups");
  out.number(static_cast<std::int64_t>(m.groups.size()));
  out.key("binds");
  out.number(static_cast<std::int64_t>(m.bind_count()));
  out.key("skinned");
  // Unset counts as false here; the skin_enabled member below keeps the difference by writing
  // null.
  out.value(m.skin_enabled.value_or(false));
  out.key("bounds");
  // An empty mesh has no first point to start the bounds from, so they are null.
  if (m.positions.empty()) {
    out.value(nullptr);
  } else {
    qz::vec3 lo = m.positions.front(), hi = lo;
    for (const qz::vec3& p : m.positions) {
      lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
      hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    out.value({{"min", vec(lo)}, {"max", vec(hi)}});
  }
  // Sixteen hexadecimal digits and the terminator. It is written as a string with leading zeros,
  // because many JSON readers hold numbers as doubles and would lose the low bits of a 64-bit
  // value.
  char digest[17];
  std::snprintf(digest, sizeof digest, "%016llx", static_cast<unsigned long long>(mesh_digest(m, &cache)));
  out.key("digest");
  out.value(digest);
  json groups = json::array();
  for (const face_group& g : m.groups) groups.push_back({{"surface", id_of(g.surface)}, {"surface_calls", g.surface_calls}});
  out.members({{"group_surfaces", groups},
               {"building", m.building},
               {"finish_calls", m.finish_calls},
               {"prepare_uv_1_calls", m.prepare_uv_1_calls},
               {"prepare_uv_2_calls", m.prepare_uv_2_calls},
               {"skin_enabled", opt(m.skin_enabled)},
               {"bind_skin_calls", m.bind_skin_calls}});
  // The arrays below are flat and go number by number to the stream, so no JSON value is built for
  // each point or face.
  if (options.geometry) {
    out.key("geometry");
    out.begin_object();
    out.key("points");
    out.begin_array();
    // Three numbers per point: point i starts at index 3i, so point 2 is at 6, 7 and 8.
    for (const qz::vec3& p : m.positions) out.number(p.x), out.number(p.y), out.number(p.z);
    out.end_array();
    out.key("faces");
    out.begin_array();
    for (const auto& f : m.corners)
      for (int c : f) out.number(std::int64_t{c});
    out.end_array();
    out.key("uvs");
    out.begin_array();
    // Six entries per face, so corner c of face f starts at 6f + 2c: face 2, corner 1 is at 14. A
    // corner without coordinates writes two nulls to keep this rule.
    for (std::size_t f = 0; f < m.face_count(); ++f) {
      const face_uvs uv = m.uvs.at(f);
      for (std::size_t c = 0; c < 3; ++c) {
        if (uv.set & (1u << c)) {
          out.number(uv.uv[c].x), out.number(uv.uv[c].y);
        } else {
          out.value(nullptr), out.value(nullptr);
        }
      }
    }
    out.end_array();
    out.key("face_groups");
    out.begin_array();
    for (std::size_t f = 0; f < m.face_count(); ++f) out.number(std::int64_t{m.face_groups.value_or_default(f).group});
    out.end_array();
    // The counts are needed to split the two flat arrays after them. Counts of 2, 0, 1 mean that
    // entries 0 and 1 belong to point 0 and entry 2 to point 2. The bone and weight loops must
    // therefore run in the same order.
    const bind_table& t = m.binds;
    out.key("bind_counts");
    out.begin_array();
    for (std::size_t p = 0; p < m.point_count(); ++p) out.number(static_cast<std::int64_t>(t.count(p)));
    out.end_array();
    out.key("bind_bones");
    out.begin_array();
    for (std::size_t p = 0; p < m.point_count(); ++p)
      for (std::size_t k = 0; k < t.count(p); ++k) out.number(bone_id(*m.owner, t.at(p, k).bone));
    out.end_array();
    out.key("bind_weights");
    out.begin_array();
    for (std::size_t p = 0; p < m.point_count(); ++p)
      for (std::size_t k = 0; k < t.count(p); ++k) out.number(t.at(p, k).weight);
    out.end_array();
    // These are keyed by face and layer, so each entry carries both instead of relying on its
    // position.
    if (m.more_uvs) {
      out.key("more_uvs");
      out.begin_array();
      for (const auto& [at, uv] : *m.more_uvs) out.value({{"face", at.first}, {"layer", at.second}, {"uv", uv_json(uv)}});
      out.end_array();
    }
    out.end_object();
  }
  out.end_object();
}

}  // namespace

namespace {

// FNV-style chains with one multiplication per element, four of them taking the elements in turn: an
// element's words are mixed apart from the chains, and no multiplication waits on the one before, so that
// a digest of the whole scene costs little next to building it.
class geometry_digest {
 public:
  void add(std::uint64_t element) {
    // Elements go to the lanes in turn, so elements 0 and 4 share lane 0 and elements 1 and 5
    // share lane 1. The order of the calls is thus part of the result.
    std::uint64_t& h = lanes_[next_++ % lanes_.size()];
    h = (h ^ element) * 1099511628211ull;
  }
  std::uint64_t value() const {
    // The lanes are folded together in a fixed order into a local value, leaving the state
    // unchanged.
    std::uint64_t h = 14695981039346656037ull;
    for (std::uint64_t lane : lanes_) h = (h ^ lane) * 1099511628211ull;
    return h;
  }

 private:
  // The starting values differ, so four equal elements still leave four different lanes.
  std::array<std::uint64_t, 4> lanes_{14695981039346656037ull, 1, 2, 3};
  std::size_t next_ = 0;
};

// An odd multiplier, so multiplying by it modulo 2^64 maps different words to different results.
constexpr std::uint64_t spread = 0x9e3779b97f4a7c15ull;

// The bit pattern is taken, not the numeric value, so 0.0 and -0.0 give different digests.
std::uint64_t bits(float v) {
  return std::bit_cast<std::uint32_t>(v);
}
std::uint64_t bits(int v) {
  // Going through the unsigned 32-bit type stops sign extension: -1 becomes 0xffffffff and leaves
  // the upper half clear for pair().
  return static_cast<std::uint32_t>(v);
}
// Both values must fit in 32 bits, or they would overlap or be cut off; pair(1, 2) is 0x100000002.
std::uint64_t pair(std::uint64_t a, std::uint64_t b) {
  return a << 32 | b;
}

// Starts afresh for each range, so the result depends on the elements alone and not on what was
// digested before. That is what lets a chunk's digest be reused elsewhere. The index passed to
// words counts from the start of the section, not of the chunk.
template <class Words>
std::uint64_t digest_of(std::size_t first, std::size_t n, const Words& words) {
  geometry_digest d;
  for (std::size_t i = first; i < first + n; ++i) words(d, i);
  return d.value();
}

// A section of `count` elements, chunk by chunk in the runs' chunking: each chunk's digest in turn. `whole`
// gives the run's chunk when the run holds every value of that chunk as `words` reads them, else null.
template <class Whole, class Words>
void add_section(geometry_digest& d, std::size_t count, digest_cache* cache, const Whole& whole, const Words& words) {
  // Taken from one run type but used for every section, so all the runs must have the same chunk
  // size; otherwise first / size would pick the wrong chunk.
  constexpr std::size_t size = shared_run<qz::vec3>::chunk_size;
  for (std::size_t first = 0; first < count; first += size) {
    // The last chunk may be partial: with a size of 4, ten elements would give 4, 4 and 2.
    const std::size_t n = std::min(size, count - first);
    const void* chunk = cache ? whole(first / size, first + n) : nullptr;
    // Without a cache, or when the chunk does not hold all the values, they are read one by one
    // through words. The digest added is the same either way, so the cache affects only the speed.
    if (!chunk) {
      d.add(digest_of(first, n, words));
      continue;
    }
    // The count is part of the key because one chunk may be used to different lengths. The chunk
    // is known by its address, so its contents must stay unchanged, and the address must not be
    // reused, for as long as the cache lives.
    auto [at, added] = cache->chunks.try_emplace({chunk, n}, 0);
    // A new entry starts with a placeholder 0, which must be replaced before it is added below.
    if (added) at->second = digest_of(first, n, words);
    d.add(at->second);
  }
}

// Whether [first, end) lies in a run of `size` values and holds no value held apart.
bool in_run(std::size_t end, std::size_t size, std::size_t first, std::size_t pending) {
  // For the range 4 to 8 and a size of 8, a pending index of 3 or 8 passes and 5 does not; with a
  // size of 7 the range fails, as its last value is not in the run.
  return end <= size && (pending < first || pending >= end);
}

}  // namespace

// Takes points, corners, coordinates, face groups and binds in that fixed order; changing the
// order changes every digest. Surfaces, call counters and more_uvs do not enter it.
std::uint64_t mesh_digest(const mesh_data& m, digest_cache* cache) {
  geometry_digest d;
  const std::size_t points = m.point_count(), faces = m.face_count();
  add_section(
      d, points, cache, [&](std::size_t k, std::size_t) { return m.positions.chunk_at(k); },
      [&](geometry_digest& e, std::size_t i) {
        const qz::vec3& p = m.positions[i];
        // The multiplication binds tighter than the xor: z is first spread over the word, instead
        // of only meeting y in the low half.
        e.add(pair(bits(p.x), bits(p.y)) ^ bits(p.z) * spread);
      });
  add_section(
      d, faces, cache, [&](std::size_t k, std::size_t) { return m.corners.chunk_at(k); },
      [&](geometry_digest& e, std::size_t i) {
        const std::array<int, 3>& f = m.corners[i];
        e.add(pair(bits(f[0]), bits(f[1])) ^ bits(f[2]) * spread);
      });
  add_section(
      d, faces, cache,
      [&](std::size_t k, std::size_t end) -> const void* {
        const shared_run<face_uvs>& run = m.uvs.run();
        // A face whose coordinates are held apart from the run makes its chunk unusable, and the
        // values are then read through at(), as the JSON output does.
        return in_run(end, run.size(), k * run.chunk_size, m.uvs.pending_face()) ? run.chunk_at(k) : nullptr;
      },
      [&](geometry_digest& e, std::size_t f) {
        const face_uvs uv = m.uvs.at(f);
        // The mask is part of the element, and a corner outside it is skipped, so values left in
        // an unset corner do not affect the digest.
        std::uint64_t element = uv.set;
        for (std::size_t c = 0; c < 3; ++c)
          if (uv.set & (1u << c)) element ^= pair(bits(uv.uv[c].x), bits(uv.uv[c].y)) * (spread + 2 * c);
        e.add(element);
      });
  add_section(
      d, faces, cache,
      [&](std::size_t k, std::size_t end) -> const void* {
        // Nothing is held apart for face groups, so no_element is passed as an index outside any
        // range. The run may be shorter than the face count, and a chunk that it does not fill
        // goes through value_or_default.
        return in_run(end, m.face_groups.size(), k * m.face_groups.chunk_size, no_element) ? m.face_groups.chunk_at(k)
                                                                                            : nullptr;
      },
      [&](geometry_digest& e, std::size_t f) { e.add(bits(m.face_groups.value_or_default(f).group)); });
  const bind_table& t = m.binds;
  add_section(
      d, points, cache,
      [&](std::size_t k, std::size_t end) -> const void* {
        const shared_run<point_binds>& run = t.run();
        // Binds kept outside the run's fixed records would be absent from its chunks, so
        // has_more() rules out the shortcut for the whole table.
        return !t.has_more() && in_run(end, run.size(), k * run.chunk_size, t.pending_point()) ? run.chunk_at(k)
                                                                                                : nullptr;
      },
      [&](geometry_digest& e, std::size_t p) {
        const std::size_t n = t.count(p);
        // The count marks where one point's binds end: the same three binds split as 1 and 2 or as
        // 2 and 1 give different digests.
        e.add(n);
        for (std::size_t k = 0; k < n; ++k) {
          const bind_record& b = t.at(p, k);
          // Uses the bone's id, as the geometry output does, and not the serial stored in the
          // bind. An unknown bone's -1 becomes 0xffffffff.
          e.add(pair(static_cast<std::uint32_t>(bone_id(*m.owner, b.bone)), bits(b.weight)));
        }
      });
  return d.value();
}

void write_record_json(json_stream& out, const attribute_record& r) {
  out.value(record_entry(r));
}

// Keys are converted and written one at a time, so a long motion never needs one large JSON value.
void write_motion_json(json_stream& out, const motion_object& m) {
  out.begin_object();
  out.key("keys");
  out.begin_array();
  for (const motion_key* k : m.keys) {
    out.value({{"frame", k->frame},
               {"interpolation_type", k->interpolation_type},
               {"ease_in", k->ease_in},
               {"ease_out", k->ease_out},
               {"offset", vec(k->offset)},
               {"rotation", quat(k->rotation)},
               {"target", vec(k->target)},
               {"value", k->value},
               {"selected", k->selected}});
  }
  out.end_array();
  out.members({{"rotation", quat(m.rotation)},
               {"offset", vec(m.offset)},
               {"joint_rotation", quat(m.joint_rotation)},
               {"range_lower", opt(m.range_lower)},
               {"clear_calls", m.clear_calls},
               {"reset_calls", m.reset_calls},
               {"prepare_calls", m.prepare_calls}});
  out.end_object();
}

void write_shape_json(json_stream& out, const shape_node& s, const json_options& options) {
  // Iterative over the sons, so that a deep bone chain needs no deep native stack.
  struct open_shape {
    const shape_node* shape;
    const shape_node* next_son;
  };
  std::vector<open_shape> stack;
  // Lives for one call, so meshes within this tree that share chunks have them digested once.
  digest_cache cache;
  // Writes a shape up to the start of its sons and leaves both the array and the object open for
  // the loop below to close. It also pushes onto the stack, which can move the entries.
  auto open = [&](const shape_node& node) {
    out.begin_object();
    out.members(shape_fields(node));
    out.key("records");
    out.begin_array();
    for (const auto& [key, r] : node.records) write_record_json(out, *r);
    out.end_array();
    if (node.motion) {
      out.key("motion");
      write_motion_json(out, *node.motion);
    }
    if (node.mesh) write_mesh(out, node, options, cache);
    out.key("sons");
    out.begin_array();
    stack.push_back({&node, node.first_son});
  };
  // Only sons are followed from here, so siblings of the starting shape are not written.
  open(s);
  while (!stack.empty()) {
    open_shape& top = stack.back();
    // No sons are left: the array and then the object opened for this shape are closed, the
    // reverse of the order in open.
    if (!top.next_son) {
      out.end_array();
      out.end_object();
      stack.pop_back();
      continue;
    }
    const shape_node* son = top.next_son;
    // This must happen before open, whose push may reallocate the stack and leave top dangling.
    // With sons A and B, and A1 under A, the order is the shape, A, A1, B.
    top.next_son = son->next;
    open(*son);
  }
}

void write_scene_json(json_stream& out, const scene& s, const json_options& options) {
  out.begin_object();
  out.key("root");
  write_shape_json(out, s.root(), options);
  out.key("master_surfaces");
  out.begin_array();
  // Each master surface is written as a shape tree of its own, in the same form as the root and
  // with its own digest cache.
  for (const shape_node* m : s.master_surfaces()) write_shape_json(out, *m, options);
  out.end_array();
  out.key("records");
  out.begin_array();
  for (const auto& [key, r] : s.records()) write_record_json(out, *r);
  out.end_array();
  // These fields become direct members of the scene object, so their names must not repeat root,
  // master_surfaces or records.
  out.members(scene_fields(s));
  out.end_object();
}

}  // namespace kavri
