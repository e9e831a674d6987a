#include "host/text_conversion.h"

#include <algorithm>
#include <cerrno>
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

#ifdef _WIN32

// The system's code page 932, one character at a time, so that a sequence it rejects becomes U+FFFD in the
// same place as with iconv: a lead byte takes its trail byte with it only when the pair converts.
cp932_converter::cp932_converter() : cd_(nullptr) {}

cp932_converter::~cp932_converter() = default;

void cp932_converter::convert(std::string_view in, std::string& out) {
  out.clear();
  if (is_ascii(in)) {
    out.assign(in);
    return;
  }
  std::wstring wide;
  wide.reserve(in.size());
  std::size_t i = 0;
  while (i < in.size()) {
    const auto c = static_cast<unsigned char>(in[i]);
    if (c < 0x80) {
      wide.push_back(static_cast<wchar_t>(c));
      ++i;
      continue;
    }
    // Of the other single bytes only the half-width katakana are characters; the system would give 0x80
    // and 0xA0, 0xFD to 0xFF code points of its own.
    const bool lead = IsDBCSLeadByteEx(932, c);
    const int length = lead ? 2 : 1;
    wchar_t unit[2];
    const int n = (lead || (c >= 0xA1 && c <= 0xDF)) && i + length <= in.size()
                      ? MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, in.data() + i, length, unit, 2)
                      : 0;
    if (n > 0) {
      wide.append(unit, static_cast<std::size_t>(n));
      i += static_cast<std::size_t>(length);
    } else {
      wide.push_back(L'\xFFFD');
      ++i;
    }
  }
  const int size = static_cast<int>(wide.size());
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  out.resize(static_cast<std::size_t>(bytes));
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, out.data(), bytes, nullptr, nullptr);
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

void cp932_converter::convert(std::string_view in, std::string& out) {
  out.clear();
  if (is_ascii(in)) {
    out.assign(in);
    return;
  }
  iconv_t cd = static_cast<iconv_t>(cd_);
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  // A CP932 character gives at most 3 UTF-8 bytes per input byte pair; U+FFFD is 3 bytes per input byte.
  out.resize(in.size() * 3 + 4);
  char* src = const_cast<char*>(in.data());
  std::size_t src_left = in.size();
  char* dst = out.data();
  std::size_t dst_left = out.size();
  while (src_left > 0) {
    if (iconv(cd, &src, &src_left, &dst, &dst_left) != static_cast<std::size_t>(-1)) break;
    if (errno == E2BIG) {  // cannot happen with the size above; grow anyway rather than lose text
      const std::size_t used = static_cast<std::size_t>(dst - out.data());
      out.resize(out.size() * 2);
      dst = out.data() + used;
      dst_left = out.size() - used;
      continue;
    }
    // EILSEQ (invalid) or EINVAL (cut at the end): one replacement, then go on after the first byte.
    if (dst_left < replacement.size()) {
      const std::size_t used = static_cast<std::size_t>(dst - out.data());
      out.resize(out.size() + 16);
      dst = out.data() + used;
      dst_left = out.size() - used;
    }
    dst = std::copy(replacement.begin(), replacement.end(), dst);
    dst_left -= replacement.size();
    ++src;
    --src_left;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  out.resize(static_cast<std::size_t>(dst - out.data()));
}

#endif

}  // namespace kavri
