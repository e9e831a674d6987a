#pragma once
// Small helpers of the PMD reader and dump tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formats/pmd/pmd_model.h"
#include "tests/support/host_fixture.h"
#include "tests/support/pmd_writer.h"

namespace pmd_test {

// The host of these tests converts the file's texts from Shift_JIS, as the real host does.
inline kavri::host_options cp932_options() {
  auto options = test_options();
  options.conversion = kavri::text_conversion::cp932;
  return options;
}

// Writer options without designated initializers (which the warnings of this build reject when partial).
inline pmd_writer::Options write_options(bool english, pmd_writer::End end = pmd_writer::End::after_physics,
                                         std::string trailing = {}) {
  pmd_writer::Options options;
  options.english = english;
  options.end = end;
  options.trailing = std::move(trailing);
  return options;
}

// A fault of the host's call gate: the nth call of the operation throws the host's own error.
inline kavri::fault fault_at(const char* operation, int nth = 1) {
  kavri::fault fault;
  fault.operation = operation;
  fault.nth = nth;
  return fault;
}

// The record and the text Load gave for some file bytes (magic included).
struct Loaded {
  pmd::PmdModel model;
  const char* result = nullptr;
  int position = 0;  // where Load left the stream
};

inline Loaded load(kavri::host& host, const std::vector<std::uint8_t>& bytes) {
  auto* stream = host.open_file(bytes, "/models/test.pmd");
  stream->seek(3);
  Loaded loaded;
  loaded.result = loaded.model.Load(stream);
  loaded.position = stream->tell();
  return loaded;
}

inline Loaded load(const std::vector<std::uint8_t>& bytes) {
  kavri::host host(cp932_options());
  return load(host, bytes);
}

// The position of a text in the file bytes (its first occurrence); fails the test when absent.
inline std::size_t find_text(const std::vector<std::uint8_t>& bytes, std::string_view text) {
  const auto at = std::search(bytes.begin(), bytes.end(), text.begin(), text.end());
  EXPECT_NE(at, bytes.end()) << text;
  return static_cast<std::size_t>(at - bytes.begin());
}

inline void patch_u32(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.at(offset + i) = static_cast<std::uint8_t>(value >> (8 * i));
}

inline std::vector<std::uint8_t> cut(const std::vector<std::uint8_t>& bytes, std::size_t size) {
  return {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size)};
}

}  // namespace pmd_test
