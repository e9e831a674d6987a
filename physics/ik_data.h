#pragma once
// The IK plug-in's records of one chain: an empty record on the root part (ik_root_uuid, label ":IK Root"), an
// empty record on the end part (ik_uuid, label ":IK End") and the data record on the IK bone's part (ik_uuid,
// label "(" + end name + ")" and "Hold" when inactive): int32 0; int32 (mode << 1) | active; int32 iterations,
// written where the new stream stands. Links: end -> root under ik_root_uuid, target -> end under ik_uuid.
#include <cstddef>
#include <cstdint>
#include <new>

#include "qz/uuid.h"
#include "qzsdk/shape.h"

// A small array that owns the buffer handed to it in begin (allocated with new[]).
template <class T>
struct Array {
  T* begin = nullptr;
  T* end = nullptr;

  Array() = default;
  Array(const Array&) = delete;
  Array& operator=(const Array&) = delete;
  ~Array() { delete[] begin; }

  void _init(std::size_t n) {
    if (!begin) throw std::bad_alloc();
    end = begin + n;
  }
  std::size_t size() const { return static_cast<std::size_t>(end - begin); }
};

// The shapes linked from shape under key, in the host's order (borrowed): counted first, then fetched.
void fetch_related_shapes(qzsdk::shape_class& shape, const qz::uuid_class& key, Array<qzsdk::shape_class*>& out);
// Removes every shape linked to the shape under the key, as fetched into an Array.
void remove_every_link(qzsdk::shape_class& shape, const qz::uuid_class& key);

namespace EX_IK {

class ik_data_class {
 public:
  qzsdk::shape_class* root = nullptr;    // the part of the chain's last link
  qzsdk::shape_class* end = nullptr;     // the part that is to reach the goal
  qzsdk::shape_class* target = nullptr;  // the IK bone's part, which carries the data record
  bool exists = false;
  bool active = false;
  std::int32_t iterations = 50;
  std::int32_t mode = 0;
  bool created = false;

  // Checks the chain (three joint parts, iterations above 0) and writes its records and links. False also when
  // a host call fails once a record's stream exists (what was made stays).
  bool create();
  // Writes the data record on target and links it to end; false as create.
  bool regist();
  // Takes the chain's records and links away when exists is set; clears created.
  bool remove();

  // A chain already created is removed and made again with the new shape; iterations and active are written
  // again.
  void set_root(qzsdk::shape_class* shape);
  void set_end(qzsdk::shape_class* shape);
  void set_target(qzsdk::shape_class* shape);
  void set_iterations(std::int32_t value);
  void set_active(bool value);

 private:
  void replace_shape(qzsdk::shape_class*& field, qzsdk::shape_class* shape);
};

}  // namespace EX_IK
