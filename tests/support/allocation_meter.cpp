#include "tests/support/allocation_meter.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdlib>

#ifdef _WIN32
#include <malloc.h>
#endif

namespace test_support {

namespace {

std::atomic<int> open_meters{0};
std::atomic<std::size_t> largest_request{0};
std::atomic<std::size_t> total_bytes{0};
std::atomic<std::size_t> total_allocations{0};

void note(std::size_t size) {
  if (open_meters.load(std::memory_order_relaxed) == 0) return;
  total_bytes.fetch_add(size, std::memory_order_relaxed);
  total_allocations.fetch_add(1, std::memory_order_relaxed);
  std::size_t seen = largest_request.load(std::memory_order_relaxed);
  while (size > seen && !largest_request.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
  }
}

// As operator new does: asks the new_handler for memory until there is some or there is no handler.
template <class Allocate>
void* with_new_handler(Allocate allocate) noexcept {
  for (;;) {
    if (void* p = allocate()) return p;
    const std::new_handler handler = std::get_new_handler();
    if (!handler) return nullptr;
    try {
      handler();
    } catch (...) {
      return nullptr;
    }
  }
}

}  // namespace

allocation_meter::allocation_meter()
    : largest_before_(largest_request.exchange(0)),
      bytes_at_start_(total_bytes.load()),
      allocations_at_start_(total_allocations.load()) {
  ++open_meters;
}

allocation_meter::~allocation_meter() {
  --open_meters;
  // An enclosing meter still sees the largest request made before and inside this one.
  std::size_t seen = largest_request.load();
  while (largest_before_ > seen && !largest_request.compare_exchange_weak(seen, largest_before_)) {
  }
}

std::size_t allocation_meter::largest() const {
  return largest_request.load();
}
std::size_t allocation_meter::bytes() const {
  return total_bytes.load() - bytes_at_start_;
}
std::size_t allocation_meter::allocations() const {
  return total_allocations.load() - allocations_at_start_;
}

#ifdef _WIN32
// The C runtime of Windows has no aligned_alloc, and its aligned blocks must go back through _aligned_free:
// every block is made aligned, so that every form of delete frees alike.
void* metered_allocate(std::size_t size) noexcept {
  return metered_allocate(size, std::align_val_t{alignof(std::max_align_t)});
}

void* metered_allocate(std::size_t size, std::align_val_t alignment) noexcept {
  note(size);
  const auto align = static_cast<std::size_t>(alignment);
  return with_new_handler([align, size] { return _aligned_malloc(size ? size : 1, align); });
}

void metered_free(void* p) noexcept {
  _aligned_free(p);
}
#else
void* metered_allocate(std::size_t size) noexcept {
  note(size);
  return with_new_handler([size] { return std::malloc(size ? size : 1); });
}

void* metered_allocate(std::size_t size, std::align_val_t alignment) noexcept {
  note(size);
  const auto align = static_cast<std::size_t>(alignment);
  // aligned_alloc wants a size that is a multiple of the alignment.
  const std::size_t rounded = std::max(align, (size + align - 1) / align * align);
  return with_new_handler([align, rounded] { return std::aligned_alloc(align, rounded); });
}

void metered_free(void* p) noexcept {
  std::free(p);
}

#endif

}  // namespace test_support
