// EMF geometry: the current position, the path bracket and its SVG path data, polylines,
// polygons, Bézier runs, rectangles, ellipses, painting with the pen and brush, and clip paths.
#include <algorithm>
#include <span>

#include "render/drawing/emf_converter.h"

namespace vemra::render::emf {

namespace {

// Where a polyline record's count and points lie.
constexpr std::uint64_t kCountOffset = 24;
constexpr std::uint64_t kPointsOffset = 28;
// The control-point factor that makes four cubic curves a close fit to an ellipse.
constexpr double kEllipseKappa = 0.55228475;

void append_xy(std::string& out, Point device) {
  append_number(out, device.x);
  out += ' ';
  append_number(out, device.y);
}

// The pen's stroke attributes, or none when the pen draws nothing.
void append_stroke(std::string& out, const EmfConverter& c) {
  const EmfState& s = c.state;
  if (!(s.pen_visible & 1))
    return;
  append_attr(out, "stroke", colorref_hex(s.pen_colour));
  const double width = s.pen_width * emf_length_scale(c);
  append_attr(out, "stroke-width", width >= 1 ? width : 1.0);
}

void append_point(std::string& out, Point device) {
  append_number(out, device.x);
  out += ',';
  append_number(out, device.y);
}

// Outside a path bracket, lines drawn from the current position are stroked at once with the
// pen, as one polyline per record (the element the WMF converter gives its lines); the current
// position moves to the last point. A pen that draws nothing writes nothing.
void stroke_lines(EmfConverter& c, std::span<const Point> to) {
  if (to.empty())
    return;
  const Point from = c.pos;
  c.pos = to.back();
  if (!(c.state.pen_visible & 1) || c.body.size() > kMaxBodyBytes)
    return;
  std::string& out = c.body;
  out += "<polyline points=\"";
  append_point(out, emf_map_point(c, from));
  for (const Point& p : to) {
    out += ' ';
    append_point(out, emf_map_point(c, p));
  }
  out += '"';
  append_attr(out, "fill", "none");
  append_stroke(out, c);
  append_clip(out, c);
  out += "/>";
}

void append_command(EmfConverter& c, char command, Point p) {
  if (!c.in_path || c.path.size() > kMaxPathBytes)
    return;
  c.path += command;
  append_xy(c.path, emf_map_point(c, p));
}

void bezier_to(EmfConverter& c, Point p1, Point p2, Point p3) {
  if (c.in_path && c.path.size() <= kMaxPathBytes) {
    c.path += 'C';
    append_xy(c.path, emf_map_point(c, p1));
    c.path += ' ';
    append_xy(c.path, emf_map_point(c, p2));
    c.path += ' ';
    append_xy(c.path, emf_map_point(c, p3));
  }
  c.pos = p3;
}

// The points of a polyline record: i32 pairs, or i16 pairs for the 16-bit forms, as many of the
// counted ones as lie wholly inside the record.
std::vector<Point> read_points(const Record& r, bool sixteen_bit) {
  const std::uint64_t count =
      std::min<std::uint64_t>(r.data.u32(kCountOffset).value_or(0), kMaxPoints);
  const std::uint64_t pair = sixteen_bit ? 4 : 8;
  const std::uint64_t room = r.size() > kPointsOffset ? (r.size() - kPointsOffset) / pair : 0;
  const std::uint64_t n = std::min(count, room);
  std::vector<Point> points;
  points.reserve(static_cast<std::size_t>(n));
  for (std::uint64_t i = 0; i < n; ++i) {
    const std::uint64_t at = kPointsOffset + i * pair;
    if (sixteen_bit)
      points.push_back(
          {static_cast<double>(*r.data.i16(at)), static_cast<double>(*r.data.i16(at + 2))});
    else
      points.push_back(
          {static_cast<double>(*r.data.i32(at)), static_cast<double>(*r.data.i32(at + 4))});
  }
  return points;
}

std::string take_path(EmfConverter& c) {
  std::string taken = std::move(c.path);
  c.path.clear();
  return taken;
}

// Cubic segments from triples of points (control 1, control 2, end); a remainder is ignored.
void bezier_run(EmfConverter& c, const std::vector<Point>& points, std::size_t first) {
  const std::size_t n = points.size() - std::min(first, points.size());
  const std::size_t used = n / 3 * 3;
  const auto triples = [&] {
    for (std::size_t i = first; i < first + used; i += 3)
      bezier_to(c, points[i], points[i + 1], points[i + 2]);
  };
  if (c.in_path) {
    triples();
    return;
  }
  // Outside a bracket the run is a stroked path of its own; anything pending is lost.
  c.path.clear();
  c.in_path = true;
  emf_move_to(c, c.pos);
  triples();
  c.in_path = false;
  emf_paint_path(c, take_path(c), false, true);
}

void ellipse(EmfConverter& c, const Record& r) {
  const double left = *r.data.i32(8), top = *r.data.i32(12);
  const double right = *r.data.i32(16), bottom = *r.data.i32(20);
  const double cx = (left + right) / 2, cy = (top + bottom) / 2;
  const double rx = (right - left) / 2, ry = (bottom - top) / 2;
  const double k = kEllipseKappa;
  std::string outer = take_path(c);
  const bool was_in_path = c.in_path;
  c.in_path = true;
  emf_move_to(c, {cx + rx, cy});
  bezier_to(c, {cx + rx, cy + k * ry}, {cx + k * rx, cy + ry}, {cx, cy + ry});
  bezier_to(c, {cx - k * rx, cy + ry}, {cx - rx, cy + k * ry}, {cx - rx, cy});
  bezier_to(c, {cx - rx, cy - k * ry}, {cx - k * rx, cy - ry}, {cx, cy - ry});
  bezier_to(c, {cx + k * rx, cy - ry}, {cx + rx, cy - k * ry}, {cx + rx, cy});
  c.path += 'Z';
  std::string shape = take_path(c);
  c.path = std::move(outer);
  c.in_path = was_in_path;
  if (!was_in_path) {
    emf_paint_path(c, shape, true, true);
  } else if (c.path.size() <= kMaxPathBytes) {
    // Bounded like every other path command, so that ellipse records cannot grow it further.
    c.path += shape;
  }
}

void select_clip_path(EmfConverter& c) {
  const std::string data = take_path(c);
  if (data.empty())
    return;
  // The clip paths share the drawing's budget: past it no new one is defined, and what follows
  // is drawn without a clip rather than with an earlier one.
  if (c.body.size() + c.defs.size() + data.size() > kMaxBodyBytes) {
    c.state.clip.reset();
    return;
  }
  const std::uint64_t n = ++c.clip_count;
  c.defs += "<clipPath";
  std::string id = "c";
  id += std::to_string(n);
  append_attr(c.defs, "id", id);
  c.defs += "><path";
  append_attr(c.defs, "d", data);
  append_attr(c.defs, "clip-rule", c.state.evenodd ? "evenodd" : "nonzero");
  c.defs += "/></clipPath>";
  c.state.clip = n;
}

} // namespace

void emf_move_to(EmfConverter& c, Point p) {
  c.pos = p;
  append_command(c, 'M', p);
}

void emf_line_to(EmfConverter& c, Point p) {
  if (!c.in_path) {
    stroke_lines(c, std::span<const Point>(&p, 1));
    return;
  }
  c.pos = p;
  append_command(c, 'L', p);
}

void emf_poly(EmfConverter& c, const std::vector<Point>& points, bool close, bool stroke) {
  if (points.empty())
    return;
  if (c.in_path) {
    emf_move_to(c, points.front());
    for (std::size_t i = 1; i < points.size(); ++i)
      emf_line_to(c, points[i]);
    if (close)
      c.path += 'Z';
    return;
  }
  // Nothing would be written: skip building the text.
  if (c.body.size() > kMaxBodyBytes)
    return;
  std::string data;
  for (std::size_t i = 0; i < points.size(); ++i) {
    data += i == 0 ? 'M' : 'L';
    append_xy(data, emf_map_point(c, points[i]));
  }
  if (close)
    data += 'Z';
  emf_paint_path(c, data, close, stroke);
}

void emf_paint_path(EmfConverter& c, std::string_view data, bool fill, bool stroke) {
  if (data.empty() || c.body.size() > kMaxBodyBytes)
    return;
  const EmfState& s = c.state;
  std::string& out = c.body;
  out += "<path";
  append_attr(out, "d", data);
  if (fill && s.brush_solid == 1) {
    append_attr(out, "fill", colorref_hex(s.brush_colour));
    append_attr(out, "fill-rule", s.evenodd ? "evenodd" : "nonzero");
  } else {
    append_attr(out, "fill", "none");
  }
  if (stroke)
    append_stroke(out, c);
  append_clip(out, c);
  out += "/>";
}

void emf_geometry_record(EmfConverter& c, const Record& r) {
  const auto at = [&](std::uint64_t offset) -> Point {
    return {static_cast<double>(*r.data.i32(offset)), static_cast<double>(*r.data.i32(offset + 4))};
  };
  switch (r.type) {
  case kMoveToEx:
    emf_move_to(c, at(8));
    break;
  case kLineTo:
    emf_line_to(c, at(8));
    break;
  case kPolylineTo:
  case kPolylineTo16: {
    const std::vector<Point> points = read_points(r, r.type == kPolylineTo16);
    if (!c.in_path) {
      stroke_lines(c, points);
      break;
    }
    for (const Point& p : points)
      emf_line_to(c, p);
    break;
  }
  case kPolygon:
  case kPolygon16:
    emf_poly(c, read_points(r, r.type == kPolygon16), true, true);
    break;
  case kPolyline:
  case kPolyline16:
    emf_poly(c, read_points(r, r.type == kPolyline16), false, true);
    break;
  case kPolyBezier:
  case kPolyBezier16: {
    const std::vector<Point> points = read_points(r, r.type == kPolyBezier16);
    if (!points.empty()) {
      emf_move_to(c, points.front());
      bezier_run(c, points, 1);
    }
    break;
  }
  case kPolyBezierTo:
  case kPolyBezierTo16:
    bezier_run(c, read_points(r, r.type == kPolyBezierTo16), 0);
    break;
  case kRectangle: {
    const Point lt = at(8), rb = at(16);
    emf_poly(c, {lt, {rb.x, lt.y}, rb, {lt.x, rb.y}}, true, true);
    break;
  }
  case kEllipse:
    ellipse(c, r);
    break;
  case kFillPath:
    emf_paint_path(c, take_path(c), true, false);
    break;
  case kStrokeAndFillPath:
    emf_paint_path(c, take_path(c), true, true);
    break;
  case kStrokePath:
    emf_paint_path(c, take_path(c), false, true);
    break;
  case kSelectClipPath:
    select_clip_path(c);
    break;
  default:
    break; // every other type is ignored
  }
}

} // namespace vemra::render::emf
