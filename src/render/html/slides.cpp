// One slide as a box of its size with its background, each shape an absolutely placed box:
// rectangles, ellipses and rounded rectangles as CSS boxes, lines and paths as inline SVG, the
// shape's text, table or picture inside; rotation and mirroring as CSS transforms.
#include <algorithm>
#include <cmath>

#include "render/html/html.h"
#include "render/html/writers.h"

namespace vemra::render::html {
namespace {

constexpr std::uint32_t kMaxSpan = 1000;
// Text insets when the shape has none: 7.2 pt left and right, 3.6 pt top and bottom.
constexpr Insets kDefaultInsets{7.2f, 3.6f, 7.2f, 3.6f};
// The least part of a cropped picture shown across or down: 1/1000 of it.
constexpr float kMinShownFraction = 0.001f;

const char* flex_anchor(std::uint8_t anchor) {
  return anchor == 1 ? "center" : anchor == 2 ? "flex-end" : "flex-start";
}

const char* table_anchor(std::uint8_t anchor) {
  return anchor == 1 ? "middle" : anchor == 2 ? "bottom" : "top";
}

std::string trim(std::string_view text) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!text.empty() && space(text.front())) {
    text.remove_prefix(1);
  }
  while (!text.empty() && space(text.back())) {
    text.remove_suffix(1);
  }
  return std::string(text);
}

void write_paragraphs(std::string& out, const std::vector<Paragraph>& paragraphs,
                      const PreparedTerms& terms) {
  ListStack lists;
  for (const auto& paragraph : paragraphs) {
    write_paragraph(out, paragraph, terms, lists);
  }
  close_lists(out, lists);
}

void write_slide_table(std::string& out, const SlideTable& table, const PreparedTerms& terms) {
  float total = 0;
  for (float w : table.col_widths) {
    total += w;
  }
  out += "<table style=\"table-layout:fixed;border-collapse:collapse;width:" + css_number(total) +
         "pt\"><colgroup>";
  for (float w : table.col_widths) {
    out += "<col style=\"width:" + css_number(w) + "pt\">";
  }
  out += "</colgroup>";
  static const char* const kSides[] = {"left", "top", "right", "bottom"};
  for (const auto& row : table.rows) {
    out += "<tr style=\"height:" + css_number(row.height) + "pt\">";
    for (const auto& cell : row.cells) {
      if (cell.covered) {
        continue;
      }
      out += "<td";
      if (cell.colspan > 1) {
        out += " colspan=\"" + std::to_string(std::min(cell.colspan, kMaxSpan)) + "\"";
      }
      if (cell.rowspan > 1) {
        out += " rowspan=\"" + std::to_string(std::min(cell.rowspan, kMaxSpan)) + "\"";
      }
      const float padding[] = {cell.padding_left, cell.padding_top, cell.padding_right,
                               cell.padding_bottom};
      float side_padding[4];
      for (int side = 0; side < 4; ++side) {
        const auto& border = cell.borders[static_cast<std::size_t>(side)];
        side_padding[side] = std::max(padding[side] - (border ? border->width / 2 : 0.0f), 0.0f);
      }
      out += std::string(" style=\"vertical-align:") + table_anchor(cell.anchor) +
             ";padding:" + css_number(side_padding[1]) + "pt " + css_number(side_padding[2]) +
             "pt " + css_number(side_padding[3]) + "pt " + css_number(side_padding[0]) +
             "pt;overflow-wrap:anywhere;";
      if (cell.fill) {
        out += "background:" + color_text(*cell.fill) + ";";
      }
      for (std::size_t side = 0; side < 4; ++side) {
        const auto& border = cell.borders[side];
        out += std::string("border-") + kSides[side] + ":";
        if (border) {
          out += css_number(border->width) + "pt solid " + color_text(border->color) + ";";
        } else {
          out += "none;";
        }
      }
      out += "\">";
      write_paragraphs(out, cell.paragraphs, terms);
      out += "</td>";
    }
    out += "</tr>";
  }
  out += "</table>";
}

// The crop as a clipping box of the shape's size holding the whole picture scaled up by the
// shown fractions and shifted by the cut-away ones: WebKitGTK ignores object-view-box, and this
// shows the same picture in every engine.
void write_cropped_picture(std::string& out, const Image& picture, const Crop& crop) {
  // A crop that leaves nothing (or nonsense) shows a sliver rather than dividing by zero.
  const auto shown = [](float a, float b) {
    const float rest = 1 - a - b;
    return rest > kMinShownFraction ? rest : kMinShownFraction;
  };
  const float shown_width = shown(crop.left, crop.right);
  const float shown_height = shown(crop.top, crop.bottom);
  out += "<div style=\"position:absolute;left:0;top:0;width:100%;height:100%;overflow:hidden\">"
         "<img";
  // A picture shown again is a reference, as an uncropped one is: many cropped uses of one
  // large picture would otherwise hold its address once per use until the closing pass.
  PagePictures* pictures = PagePictures::current();
  if (!pictures || !pictures->write_reference(out, picture)) {
    out += " src=\"data:";
    out += picture.mime;
    out += ";base64,";
    append_base64(out, picture.data);
    out += '"';
  }
  out += " alt=\"";
  append_escaped(out, picture.alt);
  out += "\" style=\"position:absolute;left:" + css_number(0.0f - crop.left / shown_width * 100) +
         "%;top:" + css_number(0.0f - crop.top / shown_height * 100) +
         "%;width:" + css_number(100 / shown_width) + "%;height:" + css_number(100 / shown_height) +
         "%;max-width:none;max-height:none\"></div>";
}

// Where a line's SVG lies along one side of its box and where the line runs in it: the whole
// side, or, where the box is thinner than the stroke, the stroke's width centred on the box. An
// SVG of width or height 0 paints nothing, and lines along a flat box are the common ones.
struct LineSpan {
  std::string offset = "0";
  std::string size = "100%";
  std::string from = "0";
  std::string to = "100%";
};

LineSpan line_span(float side, float stroke) {
  // The box's side as the page writes it: a side that is not a positive number is written 0.
  const float extent = std::isfinite(side) && side > 0 ? side : 0.0f;
  if (!(extent < stroke)) {
    return {};
  }
  return {css_number((extent - stroke) / 2) + "pt", css_number(stroke) + "pt",
          css_number((stroke - extent) / 2) + "pt", css_number((stroke + extent) / 2) + "pt"};
}

void write_shape(std::string& out, const Shape& shape, std::size_t n, const PreparedTerms& terms) {
  const bool drawn = std::holds_alternative<ShapeLine>(shape.geometry) ||
                     std::holds_alternative<ShapePath>(shape.geometry);
  const bool text = std::holds_alternative<ShapeText>(shape.content);
  const bool table = std::holds_alternative<SlideTable>(shape.content);
  std::string style = "left:" + css_number(shape.x) + "pt;top:" + css_number(shape.y) +
                      "pt;width:" + css_number(shape.width) +
                      "pt;height:" + css_number(shape.height) + "pt;";
  if (!drawn) {
    if (shape.gradient) {
      style += "background:" + gradient_css(*shape.gradient) + ";";
    } else if (shape.fill) {
      style += "background:" + color_text(*shape.fill) + ";";
    }
  }
  if (text) {
    const Insets insets = shape.insets.value_or(kDefaultInsets);
    style += std::string("display:flex;flex-direction:column;justify-content:") +
             flex_anchor(shape.anchor) + ";padding:" + css_number(insets.top) + "pt " +
             css_number(insets.right) + "pt " + css_number(insets.bottom) + "pt " +
             css_number(insets.left) + "pt;overflow:visible;";
    if (!shape.wrap) {
      style += "white-space:nowrap;";
    }
  } else if (table || drawn) {
    style += "overflow:visible;";
  }
  if (std::holds_alternative<ShapeEllipse>(shape.geometry)) {
    style += "border-radius:50%;";
  } else if (const auto* round = std::get_if<ShapeRoundRect>(&shape.geometry)) {
    style +=
        "border-radius:" + css_number(std::min(shape.width, shape.height) * round->factor) + "pt;";
  }
  if (!drawn && shape.outline) {
    style += "border:" + css_number(shape.outline->width) + "pt solid " +
             color_text(shape.outline->color) + ";";
  }
  std::string transform;
  if (shape.rotation != 0) {
    transform = "rotate(" + css_number(shape.rotation) + "deg) ";
  }
  if (!text && !table) {
    if (shape.flip_h && shape.flip_v) {
      transform += "scale(-1,-1)";
    } else if (shape.flip_h) {
      transform += "scale(-1,1)";
    } else if (shape.flip_v) {
      transform += "scale(1,-1)";
    }
  }
  if (!transform.empty() && transform.back() == ' ') {
    transform.pop_back();
  }
  if (!transform.empty()) {
    style += "transform:" + transform + ";";
  }
  // The drawn geometry is positioned and would paint over the text that flows after it: the
  // shape becomes its own stacking layer, with the geometry at its bottom.
  const bool geometry_below = drawn && text;
  if (geometry_below) {
    style += "z-index:0;";
  }
  const char* const svg_layer = geometry_below ? ";z-index:-1" : "";
  out += "<div class=\"shape\" style=\"" + style + "\">";

  std::string stroke;
  if (shape.outline) {
    stroke = " stroke=\"" + color_text(shape.outline->color) + "\" stroke-width=\"" +
             css_number(shape.outline->width) +
             "\" vector-effect=\"non-scaling-stroke\" stroke-linejoin=\"round\"";
  }
  if (std::holds_alternative<ShapeLine>(shape.geometry)) {
    const std::string colour = shape.outline ? color_text(shape.outline->color) : "#000";
    std::string defs;
    std::string markers;
    if (shape.arrow_start || shape.arrow_end) {
      const std::string id = "ar" + std::to_string(n);
      defs = "<defs><marker id=\"" + id +
             "\" viewBox=\"0 0 10 10\" refX=\"7\" refY=\"5\" markerWidth=\"4\" "
             "markerHeight=\"4\" orient=\"auto-start-reverse\" markerUnits=\"strokeWidth\">"
             "<path d=\"M0 0L10 5L0 10z\" fill=\"" +
             colour + "\"/></marker></defs>";
      if (shape.arrow_start) {
        markers += " marker-start=\"url(#" + id + ")\"";
      }
      if (shape.arrow_end) {
        markers += " marker-end=\"url(#" + id + ")\"";
      }
    }
    // Without an outline the stroke's width is SVG's default, 1.
    const float stroke_width = shape.outline ? shape.outline->width : 1.0f;
    const LineSpan across = line_span(shape.width, stroke_width);
    const LineSpan down = line_span(shape.height, stroke_width);
    out += "<svg style=\"position:absolute;left:" + across.offset + ";top:" + down.offset +
           ";width:" + across.size + ";height:" + down.size + ";overflow:visible" + svg_layer +
           "\">" + defs + "<line x1=\"" + across.from + "\" y1=\"" + down.from + "\" x2=\"" +
           across.to + "\" y2=\"" + down.to + "\"" + stroke + markers + "/></svg>";
  } else if (const auto* path = std::get_if<ShapePath>(&shape.geometry)) {
    out += "<svg viewBox=\"0 0 " + css_number(path->view_width) + " " +
           css_number(path->view_height) +
           "\" preserveAspectRatio=\"none\" style=\"position:absolute;left:0;top:0;width:100%;"
           "height:100%;overflow:visible" +
           svg_layer + "\"><path d=\"";
    // Path data comes from the file: escaped, it can only ever be a (possibly invalid) path.
    append_escaped(out, trim(path->d));
    out += "\" fill=\"" + (shape.fill ? color_text(*shape.fill) : std::string("none")) +
           "\" fill-rule=\"evenodd\"" + stroke + "/></svg>";
  }

  if (const auto* paragraphs = std::get_if<ShapeText>(&shape.content)) {
    write_paragraphs(out, *paragraphs, terms);
  } else if (const auto* slide_table = std::get_if<SlideTable>(&shape.content)) {
    write_slide_table(out, *slide_table, terms);
  } else if (const auto* picture = std::get_if<Image>(&shape.content)) {
    if (shape.crop && is_page_picture_type(picture->mime)) {
      write_cropped_picture(out, *picture, *shape.crop);
    } else {
      write_image(out, *picture);
    }
  }
  out += "</div>";
}

} // namespace

std::vector<std::string> gradient_stop_texts(const std::vector<GradientStop>& stops) {
  std::vector<std::string> texts;
  texts.reserve(stops.size());
  for (const auto& stop : stops) {
    const float position = std::isnan(stop.position) ? 0.0f : std::clamp(stop.position, 0.0f, 1.0f);
    texts.push_back(color_text(stop.color) + " " + css_number(std::round(position * 100)) + "%");
  }
  return texts;
}

std::string gradient_css(const Gradient& gradient) {
  std::string css = "linear-gradient(" + css_number(180 - gradient.angle) + "deg,";
  const auto stops = gradient_stop_texts(gradient.stops);
  for (std::size_t i = 0; i < stops.size(); ++i) {
    css += (i ? "," : "") + stops[i];
  }
  return css + ")";
}

void write_slide(std::string& out, const Slide& slide, const PreparedTerms& terms) {
  out += "<div class=\"slide\" style=\"width:" + css_number(slide.width) +
         "pt;height:" + css_number(slide.height) +
         "pt;background-color:" + color_text(slide.background.value_or(Rgb{255, 255, 255}));
  if (slide.gradient) {
    out += ";background-image:" + gradient_css(*slide.gradient);
  }
  if (slide.background_image && is_page_picture_type(slide.background_image->mime)) {
    out += ";background-image:url(data:" + slide.background_image->mime + ";base64,";
    append_base64(out, slide.background_image->data);
    out += ");background-size:100% 100%;background-repeat:no-repeat";
  }
  out += "\">";
  for (std::size_t n = 0; n < slide.shapes.size(); ++n) {
    write_shape(out, slide.shapes[n], n, terms);
  }
  out += "</div>";
}

} // namespace vemra::render::html
