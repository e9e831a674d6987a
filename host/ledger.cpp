/*
 * Keeps one entry for each host object, keyed by its address, and counts the references given out
 * and taken back. Misuse is noted in errors_ rather than thrown, so a run goes on and report can
 * list it at the end along with the objects still held.
 */
#include "host/ledger.h"

#include <algorithm>
#include <map>

namespace kavri {

void ledger::enter(const qzsdk::unknown_interface* object, std::string kind) {
  auto [it, inserted] = entries_.try_emplace(object);
  if (inserted) {
    it->second.kind = std::move(kind);
    // The size already includes the new entry, so orders run 1, 2, 3.
    it->second.order = entries_.size();
  }
}

void ledger::hand_out(const qzsdk::unknown_interface* object, std::string kind) {
  enter(object, std::move(kind));
  // The entry surely exists after enter, and a known object keeps its first kind.
  ledger_entry& e = entries_[object];
  ++e.count;
  ++e.handed_out;
}

std::uint32_t ledger::add_ref(const qzsdk::unknown_interface* object) {
  auto it = entries_.find(object);
  if (it == entries_.end()) {
    errors_.push_back("AddRef of an unknown object");
    return 1;
  }
  ++it->second.handed_out;
  return static_cast<std::uint32_t>(++it->second.count);
}

std::uint32_t ledger::release(const qzsdk::unknown_interface* object) {
  auto it = entries_.find(object);
  if (it == entries_.end()) {
    errors_.push_back("released an unknown object");
    return 0;
  }
  ledger_entry& e = it->second;
  if (e.count <= 0) {
    errors_.push_back("released below zero: " + e.kind);
    return 0;
  }
  ++e.released;
  return static_cast<std::uint32_t>(--e.count);
}

std::int64_t ledger::count(const qzsdk::unknown_interface* object) const {
  const ledger_entry* e = find(object);
  return e ? e->count : 0;
}

const ledger_entry* ledger::find(const qzsdk::unknown_interface* object) const {
  auto it = entries_.find(object);
  return it == entries_.end() ? nullptr : &it->second;
}

std::vector<ledger_entry> ledger::outstanding() const {
  std::vector<ledger_entry> out;
  for (const auto& [object, e] : entries_)
    if (e.count > 0) out.push_back(e);
  // The map has no useful order, so the entries are sorted by when they were entered.
  std::sort(out.begin(), out.end(),
            [](const ledger_entry& a, const ledger_entry& b) { return a.order < b.order; });
  return out;
}

std::string ledger::report() const {
  std::map<std::string, std::int64_t> held;
  // Adds up references, not objects: two dialogs held once and twice give "dialog x3".
  for (const ledger_entry& e : outstanding()) held[e.kind] += e.count;
  std::string out;
  for (const auto& [kind, n] : held) out += "outstanding: " + kind + " x" + std::to_string(n) + "\n";
  for (const std::string& e : errors_) out += e + "\n";
  return out;
}

}  // namespace kavri
