/*
 * Checks the text that VmdMotion::Print sends to a host, line by line and in order. The fullest
 * motion is written to bytes and loaded back, so the expected lines cover the reader as well as
 * the printer; the camera and light cases fill a motion's maps directly. Expected lists are built
 * from the part that differs, with the shared IK lines added at the end. The last test makes a
 * message fail halfway through.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/host.h"
#include "motion/vmd_motion.h"
#include "tests/motion/vmd/vmd_test_support.h"
#include "tests/support/vmd_writer.h"

namespace {

using Lines = std::vector<std::string>;

// A motion as Load gives it from the file; the first "center" key's rotation is (0, 0, 0, 1) in the file.
vmd::VmdMotion dump_motion() {
  vmd_writer::File file;
  file.model_name = "m";
  vmd::VmdBoneFrame center;
  center.offset = {1.5f, -2.0f, 0.25f};
  vmd::VmdBoneFrame turned;
  turned.rotate = {0.5f, 0.5f, -0.5f, 0.5f};
  // The keys are listed out of order on purpose: "center" 12 comes before "arm" and before
  // "center" 0, while the dump must give "arm" first and then "center" 0 and 12.
  file.bones = {{"center", 12, turned}, {"arm", 3, {}}, {"center", 0, center}};
  file.morphs = {{"smile", 5, 0.75f}};
  vmd::VmdCameraFrame camera{-45.0f, {0.0f, 10.0f, -1.5f}, {0.1f, -0.2f, 0.3f}, {}, 30, 1};
  file.cameras = {{0, camera}};
  // The key for frame 0 already holds its own copy, with angle 30 and distance -45. The key for
  // frame 40 differs from it only in these two fields.
  camera.angle = 45;
  camera.distance = 12.5f;
  file.cameras.push_back({40, camera});
  file.lights = {{7, {{0.6f, 0.6f, 0.6f}, {-0.5f, -1.0f, 0.5f}}}};
  // Listed as frames 50, 0, 12 but printed as 0, 12, 50, so frame 50 gets index 2. Its display of
  // 255 shows that the field is printed in hexadecimal, as "ff".
  file.iks = {{50, {{{"neck", 1}}, 255}, std::nullopt},
              {0, {{{"left leg IK", 1}, {"right leg IK", 0}}, 1}, std::nullopt},
              {12, {{}, 0}, std::nullopt}};
  auto read = vmd_test::load(vmd_writer::write(file));
  // ASSERT_EQ needs a function that returns void, so a failed load is only recorded here and the
  // caller goes on with whatever was read.
  EXPECT_EQ(read.error, nullptr);
  // A member of a local is not moved implicitly on return, so without std::move this would copy
  // the motion.
  return std::move(read.motion);
}

// Both modes print the IK keys in full, so the expectations of both share these lines.
const Lines ik_lines = {
    "Start IK frame",
    "index[     0] frame index[     0] display[ 1] ik cont[    2]",
    "ik name:left leg IK enable[1]",
    "ik name:right leg IK enable[0]",
    "index[     1] frame index[    12] display[ 0] ik cont[    0]",
    "index[     2] frame index[    50] display[ff] ik cont[    1]",
    "ik name:neck enable[1]",
};

Lines with_ik(Lines lines) {
  lines.insert(lines.end(), ik_lines.begin(), ik_lines.end());
  return lines;
}

// Each call in these tests gets a host of its own, so the texts returned belong to a single dump.
Lines print(const vmd::VmdMotion& motion, bool only_names, kavri::host& host) {
  motion.Print(host.host_interface(), only_names);
  return host.message_texts();
}

TEST(vmd_print, FullDumpPrintsEveryKeyInMapOrder) {
  kavri::host host;
  const vmd::VmdMotion motion = dump_motion();
  EXPECT_EQ(print(motion, false, host),
            with_ik({
                "version 2",
                "model name:m",
                "Start bone frame",
                "Bone name:arm (     1)",
                "frame index[     3] rotate[1.0000,0.0000,0.0000,0.0000] offset[0.0000,0.0000,0.0000]",
                "Bone name:center (     2)",
                "frame index[     0] rotate[1.0000,0.0000,0.0000,0.0000] offset[1.5000,-2.0000,0.2500]",
                "frame index[    12] rotate[0.5000,0.5000,-0.5000,0.5000] offset[0.0000,0.0000,0.0000]",
                "Start face frame",
                "Face name:smile (     1)",
                "frame index[     5] weight[0.7500]",
                "Start camera frame",
                "index[     0] frame index[     0] distance[-45.0000] position[0.0000,10.0000,-1.5000] "
                "orientation[0.1000,-0.2000,0.3000] angle[   30]",
                "index[     1] frame index[    40] distance[12.5000] position[0.0000,10.0000,-1.5000] "
                "orientation[0.1000,-0.2000,0.3000] angle[   45]",
                "Start light frame",
                "index[     0] frame index[     7] position[-0.5000,-1.0000,0.5000] color[0.6000,0.6000,0.6000]",
            }));
  EXPECT_EQ(host.begin_dump_calls(), (std::vector<int>{0}));
  EXPECT_TRUE(host.references().balanced()) << host.references().report();
}

TEST(vmd_print, NamesOnlyPrintsTracksAndTheIkKeys) {
  kavri::host host;
  // Track lines keep their key counts, such as 2 for "center", but the keys under them are left
  // out, and cameras and lights shrink to one line each.
  EXPECT_EQ(print(dump_motion(), true, host), with_ik({
                                                  "version 2",
                                                  "model name:m",
                                                  "Start bone frame",
                                                  "Bone name:arm (     1)",
                                                  "Bone name:center (     2)",
                                                  "Start face frame",
                                                  "Face name:smile (     1)",
                                                  "This have camera frame",
                                                  "This have light frame",
                                              }));
  EXPECT_TRUE(host.references().balanced()) << host.references().report();
}

TEST(vmd_print, CameraAndLightLinesFollowWhatTheMotionHolds) {
  struct Case {
    bool cameras, lights, only_names;
    Lines between;  // the lines after "Start face frame" and before "Start IK frame"
  };
  // A full dump prints both headings even when there are no keys, while a names-only dump mentions
  // cameras or lights only if the motion has some.
  const Case cases[] = {
      {false, false, false, {"Start camera frame", "Start light frame"}},
      {false, false, true, {}},
      {false, true, true, {"This have light frame"}},
      {true, false, true, {"This have camera frame"}},
  };
  for (const Case& c : cases) {
    vmd::VmdMotion motion;
    // One default key at frame 0 is enough to make the map non-empty.
    if (c.cameras) motion.camera_frames[0] = {};
    if (c.lights) motion.light_frames[0] = {};
    kavri::host host;
    Lines expected = {"version 0", "model name:", "Start bone frame", "Start face frame"};
    expected.insert(expected.end(), c.between.begin(), c.between.end());
    expected.push_back("Start IK frame");
    EXPECT_EQ(print(motion, c.only_names, host), expected) << c.cameras << c.lights << c.only_names;
  }
}

// A line that cannot be sent ends the dump; the dump target is released on the way out.
TEST(vmd_print, FailingLineReleasesTheDumpTarget) {
  kavri::host host;
  kavri::fault fault;
  fault.operation = "kavri_interface::message";
  // Three messages get through, the last being "Start bone frame", and the fourth, the line for
  // "arm", throws in the middle of the bone section.
  fault.nth = 4;
  host.gate().add_fault(fault);
  EXPECT_THROW(dump_motion().Print(host.host_interface(), false), kavri::injected_fault);
  EXPECT_EQ(host.message_texts().size(), 3u);
  EXPECT_TRUE(host.references().balanced()) << host.references().report();
}

}  // namespace
