// The committed fault files (tests/fixtures/xls/faults and ods/faults, made by
// xls/make_fault_files.py): each hostile workbook previews within the budgets, the columns kept
// and the sheet cap, with the note that says it was cut where that applies.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>

#include "formats/fixture.h"
#include "render/model/sheet_grid.h"
#include "render/render.h"
#include "render/sheets/ods/odf_calc.h"
#include "render/sheets/xls/xls_reader.h"

namespace vemra::render {
namespace {

struct Expect {
  bool noted = false;           // a note says the content was cut
  std::string first_text;       // the first stored cell's text, when given
  std::uint64_t total_cols = 0; // of the first sheet, when not 0
};

const std::map<std::string, Expect>& expectations() {
  static const std::map<std::string, Expect> table{
      {"xls/faults/shared_string_copies.xls", {true, std::string(kMaxCellTextChars, 'x'), 0}},
      {"xls/faults/sheets_at_one_position.xls", {false, "0", 0}},
      {"xls/faults/many_merges.xls", {false, "1", 0}},
      {"xls/faults/formats_times_xfs.xls", {false, "1.5", 0}},
      {"xls/faults/rich_strings.xls", {false, "rich", 0}},
      {"xls/faults/mulrk_at_65534.xls", {false, "", 65536}},
      // The character cap of a cell is silent, as in the other spreadsheet readers.
      {"ods/faults/spaces.ods", {false, std::string(kMaxCellTextChars, ' '), 0}},
      {"ods/faults/fillers_and_copies.ods", {true, "", 0}},
      {"ods/faults/wide_rows.ods", {true, "x", 2000}},
      {"ods/faults/wrapping_repeats.ods", {true, "", 0}},
      {"ods/faults/copies_past_the_budget.ods", {true, "", 0}},
      {"ods/faults/many_tables.ods", {true, "", 0}},
  };
  return table;
}

TEST(SheetFaultFiles, PreviewWithinTheLimits) {
  const std::filesystem::path root(VEMRA_FIXTURES_DIR);
  std::size_t checked = 0;
  for (const char* kind : {"xls", "ods"}) {
    for (const auto& entry : std::filesystem::directory_iterator(root / kind / "faults")) {
      const std::string name = std::string(kind) + "/faults/" + entry.path().filename().string();
      SCOPED_TRACE(name);
      const auto found = expectations().find(name);
      ASSERT_NE(found, expectations().end()) << "a fault file without expectations";
      const RenderOptions options;
      const auto doc = sniff_and_read(vemra::testing::read_fixture(name), kind, options);
      ASSERT_TRUE(doc.has_value()) << doc.error().reason;
      const auto& sheets = std::get<Sheets>(doc->content);
      ASSERT_FALSE(sheets.empty());
      EXPECT_LE(sheets.size(), std::max(kMaxXlsSheets, kOdsMaxSheets));
      std::uint64_t slots = 0, bytes = 0;
      std::string first_text;
      bool first = true;
      for (const Sheet& sheet : sheets) {
        slots += sheet.rows.size();
        EXPECT_LE(sheet.col_widths.size(), kMaxSheetColumns);
        for (const auto& row : sheet.rows) {
          slots += row.size();
          EXPECT_LE(row.size(), kMaxSheetColumns);
          for (const SheetCell& cell : row) {
            bytes += cell.text.size();
            if (first && !cell.text.empty()) {
              first_text = cell.text;
              first = false;
            }
          }
        }
      }
      EXPECT_LE(slots, options.cell_budget);
      EXPECT_LE(bytes, kSheetTextBudget);
      EXPECT_EQ(!doc->notes.empty(), found->second.noted);
      EXPECT_EQ(first_text, found->second.first_text);
      if (found->second.total_cols != 0) {
        EXPECT_EQ(sheets[0].total_cols, found->second.total_cols);
      }
      ++checked;
    }
  }
  EXPECT_EQ(checked, expectations().size());
}

} // namespace
} // namespace vemra::render
