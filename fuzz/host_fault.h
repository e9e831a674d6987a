#pragma once
// At most one failing host call, chosen by the input, for the targets that run whole imports.
//
// An input may start with a fault: the byte 0xFF, an action byte (one of the five of take(), modulo 5), then
// the call as three bytes, little-endian: the n-th call of the stand-in host from the start of the import, of
// whatever operation, counted from 1. Any other first byte means no fault, so that plain model and motion files
// stay seeds as they are.
//
// Whatever the call hit, the import may pass out only the very exception the host raised; nothing else may
// leave it, and every reference it took must be released. A text the host raised is no message of the
// plug-in: it never reaches the message window or a box.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/errors.h"
#include "host/host.h"
#include "qzsdk/stream_interface.h"

namespace fuzz_fault {

inline constexpr std::uint8_t marker = 0xFF;
inline constexpr std::string_view fault_text = "fuzz: the host refuses this call";

// Takes the fault off the front of the input, if it starts with one.
inline std::optional<kavri::fault> take(const std::uint8_t*& data, std::size_t& size) {
  if (size < 5 || data[0] != marker) return std::nullopt;
  static constexpr kavri::fault_action actions[] = {
      kavri::fault_action::throw_host_error, kavri::fault_action::throw_stream_error,
      kavri::fault_action::throw_user_cancel, kavri::fault_action::throw_foreign, kavri::fault_action::give_null};
  kavri::fault f;
  f.action = actions[data[1] % 5];
  f.nth = 1 + (data[2] | (data[3] << 8) | (data[4] << 16));
  f.text = fault_text;
  data += 5;
  size -= 5;
  return f;
}

inline void script(kavri::host& host, const std::optional<kavri::fault>& f) {
  if (f) host.gate().add_fault(*f);
}

// The fault scripted on the host, or null.
inline const kavri::fault* scripted(kavri::host& host) {
  const auto& faults = host.gate().faults();
  return faults.empty() ? nullptr : &faults.front();
}

// Whether the fault hit a call of this operation (and of this index, when given).
inline bool hit(const kavri::fault* f, std::string_view operation) {
  return f && f->fired > 0 && f->hit_operation == operation;
}

// An exception out of the import: it must be the one the fault raised.
inline void expect_raised(kavri::host& host, kavri::fault_action action, std::string_view text) {
  const kavri::fault* f = scripted(host);
  if (!f || f->fired == 0 || f->action != action || text != fault_text) __builtin_trap();
}

// Runs the import; true when it returned, false when the fault's own exception passed out of it.
template <class Import>
bool run(kavri::host& host, Import&& import) {
  try {
    import();
    return true;
  } catch (const kavri::user_cancel& e) {
    expect_raised(host, kavri::fault_action::throw_user_cancel, e.what());
  } catch (const kavri::injected_fault& e) {
    expect_raised(host, kavri::fault_action::throw_host_error, e.what());
  } catch (const qzsdk::stream_error& e) {
    expect_raised(host, kavri::fault_action::throw_stream_error, e.what());
  } catch (const kavri::foreign_fault& e) {
    expect_raised(host, kavri::fault_action::throw_foreign, e.text);
  } catch (...) {
    __builtin_trap();
  }
  return false;
}

// What holds after every import, failed host call or not.
inline void check_host(kavri::host& host) {
  if (!host.references().balanced() || !host.protocol_errors().empty()) __builtin_trap();
  if (host.gate().aux_calls() != 0) __builtin_trap();
  for (const kavri::message_line& m : host.messages())
    if (m.text.find(fault_text) != std::string::npos) __builtin_trap();
  for (const kavri::message_box& b : host.boxes())
    if (b.text.find(fault_text) != std::string::npos) __builtin_trap();
}

}  // namespace fuzz_fault
