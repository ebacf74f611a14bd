// The .xls preview reader over workbook streams built record by record: how the workbook is
// refused, how each cell record shows, styles, sheets and their totals, and the limits that keep
// a hostile stream from costing more than the budget.
#include "render/sheets/xls/xls_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "extract/biff_builder.h"
#include "formats/cfb_builder.h"
#include "render/model/sheet_grid.h"

namespace vemra::render {
namespace {

using testing::BiffSheet;
using testing::ByteVector;

// The stored cells of a sheet as "row,col=text" (with "/align" for other than left), ";"-joined.
std::string cells(const Sheet& sheet) {
  std::string out;
  for (std::size_t r = 0; r < sheet.rows.size(); ++r) {
    for (std::size_t c = 0; c < sheet.rows[r].size(); ++c) {
      const SheetCell& cell = sheet.rows[r][c];
      if (cell.text.empty() && cell.align == Align::Left)
        continue;
      if (!out.empty())
        out += ";";
      out += std::to_string(r) + "," + std::to_string(c) + "=" + cell.text;
      if (cell.align != Align::Left)
        out += "/" + std::to_string(static_cast<int>(cell.align));
    }
  }
  return out;
}

vemra::expected<Document, RenderError> render(const ByteVector& stream,
                                              RenderOptions options = {}) {
  return render_xls_stream(stream, options);
}

const Sheets& sheets_of(const vemra::expected<Document, RenderError>& doc) {
  return std::get<Sheets>(doc->content);
}

ByteVector one_sheet(std::vector<ByteVector> records, std::vector<ByteVector> globals = {},
                     std::vector<std::string> sst = {}) {
  return testing::biff_workbook({{"S", std::move(records)}}, testing::sst_records(sst), globals);
}

TEST(XlsReader, RefusedWorkbooks) {
  // FILEPASS after the sheet list (where the builder puts the SST) still refuses the workbook.
  const ByteVector filepass_late =
      testing::biff_workbook({{"S", {}}}, {testing::biff_record(0x002F, {})});
  struct Case {
    const char* name;
    ByteVector stream;
    RenderError expected;
  };
  const Case cases[] = {
      {"too short", {9, 8, 0}, RenderError::unreadable(std::string(kXlsDamaged))},
      {"first record cut", {9, 8, 16, 0, 0, 6}, RenderError::unreadable(std::string(kXlsDamaged))},
      {"BIFF4 BOF", testing::bof_record(0x0000, 0x0005, 0x0409), RenderError::unsupported()},
      {"BIFF2 BOF", testing::bof_record(0x0000, 0x0005, 0x0009), RenderError::unsupported()},
      {"version below BIFF5", testing::bof_record(0x0400, 0x0005), RenderError::unsupported()},
      {"BOF without version", testing::biff_record(0x0809, {0}), RenderError::unsupported()},
      {"not a BOF", testing::biff_record(0x0042, {0xE4, 0x04}),
       RenderError::unreadable(std::string(kXlsNotWorkbook))},
      {"FILEPASS after the sheets", filepass_late, RenderError::password_protected()},
      {"no sheets", testing::biff_workbook({}, {}),
       RenderError::unreadable(std::string(kXlsNoSheets))},
      {"only hidden and chart sheets",
       testing::biff_workbook({{"H", {testing::number_cell(0, 0, 1)}, 1},
                               {"V", {testing::number_cell(0, 0, 1)}, 2},
                               {"C", {testing::number_cell(0, 0, 1)}, 0, 2},
                               {"M", {testing::number_cell(0, 0, 1)}, 0, 1}},
                              {}),
       RenderError::unreadable(std::string(kXlsNoSheets))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto doc = render(c.stream);
    ASSERT_FALSE(doc.has_value());
    EXPECT_EQ(doc.error(), c.expected);
  }
}

TEST(XlsReader, CellTexts) {
  const auto rk = [](std::uint32_t v) { return testing::rk_cell(0, 0, v); };
  ByteVector string_then_array = testing::string_formula(0, 0, "from STRING");
  // An ARRAY between the FORMULA and its STRING leaves the formula waiting.
  const ByteVector array = testing::biff_record(0x0221, {0, 0, 0, 0});
  string_then_array.insert(string_then_array.begin() + 4 + 20, array.begin(), array.end());
  ByteVector string_then_number = testing::string_formula(0, 0, "lost");
  string_then_number.resize(4 + 20); // the FORMULA alone
  ByteVector with_number = string_then_number;
  testing::add_bytes(with_number, testing::number_cell(0, 1, 2.5));
  ByteVector nested = testing::string_formula(0, 0, "after the chart");
  ByteVector chart = testing::bof_record(0x0600, 0x0020);
  testing::add_bytes(chart, testing::number_cell(5, 5, 9));
  testing::add_bytes(chart, testing::eof_record());
  nested.insert(nested.begin() + 4 + 20, chart.begin(), chart.end());
  struct Case {
    const char* name;
    std::vector<ByteVector> records;
    const char* expected;
  };
  const Case cases[] = {
      {"RK integer 0 divided by 100", {rk(3)}, "0,0=0/2"},
      {"RK integer 3", {rk(14)}, "0,0=3/2"},
      {"RK double 1.0 divided by 100", {rk(0x3FF00001)}, "0,0=0.01/2"},
      {"RK negative integer", {rk(0xFFFFFFFE)}, "0,0=-1/2"},
      {"number", {testing::number_cell(1, 2, 1.5)}, "1,2=1.5/2"},
      {"label", {testing::label_cell(0, 1, "text")}, "0,1=text"},
      {"rich-text string of Excel 5.0/95", {testing::rstring_cell(0, 0, "rich")}, "0,0=rich"},
      {"boolean", {testing::bool_cell(0, 0, 1, 0)}, "0,0=TRUE/1"},
      {"error code 7", {testing::bool_cell(0, 0, 0x07, 1)}, "0,0=#DIV/0!/1"},
      {"unknown error code", {testing::bool_cell(0, 0, 0x55, 1)}, "0,0=#ERROR!/1"},
      {"BOOLERR too short", {testing::biff_record(0x0205, {0, 0, 0, 0, 0, 0})}, "0,0=FALSE/1"},
      {"shared string", {testing::sst_cell(0, 0, 1)}, "0,0=b"},
      {"shared string index past the table", {testing::sst_cell(0, 0, 2)}, "0,0=\u2026"},
      {"formula with its STRING after an ARRAY", {string_then_array}, "0,0=from STRING"},
      {"formula followed by a NUMBER", {with_number}, "0,1=2.5/2"},
      {"formula at the sheet's end", {string_then_number}, ""},
      {"nested chart does not settle a formula", {nested}, "0,0=after the chart"},
      {"formula kind 1 (boolean)", {testing::bool_formula(0, 0, 1, 1)}, "0,0=TRUE/1"},
      {"formula kind 2 (error)", {testing::bool_formula(0, 0, 2, 0x2A)}, "0,0=#N/A/1"},
      {"formula kind 3 (empty)", {testing::bool_formula(0, 0, 3, 1)}, ""},
      {"blank", {testing::blank_cell(0, 0)}, ""},
      {"column 100 is not stored", {testing::number_cell(0, 100, 1)}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto doc = render(one_sheet(c.records, {}, {"a", "b"}));
    ASSERT_TRUE(doc.has_value());
    ASSERT_EQ(sheets_of(doc).size(), 1u);
    EXPECT_EQ(cells(sheets_of(doc)[0]), c.expected);
  }
}

TEST(XlsReader, Totals) {
  struct Case {
    const char* name;
    std::vector<ByteVector> records;
    std::uint64_t rows, cols;
  };
  ByteVector short_dims = testing::biff_record(0x0200, {0, 0, 7, 0, 0, 0, 3, 0, 0, 0});
  const Case cases[] = {
      {"cells seen", {testing::number_cell(4, 2, 1)}, 5, 3},
      {"DIMENSIONS above the cells",
       {testing::dimensions(500, 8), testing::number_cell(9, 2, 1)},
       500,
       8},
      {"cells beyond DIMENSIONS",
       {testing::dimensions(1, 1), testing::number_cell(9, 2, 1)},
       10,
       3},
      {"short DIMENSIONS", {short_dims}, 7, 3},
      {"column 100 counts", {testing::number_cell(0, 100, 1)}, 1, 101},
      // The second and third cells both land on column 65535.
      {"MULRK at 65534", {testing::mulrk_record(0, 65534, {{0, 14}, {0, 14}, {0, 14}})}, 1, 65536},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto doc = render(one_sheet(c.records));
    ASSERT_TRUE(doc.has_value());
    const Sheet& sheet = sheets_of(doc)[0];
    EXPECT_EQ(sheet.total_rows, c.rows);
    EXPECT_EQ(sheet.total_cols, c.cols);
  }
}

TEST(XlsReader, StylesFromFontsFormatsAndPalette) {
  std::vector<ByteVector> globals;
  for (int i = 0; i < 4; ++i)
    globals.push_back(testing::font_record(0, 0x7FFF, 400));
  // Font index 5 is the fifth FONT record: .xls numbering has no font 4.
  globals.push_back(testing::font_record(0x02, 10, 700));
  globals.push_back(testing::format_record(164, "0.000"));
  globals.push_back(testing::format_record(165, std::string(2000, '0')));
  globals.push_back(testing::palette_record({{1, 2, 3}, {4, 5, 6}}));
  globals.push_back(testing::xf_record(0, 0, 0, false, 0));   // 0: general
  globals.push_back(testing::xf_record(5, 164, 3, true, 9));  // 1: bold italic, custom code
  globals.push_back(testing::xf_record(0, 165, 1, false, 0)); // 2: a code too long to keep
  globals.push_back(testing::xf_record(0, 0, 4, true, 8));    // 3: fill alignment, palette fill
  const auto doc =
      render(one_sheet({testing::number_cell(0, 0, 2, 1), testing::number_cell(0, 1, 2.5, 2),
                        testing::number_cell(0, 2, 3, 3), testing::number_cell(0, 3, 4, 77)},
                       globals));
  ASSERT_TRUE(doc.has_value());
  const auto& row = sheets_of(doc)[0].rows.at(0);
  ASSERT_EQ(row.size(), 4u);
  EXPECT_EQ(row[0].text, "2.000");
  EXPECT_TRUE(row[0].bold);
  EXPECT_TRUE(row[0].italic);
  EXPECT_EQ(row[0].color, (Rgb{0xFF, 0, 0})); // default palette index 10
  EXPECT_EQ(row[0].fill, (Rgb{4, 5, 6}));     // the PALETTE's second colour is index 9
  EXPECT_EQ(row[0].align, Align::Right);      // alignment code 3
  EXPECT_EQ(row[1].text, "2.5");              // General in place of the 2,000-byte code
  EXPECT_EQ(row[1].align, Align::Left);
  EXPECT_EQ(row[2].fill, (Rgb{1, 2, 3}));
  EXPECT_EQ(row[2].align, Align::Right); // fill alignment goes by the value
  EXPECT_EQ(row[3].text, "4");           // XF 77 does not exist
  EXPECT_EQ(row[3].align, Align::Right);
  EXPECT_FALSE(row[3].bold);
}

TEST(XlsReader, Biff5BookInItsCodePage) {
  // "Лист" and "Привет" in windows-1251.
  const std::string sheet_name = "\xCB\xE8\xF1\xF2";
  const std::string label = "\xCF\xF0\xE8\xE2\xE5\xF2";
  const ByteVector stream = testing::biff5_book(
      1251,
      {{sheet_name,
        {testing::label5_cell(0, 0, label), testing::number_cell(0, 1, 0.5, 0),
         testing::rstring_cell(1, 0, label, false)}}},
      {testing::format5_record(164, "0.0%"), testing::xf_record(0, 164, 0, false, 0)});
  const auto doc = render(stream);
  ASSERT_TRUE(doc.has_value()) << doc.error().reason;
  const Sheet& sheet = sheets_of(doc)[0];
  EXPECT_EQ(sheet.name, "\u041B\u0438\u0441\u0442");
  EXPECT_EQ(cells(sheet), "0,0=\u041F\u0440\u0438\u0432\u0435\u0442;0,1=50.0%/"
                          "2;1,0=\u041F\u0440\u0438\u0432\u0435\u0442");

  // Through the compound file's "/Book" stream, as Excel 5.0 and 95 store it.
  const auto file = testing::build_cfb({testing::CfbNode::stream(u"Book", stream)}).bytes;
  const auto whole = render_xls(file, {});
  ASSERT_TRUE(whole.has_value());
  EXPECT_EQ(sheets_of(whole)[0].name, sheet.name);
}

TEST(XlsReader, SheetPositions) {
  // A sheet whose position lies past the stream is listed, empty; one cut off by the stream's
  // end keeps the cells before the cut.
  ByteVector stream = testing::biff_workbook(
      {{"Far", {}}, {"Cut", {testing::number_cell(0, 0, 1), testing::number_cell(1, 0, 2)}}}, {});
  // The first BOUNDSHEET's position is at offset 20 + 4 (after the BOF record's header).
  testing::put32(stream, 20 + 4, 0x7FFFFFF0);
  stream.resize(stream.size() - 4 - 18); // the last NUMBER and the EOF
  const auto doc = render(stream);
  ASSERT_TRUE(doc.has_value());
  ASSERT_EQ(sheets_of(doc).size(), 2u);
  EXPECT_EQ(cells(sheets_of(doc)[0]), "");
  EXPECT_EQ(cells(sheets_of(doc)[1]), "0,0=1/2");
}

TEST(XlsReader, BudgetNotesEverySheetItCuts) {
  std::vector<ByteVector> many;
  for (std::uint16_t r = 0; r < 6; ++r)
    many.push_back(testing::number_cell(r, 0, r));
  RenderOptions options;
  options.cell_budget = 10; // 2 rows of one cell each take 4; the second sheet runs out
  const auto doc =
      render(testing::biff_workbook(
                 {{"One", {testing::number_cell(0, 0, 1), testing::number_cell(1, 0, 1)}},
                  {"Two", many},
                  {"Three", {testing::number_cell(0, 0, 1)}},
                  {"Four", {testing::number_cell(0, 100, 1)}}},
                 {}),
             options);
  ASSERT_TRUE(doc.has_value());
  EXPECT_EQ(doc->notes, (std::vector<std::string>{
                            "Sheet \"Two\" is large, so only the first part of it is shown.",
                            "Sheet \"Three\" is large, so only the first part of it is shown."}));
  EXPECT_EQ(sheets_of(doc)[1].rows.size(), 3u);
  EXPECT_EQ(sheets_of(doc)[1].total_rows, 4u); // the walk ended after the refused cell
}

// Before the record-end call, a MULRK's cells after a refusal were not counted in the totals.
TEST(XlsReader, RefusedMulRkStillCountsItsCells) {
  RenderOptions options;
  options.cell_budget = 2;
  const auto doc =
      render(one_sheet({testing::mulrk_record(0, 0, {{0, 14}, {0, 14}, {0, 14}, {0, 14}}),
                        testing::number_cell(7, 0, 1)}),
             options);
  ASSERT_TRUE(doc.has_value());
  const Sheet& sheet = sheets_of(doc)[0];
  EXPECT_EQ(cells(sheet), "0,0=3/2");
  EXPECT_EQ(sheet.total_cols, 4u);
  EXPECT_EQ(sheet.total_rows, 1u); // the NUMBER after the MULRK is not read
  EXPECT_EQ(doc->notes.size(), 1u);
}

// Before the cap and the text budget, every LABELSST copied its shared string whole: one long
// string named by 100,000 cells made gigabytes of page.
TEST(XlsReader, SharedStringCopiesPayTheTextBudget) {
  const std::string long_string(40000, 'x');
  std::vector<ByteVector> records;
  for (std::uint16_t r = 0; r < 3000; ++r)
    records.push_back(testing::sst_cell(r, 0, 0));
  const auto doc = render(one_sheet(records, {}, {long_string}));
  ASSERT_TRUE(doc.has_value());
  const Sheet& sheet = sheets_of(doc)[0];
  std::uint64_t bytes = 0;
  for (const auto& row : sheet.rows) {
    for (const SheetCell& cell : row) {
      EXPECT_EQ(cell.text.size(), kMaxCellTextChars);
      bytes += cell.text.size();
    }
  }
  EXPECT_LE(bytes, kSheetTextBudget);
  EXPECT_EQ(sheet.rows.size(), kSheetTextBudget / kMaxCellTextChars);
  EXPECT_EQ(doc->notes.size(), 1u);
}

// Before the shared allowance, 2,000 entries naming one position each walked the same records.
TEST(XlsReader, SheetsAtOnePositionReadTheStreamOnce) {
  std::vector<ByteVector> records;
  for (std::uint16_t r = 0; r < 500; ++r)
    records.push_back(testing::number_cell(r, 0, r));
  std::vector<BiffSheet> sheets(3000, BiffSheet{"S", {}});
  sheets[0].records = records;
  ByteVector stream = testing::biff_workbook(sheets, {});
  // Every entry names the first sheet's position.
  const std::uint32_t first = static_cast<std::uint32_t>(stream[24] | (stream[25] << 8) |
                                                         (stream[26] << 16) | (stream[27] << 24));
  for (std::size_t i = 0; i < sheets.size(); ++i)
    testing::put32(stream, 24 + i * (4 + 9), first);
  RenderOptions options;
  options.cell_budget = 100'000'000;
  const auto doc = render(stream, options);
  ASSERT_TRUE(doc.has_value());
  ASSERT_EQ(sheets_of(doc).size(), kMaxXlsSheets);
  std::uint64_t stored = 0;
  for (const Sheet& sheet : sheets_of(doc))
    stored += sheet.rows.size();
  // Each stored row's 18-byte record was read at most once by all the walks together.
  EXPECT_LE(stored, stream.size() / 18);
  EXPECT_GE(stored, 500u);
}

// Before the rules, MERGEDCELLS records of ranges anywhere were all kept.
TEST(XlsReader, MergesAreBounded) {
  std::vector<std::array<std::uint16_t, 4>> ranges;
  for (std::uint16_t i = 0; i < 50; ++i)
    ranges.push_back(
        {0, 0, static_cast<std::uint16_t>(2 * i), static_cast<std::uint16_t>(2 * i + 1)});
  ranges.push_back({0, 1, 100, 101}); // starts past the kept columns
  ranges.push_back({3, 2, 0, 0});     // last row before first
  RenderOptions options;
  options.cell_budget = 20;
  const auto doc = render(
      one_sheet({testing::number_cell(0, 0, 1), testing::merged_cells_record(ranges)}), options);
  ASSERT_TRUE(doc.has_value());
  const Sheet& sheet = sheets_of(doc)[0];
  EXPECT_EQ(sheet.merges.size(), 20u);
  EXPECT_EQ(sheet.merges[1].col, 2u);
  EXPECT_EQ(sheet.merges[1].cols, 2u);
}

TEST(XlsReader, ColumnWidths) {
  ByteVector info;
  testing::add16(info, 1);
  testing::add16(info, 2);
  testing::add16(info, 2560); // ten characters
  testing::add16(info, 0);
  const auto doc = render(one_sheet({testing::biff_record(0x007D, info)}));
  ASSERT_TRUE(doc.has_value());
  EXPECT_EQ(sheets_of(doc)[0].col_widths,
            (std::vector<float>{kDefaultColumnWidth, 56.25f, 56.25f}));
}

} // namespace
} // namespace vemra::render
