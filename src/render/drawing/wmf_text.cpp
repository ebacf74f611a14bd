// What every WMF shape shares (its mapped points, its fill and stroke attributes) and the WMF
// text: fonts from CREATEFONTINDIRECT, and TEXTOUT and EXTTEXTOUT as `text` elements.
#include <algorithm>
#include <cmath>

#include "base/utf8.h"
#include "render/drawing/wmf_converter.h"

namespace vemra::render::wmf {

namespace {

// Pen widths are never written thinner than this.
constexpr double kMinStrokeWidth = 0.2;
// A positive font height is a cell height; dividing by this gives the character height.
constexpr double kCellToCharacterHeight = 1.15;
constexpr std::uint16_t kBoldWeight = 600;
// The font record's face name starts here and is read only from a record of 12 words.
constexpr std::uint64_t kFaceOffset = 24;
constexpr std::uint64_t kMinFaceRecordWords = 12;
// EXTTEXTOUT options that put a clipping or opaquing rectangle before the string.
// TEXTOUT (the other text record is EXTTEXTOUT).
constexpr std::uint16_t kTextOut = 0x0521;
constexpr std::uint16_t kRectangleOptions = 6;
constexpr std::uint64_t kRectangleBytes = 8;
// Text alignment flags.
constexpr std::uint16_t kVerticalMask = 0x18, kBottom = 8, kBaseline = 0x18;
constexpr std::uint16_t kHorizontalMask = 6, kRight = 2, kCentre = 6;

// The written face name: escaped, cut short, and without the apostrophes and backslashes that
// would end or escape the CSS string it is quoted in.
std::string family_of(formats::Bytes face) {
  if (face.empty())
    return "sans-serif";
  const std::string escaped = svg_escape_text(collect_latin1(face));
  std::string kept;
  for (char ch : escaped)
    if (ch != '\'' && ch != '\\')
      kept += ch;
  return "'" + kept + "', sans-serif";
}

bool all_white_space(formats::Bytes text) {
  // Each byte is the code point of the same value.
  return std::all_of(text.begin(), text.end(),
                     [](std::uint8_t b) { return vemra::is_white_space(b); });
}

void write_text(WmfConverter& c, Point at, formats::Bytes string) {
  if (string.empty() || all_white_space(string))
    return;
  const WmfState& s = c.state;
  const WmfFont font = s.font.value_or(WmfFont{});
  // The ratio is taken before this text fixes the frame: 1 when it is the picture's first element.
  const double size = font.height * wmf_window_ratio(c);
  Point p = wmf_map_point(c, at);
  const std::uint16_t vertical = s.text_align & kVerticalMask;
  if (vertical == kBottom)
    p.y -= 0.2 * size;
  else if (vertical != kBaseline)
    p.y += 0.8 * size;
  const std::uint16_t horizontal = s.text_align & kHorizontalMask;
  const char* anchor = horizontal == kRight ? "end" : horizontal == kCentre ? "middle" : "start";
  std::string style = "font-family:" + font.family + ";font-size:";
  append_number(style, size);
  style += "px;";
  if (font.bold)
    style += "font-weight:bold;";
  if (font.italic)
    style += "font-style:italic;";
  if (font.underline)
    style += "text-decoration:underline;";

  std::string e = "<text";
  append_attr(e, "x", p.x);
  append_attr(e, "y", p.y);
  append_attr(e, "text-anchor", anchor);
  append_attr(e, "fill", colorref_hex(s.text_colour));
  append_attr(e, "style", style);
  append_attr(e, "xml:space", "preserve");
  if (font.escapement != 0) {
    std::string rotate = "rotate(";
    append_number(rotate, font.escapement / -10);
    rotate += ' ';
    append_number(rotate, p.x);
    rotate += ' ';
    append_number(rotate, p.y);
    rotate += ')';
    append_attr(e, "transform", rotate);
  }
  e += '>';
  e += svg_escape_text(collect_latin1(string));
  e += "</text>";
  wmf_push_element(c, e);
}

} // namespace

std::string wmf_points(WmfConverter& c, const std::vector<Point>& points) {
  std::string out;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const Point p = wmf_map_point(c, points[i]);
    if (i > 0)
      out += ' ';
    append_number(out, p.x);
    out += ',';
    append_number(out, p.y);
  }
  return out;
}

double wmf_window_ratio(const WmfConverter& c) {
  const Point e = c.state.window_ext;
  const Point f = c.frame_set ? c.frame_ext : e;
  const auto mean = [](Point v) {
    return (std::max(std::abs(v.x), 1.0) + std::max(std::abs(v.y), 1.0)) / 2;
  };
  return mean(f) / mean(e);
}

std::string wmf_attrs(const WmfConverter& c, bool fill) {
  const WmfState& s = c.state;
  std::string out;
  append_attr(out, "fill", fill && s.brush_solid == 1 ? colorref_hex(s.brush_colour) : "none");
  if (s.evenodd)
    append_attr(out, "fill-rule", "evenodd");
  if (s.pen_dash) {
    append_attr(out, "stroke", colorref_hex(s.pen_colour));
    append_attr(out, "stroke-width", std::max(s.pen_width * wmf_window_ratio(c), kMinStrokeWidth));
    if (!s.pen_dash->empty())
      append_attr(out, "stroke-dasharray", *s.pen_dash);
  } else {
    append_attr(out, "stroke", "none");
  }
  return out;
}

WmfFont wmf_read_font(const Record& r) {
  const formats::ByteReader& d = r.data;
  WmfFont font;
  const double height = d.i16(6).value_or(0);
  font.height = std::max(height < 0 ? -height : height / kCellToCharacterHeight, 1.0);
  font.escapement = d.i16(10).value_or(0);
  font.bold = d.u16(14).value_or(0) >= kBoldWeight;
  font.italic = d.u8(16).value_or(0) != 0;
  font.underline = d.u8(17).value_or(0) != 0;
  formats::Bytes face;
  if (r.words() >= kMinFaceRecordWords) {
    face = d.tail(kFaceOffset).value_or(formats::Bytes{});
    const auto zero = std::find(face.begin(), face.end(), 0);
    face = face.first(static_cast<std::size_t>(zero - face.begin()));
    face = face.first(std::min(face.size(), kMaxFaceCharacters));
  }
  font.family = family_of(face);
  return font;
}

void wmf_text_record(WmfConverter& c, const Record& r) {
  const formats::ByteReader& d = r.data;
  if (r.function == kTextOut) { // count, string, then y and x after a fill byte
    const std::uint64_t count = d.u16(6).value_or(0);
    const auto string = d.bytes(8, count);
    const std::uint64_t at = 8 + count + (count & 1);
    const auto y = d.i16(at), x = d.i16(at + 2);
    if (!string || !y || !x)
      return;
    write_text(c, {static_cast<double>(*x), static_cast<double>(*y)}, *string);
    return;
  }
  // EXTTEXTOUT: y, x, count, options, an optional rectangle, then the string.
  const auto y = d.i16(6), x = d.i16(8);
  const std::uint64_t count = d.u16(10).value_or(0);
  const std::uint16_t options = d.u16(12).value_or(0);
  const std::uint64_t start = 14 + ((options & kRectangleOptions) ? kRectangleBytes : 0);
  const auto string = d.bytes(start, count);
  if (!string || !y || !x)
    return;
  write_text(c, {static_cast<double>(*x), static_cast<double>(*y)}, *string);
}

} // namespace vemra::render::wmf
