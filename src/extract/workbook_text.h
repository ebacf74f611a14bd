// Text of spreadsheets: one line per row with the cells' values joined by tabs, one blank line
// after each sheet. The workbook readers of src/formats/ report the cells that exist; this file
// turns them into values and text without ever laying out the sheet's whole used range, so a
// sheet that claims a million rows by sixteen thousand columns costs only its real cells.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "extract/doc_text.h"
#include "extract/text_sink.h"

namespace vemra::extract {

// A cell's value as the workbook text writes it.
struct CellEmpty {};
struct CellError {};
struct CellText {
  const std::string* shared = nullptr; // a shared string, not copied per cell
  std::string own;
  const std::string& text() const { return shared ? *shared : own; }
};
using CellValue = std::variant<CellEmpty, CellError, std::int64_t, double, CellText, bool>;

// One cell of a sheet at its position.
struct SheetCell {
  std::uint64_t row = 0;
  std::uint64_t col = 0;
  CellValue value;
};

// The text of one value: none for empty and error cells.
std::optional<std::string> cell_value_text(const CellValue& value);
// The shortest decimal form that reads back to the same number, never with an exponent, with
// no fraction part for whole values; "NaN", "inf", "-inf".
std::string number_text(double value);

// The texts of a row's cells that are neither empty nor errors, in column order.
std::vector<std::string> row_cells_text(const std::vector<CellValue>& row);

// Appends one sheet's text: its cells sorted by row then column (a later cell at the same
// position replaces an earlier one), a line per row that has a value, then a line feed.
void append_sheet_text(std::vector<SheetCell>& cells, TextSink& out);

// The same text written cell by cell, for cells that come in row-then-column order already, so
// that a sheet stored in order is never held as a whole.
class SheetTextWriter {
public:
  explicit SheetTextWriter(TextSink& out) : out_(out) {}
  void add(SheetCell cell);
  // Writes the last cell and ends the sheet.
  void finish();

private:
  void write(const SheetCell& cell);

  TextSink& out_;
  std::optional<SheetCell> pending_; // written once the next cell is not at its position
  bool row_open_ = false;
  std::uint64_t row_ = 0;
};

// Corrupt with the reason both workbook readers give for a workbook they cannot open.
ReadError workbook_damaged();

// Excel 97-2003: Encrypted for a password-protected workbook, Corrupt "the Excel workbook is
// damaged and could not be opened" for any other failure to open it.
vemra::expected<std::string, ReadError> read_xls(FileBytes content,
                                                 std::size_t max_chars = TextSink::kNoLimit);
// The same from the bytes of a "/Workbook" or "/Book" stream.
vemra::expected<std::string, ReadError> xls_stream_text(FileBytes stream,
                                                        std::size_t max_chars = TextSink::kNoLimit);
// Excel 2007 and later, from the ZIP archive's bytes; the same errors.
vemra::expected<std::string, ReadError> read_xlsx(FileBytes content,
                                                  std::size_t max_chars = TextSink::kNoLimit);

} // namespace vemra::extract
