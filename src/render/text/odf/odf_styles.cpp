// OpenDocument style tables: styles of every family in one table, list styles as level marker
// codes, page layouts and master pages; and the small value readers every walker shares.
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

#include "base/utf8.h"
#include "formats/xml_parts.h"
#include "render/text/odf/odf_reader.h"

namespace vemra::render {

using formats::xml_attr;
using formats::XmlEventKind;
using formats::XmlTag;

namespace {

// How many styles one resolution follows: the named style and 11 ancestors.
constexpr int kMaxStyleChain = 12;

// Accepts just the seven-character "#rrggbb" form and hands the six digits after the '#' to the
// hex parser. "#fff", "red" and "transparent" all give nothing, so callers can't tell a keyword
// from a missing attribute.
std::optional<Rgb> colour(const std::optional<std::string>& value) {
  if (!value || value->size() != 7 || (*value)[0] != '#') {
    return std::nullopt;
  }
  return formats::parse_hex_rgb(std::string_view(*value).substr(1));
}

// A whole unsigned 32-bit decimal with an optional '+'.
std::optional<std::uint32_t> parse_u32(std::string_view text) {
  // from_chars takes no leading '+', so one is removed here; "++5" still fails because the second
  // sign reaches the parser.
  if (!text.empty() && text[0] == '+') {
    text.remove_prefix(1);
  }
  if (text.empty()) {
    return std::nullopt;
  }
  std::uint32_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Both checks are needed: the error code catches overflow and text without digits, the end
  // pointer catches trailing characters such as the "px" of "600px".
  if (ec != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

// Bold is the keyword or a whole number from 600 up: "700" is bold, "500" is not. Words such as
// "normal" or "bolder" fail to parse and count as not bold.
bool is_bold(std::string_view weight) {
  if (weight == "bold") {
    return true;
  }
  const std::optional<std::uint32_t> n = parse_u32(weight);
  return n && *n > 599;
}

// Just the first word decides: "super 58%" is Super, "-33% 58%" gives -33 and so Sub, and "0%
// 100%" is Baseline. The second word, a font scale, is dropped. Text that is neither keyword nor
// finite number falls back to Baseline.
VAlign text_position(std::string_view value) {
  const std::size_t start = value.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos) {
    return VAlign::Baseline;
  }
  std::string_view word = value.substr(start);
  word = word.substr(0, word.find_first_of(" \t\r\n"));
  if (word == "sub") {
    return VAlign::Sub;
  }
  if (word == "super") {
    return VAlign::Super;
  }
  while (!word.empty() && word.back() == '%') {
    word.remove_suffix(1);
  }
  const std::string number(word);
  char* end = nullptr;
  const double v = std::strtod(number.c_str(), &end);
  // strtod stops quietly at the first character it can't use, so the end pointer must reach the
  // end of the word; it also reads "inf" and "nan", which the finite check turns away.
  if (number.empty() || end != number.c_str() + number.size() || !std::isfinite(v)) {
    return VAlign::Baseline;
  }
  return v > 0 ? VAlign::Super : v < 0 ? VAlign::Sub : VAlign::Baseline;
}

// Strips white space, then single quotes, then double quotes, so 'Liberation Sans' in quotes
// yields the bare family name. A value made of quotes alone comes back empty, and the caller then
// leaves the font unset.
std::string trim_font(std::string_view value) {
  value = vemra::trim_white_space(value);
  while (!value.empty() && value.front() == '\'') {
    value.remove_prefix(1);
  }
  while (!value.empty() && value.back() == '\'') {
    value.remove_suffix(1);
  }
  while (!value.empty() && value.front() == '"') {
    value.remove_prefix(1);
  }
  while (!value.empty() && value.back() == '"') {
    value.remove_suffix(1);
  }
  return std::string(value);
}

// Writes the field only when the attribute is there and readable. A relative value such as "120%"
// has no unit odf_length_pt knows, so the field stays unset and can still be filled from a parent
// style.
void set_length(std::optional<float>& field, const XmlTag& tag, std::string_view name) {
  if (const auto value = xml_attr(tag, name)) {
    if (const auto pt = odf_length_pt(*value)) {
      field = pt;
    }
  }
}

// Unlike set_length, an attribute that is present overwrites the field even when it holds no
// readable colour, which leaves the field unset.
void set_background(std::optional<Rgb>& field, const XmlTag& tag) {
  if (const auto value = xml_attr(tag, "background-color")) {
    field = colour(value);
  }
}

// An attribute that is present sets its flag to true or false, not just true: a "normal" weight
// stores false, and that stops a bold parent from showing through in odf_merge_props. A missing
// attribute leaves the flag unset, hence inheritable.
void read_text_properties(const XmlTag& tag, OdfProps& props) {
  if (const auto v = xml_attr(tag, "font-weight")) {
    props.bold = is_bold(*v);
  }
  if (const auto v = xml_attr(tag, "font-style")) {
    props.italic = *v == "italic" || *v == "oblique";
  }
  if (const auto v = xml_attr(tag, "text-underline-style")) {
    props.underline = *v != "none" && *v != "normal";
  }
  if (const auto v = xml_attr(tag, "text-line-through-style")) {
    props.strike = *v != "none" && *v != "normal";
  }
  if (const auto c = colour(xml_attr(tag, "color"))) {
    props.color = c;
  }
  set_length(props.size, tag, "font-size");
  // font-name wins; font-family is read only when font-name is missing altogether, not when it is
  // empty.
  std::optional<std::string> font = xml_attr(tag, "font-name");
  if (!font) {
    font = xml_attr(tag, "font-family");
  }
  if (font) {
    std::string trimmed = trim_font(*font);
    if (!trimmed.empty()) {
      props.font = std::move(trimmed);
    }
  }
  if (const auto v = xml_attr(tag, "text-position")) {
    props.valign = text_position(*v);
  }
}

void read_paragraph_properties(const XmlTag& tag, OdfProps& props) {
  if (const auto v = xml_attr(tag, "text-align")) {
    // "start", "left" and unknown values all become Left, so a present attribute always overrides
    // the parent's alignment.
    props.align = (*v == "end" || *v == "right") ? Align::Right
                  : *v == "center"               ? Align::Center
                  : *v == "justify"              ? Align::Justify
                                                 : Align::Left;
  }
  set_length(props.margin_left, tag, "margin-left");
  set_length(props.margin_right, tag, "margin-right");
  set_length(props.text_indent, tag, "text-indent");
  set_length(props.space_before, tag, "margin-top");
  set_length(props.space_after, tag, "margin-bottom");
  if (const auto v = xml_attr(tag, "break-before")) {
    // Any other value, such as "auto" or "column", stores an explicit false, which cancels a
    // parent's page break.
    props.page_break_before = *v == "page";
  }
  set_background(props.background, tag);
}

// The five border attributes collapse into one flag: the first one naming a visible line style
// sets it and ends the search. With no match the flag stays unset rather than false.
void read_cell_properties(const XmlTag& tag, OdfProps& props) {
  set_background(props.background, tag);
  for (std::string_view name :
       {"border", "border-left", "border-right", "border-top", "border-bottom"}) {
    const auto v = xml_attr(tag, name);
    if (v && (v->find("solid") != std::string::npos || v->find("double") != std::string::npos ||
              v->find("dotted") != std::string::npos || v->find("dashed") != std::string::npos)) {
      props.border = true;
      return;
    }
  }
}

// Also serves drawing-page-properties, whose display flags are read at the end. Fill and stroke
// use the three states of OdfPaint: unset lets a parent's paint through, set without a colour
// blocks it, set with a colour replaces it.
void read_graphic_properties(const XmlTag& tag, OdfProps& props) {
  const auto fill = xml_attr(tag, "fill");
  const auto fill_colour = colour(xml_attr(tag, "fill-color"));
  // A colour without a fill attribute counts as a fill. With the attribute, "solid" takes the
  // colour, and other kinds, "none" and "gradient" alike, are stored as explicitly no colour.
  if (!fill) {
    if (fill_colour) {
      props.fill = {true, fill_colour};
    }
  } else if (*fill == "solid") {
    props.fill = {true, fill_colour};
  } else {
    props.fill = {true, std::nullopt};
  }
  if (const auto stroke = xml_attr(tag, "stroke")) {
    if (*stroke == "none") {
      props.stroke = {true, std::nullopt};
    } else {
      // Every stroke kind but "none" is drawn, in black when its colour is missing or unreadable.
      // A stroke-color without a stroke attribute is ignored.
      props.stroke = {true, colour(xml_attr(tag, "stroke-color")).value_or(Rgb{0, 0, 0})};
    }
  }
  set_length(props.stroke_width, tag, "stroke-width");
  if (const auto v = xml_attr(tag, "textarea-vertical-align")) {
    if (*v == "top") {
      props.text_valign = 0;
    } else if (*v == "middle") {
      props.text_valign = 1;
    } else if (*v == "bottom") {
      props.text_valign = 2;
    }
  }
  set_background(props.background, tag);
  const auto flag = [&](std::optional<bool>& field, std::string_view name) {
    if (const auto v = xml_attr(tag, name)) {
      field = *v == "true";
    }
  };
  flag(props.display_header, "display-header");
  flag(props.display_footer, "display-footer");
  flag(props.display_page_number, "display-page-number");
  flag(props.display_date_time, "display-date-time");
}

// Stores the marker code of one level in the vector of the open list style. A level that is
// missing or not a whole unsigned number is skipped.
void read_list_level(const XmlTag& tag, std::string_view local, std::vector<char32_t>& levels) {
  const auto level_text = xml_attr(tag, "level");
  if (!level_text) {
    return;
  }
  const auto level = parse_int_owned(*level_text);
  if (!level) {
    return;
  }
  // Levels count from 1, indexes from 0: level 3 goes to index 2, level 0 is treated as level 1,
  // and level 50 is held at index 20. The cap keeps a huge level in the file from sizing the
  // vector.
  const std::size_t index = std::min<std::uint64_t>(*level == 0 ? 0 : *level - 1, 20);
  if (levels.size() <= index) {
    // Grows only, so levels read earlier survive. If level 3 comes first, levels 1 and 2 become
    // plain bullets until their own elements overwrite them.
    levels.resize(index + 1, U'\u2022');
  }
  if (local == "list-level-style-number") {
    const auto format = xml_attr(tag, "num-format");
    // A numbered level with a missing or empty num-format shows no number, hence no marker.
    levels[index] = format && !format->empty() ? kOdfNumberedLevel : kOdfNoMarker;
    return;
  }
  const auto bullet = xml_attr(tag, "bullet-char");
  // Image levels usually end here too: without a bullet-char they get the plain bullet in place of
  // their picture.
  if (!bullet) {
    levels[index] = U'\u2022';
  } else if (vemra::trim_white_space(*bullet).empty()) {
    levels[index] = kOdfNoMarker;
  } else {
    levels[index] = first_char_owned(*bullet).value_or(U'\u2022');
  }
}

} // namespace

// One forward pass that adds to the tables. render_odf calls it for styles.xml first and
// content.xml second, so the order of those calls decides which definition of a shared name wins.
void read_odf_styles(std::string_view xml_text, OdfStyles& styles) {
  formats::XmlReader xml(xml_text);
  // Names of the elements now open, which tell a property element where it belongs. They are set
  // on start tags only: an empty element gets no end event, so its name would stay open and
  // collect the properties of later elements.
  std::optional<std::string> style, list_style, page_layout;
  for (;;) {
    const formats::XmlEvent& event = xml.next();
    if (event.kind == XmlEventKind::EndOfDocument || event.kind == XmlEventKind::Error) {
      return;
    }
    const std::string_view local = event.tag.local_name();
    if (event.kind == XmlEventKind::End) {
      if (local == "style") {
        style.reset();
      } else if (local == "list-style") {
        list_style.reset();
      } else if (local == "page-layout") {
        page_layout.reset();
      }
      continue;
    }
    if (event.kind != XmlEventKind::Start && event.kind != XmlEventKind::Empty) {
      continue;
    }
    const XmlTag& tag = event.tag;
    const bool start = event.kind == XmlEventKind::Start;
    if (start && local == "body") {
      return;
    }
    if (local == "style") {
      if (auto name = xml_attr(tag, "name")) {
        OdfProps props;
        props.parent = xml_attr(tag, "parent-style-name");
        // The entry is made anew, so nothing of an earlier style with this name remains. The name
        // is copied as the key here because it is moved from just below.
        styles.style_props.insert_or_assign(*name, std::move(props));
        if (start) {
          style = std::move(name);
        }
      }
    } else if (local == "page-layout") {
      if (auto name = xml_attr(tag, "name")) {
        // An existing entry is kept here; its values change only when a page-layout-properties
        // element follows.
        styles.page_layouts.try_emplace(*name);
        if (start) {
          page_layout = std::move(name);
        }
      }
    } else if (local == "master-page") {
      if (auto name = xml_attr(tag, "name")) {
        // Appended without a check for duplicates, which keeps document order; the first entry
        // matters because it supplies the page geometry.
        styles.master_pages.push_back(
            {std::move(*name), xml_attr(tag, "page-layout-name"), xml_attr(tag, "style-name")});
      }
    } else if (local == "list-style") {
      if (auto name = xml_attr(tag, "name")) {
        // A repeated list style keeps its earlier levels, and the new definition replaces them
        // level by level.
        styles.list_styles.try_emplace(*name);
        if (start) {
          list_style = std::move(name);
        }
      }
    } else if (local == "list-level-style-number" || local == "list-level-style-bullet" ||
               local == "list-level-style-image") {
      if (list_style) {
        if (auto found = styles.list_styles.find(*list_style); found != styles.list_styles.end()) {
          read_list_level(tag, local, found->second);
        }
      }
    } else if (local == "page-layout-properties") {
      if (page_layout) {
        if (auto found = styles.page_layouts.find(*page_layout);
            found != styles.page_layouts.end()) {
          OdfPageLayout& layout = found->second;
          const auto length = [&](std::string_view name) {
            auto v = xml_attr(tag, name);
            return v ? length_pt_owned(std::move(*v)) : std::nullopt;
          };
          // All six values are assigned outright, so a missing or unreadable attribute clears what
          // an earlier definition of the same layout had set.
          layout.width = length("page-width");
          layout.height = length("page-height");
          layout.margin_top = length("margin-top");
          layout.margin_bottom = length("margin-bottom");
          layout.margin_left = length("margin-left");
          layout.margin_right = length("margin-right");
        }
      }
    } else if (local == "text-properties" || local == "paragraph-properties" ||
               local == "table-cell-properties" || local == "table-column-properties" ||
               local == "graphic-properties" || local == "drawing-page-properties") {
      // Properties outside a named style, such as those within a default-style element, have no
      // entry to go to and are dropped.
      if (!style) {
        continue;
      }
      const auto found = styles.style_props.find(*style);
      if (found == styles.style_props.end()) {
        continue;
      }
      OdfProps& props = found->second;
      if (local == "text-properties") {
        read_text_properties(tag, props);
      } else if (local == "paragraph-properties") {
        read_paragraph_properties(tag, props);
      } else if (local == "table-cell-properties") {
        read_cell_properties(tag, props);
      } else if (local == "table-column-properties") {
        const auto v = xml_attr(tag, "column-width");
        props.column_width = v ? odf_length_pt(*v) : std::nullopt;
      } else {
        read_graphic_properties(tag, props);
      }
    }
  }
}

// Walks from the named style up through its parents, merging each into the result. Since merging
// fills only unset fields, the nearest style must come first: a child of size 12 with a bold
// parent of size 10 resolves to bold, size 12.
OdfProps odf_resolved_props(const OdfReader& reader, const std::optional<std::string>& name) {
  OdfProps result;
  if (!name || reader.styles == nullptr) {
    return result;
  }
  const std::string* current = &*name;
  // The fixed count also ends a cycle of parents; merging the same style again changes nothing.
  for (int count = 0; count < kMaxStyleChain; ++count) {
    const auto found = reader.styles->style_props.find(*current);
    // An unknown name ends the walk, and what nearer styles supplied is kept.
    if (found == reader.styles->style_props.end()) {
      break;
    }
    odf_merge_props(result, found->second);
    if (!found->second.parent) {
      break;
    }
    current = &*found->second.parent;
  }
  result.parent.reset();
  return result;
}

// A field added to OdfProps is inherited only if it is listed here.
void odf_merge_props(OdfProps& target, const OdfProps& source) {
  const auto fill = [](auto& to, const auto& from) {
    // Tests whether a value is present, not whether it is true: an explicit false in the target
    // stays.
    if (!to) {
      to = from;
    }
  };
  fill(target.font, source.font);
  fill(target.size, source.size);
  fill(target.margin_left, source.margin_left);
  fill(target.margin_right, source.margin_right);
  fill(target.text_indent, source.text_indent);
  fill(target.space_before, source.space_before);
  fill(target.space_after, source.space_after);
  fill(target.column_width, source.column_width);
  fill(target.stroke_width, source.stroke_width);
  fill(target.color, source.color);
  fill(target.background, source.background);
  // Paints are tested by their set flag, since an explicit "none" has no colour either and must
  // still block the parent's paint.
  if (!target.fill.set) {
    target.fill = source.fill;
  }
  if (!target.stroke.set) {
    target.stroke = source.stroke;
  }
  fill(target.bold, source.bold);
  fill(target.italic, source.italic);
  fill(target.underline, source.underline);
  fill(target.strike, source.strike);
  fill(target.page_break_before, source.page_break_before);
  fill(target.border, source.border);
  fill(target.display_header, source.display_header);
  fill(target.display_footer, source.display_footer);
  fill(target.display_page_number, source.display_page_number);
  fill(target.display_date_time, source.display_date_time);
  fill(target.valign, source.valign);
  fill(target.text_valign, source.text_valign);
  fill(target.align, source.align);
}

// Splits the text into a numeric prefix and a unit of exactly two characters: "2.5cm" gives 2.5 ×
// 28.346457, about 70.87 points, and "-0.5in" gives -36. A bare "0", "50%" and "12 pt" with an
// inner space all give nothing.
std::optional<float> odf_length_pt(std::string_view text) {
  text = vemra::trim_white_space(text);
  std::size_t n = 0;
  while (n < text.size() && ((text[n] >= '0' && text[n] <= '9') || text[n] == '+' ||
                             text[n] == '-' || text[n] == '.')) {
    ++n;
  }
  const std::string_view unit = text.substr(n);
  if (unit.size() != 2 || n == 0) {
    return std::nullopt;
  }
  double factor = 0;
  if (unit == "cm") {
    factor = 28.346457;
  } else if (unit == "mm") {
    factor = 2.8346457;
  } else if (unit == "in") {
    factor = 72;
  } else if (unit == "pt") {
    factor = 1;
  } else if (unit == "pc") {
    factor = 12;
  } else if (unit == "px") {
    factor = 0.75;
  } else {
    return std::nullopt;
  }
  std::string_view number = text.substr(0, n);
  // from_chars takes no leading '+'; a second sign after it stays an error.
  if (number[0] == '+') {
    number.remove_prefix(1);
    if (number.empty() || number[0] == '-' || number[0] == '+') {
      return std::nullopt;
    }
  }
  double value = 0;
  auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
  // The prefix scan accepts signs and dots anywhere, so this is what turns away "1.2.3pt" or
  // "1-2pt", where parsing stops early.
  if (ec != std::errc() || end != number.data() + number.size()) {
    return std::nullopt;
  }
  const double points = value * factor;
  // Checked again as float, because a product that fits a double can still be too large for the
  // result type.
  if (!std::isfinite(points) || !std::isfinite(static_cast<float>(points))) {
    return std::nullopt;
  }
  return static_cast<float>(points);
}

std::optional<float> odf_length_attr(const XmlTag& tag, std::string_view local) {
  const auto value = xml_attr(tag, local);
  return value ? odf_length_pt(*value) : std::nullopt;
}

std::optional<float> length_pt_owned(std::string text) {
  return odf_length_pt(text);
}

std::optional<std::uint64_t> parse_int_owned(std::string text) {
  std::string_view view = text;
  if (!view.empty() && view[0] == '+') {
    view.remove_prefix(1);
  }
  if (view.empty()) {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(view.data(), view.data() + view.size(), value);
  if (ec != std::errc() || end != view.data() + view.size()) {
    return std::nullopt;
  }
  return value;
}

// Decodes one UTF-8 character by hand. The bullet U+2022 is the bytes E2 80 A2: the lead byte
// gives length 3 and the value 2, the next byte makes it 0x80, the last 0x2022. Broken input gives
// U+FFFD; only empty text gives nothing.
std::optional<char32_t> first_char_owned(std::string text) {
  if (text.empty()) {
    return std::nullopt;
  }
  const auto byte = static_cast<unsigned char>(text[0]);
  const std::size_t len = byte < 0x80 ? 1 : byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
  // Covers a character cut off by the end of the text and a continuation byte standing where a
  // lead byte belongs.
  if (len > text.size() || (byte >= 0x80 && byte < 0xC0)) {
    return U'\uFFFD';
  }
  char32_t c = len == 1 ? byte : len == 2 ? byte & 0x1F : len == 3 ? byte & 0x0F : byte & 0x07;
  for (std::size_t i = 1; i < len; ++i) {
    const auto next = static_cast<unsigned char>(text[i]);
    if ((next & 0xC0) != 0x80) {
      return U'\uFFFD';
    }
    c = (c << 6) | (next & 0x3F);
  }
  // Surrogates and values past 0x10FFFF become U+FFFD, so a bullet character can't collide with
  // kOdfNumberedLevel or kOdfNoMarker, which lie just above that range.
  return vemra::is_scalar_value(c) ? c : U'\uFFFD';
}

} // namespace vemra::render
