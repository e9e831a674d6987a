#include "motion/vpd_import.h"

#include <boost/format.hpp>
#include <boost/lexical_cast.hpp>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "motion/motion_keys.h"
#include "motion/shape_search.h"
#include "motion/text_separater.h"
#include "plugin/bone_math.h"
#include "plugin/identifiers.h"
#include "plugin/localised_text.h"
#include "plugin/scale_factor.h"
#include "qzsdk/joint.h"

namespace {

constexpr const char* header_text = "Vocaloid Pose Data file";

// A text with a name of the pose in it: the name, which may be as long as its line, is copied once.
std::string with_name(std::string_view before, std::string_view name, std::string_view after = {}) {
  std::string text;
  text.reserve(before.size() + name.size() + after.size());
  text.append(before).append(name).append(after);
  return text;
}

// A fault in the pose text: too few tokens, a missing brace, a value that is no finite number, the text ended.
struct vpd_fault {};

// One pose for a part: q and p in host terms.
struct pose {
  qzsdk::quaternion_class rotation;
  qz::vec3 offset;
};

// A pose's rotation in host terms, as a VMD key's, but with its squared length summed x, y, z, then w, in the
// order the pose text holds them: near 0.0002 the order of the float sum decides.
qzsdk::quaternion_class pose_rotation_of(const qzsdk::quaternion_class& r) {
  if (r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w < 0.0002f) return {};
  return {r.w, r.x, r.y, -r.z};
}

// Sets the motion's current pose, or with sequence mode on every selected key's.
void set_pose(qzsdk::motion_interface& motion, bool sequence_mode, const pose& value) {
  if (!sequence_mode) {
    motion.set_rotation(value.rotation);
    motion.set_offset(value.offset);
    return;
  }
  for (int i = motion.get_first_selected_point(); i >= 0; i = motion.get_next_selected_point(i)) {
    qzsdk::ref_ptr<qzsdk::motion_point_interface> key(motion.get_point(i));
    key->set_rotation(value.rotation);
    key->set_offset(value.offset);
  }
}

// Turns the motion's current rotation, or with sequence mode on every selected key's, by turn in front.
void turn_pose(qzsdk::motion_interface& motion, bool sequence_mode, const qzsdk::quaternion_class& turn) {
  if (!sequence_mode) {
    motion.set_rotation(turn * motion.get_rotation());
    return;
  }
  for (int i = motion.get_first_selected_point(); i >= 0; i = motion.get_next_selected_point(i)) {
    qzsdk::ref_ptr<qzsdk::motion_point_interface> key(motion.get_point(i));
    key->set_rotation(turn * key->get_rotation());
  }
}

class vpd_reader {
 public:
  vpd_reader(vmd_importer& importer, qzsdk::text_stream_interface* text, bool sequence_mode, float factor)
      : importer_(importer),
        text_(text),
        sequence_mode_(sequence_mode),
        factor_(factor),
        parts_(importer.model_root) {}

  // Steps after the header; false, with the error box shown, when the text is faulty.
  bool read_and_apply();
  void apply_lower_body();

 private:
  // The next line that gives at least one token; the end of the text is a fault.
  void next_line_with_tokens() {
    for (;;) {
      const char* line = text_->read_line();
      if (!line) throw vpd_fault{};
      words_.separate(line);
      if (!words_.tokens.empty()) return;
    }
  }
  // A value of the pose; one that is no finite number is a fault.
  float number(std::size_t token) const {
    const std::string_view text = words_.tokens[token];
    const float value = boost::lexical_cast<float>(text.data(), text.size());
    if (!std::isfinite(value)) throw vpd_fault{};
    return value;
  }
  void need(std::size_t tokens) const {
    if (words_.tokens.size() < tokens) throw vpd_fault{};
  }
  void read_block();
  // False when the part is no joint: the import ends as on a data error.
  bool apply(const std::string& name, pose value);

  vmd_importer& importer_;
  qzsdk::text_stream_interface* text_;
  const bool sequence_mode_;
  const float factor_;
  shape_name_index parts_;
  // No line uses more than seven tokens: a rotation's x, y, z and w are tokens 0, 2, 4 and 6.
  text_separater words_{10, 7};
  int bone_index_ = -1;
  std::string name_;  // the last name read
  pose lower_body_{};
};

bool vpd_reader::read_and_apply() {
  try {
    // The parent file's name, which nothing uses; an empty one is read again.
    do next_line_with_tokens();
    while (words_.tokens[0].empty());
    next_line_with_tokens();
    const int count = boost::lexical_cast<int>(words_.tokens[0].data(), words_.tokens[0].size());
    for (bone_index_ = 0; bone_index_ < count; ++bone_index_) read_block();
    return true;
  } catch (...) {
    // Every fault of the text, a token that is no number included, ends the reading here.
    const std::string box =
        bone_index_ < 0 ? std::string("VPD header Error")
                        : with_name((boost::format("VPD data error at Bone%i name:") % bone_index_).str(), name_);
    text_->show_message_box(box.c_str(), false);
    return false;
  }
}

void vpd_reader::read_block() {
  next_line_with_tokens();
  need(3);
  if (words_.tokens[1] != "{") throw vpd_fault{};
  // A longer name takes storage of its size, the old freed first.
  if (words_.tokens[2].size() > name_.capacity()) std::string().swap(name_);
  name_.assign(words_.tokens[2]);
  vmd::VmdBoneFrame frame;  // read as a VMD key is; its position converted alike
  next_line_with_tokens();
  need(5);
  frame.offset = {number(0), number(2), number(4)};
  next_line_with_tokens();
  need(7);
  frame.rotate = {number(6), number(0), number(2), number(4)};
  // The closing line comes right after the rotation, as it stands.
  const char* closing = text_->read_line();
  if (!closing || closing[0] != '}') throw vpd_fault{};
  const pose value{pose_rotation_of(frame.rotate), to_host(frame.offset, factor_)};
  // A position finite as read can still overflow when scaled.
  if (!std::isfinite(value.offset.x) || !std::isfinite(value.offset.y) || !std::isfinite(value.offset.z))
    throw vpd_fault{};
  if (!apply(name_, value)) throw vpd_fault{};
}

bool vpd_reader::apply(const std::string& name, pose value) {
  qzsdk::shape_class* part = parts_.find(name);
  if (!part) {
    if (name == localised_text(text_, "lower_body")) {
      if (importer_.uses_adjust_table) lower_body_ = value;
    } else {
      text_->message(with_name("Not found bone:", name).c_str());
    }
    return true;
  }
  if (importer_.uses_adjust_table) {
    const auto entry = importer_.adjust_table.find(name);
    if (entry != importer_.adjust_table.end()) {
      value.rotation = entry->second.rotation * value.rotation;
      value.offset = value.offset + entry->second.offset;
    }
    value.rotation = importer_.get_makehuman_type_rotaion(part, value.rotation);
  }
  const bool ball = part->is_ball_joint();
  const bool bone = part->get_shape_scene()->is_bone_joint(part);
  if (!ball && !bone) {
    const qzsdk::quaternion_class& q = value.rotation;
    const qz::vec3& p = value.offset;
    const std::string values = (boost::format(" rotation[ %f , %f , %f , %f ] offset[ %f , %f , %f ]") % q.w %
                                q.x % q.y % q.z % p.x % p.y % p.z)
                                   .str();
    text_->message(with_name("Not found bone:", name, values).c_str());
    return false;
  }
  qzsdk::ref_ptr<qzsdk::motion_interface> motion(part->get_motion());
  if (bone) convert_motion_for_bone_joint(part, value.rotation, value.offset);
  set_pose(*motion, sequence_mode_, value);
  return true;
}

void vpd_reader::apply_lower_body() {
  qzsdk::shape_class* lower = parts_.find(localised_text(text_, "lower_bodyR"));
  qzsdk::shape_class* upper = parts_.find(localised_text(text_, "upper_body"));
  if (!lower || !upper) return;
  pose value = lower_body_;
  if (lower->get_shape_scene()->is_bone_joint(lower))
    convert_motion_for_bone_joint(lower, value.rotation, value.offset);
  const std::optional<lowbody_pivot> pivot = lowbody_pivot_of(lower, upper);
  if (!pivot) return;
  const lowbody_datas_struct pair(pivot->upper_inverse, value.rotation, pivot->difference);
  qzsdk::ref_ptr<qzsdk::motion_interface> lower_motion(lower->get_motion());
  qzsdk::ref_ptr<qzsdk::motion_interface> upper_motion(upper->get_motion());
  set_pose(*lower_motion, sequence_mode_, {pair.rotation, pair.offset});
  turn_pose(*upper_motion, sequence_mode_, pair.upper_body_rotation);
}

}  // namespace

void vmd_importer::setup_bind(qzsdk::shape_class* shape) {
  for_each_shape(shape, [](qzsdk::shape_class* s) {
    if (s->get_type() == qzsdk::shape_type::polygon) s->get_shape_scene()->bind_skin(s);
  });
}

void import_vpd(vmd_importer& importer, qzsdk::scene_interface* scene, qzsdk::text_stream_interface* text,
                float factor) {
  qzsdk::ref_ptr<qzsdk::stream_interface> marker(scene->create_attribute_stream(vmd_importer_uuid));
  if (!text) {
    // No text stream to read: as a file without the header.
    scene->show_message_box(localised_text(scene, "Imvalide VPD"), false);
    importer.setup_bind(importer.model_root);
    return;
  }
  qzsdk::ref_ptr<qzsdk::scene_interface> owned(text->get_scene());
  qzsdk::scene_interface* pose_scene = owned ? owned.get() : scene;
  const char* header = text->read_line();
  if (!header || std::strncmp(header, header_text, std::strlen(header_text)) != 0) {
    text->show_message_box(localised_text(text, "Imvalide VPD"), false);
  } else {
    vpd_reader reader(importer, text, pose_scene->get_sequence_mode(), factor);
    if (reader.read_and_apply()) {
      if (importer.uses_adjust_table) reader.apply_lower_body();
      text->show_message_box(localised_text(text, "Finshed load VPD"), false);
    }
  }
  owned.reset();
  importer.setup_bind(importer.model_root);
}
