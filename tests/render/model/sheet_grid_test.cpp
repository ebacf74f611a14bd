// The sheet store's cell budget, column widths and merge clipping.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "render/model/sheet_grid.h"

namespace vemra::render {
namespace {

SheetCell text_cell(const char* text) {
  SheetCell cell;
  cell.text = text;
  return cell;
}

// The price of a cell is one unit for each row and one for each cell that has to be created, gaps
// included. A refused cell must cost nothing and create nothing.
TEST(SheetGrid, CostsRowsAndCellsCreated) {
  struct Case {
    const char* name;
    std::uint64_t row, col, budget_before;
    bool stored;
    std::uint64_t budget_after;
  };
  // Row 2, column 3 of an empty sheet needs 3 rows and 4 cells, so 100000 falls to 99993. Column 9
  // needs 1 + 10 = 11 and is refused with 5 left. The huge indexes would wrap if added carelessly:
  // UINT64_MAX + 1 is 0, which would look free.
  const Case cases[] = {
      {"first cell", 0, 0, 100000, true, 99998},
      {"gap of rows and cells", 2, 3, 100000, true, 99993},
      {"too far right", 0, 9, 5, false, 5},
      {"exactly affordable", 0, 3, 5, true, 0},
      {"huge row", UINT64_MAX, 0, UINT64_MAX, false, UINT64_MAX},
      {"huge column", 0, UINT64_MAX - 1, 1000, false, 1000},
  };
  for (const auto& c : cases) {
    Sheet sheet;
    std::uint64_t budget = c.budget_before;
    EXPECT_EQ(set_cell(sheet, c.row, c.col, text_cell("x"), budget), c.stored) << c.name;
    EXPECT_EQ(budget, c.budget_after) << c.name;
    EXPECT_EQ(sheet.rows.empty(), !c.stored) << c.name;
  }
}

// Only the row being written is filled up to its column. Skipped rows stay empty, so code that
// reads the grid must check each row's own length.
TEST(SheetGrid, GapsHoldDefaultCellsAndRaggedRows) {
  Sheet sheet;
  std::uint64_t budget = 100000;
  ASSERT_TRUE(set_cell(sheet, 2, 3, text_cell("x"), budget));
  ASSERT_EQ(sheet.rows.size(), 3u);
  EXPECT_TRUE(sheet.rows[0].empty());
  EXPECT_TRUE(sheet.rows[1].empty());
  ASSERT_EQ(sheet.rows[2].size(), 4u);
  EXPECT_EQ(sheet.rows[2][0].text, "");
  EXPECT_FALSE(sheet.rows[2][0].fill.has_value());
  EXPECT_EQ(sheet.rows[2][0].align, Align::Left);
  EXPECT_EQ(sheet.rows[2][3].text, "x");
}

TEST(SheetGrid, OverwriteIsFreeAndRefusalLeavesTheRest) {
  Sheet sheet;
  // Exactly one row and four cells, the price of column 3 in a new row.
  std::uint64_t budget = 5;
  EXPECT_FALSE(set_cell(sheet, 0, 9, text_cell("far"), budget));
  EXPECT_TRUE(sheet.rows.empty());
  ASSERT_TRUE(set_cell(sheet, 0, 3, text_cell("a"), budget));
  EXPECT_EQ(budget, 0u);
  // The budget is now 0, but this cell exists already. Column 1 in the next call was created as a
  // gap on the way to column 3, so it is paid for too. Row 1 would need 2 more units and is
  // refused.
  EXPECT_TRUE(set_cell(sheet, 0, 3, text_cell("b"), budget));
  EXPECT_TRUE(set_cell(sheet, 0, 1, text_cell("c"), budget));
  EXPECT_FALSE(set_cell(sheet, 1, 0, text_cell("d"), budget));
  EXPECT_EQ(sheet.rows[0][3].text, "b");
  EXPECT_EQ(sheet.rows[0][1].text, "c");
  EXPECT_EQ(sheet.rows.size(), 1u);
}

TEST(SheetGrid, ColumnWidthsStopAtTheLastKeptColumn) {
  std::vector<float> widths;
  // The range is cut at index 99, the last kept column. Columns 0 to 94, which had no width yet,
  // are filled with 48.
  set_col_width(widths, 95, 120, 30);
  ASSERT_EQ(widths.size(), 100u);
  EXPECT_EQ(widths[94], 48.0f);
  EXPECT_EQ(widths[95], 30.0f);
  EXPECT_EQ(widths[99], 30.0f);

  std::vector<float> unchanged = {10, 20};
  // Four inputs that must change nothing: a start past the last kept column, an infinite width,
  // NaN, and a range whose end lies before its start.
  set_col_width(unchanged, 120, 130, 30);
  set_col_width(unchanged, 0, 1, std::numeric_limits<float>::infinity());
  set_col_width(unchanged, 0, 1, std::nanf(""));
  set_col_width(unchanged, 1, 0, 30);
  EXPECT_EQ(unchanged, (std::vector<float>{10, 20}));
  // A range end at the type's maximum must be cut before it is used as a size or a loop bound.
  set_col_width(unchanged, 0, UINT64_MAX, 5);
  EXPECT_EQ(unchanged.size(), 100u);
}

TEST(SheetGrid, ClipMergesKeepsShownFirstCells) {
  Sheet sheet;
  sheet.rows.resize(10);
  // A merge is judged by its first cell alone. Row 9 and column 99 are the last ones kept, so the
  // first entry stays, and its 50 columns are not trimmed. The next two start one row or one
  // column too far. The last stays although its row plus its span would overflow.
  sheet.merges = {{9, 99, 1, 50}, {10, 0, 2, 2}, {0, 100, 2, 2}, {3, 4, UINT64_MAX, UINT64_MAX}};
  clip_merges(sheet);
  ASSERT_EQ(sheet.merges.size(), 2u);
  EXPECT_EQ(sheet.merges[0].row, 9u);
  EXPECT_EQ(sheet.merges[0].cols, 50u);
  EXPECT_EQ(sheet.merges[1].row, 3u);
}

TEST(SheetGrid, CellTextIsCappedAtExcelsLimitOnCharacterBoundaries) {
  const std::string euro = "\xE2\x82\xAC"; // three bytes, one character
  struct Case {
    const char* name;
    std::string text;
    std::size_t length;
  };
  std::string euros;
  for (std::size_t i = 0; i < kMaxCellTextChars + 5; ++i)
    euros += euro;
  // Lengths are in bytes while the cap counts characters. The euro text may therefore keep three
  // bytes per character, and 20,000 euros pass whole at 60,000 bytes.
  const Case cases[] = {
      {"short", "abc", 3},
      {"exactly the cap", std::string(kMaxCellTextChars, 'x'), kMaxCellTextChars},
      {"one past the cap", std::string(kMaxCellTextChars + 1, 'x'), kMaxCellTextChars},
      {"multi-byte characters", euros, kMaxCellTextChars * 3},
      {"under the cap in characters, over it in bytes", euros.substr(0, 3 * 20000), 3 * 20000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(capped_text_length(c.text), c.length);
    std::string cut = c.text;
    cap_cell_text(cut);
    EXPECT_EQ(cut.size(), c.length);
  }
}

TEST(SheetGrid, BudgetChargesCellsAndTextBytes) {
  Sheet sheet;
  // Ten units for rows and cells, and eight bytes of text.
  SheetBudget budget{10, 8};
  SheetCell cell;
  cell.text = "hello";
  EXPECT_TRUE(set_cell(sheet, 0, 1, cell, budget)); // a row and two cells
  EXPECT_EQ(budget.cells, 7u);
  EXPECT_EQ(budget.text_bytes, 3u);
  // The text total refuses a cell the cell count could pay for, and changes nothing.
  EXPECT_FALSE(set_cell(sheet, 0, 0, cell, budget));
  EXPECT_EQ(budget.cells, 7u);
  EXPECT_EQ(budget.text_bytes, 3u);
  // This cell was made as a gap by the first call, so it costs no units, but its 5 bytes exceed
  // the 3 left.
  EXPECT_EQ(sheet.rows[0][0].text, "");
  // The cell count refuses one the text total could pay for, and charges no text.
  cell.text = "ab";
  // Rows 1 to 20 and one cell make 21 units, with only 7 left.
  EXPECT_FALSE(set_cell(sheet, 20, 0, cell, budget));
  EXPECT_EQ(budget.text_bytes, 3u);
  EXPECT_EQ(sheet.rows.size(), 1u);
  EXPECT_TRUE(set_cell(sheet, 0, 0, cell, budget));
  EXPECT_EQ(budget.text_bytes, 1u);
  EXPECT_EQ(budget.cells, 7u);
}

TEST(SheetGrid, OneLongTextNamedByManyCellsStaysWithinTheTextBudget) {
  // 100,000 cells of one long text: capped and charged, the workbook stops at the text budget.
  Sheet sheet;
  // The text total is left at its default, which the count below expects to be `kSheetTextBudget`.
  // Each row here costs 2 units, so the cell count alone would allow 50,000 rows.
  SheetBudget budget{100000};
  SheetCell cell;
  cell.text = std::string(kMaxCellTextChars + 100, 'x');
  std::uint64_t stored = 0;
  for (std::uint64_t row = 0; row < 100000; ++row) {
    if (!set_cell(sheet, row, 0, cell, budget))
      break;
    ++stored;
  }
  // The division rounds down because a text that no longer fits is refused whole. What remains is
  // less than one capped text, as the last check shows.
  EXPECT_EQ(stored, kSheetTextBudget / kMaxCellTextChars);
  EXPECT_EQ(sheet.rows[0][0].text.size(), kMaxCellTextChars);
  EXPECT_LT(budget.text_bytes, kMaxCellTextChars);
}

} // namespace
} // namespace vemra::render
