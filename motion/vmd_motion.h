#pragma once
// The VMD motion: its keys as the file holds them, keyed by track name and frame, their readers and their dump.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "qz/vec.h"
#include "qzsdk/kavri_interface.h"
#include "qzsdk/quaternion.h"
#include "qzsdk/stream_interface.h"

namespace vmd {

// The texts Load returns; null means the file was read.
inline constexpr const char* invalid_file_text = "invalid vmd file.";
inline constexpr const char* bone_end_text = "end of file in bone step";
inline constexpr const char* morph_end_text = "end of file in morph step";
inline constexpr const char* camera_end_text = "end of file in camera step";
inline constexpr const char* camera_error_text = "error in camera step";
inline constexpr const char* light_end_text = "end of file in light step";
inline constexpr const char* unknown_data_text = "vmd stream has unknown data.";

inline constexpr const char* magic_text = "Vocaloid Motion Data";

// Field widths and record sizes in the file.
inline constexpr int magic_size = 20;
inline constexpr int version_size = 10;
inline constexpr int model_name_size = 20;
inline constexpr int old_model_name_size = 10;  // files whose version text is "file"
inline constexpr int track_name_size = 15;      // bone and morph keys
inline constexpr int ik_name_size = 20;
inline constexpr int count_size = 4;
inline constexpr int bone_key_size = 111;
inline constexpr int morph_key_size = 23;
inline constexpr int camera_key_size = 61;
inline constexpr int light_key_size = 28;
inline constexpr int self_shadow_key_size = 9;
inline constexpr int ik_key_size = 9;  // without its entries
inline constexpr int ik_entry_size = 21;

struct VmdBoneFrame {
  qz::vec3 offset;
  qzsdk::quaternion_class rotate;  // w, x, y, z; the file holds x, y, z, w
  std::uint8_t interpolation[64] = {};

  friend bool operator==(const VmdBoneFrame&, const VmdBoneFrame&) = default;
  bool Read(qzsdk::stream_interface* stream);
  void Print(qzsdk::kavri_interface* target, int frame) const;
};

struct VmdFaceFrame {
  float weight = 0;

  friend bool operator==(const VmdFaceFrame&, const VmdFaceFrame&) = default;
  bool Read(qzsdk::stream_interface* stream);
  void Print(qzsdk::kavri_interface* target, int frame) const;
};

struct VmdCameraFrame {
  float distance = 0;
  qz::vec3 position;
  qz::vec3 orientation;  // three angles, in radians
  std::uint8_t interpolation[24] = {};
  std::int32_t angle = 0;  // view angle
  std::uint8_t perspective = 0;

  friend bool operator==(const VmdCameraFrame&, const VmdCameraFrame&) = default;
  bool Read(qzsdk::stream_interface* stream);
  void Print(qzsdk::kavri_interface* target, int i, int frame) const;
};

struct VmdLightFrame {
  qz::vec3 color;
  qz::vec3 position;

  friend bool operator==(const VmdLightFrame&, const VmdLightFrame&) = default;
  bool Read(qzsdk::stream_interface* stream);
  void Print(qzsdk::kavri_interface* target, int i, int frame) const;
};

struct VmdIkEnable {
  std::string name;
  std::uint8_t enable = 0;

  friend bool operator==(const VmdIkEnable&, const VmdIkEnable&) = default;
};

struct VmdIkFrame {
  std::vector<VmdIkEnable> ik_enables;
  std::uint8_t display = 0;

  friend bool operator==(const VmdIkFrame&, const VmdIkFrame&) = default;
  // False, with nothing sized beyond the data, when the data ends inside the key.
  bool Read(qzsdk::stream_interface* stream);
  // The key's line and one line per entry.
  void Print(qzsdk::kavri_interface* target, int i, int frame) const;
};

// std::less on std::string compares bytes as unsigned values, so track names are in byte order.
using BoneTrack = std::map<std::int32_t, VmdBoneFrame>;
using FaceTrack = std::map<std::int32_t, VmdFaceFrame>;

struct VmdMotion {
  std::string model_name;
  std::int32_t version = 0;
  std::map<std::string, BoneTrack> bone_frames;
  std::map<std::string, FaceTrack> face_frames;
  std::map<std::int32_t, VmdCameraFrame> camera_frames;
  std::map<std::int32_t, VmdLightFrame> light_frames;
  std::map<std::int32_t, VmdIkFrame> ik_frames;

  // Reads the whole file from the stream's current position into the empty motion. Null on success, else one of
  // the texts above; keys read whole before a failure stay.
  const char* Load(qzsdk::stream_interface* stream);
  void Print(qzsdk::kavri_interface* target, bool only_names) const;
};

// The leading decimal number of a version text: blanks skipped, an optional sign, the digits; 0 without digits.
// Numbers beyond the 32-bit range saturate.
std::int32_t parse_version(const std::string& text);

// True for the older header whose version text is "file": no digits, and "file" after leading blanks.
bool is_old_header(const std::string& version_text);

}  // namespace vmd
