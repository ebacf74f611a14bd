// The walker's shape handlers: the raw shape's life, position and size through group transforms,
// rotation and flips, preset and custom geometry, outline, fill, arrows, style references,
// placeholder identity, alternative text and the picture reference with its crop.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/utf8.h"
#include "render/ooxml_values.h"
#include "render/slides/pptx/pptx_reader.h"

namespace vemra::render {
namespace {

// A round rectangle's corner factor when no guide says otherwise.
constexpr float kRoundRectFactor = 1.0f / 6.0f;
constexpr float kMaxRoundRectFactor = 0.5f;
constexpr float kMaxCrop = 0.95f;
// OOXML writes angles in 60000ths of a degree, so rot="2700000" is 45 degrees.
constexpr double kAngleUnits = 60000;
constexpr double kFractionUnits = 100000;
// Path data one shape keeps: it is copied with every copy of the shape (a master's shape onto
// every slide), and no drawing needs more.
constexpr std::size_t kMaxPathBytes = 4u << 20;

// A group is not among them: it makes no record of its own and is kept as a transform applied to
// the shapes inside it.
bool is_shape_element(std::string_view local) {
  return local == "sp" || local == "pic" || local == "cxnSp" || local == "graphicFrame";
}

bool is_path_command(std::string_view local) {
  return local == "moveTo" || local == "lnTo" || local == "quadBezTo" || local == "cubicBezTo";
}

// Two decimals, then trailing zeros and a trailing point dropped.
void append_path_number(std::string& out, double value) {
  // The longest finite double prints 309 digits before the point, which with sign, point, decimals
  // and terminator still fits, so the '0' below stands in for a failed print, not for a large
  // number.
  char buffer[400];
  const int n = std::snprintf(buffer, sizeof buffer, "%.2f", value);
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buffer) {
    out += '0';
    return;
  }
  std::string_view text(buffer, static_cast<std::size_t>(n));
  // Zeros are dropped only behind a decimal point: "12.50" becomes "12.5" and "100.00" becomes
  // "100", while a text without a point keeps its zeros.
  if (text.find('.') != std::string_view::npos) {
    while (text.ends_with('0')) {
      text.remove_suffix(1);
    }
    if (text.ends_with('.')) {
      text.remove_suffix(1);
    }
  }
  // A small negative value such as -0.001 prints as "-0.00" and is trimmed to "-0"; it is written
  // as plain zero.
  out += text == "-0" ? std::string_view("0") : text;
}

// Stores one half of a transform, for the innermost group or for the open shape. Both numbers must
// parse, or the values held so far stay. The element itself is already on the stack, so 0 is off
// or ext, 1 is xfrm and 2 is the properties element that owns the transform.
void open_position(PptxTreeState& state, std::string_view local, const formats::XmlTag& tag) {
  const bool is_offset = local == "off" || local == "chOff";
  const auto a = pptx_int_attr(tag, is_offset ? "x" : "cx");
  const auto b = pptx_int_attr(tag, is_offset ? "y" : "cy");
  if (!a || !b) {
    return;
  }
  if (pptx_open_element(state, 2) == "grpSpPr") {
    // The slide's shape tree has a grpSpPr of its own without being a grpSp, so its transform
    // arrives with no group open and is left out.
    if (state.groups.empty()) {
      return;
    }
    PptxGroupTransform& group = state.groups.back();
    if (local == "off") {
      group.off_x = *a;
      group.off_y = *b;
    } else if (local == "ext") {
      group.ext_cx = *a;
      group.ext_cy = *b;
    } else if (local == "chOff") {
      group.ch_off_x = *a;
      group.ch_off_y = *b;
    } else {
      group.ch_ext_cx = *a;
      group.ch_ext_cy = *b;
    }
    return;
  }
  if (!state.shape) {
    return;
  }
  if (local == "off") {
    pptx_edit(state, state.shape->extras).offset = std::pair(*a, *b);
  } else if (local == "ext") {
    pptx_edit(state, state.shape->extras).extent = std::pair(*a, *b);
  }
}

// A preset without a form of its own, or a missing prst, becomes the rectangle that stands for
// "not given". A round rectangle starts with the default corner factor, which a guide read later
// may replace.
void open_preset(PptxShapeExtras& shape, const formats::XmlTag& tag) {
  const auto preset = formats::xml_attr(tag, "prst");
  if (preset == "line" || preset == "straightConnector1") {
    shape.geometry = ShapeLine{};
  } else if (preset == "ellipse") {
    shape.geometry = ShapeEllipse{};
  } else if (preset == "roundRect") {
    shape.geometry = ShapeRoundRect{kRoundRectFactor};
  } else {
    shape.geometry = ShapeRect{};
  }
}

// Adjusts the corner of a round rectangle that open_preset has just set; guides of other presets
// are passed over. "val 25000" gives 0.25 and "val 80000" is held to 0.5. A formula of another
// kind, or a number that does not parse, leaves the factor as it was.
void open_guide(PptxShapeExtras& shape, const formats::XmlTag& tag) {
  auto* round = std::get_if<ShapeRoundRect>(&shape.geometry);
  if (round == nullptr || formats::xml_attr(tag, "name") != "adj") {
    return;
  }
  const auto formula = formats::xml_attr(tag, "fmla");
  if (!formula || !formula->starts_with("val ")) {
    return;
  }
  const auto value =
      parse_finite_f32(std::string(trim_white_space(std::string_view(*formula).substr(4))));
  if (value) {
    round->factor = std::clamp(*value / 100000.0f, 0.0f, kMaxRoundRectFactor);
  }
}

double f64_attr_or_zero(const formats::XmlTag& tag, std::string_view name) {
  auto value = formats::xml_attr(tag, name);
  return value ? parse_finite_f64(std::move(*value)).value_or(0) : 0;
}

// All paths of one custom geometry share a single box, taken from the first path whose width and
// height are both positive. Later paths are scaled into it: after a 200 by 100 box, a path of 100
// by 100 gets the scale 2, 1. A path without a usable size keeps its coordinates unscaled.
void open_path(PptxTreeState& state, const formats::XmlTag& tag) {
  const double w = f64_attr_or_zero(tag, "w");
  const double h = f64_attr_or_zero(tag, "h");
  if (!(state.path_box.first > 0) || !(state.path_box.second > 0)) {
    state.path_box = {w, h};
  }
  if (w > 0 && h > 0) {
    state.path_scale = {state.path_box.first / w, state.path_box.second / h};
  } else {
    state.path_scale = {1, 1};
  }
}

// A point left out here also costs its whole command, since close_command wants an exact number of
// points.
void open_point(PptxTreeState& state, const formats::XmlTag& tag) {
  const auto x = pptx_int_attr(tag, "x");
  const auto y = pptx_int_attr(tag, "y");
  if (!x || !y) {
    return;
  }
  const double px = static_cast<double>(*x) * state.path_scale.first;
  const double py = static_cast<double>(*y) * state.path_scale.second;
  // A tiny path width makes the scale overflow; such a point has no place in the box, which the
  // page draws in single precision.
  if (!std::isfinite(static_cast<float>(px)) || !std::isfinite(static_cast<float>(py))) {
    return;
  }
  state.points.emplace_back(px, py);
}

// Appends one command as SVG-style path data: a lnTo with the point 10, 20.5 becomes "L10 20.5 ".
// The points were collected since the command's element opened, in document order, with control
// points ahead of the end point.
void close_command(PptxTreeState& state, std::string_view local) {
  std::size_t wanted = 0;
  char letter = 0;
  if (local == "moveTo") {
    wanted = 1;
    letter = 'M';
  } else if (local == "lnTo") {
    wanted = 1;
    letter = 'L';
  } else if (local == "quadBezTo") {
    wanted = 2;
    letter = 'Q';
  } else {
    wanted = 3;
    letter = 'C';
  }
  // The size is tested before appending, so the data can pass the limit by one command; after that
  // nothing more is added.
  if (state.points.size() != wanted || state.path.size() > kMaxPathBytes) {
    return;
  }
  state.path += letter;
  for (const auto& [x, y] : state.points) {
    append_path_number(state.path, x);
    state.path += ' ';
    append_path_number(state.path, y);
    state.path += ' ';
  }
}

// Turns the collected path data into the shape's geometry. Without a box or any data the shape
// keeps the geometry it had.
void close_custom_geometry(PptxTreeState& state) {
  if (!(state.path_box.first > 0) || !(state.path_box.second > 0) || state.path.empty()) {
    return;
  }
  std::string data = std::move(state.path);
  // A moved-from string has no guaranteed content, so it is emptied explicitly.
  state.path.clear();
  // The box is kept in single precision: one that does not survive that is no box.
  const float w = static_cast<float>(state.path_box.first);
  const float h = static_cast<float>(state.path_box.second);
  if (!std::isfinite(w) || !std::isfinite(h) || !(w > 0) || !(h > 0)) {
    return;
  }
  if (state.shape) {
    pptx_edit(state, state.shape->extras).geometry = ShapePath{std::move(data), w, h};
  }
}

// An index that is missing, unreadable or 0 means no reference. Besides storing the line index,
// this sets style_ref, which tells where a colour nested in the reference belongs until the
// element closes: lnRef with idx="2" gives line_ref 2 and style_ref 1, while idx="0" gives
// style_ref 2.
void open_style_ref(PptxTreeState& state, std::string_view local, const formats::XmlTag& tag) {
  auto text = formats::xml_attr(tag, "idx");
  const std::uint64_t index = text ? parse_u64_owned(std::move(*text)).value_or(0) : 0;
  // An index of 0 clears an earlier reference but does not make a block, and charge for it, just
  // to store nothing.
  if (local == "lnRef" && state.shape && (index > 0 || state.shape->extras.written())) {
    pptx_edit(state, state.shape->extras).line_ref =
        index > 0 ? std::optional<std::uint64_t>(index) : std::nullopt;
  }
  state.style_ref = index == 0 ? 2 : local == "fillRef" ? 0 : 1;
}

// Crops are in 100000ths of the picture's side: "25000" gives 0.25, a negative value gives 0 and
// "97000" is held to 0.95.
float crop_value(const formats::XmlTag& tag, std::string_view name) {
  const auto value = pptx_f32_attr(tag, name);
  return value ? std::clamp(*value / static_cast<float>(kFractionUnits), 0.0f, kMaxCrop) : 0.0f;
}

// The same element can speak of a border, a cell, an outline or a shape's fill, so the innermost
// context is asked first. Borders are written inside the cell's properties; testing the cell first
// would turn a missing border into a missing cell fill.
void open_no_fill(PptxTreeState& state) {
  if (state.border_side) {
    if (PptxRawCell* cell = pptx_current_cell(state)) {
      cell->borders[*state.border_side].state = PptxCellBorder::State::None;
    }
    return;
  }
  if (state.in_cell_props) {
    if (PptxRawCell* cell = pptx_current_cell(state)) {
      cell->no_fill = true;
    }
    return;
  }
  if (state.in_shape_props && state.shape) {
    (state.ln_depth > 0 ? state.shape->line_none : state.shape->fill_none) = true;
  }
}

// Finishes the open shape and adds it to the result. It must run while the shape's groups are
// still on the stack, because the frame is computed from them. The table style waits until here so
// that the style id has been read in full.
void close_shape(PptxTreeState& state) {
  PptxRawShape shape = std::move(*state.shape);
  // Moving from the value leaves the optional engaged; the reset is what tells the other handlers
  // that no shape is open.
  state.shape.reset();
  if (shape.extras->table) {
    PptxRawTable& table = *shape.extras.edit().table;
    table.style = pptx_table_style(*state.theme_colors, *state.color_map, table.style_id);
  }
  // A frame needs the offset and extent, which are out of line already.
  if (auto frame = pptx_shape_frame(shape, state.groups)) {
    shape.extras.edit().frame = frame;
  }
  state.result.shapes.push_back(std::move(shape));
}

} // namespace

// Maps the shape through its groups, outermost first, by keeping one scale and one shift per axis.
// With a group at off 1270000, ext 2540000, chOff 0 and chExt 5080000 the scale is 0.5, so a shape
// at 2540000 with width 1270000 lands at 200 points and is 50 points wide.
std::optional<PptxFrame> pptx_shape_frame(const PptxRawShape& shape,
                                          std::span<const PptxGroupTransform> groups) {
  const auto& offset = shape.extras->offset;
  const auto& extent = shape.extras->extent;
  if (!offset || !extent) {
    return std::nullopt;
  }
  double scale_x = 1;
  double scale_y = 1;
  double move_x = 0;
  double move_y = 0;
  for (const PptxGroupTransform& group : groups) {
    // A child extent of 0 would divide by zero, so it counts as unscaled. A group that wrote no
    // transform holds only zeros and thus changes nothing.
    const double sx = group.ch_ext_cx == 0 ? 1.0
                                           : static_cast<double>(group.ext_cx) /
                                                 static_cast<double>(group.ch_ext_cx);
    const double sy = group.ch_ext_cy == 0 ? 1.0
                                           : static_cast<double>(group.ext_cy) /
                                                 static_cast<double>(group.ch_ext_cy);
    // A group's offset is in its parent's coordinates, so the shift uses the scale of the outer
    // groups alone. The scales must be multiplied by this group's factors after both shifts, not
    // before.
    move_x +=
        (static_cast<double>(group.off_x) - static_cast<double>(group.ch_off_x) * sx) * scale_x;
    move_y +=
        (static_cast<double>(group.off_y) - static_cast<double>(group.ch_off_y) * sy) * scale_y;
    scale_x *= sx;
    scale_y *= sy;
  }
  const double x = (static_cast<double>(offset->first) * scale_x + move_x) / kEmuPerPoint;
  const double y = (static_cast<double>(offset->second) * scale_y + move_y) / kEmuPerPoint;
  const double w = static_cast<double>(extent->first) * scale_x / kEmuPerPoint;
  const double h = static_cast<double>(extent->second) * scale_y / kEmuPerPoint;
  const PptxFrame frame{static_cast<float>(x), static_cast<float>(y), static_cast<float>(w),
                        static_cast<float>(h)};
  // Checked in single precision, as the model holds them.
  if (!std::isfinite(frame.x) || !std::isfinite(frame.y) || !std::isfinite(frame.width) ||
      !std::isfinite(frame.height)) {
    return std::nullopt;
  }
  return frame;
}

// Answers true for an element it knows even when the context makes it ignore it. Checks against
// the stack count the element itself as 0 and its parent as 1.
bool pptx_shape_open(PptxTreeState& state, std::string_view local, const formats::XmlTag& tag) {
  if (is_shape_element(local)) {
    // Paid for as it opens, so that a part cut inside a shape keeps that shape with what it read;
    // a shape inside another (a frame's picture) replaces it in the record already paid for.
    if (!state.shape && !pptx_keep_record(state)) {
      // With no shape open, the handlers for the parts of this shape find nothing to write to, so
      // its content is dropped with it.
      return true;
    }
    state.shape.emplace();
    state.shape->use_bg_fill = pptx_bool_attr(tag, "useBgFill");
    return true;
  }
  if (local == "grpSp") {
    // Starts as all zeros, which pptx_shape_frame treats as no change, until the group's own xfrm
    // is read.
    state.groups.emplace_back();
    return true;
  }
  if (local == "off" || local == "ext" || local == "chOff" || local == "chExt") {
    // Extension lists also use elements named ext; the parent tells a size from an extension.
    if (pptx_open_element(state, 1) == "xfrm") {
      open_position(state, local, tag);
    }
    return true;
  }
  if (local == "xfrm") {
    // A group's rotation and flips are not taken over by a shape. Missing attributes mean no
    // rotation and no flip.
    if (state.shape && pptx_open_element(state, 1) != "grpSpPr") {
      const auto rot = pptx_f32_attr(tag, "rot");
      state.shape->rotation =
          rot ? static_cast<float>(static_cast<double>(*rot) / kAngleUnits) : 0.0f;
      state.shape->flip_h = pptx_bool_attr(tag, "flipH");
      state.shape->flip_v = pptx_bool_attr(tag, "flipV");
    }
    return true;
  }
  if (local == "ph") {
    if (state.shape) {
      PptxShapeExtras& extras = pptx_edit(state, state.shape->extras);
      // The type is set even when the attribute is missing, because its presence is what marks the
      // shape as a placeholder.
      extras.ph_type = formats::xml_attr(tag, "type").value_or("");
      extras.ph_idx = formats::xml_attr(tag, "idx");
    }
    return true;
  }
  if (local == "cNvPr") {
    // No description leaves the text empty, as an unwritten record has it.
    if (state.shape) {
      auto descr = formats::xml_attr(tag, "descr");
      if (descr || state.shape->extras.written()) {
        pptx_edit(state, state.shape->extras).alt = std::move(descr).value_or("");
      }
    }
    return true;
  }
  if (local == "prstGeom") {
    if (state.shape) {
      open_preset(pptx_edit(state, state.shape->extras), tag);
    }
    return true;
  }
  if (local == "gd") {
    // A preset's guides sit in a list inside prstGeom, hence two levels up. Guides of custom
    // geometry have another owner and are passed over.
    if (state.shape && pptx_open_element(state, 2) == "prstGeom") {
      open_guide(pptx_edit(state, state.shape->extras), tag);
    }
    return true;
  }
  if (local == "custGeom") {
    // Drops what an earlier geometry may have left behind; the zero box lets the first sized path
    // define the new one.
    state.path.clear();
    state.path_box = {0, 0};
    return true;
  }
  if (local == "path") {
    // Gradient fills also have an element named path, which must not touch the geometry's box or
    // scale.
    if (pptx_open_element(state, 1) == "pathLst") {
      open_path(state, tag);
    }
    return true;
  }
  if (is_path_command(local)) {
    state.points.clear();
    return true;
  }
  if (local == "pt") {
    if (is_path_command(pptx_open_element(state, 1))) {
      open_point(state, tag);
    }
    return true;
  }
  if (local == "close") {
    if (pptx_open_element(state, 1) == "path" && state.path.size() <= kMaxPathBytes) {
      state.path += "Z ";
    }
    return true;
  }
  if (local == "spPr") {
    state.in_shape_props = true;
    return true;
  }
  if (local == "ln") {
    // Counted wherever it occurs, text outlines included, but the width is taken only inside the
    // shape's properties. While the depth is above zero, a noFill there means the outline and not
    // the fill.
    ++state.ln_depth;
    if (state.in_shape_props && state.shape) {
      state.shape->line_width = pptx_emu_points_attr(tag, "w");
    }
    return true;
  }
  if (local == "noFill") {
    open_no_fill(state);
    return true;
  }
  if (local == "headEnd" || local == "tailEnd") {
    if (state.ln_depth > 0 && state.in_shape_props && state.shape) {
      const auto type = formats::xml_attr(tag, "type");
      (local == "headEnd" ? state.shape->head_arrow : state.shape->tail_arrow) =
          type && *type != "none";
    }
    return true;
  }
  if (local == "fillRef" || local == "lnRef") {
    if (pptx_element_open(state, "style")) {
      open_style_ref(state, local, tag);
    }
    return true;
  }
  if (local == "blip") {
    // The background is asked first. For a shape, any blip inside it sets the same field, so the
    // last one read wins, and one without an embed attribute clears the reference.
    if (state.in_background) {
      state.result.background_embed = formats::xml_attr(tag, "embed");
    } else if (state.shape) {
      pptx_edit(state, state.shape->extras).embed = formats::xml_attr(tag, "embed");
    }
    return true;
  }
  if (local == "srcRect") {
    if (state.shape) {
      PptxShapeExtras& extras = pptx_edit(state, state.shape->extras);
      Crop& crop = extras.crop;
      crop.top = crop_value(tag, "t");
      crop.right = crop_value(tag, "r");
      crop.bottom = crop_value(tag, "b");
      crop.left = crop_value(tag, "l");
      // A rectangle whose sides are all zero or negative leaves the picture marked as not cropped.
      extras.cropped = crop.top > 0 || crop.right > 0 || crop.bottom > 0 || crop.left > 0;
    }
    return true;
  }
  return false;
}

bool pptx_shape_close(PptxTreeState& state, std::string_view local) {
  if (is_shape_element(local)) {
    // When a picture inside a frame has replaced the frame's shape and closed it, the frame's own
    // end finds none open and adds no second record.
    if (state.shape) {
      close_shape(state);
    }
    return true;
  }
  if (local == "grpSp") {
    if (!state.groups.empty()) {
      state.groups.pop_back();
    }
    return true;
  }
  if (is_path_command(local)) {
    close_command(state, local);
    return true;
  }
  if (local == "custGeom") {
    close_custom_geometry(state);
    return true;
  }
  if (local == "spPr") {
    state.in_shape_props = false;
    return true;
  }
  if (local == "ln") {
    // A closing tag without a counted opening must not wrap the unsigned depth round to a huge
    // value.
    if (state.ln_depth > 0) {
      --state.ln_depth;
    }
    return true;
  }
  if (local == "fillRef" || local == "lnRef") {
    state.style_ref = 2;
    return true;
  }
  return false;
}

} // namespace vemra::render
