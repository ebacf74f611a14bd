// The store the spreadsheet readers fill a Sheet with, cell by cell in any order: it grows the
// ragged rows on demand and charges every row and cell it creates to one budget shared by the
// whole workbook, so a file that claims millions of cells cannot make the preview huge.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "render/model/document.h"

namespace vemra::render {

// Column widths are kept for the first columns only; the readers store no cell beyond them.
inline constexpr std::uint64_t kMaxSheetColumns = 100;
inline constexpr float kDefaultColumnWidth = 48.0f; // points

// Stores `cell` at (row, col) when the budget covers the rows and cells that must be created
// (1 each; overwriting costs nothing) and takes the cost off it. A refused cell changes nothing.
bool set_cell(Sheet& sheet, std::uint64_t row, std::uint64_t col, SheetCell cell,
              std::uint64_t& budget);

// A cell holds at most Excel's own limit of characters. Beside the cells, a workbook pays for the
// bytes of its cells' texts: one 16 MiB shared string named by 100,000 cells must not become
// 1.6 TB of page.
inline constexpr std::size_t kMaxCellTextChars = 32'767;
inline constexpr std::uint64_t kSheetTextBudget = 64ull << 20;

// What one workbook may still store, shared by every reader of spreadsheets.
struct SheetBudget {
  std::uint64_t cells = 0; // rows and cells still to create, started from the cell budget
  std::uint64_t text_bytes = kSheetTextBudget;
};

// The byte length of the first kMaxCellTextChars characters of UTF-8 `text` (all of it when
// shorter), never inside a character.
std::size_t capped_text_length(std::string_view text);
// Cuts `text` to kMaxCellTextChars characters.
void cap_cell_text(std::string& text);
// As above, with the text capped first and its bytes charged too; a cell that either total
// cannot pay for is refused and changes nothing. The reader ends the sheet with its note then.
bool set_cell(Sheet& sheet, std::uint64_t row, std::uint64_t col, SheetCell cell,
              SheetBudget& budget);
// Widths for columns first..last, never beyond the last kept column; missing columns before
// the range get the default width. A width that is not finite changes nothing.
void set_col_width(std::vector<float>& widths, std::uint64_t first, std::uint64_t last,
                   float width);
// Drops merged ranges whose first cell is not in a stored row or not in the kept columns.
void clip_merges(Sheet& sheet);

} // namespace vemra::render
