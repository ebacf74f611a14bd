/*
 * Builds compound files in memory, opens them with `open_ole`, and checks which streams are found,
 * which errors come back and which title the summary stream yields. The title cases run twice
 * over: once with a decoder that only labels its input, to show which code page was chosen, and
 * once with the default decoder, to show the final text. Documents from fixtures repeat both
 * checks on real files. The last tests cover the UTF-16 conversion and the sentences shown for
 * each kind of error.
 */
#include "render/package.h"

#include "base/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/cfb_builder.h"
#include "formats/fixture.h"
#include "formats/property_set_builder.h"

namespace {

using namespace vemra::render;
using namespace vemra::testing;
using vemra::formats::Bytes;

// Returns the code page and the untouched bytes in place of decoded text. An expected title
// without the "cp" prefix therefore means that the text was converted without calling the decoder.
std::string tag_decoder(Bytes text, std::uint16_t code_page) {
  return "cp" + std::to_string(code_page) + ":" + std::string(text.begin(), text.end());
}

CfbImage with_summary(const std::vector<std::uint8_t>& summary) {
  // The control character 5 is part of the stream's standard name. The escape ends at the "S",
  // which is not a hex digit.
  return build_cfb(
      {CfbNode::stream(u"\x05SummaryInformation", summary), CfbNode::stream(u"WordDocument", "w")});
}

std::optional<std::string> title_of(const std::vector<std::uint8_t>& summary) {
  CfbImage img = with_summary(summary);
  auto file = open_ole(img.bytes);
  // An ASSERT cannot be used in a function that returns a value, so a failure is recorded here
  // without stopping.
  EXPECT_TRUE(file);
  return read_summary_title(*file, tag_decoder);
}

TEST(PackageOle, OpensAndReadsWithTheRenderersErrors) {
  // Long enough to hold the 512-byte header of a compound file, but without its signature.
  std::vector<std::uint8_t> junk(600, 0x41);
  auto bad = open_ole(junk);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), RenderError::unreadable("the Office file's container is damaged"));
  EXPECT_EQ(display_text(bad.error()),
            "Vemra could not read this document (the Office file's container is damaged).");

  CfbImage img =
      build_cfb({CfbNode::stream(u"WordDocument", "hello"), CfbNode::folder(u"Storage", {})});
  auto file = open_ole(img.bytes);
  ASSERT_TRUE(file);
  EXPECT_TRUE(ole_has_stream(*file, "/WordDocument"));
  // A folder is not a stream even though its path exists, and a path must begin with a slash to
  // match.
  EXPECT_FALSE(ole_has_stream(*file, "/Storage"));
  EXPECT_FALSE(ole_has_stream(*file, "WordDocument"));
  auto data = read_ole_stream_bytes(*file, "/WordDocument");
  ASSERT_TRUE(data);
  EXPECT_EQ(std::string(data->begin(), data->end()), "hello");
  EXPECT_EQ(read_ole_stream_bytes(*file, "/Missing").error(),
            RenderError::unreadable("a part of the Office file is missing or damaged"));
}

TEST(PackageOle, SummaryTitle) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> summary;
    std::optional<std::string> want;
  };
  // The explicit length keeps both trailing NULs, which must not appear in the title.
  const std::string report("Report\0\0", 8);
  std::vector<RawProperty> thousand;
  for (int i = 0; i < 999; ++i)
    thousand.push_back({100, vt_i4(i)});
  auto title_at = [&](std::size_t index) {
    auto props = std::vector<RawProperty>(thousand.begin(), thousand.begin() + index);
    props.push_back({2, vt_lpstr("Late")});
    auto s = property_set_stream(props);
    set_u32(s, kTestSectionOffset + 4, 5000);
    return s;
  };
  auto cut_table = property_set_stream({{2, vt_lpstr("Seen")}, {100, vt_i4(1)}});
  // The count field follows the section's size field, so it lies 4 bytes in. Raising it from 2 to
  // 3 makes the reader take value bytes as a third row.
  set_u32(cut_table, kTestSectionOffset + 4, 3); // the third row lies in the values, then runs off
  // The rows start 8 bytes into the section and take 8 bytes each, so the third is at 8 + 16, and
  // its value offset is 4 bytes further. The title in the first row is valid, yet the broken table
  // gives no title at all.
  set_u32(cut_table, kTestSectionOffset + 8 + 16 + 4, 0x7FFFFFF0);
  // A code page stored as a 4-byte integer is ignored and 1252 is used. The signed value -535 is
  // read as unsigned: 65536 - 535 = 65001, which is UTF-8. A byte order mark overrides the code
  // page, and the unfinished last byte after the UTF-8 mark becomes U+FFFD. The 47-byte stream is
  // one byte short of the fixed header with its first section entry.
  for (const Case& c : {
           Case{"8-bit under 1252", property_set_stream({{1, vt_i2(1252)}, {2, vt_lpstr(report)}}),
                "cp1252:Report"},
           Case{"code page from VT_I2 only",
                property_set_stream({{1, vt_i4(1251)}, {2, vt_lpstr("x")}}), "cp1252:x"},
           Case{"code page unsigned", property_set_stream({{1, vt_i2(-535)}, {2, vt_lpstr("x")}}),
                "cp65001:x"},
           Case{"wide title", property_set_stream({{2, vt_lpwstr(u"Wide\0")}}), "Wide"},
           Case{"later title replaces",
                property_set_stream({{2, vt_lpstr("One")}, {2, vt_lpstr("Two")}}), "cp1252:Two"},
           Case{"spaces only", property_set_stream({{2, vt_lpwstr(u"   \0")}}), std::nullopt},
           Case{"UTF-8 mark",
                property_set_stream({{1, vt_i2(1251)}, {2, vt_lpstr("\xEF\xBB\xBF\xC3\xA9t\xC3")}}),
                "\xC3\xA9t\xEF\xBF\xBD"},
           Case{"UTF-16LE mark",
                property_set_stream({{2, vt_lpstr(std::string("\xFF\xFEH\0i\0", 6))}}), "Hi"},
           Case{"UTF-16BE mark",
                property_set_stream({{2, vt_lpstr(std::string("\xFE\xFF\0H\0i", 6))}}), "Hi"},
           Case{"no properties", property_set_stream({}), std::nullopt},
           Case{"title at row 1000 is read", title_at(999), "cp1252:Late"},
           Case{"title at row 1001 is not", title_at(1000), std::nullopt},
           Case{"table runs past the end after a title", cut_table, std::nullopt},
           Case{"title bytes run past the end",
                [] {
                  auto s = property_set_stream({{2, vt_lpstr("abcdefgh")}});
                  s.resize(s.size() - 3);
                  return s;
                }(),
                std::nullopt},
           Case{"47 bytes", std::vector<std::uint8_t>(47, 0), std::nullopt},
       }) {
    EXPECT_EQ(title_of(c.summary), c.want) << c.name;
  }
  CfbImage none = build_cfb({CfbNode::stream(u"WordDocument", "w")});
  auto file = open_ole(none.bytes);
  ASSERT_TRUE(file);
  // A file without a summary stream has no title, which is not an error.
  EXPECT_EQ(read_summary_title(*file, tag_decoder), std::nullopt);
}

TEST(PackageOle, SummaryTitlesOfFilesMadeByLibreOffice) {
  // The label shows that these files declare UTF-8 as their code page, so the reader must take it
  // from the file and not fall back to 1252.
  for (auto [name, title] : {std::pair{"formats/report.doc", "cp65001:Quarterly Report"},
                             std::pair{"formats/budget.xls", "cp65001:Budget Sheet"},
                             std::pair{"formats/slides.ppt", "cp65001:Team Slides"}}) {
    auto bytes = read_fixture(name);
    auto file = open_ole(bytes);
    ASSERT_TRUE(file) << name;
    EXPECT_EQ(read_summary_title(*file, tag_decoder), title) << name;
  }
}

TEST(PackageOle, SummaryTitlesDecodedByTheRenderersTable) {
  // The same five bytes are used under two code pages: 1251 gives a Russian word and 1252 gives
  // accented Latin letters and signs, so a wrong choice cannot pass.
  const std::string cp1251("\xCE\xF2\xF7\xB8\xF2", 5);
  struct Case {
    const char* name;
    std::vector<std::uint8_t> summary;
    std::string want;
  };
  // Code page 437 is not decoded by a table of its own: byte E9 comes out as é, as in 1252, where
  // 437 has a Greek capital theta.
  for (const Case& c : {
           Case{"windows-1251", property_set_stream({{1, vt_i2(1251)}, {2, vt_lpstr(cp1251)}}),
                "\u041E\u0442\u0447\u0451\u0442"},
           Case{"default windows-1252", property_set_stream({{2, vt_lpstr(cp1251)}}),
                "\u00CE\u00F2\u00F7\u00B8\u00F2"},
           Case{"437 falls to windows-1252",
                property_set_stream({{1, vt_i2(437)}, {2, vt_lpstr("\xE9")}}), "\u00E9"},
           Case{"UTF-8 mark over the code page",
                property_set_stream({{1, vt_i2(1251)}, {2, vt_lpstr("\xEF\xBB\xBF\xC3\xA9t\xC3")}}),
                "\u00E9t\uFFFD"},
       }) {
    CfbImage img = with_summary(c.summary);
    auto file = open_ole(img.bytes);
    ASSERT_TRUE(file) << c.name;
    // With no decoder passed, the default one is used.
    EXPECT_EQ(read_summary_title(*file), c.want) << c.name;
  }
  auto bytes = read_fixture("formats/cyrillic.doc");
  auto file = open_ole(bytes);
  ASSERT_TRUE(file);
  EXPECT_EQ(read_summary_title(*file), "\u041E\u0442\u0447\u0451\u0442 \u0437\u0430 "
                                       "\u043A\u0432\u0430\u0440\u0442\u0430\u043B");
}

TEST(PackageOle, Utf16Text) {
  // The fifth byte is half of a code unit and is dropped.
  const std::vector<std::uint8_t> abc = {0x41, 0x00, 0x42, 0x00, 0x43};
  EXPECT_EQ(vemra::utf16le_to_utf8(abc), "AB");
  // A NUL is converted like any other character. Ending the text there is left to the caller.
  const std::vector<std::uint8_t> nul = {0x41, 0x00, 0x00, 0x00};
  EXPECT_EQ(vemra::utf16le_to_utf8(nul), std::string("A\0", 2));
}

// Only the unreadable kind carries a reason, which is placed in brackets in a fixed sentence.
TEST(RenderError, DisplayTexts) {
  EXPECT_EQ(display_text(RenderError::password_protected()),
            "This document is password protected, so Vemra cannot show it.");
  EXPECT_EQ(display_text(RenderError::unreadable("the file is empty")),
            "Vemra could not read this document (the file is empty).");
  EXPECT_EQ(display_text(RenderError::unsupported()), "Vemra cannot show this kind of document.");
  EXPECT_EQ(display_text(RenderError::too_large()),
            "This document is too large for Vemra to show.");
}

} // namespace
