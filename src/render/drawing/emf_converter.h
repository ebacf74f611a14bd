// The EMF converter's state, shared by its record loop (emf_records.cpp), its geometry
// (emf_paths.cpp) and its text and bitmaps (emf_text.cpp). Internal to render/drawing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "formats/byte_reader.h"
#include "render/drawing/svg_format.h"

namespace vemra::render::emf {

// Limits of one conversion; they bound its work and memory by the input's size.
inline constexpr std::uint64_t kMaxRecords = 500'000;
// Points taken from one polyline record.
inline constexpr std::uint64_t kMaxPoints = 1'000'000;
// Object indexes above this are dropped; it bounds the object table.
inline constexpr std::uint32_t kMaxObjectIndex = 4095;
// States popped by one restore.
inline constexpr std::uint32_t kMaxRestoreCount = 64;
// Saves beyond this depth are ignored: each save copies the state, so an unbounded stack let a
// small file ask for gigabytes.
inline constexpr std::size_t kMaxSaveDepth = 4096;
// Elements are appended while the drawing holds at most this many bytes.
inline constexpr std::size_t kMaxBodyBytes = 0x800000;
// Reserved beyond the drawing's limit for the element that crosses it.
inline constexpr std::size_t kBodySlackBytes = 64 * 1024;
// The drawing is reserved at up to this many bytes per input byte (and at most its limit plus the
// slack): a record of a few bytes can write several times its size, and the pages reserved but
// never written cost no memory.
inline constexpr std::size_t kBodyBytesPerInputByte = 16;
// Path data grows while it holds at most this many bytes.
inline constexpr std::size_t kMaxPathBytes = 0x7FFFFF;
// Header bounds must give a width and height strictly between 0 and this.
inline constexpr double kMaxExtent = 10'000'000;
// The smallest length scale, so that lengths never vanish under a degenerate mapping.
inline constexpr double kMinLengthScale = 2.220446049250313e-16;

// The record types the converter interprets; every other type is ignored.
enum RecordType : std::uint32_t {
  kHeader = 1,
  kPolyBezier = 2,
  kPolygon = 3,
  kPolyline = 4,
  kPolyBezierTo = 5,
  kPolylineTo = 6,
  kSetWindowExtEx = 9,
  kSetWindowOrgEx = 10,
  kSetViewportExtEx = 11,
  kSetViewportOrgEx = 12,
  kEof = 14,
  kSetMapMode = 17,
  kSetPolyFillMode = 19,
  kSetTextAlign = 22,
  kSetTextColor = 24,
  kMoveToEx = 27,
  kSaveDc = 33,
  kRestoreDc = 34,
  kSetWorldTransform = 35,
  kModifyWorldTransform = 36,
  kSelectObject = 37,
  kCreatePen = 38,
  kCreateBrushIndirect = 39,
  kDeleteObject = 40,
  kEllipse = 42,
  kRectangle = 43,
  kLineTo = 54,
  kBeginPath = 59,
  kEndPath = 60,
  kCloseFigure = 61,
  kFillPath = 62,
  kStrokeAndFillPath = 63,
  kStrokePath = 64,
  kSelectClipPath = 67,
  kAbortPath = 68,
  kBitBlt = 76,
  kStretchBlt = 77,
  kStretchDiBits = 81,
  kExtCreateFontIndirectW = 82,
  kExtTextOutA = 83,
  kExtTextOutW = 84,
  kPolyBezier16 = 85,
  kPolygon16 = 86,
  kPolyline16 = 87,
  kPolyBezierTo16 = 88,
  kPolylineTo16 = 89,
  kExtCreatePen = 95,
};

struct Point {
  double x = 0, y = 0;
};

struct EmfFont {
  std::string face; // only ASCII letters, digits, space and hyphen
  double height = 12;
  double escapement = 0; // tenths of a degree, counter-clockwise
  bool bold = false;
  bool italic = false;
  bool underline = false;
};

struct EmfState {
  std::optional<std::uint64_t> clip;
  std::optional<EmfFont> font;
  std::uint32_t brush_solid = 1;
  std::uint32_t brush_colour = 0xFFFFFF;
  std::uint32_t pen_visible = 1;
  std::uint32_t pen_colour = 0;
  double pen_width = 1.0;
  Matrix world;
  Point window_org{0, 0};
  Point window_ext{1, 1};
  Point viewport_org{0, 0};
  Point viewport_ext{1, 1};
  std::uint32_t text_colour = 0;
  std::uint32_t text_align = 0;
  bool evenodd = true;
  std::uint32_t map_mode = 1; // the text mode: one logical unit is one device unit
};

struct Pen {
  std::uint32_t visible = 1;
  std::uint32_t colour = 0;
  double width = 1.0;
};
struct Brush {
  std::uint32_t solid = 1;
  std::uint32_t colour = 0;
};
struct Empty {};
using EmfObject = std::variant<Empty, Pen, Brush, EmfFont>;

struct EmfConverter {
  EmfState state;
  std::vector<EmfState> saved;
  std::vector<EmfObject> objects;
  std::string path;
  bool in_path = false;
  std::string defs;
  std::string body;
  Point pos;
  std::uint64_t clip_count = 0;
  // Device units per millimetre on each axis, from the header's device and millimetre sizes;
  // none when the header lacks them, and the metric mapping modes then draw as the text mode.
  std::optional<Point> units_per_mm;
};

// One record: its bytes (the 8-byte type and size included) read through the checked reader.
struct Record {
  std::uint32_t type = 0;
  formats::ByteReader data;
  std::uint64_t size() const { return data.size(); }
};

// Coordinate mapping (emf_records.cpp).
Point emf_map_point(const EmfConverter& c, Point logical);
double emf_length_scale(const EmfConverter& c);
// Appends ` clip-path="url(#cN)"` when a clip path is in force.
void append_clip(std::string& out, const EmfConverter& c);

// Geometry (emf_paths.cpp).
void emf_move_to(EmfConverter& c, Point p);
// Inside a path bracket a line command of the path; outside one, a line from the current
// position stroked at once with the pen. Either way the current position moves to p.
void emf_line_to(EmfConverter& c, Point p);
void emf_poly(EmfConverter& c, const std::vector<Point>& points, bool close, bool stroke);
void emf_paint_path(EmfConverter& c, std::string_view data, bool fill, bool stroke);
// The polyline family (types 2 to 6 and 85 to 89), MOVETOEX, LINETO, RECTANGLE, ELLIPSE, the
// path painting records and SELECTCLIPPATH.
void emf_geometry_record(EmfConverter& c, const Record& r);

// Fonts, text and bitmaps (emf_text.cpp).
EmfFont emf_read_font(const Record& r);
void emf_text(EmfConverter& c, const Record& r);
void emf_bitmap_record(EmfConverter& c, const Record& r);

} // namespace vemra::render::emf
