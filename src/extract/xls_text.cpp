// Excel 97-2003 workbook text: the BIFF globals, then every worksheet's cells.
#include "extract/workbook_text.h"

#include <unordered_set>

#include "base/deadline.h"
#include "formats/biff.h"
#include "formats/cfb.h"
#include "formats/ole.h"

namespace vemra::extract {

namespace {

// A worksheet's cells as values, each handed to `take`.
template <typename Take> class XlsCells : public formats::XlsSheetVisitor {
public:
  XlsCells(const formats::XlsWorkbook& book, Take take) : book_(book), take_(take) {}

  bool cell(const formats::XlsCell& cell) override {
    SheetCell out;
    out.row = cell.row;
    out.col = cell.col;
    switch (cell.kind) {
    case formats::XlsValueKind::Number:
      out.value = cell.number;
      break;
    case formats::XlsValueKind::Text:
      out.value = CellText{nullptr, cell.text};
      break;
    case formats::XlsValueKind::SharedString:
      if (cell.sst_index_missing || cell.sst_index >= book_.shared_strings.size()) {
        out.value = CellError{};
      } else {
        out.value = CellText{&book_.shared_strings[cell.sst_index], {}};
      }
      break;
    case formats::XlsValueKind::Bool:
      out.value = cell.boolean;
      break;
    case formats::XlsValueKind::Error:
      out.value = CellError{};
      break;
    case formats::XlsValueKind::Blank:
      return true; // an empty cell adds nothing
    }
    take_(std::move(out));
    return true;
  }

private:
  const formats::XlsWorkbook& book_;
  Take take_;
};

// True when the sheet's cells that hold something come in row-then-column order.
class XlsCellOrder : public formats::XlsSheetVisitor {
public:
  bool cell(const formats::XlsCell& cell) override {
    if (cell.kind == formats::XlsValueKind::Blank)
      return true;
    if (seen_ && (cell.row < row_ || (cell.row == row_ && cell.col < col_))) {
      in_order_ = false;
      return false; // the answer is known
    }
    seen_ = true;
    row_ = cell.row;
    col_ = cell.col;
    return true;
  }
  bool in_order() const { return in_order_; }

private:
  bool seen_ = false;
  bool in_order_ = true;
  std::uint64_t row_ = 0;
  std::uint64_t col_ = 0;
};

// One worksheet's text. Workbooks store cells row by row, so a sheet whose cells are in order is
// written as it is walked, without holding its cells; only one that is not is collected and
// sorted (a second walk of the stream costs far less than holding every cell). A sheet whose
// records are cut off cannot be read and adds nothing, not even its blank line; the first walk
// finds that out before anything is written.
void append_xls_sheet_text(formats::Bytes stream, const formats::XlsWorkbook& book,
                           std::uint64_t position, TextSink& sink) {
  XlsCellOrder order;
  if (formats::walk_xls_sheet(stream, book, position, order) == formats::XlsSheetEnd::Damaged)
    return;
  if (order.in_order()) {
    SheetTextWriter writer(sink);
    DeadlinePoll deadline;
    auto write = [&](SheetCell&& cell) {
      if (!sink.done() && !deadline.passed())
        writer.add(std::move(cell));
    };
    XlsCells<decltype(write)&> visitor(book, write);
    formats::walk_xls_sheet(stream, book, position, visitor);
    writer.finish();
    return;
  }
  std::vector<SheetCell> cells;
  auto collect = [&](SheetCell&& cell) { cells.push_back(std::move(cell)); };
  XlsCells<decltype(collect)&> visitor(book, collect);
  if (formats::walk_xls_sheet(stream, book, position, visitor) == formats::XlsSheetEnd::Damaged)
    return;
  append_sheet_text(cells, sink);
}

} // namespace

vemra::expected<std::string, ReadError> read_xls(FileBytes content, std::size_t max_chars) {
  auto file = formats::CompoundFile::open(content);
  if (!file)
    return vemra::unexpected(workbook_damaged());
  if (file->has_stream(formats::kEncryptedPackageStream)) {
    return vemra::unexpected(ReadError::encrypted());
  }
  std::string_view name =
      file->has_stream(formats::kWorkbookStream) ? formats::kWorkbookStream : formats::kBookStream;
  auto stream = file->stream_bytes(name);
  if (!stream)
    return vemra::unexpected(workbook_damaged());
  return xls_stream_text(stream->bytes(), max_chars);
}

vemra::expected<std::string, ReadError> xls_stream_text(FileBytes stream, std::size_t max_chars) {
  auto book = formats::read_xls_workbook(stream, formats::decode_by_extraction_code_page);
  if (!book) {
    if (book.error() == formats::XlsError::Encrypted) {
      return vemra::unexpected(ReadError::encrypted());
    }
    return vemra::unexpected(workbook_damaged());
  }
  TextSink sink(max_chars);
  // Each sheet is read once, however many entries name it: hidden entries pointing all at one
  // place made the time grow with the square of the entries.
  std::unordered_set<std::uint64_t> walked;
  for (const formats::XlsSheetEntry& sheet : book->sheets) {
    if (sink.done() || walked.size() >= formats::kMaxXlsSheets)
      break;
    // A position inside the globals holds their records, not a sheet.
    if (sheet.position < book->globals_end || walked.contains(sheet.position))
      continue;
    // A sheet whose position holds no BOF record cannot be read and adds nothing.
    auto bof = formats::BiffRecordReader(stream, sheet.position).peek();
    if (!bof || bof->type != formats::biff::kBof)
      continue;
    walked.insert(sheet.position);
    append_xls_sheet_text(stream, *book, sheet.position, sink);
  }
  return sink.take();
}

} // namespace vemra::extract
