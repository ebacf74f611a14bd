// OpenDocument drawing shapes other than frames where a text anchors them: a shape's own
// paragraphs become a box of their own in the flow, drawn with the shape's fill and stroke where
// a box is the shape's outline. Titles and descriptions are the shape's alternative text and never
// reach the text. The outline rule is shared with the presentation reader.
#include <algorithm>

#include "base/utf8.h"
#include "formats/xml_parts.h"
#include "render/text/odf/odf_reader.h"

namespace vemra::render {

using formats::xml_attr;
using formats::XmlReader;
using formats::XmlTag;

namespace {

// The closed shapes the presentation reader draws in a box of their own: a box carries their
// fill and stroke well enough. Lines, polygons and paths keep their text only.
bool is_boxed(std::string_view local) {
  return local == "rect" || local == "circle" || local == "ellipse" || local == "custom-shape";
}

bool has_visible_content(const std::vector<Block>& blocks) {
  return std::ranges::any_of(blocks, [](const Block& block) {
    const auto* paragraph = std::get_if<Paragraph>(&block.variant());
    return paragraph == nullptr || std::ranges::any_of(paragraph->runs, [](const Run& run) {
             return !vemra::trim_white_space(run.text).empty();
           });
  });
}

} // namespace

std::optional<Rgb> odf_paint_color(const OdfPaint& paint) {
  return paint.set ? paint.color : std::nullopt;
}

std::optional<ShapeOutline> odf_stroke_outline(const OdfProps& props) {
  const std::optional<Rgb> color = odf_paint_color(props.stroke);
  if (!color) {
    return std::nullopt;
  }
  return ShapeOutline{props.stroke_width ? std::max(*props.stroke_width, kOdfMinStrokeWidth)
                                         : kOdfDefaultStrokeWidth,
                      *color};
}

void odf_shape(XmlReader& xml, const XmlTag& start, OdfReader& reader, bool has_content,
               std::vector<Block>& out) {
  const OdfNested nested(reader);
  if (start.local_name() == "g") {
    // A group has no look of its own: its members stand where it stands, each in its own box.
    if (has_content) {
      odf_body(xml, reader, std::nullopt, Run{}, out);
    }
    return;
  }
  // Every attribute is read before the content: the tag's views end with the next event.
  const bool boxed = is_boxed(start.local_name());
  const OdfProps graphic = odf_resolved_props(reader, xml_attr(start, "style-name"));
  const std::optional<float> width = odf_length_attr(start, "width");
  const std::optional<float> height = odf_length_attr(start, "height");
  std::vector<Block> blocks;
  if (has_content) {
    // The shape's own geometry type is no concern of a shape around it.
    std::optional<std::string> outer_geometry = reader.geometry_type;
    odf_body(xml, reader, std::nullopt, Run{}, blocks);
    reader.geometry_type = std::move(outer_geometry);
  }
  const bool drawn = boxed && width && height;
  const std::optional<Rgb> fill = drawn ? odf_paint_color(graphic.fill) : std::nullopt;
  const std::optional<ShapeOutline> outline = drawn ? odf_stroke_outline(graphic) : std::nullopt;
  const bool text = has_visible_content(blocks);
  if (!text && !fill && !outline) {
    return;
  }
  Frame frame;
  if (text) {
    frame.blocks = std::move(blocks);
  }
  if (outline) {
    frame.border = FrameBorder{outline->width, outline->color};
  }
  frame.background = fill;
  frame.placement = PlaceInline{};
  frame.width = width.value_or(0);
  frame.height = height.value_or(0);
  odf_push_block(reader, out, Block(std::move(frame)));
}

} // namespace vemra::render
