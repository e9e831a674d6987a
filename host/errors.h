#pragma once
// The stand-in host's own exceptions. Each failure kind has its own type so that a test can tell a plug-in
// fault from a gap in the stand-in or a mistake in the test's script.
#include <stdexcept>
#include <string>

namespace kavri {

// An operation that the stand-in does not carry out (yet). Never a silent default.
struct not_in_stand_in : std::logic_error {
  explicit not_in_stand_in(const std::string& operation) : std::logic_error("not in the stand-in: " + operation) {}
};

// The test's script does not cover what the plug-in asked: an empty answer queue, an override that names no
// item. A test error, not a plug-in error.
struct script_error : std::logic_error {
  using std::logic_error::logic_error;
};

// The plug-in used a host object against its rules (unknown dialog item, wrong item kind, a peer asked for
// an operation it does not offer, read_line far past the last line). Also recorded in host::protocol_errors().
struct protocol_error : std::logic_error {
  using std::logic_error::logic_error;
};

// A scripted fault of the call gate.
struct injected_fault : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The user pressed the progress window's cancel button (a scripted fault of progress_interface::step).
struct user_cancel : injected_fault {
  using injected_fault::injected_fault;
};

// A scripted fault of a type not derived from std::exception, as a host written in another style may raise.
struct foreign_fault {
  std::string text;
};

}  // namespace kavri
