#pragma once
// The call gate: every operation of the stand-in host passes through it first.
//
//   if (!host.gate().check("scene_interface::get_attribute_stream", aux, kavri::by_key(key))) return nullptr;
//
// check() does three things:
// - counts calls whose trailing `aux` argument is not null (a protocol fault of the caller);
// - writes the call into a short journal (a ring of the last `capacity` calls) for the few rules that only
//   the order of calls shows;
// - applies the scripted faults: a fault names an operation (or none: every operation) and the n-th matching
//   call (counted from 1), optionally only calls with a given key or index, and either throws
//   (kavri::injected_fault, qzsdk::stream_error, kavri::user_cancel or kavri::foreign_fault) or asks the operation
//   to give null. check() returns false for "give null"; an operation that can never give null ignores that
//   answer.
//
// Operation names are "class::operation" as the SDK spells them. They must be string literals (or outlive the
// gate): the journal keeps the view, never a copy, so that a stream read costs no allocation.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qz/uuid.h"

namespace kavri {

// What a call is about, for faults that only hit calls with a given key or index.
struct call_detail {
  const qz::uuid_class* key = nullptr;
  std::optional<std::int64_t> index;
};

inline call_detail by_key(const qz::uuid_class& key) {
  call_detail d;
  d.key = &key;
  return d;
}
inline call_detail by_index(std::int64_t index) {
  call_detail d;
  d.index = index;
  return d;
}

enum class fault_action {
  throw_host_error,    // kavri::injected_fault
  throw_stream_error,  // qzsdk::stream_error, as a failing stream raises it
  throw_user_cancel,   // kavri::user_cancel
  throw_foreign,       // kavri::foreign_fault, which is no std::exception
  give_null,           // the operation answers null (only where it may)
};

struct fault {
  std::string operation;  // "class::operation"; empty: calls of every operation match
  int nth = 1;            // the first matching call that is hit (1 = the first)
  int times = 1;          // how many consecutive matching calls from there are hit (0 = all that follow)
  fault_action action = fault_action::throw_host_error;
  std::optional<qz::uuid_class> key;  // only calls with this key count
  std::optional<std::int64_t> index;  // only calls with this index count
  std::string text;                   // the exception's text (default: "injected fault in <operation>")
  // Filled by the gate.
  int matched = 0;                        // matching calls seen so far
  int fired = 0;                          // calls hit
  std::string_view hit_operation;         // the last call hit: its operation (a literal of the host)
  std::optional<std::int64_t> hit_index;  // and its index, when it has one
};

struct journal_entry {
  std::string_view operation;
  std::optional<std::int64_t> index;
};

class gate {
 public:
  explicit gate(std::size_t journal_capacity = 256);

  // See the top of this header. Throws when a fault says so; false when a fault says "give null". On the
  // common path a call only counts; the rest is out of line, so that the operations stay small.
  [[gnu::always_inline]] bool check(std::string_view operation, const void* aux, const call_detail& detail) {
    if (aux || watching_) [[unlikely]] return check_slowly(operation, aux, detail);
    ++calls_;
    return true;
  }
  [[gnu::always_inline]] bool check(std::string_view operation, const void* aux) {
    if (aux || watching_) [[unlikely]] return check_slowly(operation, aux, call_detail{});
    ++calls_;
    return true;
  }
  // The same for a call about an index, on the paths that run per element: the detail is made only when
  // the journal or a fault looks at it.
  [[gnu::always_inline]] bool check(std::string_view operation, const void* aux, std::int64_t index) {
    if (aux || watching_) [[unlikely]] return check_slowly(operation, aux, index);
    ++calls_;
    return true;
  }
  // Whether a call with this aux argument would only be counted: no aux to note, no journal, no fault. The
  // operations that run per element take their common case when it is, counting the call themselves.
  bool quiet(const void* aux) const { return !aux && !watching_; }
  void count() { ++calls_; }

  // Scripts a fault; returns its position for fired().
  std::size_t add_fault(fault f);
  void clear_faults() {
    faults_.clear();
    watching_ = capacity_ != 0;
  }
  const std::vector<fault>& faults() const { return faults_; }
  // How many calls the fault at `position` has hit.
  int fired(std::size_t position) const { return faults_.at(position).fired; }

  // The journal, oldest first.
  std::vector<journal_entry> journal() const;
  // The journal's operation names, oldest first, optionally only those starting with `prefix`.
  std::vector<std::string> journal_names(std::string_view prefix = {}) const;
  void clear_journal() { filled_ = 0, next_ = 0; }

  // Calls with a non-null aux argument: their count and the operations, in order.
  std::size_t aux_calls() const { return aux_operations_.size(); }
  const std::vector<std::string>& aux_operations() const { return aux_operations_; }
  std::uint64_t calls() const { return calls_; }

 private:
  void note_aux(std::string_view operation);
  bool watch(std::string_view operation, const call_detail& detail);
  [[gnu::noinline]] bool check_slowly(std::string_view operation, const void* aux, const call_detail& detail);
  [[gnu::noinline]] bool check_slowly(std::string_view operation, const void* aux, std::int64_t index);
  bool apply_faults(std::string_view operation, const call_detail& detail);

  struct ring_slot {
    std::string_view operation;
    std::int64_t index = 0;
    bool has_index = false;
  };
  std::vector<ring_slot> ring_;
  std::size_t capacity_ = 0;
  std::size_t next_ = 0;
  std::size_t filled_ = 0;
  bool watching_ = false;  // a journal or faults
  std::vector<fault> faults_;
  std::vector<std::string> aux_operations_;
  std::uint64_t calls_ = 0;
};

}  // namespace kavri
