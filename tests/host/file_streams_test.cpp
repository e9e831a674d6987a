// Files as the import call's streams read them: mapped where they lie, shared by the file and text streams,
// copied only by a write; the text stream splitting a line only when it is asked for.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "host/byte_buffer.h"
#include "host/mapped_file.h"
#include "host/text_stream.h"
#include "tests/support/allocation_meter.h"
#include "tests/support/allocation_meter_operators.inc"
#include "tests/support/host_fixture.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Gives the whole contents from the first byte, wherever the buffer's read and write position
// stands.
std::vector<std::uint8_t> all_of(const kavri::byte_buffer& b) {
  return {b.bytes().begin(), b.bytes().end()};
}

TEST(mapped_file, MapsAFilesBytesOrSaysWhyItCannot) {
  const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / "mapped_file_test";
  std::filesystem::create_directories(folder);
  // The temporary stream closes at the end of the statement, so the bytes are in the file before
  // it is mapped.
  std::ofstream(folder / "three.bin", std::ios::binary) << "abc";
  std::ofstream(folder / "empty.bin", std::ios::binary);

  const kavri::mapped_file three(folder / "three.bin");
  EXPECT_EQ(std::string(three.bytes().begin(), three.bytes().end()), "abc");
  // An empty file is a case of its own because POSIX mmap refuses a length of zero; it must give
  // empty bytes and no error.
  EXPECT_TRUE(kavri::mapped_file(folder / "empty.bin").bytes().empty());

  struct refused {
    std::filesystem::path path;
    std::string reason;
  };
  // Where the reason is left empty, only the text up to the path and its colon is checked.
  const refused cases[] = {{folder, "it is a folder"},
#ifndef _WIN32
                           {folder / "missing.bin", "No such file or directory"}
#else
                           {folder / "missing.bin", ""}
#endif
  };
  for (const refused& c : cases) {
    try {
      kavri::mapped_file file(c.path);
      ADD_FAILURE() << c.path << " was mapped";
    } catch (const kavri::file_error& e) {
      EXPECT_THAT(e.what(), HasSubstr("cannot read " + c.path.string() + ": " + c.reason));
    }
  }
}

TEST(byte_buffer, SharedBytesAreCopiedByTheFirstWriteAndACopyReadsItsOwn) {
  auto shared = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{1, 2, 3});
  // Both buffers view the same vector and hold a share of it, so a write through one could show up
  // in the other if it were made in place.
  kavri::byte_buffer reader(*shared, shared);
  kavri::byte_buffer writer(*shared, shared);
  writer.seek(1);
  writer.write_byte(9);
  EXPECT_THAT(all_of(writer), ElementsAre(1, 9, 3));
  EXPECT_THAT(*shared, ElementsAre(1, 2, 3)) << "the shared bytes are never written";
  EXPECT_THAT(all_of(reader), ElementsAre(1, 2, 3));

  // The copy is taken before the write, which lands at position 0: the original becomes 9, 5 and
  // the copy keeps 4, 5.
  kavri::byte_buffer owned(std::vector<std::uint8_t>{4, 5});
  const kavri::byte_buffer copy = owned;
  owned.write_byte(9);
  EXPECT_THAT(all_of(copy), ElementsAre(4, 5));
  kavri::byte_buffer moved = std::move(owned);
  EXPECT_THAT(all_of(moved), ElementsAre(9, 5));
  EXPECT_EQ(owned.size(), 0u) << "a moved-from buffer reads nothing";
}

TEST_F(host_test, TheTextStreamSaysHowFarItHasReadAndHoldsNoLinesAhead) {
  // A million empty lines: split up front, they took some 32 MB; as read, no more than one line's text.
  const std::string text = "header\r\n" + std::string(1'000'000, '\n');
  // Made before the meter starts, so that the million bytes of the text itself are not counted
  // against the stream.
  auto shared = std::make_shared<const std::string>(text);
  kavri::text_stream* t = nullptr;
  {
    const test_support::allocation_meter meter;
    t = h.make<kavri::text_stream>(h, *shared, shared, h.scene());
    EXPECT_STREQ(t->read_line(), "header");
    // Six letters and the two bytes of the line end.
    EXPECT_EQ(t->position(), 8u);
    // An empty line is a non-null empty string, so the loop runs through all the blank lines and
    // stops only at the null that marks the end.
    while (t->read_line()) {
    }
    // The limit covers making the stream as well as reading every line.
    EXPECT_LT(meter.bytes(), 4096u);
  }
  // The header and the 1,000,000 empty lines; the closing null is not counted as a line.
  EXPECT_EQ(t->lines_read(), 1'000'001u);
  EXPECT_EQ(t->position(), text.size());
  EXPECT_EQ(t->size(), text.size());
}

}  // namespace
