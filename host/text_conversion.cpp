#include "host/text_conversion.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

namespace kavri {

namespace {
constexpr std::string_view replacement = "\xEF\xBF\xBD";  // U+FFFD
}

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
  bool ascii = true;
  for (unsigned char c : in) ascii = ascii && c < 0x80;
  if (ascii) {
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

}  // namespace kavri
