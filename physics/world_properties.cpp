/*
 * Reads and writes the physics world settings kept in one attribute stream on a part.
 * register_world runs both in turn: stored values replace the defaults, the scale is set and the
 * whole is written back. Reader and writer walk the fields in the same order, which is not the
 * order of declaration, so a change to one needs the same change in the other.
 */
#include "physics/world_properties.h"

#include <string>

#include "physics/attribute_record.h"
#include "plugin/identifiers.h"

namespace {

constexpr std::int32_t active_bit = 0x1;
constexpr std::int32_t marked_bit = 0x2;

}  // namespace

bool world_properties::get_properties() {
  if (!part) return false;
  record_stream_ptr stream(part->get_attribute_stream(kavri_bullet_uuid));
  if (!stream) return false;
  try {
    stream->seek(0);
    record_reader r(*stream);
    r.get_int();  // the version: every version is read with the one layout
    const std::int32_t flags = r.get_int();
    active = (flags & active_bit) != 0;
    marked = (flags & marked_bit) != 0;
    gravity = r.get_float();
    world_float_a = r.get_float();
    world_float_b = r.get_float();
    world_float_c = r.get_float();
    world_min.x = r.get_float();
    world_min.y = r.get_float();
    world_min.z = r.get_float();
    world_max.x = r.get_float();
    world_max.y = r.get_float();
    world_max.z = r.get_float();
    world_int = r.get_int();
    world_scale = r.get_float();
  } catch (...) {
    return false;
  }
  return true;
}

void world_properties::regist() {
  if (!part) return;
  record_stream_ptr stream = create_shape_record(*part, kavri_bullet_uuid);
  if (!stream) return;
  try {
    std::string label = record_text(*stream, active ? "Active" : "Hold");
    label += ":";
    if (marked) label += "*";
    label += "Bullet World";
    stream->set_label(label.c_str());
    record_writer w(*stream);
    // Only these two bits are rebuilt, so other bits of a stored flags word are lost on rewriting;
    // active and marked together give 3.
    w.put_int(0).put_int((active ? active_bit : 0) | (marked ? marked_bit : 0));
    w.put_float(gravity).put_float(world_float_a).put_float(world_float_b).put_float(world_float_c);
    w.put_float(world_min.x).put_float(world_min.y).put_float(world_min.z);
    w.put_float(world_max.x).put_float(world_max.y).put_float(world_max.z);
    w.put_int(world_int).put_float(world_scale);
  } catch (...) {
    // The import goes on without the rest of the record.
  }
}

void register_world(qzsdk::shape_class& model_root, float scale) {
  world_properties world;
  world.part = &model_root;
  // The result can be ignored, since fields that were not read still hold their defaults.
  world.get_properties();
  // Set after the read, which would otherwise put the stored scale back; a scale of 10 gives 100.
  world.world_scale = 1000.0f / scale;
  world.regist();
}
