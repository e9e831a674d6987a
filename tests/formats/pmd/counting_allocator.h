#pragma once
// Replaces the global allocation functions of this test program to record the largest single allocation made
// while a probe is open, so that a test can state the bound the reader holds its allocations to.
#include <cstddef>

namespace pmd_test {

class allocation_probe {
 public:
  allocation_probe();
  ~allocation_probe();
  allocation_probe(const allocation_probe&) = delete;
  allocation_probe& operator=(const allocation_probe&) = delete;

  // The largest single request since the probe opened.
  std::size_t largest() const;
};

}  // namespace pmd_test
