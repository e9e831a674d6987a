// The shared reader routines: fixed-width texts, the end-of-data probe, the bound on counts and the list read.
#include "formats/common/read_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "formats/common/bounded_read.h"
#include "tests/support/host_fixture.h"

namespace {

// One row of the read_string table: size is the field width in bytes, with 0 asking for the open
// form that runs to a NUL, and position_after is the offset the stream must stand at afterwards.
struct TextCase {
  const char* what;
  std::string bytes;
  int size;
  std::string expected;
  int position_after;
};

TEST(read_string, KeepsTheFieldUpToItsFirstNulAndConsumesTheWholeField) {
  // Texts that hold a NUL are built with an explicit length, because construction from a plain
  // literal would stop at it. In the second row the literal has 21 bytes, so the 20-byte field
  // must leave the '!' unread.
  const TextCase cases[] = {
      {"field without NUL keeps every byte", "abcdefghijklmnopqrstuv", 20, "abcdefghijklmnopqrst", 20},
      {"bytes after the NUL are dropped", std::string("ab\0cdefghijklmnopqrs!", 21), 20, "ab", 20},
      {"empty field", std::string(20, '\0'), 20, "", 20},
      {"open form reads up to and including a NUL", std::string("xyz\0w", 5), 0, "xyz", 4},
  };
  for (const auto& c : cases) {
    kavri::host host(test_options());
    auto* stream = host.open_file(bytes_of(c.bytes), "/m/a.pmd");
    EXPECT_EQ(pmd::read_string(stream, c.size, false), c.expected) << c.what;
    EXPECT_EQ(stream->tell(), c.position_after) << c.what;
  }
}

TEST(read_string, ConvertsOnlyWhenAskedAndCountsANullConversionAsEmpty) {
  // "テスト" in Shift_JIS.
  const std::string sjis = "\x83\x65\x83\x58\x83\x67";
  {
    kavri::host host(test_options());
    auto* stream = host.open_file(bytes_of(sjis + sjis), "/m/a.pmd");
    EXPECT_EQ(pmd::read_string(stream, 6, true), "テスト");
    EXPECT_EQ(pmd::read_string(stream, 6, false), sjis);
    // Two reads leave one code in the list, which shows that the read with false made no
    // conversion.
    EXPECT_EQ(host.conversion_codes(), std::vector<int>{3});
  }
  {
    auto options = test_options();
    options.conversion = kavri::text_conversion::none;
    kavri::host host(options);
    auto* stream = host.open_file(bytes_of(sjis), "/m/a.pmd");
    // The six bytes are there to read, so the empty result comes from the conversion giving
    // nothing and not from a short field.
    EXPECT_EQ(pmd::read_string(stream, 6, true), "");
  }
}

TEST(read_string, APartFieldAtTheEndRaisesTheStreamError) {
  kavri::host host(test_options());
  auto* stream = host.open_file(bytes_of("abc"), "/m/a.pmd");
  EXPECT_THROW(pmd::read_string(stream, 20, false), qzsdk::stream_error);
}

// Runs go through the widest typed reads, and every bit pattern comes through them unchanged: float patterns
// that are signalling or quiet NaNs, infinities and denormals included.
TEST(read_byte_run, TakesTwelveBytesPerVec3AndFourPerIntExactly) {
  const std::uint8_t patterns[] = {0x01, 0x00, 0x80, 0x7f, 0xff, 0xff, 0xff, 0xff, 0x00, 0x00, 0xa0,
                                   0x7f, 0x00, 0x00, 0x80, 0xff, 0x01, 0x00, 0x00, 0x00, 0x83, 0x7b,
                                   0x81, 0x5b, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0xc0, 0x7f, 0x14,
                                   0x14, 0x6b, 0x6b, 0x00, 0x00, 0x00, 0x80, 0xfd, 0xfd, 0xfd};
  for (std::size_t n = 0; n <= sizeof patterns; ++n) {
    kavri::host host(test_options());
    auto* stream = host.open_file(std::vector<std::uint8_t>(std::begin(patterns), std::end(patterns)), "/m/a.vmd");
    // The filler 0x55 does not occur in patterns, so a byte that the run fails to write makes the
    // comparison below fail.
    std::vector<std::uint8_t> out(n, 0x55);
    // Taken after the file is opened, so that the difference counts the calls of the run alone.
    const std::uint64_t calls = host.gate().calls();
    read_byte_run(stream, out.data(), n);
    // Twelves first, then fours, then single bytes: n = 23 gives 1 + 2 + 3 = 6 calls. n % 4 is the
    // right rest even after the twelves, since 12 is a multiple of 4.
    EXPECT_EQ(host.gate().calls() - calls, n / 12 + n % 12 / 4 + n % 4) << n;
    EXPECT_EQ(out, std::vector<std::uint8_t>(patterns, patterns + n)) << n;
    EXPECT_EQ(stream->tell(), static_cast<int>(n)) << n;
  }
  kavri::host host(test_options());
  auto* stream = host.open_file(bytes_of("abcde"), "/m/a.vmd");
  std::uint8_t out[15];
  // Five bytes cannot fill the 15 asked for, and the run must raise instead of returning with part
  // of the buffer unset.
  EXPECT_THROW(read_byte_run(stream, out, sizeof out), qzsdk::stream_error);
}

// The probe consumes a byte, tests for the end again and seeks back if more follows. A lone last
// byte therefore stays consumed (position 4 becomes 5), while with two or more left the position
// is restored to 4.
TEST(is_stream_end, NothingOrOneByteLeftIsTheEnd) {
  struct Case {
    int left;
    bool end;
    int position_after;
  };
  for (const Case c : {Case{0, true, 4}, Case{1, true, 5}, Case{2, false, 4}, Case{7, false, 4}}) {
    kavri::host host(test_options());
    auto* stream = host.open_file(std::vector<std::uint8_t>(4 + c.left, 9), "/m/a.pmd");
    stream->seek(4);
    EXPECT_EQ(is_stream_end(stream), c.end) << c.left << " left";
    EXPECT_EQ(stream->tell(), c.position_after) << c.left << " left";
  }
}

TEST(is_stream_end, AFailingProbeCountsAsTheEnd) {
  for (const char* operation : {"stream_interface::read_byte", "stream_interface::seek"}) {
    kavri::host host(test_options());
    // Eight bytes are waiting, so a result of true can come from nothing but the injected fault.
    auto* stream = host.open_file(std::vector<std::uint8_t>(8, 0), "/m/a.pmd");
    kavri::fault fault;
    fault.operation = operation;
    host.gate().add_fault(fault);
    EXPECT_TRUE(is_stream_end(stream)) << operation;
  }
}

TEST(is_stream_end, AFailureOfTheFirstEndTestOrThePositionQueryPassesOut) {
  // Only the probe's own byte, second end test and seek count as "no more data"; anything before them is
  // the host's failure and must not be read as the end of the file.
  for (const char* operation : {"stream_interface::is_end", "stream_interface::tell"}) {
    kavri::host host(test_options());
    auto* stream = host.open_file(std::vector<std::uint8_t>(8, 0), "/m/a.pmd");
    kavri::fault fault;
    fault.operation = operation;
    host.gate().add_fault(fault);
    EXPECT_THROW(is_stream_end(stream), kavri::injected_fault) << operation;
  }
}

TEST(count_fits, BoundsACountByTheBytesLeftWithoutOverflow) {
  struct Case {
    std::int64_t count;
    std::int64_t size;
    bool fits;
  };
  // The largest count makes a bound computed as count x size overflow, so the test needs a
  // comparison that avoids the product.
  constexpr auto huge = std::numeric_limits<std::int64_t>::max();
  kavri::host host(test_options());
  auto* stream = host.open_file(std::vector<std::uint8_t>(110, 0), "/m/a.pmd");
  stream->seek(10);  // 100 bytes left
  EXPECT_EQ(bytes_left(stream), 100);
  // With 100 bytes left, 2 x 38 = 76 fits and 3 x 38 = 114 does not, while 50 x 2 fills the data
  // exactly. huge / 2 times 4 would wrap to -4 in 64 bits and look small. For size 0 the count
  // itself is held to the bytes left: 100 passes, 101 fails.
  for (const Case c : {Case{0, 38, true}, Case{2, 38, true}, Case{3, 38, false}, Case{50, 2, true},
                       Case{51, 2, false}, Case{-1, 2, false}, Case{huge, 124, false}, Case{huge / 2, 4, false},
                       Case{100, 0, true}, Case{101, 0, false}, Case{0xFFFFFFFFll, 38, false}}) {
    EXPECT_EQ(count_fits(stream, c.count, c.size), c.fits) << c.count << " x " << c.size;
  }
  // Offset 500 in a file of 110 bytes would give -390; bytes_left stops at 0, so a count of zero
  // still fits there.
  stream->seek(500);  // past the end
  EXPECT_EQ(bytes_left(stream), 0);
  EXPECT_TRUE(count_fits(stream, 0, 38));
  EXPECT_FALSE(count_fits(stream, 1, 1));
}

TEST(records_that_fit, TakesTheWholeRecordsThatTheDataHolds) {
  struct Case {
    std::int64_t count;
    std::int64_t size;
    std::int64_t fit;
  };
  kavri::host host(test_options());
  auto* stream = host.open_file(std::vector<std::uint8_t>(110, 0), "/m/a.vmd");
  stream->seek(10);  // 100 bytes left
  // Where count_fits refuses a count, this trims it: 100 / 23 gives 4 whole records, so 5 becomes
  // 4 and 3 stays 3. Negative counts give 0, as does a record of 111 bytes, which is wider than
  // the data.
  for (const Case c : {Case{5, 23, 4}, Case{4, 23, 4}, Case{3, 23, 3}, Case{0, 23, 0}, Case{-7, 23, 0},
                       Case{std::numeric_limits<std::int32_t>::max(), 9, 11}, Case{2, 111, 0}}) {
    EXPECT_EQ(records_that_fit(stream, c.count, c.size), c.fit) << c.count << " x " << c.size;
  }
}

// Filled field by field from the stream, so padding in memory has no bearing on the bytes a record
// takes in the file.
struct Record {
  std::int32_t value = 0;
  std::uint8_t tag = 0;
};

TEST(read_records, KeepsTheRecordsReadWholeWhenTheDataEndsInsideOne) {
  kavri::host host(test_options());
  // Two records of five bytes and two bytes of a third; each record holds at least four.
  auto* stream = host.open_file(std::vector<std::uint8_t>(12, 7), "/m/a.pmx");
  std::vector<Record> records;
  // The bound lets this through, as 3 x 4 is exactly the 12 bytes present. The failure comes
  // later, when the third record finds two bytes for its four-byte value; that record must then be
  // dropped from the list.
  EXPECT_THROW(read_records(stream, records, 3, 4,
                            [&](Record& r) {
                              r.value = read_i32(stream);
                              r.tag = read_u8(stream);
                            }),
               qzsdk::stream_error);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1].tag, 7);
}

TEST(read_records, ACountBeyondTheDataSizesNothingAndReadsNothing) {
  // 4 x 4 = 16 exceeds the 12 bytes by one record; the other two are a negative count and one
  // whose product with 4 would overflow.
  for (const std::int64_t count : {std::int64_t{4}, std::int64_t{-1}, std::numeric_limits<std::int64_t>::max()}) {
    kavri::host host(test_options());
    auto* stream = host.open_file(std::vector<std::uint8_t>(12, 7), "/m/a.pmx");
    std::vector<Record> records;
    EXPECT_THROW(read_records(stream, records, count, 4, [&](Record& r) { r.value = read_i32(stream); }),
                 data_ended)
        << count;
    // Capacity is tested instead of size because a vector that was sized and then emptied would
    // keep its storage.
    EXPECT_EQ(records.capacity(), 0u) << count;
    EXPECT_EQ(stream->tell(), 0) << count;
  }
}

TEST(read_records, AStopTextEndsTheListAfterItsRecord) {
  kavri::host host(test_options());
  auto* stream = host.open_file(std::vector<std::uint8_t>{1, 2, 3, 4}, "/m/a.pmx");
  std::vector<Record> records;
  const char* stop = "stop";
  // A null return lets the list go on and a text ends it. The comparison is between pointers, so
  // the callback's own text must come back. The record with tag 2 is kept, and the last two bytes
  // stay unread.
  EXPECT_EQ(read_records(stream, records, 4, 1,
                         [&](Record& r) {
                           r.tag = read_u8(stream);
                           return r.tag == 2 ? stop : nullptr;
                         }),
            stop);
  EXPECT_EQ(records.size(), 2u);
  EXPECT_EQ(stream->tell(), 2);
}

}  // namespace
