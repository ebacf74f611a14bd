// Built-in number formats, the default palette and .xls cell styles.
#include "render/sheets/format/cell_style.h"

namespace vemra::render {
namespace {

// Turns the format ids and colour indexes of a workbook into shared format codes and RGB values,
// and combines them into one `CellStyle` for an .xls cell format. `xls_cell_style` takes the code
// from `resolve_num_format` and its colours from `xls_color`; both try the workbook's own table
// before the built-in one. The built-in codes are created on first use and then handed out as
// shared pointers, so later lookups copy no text.
struct Builtin {
  std::uint16_t id;
  std::string_view code;
};

constexpr Builtin kBuiltins[] = {
    {0, "General"},
    {1, "0"},
    {2, "0.00"},
    {3, "#,##0"},
    {4, "#,##0.00"},
    {9, "0%"},
    {10, "0.00%"},
    {11, "0.00E+00"},
    {12, "# ?/?"},
    {13, "# ?\?/??"},
    {14, "m/d/yyyy"},
    {15, "d-mmm-yy"},
    {16, "d-mmm"},
    {17, "mmm-yy"},
    {18, "h:mm AM/PM"},
    {19, "h:mm:ss AM/PM"},
    {20, "h:mm"},
    {21, "h:mm:ss"},
    {22, "m/d/yyyy h:mm"},
    {37, "#,##0;(#,##0)"},
    {38, "#,##0;[Red](#,##0)"},
    {39, "#,##0.00;(#,##0.00)"},
    {40, "#,##0.00;[Red](#,##0.00)"},
    {41, R"(#,##0;(#,##0);"-")"},
    {42, R"($#,##0;($#,##0);"-")"},
    {43, R"(#,##0.00;(#,##0.00);"-")"},
    {44, R"($#,##0.00;($#,##0.00);"-")"},
    {45, "mm:ss"},
    {46, "h:mm:ss"},
    {47, "mm:ss.0"},
    {48, "##0.0E+0"},
    {49, "@"},
};

// One past the highest id above (49). `builtin_codes` indexes by id without a check, so a higher
// id in the table needs a larger value here.
constexpr std::size_t kBuiltinSlots = 50;

// One shared code per built-in id, made once.
const std::array<FormatCode, kBuiltinSlots>& builtin_codes() {
  static const std::array<FormatCode, kBuiltinSlots> codes = [] {
    std::array<FormatCode, kBuiltinSlots> out{};
    for (const auto& b : kBuiltins) {
      // Ids missing from the table, such as 5 to 8, keep a null pointer, which the lookups take as
      // "no built-in code".
      out[b.id] = std::make_shared<const std::string>(b.code);
    }
    return out;
  }();
  return codes;
}

constexpr Rgb rgb(std::uint32_t v) {
  return Rgb{static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
             static_cast<std::uint8_t>(v)};
}

// SpreadsheetML's indexedColors, 0 to 63 (ECMA-376 Part 1, 18.8.27).
constexpr std::array<Rgb, 64> kPalette = {
    rgb(0x000000), rgb(0xFFFFFF), rgb(0xFF0000), rgb(0x00FF00), rgb(0x0000FF), rgb(0xFFFF00),
    rgb(0xFF00FF), rgb(0x00FFFF), rgb(0x000000), rgb(0xFFFFFF), rgb(0xFF0000), rgb(0x00FF00),
    rgb(0x0000FF), rgb(0xFFFF00), rgb(0xFF00FF), rgb(0x00FFFF), rgb(0x800000), rgb(0x008000),
    rgb(0x000080), rgb(0x808000), rgb(0x800080), rgb(0x008080), rgb(0xC0C0C0), rgb(0x808080),
    rgb(0x9999FF), rgb(0x993366), rgb(0xFFFFCC), rgb(0xCCFFFF), rgb(0x660066), rgb(0xFF8080),
    rgb(0x0066CC), rgb(0xCCCCFF), rgb(0x000080), rgb(0xFF00FF), rgb(0xFFFF00), rgb(0x00FFFF),
    rgb(0x800080), rgb(0x800000), rgb(0x008080), rgb(0x0000FF), rgb(0x00CCFF), rgb(0xCCFFFF),
    rgb(0xCCFFCC), rgb(0xFFFF99), rgb(0x99CCFF), rgb(0xFF99CC), rgb(0xCC99FF), rgb(0xFFCC99),
    rgb(0x3366FF), rgb(0x33CCCC), rgb(0x99CC00), rgb(0xFFCC00), rgb(0xFF9900), rgb(0xFF6600),
    rgb(0x666699), rgb(0x969696), rgb(0x003366), rgb(0x339966), rgb(0x003300), rgb(0x333300),
    rgb(0x993300), rgb(0x993366), rgb(0x333399), rgb(0x333333),
};

} // namespace

std::optional<std::string_view> builtin_num_format(std::uint16_t id) {
  // The range test must come first, since it guards the array index after it.
  if (id >= kBuiltinSlots || !builtin_codes()[id]) {
    return std::nullopt;
  }
  return std::string_view(*builtin_codes()[id]);
}

const FormatCode& general_format() {
  return builtin_codes()[0];
}

// The limit counts bytes and is inclusive: 1024 are kept, 1025 give "General". Each accepted call
// allocates a new string, so sharing comes from copying the returned pointer.
FormatCode make_format_code(std::string_view code) {
  if (code.size() > kMaxFormatCodeBytes) {
    return general_format();
  }
  return std::make_shared<const std::string>(code);
}

FormatCode resolve_num_format(const CustomFormats& custom, std::uint16_t id) {
  // A custom code wins even over a built-in id such as 14; a null entry falls through as if
  // absent.
  if (auto it = custom.find(id); it != custom.end() && it->second) {
    return it->second;
  }
  if (id < kBuiltinSlots && builtin_codes()[id]) {
    return builtin_codes()[id];
  }
  return general_format();
}

const std::array<Rgb, 64>& default_palette() {
  return kPalette;
}

std::optional<Rgb> xls_color(std::uint16_t c, std::span<const Rgb> custom_palette) {
  if (c < 8) {
    return kPalette[c];
  }
  if (c < 64) {
    // With three custom colours, index 10 takes `custom_palette[2]`; with two, it falls back to
    // `kPalette[10]`, red.
    if (custom_palette.size() > static_cast<std::size_t>(c - 8)) {
      return custom_palette[c - 8];
    }
    return kPalette[c];
  }
  return std::nullopt;
}

CellStyle xls_cell_style(const XlsCellFormat& entry, const XlsStyleTables& tables) {
  CellStyle style;
  style.num_format = resolve_num_format(tables.formats, entry.format);
  // The .xls numbering has no font 4: index 5 names the fifth font.
  const std::size_t font = entry.font < 5 ? entry.font : entry.font - 1u;
  // A font index past the table leaves the default colour, not bold and not italic.
  if (font < tables.fonts.size()) {
    const auto& f = tables.fonts[font];
    style.font_color = xls_color(f.color, tables.palette);
    style.bold = f.bold != 0;
    style.italic = f.italic != 0;
  }
  if (entry.solid == 1) {
    style.fill = xls_color(entry.fill_color, tables.palette);
  }
  style.align = entry.align;
  return style;
}

} // namespace vemra::render
