// The EMF record loop: the header check, the device-context records (mapping, save and restore,
// world transform), the object table with its stock objects, and the document written at the end.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <string>

#include "render/drawing/emf_converter.h"
#include "render/drawing/metafile.h"

namespace vemra::render {

namespace emf {

namespace {

// Header record: its signature and where the device bounds lie.
constexpr std::uint64_t kMinHeaderBytes = 44;
constexpr std::uint32_t kSignature = 0x464D4520; // " EMF"
constexpr std::uint64_t kSignatureOffset = 40;
constexpr std::uint64_t kBoundsOffset = 8;
// Every record starts with its type and its size in bytes.
constexpr std::uint64_t kRecordHeaderBytes = 8;
// Stock objects are selected with the top bit of the index set.
constexpr std::uint32_t kStockObjectBit = 0x80000000;
// Pen and brush styles that draw nothing.
constexpr std::uint32_t kNullPen = 5;
constexpr std::uint32_t kNullBrush = 1;
// SETPOLYFILLMODE: the winding mode.
constexpr std::uint32_t kWinding = 2;
// The header's reference device: its size in device units and in millimetres, each an i32 pair,
// present when the header record holds them.
constexpr std::uint64_t kDeviceSizeOffset = 72;
constexpr std::uint64_t kMillimetreSizeOffset = 80;
constexpr std::uint64_t kSizedHeaderBytes = 88;
// SETMAPMODE's modes: the text mode, the metric modes and the two modes that scale by the
// window and viewport extents. Any other mode is refused, as GDI refuses it.
constexpr std::uint32_t kTextMode = 1;
constexpr std::uint32_t kIsotropicMode = 7;
constexpr std::uint32_t kAnisotropicMode = 8;
// Millimetres per logical unit of the metric modes 2 (0.1 mm), 3 (0.01 mm), 4 (0.01 inch),
// 5 (0.001 inch) and 6 (a twip, 1/1440 inch).
constexpr double kMetricUnitMm[] = {0.1, 0.01, 0.254, 0.0254, 25.4 / 1440};

// The smallest record size each interpreted type needs; a shorter record is skipped.
std::uint64_t min_record_size(std::uint32_t type) {
  switch (type) {
  case kSetMapMode:
    return 12;
  case kSetWindowExtEx:
  case kSetWindowOrgEx:
  case kSetViewportExtEx:
  case kSetViewportOrgEx:
  case kMoveToEx:
  case kLineTo:
    return 16;
  case kSetWorldTransform:
  case kExtCreateFontIndirectW:
    return 32;
  case kModifyWorldTransform:
    return 36;
  case kSelectObject:
  case kDeleteObject:
    return 12;
  case kCreatePen:
    return 28;
  case kCreateBrushIndirect:
    return 20;
  case kEllipse:
  case kRectangle:
    return 24;
  case kBitBlt:
  case kStretchBlt:
    return 100;
  case kStretchDiBits:
    return 80;
  case kExtTextOutA:
  case kExtTextOutW:
    return 56;
  case kExtCreatePen:
    return 44;
  default:
    return kRecordHeaderBytes;
  }
}

double i32_at(const Record& r, std::uint64_t offset) {
  return r.data.i32(offset).value_or(0);
}
std::uint32_t u32_at(const Record& r, std::uint64_t offset) {
  return r.data.u32(offset).value_or(0);
}
double f32_at(const Record& r, std::uint64_t offset) {
  return std::bit_cast<float>(u32_at(r, offset));
}
Point point_at(const Record& r, std::uint64_t offset) {
  return {i32_at(r, offset), i32_at(r, offset + 4)};
}
Matrix matrix_at(const Record& r) {
  return {f32_at(r, 8), f32_at(r, 12), f32_at(r, 16), f32_at(r, 20), f32_at(r, 24), f32_at(r, 28)};
}

void restore(EmfConverter& c, const Record& r) {
  std::uint64_t count = 1;
  if (r.size() >= 12) {
    const std::int64_t value = r.data.i32(8).value_or(0);
    if (value == 0)
      return;
    count = static_cast<std::uint64_t>(std::llabs(value));
  }
  count = std::min<std::uint64_t>(count, kMaxRestoreCount);
  for (std::uint64_t i = 0; i < count && !c.saved.empty(); ++i) {
    c.state = std::move(c.saved.back());
    c.saved.pop_back();
  }
}

void modify_world(EmfConverter& c, const Record& r) {
  const Matrix x = matrix_at(r);
  switch (u32_at(r, 32)) {
  case 1:
    c.state.world = Matrix{};
    break;
  case 2:
    c.state.world = concat_matrix(x, c.state.world);
    break;
  case 3:
    c.state.world = concat_matrix(c.state.world, x);
    break;
  default:
    c.state.world = x;
  }
}

void store_object(EmfConverter& c, std::uint32_t index, EmfObject object) {
  if (index > kMaxObjectIndex)
    return;
  if (c.objects.size() <= index)
    c.objects.resize(index + 1);
  c.objects[index] = std::move(object);
}

void select_stock(EmfState& s, std::uint32_t stock) {
  static constexpr std::uint32_t kStockBrushes[] = {0xFFFFFF, 0xC0C0C0, 0x808080, 0x404040,
                                                    0x000000};
  if (stock <= 4) {
    s.brush_solid = 1;
    s.brush_colour = kStockBrushes[stock];
  } else if (stock == 5) {
    s.brush_solid = 0;
  } else if (stock == 6 || stock == 7) {
    s.pen_visible = 1;
    s.pen_colour = stock == 6 ? 0xFFFFFF : 0x000000;
    s.pen_width = 1.0;
  } else if (stock == 8) {
    s.pen_visible = 0;
  }
  // Stock fonts and palettes are not supported.
}

void select_object(EmfConverter& c, std::uint32_t index) {
  if (index & kStockObjectBit) {
    select_stock(c.state, index & ~kStockObjectBit);
    return;
  }
  if (index >= c.objects.size())
    return;
  const EmfObject& object = c.objects[index];
  if (const Pen* pen = std::get_if<Pen>(&object)) {
    c.state.pen_visible = pen->visible;
    c.state.pen_colour = pen->colour;
    c.state.pen_width = pen->width;
  } else if (const Brush* brush = std::get_if<Brush>(&object)) {
    c.state.brush_solid = brush->solid;
    c.state.brush_colour = brush->colour;
  } else if (const EmfFont* font = std::get_if<EmfFont>(&object)) {
    c.state.font = *font;
  }
}

void interpret(EmfConverter& c, const Record& r) {
  if (r.size() < min_record_size(r.type))
    return;
  EmfState& s = c.state;
  switch (r.type) {
  case kSetWindowExtEx:
    s.window_ext = point_at(r, 8);
    break;
  case kSetWindowOrgEx:
    s.window_org = point_at(r, 8);
    break;
  case kSetViewportExtEx:
    s.viewport_ext = point_at(r, 8);
    break;
  case kSetViewportOrgEx:
    s.viewport_org = point_at(r, 8);
    break;
  case kSetMapMode:
    if (const std::uint32_t mode = u32_at(r, 8); mode >= kTextMode && mode <= kAnisotropicMode)
      s.map_mode = mode;
    break;
  case kSetPolyFillMode:
    s.evenodd = r.size() < 12 || u32_at(r, 8) != kWinding;
    break;
  case kSetTextAlign:
    s.text_align = r.size() < 12 ? 0 : u32_at(r, 8);
    break;
  case kSetTextColor:
    s.text_colour = r.size() < 12 ? 0 : u32_at(r, 8);
    break;
  case kSaveDc:
    if (c.saved.size() < kMaxSaveDepth)
      c.saved.push_back(s);
    break;
  case kRestoreDc:
    restore(c, r);
    break;
  case kSetWorldTransform:
    s.world = matrix_at(r);
    break;
  case kModifyWorldTransform:
    modify_world(c, r);
    break;
  case kSelectObject:
    select_object(c, u32_at(r, 8));
    break;
  case kCreatePen:
    store_object(c, u32_at(r, 8),
                 Pen{u32_at(r, 12) == kNullPen ? 0u : 1u, u32_at(r, 24), i32_at(r, 16)});
    break;
  case kExtCreatePen:
    store_object(c, u32_at(r, 8),
                 Pen{(u32_at(r, 28) & 0xF) == kNullPen ? 0u : 1u, u32_at(r, 40),
                     static_cast<double>(u32_at(r, 32))});
    break;
  case kCreateBrushIndirect:
    // Hatched and pattern brushes fill with their colour.
    store_object(c, u32_at(r, 8), Brush{u32_at(r, 12) == kNullBrush ? 0u : 1u, u32_at(r, 16)});
    break;
  case kExtCreateFontIndirectW:
    store_object(c, u32_at(r, 8), emf_read_font(r));
    break;
  case kDeleteObject:
    if (const std::uint32_t index = u32_at(r, 8); index < c.objects.size())
      c.objects[index] = Empty{};
    break;
  case kBeginPath:
    c.in_path = true;
    c.path.clear();
    break;
  case kEndPath:
    c.in_path = false;
    break;
  case kCloseFigure:
    if (c.in_path)
      c.path += 'Z';
    break;
  case kAbortPath:
    c.in_path = false;
    c.path.clear();
    break;
  case kExtTextOutA:
  case kExtTextOutW:
    emf_text(c, r);
    break;
  case kBitBlt:
  case kStretchBlt:
  case kStretchDiBits:
    emf_bitmap_record(c, r);
    break;
  default:
    emf_geometry_record(c, r);
  }
}

struct Bounds {
  std::int32_t left = 0, top = 0;
  double width = 0, height = 0;
};

std::optional<Bounds> read_header(const formats::ByteReader& data) {
  if (data.size() < kMinHeaderBytes || data.u32(0) != kHeader ||
      data.u32(kSignatureOffset) != kSignature)
    return std::nullopt;
  const std::int32_t left = *data.i32(kBoundsOffset);
  const std::int32_t top = *data.i32(kBoundsOffset + 4);
  const std::int32_t right = *data.i32(kBoundsOffset + 8);
  const std::int32_t bottom = *data.i32(kBoundsOffset + 12);
  const double width = static_cast<double>(right) - left + 1;
  const double height = static_cast<double>(bottom) - top + 1;
  if (!(width > 0 && width < kMaxExtent && height > 0 && height < kMaxExtent))
    return std::nullopt;
  return Bounds{left, top, width, height};
}

// Device units per millimetre from the header's reference device, when the header record holds
// its sizes and they are positive.
std::optional<Point> read_units_per_mm(const formats::ByteReader& data) {
  const auto header_size = data.u32(4);
  if (!header_size || *header_size < kSizedHeaderBytes)
    return std::nullopt;
  const auto device_x = data.i32(kDeviceSizeOffset);
  const auto device_y = data.i32(kDeviceSizeOffset + 4);
  const auto mm_x = data.i32(kMillimetreSizeOffset);
  const auto mm_y = data.i32(kMillimetreSizeOffset + 4);
  if (!device_x || !device_y || !mm_x || !mm_y || *device_x <= 0 || *device_y <= 0 || *mm_x <= 0 ||
      *mm_y <= 0)
    return std::nullopt;
  return Point{static_cast<double>(*device_x) / *mm_x, static_cast<double>(*device_y) / *mm_y};
}

void run_records(EmfConverter& c, const formats::ByteReader& data) {
  std::uint64_t offset = 0;
  for (std::uint64_t count = 0; count < kMaxRecords; ++count) {
    if (!data.has(offset, kRecordHeaderBytes))
      return;
    const std::uint32_t size = *data.u32(offset + 4);
    const auto bytes = data.bytes(offset, size);
    if (size < kRecordHeaderBytes || !bytes)
      return;
    offset += size;
    const Record r{*data.u32(offset - size), formats::ByteReader(*bytes)};
    if (r.type == kEof)
      return;
    interpret(c, r);
  }
}

// The document, built around the drawing in its own buffer so that the largest string of the
// conversion is never copied.
std::string document(EmfConverter& c, const Bounds& b) {
  std::string out = "<svg";
  append_attr(out, "xmlns", kSvgNamespace);
  append_attr(out, "width", b.width);
  append_attr(out, "height", b.height);
  std::string view_box = std::to_string(b.left) + ' ' + std::to_string(b.top) + ' ';
  append_number(view_box, b.width);
  view_box += ' ';
  append_number(view_box, b.height);
  append_attr(out, "viewBox", view_box);
  append_attr(out, "preserveAspectRatio", "none");
  out += "><defs>";
  out += c.defs;
  out += "</defs>";
  c.body.insert(0, out);
  c.body += "</svg>";
  return std::move(c.body);
}

// The per-axis scale viewport extent / window extent (1 when the window extent is 0).
double axis_scale(double viewport, double window) {
  return window == 0 ? 1 : viewport / window;
}

// The per-axis scale of the mapping mode in force: the window and viewport extents only in the
// isotropic and anisotropic modes; a metric mode's unit in device units, with y growing upwards
// as in those modes; one device unit per logical unit in the text mode.
Point mode_scale(const EmfConverter& c) {
  const EmfState& s = c.state;
  if (s.map_mode == kIsotropicMode || s.map_mode == kAnisotropicMode)
    return {axis_scale(s.viewport_ext.x, s.window_ext.x),
            axis_scale(s.viewport_ext.y, s.window_ext.y)};
  if (s.map_mode == kTextMode || !c.units_per_mm)
    return {1, 1};
  const double unit = kMetricUnitMm[s.map_mode - kTextMode - 1];
  return {unit * c.units_per_mm->x, -unit * c.units_per_mm->y};
}

} // namespace

Point emf_map_point(const EmfConverter& c, Point p) {
  const EmfState& s = c.state;
  const Matrix& m = s.world;
  const double x = p.x * m.m11 + p.y * m.m21 + m.dx;
  const double y = p.x * m.m12 + p.y * m.m22 + m.dy;
  const Point scale = mode_scale(c);
  return {s.viewport_org.x + (x - s.window_org.x) * scale.x,
          s.viewport_org.y + (y - s.window_org.y) * scale.y};
}

double emf_length_scale(const EmfConverter& c) {
  const EmfState& s = c.state;
  const Matrix& m = s.world;
  const Point mode = mode_scale(c);
  const double sx = std::abs(mode.x);
  const double sy = std::abs(mode.y);
  const double scale = std::sqrt(sx * sy) * std::sqrt(std::abs(m.m11 * m.m22 - m.m12 * m.m21));
  // A NaN from a hostile transform takes the floor too.
  return scale >= kMinLengthScale ? scale : kMinLengthScale;
}

void append_clip(std::string& out, const EmfConverter& c) {
  if (!c.state.clip)
    return;
  std::string url = "url(#c";
  url += std::to_string(*c.state.clip);
  url += ')';
  append_attr(out, "clip-path", url);
}

} // namespace emf

std::optional<std::string> emf_to_svg(formats::Bytes data) {
  try {
    const formats::ByteReader reader(data);
    const auto bounds = emf::read_header(reader);
    if (!bounds)
      return std::nullopt;
    emf::EmfConverter c;
    c.units_per_mm = emf::read_units_per_mm(reader);
    // Room for the drawing up front: growing it by doubling would hold two copies at once.
    c.body.reserve(
        std::min<std::size_t>(emf::kMaxBodyBytes + emf::kBodySlackBytes,
                              emf::kBodyBytesPerInputByte * data.size() + emf::kBodySlackBytes));
    emf::run_records(c, reader);
    if (c.body.empty())
      return std::nullopt;
    return emf::document(c, *bounds);
  } catch (const std::exception&) {
    // Out of memory on a hostile picture: the caller shows its placeholder.
    return std::nullopt;
  }
}

} // namespace vemra::render
