// OpenDocument basic shapes (rectangles, circles, ellipses, custom shapes, lines, connectors),
// the attribute readers every drawing-page walker uses, and the flattening of text-walker blocks
// into the plain paragraphs a shape holds.
#include <algorithm>
#include <array>
#include <cmath>

#include "base/utf8.h"
#include "formats/xml_parts.h"
#include "render/slides/odp/odf_draw.h"

namespace vemra::render {

using formats::xml_attr;
using formats::XmlTag;

namespace {

ShapeGeometry box_geometry(std::string_view local, const std::optional<std::string>& type) {
  if (local == "circle" || local == "ellipse") {
    return ShapeEllipse{};
  }
  if (type == "round-rectangle") {
    return ShapeRoundRect{kOdfRoundRectFactor};
  }
  if (type == "ellipse") {
    return ShapeEllipse{};
  }
  return ShapeRect{};
}

void strip_page_placeholders(std::string& text) {
  // The page writer would replace these by the flow's page number and count, which a slide has
  // not; the slide's own number is already written as digits.
  static const std::string kNumber = [] {
    std::string s;
    vemra::append_utf8(s, kPageNumberChar);
    return s;
  }();
  static const std::string kCount = [] {
    std::string s;
    vemra::append_utf8(s, kPageCountChar);
    return s;
  }();
  for (const std::string* mark : {&kNumber, &kCount}) {
    for (std::size_t at = text.find(*mark); at != std::string::npos; at = text.find(*mark, at)) {
      text.erase(at, mark->size());
    }
  }
}

void flatten_into(std::vector<Block>& blocks, std::vector<Paragraph>& out) {
  for (Block& block : blocks) {
    if (auto* paragraph = std::get_if<Paragraph>(&block.variant())) {
      for (Run& run : paragraph->runs) {
        strip_page_placeholders(run.text);
      }
      out.push_back(std::move(*paragraph));
    } else if (auto* frame = std::get_if<Frame>(&block.variant())) {
      // Frames nest at most kOdfMaxNesting deep (the text walker reads deeper ones flat), so
      // this recursion is bounded.
      flatten_into(frame->blocks, out);
    }
  }
}

} // namespace

std::optional<std::string> odf_attr_qname(const XmlTag& tag, std::string_view qname) {
  for (const formats::XmlAttribute& attribute : tag.attributes) {
    if (!attribute.malformed && attribute.name == qname) {
      return formats::normalize_attribute_value(attribute.raw_value);
    }
  }
  return std::nullopt;
}

std::string odf_decl_text(const XmlTag& tag,
                          const std::unordered_map<std::string, std::string>& declarations,
                          std::string_view qname) {
  if (const auto name = odf_attr_qname(tag, qname)) {
    if (const auto found = declarations.find(*name); found != declarations.end()) {
      return found->second;
    }
  }
  return {};
}

std::optional<FrameBox> odf_frame_box(const XmlTag& tag) {
  const auto width = odf_length_attr(tag, "width");
  const auto height = odf_length_attr(tag, "height");
  if (!width || !height) {
    return std::nullopt;
  }
  return FrameBox{odf_length_attr(tag, "x").value_or(0), odf_length_attr(tag, "y").value_or(0),
                  *width, *height};
}

bool has_visible_text(const std::vector<Paragraph>& paragraphs) {
  return std::ranges::any_of(paragraphs, [](const Paragraph& p) {
    return std::ranges::any_of(
        p.runs, [](const Run& r) { return !vemra::trim_white_space(r.text).empty(); });
  });
}

std::vector<Paragraph> flatten_paragraphs(std::vector<Block> blocks) {
  std::vector<Paragraph> out;
  flatten_into(blocks, out);
  return out;
}

std::optional<Shape> odf_basic_shape(formats::XmlReader& xml, const XmlTag& tag, OdfReader& reader,
                                     bool has_content) {
  // Every attribute is read before the content: the tag's views end with the next event.
  const std::string local(tag.local_name());
  const bool is_line = local == "line" || local == "connector";
  const OdfProps graphic = odf_resolved_props(reader, odf_attr_qname(tag, "draw:style-name"));
  const OdfProps text_style =
      odf_resolved_props(reader, odf_attr_qname(tag, "draw:text-style-name"));
  const std::optional<FrameBox> box = is_line ? std::nullopt : odf_frame_box(tag);
  const std::array<std::optional<float>, 4> ends = {
      odf_length_attr(tag, "x1"), odf_length_attr(tag, "y1"), odf_length_attr(tag, "x2"),
      odf_length_attr(tag, "y2")};

  const Run format = odf_run_format(Run{}, graphic);
  reader.geometry_type.reset();
  reader.base_props = text_style;
  std::vector<Block> blocks;
  if (has_content) {
    const OdfNested nested(reader);
    odf_body(xml, reader, std::nullopt, format, blocks);
  }
  reader.base_props = OdfProps{};
  std::vector<Paragraph> paragraphs = flatten_paragraphs(std::move(blocks));

  Shape shape;
  if (is_line) {
    if (!ends[0] || !ends[1] || !ends[2] || !ends[3]) {
      return std::nullopt;
    }
    const float x1 = *ends[0], y1 = *ends[1], x2 = *ends[2], y2 = *ends[3];
    shape.geometry = ShapeLine{};
    shape.content = ShapeEmpty{};
    // A line is always drawn: without a stroke colour of its own, thin and black.
    shape.outline =
        odf_stroke_outline(graphic).value_or(ShapeOutline{kOdfDefaultStrokeWidth, Rgb{0, 0, 0}});
    shape.x = std::min(x1, x2);
    shape.y = std::min(y1, y2);
    shape.width = std::fabs(x2 - x1);
    shape.height = std::fabs(y2 - y1);
    shape.flip_h = x1 > x2;
    shape.flip_v = y1 > y2;
  } else {
    if (!box) {
      return std::nullopt;
    }
    shape.geometry = box_geometry(local, reader.geometry_type);
    if (has_visible_text(paragraphs)) {
      shape.content = std::move(paragraphs);
    } else {
      shape.content = ShapeEmpty{};
    }
    shape.outline = odf_stroke_outline(graphic);
    shape.x = box->x;
    shape.y = box->y;
    shape.width = box->width;
    shape.height = box->height;
  }
  if (graphic.fill.set) {
    shape.fill = graphic.fill.color;
  }
  shape.anchor = graphic.text_valign.value_or(0);
  shape.wrap = true;
  return shape;
}

} // namespace vemra::render
