// One sheet as a grid: its name, a header row of column letters that stays at the top, a column
// of row numbers, the cells with their formatting and merged ranges, and a caption when only the
// first part of a long sheet was kept.
#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

#include "render/html/html.h"
#include "render/html/writers.h"

namespace vemra::render::html {
namespace {

// Column widths count towards the column count only this far.
constexpr std::size_t kMaxWidthColumns = 100;

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return a > UINT64_MAX - b ? UINT64_MAX : a + b;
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
    out += "<tr><th class=\"r\">" + std::to_string(r + 1) + "</th>";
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
      std::string style;
      if (cell.bold) {
        style += "font-weight:bold;";
      }
      if (cell.italic) {
        style += "font-style:italic;";
      }
      if (cell.color) {
        style += "color:" + color_text(*cell.color) + ";";
      }
      if (cell.fill) {
        style += "background:" + color_text(*cell.fill) + ";";
      }
      if (cell.align == Align::Center) {
        style += "text-align:center;";
      } else if (cell.align == Align::Right) {
        style += "text-align:right;";
      } else if (cell.align == Align::Justify) {
        style += "text-align:justify;";
      }
      if (!style.empty()) {
        out += " style=\"" + style + "\"";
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
