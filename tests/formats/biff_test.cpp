// BIFF strings, the shared string table across CONTINUE records, RK numbers.
#include "formats/biff.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vemra::formats {
namespace {

using Body = std::vector<std::uint8_t>;

// Taking ints lets character literals and values above 0x7F share one list; each is cut to its low
// byte.
Body bytes(std::initializer_list<int> list) {
  Body b;
  for (int x : list)
    b.push_back(static_cast<std::uint8_t>(x));
  return b;
}
// The eight bytes before the strings: a total count, fixed at 1 here, then the number of unique
// strings, low byte first. Cases with sst_head(2) yield two strings, so the total does not limit
// the table.
Body sst_head(std::uint32_t unique) {
  Body b = bytes({1, 0, 0, 0});
  for (int i = 0; i < 4; ++i)
    b.push_back((unique >> (8 * i)) & 0xFF);
  return b;
}
Body operator+(Body a, const Body& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The first body stands for the SST record and the others for its CONTINUE records, without record
// headers.
std::vector<std::string> table(const std::vector<Body>& records) {
  std::vector<Bytes> fragments;
  for (const Body& b : records)
    fragments.emplace_back(b);
  return read_sst(fragments);
}

TEST(BiffSst, StringsAcrossFragments) {
  struct Case {
    const char* name;
    std::vector<Body> fragments;
    std::vector<std::string> strings;
  };
  // A string is a 2-byte length, an option byte, then its characters; option bit 0x01 means
  // 16-bit, 0x08 adds a run count and 0x04 a data size before the characters. A fragment that
  // continues characters starts with its own option byte, so "ab" can go on as 16-bit "cd". Runs
  // (4 bytes each) and extended data must be skipped exactly, or "y" would be read from the wrong
  // place. Surrogate halves in separate fragments are decoded separately, giving two U+FFFD.
  const Case cases[] = {
      {"8-bit then 16-bit after the option byte",
       {sst_head(1) + bytes({4, 0, 0, 'a', 'b'}), bytes({1, 'c', 0, 'd', 0})},
       {"abcd"}},
      {"rich runs after the characters",
       {sst_head(2) + bytes({1, 0, 0x09, 1, 0, 'x', 0, 9, 9, 9, 9, 1, 0, 0, 'y'})},
       {"x", "y"}},
      {"extended data after the characters",
       {sst_head(2) + bytes({1, 0, 0x05, 2, 0, 0, 0, 'x', 0, 7, 7, 1, 0, 0, 'y'})},
       {"x", "y"}},
      {"code unit split across records stops the table",
       {sst_head(2) + bytes({1, 0, 0, 'k', 2, 0, 1, 'a'}), bytes({0, 'b', 0})},
       {"k"}},
      {"surrogate pair split across records",
       {sst_head(1) + bytes({2, 0, 1, 0x3D, 0xD8}), bytes({1, 0x00, 0xDE})},
       {"\uFFFD\uFFFD"}},
      {"one-byte fragment passed over",
       {sst_head(1) + bytes({2, 0, 0, 'a'}), bytes({0}), bytes({0, 'b'})},
       {"ab"}},
      {"header cut short", {bytes({1, 0, 0})}, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(table(c.fragments), c.strings) << c.name;
}

TEST(BiffSst, ClaimedCountIsCapped) {
  Body body = sst_head(600000);
  // Each empty string takes three zero bytes, so the body really holds all it claims and only the
  // cap can end the table.
  body.resize(body.size() + 3 * 600000, 0); // 600000 empty strings
  EXPECT_EQ(table({body}).size(), kMaxSharedStrings);
}

TEST(BiffStrings, XlString) {
  Body eight = bytes({3, 0, 0, 'a', 'b', 'c'});
  // The last argument is the width of the length field, 2 bytes here and 1 for the wide string
  // below. The end is the offset just past the string: 2 + 1 + 3 = 6.
  auto s = read_xl_string(eight, 0, 2);
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(s->text, "abc");
  EXPECT_EQ(s->end, 6u);
  Body wide = bytes({2, 1, 0xE9, 0, 'z', 0});
  EXPECT_EQ(read_xl_string(wide, 0, 1)->text, "\u00E9z");
  // Ten characters claimed with three present gives no value, not a shortened string.
  EXPECT_FALSE(read_xl_string(bytes({10, 0, 0, 'a', 'b', 'c'}), 0, 2).has_value());
}

TEST(BiffStrings, CodePageBytesWithByteOrderMark) {
  // The UTF-8 mark overrides the code page and is itself left out of the text.
  EXPECT_EQ(decode_marked_or_code_page(bytes({0xEF, 0xBB, 0xBF, 'A'}), 1251,
                                       decode_by_extraction_code_page),
            "A");
  EXPECT_EQ(decode_marked_or_code_page(bytes({0xCF}), 1251, decode_by_extraction_code_page),
            "\u041F");
  EXPECT_EQ(decode_marked_or_code_page(bytes({0xE9}), 1252, decode_by_extraction_code_page),
            "\u00E9");
}

// Bit 0 divides by 100 and bit 1 marks a signed integer in the upper 30 bits; otherwise those bits
// are the top of a double. So 14 is 3 shifted left by two plus the integer flag.
TEST(BiffNumbers, Rk) {
  EXPECT_EQ(decode_rk(3), 0.0);
  EXPECT_EQ(decode_rk(14), 3.0);
  EXPECT_DOUBLE_EQ(decode_rk(0x3FF00001), 0.01);
  EXPECT_EQ(decode_rk(0x3FF00000), 1.0);
  // -8 | 2 is -6, and shifting it right by two must keep the sign to give -2.
  EXPECT_EQ(decode_rk(static_cast<std::uint32_t>(-8 | 2)), -2.0); // integer -2
}

TEST(BiffWorkbook, FirstRecordDecides) {
  // Two bytes cannot hold even the 4-byte record header.
  EXPECT_EQ(read_xls_workbook(bytes({1, 2}), decode_by_extraction_code_page).error(),
            XlsError::Damaged);
  EXPECT_EQ(
      read_xls_workbook(bytes({0x09, 0x04, 2, 0, 0, 0}), decode_by_extraction_code_page).error(),
      XlsError::Unsupported);
  EXPECT_EQ(read_xls_workbook(bytes({0x09, 0x08, 2, 0, 0x00, 0x04}), decode_by_extraction_code_page)
                .error(),
            XlsError::Unsupported);
  // A well-formed record that is not a BOF gives a different error from a BOF of an unsupported
  // version.
  EXPECT_EQ(read_xls_workbook(bytes({0x04, 0x02, 0, 0}), decode_by_extraction_code_page).error(),
            XlsError::NotWorkbook);
  // The BOF alone is enough here: no EOF record follows, and version 0x0500 is read as not BIFF8.
  auto biff5 =
      read_xls_workbook(bytes({0x09, 0x08, 2, 0, 0x00, 0x05}), decode_by_extraction_code_page);
  ASSERT_TRUE(biff5.has_value());
  EXPECT_FALSE(biff5->biff8);
}

} // namespace
} // namespace vemra::formats
