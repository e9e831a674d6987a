#pragma once
// The host's text conversion of code 3: CP932 (the Japanese Windows code page) to UTF-8, through iconv (on
// Windows through the system's code page 932).
// An invalid byte sequence, or one cut off by the end of the text, becomes U+FFFD; conversion then goes on
// after the sequence's first byte. It never fails. Pure ASCII is copied without calling iconv.
#include <string>
#include <string_view>

namespace kavri {

class cp932_converter {
 public:
  cp932_converter();
  ~cp932_converter();
  cp932_converter(const cp932_converter&) = delete;
  cp932_converter& operator=(const cp932_converter&) = delete;

  // Replaces out with the UTF-8 form of in (out's storage is reused).
  void convert(std::string_view in, std::string& out);

 private:
  void* cd_;
};

}  // namespace kavri
