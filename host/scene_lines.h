/*
 * Holds a line as a run of control points and a closed flag, each point carrying its vectors and
 * its own skin by value.
 */
#pragma once
// The control points of lines.
#include <deque>

#include "host/scene_skins.h"
#include "qz/vec.h"
#include "qzsdk/shape.h"

namespace kavri {

struct line_point final : qzsdk::control_point_class {
  QZSDK_DELETING_DESTRUCTOR;
  qz::vec3 position, in_handle, out_handle, vector_4, vector_5;
  skin_data skin;

  QZSDK_VALUE_OVERRIDE(qz::vec3, get_position);
  void set_position(const qz::vec3& v, void* aux = nullptr) override;
  QZSDK_VALUE_OVERRIDE(qz::vec3, get_in_handle);
  void set_in_handle(const qz::vec3& v, void* aux = nullptr) override;
  QZSDK_VALUE_OVERRIDE(qz::vec3, get_out_handle);
  void set_out_handle(const qz::vec3& v, void* aux = nullptr) override;
  QZSDK_VALUE_OVERRIDE(qz::vec3, get_vector_4);
  void set_vector_4(const qz::vec3& v, void* aux = nullptr) override;
  QZSDK_VALUE_OVERRIDE(qz::vec3, get_vector_5);
  void set_vector_5(const qz::vec3& v, void* aux = nullptr) override;
  qzsdk::skin_class* get_skin(void* aux = nullptr) override;
};

struct line_data {
  // A deque keeps existing points at their addresses when one is added at either end, so pointers
  // to a point or its skin survive; inserting in the middle would break them.
  std::deque<line_point> points;
  bool closed = false;
};

}  // namespace kavri
