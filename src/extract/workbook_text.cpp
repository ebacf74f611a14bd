// Workbook text shared by the two formats: values, rows and sheets.
#include "extract/workbook_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <optional>

#include "base/deadline.h"

namespace vemra::extract {

namespace {

constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11};
constexpr double kExactIntegers = 9007199254740992.0; // 2^53

// Most cell values have few decimals, and for them the shortest form is found without the general
// algorithm: the fewest decimals k for which the value is the double nearest to m / 10^k, m an
// integer. Taken only while 10^-k is more than three times the value's spacing, so that at most
// one m of each k can read back to the value and rounding v * 10^k finds it; otherwise none.
std::optional<std::string> short_decimal_text(double value) {
  const double magnitude = std::fabs(value);
  if (!(magnitude > 0) || magnitude >= kExactIntegers)
    return std::nullopt;
  const double spacing = std::nextafter(magnitude, INFINITY) - magnitude;
  for (std::size_t k = 0; k < std::size(kPowersOfTen); ++k) {
    const double scale = kPowersOfTen[k];
    if (spacing * scale * 3 >= 1 || magnitude * scale >= kExactIntegers)
      return std::nullopt;
    const double m = std::nearbyint(magnitude * scale);
    if (m / scale != magnitude)
      continue;
    auto digits = static_cast<std::uint64_t>(m);
    char buffer[32];
    char* end = buffer + sizeof buffer;
    char* p = end;
    for (std::size_t i = 0; i < k; ++i) {
      *--p = static_cast<char>('0' + digits % 10);
      digits /= 10;
    }
    if (k > 0)
      *--p = '.';
    do {
      *--p = static_cast<char>('0' + digits % 10);
      digits /= 10;
    } while (digits != 0);
    if (value < 0)
      *--p = '-';
    return std::string(p, end);
  }
  return std::nullopt;
}

} // namespace

std::string number_text(double value) {
  if (std::isnan(value))
    return "NaN";
  if (std::isinf(value))
    return value < 0 ? "-inf" : "inf";
  if (auto text = short_decimal_text(value))
    return *text;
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

void SheetTextWriter::add(SheetCell cell) {
  // A later cell at the same position replaces this one.
  if (pending_ && (pending_->row != cell.row || pending_->col != cell.col))
    write(*pending_);
  pending_ = std::move(cell);
}

void SheetTextWriter::write(const SheetCell& cell) {
  auto text = cell_value_text(cell.value);
  if (!text)
    return;
  if (row_open_ && cell.row != row_) {
    out_.append("\n");
    row_open_ = false;
  }
  if (row_open_)
    out_.append("\t");
  out_.append(*text);
  row_open_ = true;
  row_ = cell.row;
}

void SheetTextWriter::finish() {
  if (pending_)
    write(*pending_);
  pending_.reset();
  if (row_open_)
    out_.append("\n");
  out_.append("\n");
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
  SheetTextWriter writer(out);
  for (SheetCell& cell : cells) {
    if (out.done() || deadline.passed())
      break;
    writer.add(std::move(cell));
  }
  writer.finish();
}

ReadError workbook_damaged() {
  return ReadError::corrupt("the Excel workbook is damaged and could not be opened");
}

} // namespace vemra::extract
