#pragma once
// The plug-in's own exceptions end at its import calls. A host built with another compiler has another C++
// runtime, which cannot catch them: one that reached it would end the host. The host's own exceptions (its
// stream errors, its cancels) pass as it raised them.
#include <boost/format/exceptions.hpp>
#include <new>
#include <stdexcept>

#include "qzsdk/kavri_interface.h"

inline constexpr const char* out_of_memory_text = "Import stopped: out of memory";
inline constexpr const char* too_large_text = "Import stopped: data too large";
inline constexpr const char* bad_text_format_text = "Import stopped: a localised text is no format for its values";

// Runs an import call's body. What only the plug-in's own code raises (the memory it asks for, a size beyond
// what the library holds, a localised text that is no format for the values it is given) ends the import
// with one message line to the host.
template <class Body>
void run_import_call(qzsdk::kavri_interface* host, Body&& body) {
  const char* failure = nullptr;
  try {
    body();
    return;
  } catch (const std::bad_alloc&) {
    failure = out_of_memory_text;
  } catch (const std::length_error&) {
    failure = too_large_text;
  } catch (const boost::io::format_error&) {
    failure = bad_text_format_text;
  }
  host->message(failure);
}
