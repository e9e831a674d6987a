#include "formats/common/read_text.h"

#include <algorithm>
#include <cstdint>

namespace pmd {

std::string read_string(qzsdk::stream_interface* stream, int size, bool convert) {
  std::string text;
  if (size >= 1) {
    // The field goes into a stack buffer first, so that a short name stays in the string's own storage.
    char small[256];
    std::string large;
    char* field = small;
    if (size > static_cast<int>(sizeof small)) {
      large.resize(static_cast<std::size_t>(size));
      field = large.data();
    }
    // The whole field is consumed even after its NUL, so the next field starts where the layout says.
    read_byte_run(stream, reinterpret_cast<std::uint8_t*>(field), static_cast<std::size_t>(size));
    text.assign(field, std::find(field, field + size, '\0'));
  } else {
    for (;;) {
      const std::uint8_t byte = read_u8(stream);
      if (byte == 0) break;
      text.push_back(static_cast<char>(byte));
    }
  }
  if (!convert) return text;
  const char* converted = stream->convert_text(text.c_str(), 3);
  return converted ? std::string(converted) : std::string();
}

}  // namespace pmd
