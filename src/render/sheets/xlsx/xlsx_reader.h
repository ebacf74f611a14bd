// The Excel 2007-and-later (.xlsx) reader: `render_xlsx` turns a package holding xl/workbook.xml
// into one Sheet per visible worksheet. The small parts (workbook, relationships, theme, styles,
// core properties) are read whole; the shared strings and each worksheet are streamed through
// the walkers of formats/xlsx_workbook.h, and every cell is stored as soon as it closes against
// one budget for the whole workbook. The pieces below are shared by the reader's files.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/expected.h"
#include "formats/byte_reader.h"
#include "formats/xlsx_workbook.h"
#include "formats/xml_reader.h"
#include "formats/zip.h"
#include "render/model/document.h"
#include "render/model/sheet_grid.h"
#include "render/render_error.h"
#include "render/render_options.h"
#include "render/sheets/format/cell_style.h"
#include "render/sheets/format/number_format.h"

namespace vemra::render {

inline constexpr std::string_view kXlsxNoSheetList = "the workbook has no list of sheets";
inline constexpr std::string_view kXlsxNoSheets = "the workbook has no sheets to show";
// Sheets one workbook may show; a workbook part of a few MB could otherwise name a million.
inline constexpr std::size_t kMaxXlsxSheets = 2000;
// Sheet entries read from the workbook part, hidden ones and repeats included: the list stays a
// few MB however large the part.
inline constexpr std::size_t kMaxXlsxSheetEntries = 65'536;

vemra::expected<Document, RenderError> render_xlsx(formats::Bytes bytes,
                                                  const RenderOptions& options);

// "Sheet "<name>" is large, so only the first part of it is shown."
std::string xlsx_sheet_note(std::string_view sheet_name);

// The title when it holds a character other than white space, as read (not trimmed).
std::optional<std::string> non_blank_title(std::optional<std::string> title);

// The part named `name` read whole with the options' part limit and decoded as UTF-8 (invalid
// sequences as U+FFFD); none when missing; the read's error unchanged.
vemra::expected<std::optional<std::string>, RenderError>
read_part_text(const formats::ZipArchive& archive, std::string_view name,
               const RenderOptions& options);

// ---------------------------------------------------------------------------------------------
// Styles

// Theme colours by SpreadsheetML theme index: lt1, dk1, lt2, dk2, accent1 to accent6, hlink,
// folHlink; empty when the theme has no colour scheme.
std::vector<Rgb> xlsx_theme_palette(std::string_view theme_xml);

// The colour of a color or fgColor element: rgb (ARGB or RGB), else indexed, else theme; tints
// and auto are not read.
std::optional<Rgb> xlsx_color(const formats::XmlTag& tag, std::span<const Rgb> theme);

// An optional "+" then digits only, at most 65535; else none.
std::optional<std::uint16_t> parse_u16_owned(std::string text);

struct XlsxFont {
  bool bold = false;
  bool italic = false;
  std::optional<Rgb> color;
};

struct XlsxXf {
  std::uint64_t font_id = 0;
  std::uint64_t fill_id = 0;
  std::uint16_t num_fmt_id = 0;
  std::uint8_t align = 4; // 0 left, 1 centre, 2 right, 3 justify, 4 by the value's kind
};

CellStyle xlsx_cell_style(const XlsxXf& xf, const CustomFormats& formats,
                          std::span<const XlsxFont> fonts,
                          std::span<const std::optional<Rgb>> fills);

// One CellStyle per xf of cellXfs, in order. Each list (formats, fonts, fills, xfs) keeps at most
// kMaxStyleEntries entries; a format code over kMaxFormatCodeBytes reads as "General".
std::vector<CellStyle> read_xlsx_styles(std::string_view styles_xml, std::span<const Rgb> theme);

// ---------------------------------------------------------------------------------------------
// Cells

struct XlsxBook {
  std::vector<CellStyle> styles;
  formats::XlsxSharedStrings strings;
  bool date1904 = false;
};

// A number as a cell's v holds it: an optional sign, digits with an optional point, an optional
// exponent, or inf, infinity and nan in any case. Values beyond a double's range become infinite
// (or zero when too small) rather than failing.
std::optional<double> parse_xlsx_number(std::string_view text);

// What one sheet's cells update as they are written.
struct XlsxSheetTally {
  bool budget_hit = false;    // a cell was refused for want of budget: the sheet ends
  std::uint64_t max_cols = 0; // one more than the highest column of any cell, kept or not
  PreparedFormats formats;
};

// Writes one closed cell into `sheet` (nothing for columns past the kept ones).
void xlsx_cell_text(Sheet& sheet, const formats::XlsxCell& cell, const XlsxBook& book,
                    SheetBudget& budget, XlsxSheetTally& tally);

} // namespace vemra::render
