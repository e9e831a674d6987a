/*
 * Routes the replaced forms of new through a recording step before they reach malloc or
 * aligned_alloc. Opening a probe clears the shared maximum and raises the open count; while that
 * count is above zero, note() keeps the largest size requested on any thread, and largest() reads
 * it back. Because probes share one maximum, opening a second also clears what the first has
 * gathered. Both atomics are constant-initialized, so allocations made before main can use them.
 */
#include "tests/formats/pmd/counting_allocator.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<int> open_probes{0};
std::atomic<std::size_t> largest_request{0};

void note(std::size_t size) {
  if (open_probes.load(std::memory_order_relaxed) == 0) return;
  std::size_t seen = largest_request.load(std::memory_order_relaxed);
  // A failed exchange reloads seen, so the loop ends once another thread has stored a size at
  // least as large.
  while (size > seen && !largest_request.compare_exchange_weak(seen, size)) {
  }
}

void* allocate(std::size_t size) {
  note(size);
  // malloc(0) may return null, which would be taken for exhaustion here, so zero becomes one byte.
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}

void* allocate_aligned(std::size_t size, std::align_val_t alignment) {
  note(size);
  const auto align = static_cast<std::size_t>(alignment);
  // aligned_alloc wants a size that is a multiple of the alignment.
  const std::size_t rounded = (size + align - 1) / align * align;
  if (void* p = std::aligned_alloc(align, rounded ? rounded : align)) return p;
  throw std::bad_alloc();
}

}  // namespace

namespace pmd_test {

allocation_probe::allocation_probe() {
  largest_request = 0;
  ++open_probes;
}

allocation_probe::~allocation_probe() {
  --open_probes;
}

std::size_t allocation_probe::largest() const {
  return largest_request.load();
}

}  // namespace pmd_test

void* operator new(std::size_t size) {
  return allocate(size);
}
void* operator new[](std::size_t size) {
  return allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
  return allocate_aligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return allocate_aligned(size, alignment);
}
void operator delete(void* p) noexcept {
  // free takes memory from malloc and aligned_alloc alike, so the aligned forms below can share
  // it.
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
void operator delete(void* p, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
  std::free(p);
}
