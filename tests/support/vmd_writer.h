#pragma once
// Writes VMD motion file bytes from lists of keys in file order, so that tests, benchmarks and examples build
// small readable fixtures instead of byte arrays. Keys are written as listed (duplicates and any frame order
// included), names as raw bytes (the file's Shift_JIS, or ASCII), so a fixture can hold what real files hold.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "motion/vmd_motion.h"

namespace vmd_writer {

struct BoneKey {
  std::string name;  // raw bytes, cut or NUL-padded to 15
  std::int32_t frame = 0;
  vmd::VmdBoneFrame key;  // rotate is w, x, y, z; the file gets x, y, z, w
};

struct MorphKey {
  std::string name;
  std::int32_t frame = 0;
  float weight = 0;
};

struct CameraKey {
  std::int32_t frame = 0;
  vmd::VmdCameraFrame key;
};

struct LightKey {
  std::int32_t frame = 0;
  vmd::VmdLightFrame key;
};

struct SelfShadowKey {
  std::int32_t frame = 0;
  std::uint8_t mode = 0;
  float distance = 0;
};

struct IkKey {
  std::int32_t frame = 0;
  vmd::VmdIkFrame key;                      // entry names are raw bytes, cut or NUL-padded to 20
  std::optional<std::int32_t> entry_count;  // written in place of the number of entries listed
};

// The last section written. Older files end after the morphs or the cameras; the self-shadow and IK sections
// are optional.
enum class End { after_morphs, after_cameras, after_lights, after_self_shadows, after_ik };

struct File {
  std::string magic = vmd::magic_text;  // 20-byte field
  std::string version = " 0002";        // 10-byte field; real files hold "Vocaloid Motion Data 0002"
  std::string model_name;               // raw bytes
  // Width of the model name field; 0 chooses 10 for the older "file" header and 20 otherwise.
  int model_name_width = 0;
  std::vector<BoneKey> bones;
  std::vector<MorphKey> morphs;
  std::vector<CameraKey> cameras;
  std::vector<LightKey> lights;
  std::vector<SelfShadowKey> self_shadows;
  std::vector<IkKey> iks;
  End end = End::after_ik;
  // Counts written in place of the number of keys listed, for files that announce other counts.
  std::optional<std::int32_t> bone_count, morph_count, camera_count, light_count, self_shadow_count, ik_count;
  std::string trailing;  // stray bytes after the last section
};

// Offsets in the written bytes: where each section's count begins (the file's size for a section not written),
// where each IK key ends, and the size of the file without its trailing bytes.
struct Layout {
  std::size_t bone_count = 0, morph_count = 0, camera_count = 0, light_count = 0, self_shadow_count = 0,
              ik_count = 0;
  std::vector<std::size_t> ik_key_ends;
  std::size_t end = 0;
};

std::vector<std::uint8_t> write(const File& file, Layout* layout = nullptr);

// A file of a motion's keys, tracks in map order; names written as they are (ASCII names read back equal).
File from_motion(const vmd::VmdMotion& motion);

// A small file with keys in every section: two bones (one with keys spread over the section and out of frame
// order), two morphs, camera and light keys, two self-shadow records and IK keys, distinct values everywhere.
File sample_file();

// The shape of a dance motion made for one model; the defaults are those of a real one (1.6 MB).
struct Dance {
  int bone_keys = 14160;
  int bones = 140;
  int morph_keys = 1279;
  int morphs = 31;
  int frames = 2810;    // keys lie on frames 0 to frames - 1
  int camera_keys = 0;  // a dance made for a model has none; they lie on consecutive frames
};

// A motion of that shape: every bone and morph has at least one key (when there are keys enough), the rest
// are spread unevenly (the first tracks hold about twice the average, the last few only one or two), each
// track's keys spread over the frames (a track with more keys than frames repeats frames), and the file lists
// them in frame order, the tracks of one frame in turn, as a motion recorded through time. Names are Shift_JIS
// ("bone" and "morph" in katakana, then the track's number) and values change smoothly.
File dance_file(const Dance& dance);

// The file bytes of dance_file(dance), for a program that writes the motion to disk.
std::vector<std::uint8_t> write_dance(const Dance& dance = {});

}  // namespace vmd_writer
