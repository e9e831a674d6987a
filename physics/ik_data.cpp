/*
 * Keeps the records and links of one IK chain on three host parts, and fetches linked shapes into
 * an owning array. create checks the chain, marks the root and the end with empty records and
 * leaves the data record to regist. The setters go by created: while it is false they only change
 * their field, afterwards they also bring the host's records up to date. create only returns its
 * outcome and leaves created to its caller, as replace_shape shows.
 */
#include "physics/ik_data.h"

#include <string>

#include "physics/attribute_record.h"
#include "plugin/identifiers.h"
#include "plugin/localised_text.h"
#include "qzsdk/kavri_interface.h"
#include "qzsdk/unknown_interface.h"

void fetch_related_shapes(qzsdk::shape_class& shape, const qz::uuid_class& key, Array<qzsdk::shape_class*>& out) {
  const int count = shape.get_related_shapes(key, nullptr);
  const std::size_t n = count > 0 ? static_cast<std::size_t>(count) : 0;
  delete[] out.begin;
  // Both pointers are cleared before the allocation, so that a throwing new leaves an empty array
  // and the old buffer is not deleted twice.
  out.begin = nullptr;
  out.end = nullptr;
  // At least one element is allocated, so begin is a real pointer even when there are no links.
  out.begin = new qzsdk::shape_class*[n == 0 ? 1 : n]();
  out._init(n);
  if (n == 0) return;
  // With 4 counted and 2 written only end moves, to begin + 2; the buffer keeps its size.
  const int written = shape.get_related_shapes(key, out.begin);
  // The host never writes more than it counted; a shorter answer leaves only what it wrote.
  if (written >= 0 && static_cast<std::size_t>(written) < n) out.end = out.begin + written;
  if (written < 0) out.end = out.begin;
}

void remove_every_link(qzsdk::shape_class& shape, const qz::uuid_class& key) {
  Array<qzsdk::shape_class*> linked;
  fetch_related_shapes(shape, key, linked);
  // Walks a fetched copy, so removing links does not disturb the loop.
  for (qzsdk::shape_class** other = linked.begin; other != linked.end; ++other)
    if (*other) shape.remove_related_shape(key, *other);
}

namespace EX_IK {

namespace {

// The host's rotator, slider, scale, uniscale, ball and bone joints.
bool is_joint_part(qzsdk::shape_class& shape) {
  if (shape.get_type() != qzsdk::shape_type::part) return false;
  qzsdk::part_class* part = shape.get_part();
  if (!part) return false;
  switch (part->get_part_type()) {
    case qzsdk::part_type::rotator:
    case qzsdk::part_type::slider:
    case qzsdk::part_type::scale:
    case qzsdk::part_type::uniscale:
    case qzsdk::part_type::ball:
    case qzsdk::part_type::bone:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool ik_data_class::create() {
  if (!root || !end || !target) return false;
  qzsdk::ref_ptr<qzsdk::kavri_interface> host(root->get_kavri_interface());
  if (!is_joint_part(*root) || !is_joint_part(*end) || !is_joint_part(*target)) return false;
  if (iterations <= 0) return false;
  // A chain marked as existing still has to pass the checks above, but is not written again.
  if (exists) return true;
  // The empty labelled record of kind on owner, and the link from linked to it; what was made stays when a
  // step fails and the chain stops there.
  const auto mark = [&](qzsdk::shape_class& owner, const qz::uuid_class& kind, const char* label,
                        qzsdk::shape_class& linked) {
    record_stream_ptr record = create_shape_record(owner, kind);
    if (!record) return false;
    try {
      record->set_label(localised_text(host.get(), label));
      add_link(linked, kind, owner);
    } catch (...) {
      return false;
    }
    return true;
  };
  // The first failure stops the chain of calls. Each link runs from the last argument to the
  // record's owner: end to root, then target to end.
  if (!mark(*root, ik_root_uuid, ":IK Root", *end) || !mark(*end, ik_uuid, ":IK End", *target)) return false;
  return regist();
}

bool ik_data_class::regist() {
  if (!target || !end) return false;
  record_stream_ptr record = create_shape_record(*target, ik_uuid);
  if (!record) return false;
  try {
    std::string label = "(";
    // Appending a null name to a std::string is undefined, so an end without a name gives "()".
    if (const char* name = end->get_shape_name()) label += name;
    label += ")";
    if (!active) label += localised_text(record.get(), "Hold");
    record->set_label(label.c_str());
    add_link(*target, ik_uuid, *end);
    // Mode 1 gives 3 when active and 2 when not.
    record_writer(*record, false).put_int(0).put_int(mode << 1 | (active ? 1 : 0)).put_int(iterations);
  } catch (...) {
    return false;  // what was written stays
  }
  return true;
}

bool ik_data_class::remove() {
  if (!exists) {
    created = false;
    return false;
  }
  exists = false;
  if (!root || !end || !target) return false;
  target->delete_attribute_stream(ik_uuid);
  end->delete_attribute_stream(ik_uuid);
  root->delete_attribute_stream(ik_root_uuid);
  // The known link goes first, then whatever else end still links to under this key; target is
  // treated the same way below.
  end->remove_related_shape(ik_root_uuid, root);
  remove_every_link(*end, ik_root_uuid);
  target->remove_related_shape(ik_uuid, end);
  remove_every_link(*target, ik_uuid);
  created = false;
  return true;
}

void ik_data_class::replace_shape(qzsdk::shape_class*& field, qzsdk::shape_class* shape) {
  if (!created) {
    field = shape;
    return;
  }
  // Must run before the field changes, because remove finds the old records and links through the
  // old shapes. When create then fails, as for a null shape, created turns false and later setters
  // only store their values.
  remove();
  field = shape;
  created = create();  // made again, so still created when it could be
}

void ik_data_class::set_root(qzsdk::shape_class* shape) {
  replace_shape(root, shape);
}
void ik_data_class::set_end(qzsdk::shape_class* shape) {
  replace_shape(end, shape);
}
void ik_data_class::set_target(qzsdk::shape_class* shape) {
  replace_shape(target, shape);
}

void ik_data_class::set_iterations(std::int32_t value) {
  iterations = value;
  // Only the data record holds this value, so the marks on root and end need no rewriting.
  if (created) regist();
}

void ik_data_class::set_active(bool value) {
  active = value;
  if (created) regist();
}

}  // namespace EX_IK
