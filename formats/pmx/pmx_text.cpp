// PMX texts (UTF-16LE or UTF-8 in the file, UTF-8 in the records) and sized indices.
#include <cstring>
#include <new>

#include "formats/common/bounded_read.h"
#include "formats/pmx/pmx_model.h"
#include "formats/pmx/pmx_record_sizes.h"

namespace pmx {

namespace {

// Turns the length-prefixed texts of a PMX stream into UTF-8 strings, and reads indices whose
// width the setting block gives. ReadString reads a text's bytes and, for encoding 0, hands them
// to conv_u16_to_u8, which walks them twice through for_each_code_point: once to measure, once to
// write. Both walks must yield the same code points, since the second writes through a bare
// pointer into the space the first one counted.
constexpr std::uint32_t replacement_character = 0xFFFD;

// Calls emit with each code point of the UTF-16LE units; an unpaired surrogate is U+FFFD. Reads no byte
// beyond the vector.
template <class Emit>
void for_each_code_point(const std::vector<std::uint8_t>& bytes, Emit&& emit) {
  // Rounds down to whole units, 5 bytes to 4, so that bytes[i + 1] exists for every even i below
  // n.
  const std::size_t n = bytes.size() & ~std::size_t{1};
  std::size_t i = 0;
  while (i < n) {
    const std::uint32_t unit = bytes[i] | (std::uint32_t{bytes[i + 1]} << 8);
    if (is_high_surrogate(bytes, i)) {
      if (i + 2 < n && is_low_surrogate(bytes, i + 2)) {
        const std::uint32_t low = bytes[i + 2] | (std::uint32_t{bytes[i + 3]} << 8);
        // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
        emit(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        i += 4;
        continue;
      }
      // Only the high half is consumed, so the unit after it is decoded on its own: D800 0041
      // gives U+FFFD, then A.
      emit(replacement_character);
    } else if (is_low_surrogate(bytes, i)) {
      emit(replacement_character);
    } else {
      emit(unit);
    }
    i += 2;
  }
}

// The ranges must stay those of put_utf8, or the text is sized wrongly for what is written.
std::size_t utf8_length(std::uint32_t cp) {
  return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
}

char* put_utf8(char* out, std::uint32_t cp) {
  auto put = [&out](std::uint32_t byte) { *out++ = static_cast<char>(static_cast<std::uint8_t>(byte)); };
  if (cp < 0x80) {
    put(cp);
  } else if (cp < 0x800) {
    put(0xC0 | (cp >> 6));
    put(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    put(0xE0 | (cp >> 12));
    put(0x80 | ((cp >> 6) & 0x3F));
    put(0x80 | (cp & 0x3F));
  } else {
    put(0xF0 | (cp >> 18));
    put(0x80 | ((cp >> 12) & 0x3F));
    put(0x80 | ((cp >> 6) & 0x3F));
    put(0x80 | (cp & 0x3F));
  }
  return out;
}

}  // namespace

// i is a byte offset, not a unit number. The mask drops the two payload bits of the unit's upper
// byte, so D8 to DB match.
bool is_high_surrogate(const std::vector<std::uint8_t>& bytes, std::size_t i) {
  return i + 1 < bytes.size() && (bytes[i + 1] & 0xFC) == 0xD8;
}

bool is_low_surrogate(const std::vector<std::uint8_t>& bytes, std::size_t i) {
  return i + 1 < bytes.size() && (bytes[i + 1] & 0xFC) == 0xDC;
}

// Appends to text and returns true on failure, in which case text is unchanged.
bool conv_u16_to_u8(std::vector<std::uint8_t>& bytes, std::string& text) {
  if (bytes.size() % 2 != 0) return true;
  // One pass to measure, so that the text grows exactly once.
  std::size_t length = 0;
  for_each_code_point(bytes, [&length](std::uint32_t cp) { length += utf8_length(cp); });
  const std::size_t start = text.size();
  try {
    text.resize(start + length);
  } catch (const std::bad_alloc&) {
    return true;
  } catch (const std::length_error&) {
    return true;
  }
  // Taken after the resize, which may move the buffer.
  char* out = text.data() + start;
  for_each_code_point(bytes, [&out](std::uint32_t cp) { out = put_utf8(out, cp); });
  return false;
}

std::string ReadString(qzsdk::stream_interface* stream, std::uint8_t encoding) {
  const std::int32_t length = read_i32(stream);
  // Comes before any allocation, so that a length the stream cannot hold throws instead.
  require_fits(stream, length, record_size::text_byte);
  const auto n = static_cast<std::size_t>(length);
  if (encoding != 0) {
    std::string text(n, '\0');
    read_byte_run(stream, reinterpret_cast<std::uint8_t*>(text.data()), n);
    // All n bytes are already consumed, so cutting at the first NUL does not shift the next read.
    const std::size_t end = text.find('\0');
    if (end != std::string::npos) text.resize(end);
    return text;
  }
  std::string text;
  if (n == 0) return text;
  std::vector<std::uint8_t> bytes(n);
  read_byte_run(stream, bytes.data(), n);
  // An odd length leaves the text empty; the bytes are consumed all the same.
  conv_u16_to_u8(bytes, text);
  return text;
}

std::int32_t ReadIndex(qzsdk::stream_interface* stream, const PmxSetting* setting, IndexKind kind) {
  std::uint8_t size = 0;
  switch (kind) {
    case IndexKind::vertex:
      size = setting->vertex_index_size;
      break;
    case IndexKind::texture:
      size = setting->texture_index_size;
      break;
    case IndexKind::material:
      size = setting->material_index_size;
      break;
    case IndexKind::bone:
      size = setting->bone_index_size;
      break;
    case IndexKind::morph:
      size = setting->morph_index_size;
      break;
    case IndexKind::rigid:
      size = setting->rigid_index_size;
      break;
  }
  // A one-byte FF is 255 for a vertex but -1 for the other kinds. Four-byte indices are signed for
  // all kinds.
  const bool is_unsigned = kind == IndexKind::vertex;
  switch (size) {
    case 1: {
      const std::uint8_t value = read_u8(stream);
      return is_unsigned ? std::int32_t{value} : std::int32_t{static_cast<std::int8_t>(value)};
    }
    case 2: {
      const std::uint16_t value = read_u16(stream);
      return is_unsigned ? std::int32_t{value} : std::int32_t{static_cast<std::int16_t>(value)};
    }
    case 4:
      return read_i32(stream);
    // An unknown size consumes no byte, and its 0 looks the same as a real index 0.
    default:
      return 0;
  }
}

}  // namespace pmx
