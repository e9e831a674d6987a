#pragma once
// Fixed-width texts of PMD and VMD files.
#include <string>

#include "formats/common/bounded_read.h"

namespace pmd {

// One text field. With size >= 1 exactly size bytes are consumed and the text ends at the first NUL (or keeps
// all size bytes); with size < 1 bytes are consumed up to and including a NUL. With convert the text goes
// through the host's conversion (code 3); a conversion that gives no text gives the empty text.
// A read past the end throws the stream's error.
std::string read_string(qzsdk::stream_interface* stream, int size, bool convert);

}  // namespace pmd
