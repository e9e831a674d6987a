#pragma once
// A cursor over the characteristic positions of one host shape: the points of a polygon mesh or line, the
// centre of a disk, sphere or light, a joint's position and the points that describe its axis or travel, the
// two vectors of a camera. It reads them into `positions` (local or world space), writes an edited list back,
// moves a whole shape so that its first position lands on a wanted point, and names a shape's type.
//
// Operations that can fail return true when nothing could be done and false on success.
//
// Choices where the host's meaning is unknown: a joint of kind 1 reads p and p + 0.5 v and writes
// v = 2 (second - first), so that an unchanged read-write round trip keeps v; a joint of kind 4 reads p alone
// and takes one or two positions for a write (only the first is used).
#include <cstdint>
#include <vector>

#include "qz/vec.h"
#include "qzsdk/mat4.h"
#include "qzsdk/shape.h"

class shape_position_class {
 public:
  std::vector<qz::vec3> positions;
  // A plain or surface part whose points are addressed through one running index over its sons (borrowed).
  qzsdk::shape_class* held_part = nullptr;
  // The shape whose positions are read and written (borrowed).
  qzsdk::shape_class* held_shape = nullptr;
  std::int32_t flat_index = -1;
  std::int32_t point_index = -1;
  bool in_world = false;

  bool set_shape(qzsdk::shape_class* shape);
  bool set_index(std::int32_t index);
  bool get_substance_shape(qzsdk::shape_class* part);
  bool get_local();
  bool get();
  qzsdk::mat4 ltow();
  qzsdk::mat4 wtol();
  bool set(bool update);
  bool set_local(bool update);
  bool set_world(const qzsdk::mat4& matrix, bool update);
  bool move_local();
  bool move_world(const qzsdk::mat4& matrix);
  bool mov();
  qzsdk::shape_class* get_son_bone(qzsdk::shape_class* shape);
  const char* get_type_name();

 private:
  enum class kind {
    none,
    mesh_point,
    line_point,
    disk,
    sphere,
    light,
    ball,
    bone,
    kind_1,
    kind_2,
    kind_3,
    kind_4,
    camera
  };
  kind held_kind();
  // The joint of a shape of one of the four joint kinds, with the reference its getter gives.
  static qzsdk::joint_kind_interface* joint_kind_of(qzsdk::shape_class* s, kind k);
  bool write(const std::vector<qz::vec3>& values, bool update);
  bool find_in_sons(qzsdk::shape_class* shape);
  qzsdk::skin_class* point_skin();
};
