/*
 * Replaces the global allocation functions of the program it is linked into and, while at least
 * one allocation_probe is alive, records the largest size requested since the latest probe was
 * constructed. The operator new forms here all go through allocate, which shares two atomics with
 * the probe: the count of open probes and the maximum. Memory comes from malloc, so the matching
 * delete forms must hand it to free.
 */
#include "tests/formats/pmx/allocation_probe.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<int> open_probes{0};
std::atomic<std::size_t> largest_request{0};

void* allocate(std::size_t size) {
  if (open_probes.load(std::memory_order_relaxed) > 0) {
    std::size_t seen = largest_request.load(std::memory_order_relaxed);
    while (size > seen && !largest_request.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
    }
  }
  // malloc(0) may return null, which would look like a failed allocation, so a request for zero
  // bytes asks for one.
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

}  // namespace

namespace pmx_test {

allocation_probe::allocation_probe() {
  largest_request.store(0);
  open_probes.fetch_add(1);
}

allocation_probe::~allocation_probe() {
  open_probes.fetch_sub(1);
}

std::size_t allocation_probe::largest() const {
  return largest_request.load();
}

}  // namespace pmx_test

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
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return allocate(size);
  } catch (...) {
    return nullptr;
  }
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
