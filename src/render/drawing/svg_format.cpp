// Number, colour and text formatting of the metafile converters.
#include "render/drawing/svg_format.h"

#include <charconv>
#include <cmath>

#include "base/utf8.h"

namespace vemra::render {

Matrix concat_matrix(const Matrix& a, const Matrix& b) {
  return {a.m11 * b.m11 + a.m12 * b.m21,      a.m11 * b.m12 + a.m12 * b.m22,
          a.m21 * b.m11 + a.m22 * b.m21,      a.m21 * b.m12 + a.m22 * b.m22,
          a.dx * b.m11 + a.dy * b.m21 + b.dx, a.dx * b.m12 + a.dy * b.m22 + b.dy};
}

void append_number(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += '0';
    return;
  }
  // The largest finite double has 309 digits before the point.
  char buffer[400];
  // Most coordinates are whole numbers: written as integers they need no decimal rounding.
  if (constexpr double kExactIntegers = 1e15;
      std::abs(value) < kExactIntegers && value == std::trunc(value) && value != 0) {
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, static_cast<long long>(value));
    out.append(buffer, end);
    return;
  }
  // Fixed notation with a precision rounds the exact binary value, ties to even.
  auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
  if (ec != std::errc()) {
    out += '0';
    return;
  }
  while (end > buffer && end[-1] == '0')
    --end;
  if (end > buffer && end[-1] == '.')
    --end;
  out.append(buffer, end);
}

std::string push_number(double value) {
  std::string out;
  append_number(out, value);
  return out;
}

std::string colorref_hex(std::uint32_t colour) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "#";
  for (int shift = 0; shift < 24; shift += 8) {
    const unsigned byte = (colour >> shift) & 0xFF;
    out += kHex[byte >> 4];
    out += kHex[byte & 0xF];
  }
  return out;
}

namespace {

// Characters that cannot stand in SVG text: the C0 and C1 controls (tab and line feed among
// them, as the converters place every text on one line) and what XML 1.0 forbids or reserves as
// non-characters (U+FDD0 to U+FDEF and the last two code points of every plane). U+FFFE in a
// text made the whole document ill-formed, so the picture disappeared.
bool dropped_from_text(char32_t c) {
  if (c <= 0x1F || (c >= 0x7F && c <= 0x9F))
    return true;
  if (c >= 0xFDD0 && c <= 0xFDEF)
    return true;
  if ((c & 0xFFFE) == 0xFFFE)
    return true;
  return !vemra::is_scalar_value(c);
}

// The next code point of well-formed UTF-8 at text[i], advancing i; a malformed sequence gives
// U+FFFD (the converters only ever pass text they built, so this is a safety net).
char32_t next_code_point(std::string_view text, std::size_t& i) {
  const auto lead = static_cast<unsigned char>(text[i++]);
  if (lead < 0x80)
    return lead;
  int extra = 0;
  char32_t c = 0;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1;
    c = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2;
    c = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3;
    c = lead & 0x07;
  } else {
    return vemra::kReplacementCharacter;
  }
  for (int k = 0; k < extra; ++k) {
    if (i >= text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
      return vemra::kReplacementCharacter;
    c = (c << 6) | (static_cast<unsigned char>(text[i++]) & 0x3F);
  }
  return c;
}

} // namespace

std::string svg_escape_text(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    const char32_t c = next_code_point(utf8, i);
    if (dropped_from_text(c))
      continue;
    switch (c) {
    case U'"':
      out += "&quot;";
      break;
    case U'&':
      out += "&amp;";
      break;
    case U'<':
      out += "&lt;";
      break;
    case U'>':
      out += "&gt;";
      break;
    default:
      // Re-encoded rather than copied, so that the output is well-formed whatever came in.
      if (c < 0x80)
        out += static_cast<char>(c);
      else
        vemra::append_utf8(out, c);
    }
  }
  return out;
}

std::string collect_latin1(formats::Bytes bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::uint8_t b : bytes)
    vemra::append_utf8(out, b);
  return out;
}

void append_attr(std::string& out, std::string_view name, std::string_view value) {
  out += ' ';
  out += name;
  out += "=\"";
  out += value;
  out += '"';
}

void append_attr(std::string& out, std::string_view name, double value) {
  out += ' ';
  out += name;
  out += "=\"";
  append_number(out, value);
  out += '"';
}

} // namespace vemra::render
