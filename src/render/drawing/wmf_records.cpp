// The WMF record loop: the header check, the state records with save and restore, the object
// table, the shapes and bitmaps, and the document drawn in the frame window.
#include <algorithm>
#include <cmath>
#include <exception>

#include "render/drawing/bitmap.h"
#include "render/drawing/metafile.h"
#include "render/drawing/wmf_converter.h"

namespace vemra::render {

namespace wmf {

namespace {

// An optional placeable header of this size comes first, recognised by its key.
constexpr std::uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr std::uint64_t kPlaceableBytes = 22;
// The metafile header: its size field (in words) must say 9, and records follow its 18 bytes.
constexpr std::uint16_t kHeaderWords = 9;
constexpr std::uint64_t kHeaderBytes = 18;
// Every record is a u32 size in words and a u16 function number; three words at least.
constexpr std::uint64_t kMinRecordWords = 3;
// Record offsets count from the start of this prefix, so the first parameter of a record lies at
// byte 6.
constexpr std::uint64_t kRecordPrefixBytes = 6;
// A DIB needs a bitmap-info header of at least this size.
constexpr std::uint64_t kMinDibHeader = 40;
// Pen and brush styles.
constexpr std::uint16_t kNullPen = 5;
constexpr std::uint16_t kSolidBrush = 0, kHatchedBrush = 2;
constexpr std::uint16_t kWinding = 2;

// Unscoped with a 16-bit base, so that the function number read from a record compares with these
// names without a cast.
enum Function : std::uint16_t {
  kEof = 0x0000,
  kSaveDc = 0x001E,
  kSetPolyFillMode = 0x0106,
  kRestoreDc = 0x0127,
  kSelectObject = 0x012D,
  kSetTextAlign = 0x012E,
  kDeleteObject = 0x01F0,
  kSetTextColor = 0x0209,
  kSetWindowOrg = 0x020B,
  kSetWindowExt = 0x020C,
  kLineTo = 0x0213,
  kMoveTo = 0x0214,
  kCreatePenIndirect = 0x02FA,
  kCreateFontIndirect = 0x02FB,
  kCreateBrushIndirect = 0x02FC,
  kPolygon = 0x0324,
  kPolyline = 0x0325,
  kEllipse = 0x0418,
  kRectangle = 0x041B,
  kTextOut = 0x0521,
  kPolyPolygon = 0x0538,
  kRoundRect = 0x061C,
  kDibBitBlt = 0x0940,
  kExtTextOut = 0x0A32,
  kDibStretchBlt = 0x0B41,
  kStretchDib = 0x0F43,
};

// The smallest record size in words each interpreted function needs.
std::uint64_t min_words(std::uint16_t function) {
  // The sizes include the three-word prefix: 5 words leave two parameter words, at bytes 6 to 9.
  // SAVEDC, RESTOREDC, SETPOLYFILLMODE and SETTEXTALIGN fall to the default, since a record of
  // three words is valid for them and takes default parameters.
  switch (function) {
  case kSelectObject:
  case kDeleteObject:
  case kPolygon:
  case kPolyline:
  case kTextOut:
  case kPolyPolygon:
    return 4;
  case kSetTextColor:
  case kSetWindowOrg:
  case kSetWindowExt:
  case kLineTo:
  case kMoveTo:
    return 5;
  case kCreateBrushIndirect:
    return 6;
  case kEllipse:
  case kRectangle:
  case kExtTextOut:
    return 7;
  case kCreatePenIndirect:
  case kCreateFontIndirect:
    return 8;
  case kRoundRect:
    return 9;
  // For the three bitmap records this is exactly the part before the DIB: 11 words are 22 bytes,
  // and bitmap() finds the DIB at 14 + 8 = 22. Likewise 13 words give 26 and 14 words give 28.
  case kDibBitBlt:
    return 11;
  case kDibStretchBlt:
    return 13;
  case kStretchDib:
    return 14;
  default:
    return kMinRecordWords;
  }
}

// A value past the record's end reads as 0. The result is a double, so that sums and differences
// of coordinates cannot overflow 16 bits.
double i16_at(const Record& r, std::uint64_t offset) {
  return r.data.i16(offset).value_or(0);
}
std::uint16_t u16_at(const Record& r, std::uint64_t offset) {
  return r.data.u16(offset).value_or(0);
}
// WMF points are written y first.
Point yx_at(const Record& r, std::uint64_t offset) {
  return {i16_at(r, offset + 2), i16_at(r, offset)};
}

// Pops saved states into the current one. The object table, the frame and the drawing are not part
// of the state, so a restore leaves them as they are.
void restore(WmfConverter& c, const Record& r) {
  // A negative count is relative: -3 pops three states and keeps the last popped. A record without
  // a parameter counts as -1, and zero or a positive value also pops one.
  const std::int64_t v = r.words() == kMinRecordWords ? -1 : i16_at(r, 6);
  const std::uint64_t n = v < 0 ? static_cast<std::uint64_t>(-v) : 1;
  // The loop ends early on an empty stack, so a count larger than the depth stops at the oldest
  // save, and a restore without a save changes nothing.
  for (std::uint64_t i = 0; i < n && !c.saved.empty(); ++i) {
    c.state = std::move(c.saved.back());
    c.saved.pop_back();
  }
}

// Later records name objects by table index, so the choice of entry matters: after entries 3 and 1
// are deleted, the next creation takes 1, the one after it 3, and only then does the table grow.
void create_object(WmfConverter& c, WmfObject object) {
  if (!c.free_entries.empty()) {
    c.objects[c.free_entries.top()] = std::move(object);
    c.free_entries.pop();
    return;
  }
  c.objects.push_back(std::move(object));
}

void delete_object(WmfConverter& c, std::uint16_t index) {
  // Deleting an entry that is already empty must not queue its index again, or two later creations
  // would be given the same entry and the second would overwrite the first.
  if (index >= c.objects.size() || std::holds_alternative<Empty>(c.objects[index]))
    return;
  c.objects[index] = Empty{};
  c.free_entries.push(index);
}

// The fields lie at bytes 6 (style), 8 (width) and 12 (colour); the word at byte 10 is not read. A
// width of 0 or less becomes 1.
Pen read_pen(const Record& r) {
  static constexpr const char* kDashes[] = {"", "6 3", "1 2", "6 2 1 2", "6 2 1 2 1 2"};
  // Only the low four bits select the line style. Styles 0 to 4 index the dash table, 5 is the
  // invisible pen, and 6 to 15 keep the empty dash and so draw solid.
  const std::uint16_t style = u16_at(r, 6) & 0xF;
  Pen pen;
  pen.visible = style == kNullPen ? 0 : 1;
  pen.width = std::max(i16_at(r, 8), 1.0);
  pen.colour = r.data.u32(12).value_or(0);
  if (style < std::size(kDashes))
    pen.dash = kDashes[style];
  return pen;
}

Brush read_brush(const Record& r) {
  const std::uint16_t style = u16_at(r, 6);
  // A hatched brush is painted as a plain fill in its colour. Every other style turns the fill
  // off, which wmf_attrs writes as "none".
  if (style == kSolidBrush || style == kHatchedBrush)
    return {1, r.data.u32(8).value_or(0)};
  return {0, 0};
}

// Copies the object's values into the state, so deleting or replacing the table entry later does
// not change what is selected. An index past the table or an empty entry leaves the selection
// alone.
void select_object(WmfConverter& c, std::uint16_t index) {
  if (index >= c.objects.size())
    return;
  WmfState& s = c.state;
  const WmfObject& object = c.objects[index];
  if (const Pen* pen = std::get_if<Pen>(&object)) {
    s.pen_width = pen->width;
    s.pen_colour = pen->colour;
    if (pen->visible)
      s.pen_dash = pen->dash;
    else
      s.pen_dash.reset();
  } else if (const Brush* brush = std::get_if<Brush>(&object)) {
    s.brush_solid = brush->solid;
    s.brush_colour = brush->colour;
  } else if (const WmfFont* font = std::get_if<WmfFont>(&object)) {
    s.font = *font;
  }
}

// The i16 pairs (x, y) of a polygon record, those lying wholly inside it.
std::vector<Point> read_points(const Record& r, std::uint64_t offset, std::uint64_t count) {
  std::vector<Point> points;
  // The size is compared first because the subtraction is unsigned and would wrap. A 20-byte
  // record with points from byte 8 has room for (20 - 8) / 4 = 3 points, so a count of 5 yields 3.
  const std::uint64_t room = r.data.size() > offset ? (r.data.size() - offset) / 4 : 0;
  const std::uint64_t n = std::min(count, room);
  // The reservation is bounded by the record's real size, not by the count it claims.
  points.reserve(static_cast<std::size_t>(n));
  for (std::uint64_t i = 0; i < n; ++i)
    points.push_back({i16_at(r, offset + 4 * i), i16_at(r, offset + 4 * i + 2)});
  return points;
}

void line_to(WmfConverter& c, const Record& r) {
  const Point to = yx_at(r, 6);
  std::string e = "<polyline";
  append_attr(e, "points", wmf_points(c, {c.state.pos, to}));
  e += wmf_attrs(c, false);
  e += "/>";
  wmf_push_element(c, e);
  // The position moves only after the line is drawn from the old one. It stays in logical units,
  // so a window change before the next line maps it afresh.
  c.state.pos = to;
}

void poly(WmfConverter& c, const Record& r, bool polygon) {
  // The count is at byte 6 and the points start at byte 8. With fewer than two points nothing is
  // drawn and the frame is not fixed.
  const std::vector<Point> points = read_points(r, 8, u16_at(r, 6));
  if (points.size() < 2)
    return;
  std::string e = polygon ? "<polygon" : "<polyline";
  append_attr(e, "points", wmf_points(c, points));
  e += wmf_attrs(c, polygon);
  e += "/>";
  wmf_push_element(c, e);
}

void poly_polygon(WmfConverter& c, const Record& r) {
  // Fixed up front, so that the record settles the frame even when none of its polygons has enough
  // points to be mapped.
  wmf_fix_frame(c);
  const std::uint64_t n = u16_at(r, 6);
  // All the counts come first, then all the points. With two polygons of 3 and 4 points, the
  // counts are at bytes 8 and 10, the first points at 12 and the second at 12 + 4 * 3 = 24.
  std::uint64_t start = 8 + 2 * n;
  std::string d;
  for (std::uint64_t i = 0; i < n; ++i) {
    const auto count = r.data.u16(8 + 2 * i);
    if (!count)
      break; // the counts past the record's end, and the points after them, are not there
    const std::vector<Point> points = read_points(r, start, *count);
    // Advances by the recorded count before the size test, so that skipping a polygon of one point
    // still leaves the next one at its right offset.
    start += 4 * std::uint64_t{*count};
    if (points.size() < 2)
      continue;
    for (std::size_t k = 0; k < points.size(); ++k) {
      const Point p = wmf_map_point(c, points[k]);
      d += k == 0 ? 'M' : 'L';
      append_number(d, p.x);
      d += ' ';
      append_number(d, p.y);
    }
    // Each polygon is a closed subpath of one path element, so the fill rule applies across them
    // all and an inner polygon can cut a hole.
    d += 'Z';
  }
  std::string e = "<path";
  append_attr(e, "d", d);
  e += wmf_attrs(c, true);
  e += "/>";
  wmf_push_element(c, e);
}

// A rectangle in frame coordinates: x and y are the smaller ones of its corners, w and h are never
// negative.
struct Box {
  double x, y, w, h;
};

// The corners may come in any order, and the mapping may reverse an axis. With an unchanged
// window, (50, 10) and (20, 40) give x 20, y 10, width 30 and height 30.
Box map_box(WmfConverter& c, Point corner1, Point corner2) {
  wmf_fix_frame(c);
  const Point a = wmf_map_point(c, corner1), b = wmf_map_point(c, corner2);
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
}

void shape(WmfConverter& c, const Record& r) {
  // ROUNDRECT puts its corner height and width at bytes 6 and 8, which moves the box to byte 10.
  // The box itself is stored as bottom, right, top, left.
  const std::uint64_t at = r.function == kRoundRect ? 10 : 6;
  const double bottom = i16_at(r, at), right = i16_at(r, at + 2);
  const double top = i16_at(r, at + 4), left = i16_at(r, at + 6);
  const Box box = map_box(c, {left, top}, {right, bottom});
  std::string e;
  if (r.function == kEllipse) {
    e = "<ellipse";
    append_attr(e, "cx", box.x + box.w / 2);
    append_attr(e, "cy", box.y + box.h / 2);
    append_attr(e, "rx", box.w / 2);
    append_attr(e, "ry", box.h / 2);
  } else {
    e = "<rect";
    append_attr(e, "x", box.x);
    append_attr(e, "y", box.y);
    append_attr(e, "width", box.w);
    append_attr(e, "height", box.h);
    if (r.function == kRoundRect) {
      // The corner sizes stand as recorded, without the frame mapping.
      append_attr(e, "rx", std::abs(i16_at(r, 8)) / 2);
      // SVG takes radii where the record holds full sizes, height before width: a corner 20 high
      // gives ry 10.
      append_attr(e, "ry", std::abs(i16_at(r, 6)) / 2);
    }
  }
  e += wmf_attrs(c, true);
  e += "/>";
  wmf_push_element(c, e);
}

void bitmap(WmfConverter& c, const Record& r) {
  // Where height, width, y, x and the DIB lie in each of the three records.
  const std::uint64_t at = r.function == kDibBitBlt ? 14 : r.function == kDibStretchBlt ? 18 : 20;
  // The four placement words take 8 bytes and the DIB is the rest of the record. Its first field
  // is its own header size, which must reach the minimum as well as the bytes present.
  const auto dib = r.data.tail(at + 8);
  if (!dib || dib->size() < kMinDibHeader || r.data.u32(at + 8).value_or(0) < kMinDibHeader)
    return;
  // The same limit as in wmf_push_element, tested early so that no bitmap is converted and encoded
  // only to be dropped.
  if (c.body.size() > kMaxBodyBytes)
    return;
  const auto bmp = dib_to_bmp(*dib);
  if (!bmp)
    return;
  const double height = i16_at(r, at), width = i16_at(r, at + 2);
  const double y = i16_at(r, at + 4), x = i16_at(r, at + 6);
  const Box box = map_box(c, {x, y}, {x + width, y + height});
  std::string e = "<image";
  append_attr(e, "x", box.x);
  append_attr(e, "y", box.y);
  append_attr(e, "width", box.w);
  append_attr(e, "height", box.h);
  // The image is stretched to fill the box, whatever the proportions of its pixels.
  append_attr(e, "preserveAspectRatio", "none");
  append_attr(e, "href", bmp_data_uri(*bmp));
  e += "/>";
  wmf_push_element(c, e);
}

void interpret(WmfConverter& c, const Record& r) {
  // A record too short for its function is skipped, and the loop goes on with the next one.
  if (r.words() < min_words(r.function))
    return;
  WmfState& s = c.state;
  const bool bare = r.words() == kMinRecordWords;
  switch (r.function) {
  case kSaveDc:
    if (c.saved.size() < kMaxSaveDepth)
      c.saved.push_back(s);
    break;
  case kSetPolyFillMode:
    // Even-odd is the default: only an explicit winding mode turns it off.
    s.evenodd = bare || u16_at(r, 6) != kWinding;
    break;
  case kRestoreDc:
    restore(c, r);
    break;
  case kSelectObject:
    select_object(c, u16_at(r, 6));
    break;
  case kSetTextAlign:
    s.text_align = bare ? 0 : u16_at(r, 6);
    break;
  case kDeleteObject:
    delete_object(c, u16_at(r, 6));
    break;
  case kSetTextColor:
    s.text_colour = r.data.u32(6).value_or(0);
    break;
  case kSetWindowOrg:
    // Origin and extent change only how later points map. A frame already fixed keeps its values.
    s.window_org = yx_at(r, 6);
    break;
  case kSetWindowExt:
    s.window_ext = yx_at(r, 6);
    break;
  case kLineTo:
    line_to(c, r);
    break;
  case kMoveTo:
    s.pos = yx_at(r, 6);
    break;
  case kCreatePenIndirect:
    create_object(c, read_pen(r));
    break;
  case kCreateFontIndirect:
    create_object(c, wmf_read_font(r));
    break;
  case kCreateBrushIndirect:
    create_object(c, read_brush(r));
    break;
  case kPolygon:
  case kPolyline:
    poly(c, r, r.function == kPolygon);
    break;
  case kPolyPolygon:
    poly_polygon(c, r);
    break;
  case kEllipse:
  case kRectangle:
  case kRoundRect:
    shape(c, r);
    break;
  case kTextOut:
  case kExtTextOut:
    wmf_text_record(c, r);
    break;
  case kDibBitBlt:
  case kDibStretchBlt:
  case kStretchDib:
    bitmap(c, r);
    break;
  default:
    break; // every other function is ignored
  }
}

// Where the records start, or nothing when the data is not a WMF.
std::optional<std::uint64_t> read_header(const formats::ByteReader& data) {
  // Data too short for the key compares unequal and counts as having no placeable header. The size
  // field is the second word of the metafile header, hence s + 2; records start at byte 18, or at
  // 22 + 18 = 40 after a placeable header.
  const std::uint64_t s = data.u32(0) == kPlaceableKey ? kPlaceableBytes : 0;
  if (data.size() < 4 || data.size() < s + 4 || data.u16(s + 2) != kHeaderWords)
    return std::nullopt;
  return s + kHeaderBytes;
}

// Walks the records until an end record, a damaged or cut-off one, or the record limit. Each of
// these just ends the walk, and what was drawn before it is kept.
void run_records(WmfConverter& c, const formats::ByteReader& data, std::uint64_t offset) {
  for (std::uint64_t count = 0; count < kMaxRecords; ++count) {
    if (!data.has(offset, kRecordPrefixBytes))
      return;
    // The prefix check above makes this read and that of the function number succeed. The size is
    // widened to 64 bits, so doubling it to bytes cannot overflow.
    const std::uint64_t words = *data.u32(offset);
    const auto bytes = data.bytes(offset, 2 * words);
    // The minimum also guarantees progress: a size of 0 would leave the offset in place and read
    // the same record until the limit.
    if (words < kMinRecordWords || !bytes)
      return;
    const Record r{*data.u16(offset + 4), formats::ByteReader(*bytes)};
    if (r.function == kEof)
      return;
    interpret(c, r);
    offset += 2 * words;
  }
}

// The document, built around the drawing in its own buffer so that the largest string of the
// conversion is never copied.
std::string document(WmfConverter& c) {
  const Point o = c.frame_org, e = c.frame_ext;
  std::string out = "<svg";
  append_attr(out, "xmlns", kSvgNamespace);
  append_attr(out, "width", std::abs(e.x));
  append_attr(out, "height", std::abs(e.y));
  std::string view_box;
  // The view box must start at the smaller edge. A y origin of 100 with an extent of -100 covers 0
  // to 100, so it starts at 100 - 100 = 0.
  append_number(view_box, e.x < 0 ? o.x + e.x : o.x);
  view_box += ' ';
  append_number(view_box, e.y < 0 ? o.y + e.y : o.y);
  view_box += ' ';
  append_number(view_box, std::abs(e.x));
  view_box += ' ';
  append_number(view_box, std::abs(e.y));
  append_attr(out, "viewBox", view_box);
  append_attr(out, "preserveAspectRatio", "none");
  out += '>';
  const bool flipped = e.x < 0 || e.y < 0;
  if (flipped) {
    // A negative extent runs its axis backwards: mirror the drawing back into the view box.
    std::string transform = "translate(";
    append_number(transform, e.x < 0 ? 2 * o.x + e.x : 0);
    transform += ' ';
    // Mirrors about the middle of the frame: y becomes 2 * origin + extent - y. With origin 100
    // and extent -100 the shift is 100, so 100 goes to 0 and 0 to 100.
    append_number(transform, e.y < 0 ? 2 * o.y + e.y : 0);
    transform += ") scale(";
    transform += e.x < 0 ? "-1" : "1";
    transform += ' ';
    transform += e.y < 0 ? "-1" : "1";
    transform += ')';
    out += "<g";
    append_attr(out, "transform", transform);
    out += '>';
  }
  c.body.insert(0, out);
  if (flipped)
    c.body += "</g>";
  c.body += "</svg>";
  // The explicit move is needed because a member would otherwise be copied. It leaves the
  // converter without its drawing, so this is its last use.
  return std::move(c.body);
}

// The per-axis factor frame extent / window extent (1 when the window extent is 0).
double axis_scale(double frame, double window) {
  return window == 0 ? 1 : frame / window;
}

} // namespace

// The window in force at the first element becomes the picture's frame, and everything later is
// mapped onto it. A zero extent is recorded too, and wmf_to_svg then gives no picture.
void wmf_fix_frame(WmfConverter& c) {
  if (c.frame_set)
    return;
  c.frame_set = true;
  c.frame_org = c.state.window_org;
  c.frame_ext = c.state.window_ext;
}

Point wmf_map_point(WmfConverter& c, Point p) {
  wmf_fix_frame(c);
  const WmfState& s = c.state;
  // Points map to themselves while the window is still the frame. With a frame from 0 of extent
  // 1000 and a later window from 100 of extent 500, x = 150 becomes (150 - 100) * 2 = 100.
  return {c.frame_org.x + (p.x - s.window_org.x) * axis_scale(c.frame_ext.x, s.window_ext.x),
          c.frame_org.y + (p.y - s.window_org.y) * axis_scale(c.frame_ext.y, s.window_ext.y)};
}

void wmf_push_element(WmfConverter& c, const std::string& element) {
  // The size is tested before appending, so an element is written whole or not at all and the last
  // one may run past the limit.
  if (c.body.size() <= kMaxBodyBytes)
    c.body += element;
}

} // namespace wmf

std::optional<std::string> wmf_to_svg(formats::Bytes data) {
  try {
    const formats::ByteReader reader(data);
    const auto start = wmf::read_header(reader);
    if (!start)
      return std::nullopt;
    wmf::WmfConverter c;
    // Room for the drawing up front: growing it by doubling would hold two copies at once.
    c.body.reserve(
        std::min<std::size_t>(wmf::kMaxBodyBytes + wmf::kBodySlackBytes,
                              wmf::kBodyBytesPerInputByte * data.size() + wmf::kBodySlackBytes));
    wmf::run_records(c, reader, *start);
    // No picture results when no element fixed the frame, when nothing was written, or when an
    // extent is zero, which would give an empty view box.
    if (!c.frame_set || c.frame_ext.x == 0 || c.frame_ext.y == 0 || c.body.empty())
      return std::nullopt;
    return wmf::document(c);
  } catch (const std::exception&) {
    // Out of memory on a hostile picture: the caller shows its placeholder.
    return std::nullopt;
  }
}

} // namespace vemra::render
