#include "motion/vmd_motion.h"

#include <algorithm>
#include <compare>
#include <cstddef>
#include <cstring>
#include <limits>
#include <map>
#include <numeric>
#include <string_view>
#include <utility>
#include <vector>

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

// A key as read, before it goes into its track. Its track, an index into the names of its section, is kept
// apart, so that grouping the keys by track walks a small array.
template <class Frame>
struct PendingKey {
  std::int32_t frame = 0;
  Frame value;
};

// A track name field as the file holds it, up to its first NUL, the rest of its 16 bytes zero: two fields
// that name one track are equal whatever bytes follow the NUL, and the field is its own NUL-ended text.
struct NameField {
  std::uint64_t low = 0, high = 0;

  friend auto operator<=>(const NameField&, const NameField&) = default;
  const char* text() const { return reinterpret_cast<const char*>(this); }
};
static_assert(sizeof(NameField) == 16 && track_name_size < 16);

NameField read_name_field(qzsdk::stream_interface* stream) {
  std::uint8_t bytes[16] = {};
  read_byte_run(stream, bytes, track_name_size);
  const std::size_t length = static_cast<std::size_t>(std::find(bytes, bytes + track_name_size, 0) - bytes);
  std::memset(bytes + length, 0, sizeof bytes - length);
  NameField field;
  std::memcpy(&field, bytes, sizeof field);
  return field;
}

// The names of one bone or morph section's tracks, by name field. A long motion names the same few tracks
// hundreds of thousands of times, so each distinct field is converted by the host once (the conversion depends
// only on the bytes). A field is looked up only once its key has been read whole, so every track has a key.
class TrackNames {
 public:
  std::uint32_t track_of(qzsdk::stream_interface* stream, const NameField& field) {
    // A file lists the keys of one track in a row, or the tracks of each frame in turn: the field is most
    // often the last one again or the one that came after it the last time.
    if (last_) {
      if (last_->first == field) return last_->second.track;
      if (Entry* next = last_->second.successor; next && next->first == field) {
        last_ = next;
        return next->second.track;
      }
    }
    auto found = by_field_.lower_bound(field);
    if (found == by_field_.end() || found->first != field) found = add(stream, field, found);
    Entry* entry = &*found;
    if (last_) last_->second.successor = entry;
    last_ = entry;
    return entry->second.track;
  }

  std::size_t size() const { return names_.size(); }
  const std::string& name(std::uint32_t track) const { return *names_[track]; }

 private:
  struct Known;
  using Entry = std::pair<const NameField, Known>;
  struct Known {
    std::uint32_t track = 0;
    Entry* successor = nullptr;  // the field that came next the last time
  };
  // Ordered, not hashed: a file cannot choose names that make a lookup slow.
  using Fields = std::map<NameField, Known>;

  Fields::iterator add(qzsdk::stream_interface* stream, const NameField& field, Fields::iterator next) {
    const char* converted = stream->convert_text(field.text(), 3);
    std::string name = converted ? std::string(converted) : std::string();
    // Two different fields may convert to one name (an invalid byte and its replacement): one track.
    const auto [named, added] = by_name_.try_emplace(std::move(name), static_cast<std::uint32_t>(names_.size()));
    if (added) names_.push_back(&named->first);
    return by_field_.emplace_hint(next, field, Known{named->second, nullptr});
  }

  Fields by_field_;  // its elements never move
  std::map<std::string, std::uint32_t> by_name_;
  std::vector<const std::string*> names_;  // into by_name_, whose keys never move
  Entry* last_ = nullptr;
};

// Fills the tracks from the keys (key_tracks[i] is the track of keys[i]), grouped by track in file order.
// Equal frames keep the key that came last in the file; every surviving key is inserted once, in ascending
// order at its map's end, and the maps' nodes are made track by track.
template <class Frame>
void store_tracks(std::map<std::string, std::map<std::int32_t, Frame>>& tracks,
                  const std::vector<PendingKey<Frame>>& keys, const std::vector<std::uint32_t>& key_tracks,
                  const TrackNames& names) {
  std::vector<std::uint32_t> start(names.size() + 1, 0);
  for (const std::uint32_t track : key_tracks) ++start[track + 1];
  std::partial_sum(start.begin(), start.end(), start.begin());
  std::vector<std::uint32_t> order(keys.size());
  {
    std::vector<std::uint32_t> next(start.begin(), start.end() - 1);
    for (std::uint32_t i = 0; i < keys.size(); ++i) order[next[key_tracks[i]]++] = i;
  }
  // The frame test also brings each key of the track near before the inserts, which allocate between reads.
  const auto by_frame = [&keys](std::uint32_t a, std::uint32_t b) { return keys[a].frame < keys[b].frame; };
  for (std::uint32_t track = 0; track < names.size(); ++track) {
    std::uint32_t* const first = order.data() + start[track];
    std::uint32_t* const last = order.data() + start[track + 1];
    if (!std::is_sorted(first, last, by_frame)) std::stable_sort(first, last, by_frame);
    std::map<std::int32_t, Frame>& frames = tracks[names.name(track)];
    for (std::uint32_t* it = first; it != last; ++it) {
      if (it + 1 != last && keys[it[1]].frame == keys[*it].frame) continue;
      frames.insert_or_assign(frames.end(), keys[*it].frame, keys[*it].value);
    }
  }
}

// Inserts a camera or light key read whole: a later frame than every key so far goes to the end without a
// search, and a later key of a frame already held replaces it.
template <class Frame>
void insert_key(std::map<std::int32_t, Frame>& frames, std::int32_t frame, const Frame& value) {
  frames.insert_or_assign(frames.end(), frame, value);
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
  // The keys that fit are read; a count beyond the data ends the section after them.
  const std::int64_t fit = records_that_fit(stream, count, key_size);
  std::vector<PendingKey<Frame>> keys;
  std::vector<std::uint32_t> key_tracks;
  key_tracks.reserve(static_cast<std::size_t>(fit));
  TrackNames names;
  const char* result = fit < count ? end_text : nullptr;
  try {
    read_records(stream, keys, fit, key_size, [&](PendingKey<Frame>& key) {
      const NameField field = read_name_field(stream);
      key.frame = read_i32(stream);
      key.value.Read(stream);
      key_tracks.push_back(names.track_of(stream, field));
    });
  } catch (const qzsdk::stream_error&) {
    result = end_text;  // the key that failed names no track
  }
  store_tracks(tracks, keys, key_tracks, names);
  return result;
}

const char* read_cameras(qzsdk::stream_interface* stream, VmdMotion& motion) {
  std::int32_t count = 0;
  if (!read_count(stream, count)) return camera_end_text;
  const std::int64_t fit = records_that_fit(stream, count, camera_key_size);
  try {
    for (std::int64_t i = 0; i < fit; ++i) {
      const std::int32_t frame = read_i32(stream);
      VmdCameraFrame key;
      key.Read(stream);
      insert_key(motion.camera_frames, frame, key);
    }
  } catch (...) {
    // Whatever fails inside a camera key ends the step; the keys before it stay.
    return at_end(stream) ? camera_end_text : camera_error_text;
  }
  return fit < count ? camera_end_text : nullptr;
}

const char* read_lights(qzsdk::stream_interface* stream, VmdMotion& motion) {
  std::int32_t count = 0;
  if (!read_count(stream, count)) return light_end_text;
  const std::int64_t fit = records_that_fit(stream, count, light_key_size);
  try {
    for (std::int64_t i = 0; i < fit; ++i) {
      const std::int32_t frame = read_i32(stream);
      VmdLightFrame key;
      key.Read(stream);
      insert_key(motion.light_frames, frame, key);
    }
  } catch (const qzsdk::stream_error&) {
    return light_end_text;
  }
  return fit < count ? light_end_text : nullptr;
}

// The optional self-shadow and IK sections. Data that ends inside them is no error: the motion import does not
// use them, and the IK keys read whole stay. False when the data ended inside them.
bool read_tail(qzsdk::stream_interface* stream, VmdMotion& motion) {
  try {
    std::int32_t shadow_count = 0;
    if (!read_count(stream, shadow_count)) return false;
    if (shadow_count > 0) {
      if (!count_fits(stream, shadow_count, self_shadow_key_size)) return false;
      stream->seek(static_cast<int>(stream->tell() + std::int64_t{shadow_count} * self_shadow_key_size));
    }
    if (is_stream_end(stream)) return true;
    std::int32_t ik_count = 0;
    if (!read_count(stream, ik_count)) return false;
    // Each key holds at least ik_key_size bytes, so a huge count stops at the end of the data.
    for (std::int32_t i = 0; i < ik_count; ++i) {
      if (bytes_left(stream) < ik_key_size) return false;
      const std::int32_t frame = read_i32(stream);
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
  qz::vec3 xyz;
  stream->read_vec3(xyz);
  stream->read_float(rotate.w);
  rotate.x = xyz.x;
  rotate.y = xyz.y;
  rotate.z = xyz.z;
  read_byte_run(stream, interpolation, sizeof interpolation);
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
  read_byte_run(stream, interpolation, sizeof interpolation);
  stream->read_int(angle);
  stream->read_byte(perspective);
  return true;
}

bool VmdLightFrame::Read(qzsdk::stream_interface* stream) {
  stream->read_vec3(color);
  stream->read_vec3(position);
  return true;
}

bool VmdIkFrame::Read(qzsdk::stream_interface* stream) {
  stream->read_byte(display);
  const std::int32_t count = read_i32(stream);
  ik_enables.clear();
  if (count <= 0) return true;
  if (!count_fits(stream, count, ik_entry_size)) return false;
  read_records(stream, ik_enables, count, ik_entry_size, [&](VmdIkEnable& entry) {
    entry.name = pmd::read_string(stream, ik_name_size, true);
    entry.enable = read_u8(stream);
  });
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
