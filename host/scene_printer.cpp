/*
 * Turns a scene into text by walking the nodes' plain data. print_tree starts at the root, and
 * print_node writes a shape's line, then its records and links, then its sons, so a parent stands
 * before its sons and siblings keep their list order. Master surfaces and the scene's own records
 * follow and share print_attachments with the tree. Most values that are unset or at their default
 * are left out, which keeps the lines short.
 */
#include "host/scene_printer.h"

#include <boost/format.hpp>
#include <cstdio>

#include "host/record_layouts.h"

namespace kavri {

namespace {

// Indexed by the shape type's value, 0 to 10, so the order is part of the meaning. kind_name holds
// the same upper bound as a plain number, and both must change together.
const char* const shape_type_names[] = {"sentinel", "dxf",     "part",      "light",       "line",   "sphere",
                                        "disk",     "polygon", "m_surface", "proxy_shape", "m_image"};
// Indexed by part type, 0 to 16, under the same rule as the shape names above.
const char* const part_type_names[] = {"part",        "surface", "rotator",   "slider",    "scale", "uniscale",
                                       "light_joint", "path",    "morph",     "custom",    "ball",  "camera",
                                       "sound",       "switch",  "path_rep.", "sur._rep.", "bone"};

// The format keeps six significant digits and drops trailing zeros: 0.5 gives "0.5" and 1234567
// gives "1.23457e+06". Two floats that differ by less than that print alike.
std::string num(float v) {
  return (boost::format("%g") % v).str();
}
std::string text(const qz::vec3& v) {
  return "(" + num(v.x) + ", " + num(v.y) + ", " + num(v.z) + ")";
}

bool is_identity(const qzsdk::mat4& m) {
  return m == qzsdk::mat4::identity();
}

// A null shape prints as none without quotes, so it can't be mistaken for a shape of that name.
std::string quoted(const shape_node* s) {
  return s ? "\"" + s->name + "\"" : std::string("none");
}

// A motion: its pose when it is not at rest, its keys' count with the first and the last key by index (frame,
// then the value of a morph key or the rotation and offset of a joint key). Empty for a motion at rest without
// keys.
std::string pose_text(const qzsdk::quaternion_class& rotation, const qz::vec3& offset, float value) {
  // Each part brings its own leading space, so callers can set the result straight after "pose" or
  // the frame. A key at frame 10 with nothing but the value 0.5 becomes "@10 value=0.5".
  std::string out;
  if (value != 0) out += " value=" + num(value);
  if (!(rotation == qzsdk::quaternion_class{})) {
    out += " rotation=(" + num(rotation.w) + ", " + num(rotation.x) + ", " + num(rotation.y) + ", " +
           num(rotation.z) + ")";
  }
  if (!(offset == qz::vec3{})) out += " offset=" + text(offset);
  return out;
}
std::string motion_text(const motion_object& m) {
  std::string out;
  // The value is passed as 0 because 0 is left out: the pose of a motion is its rotation and
  // offset alone.
  const std::string pose = pose_text(m.rotation, m.offset, 0);
  if (!pose.empty()) out += "pose" + pose;
  if (m.keys.empty()) return out;
  auto key_text = [](const motion_key& k) {
    return "@" + num(k.frame) + pose_text(k.rotation, k.offset, k.value);
  };
  if (!out.empty()) out += " ";
  out += "keys=" + std::to_string(m.keys.size()) + " [" + key_text(*m.keys.front());
  // One key is shown once, as in "keys=1 [@0]"; more give the first and last, as in "keys=3 [@0 ..
  // @20]".
  if (m.keys.size() > 1) out += " .. " + key_text(*m.keys.back());
  return out + "]";
}
// The scene's frame rate, and its sequence length once one is set.
std::string animation_text(const scene& s) {
  std::string out = "animation: frame rate " + std::to_string(s.frame_rate);
  if (s.sequence_length) out += ", sequence length " + std::to_string(s.sequence_length->first);
  return out + "\n";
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
  // A bone shows its own position here, and its part matrix is not looked at; other parts show the
  // matrix when it differs from identity.
  if (s.bone) {
    add("at=" + text(s.bone->position));
    if (s.bone->size) add("size=" + num(*s.bone->size));
    if (s.bone->matrix_calls) add("oriented");
    int limits = 0;
    for (const auto& l : s.bone->axis_limits) limits += l ? 1 : 0;
    if (limits) add("limits=" + std::to_string(limits));
  } else if (s.is_part() && !is_identity(s.part_matrix)) {
    // Three values of row 3 stand for the whole matrix, so one that differs from identity
    // elsewhere can print as "matrix@(0, 0, 0)".
    add("matrix@" + text({s.part_matrix[3][0], s.part_matrix[3][1], s.part_matrix[3][2]}));
  }
  // The size given at creation is shown until another one has been set.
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
  if (s.motion) {
    const std::string motion = motion_text(*s.motion);
    if (!motion.empty()) add(motion);
  }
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
    // The decoded line appears only for a record whose layout is recognised; the byte and item
    // counts above are printed either way.
    if (const auto layout = decode_record(*r)) out += indent + "  = " + layout_text(*layout) + "\n";
  }
  for (const auto& [key, list] : links) {
    out += indent + "-> " + uuid_text(key) + ":";
    for (const shape_node* o : list.shapes) out += " " + quoted(o);
    out += "\n";
  }
}

// At depth 2 the shape's line is indented by four spaces, its attachments by eight and its sons by
// six, which keeps attachments apart from sons.
void print_node(std::string& out, const shape_node& s, int depth) {
  const std::string indent(static_cast<std::size_t>(depth) * 2, ' ');
  out += indent + kind_name(s) + " \"" + s.name + "\"" + fields(s) + "\n";
  print_attachments(out, indent + "    ", s.records, s.links);
  for (const shape_node* son = s.first_son; son; son = son->next) print_node(out, *son, depth + 1);
}

}  // namespace

// The second and third words are split into 16-bit halves: 0x12345678 prints as 1234-5678. The
// text is 36 characters and a NUL, which fits the buffer.
std::string uuid_text(const qz::uuid_class& id) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%08X-%04X-%04X-%04X-%04X%08X", id.data1, id.data2 >> 16, id.data2 & 0xFFFF,
                id.data3 >> 16, id.data3 & 0xFFFF, id.data4);
  return buffer;
}

std::string kind_name(const shape_node& s) {
  // Sentinels are not parts, so they fall through to the shape type names. The root is tested
  // before the part type range to get its own name.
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
      // Each shape in this list must carry surface data, since it is read without a null test.
      const surface_data& f = *m->surface;
      if (f.diffuse) out += " diffuse=" + text(*f.diffuse);
      if (f.transparency) out += " transparency=" + num(*f.transparency);
      for (const mapping_layer& l : f.layers) {
        // A dash marks a type or mode that was not set, which keeps it apart from one set to 0.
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
  out += animation_text(s);
  return out;
}

}  // namespace kavri
