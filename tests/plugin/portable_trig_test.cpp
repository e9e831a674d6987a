// Sines and cosines of float angles are the nearest floats on every platform, also on inputs where a C
// library's float functions miss them by a step.
#include <gtest/gtest.h>

#include "plugin/portable_trig.h"

namespace {

TEST(portable_trig, GivesTheNearestFloatWhereAFloatLibraryMisses) {
  struct Case {
    float radians, sin, cos;
  };
  const Case cases[] = {{0x1.000026p+0f, 0x1.aed572p-1f, 0x1.14a242p-1f},
                        {0x1.086bd0p+0f, 0x1.b7b2c8p-1f, 0x1.0650bep-1f},
                        {0x1.0ebdb6p+0f, 0x1.be0a2p-1f, 0x1.f6c368p-2f},
                        {-0x1.140e68p+0f, -0x1.c3299p-1f, 0x1.e4226ap-2f}};
  for (const Case& c : cases) {
    EXPECT_EQ(portable_sin(c.radians), c.sin) << c.radians;
    EXPECT_EQ(portable_cos(c.radians), c.cos) << c.radians;
  }
}

}  // namespace
