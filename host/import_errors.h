#pragma once
// The one list of the texts by which the command-line host tells that an import failed. The host knows the
// plug-in only through its module, so it keeps its own list of the plug-in's texts; a test that links both
// holds it against the readers' constants. The PMD reader's "there is unknown data" is not here: such a file
// was read whole.
#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"

namespace kavri {

// A reader's error text: it stopped reading where its stream stands.
inline constexpr std::string_view reader_error_texts[] = {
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
    // the pose reader's header error (its data error names the block: see below)
    "VPD header Error",
};

// "VPD data error at Bone%i name:%s" names the block it stopped in.
inline constexpr std::string_view pose_data_error_prefix = "VPD data error at Bone";

// The importers' refusals, as they stand: the model importer's of the dialog's scale factor.
inline constexpr std::string_view refusal_texts[] = {"Invalid scale factor"};

// The importers' refusals that they localise: the keys, looked up in the host's language.
inline constexpr std::string_view localised_refusal_keys[] = {"Imvalid Model File", "This is not Ormo scene",
                                                              "Imvalide VPD"};

enum class import_failure { none, reader_error, refusal };

inline bool is_reader_error_text(std::string_view line) {
  return line.starts_with(pose_data_error_prefix) ||
         std::find(std::begin(reader_error_texts), std::end(reader_error_texts), line) !=
             std::end(reader_error_texts);
}

// What a message line or box says of the import, in one host's language.
class import_failures {
 public:
  explicit import_failures(const host& h) {
    for (std::string_view key : localised_refusal_keys) refusals_.push_back(h.localise(key));
    refusals_.insert(refusals_.end(), std::begin(refusal_texts), std::end(refusal_texts));
  }

  import_failure of(std::string_view line) const {
    if (is_reader_error_text(line)) return import_failure::reader_error;
    if (std::find(refusals_.begin(), refusals_.end(), line) != refusals_.end()) return import_failure::refusal;
    return import_failure::none;
  }

 private:
  std::vector<std::string> refusals_;
};

}  // namespace kavri
