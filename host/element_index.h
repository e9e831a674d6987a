#pragma once
// Element indices the plug-in gives, checked against the container they index.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace kavri {

inline std::int64_t key_index(int index) {
  return index;
}

template <class Container>
auto& at_index(Container& c, int index, const char* what) {
  if (index < 0 || static_cast<std::size_t>(index) >= c.size()) {
    throw std::out_of_range(std::string(what) + " index " + std::to_string(index) + " out of range (size " +
                            std::to_string(c.size()) + ")");
  }
  return c[static_cast<std::size_t>(index)];
}

}  // namespace kavri
