// Ragged growth of a sheet's rows under the workbook's cell budget.
#include "render/model/sheet_grid.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace vemra::render {
namespace {

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

// How many entries must be appended to a list of `size` to hold `index`.
std::uint64_t growth(std::uint64_t index, std::uint64_t size) {
  return index >= size ? saturating_add(index - size, 1) : 0;
}

} // namespace

bool set_cell(Sheet& sheet, std::uint64_t row, std::uint64_t col, SheetCell cell,
              std::uint64_t& budget) {
  const std::uint64_t rows_held = sheet.rows.size();
  const std::uint64_t cells_held = row < rows_held ? sheet.rows[row].size() : 0;
  // Computed before anything grows: huge indices only make a huge cost, never a huge sheet.
  const std::uint64_t cost = saturating_add(growth(row, rows_held), growth(col, cells_held));
  // A saturated cost cannot be paid: the indices lie beyond any list.
  if (cost == UINT64_MAX || budget < cost) {
    return false;
  }
  budget -= cost;
  if (row >= rows_held) {
    sheet.rows.resize(row + 1);
  }
  auto& cells = sheet.rows[row];
  if (col >= cells.size()) {
    // A new row is most often as long as the one before it: room for that at once spares the
    // doublings of a row built cell by cell.
    if (cells.capacity() <= col && row > 0) {
      cells.reserve(std::max<std::uint64_t>(col + 1, sheet.rows[row - 1].size()));
    }
    cells.resize(col + 1);
  }
  cells[col] = std::move(cell);
  return true;
}

std::size_t capped_text_length(std::string_view text) {
  if (text.size() <= kMaxCellTextChars) {
    return text.size(); // fewer bytes than the cap means fewer characters too
  }
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Each byte that does not continue a character starts one.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      if (chars == kMaxCellTextChars) {
        return i;
      }
      ++chars;
    }
  }
  return text.size();
}

void cap_cell_text(std::string& text) {
  text.resize(capped_text_length(text));
}

bool set_cell(Sheet& sheet, std::uint64_t row, std::uint64_t col, SheetCell cell,
              SheetBudget& budget) {
  cap_cell_text(cell.text);
  const std::uint64_t bytes = cell.text.size();
  if (bytes > budget.text_bytes) {
    return false;
  }
  if (!set_cell(sheet, row, col, std::move(cell), budget.cells)) {
    return false;
  }
  budget.text_bytes -= bytes;
  return true;
}

void set_col_width(std::vector<float>& widths, std::uint64_t first, std::uint64_t last,
                   float width) {
  if (!std::isfinite(width)) {
    return;
  }
  const std::uint64_t end = std::min(last, kMaxSheetColumns - 1);
  if (first > end) {
    return;
  }
  if (widths.size() <= end) {
    widths.resize(end + 1, kDefaultColumnWidth);
  }
  for (std::uint64_t c = first; c <= end; ++c) {
    widths[c] = width;
  }
}

void clip_merges(Sheet& sheet) {
  const std::uint64_t rows_held = sheet.rows.size();
  std::erase_if(sheet.merges,
                [&](const Merge& m) { return m.row >= rows_held || m.col >= kMaxSheetColumns; });
}

} // namespace vemra::render
