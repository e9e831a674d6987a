/*
 * Reads, writes and moves the characteristic positions of one host shape. A caller picks the shape
 * with set_shape, then a point with set_index where the shape has points, and only then reads or
 * writes. held_kind classifies the held shape afresh for every access, and get_local and write
 * both switch on its answer, so the two must agree on how many positions a kind has and in which
 * order. For world space, get applies ltow after reading and set applies wtol before writing.
 */
#include "plugin/shape_position.h"

#include <exception>

#include "qzsdk/joint.h"
#include "qzsdk/scene_interface.h"
#include "qzsdk/unknown_interface.h"

namespace {

using qzsdk::ref_ptr;

// On hosts below this version a bone position is written without the update bracket, whatever the
// caller asked for.
constexpr int update_bracket_version = 463085;

// Indexed directly by the host's shape type, so the order is fixed and the table must reach
// shape_type::m_image, the bound that get_type_name tests.
const char* const shape_type_names[] = {"sentinel", "dxf",     "part",      "light",       "line",   "sphere",
                                        "disk",     "polygon", "m_surface", "proxy_shape", "m_image"};

// Part types 0 to 16, then 100 to 105 at index type - 83.
const char* const part_type_names[] = {"part",         "surface",      "rotator",        "slider", "scale",
                                       "uniscale",     "light_joint",  "path",           "morph",  "custom",
                                       "ball",         "camera",       "sound",          "switch", "path_rep.",
                                       "sur._rep.",    "bone",         "m_sur._part",    "link",   "m_image_part",
                                       "m_shape_part", "m_shape_part", "local_axis_part"};
constexpr int part_type_name_count = sizeof(part_type_names) / sizeof(part_type_names[0]);

// The types whose points point_index can address; find_in_sons counts their points and descends
// into every other type.
bool is_point_shape(int type) {
  return type == qzsdk::shape_type::line || type == qzsdk::shape_type::polygon;
}

// A skin without binds counts as no skin, so callers fall back to the shape's own matrix.
bool has_binds(qzsdk::skin_class* skin) {
  return skin && skin->get_number_of_binds() > 0;
}

// The skin matrix when the skin has binds, else the shape's local-to-world matrix.
qzsdk::mat4 skin_or_local_to_world(qzsdk::shape_class* shape) {
  qzsdk::skin_class* skin = shape->get_skin();
  if (has_binds(skin)) return skin->get_skin_matrix();
  return shape->get_local_to_world_matrix();
}

// Must choose between skin and shape exactly as skin_or_local_to_world does, or the two matrices
// would no longer undo each other.
qzsdk::mat4 skin_or_world_to_local(qzsdk::shape_class* shape) {
  qzsdk::skin_class* skin = shape->get_skin();
  if (has_binds(skin)) return skin->get_skin_matrix().inverse();
  return shape->get_world_to_local_matrix();
}

// Runs fn on the camera of a camera part: the scene's camera selection is saved, the part selected, and the
// saved selection restored afterwards, also when fn throws. False when the shape's host gives no scene.
template <class Fn>
bool with_camera(qzsdk::shape_class* shape, Fn fn) {
  ref_ptr<qzsdk::kavri_interface> host(shape->get_kavri_interface());
  if (!host) return false;
  ref_ptr<qzsdk::scene_interface> scene(host->get_scene());
  if (!scene) return false;
  const qzsdk::camera_selection saved = scene->get_camera_selection();
  try {
    shape->get_part()->select_as_camera();
    fn(scene->get_camera());
  } catch (...) {
    scene->set_camera_selection(saved);
    throw;
  }
  scene->set_camera_selection(saved);
  return true;
}

}  // namespace

// Drops the old shape and files the new one in one of two places. A plain or surface part becomes
// held_part and has no readable position until set_index finds a point below it; any other shape,
// joint and camera parts included, becomes held_shape. A mesh or line needs set_index next,
// because point_index is left as it was. Null only clears the cursor.
bool shape_position_class::set_shape(qzsdk::shape_class* shape) {
  held_part = nullptr;
  held_shape = nullptr;
  flat_index = -1;
  if (!shape) return false;
  qzsdk::part_class* part = shape->get_type() == qzsdk::shape_type::part ? shape->get_part() : nullptr;
  const int type = part ? part->get_part_type() : -1;
  if (part && (type == qzsdk::part_type::plain || type == qzsdk::part_type::surface)) {
    held_part = shape;
  } else {
    held_shape = shape;
  }
  return false;
}

// For a held part the index runs over the points of all lines and meshes below it. For a held line
// or mesh it is a plain point index, and one out of range sets point_index to -1. Other shapes
// have no points, so the index is ignored and the call succeeds.
bool shape_position_class::set_index(std::int32_t index) {
  if (held_part) {
    // Keeps the caller's running index, since the search counts point_index down to an index
    // within one son.
    flat_index = index;
    point_index = index;
    return get_substance_shape(held_part);
  }
  if (!held_shape) return true;
  if (!is_point_shape(held_shape->get_type())) return false;
  if (index >= 0 && index < held_shape->get_number_of_control_points()) {
    point_index = index;
    return false;
  }
  point_index = -1;
  return true;
}

// Walks the sons depth first, using up point_index as it passes points. With sons of 4 and 6
// points, index 7 passes the first (7 - 4 = 3) and stops at the second with point_index 3. When
// nothing is found, point_index is left reduced by the points passed.
bool shape_position_class::find_in_sons(qzsdk::shape_class* shape) {
  qzsdk::shape_class* end = shape->get_son_end();
  for (qzsdk::shape_class* son = shape->get_first_son(); son && son != end; son = son->get_next_brother()) {
    if (is_point_shape(son->get_type())) {
      const std::int32_t count = son->get_number_of_control_points();
      if (point_index < count) {
        held_shape = son;
        return true;
      }
      // The remainder lives in the member, so points counted inside a nested part also count for
      // the brothers that follow it.
      point_index -= count;
    } else if (find_in_sons(son)) {
      return true;
    }
  }
  return false;
}

// Expects the running index in point_index. held_shape is cleared first, so a failed search leaves
// no shape from an earlier one behind.
bool shape_position_class::get_substance_shape(qzsdk::shape_class* part) {
  held_shape = nullptr;
  if (!part || point_index < 0) return true;
  return !find_in_sons(part);
}

// A line or mesh whose point_index is out of range is reported as none, which lets get_local and
// write use the index without testing it again.
shape_position_class::kind shape_position_class::held_kind() {
  if (!held_shape) return kind::none;
  switch (held_shape->get_type()) {
    case qzsdk::shape_type::polygon:
    case qzsdk::shape_type::line: {
      const bool in_range = point_index >= 0 && point_index < held_shape->get_number_of_control_points();
      if (!in_range) return kind::none;
      return held_shape->get_type() == qzsdk::shape_type::polygon ? kind::mesh_point : kind::line_point;
    }
    case qzsdk::shape_type::disk:
      return kind::disk;
    case qzsdk::shape_type::sphere:
      return kind::sphere;
    case qzsdk::shape_type::light:
      return kind::light;
    case qzsdk::shape_type::part:
      break;
    default:
      return kind::none;
  }
  // The first test that answers yes decides, so the order matters for a shape that would pass
  // several. A camera part is recognised only after all the joint tests have failed.
  if (held_shape->is_ball_joint()) return kind::ball;
  if (held_shape->get_shape_scene()->is_bone_joint(held_shape)) return kind::bone;
  if (held_shape->is_joint_kind_1()) return kind::kind_1;
  if (held_shape->is_joint_kind_3()) return kind::kind_3;
  if (held_shape->is_joint_kind_4()) return kind::kind_4;
  if (held_shape->is_joint_kind_2()) return kind::kind_2;
  qzsdk::part_class* part = held_shape->get_part();
  if (part && part->get_part_type() == qzsdk::part_type::camera) return kind::camera;
  return kind::none;
}

// Call it only for the four joint kinds: the default branch treats anything else as kind 4.
qzsdk::joint_kind_interface* shape_position_class::joint_kind_of(qzsdk::shape_class* s, kind k) {
  switch (k) {
    case kind::kind_1:
      return s->get_joint_kind_1_interface();
    case kind::kind_2:
      return s->get_joint_kind_2_interface();
    case kind::kind_3:
      return s->get_joint_kind_3_interface();
    default:
      return s->get_joint_kind_4_interface();
  }
}

// Gives the skin of the indexed point itself, from the vertex for a mesh and from the control
// point for a line. Null when there is no such point or the shape is of another type.
qzsdk::skin_class* shape_position_class::point_skin() {
  if (!held_shape || point_index < 0 || point_index >= held_shape->get_number_of_control_points()) {
    return nullptr;
  }
  switch (held_shape->get_type()) {
    case qzsdk::shape_type::polygon:
      return static_cast<qzsdk::polygon_mesh_class*>(held_shape)->get_vertex(point_index)->get_skin();
    case qzsdk::shape_type::line:
      return held_shape->get_control_point(point_index)->get_skin();
    default:
      return nullptr;
  }
}

// Empties positions before anything can fail, so a result of true also means an empty list.
bool shape_position_class::get_local() {
  positions.clear();
  const kind k = held_kind();
  qzsdk::shape_class* s = held_shape;
  switch (k) {
    case kind::none:
      return true;
    case kind::mesh_point:
      positions.push_back(static_cast<qzsdk::polygon_mesh_class*>(s)->get_vertex(point_index)->get_position());
      return false;
    case kind::line_point: {
      qzsdk::control_point_class* cp = s->get_control_point(point_index);
      // The handles and both vectors follow the position in the order in which write hands them
      // back to the setters.
      positions = {cp->get_position(), cp->get_in_handle(), cp->get_out_handle(), cp->get_vector_4(),
                   cp->get_vector_5()};
      return false;
    }
    case kind::disk:
      positions.push_back(static_cast<qzsdk::disk_class*>(s)->get_center());
      return false;
    case kind::sphere:
      positions.push_back(static_cast<qzsdk::sphere_class*>(s)->get_center());
      return false;
    case kind::light:
      positions.push_back(static_cast<qzsdk::light_class*>(s)->get_position());
      return false;
    case kind::ball: {
      ref_ptr<qzsdk::ball_joint_interface> joint(s->get_ball_joint());
      positions.push_back(joint->get_position());
      return false;
    }
    case kind::bone: {
      ref_ptr<qzsdk::bone_joint_interface> joint(s->get_shape_scene()->get_bone_joint(s));
      positions.push_back(joint->get_position());
      return false;
    }
    case kind::kind_1:
    case kind::kind_2:
    case kind::kind_3:
    case kind::kind_4: {
      ref_ptr<qzsdk::joint_kind_interface> joint(joint_kind_of(s, k));
      const qz::vec3 p = joint->get_position();
      positions.push_back(p);
      if (k == kind::kind_4) return false;
      const qz::vec3 v = joint->get_vector();
      // With p = (1,0,0) and v = (4,0,0), kind 1 gives (3,0,0) as its second entry, kind 3 gives
      // (5,0,0) and kind 2 gives v itself.
      if (k == kind::kind_1) positions.push_back({p.x + 0.5f * v.x, p.y + 0.5f * v.y, p.z + 0.5f * v.z});
      if (k == kind::kind_3) positions.push_back(p + v);
      if (k == kind::kind_2) positions.push_back(v);
      return false;
    }
    case kind::camera: {
      const bool done = with_camera(s, [&](qzsdk::camera_class* camera) {
        positions = {camera->get_camera_vector_1(), camera->get_camera_vector_2()};
      });
      return !done;
    }
  }
  return true;
}

// Reads in local space first, then converts in place when in_world is set.
bool shape_position_class::get() {
  if (get_local()) return true;
  if (!in_world) return false;
  const qzsdk::mat4 m = ltow();
  // The position read from the bone joint is replaced: the fourth row of the shape's
  // transformation is multiplied, as a row vector, by m. A row of (1,2,3,1) and an m that is the
  // identity except for a fourth row of (10,0,0,1) give (11,2,3).
  if (held_kind() == kind::bone) {
    const qzsdk::mat4 t = held_shape->get_transformation();
    qz::vec3 p;
    float* out[3] = {&p.x, &p.y, &p.z};
    for (int j = 0; j < 3; ++j) {
      *out[j] = t[3][0] * m[0][j] + t[3][1] * m[1][j] + t[3][2] * m[2][j] + t[3][3] * m[3][j];
    }
    positions = {p};
    return false;
  }
  for (qz::vec3& p : positions) p = m.transform_point(p);
  return false;
}

// Without a held shape this falls back to the held part's matrix, and to the identity when nothing
// is held.
qzsdk::mat4 shape_position_class::ltow() {
  if (!held_shape) return held_part ? skin_or_local_to_world(held_part) : qzsdk::mat4::identity();
  // A point bound by its own skin goes by that skin's matrix, ahead of the skin or matrix of the
  // whole shape.
  if (qzsdk::skin_class* skin = point_skin(); has_binds(skin)) return skin->get_skin_matrix();
  if (held_shape->get_type() == qzsdk::shape_type::part && held_shape->is_ball_joint()) {
    // A ball joint's transformation, with the part matrix taken out, goes in front of the usual
    // matrix.
    const qzsdk::mat4 own = held_shape->get_part()->get_part_matrix().inverse() * held_shape->get_transformation();
    return own * skin_or_local_to_world(held_shape);
  }
  return skin_or_local_to_world(held_shape);
}

qzsdk::mat4 shape_position_class::wtol() {
  if (!held_shape) return held_part ? skin_or_world_to_local(held_part) : qzsdk::mat4::identity();
  if (qzsdk::skin_class* skin = point_skin(); has_binds(skin)) return skin->get_skin_matrix().inverse();
  // A ball joint's ltow holds an extra factor that the host's world-to-local matrix does not know
  // of, so the inverse is taken of ltow itself. Bone joints go the same way.
  if (held_shape->get_type() == qzsdk::shape_type::part &&
      (held_shape->is_ball_joint() || held_shape->get_shape_scene()->is_bone_joint(held_shape))) {
    return ltow().inverse();
  }
  return skin_or_world_to_local(held_shape);
}

bool shape_position_class::set(bool update) {
  return in_world ? set_world(wtol(), update) : set_local(update);
}

bool shape_position_class::set_local(bool update) {
  return write(positions, update);
}

// Converts into a separate list, so positions still holds the caller's values after the write. The
// caller chooses the matrix; in_world is not looked at here.
bool shape_position_class::set_world(const qzsdk::mat4& matrix, bool update) {
  std::vector<qz::vec3> local;
  local.reserve(positions.size());
  for (const qz::vec3& p : positions) local.push_back(matrix.transform_point(p));
  return write(local, update);
}

bool shape_position_class::write(const std::vector<qz::vec3>& values, bool update) {
  const kind k = held_kind();
  std::size_t required = 1;
  switch (k) {
    case kind::none:
      return true;
    case kind::line_point:
      required = 5;
      break;
    case kind::kind_1:
    case kind::kind_2:
    case kind::kind_3:
    case kind::camera:
      required = 2;
      break;
    case kind::kind_4:
      if (values.size() == 2) required = 2;
      break;
    default:
      break;
  }
  // Tested before any setter runs: a line point given three values instead of five changes nothing
  // and returns true.
  if (values.size() != required) return true;

  qzsdk::shape_class* s = held_shape;
  // A line point reached through a held part opens the update on that part; in every other case
  // the written shape itself is used.
  qzsdk::shape_class* bracket_shape = (k == kind::line_point && held_part) ? held_part : s;
  if (k == kind::bone && s->get_shape_scene()->get_host_version() < update_bracket_version) update = false;
  // The setters write; true when nothing could be written (a camera part whose host gives no scene).
  auto put = [&]() -> bool {
    switch (k) {
      case kind::none:
        return true;
      case kind::mesh_point:
        static_cast<qzsdk::polygon_mesh_class*>(s)->get_vertex(point_index)->set_position(values[0]);
        break;
      case kind::line_point: {
        qzsdk::control_point_class* cp = s->get_control_point(point_index);
        cp->set_position(values[0]);
        cp->set_in_handle(values[1]);
        cp->set_out_handle(values[2]);
        cp->set_vector_4(values[3]);
        cp->set_vector_5(values[4]);
        break;
      }
      case kind::disk:
        static_cast<qzsdk::disk_class*>(s)->set_center(values[0]);
        break;
      case kind::sphere:
        static_cast<qzsdk::sphere_class*>(s)->set_center(values[0]);
        break;
      case kind::light:
        static_cast<qzsdk::light_class*>(s)->set_position(values[0]);
        break;
      case kind::ball: {
        ref_ptr<qzsdk::ball_joint_interface> joint(s->get_ball_joint());
        joint->set_position(values[0]);
        break;
      }
      case kind::bone: {
        ref_ptr<qzsdk::bone_joint_interface> joint(s->get_shape_scene()->get_bone_joint(s));
        joint->set_position(values[0]);
        break;
      }
      case kind::kind_1:
      case kind::kind_2:
      case kind::kind_3:
      case kind::kind_4: {
        ref_ptr<qzsdk::joint_kind_interface> joint(joint_kind_of(s, k));
        joint->set_position(values[0]);
        // Undoes the reading in get_local. For kind 1, entries (1,0,0) and (3,0,0) give v =
        // (4,0,0); moving only the first to (2,0,0) gives v = (2,0,0), while moving both alike
        // keeps v.
        if (k == kind::kind_1) joint->set_vector((values[1] - values[0]) * 2.0f);
        if (k == kind::kind_3) joint->set_vector(values[1] - values[0]);
        if (k == kind::kind_2) joint->set_vector(values[1]);
        break;
      }
      case kind::camera: {
        const bool done = with_camera(s, [&](qzsdk::camera_class* camera) {
          camera->set_camera_vector_1(values[0]);
          camera->set_camera_vector_2(values[1]);
        });
        if (!done) return true;
        break;
      }
    }
    return false;
  };
  if (!update) return put();
  ref_ptr<qzsdk::update_interface> bracket(bracket_shape->begin_update());
  bool nothing = false;
  try {
    // The result is kept rather than returned, so the bracket is also closed when nothing could be
    // written.
    nothing = put();
  } catch (...) {
    // The bracket closes on every path; a failure to close it must not hide the setter's own.
    try {
      if (bracket) bracket->end_update();
    } catch (...) {
    }
    throw;
  }
  // Stays outside the try block: if this call threw inside it, the handler would call end_update a
  // second time.
  if (bracket) bracket->end_update();
  return nothing;
}

// Only positions[0] counts, as the wanted place. It is copied first because get_local overwrites
// the list. With a target of (5,0,0) and a current position of (2,0,0) the shape is moved by
// (3,0,0), and the final read leaves its new positions in the list.
bool shape_position_class::move_local() {
  if (in_world || positions.empty()) return true;
  const qz::vec3 target = positions[0];
  if (get_local()) return true;
  // With a held part the whole part moves, not just the line or mesh that owns the indexed point.
  qzsdk::shape_class* moved = held_part ? held_part : held_shape;
  moved->transform(qzsdk::mat4::translation(target - positions[0]));
  return get_local();
}

// matrix takes the wanted world position to local space, where the distance to the current local
// position is measured. The closing get leaves world positions in the list again.
bool shape_position_class::move_world(const qzsdk::mat4& matrix) {
  if (!in_world || positions.empty()) return true;
  const qz::vec3 target = matrix.transform_point(positions[0]);
  if (get_local()) return true;
  qzsdk::shape_class* moved = held_part ? held_part : held_shape;
  moved->transform(qzsdk::mat4::translation(target - positions[0]));
  return get();
}

// Choosing by in_world meets the space check that each of the two moves makes.
bool shape_position_class::mov() {
  return in_world ? move_world(wtol()) : move_local();
}

// Looks at direct sons only and returns the first bone joint, or null. The cursor's own state is
// neither used nor changed.
qzsdk::shape_class* shape_position_class::get_son_bone(qzsdk::shape_class* shape) {
  if (!shape) return nullptr;
  qzsdk::scene_interface* scene = shape->get_shape_scene();
  qzsdk::shape_class* end = shape->get_son_end();
  for (qzsdk::shape_class* son = shape->get_first_son(); son && son != end; son = son->get_next_brother()) {
    if (scene->is_bone_joint(son)) return son;
  }
  return nullptr;
}

// Names the held part in preference to the point shape found below it. An unknown type gives an
// empty text, never null.
const char* shape_position_class::get_type_name() {
  qzsdk::shape_class* s = held_part ? held_part : held_shape;
  if (!s) return "";
  const int type = s->get_type();
  if (type != qzsdk::shape_type::part && type >= 0 && type <= qzsdk::shape_type::m_image) {
    return shape_type_names[type];
  }
  qzsdk::part_class* part = s->get_part();
  const int t = part ? part->get_part_type() : type;
  // Closes the gap in the part type numbers: 100 becomes 17, the entry after "bone", and 105
  // becomes 22, the last one. 106 becomes 23 and falls outside the table.
  const int index = t < 100 ? t : t - 83;
  if (index < 0 || index >= part_type_name_count) return "";
  return part_type_names[index];
}
