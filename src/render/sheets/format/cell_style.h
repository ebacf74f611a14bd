// What the .xlsx and .xls readers share about a cell's display: the built-in number-format codes,
// the resolved `CellStyle` of one cell format, the default indexed palette, and how an .xls cell
// format becomes a `CellStyle`. Format codes are shared, not copied: a workbook may name one long
// code from a million cell formats.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "render/model/document.h"

namespace vemra::render {

// A number-format code for `format_number`, shared by every cell format that names it.
using FormatCode = std::shared_ptr<const std::string>;
using CustomFormats = std::unordered_map<std::uint16_t, FormatCode>;

// Excel itself refuses codes over 255 characters; a longer one is read as "General" so that no
// cell pays for re-reading it. The same cap on a styles list keeps a million `<xf/>` (or XF
// records) from costing more than the cells that could use them: cell styles are u16 indices in
// .xls and rarely exceed a few thousand in any real workbook.
inline constexpr std::size_t kMaxFormatCodeBytes = 1024;
inline constexpr std::size_t kMaxStyleEntries = 65'536;

struct CellStyle {
  FormatCode num_format;           // never null
  std::optional<Rgb> font_color;   // absent = the page default
  std::optional<Rgb> fill;         // absent = no fill
  bool bold = false;
  bool italic = false;
  std::uint8_t align = 4;          // 0 left, 1 centre, 2 right, 3 justify, 4 by the value's kind
};

// The code of built-in format `id` (0 to 49), or none for ids without one.
std::optional<std::string_view> builtin_num_format(std::uint16_t id);
// The shared "General" code.
const FormatCode& general_format();
// `code` as a shared code, "General" when it is over kMaxFormatCodeBytes.
FormatCode make_format_code(std::string_view code);
// The workbook's own code for `id`, else the built-in one, else "General".
FormatCode resolve_num_format(const CustomFormats& custom, std::uint16_t id);

// The 64 default indexed colours of SpreadsheetML (0 to 7 the basic eight, 8 to 15 again).
const std::array<Rgb, 64>& default_palette();

// One .xls cell-format entry, as its XF record gives it.
struct XlsCellFormat {
  std::uint16_t font = 0;
  std::uint16_t format = 0;
  std::uint16_t fill_color = 0;
  std::uint8_t align = 4;
  std::uint8_t solid = 0; // 1 = filled with `fill_color`
};
struct XlsFontEntry {
  std::uint16_t color = 0x7FFF;
  std::uint8_t bold = 0;
  std::uint8_t italic = 0;
};
struct XlsStyleTables {
  CustomFormats formats;
  std::vector<XlsFontEntry> fonts;
  std::vector<Rgb> palette; // custom colours for indexes 8, 9, 10, ...
};

// Colour index `c` of an .xls file: the basic eight, the custom palette from 8 where it reaches,
// the default palette otherwise; none for the system and automatic colours (64 and up).
std::optional<Rgb> xls_color(std::uint16_t c, std::span<const Rgb> custom_palette);
CellStyle xls_cell_style(const XlsCellFormat& entry, const XlsStyleTables& tables);

} // namespace vemra::render
