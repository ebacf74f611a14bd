// The parts of an Excel 2007-and-later workbook that text extraction and the preview both walk:
// the sheet list of the workbook part, the shared-string table, and a worksheet's cells as they
// stand in the stream (type, style, collected value), read through the XML pull reader without
// ever holding the worksheet whole. Each side turns the raw cells into its own values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/byte_source.h"
#include "formats/xml_reader.h"

namespace vemra::formats {

// A damaged shared-string part cannot claim more strings than this.
inline constexpr std::size_t kMaxXlsxSharedStrings = 500000;

struct XlsxSheetEntry {
  std::string name;    // the name attribute, references resolved
  std::string rel_id;  // the attribute whose local name is "id" (r:id)
  bool hidden = false; // state "hidden" or "veryHidden"
};

struct XlsxWorkbook {
  std::vector<XlsxSheetEntry> sheets; // in document order; only entries with name and id
  bool date1904 = false;              // workbookPr date1904 "true" or "1"
};

// The sheet list of "xl/workbook.xml"; an XML error keeps what was read before it, and the list
// ends after `max_sheets` entries (hidden ones included).
XlsxWorkbook read_xlsx_workbook(std::string_view xml, std::size_t max_sheets = SIZE_MAX);

// The shared strings of "xl/sharedStrings.xml", streamed: the text of each si's t elements,
// phonetic runs left out; an empty si counts. Ends at the end, at an XML error, or at the cap.
std::vector<std::string> read_xlsx_shared_strings(ByteSource& source);

// The same strings back to back in one buffer, with where each ends: a table of hundreds of
// thousands of short entries is otherwise as many allocations.
class XlsxSharedStrings {
public:
  std::size_t size() const { return ends_.size(); }
  bool empty() const { return ends_.empty(); }
  std::string_view operator[](std::size_t i) const {
    const std::size_t begin = i == 0 ? 0 : ends_[i - 1];
    return std::string_view(text_).substr(begin, ends_[i] - begin);
  }
  void push_back(std::string_view text) {
    text_ += text;
    ends_.push_back(text_.size());
  }
  // Room for a table read from a part of `part_bytes`: its texts are shorter than the part.
  void reserve_for_part(std::size_t part_bytes);

private:
  std::string text_;
  std::vector<std::size_t> ends_;
};
// `part_bytes`, the part's size as its archive records it, is a hint only: the room taken at
// once instead of growing step by step.
XlsxSharedStrings read_xlsx_shared_string_table(ByteSource& source, std::size_t part_bytes = 0);

// Decodes, in place, the escapes Excel writes for characters XML cannot hold in the text of
// shared and inline strings: "_x" and four hexadecimal digits and "_" stand for that UTF-16 code
// unit ("_x000D_" a carriage return), a surrogate pair as two escapes in a row; "_x005F_" is an
// underscore, so the text after it stays as written. Both sides' walkers call it.
void decode_xlsx_escapes(std::string& text);

// An A1-style reference as 0-based (column, row); none for anything else (1 to 3 letters, then
// an unsigned decimal other than 0, optionally with "+").
std::optional<std::pair<std::uint64_t, std::uint64_t>> parse_cell_ref(std::string_view text);

// The most bytes of one cell's value collected: Excel's own cells hold at most 32,767 characters
// (under 128 KiB), so a longer value comes from no spreadsheet and is cut rather than held whole.
inline constexpr std::size_t kMaxXlsxCellValueBytes = 1 << 20;

// One cell element as it closes.
struct XlsxCell {
  std::uint64_t row = 0;   // 0-based
  std::uint64_t col = 0;   // 0-based
  std::string type;        // the t attribute, "" when absent
  std::uint64_t style = 0; // the s attribute, 0 when absent or not a number
  std::string value;       // the text of its v and t children, references resolved, capped
  bool has_value = false;  // a v or t child was met
};

// What a worksheet walk reports. Each call returns false to end the walk.
class XlsxSheetVisitor {
public:
  virtual ~XlsxSheetVisitor() = default;
  virtual bool cell(const XlsxCell& cell) = 0;
  // Each row element with the 0-based index the walk gives it (rows without r follow the
  // previous one; indices saturate rather than wrap to row 0).
  virtual bool row(std::uint64_t /*index*/, const XmlTag& /*tag*/) { return true; }
  // Every other start or empty element (col, mergeCell, dimension, ...), also those that stand
  // inside an open cell; the cell's own v and t are not among them.
  virtual bool element(const XmlTag& /*tag*/) { return true; }
};

enum class XlsxSheetEnd {
  Complete, // the document ended
  Stopped,  // the visitor asked to stop, or the reader deadline passed
  Damaged,  // an XML error (or a failing source) ended the walk
};

// Walks a worksheet stream: rows without r follow the previous row, cells without a usable r
// follow the previous cell of the row; an unfinished cell is dropped when the next one starts.
XlsxSheetEnd walk_xlsx_sheet(ByteSource& source, XlsxSheetVisitor& visitor);

} // namespace vemra::formats
