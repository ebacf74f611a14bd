// Word drawings: inline and anchored DrawingML drawings, word-processing shapes, groups and text
// boxes read into one placement record, and the rule that turns it into a frame placed inline,
// floating or at an absolute position. Pictures inside drawings use the same record and rule.
#include <algorithm>
#include <cctype>
#include <utility>

#include "base/utf8.h"
#include "render/ooxml_colors.h"
#include "render/ooxml_values.h"
#include "render/text/docx/docx_reader.h"

namespace vemra::render {

using formats::xml_attr;
using formats::XmlTag;

namespace {

// DrawingML lengths are in EMU: 12700 to the point.
constexpr float kEmuPerPoint = 12700.0f;
// Shape outline widths shown.
constexpr float kMinLineWidth = 0.25f;
constexpr float kMaxLineWidth = 12.0f;
constexpr float kDefaultLineWidth = 0.75f;
// A text box whose size no element gives.
constexpr DocxSize kDefaultTextBoxSize{150, 50};
// The page the placement assumes without a geometry (US Letter with its default margins).
constexpr float kDefaultPageWidth = 612;
constexpr float kDefaultSideMargin = 90;

std::optional<float> emu_attr(const XmlTag& tag, std::string_view name) {
  const std::optional<float> value = parse_finite_f32(xml_attr(tag, name));
  return value ? finite_or_none(*value / kEmuPerPoint) : std::nullopt;
}

std::optional<DocxSize> emu_size(const XmlTag& tag) {
  const auto cx = emu_attr(tag, "cx");
  const auto cy = emu_attr(tag, "cy");
  if (!cx || !cy) {
    return std::nullopt;
  }
  return DocxSize{*cx, *cy};
}

void reset_anchor(DocxWalker& walker, bool floating, DocxWrap wrap, float left, float top,
                  float right, float bottom, bool behind) {
  AnchorProps anchor;
  anchor.open = true;
  anchor.dist_left = left;
  anchor.dist_top = top;
  anchor.dist_right = right;
  anchor.dist_bottom = bottom;
  anchor.floating = floating;
  anchor.behind_text = behind;
  anchor.wrap = wrap;
  walker.anchor = std::move(anchor);
}

// True when the blocks hold something to see: any block but a paragraph, or a paragraph with a
// character other than white space.
bool visible_content(const std::vector<Block>& blocks) {
  for (const Block& block : blocks) {
    const auto* paragraph = std::get_if<Paragraph>(&block);
    if (paragraph == nullptr) {
      return true;
    }
    for (const Run& run : paragraph->runs) {
      if (!trim_white_space(run.text).empty()) {
        return true;
      }
    }
  }
  return false;
}

void finish_docx_textbox(DocxWalker& walker) {
  if (walker.flat_text_boxes > 0) {
    --walker.flat_text_boxes;
    return;
  }
  std::vector<Block> content;
  if (walker.open_text_boxes > 0 && walker.lists.size() > 1) {
    content = std::move(walker.lists.back());
    walker.lists.pop_back();
  }
  if (walker.open_text_boxes > 0) {
    --walker.open_text_boxes;
  }
  const DocxShapeState& shape = walker.shape;
  if (!visible_content(content) && !shape.fill && !shape.line) {
    return;
  }
  const DocxSize size = shape.extent    ? *shape.extent
                        : walker.extent ? *walker.extent
                                        : kDefaultTextBoxSize;
  Frame frame;
  frame.blocks = std::move(content);
  if (walker.anchor.open) {
    frame.dist_left = walker.anchor.dist_left;
    frame.dist_top = walker.anchor.dist_top;
    frame.dist_right = walker.anchor.dist_right;
    frame.dist_bottom = walker.anchor.dist_bottom;
  }
  frame.border = shape.line;
  frame.background = shape.fill;
  if (const auto placed = place_docx_frame(walker, size.width)) {
    frame.placement = placed->placement;
    frame.x = placed->x;
    frame.y = placed->y;
  } else {
    frame.placement = PlaceInline{};
  }
  frame.width = size.width;
  frame.height = size.height;
  push_docx_block(walker, Block(std::move(frame)));
}

void finish_docx_shape(DocxWalker& walker) {
  const DocxShapeState& shape = walker.shape;
  if (shape.has_text_box || (!shape.line && !shape.fill)) {
    return;
  }
  if (walker.group_depth > 0) {
    // A picture's frame in a group takes the outline and fill of the shape drawn over it.
    if (walker.paragraphs.empty() || walker.paragraphs.back().blocks_before.empty()) {
      return;
    }
    auto* frame = std::get_if<Frame>(&walker.paragraphs.back().blocks_before.back());
    if (frame == nullptr || frame->blocks.size() != 1 ||
        !std::holds_alternative<Image>(frame->blocks.front())) {
      return;
    }
    if (!frame->border) {
      frame->border = shape.line;
    }
    if (!frame->background) {
      frame->background = shape.fill;
    }
    return;
  }
  if (!shape.extent) {
    return;
  }
  const auto placed = place_docx_frame(walker, shape.extent->width);
  if (!placed) {
    return;
  }
  Frame frame;
  if (walker.anchor.open) {
    frame.dist_left = walker.anchor.dist_left;
    frame.dist_top = walker.anchor.dist_top;
    frame.dist_right = walker.anchor.dist_right;
    frame.dist_bottom = walker.anchor.dist_bottom;
  }
  frame.border = shape.line;
  frame.background = shape.fill;
  frame.placement = placed->placement;
  frame.x = placed->x;
  frame.y = placed->y;
  frame.width = shape.extent->width;
  frame.height = shape.extent->height;
  push_docx_block(walker, Block(std::move(frame)));
}

DocxPosition& current_slot(DocxWalker& walker) {
  return walker.slot_vertical ? walker.anchor.vertical : walker.anchor.horizontal;
}

} // namespace

bool docx_drawing_start(DocxWalker& walker, std::string_view local, const XmlTag& tag) {
  DocxShapeState& shape = walker.shape;
  if (local == "inline") {
    reset_anchor(walker, false, DocxWrap::Inline, 0, 0, 0, 0, false);
  } else if (local == "anchor") {
    const auto distance = [&](std::string_view name) { return emu_attr(tag, name).value_or(0); };
    reset_anchor(walker, true, DocxWrap::None, distance("distL"), distance("distT"),
                 distance("distR"), distance("distB"), xml_attr(tag, "behindDoc") == "1");
  } else if (local == "positionH" || local == "positionV") {
    walker.slot_vertical = local == "positionV";
    if (walker.anchor.open) {
      DocxPosition& slot = current_slot(walker);
      slot = DocxPosition{};
      slot.from_page = xml_attr(tag, "relativeFrom") == "page";
    }
  } else if (local == "posOffset") {
    walker.position_text = DocxWalker::PositionText::Offset;
  } else if (local == "align") {
    if (walker.anchor.open) {
      walker.position_text = DocxWalker::PositionText::Alignment;
    }
  } else if (local == "wrapSquare" || local == "wrapTight" || local == "wrapThrough") {
    if (walker.anchor.open) {
      walker.anchor.wrap = DocxWrap::Square;
    }
  } else if (local == "wrapTopAndBottom") {
    if (walker.anchor.open) {
      walker.anchor.wrap = DocxWrap::TopAndBottom;
    }
  } else if (local == "wrapNone") {
    if (walker.anchor.open) {
      walker.anchor.wrap = DocxWrap::None;
    }
  } else if (local == "wrap") {
    if (walker.anchor.open) {
      const std::string type = xml_attr(tag, "type").value_or("");
      walker.anchor.wrap = type == "tight" || type == "square" || type == "through"
                               ? DocxWrap::Square
                           : type == "topAndBottom" ? DocxWrap::TopAndBottom
                                                    : DocxWrap::None;
    }
  } else if (local == "extent") {
    if (auto size = emu_size(tag)) {
      walker.extent = size;
    }
  } else if (local == "docPr") {
    walker.alt_text = xml_attr(tag, "descr");
  } else if (local == "wsp") {
    shape.fill.reset();
    shape.line.reset();
    shape.extent.reset();
    shape.has_text_box = false;
  } else if (local == "pic") {
    shape.fill.reset();
    shape.line.reset();
    shape.extent.reset();
  } else if (local == "wgp") {
    ++walker.group_depth;
  } else if (local == "spPr") {
    shape.in_shape_props = true;
  } else if (local == "ln") {
    if (shape.in_shape_props) {
      shape.in_line = true;
      const auto width = emu_attr(tag, "w");
      shape.line =
          FrameBorder{width ? std::clamp(*width, kMinLineWidth, kMaxLineWidth) : kDefaultLineWidth,
                      Rgb{0, 0, 0}};
    }
  } else if (local == "noFill") {
    if (shape.in_line) {
      shape.line.reset();
    }
  } else if (local == "solidFill") {
    if (shape.in_shape_props) {
      shape.in_solid_fill = true;
    }
  } else if (is_drawingml_color(local)) {
    // Read as the slides read them: a theme colour through the document's theme, its aliases
    // (tx1, bg1, ...) in their default slots, then its modifiers; used at the element's end.
    if (shape.in_solid_fill && shape.ext_depth == 0) {
      static const formats::ThemeColors kNoTheme;
      static const ColorMap kDefaultMap;
      shape.color = drawingml_color(
          local, tag, walker.theme_colors ? *walker.theme_colors : kNoTheme, kDefaultMap);
    }
  } else if (is_drawingml_modifier(local)) {
    if (shape.color) {
      shape.color = drawingml_modify(*shape.color, local, tag);
    }
  } else if (local == "extLst") {
    ++shape.ext_depth;
  } else if (local == "ext") {
    if (shape.in_shape_props) {
      if (auto size = emu_size(tag)) {
        shape.extent = size;
      }
    }
  } else if (local == "txbxContent") {
    shape.has_text_box = true;
    if (walker.flat_text_boxes > 0 || docx_nesting(walker) >= kMaxBlockNesting) {
      ++walker.flat_text_boxes;
    } else {
      walker.lists.emplace_back();
      ++walker.open_text_boxes;
    }
  } else {
    return false;
  }
  return true;
}

bool docx_drawing_end(DocxWalker& walker, std::string_view local) {
  DocxShapeState& shape = walker.shape;
  if (local == "posOffset" || local == "align") {
    walker.position_text = DocxWalker::PositionText::None;
  } else if (local == "ln") {
    shape.in_line = false;
  } else if (local == "solidFill") {
    shape.in_solid_fill = false;
  } else if (is_drawingml_color(local)) {
    // A colour that could not be read leaves the fill or outline as it was.
    if (const std::optional<Rgb> color = std::exchange(shape.color, std::nullopt)) {
      if (!shape.in_line) {
        shape.fill = color;
      } else if (shape.line) {
        shape.line->color = *color;
      }
    }
  } else if (local == "extLst") {
    if (shape.ext_depth > 0) {
      --shape.ext_depth;
    }
  } else if (local == "spPr") {
    shape.in_shape_props = false;
    shape.in_line = false;
    shape.in_solid_fill = false;
    shape.color.reset();
  } else if (local == "wgp") {
    if (walker.group_depth > 0) {
      --walker.group_depth;
    }
  } else if (local == "inline" || local == "anchor" || local == "shape" || local == "rect" ||
             local == "roundrect") {
    walker.anchor.open = false;
    walker.anchor.horizontal.align.reset();
    walker.anchor.vertical.align.reset();
  } else if (local == "txbxContent") {
    finish_docx_textbox(walker);
  } else if (local == "wsp") {
    finish_docx_shape(walker);
  } else {
    return false;
  }
  return true;
}

void docx_position_text(DocxWalker& walker, std::string_view text) {
  DocxPosition& slot = current_slot(walker);
  const std::string trimmed(trim_white_space(text));
  if (walker.position_text == DocxWalker::PositionText::Offset) {
    const std::optional<float> value = parse_finite_f32(trimmed);
    slot.offset = value ? finite_or_none(*value / kEmuPerPoint).value_or(0) : 0;
  } else if (walker.position_text == DocxWalker::PositionText::Alignment) {
    slot.align = trimmed;
  }
}

std::optional<DocxPlacement> place_docx_frame(const DocxWalker& walker, float width) {
  const AnchorProps& anchor = walker.anchor;
  if (!anchor.open || !anchor.floating) {
    return std::nullopt;
  }
  const float page = walker.geometry ? walker.geometry->width : kDefaultPageWidth;
  const float left = walker.geometry ? walker.geometry->margin_left : kDefaultSideMargin;
  const float right = walker.geometry ? walker.geometry->margin_right : kDefaultSideMargin;
  const float text_width = page - left - right > 1 ? page - left - right : 1;
  const DocxPosition& horizontal = anchor.horizontal;
  float h = 0;
  if (horizontal.align) {
    if (*horizontal.align == "center") {
      h = (text_width - width) * 0.5f;
    } else if (*horizontal.align == "right") {
      h = text_width - width;
    }
  } else {
    h = horizontal.offset - (horizontal.from_page ? left : 0);
  }
  switch (anchor.wrap) {
  case DocxWrap::Square:
    if (horizontal.align) {
      if (*horizontal.align == "right") {
        return DocxPlacement{PlaceFloatRight{}};
      }
      if (*horizontal.align == "center") {
        return std::nullopt;
      }
      return DocxPlacement{PlaceFloatLeft{}};
    }
    if (text_width * 0.5f > width * 0.5f + h) {
      return DocxPlacement{PlaceFloatLeft{}};
    }
    return DocxPlacement{PlaceFloatRight{}};
  case DocxWrap::None: {
    PlaceAbsolute absolute;
    absolute.x_from_page = !horizontal.align && horizontal.from_page;
    absolute.y_from_page = !anchor.vertical.align && anchor.vertical.from_page;
    absolute.behind_text = anchor.behind_text;
    return DocxPlacement{absolute, horizontal.align ? h : horizontal.offset,
                         anchor.vertical.offset};
  }
  case DocxWrap::Inline:
  case DocxWrap::TopAndBottom:
    break;
  }
  return std::nullopt;
}

std::optional<std::string> css_style_property(std::string_view style, std::string_view name) {
  while (!style.empty()) {
    const std::size_t semicolon = style.find(';');
    const std::string_view piece = style.substr(0, semicolon);
    style = semicolon == std::string_view::npos ? std::string_view() : style.substr(semicolon + 1);
    const std::size_t colon = piece.find(':');
    if (colon == std::string_view::npos) {
      continue;
    }
    if (trim_white_space(piece.substr(0, colon)) == name) {
      return std::string(trim_white_space(piece.substr(colon + 1)));
    }
  }
  return std::nullopt;
}

std::optional<float> css_length_pt(std::string_view text) {
  text = trim_white_space(text);
  std::size_t letter = 0;
  while (letter < text.size() && !((text[letter] >= 'a' && text[letter] <= 'z') ||
                                   (text[letter] >= 'A' && text[letter] <= 'Z'))) {
    ++letter;
  }
  const std::optional<float> number =
      parse_finite_f32(std::string(trim_white_space(text.substr(0, letter))));
  if (!number) {
    return std::nullopt;
  }
  const std::string_view unit = trim_white_space(text.substr(letter));
  float factor = 0;
  if (unit.empty() || unit == "pt") {
    factor = 1;
  } else if (unit == "in") {
    factor = 72;
  } else if (unit == "cm") {
    factor = 28.346f;
  } else if (unit == "mm") {
    factor = 2.8346f;
  } else if (unit == "px") {
    factor = 0.75f;
  } else {
    return std::nullopt;
  }
  return finite_or_none(*number * factor);
}

} // namespace vemra::render
