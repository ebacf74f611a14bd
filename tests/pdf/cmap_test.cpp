// ToUnicode CMaps: code spaces, bfchar and bfrange blocks, and lookups.
#include <gtest/gtest.h>

#include <string>

#include "pdf/cmap.h"

namespace vemra::pdf {
namespace {

std::string lookup(const ToUnicodeMap& map, std::uint32_t code) {
  return cmap_lookup(map, code).value_or("<none>");
}

TEST(ToUnicodeCmap, CodeSpaceAndSingles) {
  const auto map =
      parse_tounicode_cmap("/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                           "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                           "2 beginbfchar <0003> <0020> <0011> <0041> endbfchar\nendcmap");
  EXPECT_EQ(map.code_length, 2u);
  EXPECT_EQ(lookup(map, 3), " ");
  EXPECT_EQ(lookup(map, 17), "A");
  EXPECT_EQ(lookup(map, 18), "<none>");
}

TEST(ToUnicodeCmap, Ranges) {
  const auto map = parse_tounicode_cmap("3 beginbfrange <0041> <0043> <0061>\n"
                                        "<0010> <0012> [<0058> <0059> <005A>]\n"
                                        "<0020> <0022> [<0058> <0059>]\n"
                                        "<0050> <0040> <0061> endbfrange");
  EXPECT_EQ(lookup(map, 0x41), "a");
  EXPECT_EQ(lookup(map, 0x43), "c");
  EXPECT_EQ(lookup(map, 0x44), "<none>");
  EXPECT_EQ(lookup(map, 0x12), "Z");
  // Two strings serve three codes: 0x20 and 0x21 get X and Y, and 0x22 stays unmapped.
  EXPECT_EQ(lookup(map, 0x21), "Y");
  EXPECT_EQ(lookup(map, 0x22), "<none>");
  EXPECT_EQ(lookup(map, 0x45), "<none>") << "a range whose high code is below its low is skipped";
  // Just the range with a single start string is held as a range; codes of the array form resolve
  // above without counting here.
  EXPECT_EQ(map.ranges.size(), 1u);
}

TEST(ToUnicodeCmap, RangeBaseWrapsInSixteenBits) {
  const auto map = parse_tounicode_cmap("beginbfrange <00> <02> <FFFF> endbfrange");
  // 0xFFFF + 1 wraps to U+0000, one zero byte. The explicit length is needed because a plain
  // literal would end at that byte and give an empty string.
  EXPECT_EQ(lookup(map, 1), std::string("\0", 1));
}

TEST(ToUnicodeCmap, EmptyRangeDestinationHidesLaterMappings) {
  const auto map = parse_tounicode_cmap(
      "beginbfrange <10> <20> <> <10> <20> <0041> <10> <20> [<0042>] endbfrange "
      "beginbfchar <15> <0043> endbfchar");
  // 0x10 hits the empty range first, so neither <0041> nor <0042> is reached, while the bfchar for
  // 0x15 still wins over that range.
  EXPECT_EQ(lookup(map, 0x10), "<none>");
  EXPECT_EQ(lookup(map, 0x15), "C");
}

TEST(ToUnicodeCmap, Destinations) {
  // D83D DE00 combines to 0x10000 + (0x3D << 10) + 0x200 = U+1F600. The replacement character and
  // the A are separate literals because \xBD followed by A would be read as one longer hex escape.
  const struct {
    const char* name;
    const char* cmap;
    std::string expected;
  } cases[] = {
      {"surrogate pair", "beginbfchar <01> <D83DDE00> endbfchar", "\xF0\x9F\x98\x80"},
      {"lone high surrogate", "beginbfchar <01> <D83D> endbfchar", "\xEF\xBF\xBD"},
      {"high surrogate before a letter", "beginbfchar <01> <D83D0041> endbfchar",
       "\xEF\xBF\xBD"
       "A"},
      {"odd byte dropped", "beginbfchar <01> <004142> endbfchar", "A"},
      {"empty destination maps to nothing", "beginbfchar <01> <> endbfchar", ""},
      {"one-byte source equals two-byte code", "beginbfchar <0001> <0041> endbfchar", "A"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lookup(parse_tounicode_cmap(c.cmap), 1), c.expected) << c.name;
  }
}

TEST(ToUnicodeCmap, CodeLength) {
  // The longest code space bound decides: <8140> makes two bytes, and five are cut to four, the
  // width of the 32-bit code that lookups take.
  const struct {
    const char* name;
    const char* cmap;
    std::size_t expected;
  } cases[] = {
      {"one byte", "begincodespacerange <00> <FF> endcodespacerange", 1},
      {"one and two bytes", "begincodespacerange <00> <80> <8140> <FFFF> endcodespacerange", 2},
      {"five bytes capped", "begincodespacerange <0000000000> <FFFFFFFFFF> endcodespacerange", 4},
      {"none declared", "beginbfchar <01> <0041> endbfchar", 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_tounicode_cmap(c.cmap).code_length, c.expected) << c.name;
  }
}

// Blocks of 50,000 mappings fill the tokenizer's operand stack exactly (100,000 operands); the
// block that takes the count past 100,000 is kept and nothing after it is read.
TEST(ToUnicodeCmap, StopsAfterTheBlockThatPassesTheMappingLimit) {
  std::string cmap;
  const int blocks[] = {50'000, 50'000, 1, 1};
  int code = 0;
  for (int size : blocks) {
    cmap += "beginbfchar ";
    for (int i = 0; i < size; ++i) {
      char entry[32];
      std::snprintf(entry, sizeof entry, "<%06X> <0041> ", code++);
      cmap += entry;
    }
    cmap += "endbfchar\n";
  }
  const auto map = parse_tounicode_cmap(cmap);
  EXPECT_EQ(map.singles.size(), 100'001u);
}

} // namespace
} // namespace vemra::pdf
