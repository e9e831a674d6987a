#pragma once
// The SDK's 16-byte identifier: four 32-bit words, compared field by field.
#include <cstdint>

namespace qz {

struct uuid_class {
  std::uint32_t data1 = 0;
  std::uint32_t data2 = 0;
  std::uint32_t data3 = 0;
  std::uint32_t data4 = 0;
  friend bool operator==(const uuid_class&, const uuid_class&) = default;
  // Field by field, for ordered containers.
  friend bool operator<(const uuid_class& a, const uuid_class& b) {
    if (a.data1 != b.data1) return a.data1 < b.data1;
    if (a.data2 != b.data2) return a.data2 < b.data2;
    if (a.data3 != b.data3) return a.data3 < b.data3;
    return a.data4 < b.data4;
  }
};

}  // namespace qz
