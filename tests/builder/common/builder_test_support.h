#pragma once
// Helpers of the builder tests: scripted faults, record contents as values, images the host hands out.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "host/host.h"
#include "host/scene.h"
#include "qz/vec.h"
#include "tests/support/host_fixture.h"

namespace builder_test {

// The nth call of the operation throws the host's own error (or gives null, for the operations that may).
inline kavri::fault fault_at(const char* operation, int nth = 1,
                             kavri::fault_action action = kavri::fault_action::throw_host_error) {
  kavri::fault fault;
  fault.operation = operation;
  fault.nth = nth;
  fault.action = action;
  return fault;
}

// A record's typed items in write order, as values.
using item = decltype(kavri::record_item::value);
inline std::vector<item> items_of(const kavri::attribute_record& record) {
  std::vector<item> values;
  values.reserve(record.items.size());
  for (const auto& i : record.items) values.push_back(i.value);
  return values;
}

inline item i32(std::int32_t v) {
  return item{v};
}
inline item f32(float v) {
  return item{v};
}
inline item v3(float x, float y, float z) {
  return item{qz::vec3{x, y, z}};
}

// An image as the host hands it out from load_image (with a reference).
inline qzsdk::image_interface* hand_out_image(kavri::host& h, const std::string& path) {
  return h.make<kavri::image_object>(kavri::scene_of(h), path, 1, 1, 3)->hand_out();
}

// A polygon mesh made without the plug-in, as the last son of dad (the scene's root by default).
inline qzsdk::polygon_mesh_class* add_mesh(kavri::host& h, const std::string& name,
                                           kavri::shape_node* dad = nullptr) {
  kavri::scene& s = kavri::scene_of(h);
  kavri::shape_node& node = s.add_shape(kavri::scene::kind::mesh, -1, name, dad ? *dad : s.root());
  return qzsdk::as_polygon_mesh(node.self);
}

inline kavri::shape_node& node(kavri::host& h, qzsdk::shape_class* shape) {
  return kavri::scene_of(h).node_of(shape);
}

}  // namespace builder_test
