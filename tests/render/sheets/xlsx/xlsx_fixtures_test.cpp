// The committed .xlsx fixtures (tests/fixtures/xlsx, made by make_fixtures.py: LibreOffice Calc
// conversions of flat spreadsheets, and workbooks of gnumeric, XlsxWriter and openpyxl) read
// whole: their golden model dumps (*.xlsx.dump) and preview pages (*.xlsx.html), and every cell's
// text against the csv Calc wrote for each sheet. VEMRA_UPDATE_GOLDENS=1 rewrites the goldens;
// VEMRA_PAGES_DIR=<folder> also writes each page there.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "formats/fixture.h"
#include "render/golden_fixtures.h"
#include "render/html/html.h"
#include "render/render.h"
#include "render/sheets/xlsx/xlsx_reader.h"
#include "render/sheets/sheet_csv.h"

namespace vemra::render {
namespace {

using vemra::testing::read_file;

const std::filesystem::path kDir = std::filesystem::path(VEMRA_FIXTURES_DIR) / "xlsx";

TEST(XlsxFixtures, GoldenDumpsAndPages) {
  const auto files = vemra::testing::fixture_files("xlsx", {".xlsx"});
  EXPECT_GE(files.size(), 6u);
  for (const auto& path : files) {
    const std::string name = path.filename().string();
    SCOPED_TRACE(name);
    const auto doc = render_xlsx(vemra::testing::read_fixture("xlsx/" + name), RenderOptions{});
    ASSERT_TRUE(doc.has_value()) << doc.error().reason;
    const std::string page = to_html(*doc, {});
    vemra::testing::expect_golden(vemra::testing::golden_of(path, ".dump"), dump_document(*doc));
    vemra::testing::expect_golden(vemra::testing::golden_of(path, ".html"), page);
    vemra::testing::keep_page(name + ".html", page);
  }
}

TEST(XlsxFixtures, TheFileReaderShowsWorkbooks) {
  // The whole path a preview takes: the file read, sniffed as a workbook and read as one.
  const auto doc = render_file(kDir / "looks.xlsx", RenderOptions{});
  ASSERT_TRUE(doc.has_value());
  const auto* sheets = std::get_if<Sheets>(&doc->content);
  ASSERT_NE(sheets, nullptr);
  ASSERT_EQ(sheets->size(), 1u);
  EXPECT_EQ(sheets->at(0).name, "Looks");
}

// Where this reader's text differs from what Calc shows, and why.
struct KnownDifference {
  std::string_view sheet; // "<book>-<sheet>"
  std::string_view cell;  // A1 reference
  std::string_view ours;
  std::string_view calc;
};

// The number formats show no fractions and no elapsed-time totals (General, and the hour of the
// day, instead).
const std::vector<KnownDifference> kKnownDifferences = {
    {"values-Values", "B19", "1.25", "1 1/4"},
    {"values-Values", "C19", "6:15", "30:15"},
};

std::string cell_name(std::size_t row, std::size_t col) {
  std::string letters;
  for (std::size_t c = col + 1; c > 0; c = (c - 1) / 26)
    letters.insert(letters.begin(), static_cast<char>('A' + (c - 1) % 26));
  return letters + std::to_string(row + 1);
}

TEST(XlsxFixtures, CellTextsMatchCalcsCsv) {
  std::size_t sheets = 0;
  std::set<std::tuple<std::string, std::string>> used;
  for (const auto& entry : std::filesystem::directory_iterator(kDir / "csv")) {
    const std::string file = entry.path().stem().string(); // book-Sheet
    SCOPED_TRACE(file);
    const std::string book = file.substr(0, file.find('-'));
    const std::string sheet_name = file.substr(file.find('-') + 1);
    const auto doc =
        render_xlsx(vemra::testing::read_fixture("xlsx/" + book + ".xlsx"), RenderOptions{});
    ASSERT_TRUE(doc.has_value());
    const Sheet* sheet = nullptr;
    for (const Sheet& s : std::get<Sheets>(doc->content)) {
      if (s.name == sheet_name)
        sheet = &s;
    }
    if (sheet_name == "Hidden") {
      EXPECT_EQ(sheet, nullptr); // hidden sheets are not shown
      continue;
    }
    ASSERT_NE(sheet, nullptr);
    const auto calc = vemra::testing::parse_csv(read_file(entry.path()));
    std::size_t rows = std::max(calc.size(), sheet->rows.size());
    for (std::size_t r = 0; r < rows; ++r) {
      const std::size_t calc_cols = r < calc.size() ? calc[r].size() : 0;
      const std::size_t our_cols = r < sheet->rows.size() ? sheet->rows[r].size() : 0;
      for (std::size_t c = 0; c < std::max(calc_cols, our_cols); ++c) {
        const std::string theirs = c < calc_cols ? calc[r][c] : "";
        const std::string ours = c < our_cols ? sheet->rows[r][c].text : "";
        if (ours == theirs)
          continue;
        const std::string name = cell_name(r, c);
        bool known = false;
        for (const auto& k : kKnownDifferences) {
          if (k.sheet == file && k.cell == name && k.ours == ours && k.calc == theirs) {
            known = true;
            used.insert({file, name});
          }
        }
        EXPECT_TRUE(known) << name << ": ours \"" << ours << "\", Calc's \"" << theirs << "\"";
      }
    }
    ++sheets;
  }
  EXPECT_GE(sheets, 4u);
  EXPECT_EQ(used.size(), kKnownDifferences.size()) << "a listed difference no longer occurs";
}

} // namespace
} // namespace vemra::render
