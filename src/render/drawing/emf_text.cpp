// EMF fonts, text and bitmaps: EXTCREATEFONTINDIRECTW, EXTTEXTOUTA/W as `text` elements, and the
// block-transfer records as `image` elements holding their DIB as a BMP data URI.
#include <algorithm>
#include <cmath>

#include "base/utf8.h"
#include "render/drawing/bitmap.h"
#include "render/drawing/emf_converter.h"

namespace vemra::render::emf {

namespace {

// Font record: where the face name lies and how long it may be.
constexpr std::uint64_t kFaceOffset = 40;
constexpr std::uint64_t kFaceUnits = 32;
// A positive font height is a cell height; this turns it into the character height.
constexpr double kCellToCharacterHeight = 0.87;
// Weights from 600 up, so semibold as well as the usual 700, are written as bold.
constexpr std::int32_t kBoldWeight = 600;

// Text record fields.
constexpr std::uint64_t kMaxTextCharacters = 4096;
constexpr std::uint32_t kGlyphIndexes = 0x10;
// The offset of the spacing array lies at bytes 72 to 75, so a shorter record has none.
constexpr std::uint64_t kSpacingRecordBytes = 76;
// textLength is used only below this, so a hostile spacing array cannot stretch a text away.
constexpr double kMaxTextLength = 1'000'000;
// Rotations smaller than this many degrees are not written.
constexpr double kMinAngle = 0.05;
constexpr double kDegreesPerRadian = 57.29577951308232;
// Text alignment flags.
constexpr std::uint32_t kVerticalMask = 0x18, kBottom = 8, kBaseline = 0x18;
// kCentre contains the bit of kRight, as kBaseline contains that of kBottom, so each field is
// masked and compared whole; a single-bit test would take centred text for right-aligned.
constexpr std::uint32_t kHorizontalMask = 6, kRight = 2, kCentre = 6;

// Bitmap limits.
constexpr std::int32_t kMaxBitmapSide = 20000;
constexpr std::uint64_t kMaxBmpBytes = 0x800000;
// Covers the fields blit reads unchecked, the last being the compression at bytes 16 to 19.
constexpr std::uint64_t kMinBitmapInfo = 20;
constexpr std::uint32_t kUncompressed = 0, kBitFields = 3;
// Raster operations with a meaning here.
constexpr std::uint32_t kPatternCopy = 0xF00021;
constexpr std::uint32_t kSourceAnd = 0x8800C6;
constexpr std::uint32_t kSourceOr = 0xEE0086;

// Limits face names to characters that need no escaping between the single quotes emf_text puts
// around them, and that fit a char. A name such as O'Neil becomes ONeil.
bool face_character(std::uint16_t u) {
  return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == ' ' ||
         u == '-';
}

// Text and face names are converted one UTF-16 unit at a time, so half of a surrogate pair has no
// character of its own; both halves are dropped.
bool is_surrogate(std::uint16_t u) {
  return u >= 0xD800 && u <= 0xDFFF;
}

// The record's text as UTF-8, and whether any of it is not white space.
struct Text {
  std::string utf8;
  bool visible = false;
};

Text read_text(const Record& r, std::uint64_t count) {
  // Offsets count from the start of the record; the floor of 8 keeps the read clear of its type
  // and size.
  const std::uint64_t start = std::max<std::uint64_t>(r.data.u32(48).value_or(0), 8);
  Text text;
  const auto add = [&](char32_t ch) {
    vemra::append_utf8(text.utf8, ch);
    text.visible = text.visible || !vemra::is_white_space(ch);
  };
  if (r.type == kExtTextOutW) {
    // Units past the end of the record are skipped and the earlier ones kept, whereas the byte
    // form below needs its whole range present or yields no text.
    for (std::uint64_t i = 0; i < count; ++i) {
      const auto unit = r.data.u16(start + 2 * i);
      if (unit && !is_surrogate(*unit))
        add(*unit);
    }
  } else if (auto bytes = r.data.bytes(start, count)) {
    // Each byte is taken as the code point of the same value, so 0xE9 becomes U+00E9.
    for (std::uint8_t b : *bytes)
      add(b);
  }
  return text;
}

// Adds up the per-character advances and scales them to device units: three advances of 10 at a
// scale of 2 give 60. Entries outside the record count as 0, and a total of 0 makes emf_text leave
// out textLength.
double text_length(const EmfConverter& c, const Record& r, std::uint64_t count) {
  if (r.size() < kSpacingRecordBytes)
    return 0;
  const std::uint64_t start = std::max<std::uint64_t>(r.data.u32(72).value_or(0), 8);
  double sum = 0;
  for (std::uint64_t i = 0; i < count; ++i)
    sum += r.data.u32(start + 4 * i).value_or(0);
  return sum * emf_length_scale(c);
}

void blit(EmfConverter& c, Point at, Point extent, formats::Bytes info, formats::Bytes bits,
          std::uint32_t rop) {
  if (info.size() < kMinBitmapInfo)
    return;
  const formats::ByteReader h(info);
  const std::uint32_t header = *h.u32(0);
  const std::int32_t width = *h.i32(4), height = *h.i32(8);
  const std::uint16_t bit_count = *h.u16(14);
  const std::uint32_t compression = *h.u32(16);
  const std::uint32_t used = h.u32(32).value_or(0);
  // A negative height, which marks a top-down bitmap, is accepted. The widening before std::abs
  // matters because the lowest 32-bit value has no positive counterpart.
  if (header < 12 || width <= 0 || width > kMaxBitmapSide || height == 0 ||
      std::abs(static_cast<std::int64_t>(height)) > kMaxBitmapSide || bit_count == 0 ||
      (compression != kUncompressed && compression != kBitFields))
    return;
  // An explicit colour count wins; otherwise depths up to 8 bits have a full palette and deeper
  // ones none. With 8 bits and a 40-byte header that is 256 entries, so span is at least 40 + 1024
  // = 1064.
  const std::uint64_t entries = used != 0 ? used : bit_count < 9 ? (1u << bit_count) : 0;
  const std::uint64_t span = std::max<std::uint64_t>(header + 4 * entries, info.size());
  // The 14 bytes are the BMP file header. Testing the sizes first avoids building a file that
  // would be thrown away.
  if (14 + info.size() + bits.size() > kMaxBmpBytes || c.body.size() > kMaxBodyBytes)
    return;
  const auto bmp = bmp_file(info, span, bits);
  if (!bmp)
    return;
  // A negative extent reaches left of or above its origin, so the corner moves there: x 100 with
  // extent -40 becomes x 60 with extent 40.
  if (extent.x < 0) {
    at.x += extent.x;
    extent.x = -extent.x;
  }
  if (extent.y < 0) {
    at.y += extent.y;
    extent.y = -extent.y;
  }
  // Mapping can swap the corners, as the metric modes do by turning y over, so the minimum and the
  // absolute difference are taken after it; SVG allows no negative width or height.
  const Point a = emf_map_point(c, at);
  const Point b = emf_map_point(c, {at.x + extent.x, at.y + extent.y});
  std::string& out = c.body;
  out += "<image";
  append_attr(out, "x", std::min(a.x, b.x));
  append_attr(out, "y", std::min(a.y, b.y));
  append_attr(out, "width", std::abs(b.x - a.x));
  append_attr(out, "height", std::abs(b.y - a.y));
  append_attr(out, "preserveAspectRatio", "none");
  // These blends match the bitwise operations for black and white: multiply lets white leave the
  // background alone, screen does so for black. Other operations are drawn as a plain copy.
  if (rop == kSourceAnd)
    append_attr(out, "style", "mix-blend-mode:multiply");
  else if (rop == kSourceOr)
    append_attr(out, "style", "mix-blend-mode:screen");
  append_clip(out, c);
  append_attr(out, "href", bmp_data_uri(*bmp));
  out += "/>";
}

} // namespace

// The unchecked reads rely on interpret having skipped records under 32 bytes; everything from
// offset 32 on is optional.
EmfFont emf_read_font(const Record& r) {
  EmfFont font;
  const std::int64_t height = *r.data.i32(12);
  // A negative height is already a character height, so -20 gives 20, while a cell height of 20
  // gives 17.4.
  font.height = height < 0 ? -static_cast<double>(height) : height * kCellToCharacterHeight;
  font.escapement = *r.data.i32(20);
  font.bold = *r.data.i32(28) >= kBoldWeight;
  font.italic = r.size() > 32 && r.data.u8(32).value_or(0) != 0;
  font.underline = r.size() >= 34 && r.data.u8(33).value_or(0) != 0;
  for (std::uint64_t i = 0; i < kFaceUnits; ++i) {
    const auto unit = r.data.u16(kFaceOffset + 2 * i);
    if (!unit)
      continue;
    if (*unit == 0)
      break;
    if (!is_surrogate(*unit) && face_character(*unit))
      font.face += static_cast<char>(*unit);
  }
  return font;
}

// Relies on the 56-byte minimum enforced by interpret for its unchecked reads. Strings of glyph
// indexes are left out because they hold font-specific numbers, not characters.
void emf_text(EmfConverter& c, const Record& r) {
  const std::uint32_t count = *r.data.u32(44);
  if (count == 0 || (*r.data.u32(52) & kGlyphIndexes))
    return;
  const std::uint64_t n = std::min<std::uint64_t>(count, kMaxTextCharacters);
  const Text text = read_text(r, n);
  if (!text.visible || c.body.size() > kMaxBodyBytes)
    return;
  const EmfState& s = c.state;
  const EmfFont font = s.font.value_or(EmfFont{});
  const double scale = emf_length_scale(c);
  // A zero or tiny height still gives a size of 1.
  const double product = font.height * scale;
  const double size = product >= 1 ? product : 1.0;
  Point at = emf_map_point(
      c, {static_cast<double>(*r.data.i32(36)), static_cast<double>(*r.data.i32(40))});
  const std::uint32_t vertical = s.text_align & kVerticalMask;
  // SVG places text by its baseline, so other alignments are shifted by an approximate descent or
  // ascent: at size 10, bottom moves up 2 and top moves down 8.
  if (vertical == kBottom)
    at.y -= 0.2 * size;
  else if (vertical != kBaseline)
    at.y += 0.8 * size;
  const std::uint32_t horizontal = s.text_align & kHorizontalMask;
  const char* anchor = horizontal == kRight ? "end" : horizontal == kCentre ? "middle" : "start";
  const std::string family = font.face.empty() ? "sans-serif" : "'" + font.face + "',sans-serif";
  const double length = text_length(c, r, n);
  // Escapement is in tenths of a degree counterclockwise, while SVG angles turn clockwise with y
  // downwards, hence the division by -10: 900 becomes -90. The direction of the transformed x axis
  // is added to it.
  const double angle =
      std::atan2(s.world.m12, s.world.m11) * kDegreesPerRadian + font.escapement / -10.0;

  std::string& out = c.body;
  out += "<text";
  append_attr(out, "x", at.x);
  append_attr(out, "y", at.y);
  append_attr(out, "font-size", size);
  append_attr(out, "font-family", family);
  append_attr(out, "fill", colorref_hex(s.text_colour));
  append_attr(out, "text-anchor", anchor);
  if (font.bold)
    append_attr(out, "font-weight", "bold");
  if (font.italic)
    append_attr(out, "font-style", "italic");
  if (font.underline)
    append_attr(out, "text-decoration", "underline");
  if (length > 0 && length < kMaxTextLength) {
    append_attr(out, "textLength", length);
    append_attr(out, "lengthAdjust", "spacingAndGlyphs");
  }
  // Turning about the text's own position keeps its anchor in place.
  if (std::abs(angle) > kMinAngle) {
    std::string rotate = "rotate(";
    append_number(rotate, angle);
    rotate += ' ';
    append_number(rotate, at.x);
    rotate += ' ';
    append_number(rotate, at.y);
    rotate += ')';
    append_attr(out, "transform", rotate);
  }
  append_clip(out, c);
  out += '>';
  out += svg_escape_text(text.utf8);
  out += "</text>";
}

// Picks the field offsets of the two record layouts, then hands both to blit. The minimum sizes in
// interpret, 80 bytes for kStretchDiBits and 100 for the others, cover these fixed fields.
void emf_bitmap_record(EmfConverter& c, const Record& r) {
  const bool dibits = r.type == kStretchDiBits;
  const Point at{static_cast<double>(*r.data.i32(24)), static_cast<double>(*r.data.i32(28))};
  const Point extent =
      dibits ? Point{static_cast<double>(*r.data.i32(72)), static_cast<double>(*r.data.i32(76))}
             : Point{static_cast<double>(*r.data.i32(32)), static_cast<double>(*r.data.i32(36))};
  const std::uint32_t rop = *r.data.u32(dibits ? 68 : 40);
  const std::uint64_t fields = dibits ? 48 : 84;
  const std::uint32_t info_size = *r.data.u32(fields + 4);
  if (!dibits && info_size == 0) {
    // A pattern copy without a bitmap fills its rectangle with the brush.
    if (rop == kPatternCopy)
      emf_poly(c,
               {at,
                {at.x + extent.x, at.y},
                {at.x + extent.x, at.y + extent.y},
                {at.x, at.y + extent.y}},
               true, false);
    return;
  }
  // Both offsets count from the start of the record; if either range does not fit inside it,
  // nothing is drawn.
  const auto info = r.data.bytes(std::max<std::uint64_t>(*r.data.u32(fields), 8), info_size);
  const auto bits =
      r.data.bytes(std::max<std::uint64_t>(*r.data.u32(fields + 8), 8), *r.data.u32(fields + 12));
  if (!info || !bits)
    return;
  blit(c, at, extent, *info, *bits, rop);
}

} // namespace vemra::render::emf
