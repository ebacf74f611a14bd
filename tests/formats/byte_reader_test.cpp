/*
 * Checks that reads, moves and 64-bit arithmetic that would leave their range fail instead of
 * wrapping or overrunning, with a random-access reader and a cursor run over the same ten-byte
 * array.
 */
#include "formats/byte_reader.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using vemra::formats::ByteCursor;
using vemra::formats::ByteReader;

// The last two bytes have their top bit set, so the signed reads that end on them come out
// negative.
const std::vector<std::uint8_t> kData = {0x01, 0x02, 0x03, 0x04, 0x05,
                                         0x06, 0x07, 0x08, 0xFF, 0xFE};

TEST(ByteReader, ChecksEveryRangeIn64Bits) {
  ByteReader r(kData);
  struct Case {
    const char* name;
    std::uint64_t offset, length;
    bool inside;
  };
  // 2 + UINT64_MAX wraps to 1 and UINT64_MAX + 1 to 0, so a plain sum compared with the size of 10
  // would accept both.
  for (const Case& c : {Case{"whole", 0, 10, true}, Case{"empty at end", 10, 0, true},
                        Case{"one past", 10, 1, false}, Case{"offset past", 11, 0, false},
                        Case{"overflowing sum", 2, UINT64_MAX, false},
                        Case{"huge offset", UINT64_MAX, 1, false}, Case{"last byte", 9, 1, true}}) {
    EXPECT_EQ(r.has(c.offset, c.length), c.inside) << c.name;
    EXPECT_EQ(r.bytes(c.offset, c.length).has_value(), c.inside) << c.name;
  }
}

TEST(ByteReader, ReadsLittleEndianNumbers) {
  ByteReader r(kData);
  EXPECT_EQ(r.u16(0), 0x0201);
  EXPECT_EQ(r.u32(1), 0x05040302u);
  EXPECT_EQ(r.u64(0), 0x0807060504030201ull);
  EXPECT_EQ(r.i16(8), static_cast<std::int16_t>(0xFEFF));
  EXPECT_EQ(r.i32(6), static_cast<std::int32_t>(0xFEFF0807));
  // Each of these needs exactly one byte more than there is: u32 at 7 would take bytes 7 to 10,
  // and the last byte is 9.
  EXPECT_FALSE(r.u16(9));
  EXPECT_FALSE(r.u32(7));
  EXPECT_FALSE(r.u64(3));
  EXPECT_FALSE(r.u8(10));
}

TEST(ByteReader, CursorMovesOnlyOnSuccess) {
  ByteCursor c(kData);
  EXPECT_EQ(c.u32(), 0x04030201u);
  EXPECT_EQ(c.position(), 4u);
  EXPECT_FALSE(c.u64()); // 6 left
  EXPECT_EQ(c.position(), 4u);
  EXPECT_FALSE(c.skip(7));
  EXPECT_TRUE(c.skip(6));
  EXPECT_TRUE(c.at_end());
  EXPECT_FALSE(c.u8());
  EXPECT_FALSE(c.seek(11));
  EXPECT_TRUE(c.seek(8));
  EXPECT_EQ(c.u16(), 0xFEFF);
}

TEST(ByteReader, CheckedArithmetic) {
  EXPECT_EQ(vemra::formats::checked_add(UINT64_MAX - 1, 1), UINT64_MAX);
  EXPECT_FALSE(vemra::formats::checked_add(UINT64_MAX, 1));
  EXPECT_EQ(vemra::formats::checked_mul(1ull << 32, 1ull << 31), 1ull << 63);
  // 2^32 * 2^32 is 2^64, which would wrap to 0.
  EXPECT_FALSE(vemra::formats::checked_mul(1ull << 32, 1ull << 32));
}

} // namespace
