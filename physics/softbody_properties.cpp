/*
 * Serialises the soft bodies of one shape into a single attribute stream on that shape. regist
 * decides between leaving, deleting and writing the stream, then passes each record to put_record.
 * The order of the put calls is the stored format, and a count precedes each list of variable
 * length so that a reader knows where it ends.
 */
#include "physics/softbody_properties.h"

#include <boost/lexical_cast.hpp>

#include "physics/attribute_record.h"
#include "plugin/identifiers.h"

namespace {

void put_list(record_writer& w, const std::vector<std::int32_t>& list) {
  w.put_int(static_cast<std::int32_t>(list.size()));
  for (std::int32_t v : list) w.put_int(v);
}

void put_record(record_writer& w, const softbody_datas& r) {
  w.put_text(r.name.c_str()).put_byte(0);
  // The mask keeps higher bits of low_bits from passing for the flags: flag_1 set, flag_2 clear
  // and low_bits 0x0B give 0x20 | 0x03 = 0x23.
  w.put_byte(static_cast<std::uint8_t>((r.flag_1 ? 0x20 : 0) | (r.flag_2 ? 0x08 : 0) | (r.low_bits & 0x7)));
  w.put_byte(static_cast<std::uint8_t>(r.label_number));
  w.put_int(r.int_1).put_float(r.float_1).put_float(r.float_2);
  for (float c : r.coefficients) w.put_float(c);
  w.put_int(r.int_2).put_int(r.ints[0]).put_int(r.ints[1]).put_int(r.ints[2]);
  w.put_vec3(r.vector_1);
  w.put_int(r.ints[3]);
  for (float f : r.factors) w.put_float(f);
  put_list(w, r.int_list_1);
  w.put_int(static_cast<std::int32_t>(r.float_list.size()));
  for (float v : r.float_list) w.put_float(v);
  put_list(w, r.int_list_2);
  // Every group is written, one without indices as its shape and a zero count, so that the count says how many
  // groups follow.
  w.put_int(static_cast<std::int32_t>(r.anchor_groups.size()));
  for (const softbody_datas::anchor_struct& group : r.anchor_groups) {
    w.put_int(group.shape ? group.shape->get_index() : -1);
    put_list(w, group.indices);
  }
}

}  // namespace

bool softbody_properties::regist() {
  if (!owner) return true;
  // Deleting the stream leaves no earlier record behind, and front() below relies on this exit.
  if (records.empty()) {
    owner->delete_attribute_stream(kavri_bullet_modify_uuid);
    return true;
  }
  record_stream_ptr stream = create_shape_record(*owner, kavri_bullet_modify_uuid);
  if (!stream) return true;
  try {
    // Without the cast to int, lexical_cast would turn the int8_t into a character instead of
    // digits.
    const std::string label = boost::lexical_cast<std::string>(static_cast<int>(records.front().label_number)) +
                              ":" + record_text(*stream, "SoftBody");
    stream->set_label(label.c_str());
    record_writer w(*stream);
    w.put_int(4).put_int(static_cast<std::int32_t>(records.size()));
    for (const softbody_datas& r : records) put_record(w, r);
  } catch (...) {
    return false;
  }
  return true;
}
