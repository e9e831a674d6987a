#pragma once
// The host's text conversion of code 3: CP932 (the Japanese Windows code page) to UTF-8, through iconv (on
// Windows through the system's code page 932).
// An invalid byte sequence, or one cut off by the end of the text, becomes U+FFFD; conversion then goes on
// after the sequence's first byte. It never fails. Pure ASCII is copied without calling iconv.
//
// A text's UTF-8 form takes up to three times its bytes: it is converted in parts of a fixed size, counted
// first, and then written into storage of exactly its size, so that a long text costs its result once.
#include <string>
#include <string_view>

namespace kavri {

class cp932_converter {
 public:
  cp932_converter();
  ~cp932_converter();
  cp932_converter(const cp932_converter&) = delete;
  cp932_converter& operator=(const cp932_converter&) = delete;

  // Replaces out with the UTF-8 form of in (out's storage as text_storage_for leaves it).
  void convert(std::string_view in, std::string& out);

 private:
  // Converts from in[at] on into out[0, room), whole characters only, and gives the bytes written; at moves on.
  std::size_t convert_part(std::string_view in, std::size_t& at, char* out, std::size_t room);

  void* cd_;
};

// Empties text and makes room for size characters: it keeps its storage when that holds them and is not far
// larger, and otherwise takes storage of exactly that size, the old freed first. A text reused for lines of
// any length so holds about the current one, never a long line's room for the rest of a run.
void text_storage_for(std::string& text, std::size_t size);

}  // namespace kavri
