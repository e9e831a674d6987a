#include "host/scene_printer.h"

#include <boost/format.hpp>
#include <cstdio>

namespace kavri {

namespace {

using nlohmann::json;

const char* const shape_type_names[] = {"sentinel", "dxf",     "part",      "light",       "line",   "sphere",
                                        "disk",     "polygon", "m_surface", "proxy_shape", "m_image"};
const char* const part_type_names[] = {"part",        "surface", "rotator",   "slider",    "scale", "uniscale",
                                       "light_joint", "path",    "morph",     "custom",    "ball",  "camera",
                                       "sound",       "switch",  "path_rep.", "sur._rep.", "bone"};

json vec(const qz::vec3& v) {
  return json::array({v.x, v.y, v.z});
}
json vec(const qz::vec2& v) {
  return json::array({v.x, v.y});
}
json quat(const qzsdk::quaternion_class& q) {
  return json::array({q.w, q.x, q.y, q.z});
}
json mat(const qzsdk::mat4& m) {
  json rows = json::array();
  for (const auto& row : m.m) rows.push_back(json::array({row[0], row[1], row[2], row[3]}));
  return rows;
}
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

json uv_json(const corner_uvs& uv) {
  json out = json::array();
  for (const auto& c : uv) out.push_back(c ? vec(*c) : json(nullptr));
  return out;
}

json motion_json(const motion_object& m) {
  json keys = json::array();
  for (const motion_key* k : m.keys) {
    keys.push_back({{"frame", k->frame},
                    {"interpolation_type", k->interpolation_type},
                    {"ease_in", k->ease_in},
                    {"ease_out", k->ease_out},
                    {"offset", vec(k->offset)},
                    {"rotation", quat(k->rotation)},
                    {"target", vec(k->target)},
                    {"value", k->value},
                    {"selected", k->selected}});
  }
  return {{"keys", keys},
          {"rotation", quat(m.rotation)},
          {"offset", vec(m.offset)},
          {"joint_rotation", quat(m.joint_rotation)},
          {"range_lower", opt(m.range_lower)},
          {"clear_calls", m.clear_calls},
          {"reset_calls", m.reset_calls},
          {"prepare_calls", m.prepare_calls}};
}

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

std::string num(float v) {
  return (boost::format("%g") % v).str();
}
std::string text(const qz::vec3& v) {
  return "(" + num(v.x) + ", " + num(v.y) + ", " + num(v.z) + ")";
}

bool is_identity(const qzsdk::mat4& m) {
  return m == qzsdk::mat4::identity();
}

std::string quoted(const shape_node* s) {
  return s ? "\"" + s->name + "\"" : std::string("none");
}

std::string fields(const shape_node& s) {
  std::string f;
  auto add = [&f](const std::string& x) { f += " " + x; };
  if (!s.named) add("(unnamed)");
  if (s.removed) add("removed");
  if (!s.visible) add("hidden");
  if (s.shape_flag) add("flag");
  if (s.level) add("level=" + std::to_string(s.level));
  if (s.switch_value) add(std::string("switch=") + (*s.switch_value ? "on" : "off"));
  if (s.option) add("option=" + std::to_string(*s.option));
  if (s.link) add("link=" + quoted(s.link));
  if (s.bone) {
    add("at=" + text(s.bone->position));
    if (s.bone->size) add("size=" + num(*s.bone->size));
    if (s.bone->matrix_calls) add("oriented");
    int limits = 0;
    for (const auto& l : s.bone->axis_limits) limits += l ? 1 : 0;
    if (limits) add("limits=" + std::to_string(limits));
  } else if (s.is_part() && !is_identity(s.part_matrix)) {
    add("matrix@" + text({s.part_matrix[3][0], s.part_matrix[3][1], s.part_matrix[3][2]}));
  }
  if (s.ball) add("at=" + text(s.ball->position) + " size=" + num(s.ball->size.value_or(s.ball->creation_size)));
  if (s.morph) add("weight=" + num(s.morph->weight));
  if (s.joint_kind) {
    add("kind=" + std::to_string(s.joint_kind->kind) + " p=" + text(s.joint_kind->position) +
        " v=" + text(s.joint_kind->vector));
  }
  if (s.camera) add("v1=" + text(s.camera->vector_1) + " v2=" + text(s.camera->vector_2));
  if (s.mesh) {
    const std::size_t binds = s.mesh->bind_count();
    add("points=" + std::to_string(s.mesh->point_count()) + " faces=" + std::to_string(s.mesh->face_count()) +
        " groups=" + std::to_string(s.mesh->groups.size()));
    if (binds) add("binds=" + std::to_string(binds));
    if (s.mesh->skin_enabled.value_or(false)) add("skinned");
  }
  if (s.line) add("points=" + std::to_string(s.line->points.size()) + (s.line->closed ? " closed" : ""));
  if (s.sphere) add("center=" + text(s.sphere->center) + " r=" + num(s.sphere->radius));
  if (s.disk) add("center=" + text(s.disk->center) + " r=" + num(s.disk->radius));
  if (s.light) add("at=" + text(s.light->position));
  if (s.motion && !s.motion->keys.empty()) add("keys=" + std::to_string(s.motion->keys.size()));
  return f;
}

void print_attachments(std::string& out, const std::string& indent, const record_map& records,
                       const std::map<qz::uuid_class, link_list>& links) {
  for (const auto& [key, r] : records) {
    out += indent + "@ " + uuid_text(key);
    if (r->label) out += " label=\"" + *r->label + "\"";
    out += " " + std::to_string(r->bytes().size()) + " bytes, " + std::to_string(r->items.size()) + " items";
    if (r->creations > 1) out += " (created " + std::to_string(r->creations) + " times)";
    out += "\n";
  }
  for (const auto& [key, list] : links) {
    out += indent + "-> " + uuid_text(key) + ":";
    for (const shape_node* o : list.shapes) out += " " + quoted(o);
    out += "\n";
  }
}

void print_node(std::string& out, const shape_node& s, int depth) {
  const std::string indent(static_cast<std::size_t>(depth) * 2, ' ');
  out += indent + kind_name(s) + " \"" + s.name + "\"" + fields(s) + "\n";
  print_attachments(out, indent + "    ", s.records, s.links);
  for (const shape_node* son = s.first_son; son; son = son->next) print_node(out, *son, depth + 1);
}

}  // namespace

std::string uuid_text(const qz::uuid_class& id) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%08X-%04X-%04X-%04X-%04X%08X", id.data1, id.data2 >> 16, id.data2 & 0xFFFF,
                id.data3 >> 16, id.data3 & 0xFFFF, id.data4);
  return buffer;
}

std::string kind_name(const shape_node& s) {
  if (s.is_part()) {
    if (s.part_type == part_kind::scene_root) return "scene";
    if (s.part_type >= 0 && s.part_type <= 16) return part_type_names[s.part_type];
    return "part_type_" + std::to_string(s.part_type);
  }
  if (s.type >= 0 && s.type <= 10) return shape_type_names[s.type];
  return "shape_type_" + std::to_string(s.type);
}

std::string print_tree(const scene& s) {
  std::string out;
  print_node(out, s.root(), 0);
  if (!s.master_surfaces().empty()) {
    out += "master surfaces:\n";
    for (const shape_node* m : s.master_surfaces()) {
      out += "  m_surface \"" + m->name + "\"";
      const surface_data& f = *m->surface;
      if (f.diffuse) out += " diffuse=" + text(*f.diffuse);
      if (f.transparency) out += " transparency=" + num(*f.transparency);
      for (const mapping_layer& l : f.layers) {
        out += " [layer type=" + (l.type ? std::to_string(*l.type) : std::string("-")) +
               " mode=" + (l.mode ? std::to_string(*l.mode) : std::string("-"));
        if (l.image) out += " image=\"" + l.image->path + "\"";
        out += "]";
      }
      out += "\n";
      print_attachments(out, "      ", m->records, m->links);
    }
  }
  if (!s.records().empty()) {
    out += "scene records:\n";
    print_attachments(out, "  ", s.records(), {});
  }
  return out;
}

nlohmann::json record_json(const attribute_record& r) {
  json items = json::array();
  for (const record_item& i : r.items) {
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
  return {{"key", uuid_text(r.key)},
          {"identifiers", ids},
          {"creations", r.creations},
          {"bytes", r.bytes()},
          {"items", items},
          {"label", opt(r.label)},
          {"label_calls", r.label_calls},
          {"label_after_items", r.label_after_items}};
}

nlohmann::json shape_json(const shape_node& s) {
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
  if (s.is_part() && !s.bone) j["part_matrix"] = mat(s.part_matrix);
  if (s.sweep_vector) j["sweep"] = vec(*s.sweep_vector);
  if (s.revolve_axis) j["revolve"] = json::array({vec(s.revolve_axis->first), vec(s.revolve_axis->second)});

  json records = json::array();
  for (const auto& [key, r] : s.records) records.push_back(record_json(*r));
  j["records"] = records;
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

  if (s.mesh) {
    const mesh_data& m = *s.mesh;
    json points = json::array();
    json binds = json::array();
    for (std::size_t i = 0; i < m.point_count(); ++i) {
      const mesh_point p = m.points[i];
      points.push_back(vec(p.position));
      if (!p.skin.binds.empty()) {
        json list = json::array();
        for (const point_bind& b : p.skin.binds) {
          list.push_back({{"bone", id_of(b.bone)},
                          {"weight", b.weight},
                          {"bone_calls", b.bone_calls},
                          {"weight_calls", b.weight_calls},
                          {"weight_before_bone", b.weight_before_bone}});
        }
        binds.push_back({{"point", i}, {"binds", list}});
      }
    }
    json faces = json::array();
    for (std::size_t i = 0; i < m.face_count(); ++i) {
      const mesh_face f = m.faces[i];
      faces.push_back({{"points", f.points}, {"uv", uv_json(f.uv)}, {"group", f.group}, {"group_calls", f.group_calls}});
    }
    json groups = json::array();
    for (const face_group& g : m.groups)
      groups.push_back({{"surface", id_of(g.surface)}, {"surface_calls", g.surface_calls}});
    j["mesh"] = {{"points", points},
                 {"binds", binds},
                 {"faces", faces},
                 {"groups", groups},
                 {"building", m.building},
                 {"finish_calls", m.finish_calls},
                 {"prepare_uv_1_calls", m.prepare_uv_1_calls},
                 {"prepare_uv_2_calls", m.prepare_uv_2_calls},
                 {"skin_enabled", opt(m.skin_enabled)},
                 {"bind_skin_calls", m.bind_skin_calls}};
  }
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
  if (s.motion) j["motion"] = motion_json(*s.motion);
  json sons = json::array();
  for (const shape_node* son = s.first_son; son; son = son->next) sons.push_back(shape_json(*son));
  j["sons"] = sons;
  return j;
}

nlohmann::json scene_json(const scene& s) {
  json masters = json::array();
  for (const shape_node* m : s.master_surfaces()) masters.push_back(shape_json(*m));
  json records = json::array();
  for (const auto& [key, r] : s.records()) records.push_back(record_json(*r));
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
      {"root", shape_json(s.root())},
      {"master_surfaces", masters},
      {"records", records},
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

}  // namespace kavri
