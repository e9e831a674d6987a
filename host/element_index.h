#pragma once
// Element indices the plug-in gives, checked against the container they index: one out of range throws
// std::out_of_range naming the element, the index and the size.
#include <cstddef>
#include <stdexcept>
#include <string>

namespace kavri {

[[noreturn, gnu::cold]] inline void out_of_range(int index, std::size_t size, const char* what) {
  throw std::out_of_range(std::string(what) + " index " + std::to_string(index) + " out of range (size " +
                          std::to_string(size) + ")");
}

inline std::size_t checked_index(int index, std::size_t size, const char* what) {
  if (index < 0 || static_cast<std::size_t>(index) >= size) [[unlikely]] out_of_range(index, size, what);
  return static_cast<std::size_t>(index);
}

// The element of a container at an index.
template <class Container>
auto& at_index(Container& c, int index, const char* what) {
  return c[checked_index(index, c.size(), what)];
}

}  // namespace kavri
