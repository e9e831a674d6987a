#include "host/text_conversion.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif

namespace kavri {

namespace {
constexpr std::string_view replacement = "\xEF\xBF\xBD";  // U+FFFD

bool is_ascii(std::string_view in) {
  bool ascii = true;
  for (unsigned char c : in) ascii = ascii && c < 0x80;
  return ascii;
}
}  // namespace

void text_storage_for(std::string& text, std::size_t size) {
  // Far larger: more than twice the size with more than a few pages to spare.
  constexpr std::size_t spare = 16 * 1024;
  if (size <= text.capacity() && text.capacity() - size <= size + spare) {
    text.clear();
    return;
  }
  std::string().swap(text);
  text.reserve(size);
}

void cp932_converter::convert(std::string_view in, std::string& out) {
  if (is_ascii(in)) {
    text_storage_for(out, in.size());
    out.assign(in);
    return;
  }
  // A short text converts in one part; a longer one is converted twice, the second time into its storage.
  char part[4096];
  std::size_t at = 0;
  std::size_t size = convert_part(in, at, part, sizeof part);
  if (at == in.size()) {
    text_storage_for(out, size);
    out.assign(part, size);
    return;
  }
  while (at < in.size()) size += convert_part(in, at, part, sizeof part);
  text_storage_for(out, size);
  out.resize(size);
  at = 0;
  std::size_t written = 0;
  while (at < in.size() && written < size) {
    const std::size_t n = convert_part(in, at, out.data() + written, size - written);
    if (n == 0) break;
    written += n;
  }
  out.resize(written);
}

#ifdef _WIN32

// The system's code page 932, one character at a time, so that a sequence it rejects becomes U+FFFD in the
// same place as with iconv: a lead byte takes its trail byte with it only when the pair converts.
cp932_converter::cp932_converter() : cd_(nullptr) {}

cp932_converter::~cp932_converter() = default;

std::size_t cp932_converter::convert_part(std::string_view in, std::size_t& at, char* out, std::size_t room) {
  std::size_t written = 0;
  while (at < in.size()) {
    const auto c = static_cast<unsigned char>(in[at]);
    char utf8[8];
    int bytes = 1;
    int length = 1;
    if (c < 0x80) {
      utf8[0] = static_cast<char>(c);
    } else {
      // Of the other single bytes only the half-width katakana are characters; the system would give 0x80
      // and 0xA0, 0xFD to 0xFF code points of its own.
      const bool lead = IsDBCSLeadByteEx(932, c);
      length = lead ? 2 : 1;
      wchar_t unit[2];
      int n = (lead || (c >= 0xA1 && c <= 0xDF)) && at + static_cast<std::size_t>(length) <= in.size()
                  ? MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, in.data() + at, length, unit, 2)
                  : 0;
      if (n <= 0) {
        unit[0] = L'\xFFFD';
        n = 1;
        length = 1;
      }
      bytes = WideCharToMultiByte(CP_UTF8, 0, unit, n, utf8, sizeof utf8, nullptr, nullptr);
    }
    if (written + static_cast<std::size_t>(bytes) > room) break;
    std::memcpy(out + written, utf8, static_cast<std::size_t>(bytes));
    written += static_cast<std::size_t>(bytes);
    at += static_cast<std::size_t>(length);
  }
  return written;
}

#else

cp932_converter::cp932_converter() {
  iconv_t cd = iconv_open("UTF-8", "CP932");
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv has no CP932 to UTF-8 conversion");
  cd_ = cd;
}

cp932_converter::~cp932_converter() {
  iconv_close(static_cast<iconv_t>(cd_));
}

std::size_t cp932_converter::convert_part(std::string_view in, std::size_t& at, char* out, std::size_t room) {
  iconv_t cd = static_cast<iconv_t>(cd_);
  // CP932 keeps no state from one character to the next: a part may start anywhere between characters.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* src = const_cast<char*>(in.data() + at);
  std::size_t src_left = in.size() - at;
  char* dst = out;
  std::size_t dst_left = room;
  while (src_left > 0) {
    if (iconv(cd, &src, &src_left, &dst, &dst_left) != static_cast<std::size_t>(-1)) break;
    if (errno == E2BIG) break;  // the part is full
    // EILSEQ (invalid) or EINVAL (cut at the end): one replacement, then go on after the first byte.
    if (dst_left < replacement.size()) break;
    dst = std::copy(replacement.begin(), replacement.end(), dst);
    dst_left -= replacement.size();
    ++src;
    --src_left;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  at = in.size() - src_left;
  return room - dst_left;
}

#endif

}  // namespace kavri
