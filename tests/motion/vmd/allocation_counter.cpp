/*
 * Sends the program's plain global allocations through malloc and free, and adds up those
 * requested while at least one counter is alive. The totals are shared by the whole program and
 * freeing never lowers them. Each counter notes them when it is made and reports the difference,
 * so the lifetimes of several counters may overlap.
 */
#include "tests/motion/vmd/allocation_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// The number of living counters rather than a flag, so that counting goes on until the last of
// several overlapping ones is gone.
std::atomic<int> counters{0};
std::atomic<std::size_t> total_bytes{0};
std::atomic<std::size_t> total_allocations{0};

void* allocate(std::size_t size) {
  if (counters.load(std::memory_order_relaxed) > 0) {
    total_bytes.fetch_add(size, std::memory_order_relaxed);
    total_allocations.fetch_add(1, std::memory_order_relaxed);
  }
  // malloc(0) may return null, which operator new would take for a failure, so one byte is
  // requested while the tally keeps the size of 0.
  return std::malloc(size == 0 ? 1 : size);
}

}  // namespace

void* operator new(std::size_t size) {
  if (void* p = allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  if (void* p = allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return allocate(size);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}

namespace vmd_test {

allocation_counter::allocation_counter()
    : bytes_at_start_(total_bytes.load()), allocations_at_start_(total_allocations.load()) {
  ++counters;
}

allocation_counter::~allocation_counter() {
  --counters;
}

std::size_t allocation_counter::bytes() const {
  return total_bytes.load() - bytes_at_start_;
}
std::size_t allocation_counter::allocations() const {
  return total_allocations.load() - allocations_at_start_;
}

}  // namespace vmd_test
