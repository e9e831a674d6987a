#pragma once
// Measures what the global operator new hands out while a meter is open, so that a test can state the bound a
// reader holds its allocations to.
//
// Only a test program that replaces the global allocation functions can measure: it includes
// tests/support/allocation_meter_operators.inc in exactly one of its .cpp files. The replacement cannot live in
// the support library: an archive member that defines operator new is linked into every program that allocates,
// so every test program would lose its usual allocator (and, under the sanitizers, the checks of new/delete).
// allocation_meter.cpp holds only the counters; its object is linked only into programs that use them.
#include <cstddef>
#include <new>

namespace test_support {

class allocation_meter {
 public:
  allocation_meter();
  ~allocation_meter();
  allocation_meter(const allocation_meter&) = delete;
  allocation_meter& operator=(const allocation_meter&) = delete;

  // The largest single request since the meter opened (meters opened inside it included).
  std::size_t largest() const;
  // Bytes requested since the meter opened, freed or not, and the number of requests.
  std::size_t bytes() const;
  std::size_t allocations() const;
  // The most bytes held at once since the meter opened, beyond those held when it opened (as the allocator
  // sizes blocks: a few bytes over each request).
  std::size_t peak() const;

 private:
  std::size_t largest_before_;
  std::size_t peak_before_;
  std::size_t held_at_start_;
  std::size_t bytes_at_start_;
  std::size_t allocations_at_start_;
};

// The replaced operator new of a measuring program: a request of `size` bytes, counted while a meter is open.
// Null when the memory cannot be had and no new_handler frees any.
void* metered_allocate(std::size_t size) noexcept;
void* metered_allocate(std::size_t size, std::align_val_t alignment) noexcept;
// Frees a block of metered_allocate. Out of line, so that the compiler does not pair an inlined delete's free
// with a new expression in the test and warn.
void metered_free(void* p) noexcept;

}  // namespace test_support
