// The WMF converter's state, shared by its record loop (wmf_records.cpp) and its attributes,
// points and text (wmf_text.cpp). Internal to render/drawing.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <queue>
#include <string>
#include <variant>
#include <vector>

#include "formats/byte_reader.h"
#include "render/drawing/svg_format.h"

namespace vemra::render::wmf {

// Limits of one conversion.
inline constexpr std::uint64_t kMaxRecords = 500'000;
// Elements are appended while the drawing holds at most this many bytes.
inline constexpr std::size_t kMaxBodyBytes = 0xFFFFFF;
// Reserved beyond the drawing's limit for the element that crosses it.
inline constexpr std::size_t kBodySlackBytes = 64 * 1024;
// The drawing is reserved at up to this many bytes per input byte (and at most its limit plus the
// slack): a record of a few bytes can write several times its size, and the pages reserved but
// never written cost no memory.
inline constexpr std::size_t kBodyBytesPerInputByte = 16;
// Saves beyond this depth are ignored: each save copies the state, font included, so an
// unbounded stack let a small file ask for gigabytes.
inline constexpr std::size_t kMaxSaveDepth = 4096;
// Face names are cut to this many characters (as EMF face names are), so that no font is large.
inline constexpr std::size_t kMaxFaceCharacters = 32;

struct Point {
  double x = 0, y = 0;
};

struct WmfFont {
  std::string family = "sans-serif"; // the whole CSS font-family value
  double height = 12;                // logical units, at least 1
  bool bold = false;
  bool italic = false;
  bool underline = false;
  double escapement = 0; // tenths of a degree
};

struct WmfState {
  std::optional<WmfFont> font;
  std::uint32_t brush_solid = 1;
  std::uint32_t brush_colour = 0xFFFFFF;
  double pen_width = 1.0;
  std::uint32_t pen_colour = 0;
  std::optional<std::string> pen_dash = std::string(); // absent: no pen; empty: solid
  Point window_org{0, 0};
  Point window_ext{0, 0};
  Point pos{0, 0};
  std::uint32_t text_colour = 0;
  std::uint16_t text_align = 0;
  bool evenodd = true;
};

struct Pen {
  std::uint32_t visible = 1;
  std::uint32_t colour = 0;
  std::string dash;
  double width = 1.0;
};
struct Brush {
  std::uint32_t solid = 1;
  std::uint32_t colour = 0;
};
struct Empty {};
using WmfObject = std::variant<Empty, Pen, Brush, WmfFont>;

struct WmfConverter {
  bool frame_set = false;
  Point frame_org;
  Point frame_ext;
  WmfState state;
  std::vector<WmfState> saved;
  std::vector<WmfObject> objects;
  // Indexes of the Empty entries left by deletions, lowest first, so that a creation finds the
  // first free entry without scanning the table.
  std::priority_queue<std::size_t, std::vector<std::size_t>, std::greater<>> free_entries;
  std::string body;
};

// One record: its bytes (size and function number included) read through the checked reader.
struct Record {
  std::uint16_t function = 0;
  formats::ByteReader data;
  // The record's size in 16-bit words.
  std::uint64_t words() const { return data.size() / 2; }
};

// Fixes the frame window the first time an element is placed.
void wmf_fix_frame(WmfConverter& c);
// A logical point in frame coordinates; fixes the frame when it is not fixed yet.
Point wmf_map_point(WmfConverter& c, Point logical);
// Appends the element while the drawing holds at most kMaxBodyBytes.
void wmf_push_element(WmfConverter& c, const std::string& element);

// Attributes, points and text (wmf_text.cpp).
std::string wmf_points(WmfConverter& c, const std::vector<Point>& points);
std::string wmf_attrs(const WmfConverter& c, bool fill);
// The ratio of the frame window to the current window that pen widths and font sizes take.
double wmf_window_ratio(const WmfConverter& c);
WmfFont wmf_read_font(const Record& r);
// TEXTOUT and EXTTEXTOUT.
void wmf_text_record(WmfConverter& c, const Record& r);

} // namespace vemra::render::wmf
