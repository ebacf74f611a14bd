// Inside the .xls reader: the styles of one workbook resolved once, and the walk of one worksheet
// into a Sheet against the workbook's budget.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "formats/biff.h"
#include "render/model/sheet_grid.h"
#include "render/sheets/format/cell_style.h"
#include "render/sheets/format/number_format.h"

namespace vemra::render {

// What every sheet of one workbook shares while it is read.
struct XlsBookState {
  const formats::XlsWorkbook* book = nullptr;
  std::vector<CellStyle> styles; // one per XF record, in order
  SheetBudget budget;
  // Merged ranges still to keep in the whole workbook: one per cell the budget allows.
  std::uint64_t merges_left = 0;
  // Record bytes the sheet walks may still read together: the stream's length.
  std::uint64_t bytes_left = 0;
  PreparedFormats formats; // the codes of `styles`
};

// The workbook's XF entries as CellStyles, format codes shared.
std::vector<CellStyle> xls_styles(const formats::XlsWorkbook& book);

struct XlsSheetResult {
  Sheet sheet;
  bool budget_hit = false; // a cell was refused: the sheet gets its note
};

// The worksheet whose records start at `position`, named `name`.
XlsSheetResult read_xls_sheet(formats::Bytes stream, std::uint64_t position, std::string name,
                              XlsBookState& state);

} // namespace vemra::render
