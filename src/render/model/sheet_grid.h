// The store the spreadsheet readers fill a Sheet with, cell by cell in any order: it grows the
// ragged rows on demand and charges every row and cell it creates to one budget shared by the
// whole workbook, so a file that claims millions of cells cannot make the preview huge.
#pragma once

#include <cstdint>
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
// Widths for columns first..last, never beyond the last kept column; missing columns before
// the range get the default width. A width that is not finite changes nothing.
void set_col_width(std::vector<float>& widths, std::uint64_t first, std::uint64_t last,
                   float width);
// Drops merged ranges whose first cell is not in a stored row or not in the kept columns.
void clip_merges(Sheet& sheet);

} // namespace vemra::render
