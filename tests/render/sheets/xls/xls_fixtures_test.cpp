// The committed .xls fixtures (tests/fixtures/xls, made by ../ods/make_fixtures.py with
// LibreOffice and Gnumeric) read whole: their golden model dumps (*.xls.dump) and pages, and
// LibreOffice's own cell texts (its CSV of every sheet) against the preview's.
// VEMRA_UPDATE_GOLDENS=1 rewrites the dumps; VEMRA_PAGES_DIR=<folder> also writes each page there.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/buffer_source.h"
#include "formats/fixture.h"
#include "render/golden_fixtures.h"
#include "render/html/html.h"
#include "render/model/sheet_grid.h"
#include "render/package.h"
#include "render/sheets/sheet_csv.h"
#include "render/sheets/xls/xls_reader.h"

namespace vemra::render {
namespace {

using vemra::testing::read_file;

TEST(XlsFixtures, GoldenDumpsAndPages) {
  const auto files = vemra::testing::fixture_files("xls", {".xls"});
  EXPECT_GE(files.size(), 3u);
  for (const auto& path : files) {
    const std::string name = path.filename().string();
    SCOPED_TRACE(name);
    const auto bytes = vemra::testing::read_fixture("xls/" + name);
    const auto doc = render_xls(bytes, RenderOptions{});
    ASSERT_TRUE(doc.has_value()) << doc.error().reason;
    const std::string dump = dump_document(*doc);
    vemra::testing::expect_golden(vemra::testing::golden_of(path, ".dump"), dump);
    // Read at positions, as the preview reads a file on disk, the workbook is the same.
    const vemra::testing::BufferSource source(bytes);
    auto file = open_ole(source);
    ASSERT_TRUE(file.has_value());
    const auto at_positions = render_xls(*file, RenderOptions{});
    ASSERT_TRUE(at_positions.has_value());
    EXPECT_EQ(dump_document(*at_positions), dump);
    const std::string page = to_html(*doc, {});
    EXPECT_TRUE(page.starts_with("<!doctype html>"));
    vemra::testing::keep_page(name + ".html", page);
  }
}

// wide.xls (made by make_wide_fixture.py with LibreOffice) uses 15 columns, and LibreOffice gives
// every column of the sheet a width record. Its page drew 85 empty columns after the 15th, and
// its narrow columns split "16899" and "spreadsheet" over two lines. The page draws the 15
// columns; a number, a date or a word stays whole, a time that could wrap at its space stays on
// one line, and a long word runs on into the empty cell beside it or is cut at a full one.
TEST(XlsFixtures, WideSheetDrawsItsUsedColumnsAndWholeCells) {
  const auto doc = render_xls(vemra::testing::read_fixture("xls/wide.xls"), RenderOptions{});
  ASSERT_TRUE(doc.has_value());
  const Sheet& sheet = std::get<Sheets>(doc->content).at(0);
  EXPECT_EQ(sheet.col_widths.size(), kMaxSheetColumns);
  EXPECT_EQ(sheet.total_cols, 15u);
  ASSERT_GE(sheet.rows.size(), 2u);
  ASSERT_GE(sheet.rows[1].size(), 9u);
  EXPECT_TRUE(sheet.rows[1][1].numeric);  // 16899
  EXPECT_TRUE(sheet.rows[1][3].numeric);  // a date
  EXPECT_FALSE(sheet.rows[1][2].numeric); // spreadsheet

  const std::string page = to_html(*doc, {});
  const std::string header = page.substr(0, page.find("</tr>", page.find("<table")));
  EXPECT_TRUE(header.ends_with("<th>N</th><th>O</th>")) << header;
  EXPECT_EQ(header.find("<th>P</th>"), std::string::npos);
  for (const char* cell : {R"~(>16899</td>)~", R"~(<td>spreadsheet</td>)~",
                           R"~(<td class="n" style="text-align:right;">10:30 AM</td>)~",
                           R"~(<td class="o">Donaudampfschifffahrt</td><td></td>)~",
                           R"~(<td>Donaudampfschifffahrt</td><td>full</td>)~"})
    EXPECT_NE(page.find(cell), std::string::npos) << cell;
}

// Each visible sheet shows the texts LibreOffice Calc itself shows (its CSV of the LibreOffice-made
// workbook, "as shown"); the hidden sheet, in the CSV too, is left out of the preview. The known
// differences come from what the files hold, not from the reading.
TEST(XlsFixtures, CellTextsMatchLibreOffice) {
  const std::filesystem::path dir = std::filesystem::path(VEMRA_FIXTURES_DIR) / "xls";
  struct Case {
    const char* file;
    std::vector<std::string> expected_differences;
    const char* csv = "cells"; // the CSV files' prefix: the workbook LibreOffice read
  };
  const Case cases[] = {
      // LibreOffice stores no cached text for a text formula (a zero number instead) and
      // recalculates on load; the preview shows what the file caches.
      {"cells.xls", {"Cells 9,2: 0 | ab"}},
      {"cells_gnumeric8.xls", {}},
      // A BOOLERR boolean in a General cell: Calc shows the number, the preview (as Excel) TRUE.
      {"xlwt.xls", {"Written by xlwt 3,1: TRUE | 1"}, "xlwt"},
      // BIFF7 strings are 8-bit in the workbook's code page (1252): Gnumeric writes the Cyrillic
      // letters it cannot store there as question marks.
      {"cells_gnumeric5.xls",
       {"Strings 7,0", "Strings 57,0", "Strings 107,0", "Strings 157,0", "Strings 207,0",
        "Strings 257,0", "Strings 307,0", "Strings 357,0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const auto doc = render_xls(vemra::testing::read_fixture(std::string("xls/") + c.file), {});
    ASSERT_TRUE(doc.has_value());
    const auto& sheets = std::get<Sheets>(doc->content);
    ASSERT_EQ(sheets.size(), 2u);
    std::vector<std::string> differences;
    for (const Sheet& sheet : sheets) {
      const auto csv = vemra::testing::parse_csv(
          read_file(dir / "csv" / (std::string(c.csv) + "-" + sheet.name + ".csv")));
      for (const std::string& d : vemra::testing::csv_differences(sheet, csv)) {
        const std::string line = sheet.name + " " + d;
        // A listed difference names the cell, and its texts when they are given.
        const bool known = std::any_of(
            c.expected_differences.begin(), c.expected_differences.end(),
            [&](const std::string& e) { return line == e || line.starts_with(e + ":"); });
        if (!known)
          differences.push_back(line);
      }
    }
    EXPECT_TRUE(differences.empty()) << ::testing::PrintToString(differences);
  }
}

} // namespace
} // namespace vemra::render
