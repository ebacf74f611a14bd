// Word pictures and VML shapes: a blip or imagedata reference becomes an Image (EMF through the
// metafile converter) or a placeholder, placed inline or in a frame; a VML shape's attributes
// fill the same drawing record the DrawingML code fills. Each picture part is read once per
// document, and the pictures embedded together are held to a total.
#include <charconv>

#include "render/drawing/metafile.h"
#include "render/ooxml_values.h"
#include "render/package.h"
#include "render/text/docx/docx_reader.h"

namespace vemra::render {

using formats::xml_attr;
using formats::XmlTag;

namespace {

// A picture whose drawing gives no size is placed as this large a box.
constexpr DocxSize kDefaultPictureSize{100, 100};
// VML outline width when the shape names none.
constexpr float kDefaultStrokeWeight = 0.75f;
// Space VML keeps clear left and right of an absolutely placed shape.
constexpr float kVmlSideDistance = 9;

DocxPictureCache& picture_cache(DocxWalker& walker) {
  return walker.pictures != nullptr ? *walker.pictures : walker.own_pictures;
}

// The part's bytes as they are embedded, read (and converted) on its first use only.
const DocxPicture& load_picture(DocxWalker& walker, const std::string& part,
                                std::string_view mime) {
  DocxPictureCache& cache = picture_cache(walker);
  if (const auto found = cache.parts.find(part); found != cache.parts.end()) {
    return found->second;
  }
  DocxPicture picture;
  auto bytes = read_zip_part_bytes(*walker.archive, part, walker.options.max_picture_bytes);
  if (bytes && *bytes) {
    if (!mime.empty()) {
      picture.mime = std::string(mime);
      picture.data = std::make_shared<const std::vector<std::uint8_t>>(std::move(**bytes));
    } else if (auto svg = emf_to_svg(**bytes)) {
      picture.mime = "image/svg+xml";
      picture.data = std::make_shared<const std::vector<std::uint8_t>>(svg->begin(), svg->end());
    }
  }
  return cache.parts.emplace(part, std::move(picture)).first->second;
}

std::optional<Rgb> vml_color(const std::optional<std::string>& value) {
  if (!value) {
    return std::nullopt;
  }
  std::string_view text = *value;
  while (text.starts_with('#')) {
    text.remove_prefix(1);
  }
  return hex_color_owned(std::string(text));
}

bool negative_integer(const std::optional<std::string>& text) {
  if (!text) {
    return false;
  }
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
  return error == std::errc() && end == text->data() + text->size() && value < 0;
}

} // namespace

Block placeholder_paragraph(std::string_view text) {
  Run run;
  run.text = std::string(text);
  run.italic = true;
  Paragraph paragraph;
  paragraph.runs.push_back(std::move(run));
  return Block(std::move(paragraph));
}

void docx_picture(DocxWalker& walker, const XmlTag& tag) {
  auto id = xml_attr(tag, "embed");
  if (!id) {
    id = xml_attr(tag, "id");
  }
  if (!id || walker.archive == nullptr) {
    return;
  }
  const auto relationship = walker.rels.find(*id);
  if (relationship == walker.rels.end() || relationship->second.external) {
    return;
  }
  const std::string part = formats::resolve_part_path("word", relationship->second.target);
  const std::optional<std::string_view> mime = formats::image_mime_for_name(part);
  const std::optional<std::uint64_t> size = zip_part_size(*walker.archive, part);
  if (!size) {
    return;
  }
  std::optional<Block> placeholder;
  const DocxPicture* picture = nullptr;
  if (mime) {
    if (*size > walker.options.max_picture_bytes) {
      placeholder = placeholder_paragraph(kPictureTooLarge);
    } else {
      picture = &load_picture(walker, part, *mime);
    }
  } else if (formats::is_emf_name(part)) {
    picture = &load_picture(walker, part, "");
  } else {
    placeholder = placeholder_paragraph(kPicturePlaceholder);
  }
  if (picture != nullptr && !picture->data) {
    placeholder = placeholder_paragraph(kPicturePlaceholder);
  }
  if (placeholder) {
    push_docx_inline_block(walker, std::move(*placeholder));
    return;
  }
  // References share the part's one buffer, but each is written into the page again, so the
  // total counts every reference: it bounds the page as well as the model.
  DocxPictureCache& cache = picture_cache(walker);
  if (cache.total + picture->data->size() > kDocxMaxPictureTotal) {
    cache.over_total = true;
    return;
  }
  cache.total += picture->data->size();
  Image image;
  image.data = ImageBytes(picture->data);
  image.mime = picture->mime;
  image.alt = walker.alt_text.value_or("");
  if (walker.extent) {
    image.width = walker.extent->width;
    image.height = walker.extent->height;
  }
  const DocxSize layout = walker.extent.value_or(kDefaultPictureSize);
  const auto placed = place_docx_frame(walker, layout.width);
  if (!placed) {
    push_docx_inline_block(walker, Block(std::move(image)));
    return;
  }
  Frame frame;
  frame.blocks.push_back(Block(std::move(image)));
  if (walker.anchor.open) {
    frame.dist_left = walker.anchor.dist_left;
    frame.dist_top = walker.anchor.dist_top;
    frame.dist_right = walker.anchor.dist_right;
    frame.dist_bottom = walker.anchor.dist_bottom;
  }
  frame.placement = placed->placement;
  frame.x = placed->x;
  frame.y = placed->y;
  frame.width = layout.width;
  frame.height = layout.height;
  push_docx_block(walker, Block(std::move(frame)));
}

void read_vml_shape(DocxWalker& walker, const XmlTag& tag) {
  const std::string style = xml_attr(tag, "style").value_or("");
  const auto length = [&](std::string_view name) -> std::optional<float> {
    const auto value = css_style_property(style, name);
    return value ? css_length_pt(*value) : std::nullopt;
  };
  const auto width = length("width");
  const auto height = length("height");
  if (width && height) {
    walker.extent = DocxSize{*width, *height};
  }
  DocxShapeState& shape = walker.shape;
  shape.extent.reset();
  shape.has_text_box = false;
  shape.fill = vml_color(xml_attr(tag, "fillcolor"));
  const auto stroked = xml_attr(tag, "stroked");
  if (stroked == "false" || stroked == "f") {
    shape.line.reset();
  } else {
    const auto weight = xml_attr(tag, "strokeweight");
    const auto stroke_width = weight ? css_length_pt(*weight) : std::nullopt;
    shape.line = FrameBorder{stroke_width.value_or(kDefaultStrokeWeight),
                             vml_color(xml_attr(tag, "strokecolor")).value_or(Rgb{0, 0, 0})};
  }
  AnchorProps anchor;
  anchor.open = true;
  if (css_style_property(style, "position") == "absolute") {
    const auto horizontal = css_style_property(style, "mso-position-horizontal");
    if (horizontal == "left" || horizontal == "center" || horizontal == "right") {
      anchor.horizontal.align = horizontal;
    }
    anchor.behind_text = negative_integer(css_style_property(style, "z-index"));
    anchor.horizontal.from_page =
        css_style_property(style, "mso-position-horizontal-relative") == "page";
    anchor.horizontal.offset = length("margin-left").value_or(0);
    anchor.vertical.from_page =
        css_style_property(style, "mso-position-vertical-relative") == "page";
    anchor.vertical.offset = length("margin-top").value_or(0);
    anchor.dist_left = kVmlSideDistance;
    anchor.dist_right = kVmlSideDistance;
    anchor.floating = true;
    anchor.wrap = DocxWrap::None;
  }
  walker.anchor = std::move(anchor);
}

} // namespace vemra::render
