#pragma once
// The message lines that the command-line host counts as a failed import. The host knows the plug-in only
// through its module, so it keeps its own list of the plug-in's error texts; a test that links both holds it
// against the readers' constants. "there is unknown data" is not here: such a file was read whole.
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
    // the model importer's refusal of the dialog's scale factor
    "Invalid scale factor",
};

inline bool is_import_error_text(std::string_view line) {
  return std::find(std::begin(import_error_texts), std::end(import_error_texts), line) !=
         std::end(import_error_texts);
}

}  // namespace kavri
