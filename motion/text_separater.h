#pragma once
// The tokenizer of VPD pose lines: blanks separate, each of , ; [ ] { } is a token of its own, a double quote
// opens a token that runs to the next quote (or the end of the line), anything else is a word up to the next
// blank or one-character token. Bytes of 0x80 and above are ordinary bytes.
//
// Tokens are views into the line separated last: they stay valid while that line does. Only the first `kept`
// tokens of a line are taken (the scan stops there), so that a line of any length costs no memory beyond them.
#include <cstddef>
#include <limits>
#include <string_view>
#include <vector>

class text_separater {
 public:
  static constexpr std::size_t every_token = std::numeric_limits<std::size_t>::max();

  // Room for `room` tokens when it is at least 1; at most `kept` tokens of a line are taken.
  explicit text_separater(int room, std::size_t kept = every_token);
  // Replaces tokens with those of the line (up to its terminating zero).
  void separate(const char* line);

  std::vector<std::string_view> tokens;

 private:
  std::size_t kept_;
};
