// The workbook's cell styles from xl/styles.xml and the theme colours they may name.
#include <array>
#include <utility>

#include "base/ascii.h"
#include "base/deadline.h"
#include "formats/xml_parts.h"
#include "render/sheets/xlsx/xlsx_reader.h"

namespace vemra::render {
namespace {

// Turns the styles part into one CellStyle per xf of cellXfs, so that a cell's style number can
// index the result directly. One forward pass collects number formats, fonts, fills and xfs into
// separate lists, with flags noting which element is open; only after the pass is each xf resolved
// against those lists by position. The theme palette has to be built first, because font and fill
// colours that name a theme slot are looked up in it during the pass.
constexpr std::size_t kThemeSlots = 12;
// Read order of the scheme; the two swaps below give SpreadsheetML's theme-index order.
constexpr std::array<std::string_view, kThemeSlots> kSchemeNames = {
    "dk1",     "lt1",     "dk2",     "lt2",     "accent1", "accent2",
    "accent3", "accent4", "accent5", "accent6", "hlink",   "folHlink"};

// Missing or unparsable ids read as 0, which selects the first font or fill in the list.
std::uint64_t u64_or_zero(const std::optional<std::string>& text) {
  return text ? parse_unsigned_decimal<std::uint64_t>(*text).value_or(0) : 0;
}

// Codes 0 to 3 are cast straight to Align when a cell is written; 4 lies outside that range, so
// the cell's kind decides instead, for example right for numbers.
std::uint8_t horizontal_align(const std::optional<std::string>& value) {
  if (!value)
    return 4;
  if (*value == "left")
    return 0;
  if (*value == "center" || *value == "centerContinuous")
    return 1;
  if (*value == "right")
    return 2;
  if (*value == "justify" || *value == "distributed")
    return 3;
  return 4;
}

// An Empty event stands for a whole element with no End event to follow, so a branch that normally
// finishes its work at End must finish it at once for an empty element.
bool is_opening(const formats::XmlEvent& event) {
  return event.kind == formats::XmlEventKind::Start || event.kind == formats::XmlEventKind::Empty;
}

} // namespace

std::vector<Rgb> xlsx_theme_palette(std::string_view theme_xml) {
  const formats::ThemeColors colors = formats::read_theme_colors(theme_xml);
  if (colors.empty())
    return {};
  std::vector<Rgb> palette;
  palette.reserve(kThemeSlots);
  for (std::string_view name : kSchemeNames) {
    auto it = colors.find(std::string(name));
    // A missing colour is stored as black rather than skipped, since every later slot would
    // otherwise move down one index.
    palette.push_back(it != colors.end() ? it->second : Rgb{0, 0, 0});
  }
  // After the swaps index 0 is lt1 and index 1 is dk1, so theme="1" gives the dark text colour.
  std::swap(palette[0], palette[1]);
  std::swap(palette[2], palette[3]);
  return palette;
}

// The first usable attribute wins. An rgb that fails to parse gives no colour without trying the
// others, whereas an indexed value that is not a number falls through to theme.
std::optional<Rgb> xlsx_color(const formats::XmlTag& tag, std::span<const Rgb> theme) {
  if (auto rgb = formats::xml_attr(tag, "rgb")) {
    // ARGB: the alpha is dropped. A cut inside a character cannot be six hex digits either.
    std::string_view value = *rgb;
    // "FF1F4E79" becomes "1F4E79"; a six-digit value passes unchanged.
    if (value.size() == 8)
      value.remove_prefix(2);
    return formats::parse_hex_rgb(value);
  }
  if (auto indexed = formats::xml_attr(tag, "indexed")) {
    if (auto index = parse_unsigned_decimal<std::uint64_t>(*indexed)) {
      if (*index >= default_palette().size())
        return std::nullopt; // the system colours
      return default_palette()[*index];
    }
  }
  if (auto slot = formats::xml_attr(tag, "theme")) {
    if (auto index = parse_unsigned_decimal<std::uint64_t>(*slot); index && *index < theme.size())
      return theme[*index];
  }
  return std::nullopt;
}

std::optional<std::uint16_t> parse_u16_owned(std::string text) {
  return parse_unsigned_decimal<std::uint16_t>(text);
}

// An id past the end of its list leaves the defaults in place: no bold, italic or font colour, or
// no fill.
CellStyle xlsx_cell_style(const XlsxXf& xf, const CustomFormats& formats,
                          std::span<const XlsxFont> fonts,
                          std::span<const std::optional<Rgb>> fills) {
  CellStyle style;
  style.num_format = resolve_num_format(formats, xf.num_fmt_id);
  if (xf.font_id < fonts.size()) {
    const XlsxFont& font = fonts[xf.font_id];
    style.bold = font.bold;
    style.italic = font.italic;
    style.font_color = font.color;
  }
  if (xf.fill_id < fills.size())
    style.fill = fills[xf.fill_id];
  style.align = xf.align;
  return style;
}

std::vector<CellStyle> read_xlsx_styles(std::string_view styles_xml, std::span<const Rgb> theme) {
  CustomFormats formats;
  std::vector<XlsxFont> fonts;
  std::vector<std::optional<Rgb>> fills;
  std::vector<XlsxXf> xfs;
  bool in_font = false;
  bool in_fill = false;
  bool in_cell_xfs = false;
  bool xf_kept = false; // the last xf met is in `xfs`
  XlsxFont font;
  bool solid = false;
  std::optional<Rgb> fill;

  formats::XmlReader reader(styles_xml);
  DeadlinePoll deadline;
  for (;;) {
    const formats::XmlEvent& event = reader.next();
    // Malformed XML or a passed deadline ends the pass without an error; whatever was collected by
    // then still becomes styles.
    if (event.kind == formats::XmlEventKind::EndOfDocument ||
        event.kind == formats::XmlEventKind::Error || deadline.passed())
      break;
    const std::string_view name = event.tag.local_name();
    const bool empty = event.kind == formats::XmlEventKind::Empty;
    if (event.kind == formats::XmlEventKind::End) {
      if (name == "font" && in_font) {
        if (fonts.size() < kMaxStyleEntries)
          fonts.push_back(font);
        font = XlsxFont{};
        in_font = false;
      } else if (name == "fill" && in_fill) {
        // A fill without a colour is stored too, because fillId counts positions: dropping one
        // would shift every fill after it.
        if (fills.size() < kMaxStyleEntries)
          fills.push_back(fill);
        fill.reset();
        in_fill = false;
      } else if (name == "cellXfs") {
        in_cell_xfs = false;
      }
      continue;
    }
    if (!is_opening(event))
      continue;
    if (name == "numFmt") {
      auto id = formats::xml_attr(event.tag, "numFmtId");
      auto code = formats::xml_attr(event.tag, "formatCode");
      auto number = id ? parse_u16_owned(std::move(*id)) : std::nullopt;
      // The map holds at most one code per u16 id, so it stays within kMaxStyleEntries.
      if (number && code)
        formats[*number] = make_format_code(*code);
    } else if (name == "font") {
      if (in_fill)
        continue;
      font = XlsxFont{};
      if (empty) {
        if (fonts.size() < kMaxStyleEntries)
          fonts.emplace_back();
      } else {
        in_font = true;
      }
    } else if ((name == "b" || name == "i") && in_font) {
      (name == "b" ? font.bold : font.italic) = formats::xml_val_bool(event.tag);
    } else if (name == "color" && in_font) {
      font.color = xlsx_color(event.tag, theme);
    } else if (name == "fill") {
      fill.reset();
      solid = false;
      if (empty) {
        if (fills.size() < kMaxStyleEntries)
          fills.emplace_back();
      } else {
        in_fill = true;
      }
    } else if (name == "patternFill" && in_fill) {
      solid = formats::xml_attr(event.tag, "patternType") == "solid";
    } else if (name == "fgColor" && in_fill) {
      // Only a solid pattern shows fgColor as the cell's background; `solid` was set by the
      // patternFill tag that encloses this element.
      if (solid)
        fill = xlsx_color(event.tag, theme);
    } else if (name == "cellXfs") {
      // The flag keeps out xf elements found elsewhere, such as those of cellStyleXfs, which would
      // shift the indexes that cells use.
      in_cell_xfs = true;
    } else if (name == "xf" && in_cell_xfs) {
      // A cell whose style number lies past the kept entries gets the plain style in
      // `xlsx_cell_text`.
      xf_kept = xfs.size() < kMaxStyleEntries;
      if (!xf_kept)
        continue;
      XlsxXf xf;
      auto id = formats::xml_attr(event.tag, "numFmtId");
      xf.num_fmt_id = id ? parse_u16_owned(std::move(*id)).value_or(0) : 0;
      xf.font_id = u64_or_zero(formats::xml_attr(event.tag, "fontId"));
      xf.fill_id = u64_or_zero(formats::xml_attr(event.tag, "fillId"));
      xfs.push_back(xf);
    } else if (name == "alignment" && in_cell_xfs) {
      // Past the kept entries an alignment belongs to an xf that was left out.
      if (xf_kept)
        xfs.back().align = horizontal_align(formats::xml_attr(event.tag, "horizontal"));
    }
  }

  // Resolving waits until the whole part is read, so an xf may refer to a font, fill or format
  // that stands after it.
  std::vector<CellStyle> styles;
  styles.reserve(xfs.size());
  for (const XlsxXf& xf : xfs)
    styles.push_back(xlsx_cell_style(xf, formats, fonts, fills));
  return styles;
}

} // namespace vemra::render
