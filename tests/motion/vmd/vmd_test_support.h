#pragma once
// Loading written VMD bytes through the stand-in host's file stream, with the allocations Load made.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/host.h"
#include "motion/vmd_motion.h"
#include "tests/support/allocation_meter.h"

namespace vmd_test {

struct loaded {
  const char* error = nullptr;
  vmd::VmdMotion motion;
  std::size_t allocated = 0;  // bytes requested from operator new during Load
};

inline loaded load(kavri::host& host, std::vector<std::uint8_t> bytes) {
  qzsdk::stream_interface* stream = host.open_file(std::move(bytes), "/motions/motion.vmd");
  loaded out;
  test_support::allocation_meter counter;
  out.error = out.motion.Load(stream);
  out.allocated = counter.bytes();
  return out;
}

inline loaded load(std::vector<std::uint8_t> bytes) {
  kavri::host host;
  return load(host, std::move(bytes));
}

template <class Map>
std::size_t keys_in(const Map& tracks) {
  std::size_t n = 0;
  for (const auto& [name, frames] : tracks) n += frames.size();
  return n;
}

}  // namespace vmd_test
