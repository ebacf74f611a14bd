// The .xlsx reader's value rules as tables: cell numbers, colours, u16 ids, cell references and
// the theme palette's order.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "formats/xlsx_workbook.h"
#include "render/sheets/xlsx/xlsx_reader.h"

namespace vemra::render {
namespace {

TEST(XlsxValues, CellNumbers) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    std::string_view text;
    std::optional<double> value;
  };
  // Each row pairs a text with the exact double it must give, or nullopt for malformed text.
  // Magnitudes out of range still count as numbers: 1e400 becomes infinity and 1e-400 becomes
  // zero. 0.0001e-320 is 1e-324, less than half the smallest subnormal double, so it rounds to
  // zero although its exponent alone would still be representable.
  const Case cases[] = {
      {"0", 0.0},
      {"-1.5", -1.5},
      {"+2", 2.0},
      {"1e3", 1000.0},
      {"2.5E-007", 2.5e-7},
      {".5", 0.5},
      {"5.", 5.0},
      {"1e400", inf},
      {"-1e400", -inf},
      {"1e-400", 0.0},
      {"0.0001e-320", 0.0},
      {"INF", inf},
      {"-Infinity", -inf},
      {"", std::nullopt},
      {"+", std::nullopt},
      {".", std::nullopt},
      {"1e", std::nullopt},
      {"1e+", std::nullopt},
      {"0x10", std::nullopt},
      {"nan(1)", std::nullopt},
      {"1,5", std::nullopt},
      {" 1", std::nullopt},
      {"--1", std::nullopt},
      {"+-1", std::nullopt},
      {"1.2.3", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_xlsx_number(c.text), c.value);
  }
  // NaN compares unequal even to itself, so it can't be a row in the table above, where EXPECT_EQ
  // would fail on a correct result.
  const auto nan = parse_xlsx_number("NaN");
  ASSERT_TRUE(nan.has_value());
  EXPECT_TRUE(std::isnan(*nan));
}

// The first start or empty tag of `xml`, handed to `use`.
template <typename Use> void with_tag(const std::string& xml, Use use) {
  formats::XmlReader reader(xml);
  const formats::XmlEvent& event = reader.next();
  // A failed ASSERT returns from this function only, which is why it must return void; `use` is
  // then skipped and the caller carries on with its next row.
  ASSERT_TRUE(event.kind == formats::XmlEventKind::Empty ||
              event.kind == formats::XmlEventKind::Start);
  use(event.tag);
}

TEST(XlsxValues, Colours) {
  // Entry i holds i + 1 in all three channels, so a result shows which slot was read: theme="3"
  // must give {4, 4, 4}.
  const std::vector<Rgb> theme = {{1, 1, 1}, {2, 2, 2},    {3, 3, 3},    {4, 4, 4},
                                  {5, 5, 5}, {6, 6, 6},    {7, 7, 7},    {8, 8, 8},
                                  {9, 9, 9}, {10, 10, 10}, {11, 11, 11}, {12, 12, 12}};
  struct Case {
    const char* tag;
    bool with_theme;
    std::optional<Rgb> colour;
  };
  // Eight hex digits lose their leading pair and six are taken whole. A malformed rgb gives no
  // colour even with a valid indexed beside it, whereas an unreadable indexed falls through to
  // theme. The row with \xC3\xA9 is eight bytes long, so a length check alone would let it pass. A
  // tint leaves the theme colour unchanged.
  const Case cases[] = {
      {"<color rgb=\"FF00B050\"/>", true, Rgb{0x00, 0xB0, 0x50}},
      {"<color rgb=\"00B050\"/>", true, Rgb{0x00, 0xB0, 0x50}},
      {"<color rgb=\"0B050\" indexed=\"2\"/>", true, std::nullopt},
      {"<color rgb=\"FF00B05\" indexed=\"2\"/>", true, std::nullopt},
      {"<color rgb=\"FF\xC3\xA9\xC3\xA9\xC3\xA9\"/>", true, std::nullopt},
      {"<color indexed=\"10\"/>", true, Rgb{0xFF, 0, 0}},
      {"<color indexed=\"63\"/>", true, Rgb{0x33, 0x33, 0x33}},
      {"<color indexed=\"64\"/>", true, std::nullopt},
      {"<color indexed=\"x\" theme=\"3\"/>", true, Rgb{4, 4, 4}},
      {"<color theme=\"0\"/>", true, Rgb{1, 1, 1}},
      {"<color theme=\"11\" tint=\"-0.5\"/>", true, Rgb{12, 12, 12}},
      {"<color theme=\"12\"/>", true, std::nullopt},
      {"<color theme=\"1\"/>", false, std::nullopt},
      {"<color auto=\"1\"/>", true, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tag);
    with_tag(c.tag, [&](const formats::XmlTag& tag) {
      EXPECT_EQ(xlsx_color(tag, c.with_theme ? theme : std::vector<Rgb>{}), c.colour);
    });
  }
}

TEST(XlsxValues, ThemePaletteSwapsLightAndDark) {
  const std::string theme =
      "<a:theme><a:clrScheme><a:dk1><a:srgbClr val=\"000001\"/></a:dk1>"
      "<a:lt1><a:srgbClr val=\"000002\"/></a:lt1><a:dk2><a:srgbClr val=\"000003\"/></a:dk2>"
      "<a:accent6><a:srgbClr val=\"000010\"/></a:accent6></a:clrScheme></a:theme>";
  const auto palette = xlsx_theme_palette(theme);
  // The size is asserted first because the lines below index the vector unchecked.
  ASSERT_EQ(palette.size(), 12u);
  EXPECT_EQ(palette[0], (Rgb{0, 0, 2})); // lt1
  EXPECT_EQ(palette[1], (Rgb{0, 0, 1})); // dk1
  EXPECT_EQ(palette[2], (Rgb{0, 0, 0})); // lt2 missing: black
  EXPECT_EQ(palette[3], (Rgb{0, 0, 3})); // dk2
  // accent6 is the fourth colour in the XML yet lands in slot 9, so slots follow the element's
  // name and not its position.
  EXPECT_EQ(palette[9], (Rgb{0, 0, 0x10}));
  EXPECT_TRUE(xlsx_theme_palette("<a:theme/>").empty());
}

TEST(XlsxValues, U16IdsAndCellReferences) {
  struct U16 {
    const char* text;
    std::optional<std::uint16_t> value;
  };
  // 65535 is the largest value that fits; 65536 must be refused, not wrapped round to 0.
  for (const U16& c :
       {U16{"164", 164}, U16{"+7", 7}, U16{"65535", 65535}, U16{"65536", std::nullopt},
        U16{"-1", std::nullopt}, U16{"+", std::nullopt}, U16{"1a", std::nullopt}}) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_u16_owned(c.text), c.value);
  }
  using Ref = std::optional<std::pair<std::uint64_t, std::uint64_t>>;
  struct Case {
    const char* text;
    Ref ref;
  };
  // Pairs are column then row, both counted from zero. Letters are base 26 digits with A as 1, so
  // AA is 26 + 1 = 27, stored as 26, and XFD is 24 * 676 + 6 * 26 + 4 = 16384, stored as 16383.
  // Row 0 has no zero-based equivalent, and the long row number exceeds 64 bits.
  const Case refs[] = {
      {"A1", Ref({0, 0})},
      {"z9", Ref({25, 8})},
      {"AA1", Ref({26, 0})},
      {"XFD1048576", Ref({16383, 1048575})},
      {"B+3", Ref({1, 2})},
      {"ABCD1", std::nullopt},
      {"A0", std::nullopt},
      {"1", std::nullopt},
      {"A", std::nullopt},
      {"A1:B2", std::nullopt},
      {"A99999999999999999999", std::nullopt},
  };
  for (const auto& c : refs) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(formats::parse_cell_ref(c.text), c.ref);
  }
}

TEST(XlsxValues, TitlesKeptOnlyWhenNotBlank) {
  EXPECT_EQ(non_blank_title(std::nullopt), std::nullopt);
  EXPECT_EQ(non_blank_title(""), std::nullopt);
  EXPECT_EQ(non_blank_title(" \t\n\xE3\x80\x80"), std::nullopt); // ideographic space too
  // Blankness only decides whether the title is kept; a kept title retains its outer spaces.
  EXPECT_EQ(non_blank_title("  Budget  "), "  Budget  ");
}

} // namespace
} // namespace vemra::render
