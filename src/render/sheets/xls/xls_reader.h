// The Excel 97-2003 preview reader (.xls: BIFF8, and the BIFF5/7 "/Book" of Excel 5.0 and 95):
// every visible worksheet of the workbook stream becomes a Sheet, its cells formatted and styled
// as the workbook states, within one cell and text budget for the whole workbook.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "base/expected.h"
#include "formats/biff.h"
#include "formats/cfb.h"
#include "render/model/document.h"
#include "render/render_error.h"
#include "render/render_options.h"

namespace vemra::render {

// Reasons the preview gives for workbooks it cannot show.
inline constexpr std::string_view kXlsDamaged = "the workbook is empty or damaged";
inline constexpr std::string_view kXlsNotWorkbook = "this is not an Excel workbook";
inline constexpr std::string_view kXlsNoSheets = "the workbook has no sheets to show";

// Sheets kept of one workbook: BOUNDSHEET entries cost 8 bytes each, so a small stream could
// otherwise list millions of (mostly empty) sheets. The globals keep no more entries than this.
inline constexpr std::size_t kMaxXlsSheets = formats::kMaxXlsSheets;

// The whole file's bytes.
vemra::expected<Document, RenderError> render_xls(std::span<const std::uint8_t> bytes,
                                                  const RenderOptions& options);
// The same over the compound file already opened (from memory or read at positions).
vemra::expected<Document, RenderError> render_xls(const formats::CompoundFile& file,
                                                  const RenderOptions& options);
// The workbook stream itself ("/Workbook" or "/Book"), with the title already read.
vemra::expected<Document, RenderError> render_xls_stream(std::span<const std::uint8_t> stream,
                                                         const RenderOptions& options);

} // namespace vemra::render
