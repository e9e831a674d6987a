#pragma once
// Fixed-width texts of PMD and VMD files, and the end-of-data probe in front of optional tail sections.
#include <string>

#include "qzsdk/stream_interface.h"

namespace pmd {

// One text field. With size >= 1 exactly size bytes are consumed and the text ends at the first NUL (or keeps
// all size bytes); with size < 1 bytes are consumed up to and including a NUL. With convert the text goes
// through the host's conversion (code 3); a conversion that gives no text gives the empty text.
// A read past the end throws the stream's error.
std::string read_string(qzsdk::stream_interface* stream, int size, bool convert);

}  // namespace pmd

// True when no data follows: nothing left, or exactly one more byte (which is then consumed). Otherwise the
// position is restored. A failing read, end test or seek inside counts as the end.
bool is_stream_end(qzsdk::stream_interface* stream);
