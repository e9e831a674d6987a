#pragma once
// The SDK's 16-byte identifier: four 32-bit words, compared field by field.
#include <compare>
#include <cstdint>

namespace qz {

struct uuid_class {
  std::uint32_t data1 = 0;
  std::uint32_t data2 = 0;
  std::uint32_t data3 = 0;
  std::uint32_t data4 = 0;
  friend bool operator==(const uuid_class&, const uuid_class&) = default;
  friend auto operator<=>(const uuid_class&, const uuid_class&) = default;
};

}  // namespace qz
