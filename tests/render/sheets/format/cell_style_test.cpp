// The built-in number formats, the shared format codes, the default palette and the .xls cell
// styles both Excel readers build on.
#include <gtest/gtest.h>

#include <string>

#include "render/sheets/format/cell_style.h"

namespace vemra::render {
namespace {

constexpr Rgb rgb(std::uint32_t v) {
  return Rgb{static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
             static_cast<std::uint8_t>(v)};
}

// An id without a built-in code must give nullopt, not General; the fallback to General belongs to
// resolve_num_format.
TEST(CellStyle, BuiltinCodesAndGaps) {
  struct Case {
    std::uint16_t id;
    std::optional<std::string_view> code;
  };
  const Case cases[] = {
      {0, "General"},
      {4, "#,##0.00"},
      {5, std::nullopt},
      {8, std::nullopt},
      {13, "# ?\?/??"},
      {14, "m/d/yyyy"},
      {22, "m/d/yyyy h:mm"},
      {23, std::nullopt},
      {36, std::nullopt},
      {41, R"(#,##0;(#,##0);"-")"},
      {44, R"($#,##0.00;($#,##0.00);"-")"},
      {46, "h:mm:ss"}, // the same code as 21, not elapsed hours
      {49, "@"},
      {50, std::nullopt},
      {65535, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(builtin_num_format(c.id), c.code);
  }
}

// Id 14 is in both sources and the custom code wins, 15 is only built in, and 300 is in neither,
// so it becomes General.
TEST(CellStyle, ResolveCustomBeforeBuiltinElseGeneral) {
  CustomFormats custom;
  custom[14] = make_format_code("yyyy-mm-dd");
  custom[164] = make_format_code("0.000");
  struct Case {
    std::uint16_t id;
    std::string_view code;
  };
  const Case cases[] = {{14, "yyyy-mm-dd"}, {164, "0.000"},  {15, "d-mmm-yy"}, {5, "General"},
                        {23, "General"},    {36, "General"}, {50, "General"},  {300, "General"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(*resolve_num_format(custom, c.id), c.code);
  }
  // With no custom entry the same id 14 gives the built-in code, so a custom format overrides it
  // only through the map passed in.
  EXPECT_EQ(*resolve_num_format({}, 14), "m/d/yyyy");
}

TEST(CellStyle, FormatCodesAreSharedAndLongOnesAreGeneral) {
  // One code named by many styles is one string; a code past the cap is never kept.
  CustomFormats custom;
  // A code of exactly kMaxFormatCodeBytes is still kept; one byte more, as in too_long below,
  // gives General.
  custom[164] = make_format_code(std::string(kMaxFormatCodeBytes, '0'));
  // Comparing pointers rather than text proves that resolving hands out the stored string and
  // makes no copy.
  EXPECT_EQ(resolve_num_format(custom, 164).get(), custom[164].get());
  EXPECT_EQ(custom[164]->size(), kMaxFormatCodeBytes);
  const FormatCode too_long = make_format_code(std::string(kMaxFormatCodeBytes + 1, '0'));
  EXPECT_EQ(too_long.get(), general_format().get());
  EXPECT_EQ(resolve_num_format({}, 0).get(), general_format().get());
  // Built-in codes are shared too: two separate calls for id 9 return the same string object.
  EXPECT_EQ(resolve_num_format({}, 9).get(), resolve_num_format({}, 9).get());
}

// Indexes 8, 10 and 15 hold the same colours as 0, 2 and 7.
TEST(CellStyle, DefaultPaletteIsSpreadsheetMlIndexedColors) {
  const auto& p = default_palette();
  struct Case {
    std::size_t index;
    std::uint32_t rgb;
  };
  const Case cases[] = {{0, 0x000000},  {1, 0xFFFFFF},  {2, 0xFF0000},  {7, 0x00FFFF},
                        {8, 0x000000},  {10, 0xFF0000}, {15, 0x00FFFF}, {16, 0x800000},
                        {20, 0x800080}, {22, 0xC0C0C0}, {23, 0x808080}, {24, 0x9999FF},
                        {31, 0xCCCCFF}, {40, 0x00CCFF}, {48, 0x3366FF}, {55, 0x969696},
                        {56, 0x003366}, {60, 0x993300}, {62, 0x333399}, {63, 0x333333}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(p[c.index], rgb(c.rgb));
  }
}

TEST(CellStyle, XlsColorRule) {
  std::vector<Rgb> custom56(56, rgb(0x111111));
  // Only the first and last entries differ from the filler, so a lookup one place off would show
  // 0x111111.
  custom56[0] = rgb(0xABCDEF);
  custom56[55] = rgb(0x123456);
  // Three entries cover indexes 8 to 10 only. Index 20 would need entry 20 - 8 = 12, so it takes
  // the default colour.
  const std::vector<Rgb> custom3(3, rgb(0x222222));
  struct Case {
    std::uint16_t index;
    const std::vector<Rgb>* palette;
    std::optional<Rgb> expected;
  };
  const Case cases[] = {
      {2, &custom56, rgb(0xFF0000)},   // below 8: always the basic colours
      {8, &custom56, rgb(0xABCDEF)},   // custom entry 0
      {63, &custom56, rgb(0x123456)},  // custom entry 55
      {10, &custom3, rgb(0x222222)},   // custom entry 2
      {20, &custom3, rgb(0x800080)},   // beyond the custom palette: the default colour
      {64, &custom56, std::nullopt},   // system foreground
      {0x7FFF, &custom3, std::nullopt} // automatic
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(xls_color(c.index, *c.palette), c.expected);
  }
}

TEST(CellStyle, XlsCellStyleTable) {
  XlsStyleTables tables;
  tables.formats[164] = make_format_code("0.0");
  // Each font is colour index, bold, italic. Fonts 4 and 5 both mean the fifth entry here, whose
  // colour index 12 gives 0x0000FF.
  tables.fonts = {{0x7FFF, 0, 0}, {2, 1, 0}, {3, 0, 1}, {4, 0, 0}, {12, 1, 1}};
  struct Case {
    const char* what;
    // Filled in the order font, number format id, fill colour index, alignment, solid flag: {2, 0,
    // 13, 3, 1} is the third font, General, a solid fill of colour 13 and alignment 3.
    XlsCellFormat entry;
    std::string_view code;
    std::optional<Rgb> color;
    bool bold;
    bool italic;
    std::optional<Rgb> fill;
  };
  // A font index past the list loses only the font's part: font 9 gives no colour, bold or italic,
  // yet format 10 and the red fill still apply.
  const Case cases[] = {
      {"automatic font colour",
       {0, 0, 0, 4, 0},
       "General",
       std::nullopt,
       false,
       false,
       std::nullopt},
      {"bold red", {1, 14, 0, 2, 0}, "m/d/yyyy", rgb(0xFF0000), true, false, std::nullopt},
      {"font 4 is the fifth", {4, 164, 0, 1, 0}, "0.0", rgb(0x0000FF), true, true, std::nullopt},
      {"font 5 is the fifth too",
       {5, 0, 0, 0, 0},
       "General",
       rgb(0x0000FF),
       true,
       true,
       std::nullopt},
      {"solid fill", {2, 0, 13, 3, 1}, "General", rgb(0x00FF00), false, true, rgb(0xFFFF00)},
      {"fill colour without solid flag",
       {0, 0, 13, 4, 0},
       "General",
       std::nullopt,
       false,
       false,
       std::nullopt},
      {"system fill colour", {0, 0, 64, 4, 1}, "General", std::nullopt, false, false, std::nullopt},
      {"font beyond the list",
       {9, 10, 2, 2, 1},
       "0.00%",
       std::nullopt,
       false,
       false,
       rgb(0xFF0000)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const CellStyle style = xls_cell_style(c.entry, tables);
    EXPECT_EQ(*style.num_format, c.code);
    EXPECT_EQ(style.font_color, c.color);
    EXPECT_EQ(style.bold, c.bold);
    EXPECT_EQ(style.italic, c.italic);
    EXPECT_EQ(style.fill, c.fill);
    // Alignment is expected to pass through unchanged, so the entry itself serves as the expected
    // value.
    EXPECT_EQ(style.align, c.entry.align);
  }
}

} // namespace
} // namespace vemra::render
