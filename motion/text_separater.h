#pragma once
// The tokenizer of VPD pose lines: blanks separate, each of , ; [ ] { } is a token of its own, a double quote
// opens a token that runs to the next quote (or the end of the line), anything else is a word up to the next
// blank or one-character token. Bytes of 0x80 and above are ordinary bytes.
#include <string>
#include <vector>

class text_separater {
 public:
  // Room for `room` tokens when it is at least 1.
  explicit text_separater(int room);
  // Replaces tokens with those of the line (up to its terminating zero).
  void separate(const char* line);

  std::vector<std::string> tokens;
};
