// One sheet as a grid: its name, a header row of column letters that stays at the top, a column
// of row numbers, the cells with their formatting and merged ranges, and a caption when only the
// first part of a long sheet was kept.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <vector>

#include "base/fresh_pages.h"
#include "render/html/html.h"
#include "render/html/writers.h"
#include "render/model/sheet_grid.h"

namespace vemra::render::html {
namespace {

// Bytes of markup for the page's first guess at a grid's size: a row's own, an empty slot's
// "<td></td>", and what a cell with a value adds (most cells carry a short style).
constexpr std::size_t kMarkupPerRow = 32;
constexpr std::size_t kMarkupPerSlot = 9;
constexpr std::size_t kMarkupPerCell = 24;

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

void append_decimal(std::string& out, std::uint64_t value) {
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, static_cast<std::size_t>(result.ptr - buffer));
}

// The row-number column of a sheet laid out with its widths: room for the digits of the last
// row number at the grid's 10 pt text, and for the header cells' padding and border.
constexpr float kRowNumberDigitPt = 7;
constexpr float kRowNumberPaddingPt = 12;

// One merged range as the grid shows it, cut to the shown cells and to the cells no earlier
// range took. `wide` and `tall` keep whether the range itself was, so a range cut to the grid's
// edge still writes its span as it always did.
struct ShownSpan {
  std::uint64_t row = 0;
  std::uint64_t col = 0;
  std::uint64_t rows = 1;
  std::uint64_t cols = 1;
  bool wide = false;
  bool tall = false;
};

struct ShownSpans {
  std::vector<ShownSpan> spans;    // by first cell, row then column
  std::vector<std::uint8_t> cells; // 1 where a shown span lies, row by row
  std::size_t columns = 0;

  bool taken(std::size_t r, std::size_t c) const {
    return !cells.empty() && cells[r * columns + c] != 0;
  }
};

// The spans a grid can show: an HTML table cannot overlap two spans, so in list order each
// merge keeps the cells no earlier one took, the first merge covering a cell winning it. A merge
// whose first cell is taken is left out; one that runs into taken cells is cut to the rectangle
// from its first cell that stays clear (first along its row, then down). Every row then has each
// column as a cell, a span or covered by exactly one span. Each merge costs the cells it takes
// and at most one row of the grid more, so hostile files with many large overlapping merges
// cost no more than the grid itself.
ShownSpans shown_spans(const std::vector<Merge>& merges, std::uint64_t rows_held,
                       std::size_t columns) {
  ShownSpans shown;
  shown.columns = columns;
  if (merges.empty() || rows_held == 0 || columns == 0)
    return shown;
  shown.cells.assign(rows_held * columns, 0);
  const auto at = [&](std::uint64_t r, std::uint64_t c) -> std::uint8_t& {
    return shown.cells[r * columns + c];
  };
  for (const Merge& merge : merges) {
    // A range of one cell is that cell.
    if (merge.rows < 2 && merge.cols < 2)
      continue;
    std::uint64_t row_end = std::min(rows_held, saturating_add(merge.row, merge.rows));
    std::uint64_t col_end = std::min<std::uint64_t>(columns, saturating_add(merge.col, merge.cols));
    if (merge.row >= row_end || merge.col >= col_end || at(merge.row, merge.col) != 0)
      continue;
    std::uint64_t c = merge.col + 1;
    while (c < col_end && at(merge.row, c) == 0)
      ++c;
    col_end = c;
    std::uint64_t r = merge.row + 1;
    for (; r < row_end; ++r) {
      bool clear = true;
      for (c = merge.col; c < col_end && clear; ++c)
        clear = at(r, c) == 0;
      if (!clear)
        break;
    }
    row_end = r;
    for (r = merge.row; r < row_end; ++r)
      std::fill(&at(r, merge.col), &at(r, merge.col) + (col_end - merge.col), 1);
    shown.spans.push_back({merge.row, merge.col, row_end - merge.row, col_end - merge.col,
                           merge.cols >= 2, merge.rows >= 2});
  }
  std::sort(shown.spans.begin(), shown.spans.end(), [](const ShownSpan& a, const ShownSpan& b) {
    return a.row != b.row ? a.row < b.row : a.col < b.col;
  });
  return shown;
}

// The table's start and its columns. A sheet that gives column widths is laid out with them: a
// fixed layout as wide as its columns and the row-number column, so that a sheet wider than the
// view scrolls sideways instead of the browser squeezing its columns toward their content.
// Columns past the given widths are as wide as the grid's default column. A sheet without
// widths keeps the browser's own layout, its columns as wide as their content.
void write_columns(std::string& out, const Sheet& sheet, std::size_t columns,
                   std::uint64_t rows_held) {
  if (sheet.col_widths.empty()) {
    out += "<table class=\"s\"><colgroup><col>";
    for (std::size_t c = 0; c < columns; ++c)
      out += "<col>";
    return;
  }
  std::size_t digits = 1;
  for (std::uint64_t last = rows_held; last >= 10; last /= 10)
    ++digits;
  const float row_numbers = static_cast<float>(digits) * kRowNumberDigitPt + kRowNumberPaddingPt;
  double total = row_numbers;
  for (std::size_t c = 0; c < columns; ++c) {
    const float width = c < sheet.col_widths.size() ? sheet.col_widths[c] : kDefaultColumnWidth;
    total += std::max(width, 0.0f);
  }
  out += "<table class=\"s f\" style=\"width:";
  append_css_number(out, static_cast<float>(total));
  out += "pt\"><colgroup><col style=\"width:";
  append_css_number(out, row_numbers);
  out += "pt\">";
  for (std::size_t c = 0; c < columns; ++c) {
    out += "<col style=\"width:";
    append_css_number(out, c < sheet.col_widths.size() ? sheet.col_widths[c] : kDefaultColumnWidth);
    out += "pt\">";
  }
}

// The columns a sheet draws: up to the last one that holds a cell, and on a sheet laid out with
// its widths up to the last one a merge reaches too. Width records past them make no columns:
// LibreOffice gives one to every column of a sheet.
std::size_t used_columns(const Sheet& sheet) {
  std::size_t columns = 0;
  for (const auto& row : sheet.rows)
    columns = std::max(columns, row.size());
  if (sheet.col_widths.empty())
    return columns;
  for (const Merge& merge : sheet.merges) {
    if (merge.row < sheet.rows.size() && merge.col < kMaxSheetColumns)
      columns = std::max<std::size_t>(
          columns,
          std::min<std::uint64_t>(kMaxSheetColumns, saturating_add(merge.col, merge.cols)));
  }
  return columns;
}

// Whether a line may break inside `text`. Letters, digits and the signs of numbers ("1,234.50",
// "12.5%", "$40", "(7)") hold no break between them, so most numbers need nothing to stay on one
// line; a space, a hyphen, a slash or any other character may give one.
bool may_break(std::string_view text) {
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    const bool held = (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') ||
                      c == '.' || c == ',' || c == ':' || c == '%' || c == '+' || c == '$' ||
                      c == '#' || c == '(' || c == ')' || c == '\'';
    if (!held)
      return true;
  }
  return false;
}

// Whether the cell after a stored one, `next` columns on, is an empty one that the stored
// cell's text may run on into. A column past the grid's last, or one a merge takes, is not.
bool empty_beside(const std::vector<SheetCell>& row, const ShownSpans& shown, std::size_t r,
                  std::size_t next, std::size_t columns) {
  if (next >= columns || shown.taken(r, next))
    return false;
  return next >= row.size() || row[next].text.empty();
}

} // namespace

std::string column_letters(std::size_t index) {
  std::string letters;
  while (true) {
    letters += static_cast<char>('A' + index % 26);
    if (index < 26) {
      break;
    }
    index = index / 26 - 1;
  }
  std::reverse(letters.begin(), letters.end());
  return letters;
}

std::string group_thousands(std::uint64_t value) {
  const std::string digits = std::to_string(value);
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) {
      grouped += ',';
    }
    grouped += digits[i];
  }
  return grouped;
}

void write_sheet(std::string& out, const Sheet& sheet, const PreparedTerms& terms) {
  const std::size_t columns = used_columns(sheet);
  // A grid laid out with its widths keeps each cell within its column (the style sheet's rules
  // for "table.f"): text wider than its column is cut at the cell's edge unless the cell beside
  // it is empty ("o", it then runs on), and a number, date or time that could wrap is held on
  // one line ("n").
  const bool fixed = !sheet.col_widths.empty();
  const std::uint64_t rows_held = sheet.rows.size();
  const ShownSpans shown = shown_spans(sheet.merges, rows_held, columns);
  // The page's room for the grid at once: a sheet of a hundred thousand cells is megabytes,
  // which doubling would copy and fault in again at every step.
  std::size_t guess = sheet.rows.size() * (kMarkupPerRow + columns * kMarkupPerSlot);
  for (const auto& row : sheet.rows) {
    for (const SheetCell& cell : row) {
      guess += cell.text.size() + kMarkupPerCell;
    }
  }
  if (out.capacity() - out.size() < guess) {
    // An eighth more than the guess, untouched until used: the page's end, or a guess a little
    // short, would otherwise double the whole page once more.
    out.reserve(out.size() + guess + guess / 8);
    prepare_fresh_pages(out.data() + out.size(), guess);
  }
  out += "<div class=\"sheet\"><h2>";
  append_escaped(out, sheet.name);
  out += "</h2>";
  write_columns(out, sheet, columns, rows_held);
  out += "</colgroup><tr><th class=\"r\"></th>";
  for (std::size_t c = 0; c < columns; ++c) {
    out += "<th>" + column_letters(c) + "</th>";
  }
  out += "</tr>";
  auto next_span = shown.spans.begin();
  for (std::size_t r = 0; r < sheet.rows.size(); ++r) {
    const auto& row = sheet.rows[r];
    out += "<tr><th class=\"r\">";
    append_decimal(out, r + 1);
    out += "</th>";
    for (std::size_t c = 0; c < columns; ++c) {
      const bool first_cell =
          next_span != shown.spans.end() && next_span->row == r && next_span->col == c;
      if (!first_cell && shown.taken(r, c)) {
        continue;
      }
      out += "<td";
      std::size_t span_cols = 1;
      // A merge may start past the end of its row: its empty first cell still carries the
      // spans, or the covered cells of the following rows would shift left.
      if (first_cell) {
        span_cols = next_span->cols;
        if (next_span->wide) {
          out += " colspan=\"";
          append_decimal(out, next_span->cols);
          out += '"';
        }
        if (next_span->tall) {
          out += " rowspan=\"";
          append_decimal(out, next_span->rows);
          out += '"';
        }
        ++next_span;
      }
      if (c >= row.size()) {
        out += "></td>";
        continue;
      }
      const SheetCell& cell = row[c];
      if (fixed && !cell.text.empty()) {
        const bool runs_on = empty_beside(row, shown, r, c + span_cols, columns);
        const bool held = cell.numeric && may_break(cell.text);
        if (runs_on || held) {
          out += runs_on ? (held ? " class=\"o n\"" : " class=\"o\"") : " class=\"n\"";
        }
      }
      // The style attribute written in place: a temporary string per cell costs more than the
      // cell's own text on a sheet of a hundred thousand.
      const bool styled = cell.bold || cell.italic || cell.color || cell.fill ||
                          cell.align == Align::Center || cell.align == Align::Right ||
                          cell.align == Align::Justify;
      if (styled) {
        out += " style=\"";
        if (cell.bold) {
          out += "font-weight:bold;";
        }
        if (cell.italic) {
          out += "font-style:italic;";
        }
        if (cell.color) {
          out += "color:";
          append_color(out, *cell.color);
          out += ';';
        }
        if (cell.fill) {
          out += "background:";
          append_color(out, *cell.fill);
          out += ';';
        }
        if (cell.align == Align::Center) {
          out += "text-align:center;";
        } else if (cell.align == Align::Right) {
          out += "text-align:right;";
        } else if (cell.align == Align::Justify) {
          out += "text-align:justify;";
        }
        out += '"';
      }
      out += '>';
      write_text_marked(out, cell.text, terms);
      out += "</td>";
    }
    out += "</tr>";
  }
  out += "</table>";
  if (rows_held < sheet.total_rows) {
    out += "<div class=\"cap\">Showing the first " + group_thousands(rows_held) + " of " +
           group_thousands(sheet.total_rows) + " rows</div>";
  }
  out += "</div>";
}

} // namespace vemra::render::html
