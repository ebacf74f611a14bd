// The committed .ods fixtures (tests/fixtures/ods, made by make_fixtures.py with LibreOffice and
// Gnumeric) read whole through the OpenDocument entry: golden model dumps (*.ods.dump) and pages.
// VEMRA_UPDATE_GOLDENS=1 rewrites the dumps; VEMRA_PAGES_DIR=<folder> also writes each page there.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <variant>

#include "formats/fixture.h"
#include "render/golden_fixtures.h"
#include "render/html/html.h"
#include "render/text/odf/odf_reader.h"
#include "render/sheets/sheet_csv.h"

namespace vemra::render {
namespace {

using vemra::testing::read_file;

TEST(OdsFixtures, GoldenDumpsAndPages) {
  const auto files = vemra::testing::fixture_files("ods", {".ods", ".ots"});
  EXPECT_GE(files.size(), 2u);
  for (const auto& path : files) {
    const std::string name = path.filename().string();
    SCOPED_TRACE(name);
    const auto doc = render_odf(vemra::testing::read_fixture("ods/" + name), RenderOptions{});
    ASSERT_TRUE(doc.has_value()) << doc.error().reason;
    ASSERT_TRUE(std::holds_alternative<Sheets>(doc->content));
    vemra::testing::expect_golden(vemra::testing::golden_of(path, ".dump"), dump_document(*doc));
    const std::string page = to_html(*doc, {});
    EXPECT_TRUE(page.starts_with("<!doctype html>"));
    vemra::testing::keep_page(name + ".html", page);
  }
}

// The spreadsheets made from the same source as the .xls fixtures show LibreOffice Calc's own
// texts (its CSV of the .xls, "as shown"), but for the values the file stores raw: an .ods cell
// without text shows its office:value as written.
TEST(OdsFixtures, CellTextsMatchLibreOffice) {
  const std::filesystem::path csv_dir = std::filesystem::path(VEMRA_FIXTURES_DIR) / "xls" / "csv";
  for (const char* name : {"cells.ods", "cells_gnumeric.ods"}) {
    SCOPED_TRACE(name);
    const auto doc = render_odf(vemra::testing::read_fixture(std::string("ods/") + name), {});
    ASSERT_TRUE(doc.has_value());
    const auto& sheets = std::get<Sheets>(doc->content);
    ASSERT_GE(sheets.size(), 2u);
    for (const Sheet& sheet : sheets) {
      if (sheet.name == "Hidden")
        continue;
      SCOPED_TRACE(sheet.name);
      const auto csv =
          vemra::testing::parse_csv(read_file(csv_dir / ("cells-" + sheet.name + ".csv")));
      const auto differences = vemra::testing::csv_differences(sheet, csv);
      EXPECT_TRUE(differences.empty()) << ::testing::PrintToString(differences);
    }
  }
}

} // namespace
} // namespace vemra::render
