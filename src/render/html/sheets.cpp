// One sheet as a grid: its name, a header row of column letters that stays at the top, a column
// of row numbers, the cells with their formatting and merged ranges, and a caption when only the
// first part of a long sheet was kept.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <map>
#include <vector>

#include "base/fresh_pages.h"
#include "render/html/html.h"
#include "render/html/writers.h"

namespace vemra::render::html {
namespace {

// Column widths count towards the column count only this far.
constexpr std::size_t kMaxWidthColumns = 100;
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
  std::size_t columns = std::min(sheet.col_widths.size(), kMaxWidthColumns);
  for (const auto& row : sheet.rows) {
    columns = std::max(columns, row.size());
  }
  const std::uint64_t rows_held = sheet.rows.size();
  // Covered cells by a two-dimensional difference table: each merge adds its clipped range in
  // constant time, so hostile files with many large overlapping merges cost no more than the
  // grid itself. A merge's own first cell is taken off again (it may still be covered by
  // another merge).
  std::map<std::pair<std::uint64_t, std::uint64_t>, const Merge*> spans;
  const std::size_t stride = columns + 1;
  std::vector<std::int32_t> cover;
  if (!sheet.merges.empty() && rows_held > 0 && columns > 0) {
    cover.assign((sheet.rows.size() + 1) * stride, 0);
  }
  std::map<std::pair<std::uint64_t, std::uint64_t>, std::int32_t> first_cells;
  for (const Merge& merge : sheet.merges) {
    spans[{merge.row, merge.col}] = &merge;
    const std::uint64_t row_end = std::min(rows_held, saturating_add(merge.row, merge.rows));
    const std::uint64_t col_end =
        std::min<std::uint64_t>(columns, saturating_add(merge.col, merge.cols));
    if (cover.empty() || merge.row >= row_end || merge.col >= col_end) {
      continue;
    }
    cover[merge.row * stride + merge.col] += 1;
    cover[merge.row * stride + col_end] -= 1;
    cover[row_end * stride + merge.col] -= 1;
    cover[row_end * stride + col_end] += 1;
    first_cells[{merge.row, merge.col}] += 1;
  }
  for (std::size_t r = 0; r < sheet.rows.size() && !cover.empty(); ++r) {
    for (std::size_t c = 0; c < columns; ++c) {
      std::int32_t& v = cover[r * stride + c];
      if (r > 0) {
        v += cover[(r - 1) * stride + c];
      }
      if (c > 0) {
        v += cover[r * stride + c - 1];
      }
      if (r > 0 && c > 0) {
        v -= cover[(r - 1) * stride + c - 1];
      }
    }
  }
  // Prefix sums are kept raw for the recurrence above; a cell is covered when more merges cover
  // it than start there.
  auto is_covered = [&](std::size_t r, std::size_t c) {
    if (cover.empty() || cover[r * stride + c] == 0) {
      return false;
    }
    const auto first = first_cells.find({r, c});
    return cover[r * stride + c] > (first == first_cells.end() ? 0 : first->second);
  };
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
  out += "</h2><table class=\"s\"><colgroup><col>";
  for (std::size_t c = 0; c < columns; ++c) {
    if (c < sheet.col_widths.size()) {
      out += "<col style=\"width:" + css_number(sheet.col_widths[c]) + "pt\">";
    } else {
      out += "<col>";
    }
  }
  out += "</colgroup><tr><th class=\"r\"></th>";
  for (std::size_t c = 0; c < columns; ++c) {
    out += "<th>" + column_letters(c) + "</th>";
  }
  out += "</tr>";
  for (std::size_t r = 0; r < sheet.rows.size(); ++r) {
    const auto& row = sheet.rows[r];
    out += "<tr><th class=\"r\">";
    append_decimal(out, r + 1);
    out += "</th>";
    for (std::size_t c = 0; c < columns; ++c) {
      if (is_covered(r, c)) {
        continue;
      }
      out += "<td";
      // A merge may start past the end of its row: its empty first cell still carries the
      // spans, or the covered cells of the following rows would shift left.
      if (auto span = spans.find({r, c}); span != spans.end()) {
        const Merge& m = *span->second;
        if (m.cols >= 2) {
          out +=
              " colspan=\"" + std::to_string(std::min<std::uint64_t>(m.cols, columns - c)) + "\"";
        }
        if (m.rows >= 2) {
          out +=
              " rowspan=\"" + std::to_string(std::min<std::uint64_t>(m.rows, rows_held - r)) + "\"";
        }
      }
      if (c >= row.size()) {
        out += "></td>";
        continue;
      }
      const SheetCell& cell = row[c];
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
