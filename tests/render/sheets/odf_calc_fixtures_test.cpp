// The committed .ods fixtures (tests/fixtures/ods, made by make_fixtures.py with LibreOffice and
// Gnumeric) read whole through the OpenDocument entry: golden model dumps (*.ods.dump) and pages.
// VEMRA_UPDATE_GOLDENS=1 rewrites the dumps; VEMRA_PAGES_DIR=<folder> also writes each page there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "formats/fixture.h"
#include "render/html/html.h"
#include "render/text/odf_reader.h"
#include "sheet_csv.h"

namespace vemra::render {
namespace {

using vemra::testing::read_file;
using vemra::testing::write_file;

TEST(OdsFixtures, GoldenDumpsAndPages) {
  const std::filesystem::path dir = std::filesystem::path(VEMRA_FIXTURES_DIR) / "ods";
  const char* update = std::getenv("VEMRA_UPDATE_GOLDENS");
  const char* pages = std::getenv("VEMRA_PAGES_DIR");
  std::size_t checked = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const auto extension = entry.path().extension();
    if (extension != ".ods" && extension != ".ots")
      continue;
    const std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    const auto bytes = vemra::testing::read_fixture("ods/" + name);
    const auto doc = render_odf(bytes, RenderOptions{});
    ASSERT_TRUE(doc.has_value()) << doc.error().reason;
    ASSERT_TRUE(std::holds_alternative<Sheets>(doc->content));
    const std::string dump = dump_document(*doc);
    auto golden = entry.path();
    golden += ".dump";
    if (update)
      write_file(golden, dump);
    EXPECT_EQ(dump, read_file(golden));
    const std::string page = to_html(*doc, {});
    EXPECT_TRUE(page.starts_with("<!doctype html>"));
    if (pages)
      write_file(std::filesystem::path(pages) / (name + ".html"), page);
    ++checked;
  }
  EXPECT_GE(checked, 2u);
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
