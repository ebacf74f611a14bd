// Excel 97-2003 workbook text: the BIFF globals, then every worksheet's cells.
#include "extract/workbook_text.h"

#include "formats/biff.h"
#include "formats/cfb.h"
#include "formats/ole.h"

namespace vemra::extract {

namespace {

constexpr std::string_view kWorkbookDamaged =
    "the Excel workbook is damaged and could not be opened";

ReadError damaged() {
  return ReadError::corrupt(std::string(kWorkbookDamaged));
}

// Collects a worksheet's cells as values.
class XlsCells : public formats::XlsSheetVisitor {
public:
  XlsCells(const formats::XlsWorkbook& book, std::vector<SheetCell>& cells)
      : book_(book), cells_(cells) {}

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
    cells_.push_back(std::move(out));
    return true;
  }

private:
  const formats::XlsWorkbook& book_;
  std::vector<SheetCell>& cells_;
};

} // namespace

vemra::expected<std::string, ReadError> read_xls(FileBytes content, std::size_t max_chars) {
  auto file = formats::CompoundFile::open(content);
  if (!file)
    return vemra::unexpected(damaged());
  if (file->has_stream(formats::kEncryptedPackageStream)) {
    return vemra::unexpected(ReadError::encrypted());
  }
  std::string_view name =
      file->has_stream(formats::kWorkbookStream) ? formats::kWorkbookStream : formats::kBookStream;
  auto stream = file->stream_bytes(name);
  if (!stream)
    return vemra::unexpected(damaged());
  return xls_stream_text(stream->bytes(), max_chars);
}

vemra::expected<std::string, ReadError> xls_stream_text(FileBytes stream, std::size_t max_chars) {
  auto book = formats::read_xls_workbook(stream);
  if (!book) {
    if (book.error() == formats::XlsError::Encrypted) {
      return vemra::unexpected(ReadError::encrypted());
    }
    return vemra::unexpected(damaged());
  }
  TextSink sink(max_chars);
  for (const formats::XlsSheetEntry& sheet : book->sheets) {
    if (sink.done())
      break;
    // Charts, macro sheets and modules hold no cells; they count as sheets that cannot be read.
    if (!sheet.worksheet)
      continue;
    // A sheet whose position holds no BOF record cannot be read and adds nothing.
    auto bof = formats::BiffRecordReader(stream, sheet.position).peek();
    if (!bof || bof->type != formats::biff::kBof)
      continue;
    std::vector<SheetCell> cells;
    XlsCells visitor(*book, cells);
    formats::walk_xls_sheet(stream, *book, sheet.position, visitor);
    append_sheet_text(cells, sink);
  }
  return sink.take();
}

} // namespace vemra::extract
