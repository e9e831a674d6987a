#pragma once
// Counts what operator new hands out while a counter is alive, so that a test can state how much memory a
// reader may take for the bytes it was given. The replaced operators live in allocation_counter.cpp and serve
// the whole test executable; they only count while a counter exists.
#include <cstddef>

namespace vmd_test {

class allocation_counter {
 public:
  allocation_counter();
  ~allocation_counter();
  allocation_counter(const allocation_counter&) = delete;
  allocation_counter& operator=(const allocation_counter&) = delete;

  // Bytes requested since the counter was made, freed or not.
  std::size_t bytes() const;
  std::size_t allocations() const;

 private:
  std::size_t bytes_at_start_;
  std::size_t allocations_at_start_;
};

}  // namespace vmd_test
