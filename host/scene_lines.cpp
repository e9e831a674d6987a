/*
 * Reads and writes the vectors of a line's control point and hands out its skin. Each accessor
 * first passes its operation name and aux to check on the owner held by the point's skin, and
 * touches the field only once that returns, so a check that throws leaves the point as it was.
 */
#include "host/scene_lines.h"

#include "host/scene.h"

namespace kavri {

// The point has no owner pointer of its own, so skin.owner must be set before any accessor runs.
qz::vec3 line_point::get_position(void* aux) {
  skin.owner->check("control_point_class::get_position", aux);
  return position;
}
void line_point::set_position(const qz::vec3& v, void* aux) {
  skin.owner->check("control_point_class::set_position", aux);
  position = v;
}
qz::vec3 line_point::get_in_handle(void* aux) {
  skin.owner->check("control_point_class::get_in_handle", aux);
  return in_handle;
}
void line_point::set_in_handle(const qz::vec3& v, void* aux) {
  skin.owner->check("control_point_class::set_in_handle", aux);
  in_handle = v;
}
qz::vec3 line_point::get_out_handle(void* aux) {
  skin.owner->check("control_point_class::get_out_handle", aux);
  return out_handle;
}
void line_point::set_out_handle(const qz::vec3& v, void* aux) {
  skin.owner->check("control_point_class::set_out_handle", aux);
  out_handle = v;
}
qz::vec3 line_point::get_vector_4(void* aux) {
  skin.owner->check("control_point_class::get_vector_4", aux);
  return vector_4;
}
void line_point::set_vector_4(const qz::vec3& v, void* aux) {
  skin.owner->check("control_point_class::set_vector_4", aux);
  vector_4 = v;
}
qz::vec3 line_point::get_vector_5(void* aux) {
  skin.owner->check("control_point_class::get_vector_5", aux);
  return vector_5;
}
void line_point::set_vector_5(const qz::vec3& v, void* aux) {
  skin.owner->check("control_point_class::set_vector_5", aux);
  vector_5 = v;
}
// The result points at the member inside this point, so it lives exactly as long as the point and
// is not the caller's to delete.
qzsdk::skin_class* line_point::get_skin(void* aux) {
  skin.owner->check("control_point_class::get_skin", aux);
  return &skin;
}

}  // namespace kavri
