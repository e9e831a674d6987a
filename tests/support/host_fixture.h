#pragma once
// Test helpers around the stand-in host.
//
//   kavri::host h(test_options());
//   auto* s = h.open_file(bytes, "/m/model.pmd");
//   ...
//   EXPECT_TRUE(ledger_balanced(h));
//
// test_options() gives a Japanese host (1041) reading the plug-in's string tables from the source tree, with
// the CP932 text conversion, no peer plug-ins and an open scene. Change the fields for other cases.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"
#include "plugin/scale_factor.h"

kavri::host_options test_options(int language = 1041);
// The same with these peer plug-ins installed.
kavri::host_options test_options_with(std::vector<qz::uuid_class> peers);

// The key-state code by which the host's platform asks for the dump mode.
#ifdef _WIN32
inline constexpr int platform_dump_key = 0x804;
#else
inline constexpr int platform_dump_key = 0x802;
#endif

// Sets the process-wide scale factor for a test's life and puts the previous one back, on every way out.
class scoped_scale_factor {
 public:
  explicit scoped_scale_factor(float value) : saved_(scale_factor) { scale_factor = value; }
  ~scoped_scale_factor() { scale_factor = saved_; }
  scoped_scale_factor(const scoped_scale_factor&) = delete;
  scoped_scale_factor& operator=(const scoped_scale_factor&) = delete;

 private:
  float saved_;
};

// The bytes of a text, for fixtures written as string literals.
std::vector<std::uint8_t> bytes_of(std::string_view text);

// Success when nothing handed out with a reference is still held and nothing was released twice; the
// failure names what is outstanding.
inline ::testing::AssertionResult ledger_balanced(const kavri::host& h) {
  if (h.references().balanced()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "reference ledger:\n" << h.references().report();
}

// A fixture with one Japanese host per test.
class host_test : public ::testing::Test {
 protected:
  kavri::host h{test_options()};
};
