/*
 * Makes one forward pass over a zero-ended line, where the first character of each token picks the
 * rule that ends it.
 */
#include "motion/text_separater.h"

#include <cstring>

namespace {

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
bool is_single(char c) {
  // strchr also matches the terminating zero, so without the first test the line's end would count
  // as a token.
  return c != '\0' && std::strchr(",;[]{}", c) != nullptr;
}

}  // namespace

text_separater::text_separater(int room, std::size_t kept) : kept_(kept) {
  // A negative room would turn into a huge size in the cast and make reserve throw.
  if (room >= 1) tokens.reserve(static_cast<std::size_t>(room));
}

void text_separater::separate(const char* line) {
  tokens.clear();
  const char* p = line;
  while (*p && tokens.size() < kept_) {
    if (is_blank(*p)) {
      ++p;
    } else if (is_single(*p)) {
      tokens.emplace_back(p, 1);
      ++p;
    } else if (*p == '"') {
      const char* start = p + 1;
      const char* close = std::strchr(start, '"');
      if (!close) {
        tokens.emplace_back(start);
        return;
      }
      // The quotes are left out, so "" gives an empty token.
      tokens.emplace_back(start, static_cast<std::size_t>(close - start));
      p = close + 1;
    } else {
      // A quote inside a word does not end it: ab"c d" gives ab"c and d".
      const char* start = p;
      while (*p && !is_blank(*p) && !is_single(*p)) ++p;
      tokens.emplace_back(start, static_cast<std::size_t>(p - start));
    }
  }
}
