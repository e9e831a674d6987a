// Texts and sized indices of PMX files.
#include <string>
#include <vector>

#include "formats/common/bounded_read.h"
#include "tests/formats/pmx/pmx_test_support.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Both sides are given byte by byte: utf16 holds each unit low byte first, so 0xE9, 0x00 is
// U+00E9.
struct Conversion {
  const char* name;
  Bytes utf16;
  std::string utf8;
};

TEST(pmx_text, ConvertsUtf16ToUtf8) {
  // The cases sit on the edges where the UTF-8 length changes: 07FF still takes two bytes and 0800
  // takes three. A pair joins into one character: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
  // 0x1F600, four bytes. A surrogate without its partner becomes one U+FFFD, and the unit after it
  // is still read on its own, which is why the A survives. The zero unit needs a string built with
  // its length, as a plain literal would end at it.
  const Conversion cases[] = {
      {"ascii", {'A', 0, 'z', 0}, "Az"},
      {"two-byte", {0xE9, 0x00}, "\xC3\xA9"},
      {"last two-byte", {0xFF, 0x07}, "\xDF\xBF"},
      {"first three-byte", {0x00, 0x08}, "\xE0\xA0\x80"},
      {"kana", {0xBB, 0x30, 0xF3, 0x30}, "セン"},
      {"last unit", {0xFF, 0xFF}, "\xEF\xBF\xBF"},
      {"surrogate pair", {0x3D, 0xD8, 0x00, 0xDE}, "\xF0\x9F\x98\x80"},
      {"highest pair", {0xFF, 0xDB, 0xFF, 0xDF}, "\xF4\x8F\xBF\xBF"},
      {"zero unit", {'a', 0, 0, 0, 'b', 0}, std::string("a\0b", 3)},
      {"lone high then A",
       {0x00, 0xD8, 'A', 0},
       "\xEF\xBF\xBD"
       "A"},
      {"lone low",
       {0x00, 0xDC, 'A', 0},
       "\xEF\xBF\xBD"
       "A"},
      {"high at the end", {'A', 0, 0x3D, 0xD8}, "A\xEF\xBF\xBD"},
      {"two highs then low", {0x3D, 0xD8, 0x3D, 0xD8, 0x00, 0xDE}, "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
  };
  for (const Conversion& c : cases) {
    Bytes bytes = c.utf16;
    std::string text = "pre";
    // False means success here. The text starts as "pre" to show that the conversion appends and
    // does not overwrite.
    EXPECT_FALSE(pmx::conv_u16_to_u8(bytes, text)) << c.name;
    EXPECT_EQ(text, "pre" + c.utf8) << c.name;
  }
}

// True reports the failure. The whole unit before the stray byte is not appended either, so a
// caller never gets half a text.
TEST(pmx_text, OddByteCountFailsAndAppendsNothing) {
  Bytes bytes = {'A', 0, 'B'};
  std::string text = "kept";
  EXPECT_TRUE(pmx::conv_u16_to_u8(bytes, text));
  EXPECT_EQ(text, "kept");
}

// The second argument is a byte offset, not a unit number: D800 lies at 0 and DC00 at 2. A unit
// needs two bytes, so offset 4 of 5 answers false to both.
TEST(pmx_text, SurrogateTestsLookOnlyInsideTheBytes) {
  const Bytes bytes = {0x00, 0xD8, 0x00, 0xDC, 0x41};
  EXPECT_TRUE(pmx::is_high_surrogate(bytes, 0));
  EXPECT_FALSE(pmx::is_low_surrogate(bytes, 0));
  EXPECT_TRUE(pmx::is_low_surrogate(bytes, 2));
  EXPECT_FALSE(pmx::is_high_surrogate(bytes, 4));  // no byte 5
  EXPECT_FALSE(pmx::is_low_surrogate(bytes, 4));
}

struct TextCase {
  const char* name;
  std::uint8_t encoding;
  Bytes file;  // length and bytes, then one byte that must stay unread
  std::string text;
  // Counts the four length bytes too.
  int consumed;
};

TEST(pmx_text, ReadsTextsInBothEncodings) {
  // The stream moves past the whole stated length whatever becomes of the text. Five UTF-16 bytes
  // are an odd count and give an empty text, yet 4 + 5 = 9 bytes are consumed; the UTF-8 text cut
  // at its zero byte still consumes 4 + 7 = 11. Otherwise the next field would be read from the
  // middle of this one.
  const TextCase cases[] = {
      {"UTF-16 of 5 bytes is empty", 0, {5, 0, 0, 0, 'a', 0, 'b', 0, 'c', 0x7F}, "", 9},
      {"UTF-16", 0, {4, 0, 0, 0, 0xBB, 0x30, 'A', 0, 0x7F}, "セA", 8},
      {"UTF-16 empty", 0, {0, 0, 0, 0, 0x7F}, "", 4},
      {"UTF-8 ends at its zero byte", 1, {7, 0, 0, 0, 'a', 'b', 'c', 0, 'd', 'e', 'f', 0x7F}, "abc", 11},
      {"UTF-8 unchecked", 2, {3, 0, 0, 0, 0xE3, 0x82, 0xBB, 0x7F}, "セ", 7},
      {"UTF-8 empty", 1, {0, 0, 0, 0, 0x7F}, "", 4},
  };
  for (const TextCase& c : cases) {
    kavri::host host(test_options());
    auto* stream = host.open_file(c.file, "/t.pmx");
    EXPECT_EQ(pmx::ReadString(stream, c.encoding), c.text) << c.name;
    EXPECT_EQ(stream->tell(), c.consumed) << c.name;
  }
}

TEST(pmx_text, LengthBeyondTheDataRaisesDataEndedWithoutReadingIt) {
  const Bytes files[] = {{0xFF, 0xFF, 0xFF, 0xFF, 'a', 'b'}, {3, 0, 0, 0, 'a', 'b'}, {0, 0, 0, 0x7F, 'a'}};
  for (std::uint8_t encoding : {0, 1}) {
    for (const Bytes& file : files) {
      kavri::host host(test_options());
      auto* stream = host.open_file(file, "/t.pmx");
      EXPECT_THROW(pmx::ReadString(stream, encoding), data_ended);
      // Only the length has been consumed when the error is raised.
      EXPECT_EQ(stream->tell(), 4);
    }
  }
}

struct IndexCase {
  std::uint8_t size;
  pmx::IndexKind kind;
  Bytes bytes;
  std::int32_t value;
  int consumed;
};

TEST(pmx_text, ReadsIndicesBySizeAndSignedness) {
  using K = pmx::IndexKind;
  // Vertex indices are unsigned in one or two bytes and signed in four, while the other kinds
  // tried here are signed at each size: 0xFF is vertex 255 but bone -1. A size other than 1, 2 or
  // 4 gives 0 and leaves the stream where it was.
  const IndexCase cases[] = {
      {1, K::vertex, {0xFF}, 255, 1},
      {1, K::bone, {0xFF}, -1, 1},
      {1, K::texture, {0x80}, -128, 1},
      {1, K::rigid, {0x7F}, 127, 1},
      {2, K::vertex, {0xFF, 0xFF}, 65535, 2},
      {2, K::bone, {0xFF, 0xFF}, -1, 2},
      {2, K::morph, {0x00, 0x80}, -32768, 2},
      {2, K::material, {0x34, 0x12}, 0x1234, 2},
      {4, K::vertex, {0xFD, 0xFF, 0xFF, 0xFF}, -3, 4},
      {4, K::bone, {0x78, 0x56, 0x34, 0x12}, 0x12345678, 4},
      {3, K::vertex, {0x05, 0x05, 0x05}, 0, 0},
      {0, K::bone, {0x05}, 0, 0},
  };
  for (const IndexCase& c : cases) {
    kavri::host host(test_options());
    auto* stream = host.open_file(c.bytes, "/t.pmx");
    const pmx::PmxSetting setting = pmx_writer::setting(0, c.size);
    EXPECT_EQ(pmx::ReadIndex(stream, &setting, c.kind), c.value) << int{c.size} << " " << int(c.kind);
    EXPECT_EQ(stream->tell(), c.consumed) << int{c.size} << " " << int(c.kind);
  }
}

}  // namespace
