#pragma once
// The message lines that the command-line host counts as a failed import. The host knows the plug-in only
// through its module, so it keeps its own list of the plug-in's error texts; a test that links both holds it
// against the readers' constants. The PMD reader's "there is unknown data" is not here: such a file was read
// whole.
#include <algorithm>
#include <iterator>
#include <string_view>

namespace kavri {

inline constexpr std::string_view import_error_texts[] = {
    // PMD reader
    "invalid version",
    "unexpected end of data",
    "invalid face index",
    // PMX reader
    "Invalid version number.",
    "Setting error",
    "Data size error",
    "Weight type error",
    "Morph type error",
    "Face index error",
    // VMD reader
    "invalid vmd file.",
    "end of file in bone step",
    "end of file in morph step",
    "end of file in camera step",
    "error in camera step",
    "end of file in light step",
    "vmd stream has unknown data.",
    // the model importer's refusal of the dialog's scale factor
    "Invalid scale factor",
    // the pose reader's header error (its data error names the block: see below)
    "VPD header Error",
};

// "VPD data error at Bone%i name:%s" names the block it stopped in.
inline constexpr std::string_view pose_data_error_prefix = "VPD data error at Bone";

inline bool is_import_error_text(std::string_view line) {
  return line.starts_with(pose_data_error_prefix) ||
         std::find(std::begin(import_error_texts), std::end(import_error_texts), line) !=
             std::end(import_error_texts);
}

}  // namespace kavri
