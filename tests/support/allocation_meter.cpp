#include "tests/support/allocation_meter.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#if defined(_WIN32) || defined(__linux__)
#include <malloc.h>
#elif defined(__APPLE__)
#include <malloc/malloc.h>
#endif

namespace test_support {

namespace {

std::atomic<int> open_meters{0};
std::atomic<std::size_t> largest_request{0};
std::atomic<std::size_t> total_bytes{0};
std::atomic<std::size_t> total_allocations{0};
// Bytes of the blocks not yet freed, and the most of them while a meter is open.
std::atomic<std::size_t> held_bytes{0};
std::atomic<std::size_t> peak_held{0};

void raise_to(std::atomic<std::size_t>& value, std::size_t at_least) {
  std::size_t seen = value.load(std::memory_order_relaxed);
  while (at_least > seen && !value.compare_exchange_weak(seen, at_least, std::memory_order_relaxed)) {
  }
}

// A block of block_size bytes taken, and one given back.
void held(std::size_t block_size) {
  const std::size_t now = held_bytes.fetch_add(block_size, std::memory_order_relaxed) + block_size;
  if (open_meters.load(std::memory_order_relaxed) != 0) raise_to(peak_held, now);
}
void given_back(std::size_t block_size) {
  held_bytes.fetch_sub(block_size, std::memory_order_relaxed);
}

void note(std::size_t size) {
  if (open_meters.load(std::memory_order_relaxed) == 0) return;
  total_bytes.fetch_add(size, std::memory_order_relaxed);
  total_allocations.fetch_add(1, std::memory_order_relaxed);
  raise_to(largest_request, size);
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
      peak_before_(peak_held.exchange(held_bytes.load())),
      held_at_start_(held_bytes.load()),
      bytes_at_start_(total_bytes.load()),
      allocations_at_start_(total_allocations.load()) {
  ++open_meters;
}

allocation_meter::~allocation_meter() {
  --open_meters;
  // An enclosing meter still sees the largest request and the peak made before and inside this one.
  raise_to(largest_request, largest_before_);
  raise_to(peak_held, peak_before_);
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
std::size_t allocation_meter::peak() const {
  const std::size_t most = peak_held.load();
  return most > held_at_start_ ? most - held_at_start_ : 0;
}

#ifdef _WIN32
// The C runtime of Windows has no aligned_alloc, and its aligned blocks must go back through _aligned_free:
// every block is made aligned, so that every form of delete frees alike. A block's size is kept in front
// of it, as the runtime cannot tell an aligned block's size without its alignment.
constexpr std::size_t size_room = alignof(std::max_align_t);

void* metered_allocate(std::size_t size) noexcept {
  return metered_allocate(size, std::align_val_t{alignof(std::max_align_t)});
}

void* metered_allocate(std::size_t size, std::align_val_t alignment) noexcept {
  note(size);
  const auto align = static_cast<std::size_t>(alignment);
  const std::size_t block_size = size_room + (size ? size : 1);
  auto* block = static_cast<unsigned char*>(
      with_new_handler([align, block_size] { return _aligned_offset_malloc(block_size, align, size_room); }));
  if (!block) return nullptr;
  std::memcpy(block, &block_size, sizeof block_size);
  held(block_size);
  return block + size_room;
}

void metered_free(void* p) noexcept {
  if (!p) return;
  unsigned char* block = static_cast<unsigned char*>(p) - size_room;
  std::size_t block_size = 0;
  std::memcpy(&block_size, block, sizeof block_size);
  given_back(block_size);
  _aligned_free(block);
}
#else
std::size_t size_of(void* block) noexcept {
#ifdef __APPLE__
  return malloc_size(block);
#else
  return malloc_usable_size(block);
#endif
}

void* metered_allocate(std::size_t size) noexcept {
  note(size);
  void* block = with_new_handler([size] { return std::malloc(size ? size : 1); });
  if (block) held(size_of(block));
  return block;
}

void* metered_allocate(std::size_t size, std::align_val_t alignment) noexcept {
  note(size);
  const auto align = static_cast<std::size_t>(alignment);
  // aligned_alloc wants a size that is a multiple of the alignment.
  const std::size_t rounded = std::max(align, (size + align - 1) / align * align);
  void* block = with_new_handler([align, rounded] { return std::aligned_alloc(align, rounded); });
  if (block) held(size_of(block));
  return block;
}

void metered_free(void* p) noexcept {
  if (!p) return;
  given_back(size_of(p));
  std::free(p);
}

#endif

}  // namespace test_support
