#pragma once
// The reference ledger: which host objects the plug-in holds references on.
//
// Rules of the stand-in:
// - Every reference-counted host object is entered once, when it is made (count 0). Objects that are only lent
//   (the host pointer, the import call's streams, the scene as the import call's argument) stay at 0.
// - Handing an object out with a reference adds 1 (hand_out); AddRef adds 1; Release takes 1 away.
// - A Release that would go below zero, or of an object that was never entered, is recorded as an error and
//   leaves the count at 0. Nothing is ever freed by a Release: the host owns its objects (see counted.h), so
//   a late or extra release never touches freed memory.
// - After an import, balanced() is true when no object is outstanding (count > 0) and no error was recorded.
//   The plug-in's own importer objects are not host objects and never appear here.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace qzsdk {
class unknown_interface;
}

namespace kavri {

struct ledger_entry {
  std::string kind;  // "scene", "dialog", "attribute stream", ...
  std::int64_t count = 0;
  std::int64_t handed_out = 0;  // references given: hand_out and AddRef
  std::int64_t released = 0;    // Release calls that took one away
  std::size_t order = 0;        // when it was entered
};

class ledger {
 public:
  // Enters an object at count 0 (idempotent: a second call keeps the entry).
  void enter(const qzsdk::unknown_interface* object, std::string kind);
  // The host hands the object out with a reference: +1. Enters it first when it is not known.
  void hand_out(const qzsdk::unknown_interface* object, std::string kind);
  // AddRef: +1, returns the new count.
  std::uint32_t add_ref(const qzsdk::unknown_interface* object);
  // Release: -1, returns the new count; below zero or unknown is an error and gives 0.
  std::uint32_t release(const qzsdk::unknown_interface* object);

  std::int64_t count(const qzsdk::unknown_interface* object) const;
  const ledger_entry* find(const qzsdk::unknown_interface* object) const;

  // Entries still held by the plug-in, in the order they were entered.
  std::vector<ledger_entry> outstanding() const;
  // "released below zero: dialog", "released an unknown object", in the order they happened.
  const std::vector<std::string>& errors() const { return errors_; }
  bool balanced() const { return errors_.empty() && outstanding().empty(); }
  // One line per outstanding kind and error, for failure messages and the command-line host; empty when
  // balanced.
  std::string report() const;
  std::size_t size() const { return entries_.size(); }

 private:
  std::unordered_map<const qzsdk::unknown_interface*, ledger_entry> entries_;
  std::vector<std::string> errors_;
};

}  // namespace kavri
