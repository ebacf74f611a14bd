// Fonts: base encodings, glyph names, Differences, widths, ToUnicode and composite fonts.
#include <gtest/gtest.h>

#include <string>

#include "pdf/encoding.h"
#include "pdf/font.h"
#include "pdf/glyph_names.h"
#include "pdf/text_string.h"
#include "pdf_builder.h"

namespace vemra::pdf {
namespace {

std::string utf8(char32_t c) {
  std::string s;
  append_utf8(s, c);
  return s;
}

// A glyph without a known character adds nothing to the string, so an expected "" in the tests
// below means that the code has no text, not that decoding failed.
std::string text_of(const PdfFont& font, std::string_view bytes) {
  std::string s;
  for (const Glyph& g : decode_glyphs(font, bytes))
    s += g.text;
  return s;
}

// The font of dictionary `dict` (ending in ">>"), with a ToUnicode stream when one is given.
PdfFont font_from(std::string dict, const std::string& to_unicode = "") {
  // The one empty page makes a loadable file holding objects 1, 2, 3, 10 and 100, which leaves 50
  // and 51 free. No page refers to the font; it is fetched by its number.
  auto b = testing::PdfBuilder::simple_pages({""});
  if (!to_unicode.empty()) {
    b.stream(51, "", to_unicode);
    // The entry goes in just before the last two characters, so `dict` must end exactly in ">>"; a
    // trailing space would put it in the middle of the delimiter.
    dict.insert(dict.size() - 2, " /ToUnicode 51 0 R ");
  }
  b.object(50, dict);
  testing::LoadedPdf pdf(b);
  // An ASSERT would not compile here, since it returns without a value from a function that must
  // return a font.
  EXPECT_TRUE(pdf.loaded());
  // `pdf` is destroyed on return, while the tests go on using the font.
  return load_font(pdf.object(50));
}

// After "uni" the first four digits count, so "uni004100" gives 0x0041, 'A'. The form with a bare
// "u" needs at least four digits, which "uE9" lacks. A surrogate (D800) or a value above 10FFFF
// gives no character. A suffix after a dot is dropped: "a.sc" reads as "a", while ".notdef" leaves
// no name at all.
TEST(GlyphNames, Names) {
  const struct {
    const char* name;
    std::optional<char32_t> expected;
  } cases[] = {
      {"uni00E9", U'\u00E9'},
      {"u00E9", U'\u00E9'},
      {"u1F600", U'\U0001F600'},
      {"uniXYZW", {}},
      {"g123", {}},
      {"f_f", {}},
      {"a.sc", U'a'},
      {"", {}},
      {".notdef", {}},
      {"Euro", U'\u20AC'},
      {"nbspace", U' '},
      {"uniD800", {}},
      {"uni+0041", U'\u0004'},
      {"uni+041", U'A'},
      {"uE9", {}},
      {"Z", U'Z'},
      {"quotesingle", U'\''},
      {"dotlessi", U'\u0131'},
      {"uni004100", U'A'},
      {"u110000", {}},
      {"Space", {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(glyph_name_to_char(c.name), c.expected) << c.name;
}

// The encodings differ in how they treat a gap: WinAnsi reads the unassigned 0x81 as a bullet but
// gives nothing for control bytes, while Standard gives nothing for 0x93.
TEST(BaseEncodings, Characters) {
  const struct {
    const char* name;
    BaseEncoding encoding;
    std::uint8_t byte;
    std::optional<char32_t> expected;
  } cases[] = {
      {"WinAnsi quote", BaseEncoding::WinAnsi, 0x93, U'\u201C'},
      {"WinAnsi unassigned", BaseEncoding::WinAnsi, 0x81, U'\u2022'},
      {"WinAnsi no-break space", BaseEncoding::WinAnsi, 0xA0, U' '},
      {"WinAnsi Latin-1", BaseEncoding::WinAnsi, 0xE9, U'\u00E9'},
      {"WinAnsi control", BaseEncoding::WinAnsi, 0x1F, {}},
      {"WinAnsi delete", BaseEncoding::WinAnsi, 0x7F, {}},
      {"Standard apostrophe", BaseEncoding::Standard, 0x27, U'\u2019'},
      {"Standard grave", BaseEncoding::Standard, 0x60, U'\u2018'},
      {"Standard fi", BaseEncoding::Standard, 0xAE, U'\uFB01'},
      {"Standard unassigned", BaseEncoding::Standard, 0x93, {}},
      {"Standard germandbls", BaseEncoding::Standard, 0xFB, U'\u00DF'},
      {"MacRoman currency", BaseEncoding::MacRoman, 0xDB, U'\u00A4'},
      {"MacRoman apple", BaseEncoding::MacRoman, 0xF0, {}},
      {"MacRoman A umlaut", BaseEncoding::MacRoman, 0x80, U'\u00C4'},
      {"MacRoman caron", BaseEncoding::MacRoman, 0xFF, U'\u02C7'},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base_encoding_char(c.encoding, c.byte), c.expected) << c.name;
  }
  EXPECT_EQ(encoding_from_name("WinAnsiEncoding"), BaseEncoding::WinAnsi);
  // Encoding names match by exact case, as PDF names do.
  EXPECT_FALSE(encoding_from_name("winansiencoding"));
}

// Without /Encoding the subtype picks the table: 0x93 is a quote under TrueType (WinAnsi) and
// nothing under Type1 (Standard), where byte 0x27 is a curly apostrophe. Identity-H on a simple
// font gives no text rather than falling back to Standard.
TEST(SimpleFont, DefaultEncodings) {
  const PdfFont truetype = font_from("<< /Type /Font /Subtype /TrueType >>");
  EXPECT_EQ(text_of(truetype, "\x93"), utf8(U'\u201C'));
  const PdfFont type1 = font_from("<< /Type /Font /Subtype /Type1 >>");
  EXPECT_EQ(text_of(type1, "'"), utf8(U'\u2019'));
  EXPECT_EQ(text_of(type1, "\x93"), "");
  const PdfFont identity = font_from("<< /Subtype /Type1 /Encoding /Identity-H >>");
  EXPECT_EQ(text_of(identity, "AB"), "");
}

TEST(SimpleFont, Differences) {
  // A number in /Differences sets the code and each name after it takes the next one: 39 is
  // quotesingle, 128 Euro, 129 bullet. Codes not listed, such as 0x93, keep the base encoding.
  const PdfFont font = font_from("<< /Subtype /Type1 /Encoding << /BaseEncoding /WinAnsiEncoding "
                                 "/Differences [39 /quotesingle 128 /Euro /bullet] >> >>");
  EXPECT_EQ(text_of(font, "'"), "'");
  EXPECT_EQ(text_of(font, "\x80"), utf8(U'\u20AC'));
  EXPECT_EQ(text_of(font, "\x81"), utf8(U'\u2022'));
  EXPECT_EQ(text_of(font, "\x93"), utf8(U'\u201C'));
  // An unknown name still replaces its code: 65 loses its base character 'A' to g123, 66 is B by
  // name, and 67 comes from the base.
  const PdfFont removed =
      font_from("<< /Subtype /Type1 /Encoding << /Differences [65 /g123 /B] >> >>");
  EXPECT_EQ(text_of(removed, "ABC"), "BC");
}

TEST(SimpleFont, Widths) {
  // Widths are in thousandths of the font size and start at /FirstChar: 65 gets 500 / 1000 = 0.5.
  // Code 0x43 lies past the array and there is no /MissingWidth, so it takes the built-in
  // fallback.
  const PdfFont font = font_from("<< /Subtype /Type1 /FirstChar 65 /Widths [500 600] >>");
  EXPECT_DOUBLE_EQ(font.widths[0x41], 0.5);
  EXPECT_DOUBLE_EQ(font.widths[0x42], 0.6);
  EXPECT_DOUBLE_EQ(font.widths[0x43], 0.6);
  // The second width would belong to code 256, which no single byte can reach, so it must be
  // ignored and not written past the table.
  const PdfFont last = font_from("<< /Subtype /Type1 /FirstChar 255 /Widths [500 700] "
                                 "/FontDescriptor << /MissingWidth 250 >> >>");
  EXPECT_DOUBLE_EQ(last.widths[255], 0.5);
  EXPECT_DOUBLE_EQ(last.widths[254], 0.25);
  EXPECT_DOUBLE_EQ(last.default_width, 0.25);
}

TEST(SimpleFont, ToUnicodeWinsOverTheEncoding) {
  const PdfFont font =
      font_from("<< /Subtype /TrueType >>", "beginbfchar <41> <00480065006C006C006F> endbfchar");
  EXPECT_EQ(text_of(font, "AB"), "HelloB");
}

TEST(CompositeFont, WidthsAndCodes) {
  const PdfFont font = font_from(
      "<< /Subtype /Type0 /DescendantFonts [<< /DW 800 /W [1 [500 600] 10 12 400] >>] >>");
  EXPECT_EQ(font.code_length, 2u);
  // The length is passed because the data starts with a zero byte, which would end a plain
  // literal. The pairs are codes 1, 2, 3 and 11.
  const auto glyphs = decode_glyphs(font, std::string("\x00\x01\x00\x02\x00\x03\x00\x0B\x00", 9));
  ASSERT_EQ(glyphs.size(), 4u) << "the odd last byte is dropped";
  EXPECT_DOUBLE_EQ(glyphs[0].width, 0.5);
  EXPECT_DOUBLE_EQ(glyphs[1].width, 0.6);
  EXPECT_DOUBLE_EQ(glyphs[2].width, 0.8);
  EXPECT_DOUBLE_EQ(glyphs[3].width, 0.4);
  EXPECT_EQ(glyphs[0].text, "");
}

// Two-byte codes end at 65,535, so a range to 4,294,967,295 must be cut there, or a few bytes of
// input would fill the map with billions of entries.
TEST(CompositeFont, HugeRangeSetsAtMost65536Codes) {
  const PdfFont font =
      font_from("<< /Subtype /Type0 /DescendantFonts [<< /W [0 4294967295 300] >>] >>");
  EXPECT_EQ(font.cid_widths.size(), 65'536u);
  EXPECT_EQ(font.cid_widths.count(65'535), 1u);
}

TEST(CompositeFont, WithoutDescendantEveryCodeIsOneWide) {
  const PdfFont font = font_from("<< /Subtype /Type0 >>");
  EXPECT_DOUBLE_EQ(cid_width(font, 7), 1.0);
}

TEST(CompositeFont, OneByteCodeSpace) {
  // The code space makes each byte a code of its own. The range maps by offset: 'H' (0x48) is 7
  // past 0x41, so it becomes 0x61 + 7, 'h'.
  const PdfFont font =
      font_from("<< /Subtype /Type0 >>", "begincodespacerange <00> <FF> endcodespacerange "
                                         "beginbfrange <41> <5A> <0061> endbfrange");
  EXPECT_EQ(font.code_length, 1u);
  EXPECT_EQ(text_of(font, "HI"), "hi");
}

} // namespace
} // namespace vemra::pdf
