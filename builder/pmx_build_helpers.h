#pragma once
// Small pieces shared by the PMX builders: index tests and message lines.
#include <boost/format.hpp>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/common/print_message.h"
#include "qzsdk/kavri_interface.h"

namespace pmx_build {

// Whether index names an entry of a list of that size (PMX uses -1 for "none").
inline bool is_index_of(std::int32_t index, std::size_t size) {
  return index >= 0 && static_cast<std::size_t>(index) < size;
}
template <class T>
bool is_index_of(std::int32_t index, const std::vector<T>& list) {
  return is_index_of(index, list.size());
}

// One formatted line to the message window.
inline void message_line(qzsdk::kavri_interface* host, const boost::format& line) {
  print_message(host, line.str());
}

}  // namespace pmx_build
