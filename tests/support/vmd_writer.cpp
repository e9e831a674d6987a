/*
 * Turns lists of keys into the bytes of a VMD file and builds such lists for tests. A File is
 * plain data: it is filled by hand, copied from a motion, or computed for a dance, may be altered
 * freely, and is then serialized front to back in one pass. That pass neither sorts nor validates,
 * so key order and announced counts reach the bytes as the File holds them. Dance keys are placed
 * on tracks and frames first, and their values are then computed from those two numbers without
 * randomness, so a fixture is repeatable. No state is kept between calls.
 */
#include "tests/support/vmd_writer.h"

#include <algorithm>
#include <cmath>

#include "tests/support/pmd_writer.h"

namespace vmd_writer {

namespace {

// Tests whether a count was given, not its value, so an explicit 0 is written as 0 even when keys
// are listed.
std::int32_t count_of(const std::optional<std::int32_t>& written, std::size_t listed) {
  return written ? *written : static_cast<std::int32_t>(listed);
}

struct TrackKey {
  std::int32_t frame = 0;
  int track = 0;
};

// keys keys over tracks tracks: one for each track first (for the first keys tracks when there are fewer),
// the rest by weights falling linearly from the first track to the last. Each track's keys are spread evenly
// from frame 0 to frames - 1; the result is in frame order, the tracks of one frame in turn.
std::vector<TrackKey> spread(int keys, int tracks, int frames) {
  // With 10 keys, 3 tracks and 9 frames, each track first gets 1. The other 7 are shared by
  // weights 3, 2, 1 out of 6, giving 3, 2 and 1, and the one left over goes to track 0. The counts
  // are 5, 3 and 2.
  std::vector<TrackKey> out;
  if (keys <= 0 || tracks <= 0) return out;
  std::vector<std::int64_t> counts(static_cast<std::size_t>(tracks), 0);
  const std::int64_t firsts = std::min(keys, tracks);
  for (std::int64_t t = 0; t < firsts; ++t) counts[t] = 1;
  const std::int64_t rest = keys - firsts;
  // The sum of the weights tracks, tracks - 1, ..., 1, computed in 64 bits so that the product
  // cannot overflow an int.
  const std::int64_t total_weight = std::int64_t{tracks} * (tracks + 1) / 2;
  std::int64_t given = firsts;
  for (std::int64_t t = 0; t < tracks; ++t) {
    const std::int64_t share = rest * (tracks - t) / total_weight;
    counts[t] += share;
    given += share;
  }
  // Each share above was rounded down by less than one key, so fewer than tracks keys remain and
  // no track gets more than one of them here.
  for (std::int64_t t = 0; given < keys; t = (t + 1) % tracks, ++given) ++counts[t];

  out.reserve(static_cast<std::size_t>(keys));
  for (int t = 0; t < tracks; ++t) {
    const std::int64_t n = counts[static_cast<std::size_t>(t)];
    for (std::int64_t k = 0; k < n; ++k) {
      // A lone key sits on frame 0, which also avoids dividing by zero. Otherwise the first key
      // lands on 0 and the last on frames - 1: 5 keys over 9 frames give 0, 2, 4, 6, 8, while over
      // 3 frames they give 0, 0, 1, 1, 2.
      const std::int64_t frame = n == 1 ? 0 : k * (frames - 1) / (n - 1);
      out.push_back({static_cast<std::int32_t>(frame), t});
    }
  }
  // The keys were pushed track by track, so the sort must be stable to keep tracks ascending
  // within one frame.
  std::stable_sort(out.begin(), out.end(), [](const TrackKey& a, const TrackKey& b) { return a.frame < b.frame; });
  return out;
}

}  // namespace

std::vector<std::uint8_t> write(const File& file, Layout* layout) {
  pmd_writer::ByteWriter out;
  Layout where;
  // Reads the size at the moment of the call, so it must be called before a section's count is
  // written to give where that count begins.
  const auto at = [&out] { return out.bytes().size(); };

  out.text(file.magic, vmd::magic_size).text(file.version, vmd::version_size);
  int name_width = file.model_name_width;
  if (name_width == 0)
    name_width = vmd::is_old_header(file.version) ? vmd::old_model_name_size : vmd::model_name_size;
  out.text(file.model_name, static_cast<std::size_t>(name_width));

  where.bone_count = at();
  out.i32(count_of(file.bone_count, file.bones.size()));
  for (const BoneKey& bone : file.bones) {
    out.text(bone.name, vmd::track_name_size).i32(bone.frame).vec3(bone.key.offset);
    out.f32(bone.key.rotate.x).f32(bone.key.rotate.y).f32(bone.key.rotate.z).f32(bone.key.rotate.w);
    for (std::uint8_t byte : bone.key.interpolation) out.u8(byte);
  }

  where.morph_count = at();
  out.i32(count_of(file.morph_count, file.morphs.size()));
  for (const MorphKey& morph : file.morphs)
    out.text(morph.name, vmd::track_name_size).i32(morph.frame).f32(morph.weight);

  where.camera_count = where.light_count = where.self_shadow_count = where.ik_count = at();
  // The sections are cumulative and rely on the order of the End enumerators. A section past
  // file.end is left out whole, with its listed keys and any count override. Its offset keeps the
  // size last assigned to it, which is where the written sections stop.
  if (file.end >= End::after_cameras) {
    out.i32(count_of(file.camera_count, file.cameras.size()));
    for (const CameraKey& camera : file.cameras) {
      const vmd::VmdCameraFrame& key = camera.key;
      out.i32(camera.frame).f32(key.distance).vec3(key.position).vec3(key.orientation);
      for (std::uint8_t byte : key.interpolation) out.u8(byte);
      out.i32(key.angle).u8(key.perspective);
    }
    where.light_count = where.self_shadow_count = where.ik_count = at();
  }
  if (file.end >= End::after_lights) {
    out.i32(count_of(file.light_count, file.lights.size()));
    for (const LightKey& light : file.lights) out.i32(light.frame).vec3(light.key.color).vec3(light.key.position);
    where.self_shadow_count = where.ik_count = at();
  }
  if (file.end >= End::after_self_shadows) {
    out.i32(count_of(file.self_shadow_count, file.self_shadows.size()));
    for (const SelfShadowKey& shadow : file.self_shadows)
      out.i32(shadow.frame).u8(shadow.mode).f32(shadow.distance);
    where.ik_count = at();
  }
  if (file.end >= End::after_ik) {
    out.i32(count_of(file.ik_count, file.iks.size()));
    for (const IkKey& ik : file.iks) {
      // An override changes only the announced number; the entries that follow are still those
      // listed.
      out.i32(ik.frame).u8(ik.key.display).i32(count_of(ik.entry_count, ik.key.ik_enables.size()));
      for (const vmd::VmdIkEnable& entry : ik.key.ik_enables)
        out.text(entry.name, vmd::ik_name_size).u8(entry.enable);
      where.ik_key_ends.push_back(at());
    }
  }
  where.end = at();
  out.raw(file.trailing);
  // Replaces the caller's Layout as a whole, so one reused across calls does not collect IK key
  // ends from earlier files.
  if (layout) *layout = std::move(where);
  return out.take();
}

// Lists all keys of one track before the next, so frames start again at each name. Self-shadow
// keys are not filled in; as end stays at its default, that section is still written, with a count
// of 0.
File from_motion(const vmd::VmdMotion& motion) {
  File file;
  file.version = " " + std::to_string(motion.version);
  file.model_name = motion.model_name;
  for (const auto& [name, frames] : motion.bone_frames) {
    for (const auto& [frame, key] : frames) file.bones.push_back({name, frame, key});
  }
  for (const auto& [name, frames] : motion.face_frames) {
    for (const auto& [frame, key] : frames) file.morphs.push_back({name, frame, key.weight});
  }
  for (const auto& [frame, key] : motion.camera_frames) file.cameras.push_back({frame, key});
  for (const auto& [frame, key] : motion.light_frames) file.lights.push_back({frame, key});
  for (const auto& [frame, key] : motion.ik_frames) file.iks.push_back({frame, key, std::nullopt});
  return file;
}

File sample_file() {
  File file;
  file.model_name = "sample model";
  const auto bone = [](std::string name, std::int32_t frame, float base) {
    BoneKey key{std::move(name), frame, {}};
    key.key.offset = {base + 0.5f, base + 1.25f, base - 2.0f};
    // A unit quaternion, with the sign on y so that component order shows: w first it reads 0.5,
    // 0.5, -0.5, 0.5, but in the file's order 0.5, -0.5, 0.5, 0.5.
    key.key.rotate = {0.5f, 0.5f, -0.5f, 0.5f};
    // Shifting by the frame gives each key its own run of bytes, such as 30 to 93 at frame 30.
    for (int i = 0; i < 64; ++i) key.key.interpolation[i] = static_cast<std::uint8_t>(i + frame);
    return key;
  };
  file.bones = {bone("center", 0, 1), bone("head", 10, 2), bone("center", 30, 3), bone("center", 15, 4)};
  file.morphs = {{"smile", 0, 0.0f}, {"blink", 5, 1.0f}, {"smile", 20, 0.75f}};
  CameraKey camera{0, {}};
  camera.key.distance = -45.0f;
  camera.key.position = {0.0f, 10.0f, -1.5f};
  camera.key.orientation = {0.1f, -0.2f, 0.3f};
  for (int i = 0; i < 24; ++i) camera.key.interpolation[i] = static_cast<std::uint8_t>(20 + i);
  camera.key.angle = 30;
  camera.key.perspective = 1;
  file.cameras.push_back(camera);
  // The same object is pushed again, so the second key repeats the position, orientation and
  // interpolation of the first.
  camera.frame = 40;
  camera.key.distance = -30.0f;
  camera.key.angle = 45;
  camera.key.perspective = 0;
  file.cameras.push_back(camera);
  file.lights = {{0, {{0.6f, 0.6f, 0.6f}, {-0.5f, -1.0f, 0.5f}}},
                 {25, {{1.0f, 0.5f, 0.25f}, {0.0f, -1.0f, 0.0f}}}};
  file.self_shadows = {{0, 1, 8875.0f}, {30, 0, 0.0f}};
  // The middle key lists no entries, which covers an IK key with an entry count of 0.
  file.iks = {{0, {{{"left leg IK", 1}, {"right leg IK", 0}}, 1}, std::nullopt},
              {12, {{}, 0}, std::nullopt},
              {50, {{{"left leg IK", 0}}, 1}, std::nullopt}};
  return file;
}

File dance_file(const Dance& dance) {
  File file;
  file.model_name = "\x83\x5f\x83\x93\x83\x58";  // "dance" in katakana
  // At least one frame, so that frames - 1 in spread is never negative; a length of 0 puts every
  // key on frame 0.
  const int frames = std::max(dance.frames, 1);
  const std::vector<TrackKey> bones = spread(dance.bone_keys, dance.bones, frames);
  file.bones.reserve(bones.size());
  for (const TrackKey& at : bones) {
    BoneKey key{"\x83\x7b\x81\x5b\x83\x93" + std::to_string(at.track), at.frame, {}};
    const float t = static_cast<float>(at.frame) * 0.01f + static_cast<float>(at.track);
    // Half the rotation angle, as a quaternion needs; it swings within 0.25 radians either way, so
    // a bone turns by at most half a radian.
    const float half = 0.25f * std::sin(t);
    // A unit quaternion about an axis of the track's own; only every tenth bone (centre, IK) moves.
    const qz::vec3 axis = {std::cos(static_cast<float>(at.track)), 0.6f, std::sin(static_cast<float>(at.track))};
    // Dividing by the axis length, the root of 1.36 for every track, makes the vector part as long
    // as sin(half), and with cos(half) as w the quaternion has length 1.
    const float s = std::sin(half) / std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
    key.key.rotate = {std::cos(half), axis.x * s, axis.y * s, axis.z * s};
    if (at.track % 10 == 0) key.key.offset = {std::sin(t), 0.5f * std::cos(t), -std::sin(0.5f * t)};
    // Stays within 20 to 107. At frame 0 the bytes run 20, 27, 34 and so on up to 104, then wrap
    // to 23; 7 and 88 share no factor, so the 64 bytes of a key all differ.
    for (int b = 0; b < 64; ++b) key.key.interpolation[b] = static_cast<std::uint8_t>(20 + (b * 7 + at.frame) % 88);
    file.bones.push_back(std::move(key));
  }
  const std::vector<TrackKey> morphs = spread(dance.morph_keys, dance.morphs, frames);
  file.morphs.reserve(morphs.size());
  for (const TrackKey& at : morphs) {
    // The track number shifts the phase, so morphs on one frame differ; the weight computed from
    // this stays between 0 and 1.
    const float t = static_cast<float>(at.frame) * 0.05f + static_cast<float>(at.track);
    file.morphs.push_back({"\x83\x82\x81\x5b\x83\x74" + std::to_string(at.track), at.frame,
                           0.5f + 0.5f * std::sin(t)});
  }
  // A negative count would turn into a huge size when cast and make reserve throw; clamped to 0,
  // it simply yields no camera keys.
  file.cameras.reserve(static_cast<std::size_t>(std::max(dance.camera_keys, 0)));
  for (int i = 0; i < dance.camera_keys; ++i) {
    CameraKey camera{i, {}};
    // Steps from -45 to -36 and starts over every ten keys.
    camera.key.distance = -45.0f + static_cast<float>(i % 10);
    camera.key.position = {0.0f, 10.0f, static_cast<float>(i) * 0.01f};
    camera.key.angle = 30;
    file.cameras.push_back(camera);
  }
  return file;
}

std::vector<std::uint8_t> write_dance(const Dance& dance) {
  return write(dance_file(dance));
}

}  // namespace vmd_writer
