// The .xls entry: the workbook stream out of the compound file, its globals, then each visible
// worksheet in workbook order, with a note for every sheet the budget cut.
#include "render/sheets/xls/xls_reader.h"

#include <string>

#include "formats/biff.h"
#include "formats/code_pages.h"
#include "formats/ole.h"
#include "render/package.h"
#include "render/sheets/xls/xls_sheet.h"

namespace vemra::render {

namespace {

// Encrypted leaves the switch for the return below it, so every path ends in an error; with no
// default case, a compiler can warn when a new XlsError is not handled here.
RenderError workbook_error(formats::XlsError error) {
  switch (error) {
  case formats::XlsError::Damaged:
    return RenderError::unreadable(std::string(kXlsDamaged));
  case formats::XlsError::NotWorkbook:
    return RenderError::unreadable(std::string(kXlsNotWorkbook));
  case formats::XlsError::Unsupported:
    return RenderError::unsupported();
  case formats::XlsError::Encrypted:
    break;
  }
  return RenderError::password_protected();
}

std::string budget_note(const std::string& name) {
  return "Sheet \"" + name + "\" is large, so only the first part of it is shown.";
}

} // namespace

vemra::expected<Document, RenderError> render_xls(std::span<const std::uint8_t> bytes,
                                                  const RenderOptions& options) {
  auto file = open_ole(bytes);
  if (!file)
    return vemra::unexpected(file.error());
  // `file` stays alive until the other overload returns, as the stream it reads may be a view into
  // it.
  return render_xls(*file, options);
}

vemra::expected<Document, RenderError> render_xls(const formats::CompoundFile& file,
                                                  const RenderOptions& options) {
  std::optional<std::string> title = read_summary_title(file);
  // "/Workbook" wins when both streams exist. "/Book" is not checked for, so a file with neither
  // fails at `stream_bytes` below.
  const std::string_view path = ole_has_stream(file, formats::kWorkbookStream)
                                    ? formats::kWorkbookStream
                                    : formats::kBookStream;
  // A view of the file where the stream's sectors allow it, read at positions otherwise.
  auto stream = file.stream_bytes(path);
  if (!stream)
    return vemra::unexpected(RenderError::unreadable(std::string(kOleStreamDamaged)));
  auto document = render_xls_stream(stream->bytes(), options);
  // The title is set only on success; an error passes through unchanged.
  if (document)
    document->title = std::move(title);
  return document;
}

vemra::expected<Document, RenderError> render_xls_stream(std::span<const std::uint8_t> stream,
                                                         const RenderOptions& options) {
  auto book = formats::read_xls_workbook(stream, formats::decode_by_preview_code_page);
  if (!book)
    return vemra::unexpected(workbook_error(book.error()));
  // One state serves every sheet, so what an early sheet spends is gone for later ones: with 100
  // cells allowed and 80 taken by the first, the second has 20. It points into `book`, which must
  // outlive it.
  XlsBookState state;
  state.book = &*book;
  state.styles = xls_styles(*book);
  state.budget.cells = options.cell_budget;
  state.merges_left = options.cell_budget;
  state.bytes_left = stream.size();

  Document document;
  Sheets sheets;
  for (const formats::XlsSheetEntry& entry : book->sheets) {
    if (entry.hidden)
      continue;
    // Hidden sheets were skipped above, so they do not count towards this limit.
    if (sheets.size() >= kMaxXlsSheets)
      break;
    XlsSheetResult read = read_xls_sheet(stream, entry.position, entry.name, state);
    // The note copies the name before the sheet is moved from. A cut sheet is still kept, and the
    // loop goes on to the next.
    if (read.budget_hit)
      document.notes.push_back(budget_note(read.sheet.name));
    sheets.push_back(std::move(read.sheet));
  }
  // A visible sheet without cells still counts; this fails only when no entry is visible.
  if (sheets.empty())
    return vemra::unexpected(RenderError::unreadable(std::string(kXlsNoSheets)));
  document.content = std::move(sheets);
  return document;
}

} // namespace vemra::render
