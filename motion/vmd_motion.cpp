#include "motion/vmd_motion.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <numeric>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "formats/common/bounded_read.h"
#include "formats/common/read_text.h"

namespace vmd {

namespace {

bool is_blank(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// A key as read, before it goes into its track: the track is an index into the names of its section.
template <class Frame>
struct PendingKey {
  std::uint32_t track = 0;
  std::int32_t frame = 0;
  Frame value;
};

// The bone and morph names of one section. A long motion names the same few tracks hundreds of thousands of
// times, so each distinct field is converted by the host once; the conversion depends only on the bytes.
class TrackNames {
 public:
  std::uint32_t read(qzsdk::stream_interface* stream) {
    std::string raw = pmd::read_string(stream, track_name_size, false);
    const auto found = by_raw_.find(raw);
    if (found != by_raw_.end()) return found->second;
    const char* converted = stream->convert_text(raw.c_str(), 3);
    std::string name = converted ? std::string(converted) : std::string();
    // Two different fields may convert to one name (an invalid byte and its replacement): one track.
    const auto [named, added] = by_name_.try_emplace(std::move(name), static_cast<std::uint32_t>(names_.size()));
    if (added) names_.push_back(&named->first);
    by_raw_.emplace(std::move(raw), named->second);
    return named->second;
  }

  std::size_t size() const { return names_.size(); }
  const std::string& name(std::uint32_t track) const { return *names_[track]; }

 private:
  std::unordered_map<std::string, std::uint32_t> by_raw_;
  std::unordered_map<std::string, std::uint32_t> by_name_;
  std::vector<const std::string*> names_;  // into by_name_, whose keys never move
};

// How many of count keys of key_size bytes the data still holds; a count of 0 or less holds none.
std::int64_t keys_that_fit(qzsdk::stream_interface* stream, std::int32_t count, int key_size) {
  if (count <= 0) return 0;
  return std::min<std::int64_t>(count, bytes_left(stream) / key_size);
}

// Moves the keys named by the indices [first, last) into frames. Equal frames keep the key that came last in
// the file; every surviving key is inserted once, in ascending order at the map's end.
template <class Frame>
void insert_frames(std::map<std::int32_t, Frame>& frames, std::vector<PendingKey<Frame>>& keys,
                   std::uint32_t* first, std::uint32_t* last) {
  const auto by_frame = [&keys](std::uint32_t a, std::uint32_t b) { return keys[a].frame < keys[b].frame; };
  if (!std::is_sorted(first, last, by_frame)) std::stable_sort(first, last, by_frame);
  for (std::uint32_t* it = first; it != last; ++it) {
    if (it + 1 != last && keys[it[1]].frame == keys[*it].frame) continue;
    PendingKey<Frame>& key = keys[*it];
    frames.insert_or_assign(frames.end(), key.frame, std::move(key.value));
  }
}

// Groups the keys of a bone or morph section by track (in file order within a track) and fills the tracks.
template <class Frame>
void store_tracks(std::map<std::string, std::map<std::int32_t, Frame>>& tracks,
                  std::vector<PendingKey<Frame>>& keys, const TrackNames& names) {
  if (keys.empty()) return;
  std::vector<std::uint32_t> start(names.size() + 1, 0);
  for (const auto& key : keys) ++start[key.track + 1];
  std::partial_sum(start.begin(), start.end(), start.begin());
  std::vector<std::uint32_t> order(keys.size());
  {
    std::vector<std::uint32_t> next(start.begin(), start.end() - 1);
    for (std::uint32_t i = 0; i < keys.size(); ++i) order[next[keys[i].track]++] = i;
  }
  for (std::uint32_t track = 0; track < names.size(); ++track) {
    insert_frames(tracks[names.name(track)], keys, order.data() + start[track], order.data() + start[track + 1]);
  }
}

template <class Frame>
void store_frames(std::map<std::int32_t, Frame>& frames, std::vector<PendingKey<Frame>>& keys) {
  std::vector<std::uint32_t> order(keys.size());
  std::iota(order.begin(), order.end(), 0u);
  insert_frames(frames, keys, order.data(), order.data() + order.size());
}

// Reads a section's count; false when the data ends inside it.
bool read_count(qzsdk::stream_interface* stream, std::int32_t& count) {
  if (bytes_left(stream) < count_size) return false;
  stream->read_int(count);
  return true;
}

bool at_end(qzsdk::stream_interface* stream) {
  try {
    return stream->is_end();
  } catch (...) {
    return true;
  }
}

// Reads a bone or morph section: its count, then keys that each name their track. Keys read whole before the
// data ends stay; end_text says that it ended inside the section.
template <class Frame>
const char* read_track_section(qzsdk::stream_interface* stream, int key_size, const char* end_text,
                               std::map<std::string, std::map<std::int32_t, Frame>>& tracks) {
  std::int32_t count = 0;
  if (!read_count(stream, count)) return end_text;
  const std::int64_t fit = keys_that_fit(stream, count, key_size);
  std::vector<PendingKey<Frame>> keys;
  keys.reserve(static_cast<std::size_t>(fit));
  TrackNames names;
  const char* result = fit < count ? end_text : nullptr;
  try {
    for (std::int64_t i = 0; i < fit; ++i) {
      PendingKey<Frame>& key = keys.emplace_back();
      key.track = names.read(stream);
      stream->read_int(key.frame);
      key.value.Read(stream);
    }
  } catch (const qzsdk::stream_error&) {
    keys.pop_back();  // the key that ran past the end
    result = end_text;
  }
  store_tracks(tracks, keys, names);
  return result;
}

const char* read_cameras(qzsdk::stream_interface* stream, VmdMotion& motion) {
  std::int32_t count = 0;
  if (!read_count(stream, count)) return camera_end_text;
  const std::int64_t fit = keys_that_fit(stream, count, camera_key_size);
  std::vector<PendingKey<VmdCameraFrame>> keys;
  keys.reserve(static_cast<std::size_t>(fit));
  const char* result = fit < count ? camera_end_text : nullptr;
  try {
    for (std::int64_t i = 0; i < fit; ++i) {
      PendingKey<VmdCameraFrame> key;
      stream->read_int(key.frame);
      key.value.Read(stream);
      keys.push_back(std::move(key));
    }
  } catch (...) {
    // Whatever fails inside a camera key ends the step; the keys before it stay.
    result = at_end(stream) ? camera_end_text : camera_error_text;
  }
  store_frames(motion.camera_frames, keys);
  return result;
}

const char* read_lights(qzsdk::stream_interface* stream, VmdMotion& motion) {
  std::int32_t count = 0;
  if (!read_count(stream, count)) return light_end_text;
  const std::int64_t fit = keys_that_fit(stream, count, light_key_size);
  std::vector<PendingKey<VmdLightFrame>> keys;
  keys.reserve(static_cast<std::size_t>(fit));
  const char* result = fit < count ? light_end_text : nullptr;
  try {
    for (std::int64_t i = 0; i < fit; ++i) {
      PendingKey<VmdLightFrame> key;
      stream->read_int(key.frame);
      key.value.Read(stream);
      keys.push_back(key);
    }
  } catch (const qzsdk::stream_error&) {
    result = light_end_text;
  }
  store_frames(motion.light_frames, keys);
  return result;
}

// The optional self-shadow and IK sections. Data that ends inside them is no error: the motion import does not
// use them, and the IK keys read whole stay. False when the data ended inside them.
bool read_tail(qzsdk::stream_interface* stream, VmdMotion& motion) {
  try {
    std::int32_t shadow_count = 0;
    if (!read_count(stream, shadow_count)) return false;
    if (shadow_count > 0) {
      const std::int64_t skip = static_cast<std::int64_t>(shadow_count) * self_shadow_key_size;
      if (skip > bytes_left(stream)) return false;
      stream->seek(static_cast<int>(stream->tell() + skip));
    }
    if (is_stream_end(stream)) return true;
    std::int32_t ik_count = 0;
    if (!read_count(stream, ik_count)) return false;
    // Each key holds at least ik_key_size bytes, so a huge count stops at the end of the data.
    for (std::int32_t i = 0; i < ik_count; ++i) {
      if (bytes_left(stream) < ik_key_size) return false;
      std::int32_t frame = 0;
      stream->read_int(frame);
      VmdIkFrame key;
      if (!key.Read(stream)) return false;
      motion.ik_frames.insert_or_assign(frame, std::move(key));
    }
  } catch (const qzsdk::stream_error&) {
    return false;
  }
  return true;
}

}  // namespace

std::int32_t parse_version(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && is_blank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  constexpr std::int64_t limit = std::int64_t{1} << 31;
  std::int64_t value = 0;
  for (; i < text.size() && is_digit(text[i]); ++i) value = std::min(value * 10 + (text[i] - '0'), limit);
  if (negative) value = -value;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

bool is_old_header(const std::string& version_text) {
  if (std::any_of(version_text.begin(), version_text.end(), is_digit)) return false;
  std::size_t i = 0;
  while (i < version_text.size() && is_blank(version_text[i])) ++i;
  return std::string_view(version_text).substr(i).starts_with("file");
}

bool VmdBoneFrame::Read(qzsdk::stream_interface* stream) {
  stream->read_vec3(offset);
  // The file holds x, y, z, w.
  stream->read_float(rotate.x);
  stream->read_float(rotate.y);
  stream->read_float(rotate.z);
  stream->read_float(rotate.w);
  for (std::uint8_t& byte : interpolation) stream->read_byte(byte);
  return true;
}

bool VmdFaceFrame::Read(qzsdk::stream_interface* stream) {
  stream->read_float(weight);
  return true;
}

bool VmdCameraFrame::Read(qzsdk::stream_interface* stream) {
  stream->read_float(distance);
  stream->read_vec3(position);
  stream->read_vec3(orientation);
  for (std::uint8_t& byte : interpolation) stream->read_byte(byte);
  stream->read_int(angle);
  stream->read_byte(perspective);
  return true;
}

bool VmdLightFrame::Read(qzsdk::stream_interface* stream) {
  stream->read_float(color.x);
  stream->read_float(color.y);
  stream->read_float(color.z);
  stream->read_vec3(position);
  return true;
}

bool VmdIkFrame::Read(qzsdk::stream_interface* stream) {
  stream->read_byte(display);
  std::int32_t count = 0;
  stream->read_int(count);
  ik_enables.clear();
  if (count <= 0) return true;
  if (!count_fits(stream, count, ik_entry_size)) return false;
  ik_enables.resize(static_cast<std::size_t>(count));
  for (VmdIkEnable& entry : ik_enables) {
    entry.name = pmd::read_string(stream, ik_name_size, true);
    stream->read_byte(entry.enable);
  }
  return true;
}

const char* VmdMotion::Load(qzsdk::stream_interface* stream) {
  if (bytes_left(stream) < magic_size) return invalid_file_text;
  if (pmd::read_string(stream, magic_size, false) != magic_text) return invalid_file_text;
  // A file cut inside its header is no motion file either.
  if (bytes_left(stream) < version_size) return invalid_file_text;
  const std::string version_text = pmd::read_string(stream, version_size, false);
  version = parse_version(version_text);
  // The older "file" header has a shorter model name; reading 20 bytes would put every key out of step.
  const int name_size = is_old_header(version_text) ? old_model_name_size : model_name_size;
  if (bytes_left(stream) < name_size) return invalid_file_text;
  model_name = pmd::read_string(stream, name_size, true);

  if (const char* error = read_track_section(stream, bone_key_size, bone_end_text, bone_frames)) return error;
  if (const char* error = read_track_section(stream, morph_key_size, morph_end_text, face_frames)) return error;
  // Older files end after the morph or the camera section.
  if (bytes_left(stream) == 0) return nullptr;
  if (const char* error = read_cameras(stream, *this)) return error;
  if (bytes_left(stream) == 0) return nullptr;
  if (const char* error = read_lights(stream, *this)) return error;

  if (is_stream_end(stream)) return nullptr;
  if (!read_tail(stream, *this)) return nullptr;
  return is_stream_end(stream) ? nullptr : unknown_data_text;
}

}  // namespace vmd
