// The VMD text dump: one message-window line per track, key and IK entry.
#include <boost/format.hpp>

#include "formats/common/print_message.h"
#include "motion/vmd_motion.h"

namespace vmd {

// Byte fields go to Boost.Format as numbers, never as characters.
void VmdBoneFrame::Print(qzsdk::kavri_interface* target, int frame) const {
  // The rotation is written w first, as the quaternion holds it, not in the x, y, z, w order of
  // the file. Arguments meet their directives by position, so both lists must change together. The
  // interpolation bytes are not dumped.
  print_message(target,
                (boost::format("frame index[%6i] rotate[%5.4f,%5.4f,%5.4f,%5.4f] offset[%5.4f,%5.4f,%5.4f]") %
                 frame % rotate.w % rotate.x % rotate.y % rotate.z % offset.x % offset.y % offset.z)
                    .str());
}

void VmdFaceFrame::Print(qzsdk::kavri_interface* target, int frame) const {
  print_message(target, (boost::format("frame index[%6i] weight[%5.4f]") % frame % weight).str());
}

// i is the key's rank in frame order, counted by VmdMotion::Print, while frame is its place in
// time. Perspective and interpolation are not part of the line.
void VmdCameraFrame::Print(qzsdk::kavri_interface* target, int i, int frame) const {
  // The view angle is a whole number: the float directive prints it in a field of five without decimals.
  print_message(target, (boost::format("index[%6i] frame index[%6i] distance[%5.4f] position[%5.4f,%5.4f,%5.4f] "
                                       "orientation[%5.4f,%5.4f,%5.4f] angle[%5.4f]") %
                         i % frame % distance % position.x % position.y % position.z % orientation.x %
                         orientation.y % orientation.z % angle)
                            .str());
}

void VmdLightFrame::Print(qzsdk::kavri_interface* target, int i, int frame) const {
  // Position comes before color here, the reverse of the struct's member order.
  print_message(target, (boost::format("index[%6i] frame index[%6i] position[%5.4f,%5.4f,%5.4f] "
                                       "color[%5.4f,%5.4f,%5.4f]") %
                         i % frame % position.x % position.y % position.z % color.x % color.y % color.z)
                            .str());
}

void VmdIkFrame::Print(qzsdk::kavri_interface* target, int i, int frame) const {
  // Without the cast, display would be printed as a character; as an int it is written in
  // hexadecimal, so 16 shows as 10.
  print_message(target, (boost::format("index[%6i] frame index[%6i] display[%2x] ik cont[%5i]") % i % frame %
                         static_cast<int>(display) % ik_enables.size())
                            .str());
  for (const VmdIkEnable& entry : ik_enables) {
    print_message(target,
                  (boost::format("ik name:%s enable[%i]") % entry.name % static_cast<int>(entry.enable)).str());
  }
}

// The walk follows the maps, so names come in byte order and keys by rising frame. target must not
// be null, as it is used before any test.
void VmdMotion::Print(qzsdk::kavri_interface* target, bool only_names) const {
  qzsdk::ref_ptr<qzsdk::dump_target_interface> dump;
  if (qzsdk::application_interface* application = target->get_application()) {
    dump.reset(application->get_dump_target());
  }
  // begin_dump is called once, ahead of the first line; without an application or a dump target
  // the lines still go through print_message.
  if (dump) dump->begin_dump(0);

  print_message(target, (boost::format("version %i") % version).str());
  print_message(target, (boost::format("model name:%s") % model_name).str());

  print_message(target, "Start bone frame");
  for (const auto& [name, frames] : bone_frames) {
    print_message(target, (boost::format("Bone name:%s (%6i)") % name % frames.size()).str());
    if (only_names) continue;
    for (const auto& [frame, key] : frames) key.Print(target, frame);
  }

  print_message(target, "Start face frame");
  for (const auto& [name, frames] : face_frames) {
    print_message(target, (boost::format("Face name:%s (%6i)") % name % frames.size()).str());
    if (only_names) continue;
    for (const auto& [frame, key] : frames) key.Print(target, frame);
  }

  // With names only, camera and light are reduced to one line each, and an empty map gives none;
  // the full dump writes both headings even when no key follows.
  if (only_names) {
    if (!camera_frames.empty()) print_message(target, "This have camera frame");
    if (!light_frames.empty()) print_message(target, "This have light frame");
  } else {
    print_message(target, "Start camera frame");
    int i = 0;
    for (const auto& [frame, key] : camera_frames) key.Print(target, i++, frame);
    print_message(target, "Start light frame");
    i = 0;
    for (const auto& [frame, key] : light_frames) key.Print(target, i++, frame);
  }

  print_message(target, "Start IK frame");
  int i = 0;
  // only_names is not asked here, so IK keys and their entries are written in both modes.
  for (const auto& [frame, key] : ik_frames) key.Print(target, i++, frame);
}

}  // namespace vmd
