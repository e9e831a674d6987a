#pragma once
// The views of a polygon mesh's points, faces and binds handed to the plug-in; the geometry itself is in
// mesh_storage.h (see scene.h for how long a view stays valid).
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "host/gate.h"
#include "host/mesh_storage.h"
#include "qz/vec.h"
#include "qzsdk/mat4.h"
#include "qzsdk/shape.h"

namespace kavri {

class scene;
class mesh_shape;
class view_pool;

// A view asked for on one mesh and used after another was turned to may name no element of it.
[[noreturn]] void lapsed_view(std::string_view operation);

// The mesh whose views are in hand; every view refers to the one context of its pool, so that turning to
// another mesh rewrites no view and a call chases no pointers through the mesh and the scene.
struct view_context {
  mesh_shape* mesh = nullptr;
  scene* owner = nullptr;
  kavri::gate* gate = nullptr;
  mesh_data* data = nullptr;
  view_pool* pool = nullptr;
};

// A point of a mesh and its skin, one object for both.
class vertex_view final : public qzsdk::vertex_class, public qzsdk::skin_class {
 public:
  QZSDK_DELETING_DESTRUCTOR;
  const view_context* context = nullptr;
  std::size_t point = 0;

  QZSDK_VALUE_OVERRIDE(qz::vec3, get_position);
  void set_position(const qz::vec3& position, void* aux = nullptr) override;
  qzsdk::skin_class* get_skin(void* aux = nullptr) override;
  void append_bind(void* aux = nullptr) override;
  qzsdk::skin_bind_class* get_bind(int index, void* aux = nullptr) override;
  int get_number_of_binds(void* aux = nullptr) override;
  QZSDK_VALUE_OVERRIDE(qzsdk::mat4, get_skin_matrix);

 private:
  mesh_data& data(std::string_view operation) {
    mesh_data& d = *context->data;
    if (point >= d.point_count()) [[unlikely]] lapsed_view(operation);
    return d;
  }
  [[gnu::noinline]] void append_bind_checked(void* aux);
  [[gnu::noinline]] qzsdk::skin_bind_class* get_bind_checked(int index, void* aux);
};

class face_view final : public qzsdk::face_class {
 public:
  QZSDK_DELETING_DESTRUCTOR;
  const view_context* context = nullptr;
  std::size_t face = 0;

  void get_point_indices(int out[3], void* aux = nullptr) override;
  void set_uv(int layer, int corner, const qz::vec2& uv, void* aux = nullptr) override;

 private:
  mesh_data& data(std::string_view operation) {
    mesh_data& d = *context->data;
    if (face >= d.face_count()) [[unlikely]] lapsed_view(operation);
    return d;
  }
  [[gnu::noinline]] void set_uv_checked(int layer, int corner, const qz::vec2& uv, void* aux);
};

class bind_view final : public qzsdk::skin_bind_class {
 public:
  QZSDK_DELETING_DESTRUCTOR;
  const view_context* context = nullptr;
  std::uint32_t point = 0, slot = 0;  // point indices are ints, and so are slots

  void set_bone(qzsdk::shape_class* joint, void* aux = nullptr) override;
  void set_weight(float weight, void* aux = nullptr) override;

 private:
  bind_record& record() {
    mesh_data& d = *context->data;
    if (slot >= d.binds.count(point)) [[unlikely]] lapsed_view("skin_bind_class");
    return d.bind(point, slot);
  }
  [[gnu::noinline]] void set_bone_checked(qzsdk::shape_class* joint, void* aux);
  static void weigh(bind_record& b, float weight);
};

// Views by element, made once and kept: the view of element i is always the same object, whichever mesh
// is in hand, so asking for a view writes nothing.
template <class View>
class view_array {
 public:
  static constexpr std::size_t chunk_size = 1024;
  View& at(std::size_t i, const view_context& context) {
    const std::size_t k = i / chunk_size;
    if (k >= chunks_.size() || !chunks_[k]) make(k, context);
    return chunks_[k][i % chunk_size];
  }
  // The view when it is made already, else null.
  View* find(std::size_t i) const {
    const std::size_t k = i / chunk_size;
    return k < chunks_.size() && chunks_[k] ? &chunks_[k][i % chunk_size] : nullptr;
  }

 private:
  void make(std::size_t k, const view_context& context);
  std::vector<std::unique_ptr<View[]>> chunks_;  // made as they are asked for
};

// The views of one mesh at a time.
class view_pool {
 public:
  static constexpr std::size_t binds_in_array = 4;  // slots beyond have views made on demand

  // The mesh in hand and a view made already: a few instructions; anything else the slow way.
  vertex_view* vertex(mesh_shape& mesh, std::size_t point) {
    if (&mesh == context_.mesh) [[likely]]
      if (vertex_view* v = vertices_.find(point)) [[likely]] return v;
    return vertex_slowly(mesh, point);
  }
  face_view* face(mesh_shape& mesh, std::size_t face) {
    if (&mesh == context_.mesh) [[likely]]
      if (face_view* f = faces_.find(face)) [[likely]] return f;
    return face_slowly(mesh, face);
  }
  bind_view* bind(mesh_shape& mesh, std::size_t point, std::size_t slot) {
    if (&mesh == context_.mesh && slot < binds_in_array) [[likely]]
      if (bind_view* b = binds_.find(point * binds_in_array + slot)) [[likely]] return b;
    return bind_slowly(mesh, point, slot);
  }

 private:
  void turn_to(mesh_shape& mesh) {
    if (&mesh != context_.mesh) switch_to(mesh);
  }
  void switch_to(mesh_shape& mesh);
  [[gnu::noinline]] vertex_view* vertex_slowly(mesh_shape& mesh, std::size_t point);
  [[gnu::noinline]] face_view* face_slowly(mesh_shape& mesh, std::size_t face);
  [[gnu::noinline]] bind_view* bind_slowly(mesh_shape& mesh, std::size_t point, std::size_t slot);

  view_context context_;
  view_array<vertex_view> vertices_;
  view_array<face_view> faces_;
  view_array<bind_view> binds_;
  std::map<std::pair<std::size_t, std::size_t>, std::unique_ptr<bind_view>> extra_binds_;  // of the mesh in hand
};

}  // namespace kavri
