/*
 * Checks how property-set streams are parsed and how titles are trimmed. Sound streams come from
 * property_set_stream; damaged ones are copies of a sound stream with a single field overwritten
 * or the end cut off, so each case shows the effect of one fault. The offsets used for this depend
 * on the layout the builder writes.
 */
#include "formats/property_set.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/property_set_builder.h"

namespace {

using vemra::formats::parse_property_set;
using vemra::formats::Property;
using namespace vemra::testing;

// Expected 8-bit strings are given as raw bytes, because the parser leaves them undecoded and
// keeps their terminating zero.
std::vector<std::uint8_t> bytes(const std::string& s) {
  return {s.begin(), s.end()};
}

TEST(PropertySet, ReadsTheFourTypesInTableOrder) {
  auto stream =
      property_set_stream({{1, vt_i2(-2)},
                           {2, vt_lpstr(std::string("Title\0", 6))},
                           {14, vt_i4(-70000)},
                           {5, vt_lpwstr(u"Wide")},
                           {9, {64, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}}, // VT_FILETIME: skipped
                           {2, vt_i2(7)}});
  // The row of unsupported type leaves no gap or placeholder, both rows with identifier 2 survive,
  // and 16-bit integers come back as 32-bit ones with their sign. Wide strings are already
  // converted to UTF-8.
  const std::vector<Property> want = {{1, std::int32_t{-2}},
                                      {2, bytes(std::string("Title\0", 6))},
                                      {14, std::int32_t{-70000}},
                                      {5, std::string("Wide")},
                                      {2, std::int32_t{7}}};
  EXPECT_EQ(parse_property_set(stream), want);
}

TEST(PropertySet, DamagedStreamsYieldWhatFits) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> stream;
    std::size_t properties;
  };
  // This stream is 92 bytes: the section starts at 48, its rows at 56 and 64, its values at 72 and
  // 80.
  auto good = property_set_stream({{1, vt_i2(1252)}, {2, vt_lpstr("abc")}});
  auto section_past_end = good;
  // Offset 44 holds the section's position. The new value leaves 4 bytes after it, too few for the
  // size and the row count.
  set_u32(section_past_end, 44, static_cast<std::uint32_t>(good.size() - 4));
  auto value_past_end = good;
  // Addresses the offset field of the first row, at 48 + 8 + 4 = 60, so only that property is lost
  // and the title still reads.
  set_u32(value_past_end, kTestSectionOffset + 8 + 4, 0x7FFFFFF0);
  auto string_too_long = good;
  // Removes the padding byte and the "c", while the string still declares 3 bytes.
  string_too_long.resize(string_too_long.size() - 2); // "abc" runs past the end now
  auto count_too_big = good;
  // Only two rows are real; the claimed ones beyond them must add no properties.
  set_u32(count_too_big, kTestSectionOffset + 4, 4'000'000);
  auto empty = std::vector<std::uint8_t>(good.begin(), good.begin() + 47);
  for (const Case& c : {Case{"good", good, 2}, Case{"shorter than 48 bytes", empty, 0},
                        Case{"section past the end", section_past_end, 0},
                        Case{"value past the end", value_past_end, 1},
                        Case{"string past the end", string_too_long, 1},
                        Case{"row count past the table", count_too_big, 2}}) {
    EXPECT_EQ(parse_property_set(c.stream).size(), c.properties) << c.name;
  }
}

TEST(PropertySet, LooksAtMostAThousandRows) {
  std::vector<RawProperty> props;
  // One row more than the limit, so the cap and not the end of the table stops the parser.
  for (int i = 0; i < 1001; ++i)
    props.push_back({static_cast<std::uint32_t>(100 + i), vt_i4(i)});
  auto stream = property_set_stream(props);
  set_u32(stream, kTestSectionOffset + 4, 4'000'000);
  auto got = parse_property_set(stream);
  ASSERT_EQ(got.size(), 1000u);
  // Identifiers start at 100, so the thousandth row has 1099; the row with 1100 is left out.
  EXPECT_EQ(got.back().id, 1099u);
}

TEST(PropertySet, CleansTitles) {
  // Spaces are trimmed on both sides, and on the right they are found even behind the zeros.
  EXPECT_EQ(vemra::formats::clean_title(std::string("  Report \0\0", 11)), "Report");
  EXPECT_EQ(vemra::formats::clean_title(std::string("  \0\0", 4)), std::nullopt);
  EXPECT_EQ(vemra::formats::clean_title(""), std::nullopt);
}

} // namespace
