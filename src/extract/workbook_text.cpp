// Workbook text shared by the two formats: values, rows and sheets.
#include "extract/workbook_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "base/deadline.h"

namespace vemra::extract {

std::string number_text(double value) {
  if (std::isnan(value))
    return "NaN";
  if (std::isinf(value))
    return value < 0 ? "-inf" : "inf";
  // Fixed notation without a precision is the shortest form that reads back in fixed notation.
  char buffer[400];
  auto [end, error] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  if (error != std::errc())
    return "NaN";
  return std::string(buffer, end);
}

std::optional<std::string> cell_value_text(const CellValue& value) {
  struct Visitor {
    std::optional<std::string> operator()(const CellEmpty&) const { return std::nullopt; }
    std::optional<std::string> operator()(const CellError&) const { return std::nullopt; }
    std::optional<std::string> operator()(std::int64_t v) const { return std::to_string(v); }
    std::optional<std::string> operator()(double v) const { return number_text(v); }
    std::optional<std::string> operator()(const CellText& v) const { return v.text(); }
    std::optional<std::string> operator()(bool v) const {
      return std::string(v ? "true" : "false");
    }
  };
  return std::visit(Visitor{}, value);
}

std::vector<std::string> row_cells_text(const std::vector<CellValue>& row) {
  std::vector<std::string> texts;
  for (const CellValue& value : row) {
    if (auto text = cell_value_text(value))
      texts.push_back(std::move(*text));
  }
  return texts;
}

void append_sheet_text(std::vector<SheetCell>& cells, TextSink& out) {
  auto before = [](const SheetCell& a, const SheetCell& b) {
    return a.row != b.row ? a.row < b.row : a.col < b.col;
  };
  // Workbooks store their cells row by row, so the sort (and its buffer as large as the cells)
  // is mostly not needed.
  if (!std::is_sorted(cells.begin(), cells.end(), before))
    std::stable_sort(cells.begin(), cells.end(), before);
  DeadlinePoll deadline;
  bool row_open = false;
  std::uint64_t row = 0;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (out.done() || deadline.passed())
      break;
    // A later cell at the same position replaces this one.
    if (i + 1 < cells.size() && cells[i + 1].row == cells[i].row &&
        cells[i + 1].col == cells[i].col) {
      continue;
    }
    auto text = cell_value_text(cells[i].value);
    if (!text)
      continue;
    if (row_open && cells[i].row != row) {
      out.append("\n");
      row_open = false;
    }
    if (row_open)
      out.append("\t");
    out.append(*text);
    row_open = true;
    row = cells[i].row;
  }
  if (row_open)
    out.append("\n");
  out.append("\n");
}

} // namespace vemra::extract
