/*
 * Counts the calls reported to it, journals the latest ones in a fixed-size ring and applies
 * scripted faults to them. A call passes from check_slowly to watch, which writes the journal
 * before apply_faults runs, so a call that ends in a throw is still recorded. A false result means
 * a give_null fault fired.
 */
#include "host/gate.h"

#include "host/errors.h"
#include "qzsdk/stream_interface.h"

namespace kavri {

gate::gate(std::size_t journal_capacity)
    : ring_(journal_capacity), capacity_(journal_capacity), watching_(journal_capacity != 0) {}

// An empty operation matches calls of every name, hence the generic default text. Setting
// watching_ makes check_slowly reach the faults even when the journal capacity is 0.
std::size_t gate::add_fault(fault f) {
  if (f.text.empty()) f.text = "injected fault in " + (f.operation.empty() ? std::string("a call") : f.operation);
  faults_.push_back(std::move(f));
  watching_ = true;
  return faults_.size() - 1;
}

void gate::note_aux(std::string_view operation) {
  aux_operations_.emplace_back(operation);
}

bool gate::watch(std::string_view operation, const call_detail& detail) {
  if (capacity_) {
    // Field by field: copying the optional whole right after the caller built it stalls the store buffer.
    ring_slot& slot = ring_[next_];
    slot.operation = operation;
    slot.has_index = detail.index.has_value();
    slot.index = slot.has_index ? *detail.index : 0;
    // Wraps to the oldest slot once the ring is full.
    next_ = next_ + 1 == capacity_ ? 0 : next_ + 1;
    if (filled_ < capacity_) ++filled_;
  }
  return faults_.empty() ? true : apply_faults(operation, detail);
}

bool gate::check_slowly(std::string_view operation, const void* aux, const call_detail& detail) {
  ++calls_;
  if (aux) note_aux(operation);
  return watching_ ? watch(operation, detail) : true;
}

bool gate::check_slowly(std::string_view operation, const void* aux, std::int64_t index) {
  return check_slowly(operation, aux, by_index(index));
}

bool gate::apply_faults(std::string_view operation, const call_detail& detail) {
  bool proceed = true;
  for (fault& f : faults_) {
    if (!f.operation.empty() && f.operation != operation) continue;
    if (f.key && (!detail.key || *detail.key != *f.key)) continue;
    // A fault with an index passes over calls that carry none.
    if (f.index && detail.index != f.index) continue;
    // Matches are counted even outside the firing window: nth 2 with times 3 fires on matches 2, 3
    // and 4, and times 0 keeps firing from nth on.
    const int n = ++f.matched;
    if (n < f.nth || (f.times > 0 && n >= f.nth + f.times)) continue;
    ++f.fired;
    f.hit_operation = operation;
    f.hit_index = detail.index;
    switch (f.action) {
      case fault_action::throw_host_error:
        throw injected_fault(f.text);
      case fault_action::throw_stream_error:
        throw qzsdk::stream_error(f.text);
      case fault_action::throw_user_cancel:
        throw user_cancel(f.text);
      case fault_action::throw_foreign:
        throw foreign_fault{f.text};
      case fault_action::give_null:
        // The loop goes on, so later faults still count this call and may throw; a throw leaves
        // the faults after it uncounted.
        proceed = false;
        break;
    }
  }
  return proceed;
}

std::vector<journal_entry> gate::journal() const {
  std::vector<journal_entry> out;
  out.reserve(filled_);
  // Oldest first: with capacity 4 after 6 calls, next_ is 2 and the slots are read 2, 3, 0, 1.
  // With capacity 0, filled_ stays 0 and the modulo is never reached.
  const std::size_t start = filled_ < ring_.size() ? 0 : next_;
  for (std::size_t i = 0; i < filled_; ++i) {
    const ring_slot& slot = ring_[(start + i) % capacity_];
    journal_entry e{slot.operation, std::nullopt};
    if (slot.has_index) e.index = slot.index;
    out.push_back(e);
  }
  return out;
}

std::vector<std::string> gate::journal_names(std::string_view prefix) const {
  std::vector<std::string> out;
  for (const journal_entry& e : journal())
    if (e.operation.substr(0, prefix.size()) == prefix) out.emplace_back(e.operation);
  return out;
}

}  // namespace kavri
