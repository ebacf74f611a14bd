// One OfficeArt shape of a PowerPoint 97-2003 slide or master as a model shape: placeholder
// inheritance, fill, gradient, outline, picture, preset outline, WordArt, text frame and rotation.
#include <algorithm>
#include <cmath>

#include "base/utf8.h"
#include "render/slides/ppt/ppt_records.h"

namespace vemra::render {

namespace {

constexpr std::uint16_t kPropRotation = 0x0004;
constexpr std::uint16_t kPropTextLeft = 0x0081;
constexpr std::uint16_t kPropTextTop = 0x0082;
constexpr std::uint16_t kPropTextRight = 0x0083;
constexpr std::uint16_t kPropTextBottom = 0x0084;
constexpr std::uint16_t kPropWrapText = 0x0085;
constexpr std::uint16_t kPropAnchorText = 0x0087;
constexpr std::uint16_t kPropGtextUnicode = 0x00C0;
constexpr std::uint16_t kPropGtextFont = 0x00C5;
constexpr std::uint16_t kPropCropTop = 0x0100;
constexpr std::uint16_t kPropCropBottom = 0x0101;
constexpr std::uint16_t kPropCropLeft = 0x0102;
constexpr std::uint16_t kPropCropRight = 0x0103;
constexpr std::uint16_t kPropAdjust = 0x0147;
constexpr std::uint16_t kPropFillType = 0x0180;
constexpr std::uint16_t kPropShadeColors = 0x0197;
constexpr std::uint16_t kPropFillBooleans = 0x01BF;
constexpr std::uint16_t kPropLineColor = 0x01C0;
constexpr std::uint16_t kPropLineWidth = 0x01CB;
constexpr std::uint16_t kPropLineBooleans = 0x01FF;

constexpr std::uint16_t kTypeLine = 20;
// An inch is 914400 EMU and 72 points, so a point is 12700 EMU.
constexpr float kEmuPerPoint = 12700.0f;
// Outlines thinner than this would not show.
constexpr float kMinOutlineWidth = 0.25f;
// Upper limit for the crop of a single side, as a fraction of the picture.
constexpr float kMaxCrop = 0.9f;
constexpr Rgb kWhite{255, 255, 255};

std::optional<std::uint32_t> prop(const PptProps& props, std::uint16_t id) {
  return props.find(id);
}

// Lists the master placeholder ids to try for a slide placeholder id, best match first. Id 15
// tries 3 and then 1, id 13 tries 1 and then 3, and an id without a case, such as 7, matches only
// itself.
std::vector<std::uint8_t> master_ids(std::uint8_t id) {
  switch (id) {
  case 13:
  case 17:
  case 1:
    return {1, 3};
  case 15:
  case 3:
    return {3, 1};
  case 16:
  case 4:
    return {4, 2};
  case 14:
  case 18:
  case 19:
  case 20:
  case 21:
  case 22:
  case 23:
  case 24:
  case 25:
  case 26:
  case 2:
    return {2, 4};
  default:
    return {id};
  }
}

// Finds the master shape a placeholder inherits from, or null when the shape is no placeholder,
// there are no master shapes or nothing matches. The index, when the context has one, replaces the
// scan below. The two agree as long as the index was built by ppt_placeholder_index from the same
// shapes. The result points into storage owned by the context's side.
const PptShapeRecord* master_placeholder(const PptShapeRecord& record,
                                         const PptSlideContext& context) {
  if (!record.placeholder || !context.master_shapes)
    return nullptr;
  if (context.master_placeholders) {
    for (std::uint8_t id : master_ids(*record.placeholder)) {
      if (const PptShapeRecord* shape = (*context.master_placeholders)[id])
        return shape;
    }
    return nullptr;
  }
  // The ids form the outer loop so that a better matching id wins even when a shape with the
  // second choice comes earlier in the list.
  for (std::uint8_t id : master_ids(*record.placeholder)) {
    for (const auto& shape : *context.master_shapes) {
      if (shape.placeholder == id)
        return &shape;
    }
  }
  return nullptr;
}

bool visible_text(const std::vector<Paragraph>& paragraphs) {
  for (const auto& paragraph : paragraphs) {
    for (const auto& run : paragraph.runs) {
      if (!trim_white_space(run.text).empty())
        return true;
    }
  }
  return false;
}

// Counts characters in UTF-8 by leaving out continuation bytes, those of the form 10xxxxxx. The
// two bytes of "é" count as one.
std::size_t scalar_count(std::string_view text) {
  std::size_t n = 0;
  for (unsigned char c : text)
    n += (c & 0xC0) != 0x80;
  return n;
}

// Reads a crop as a signed 16.16 fixed-point fraction: 0x4000 is 16384 / 65536 = 0.25. An absent
// property gives 0, and so does a negative one, because of the clamp.
float crop_fraction(const PptProps& merged, std::uint16_t id) {
  const float v =
      static_cast<float>(static_cast<std::int32_t>(prop(merged, id).value_or(0)) / 65536.0);
  return std::clamp(v, 0.0f, kMaxCrop);
}

} // namespace

// The index keeps pointers to the elements of shapes, so the vector must outlive it and must not
// be resized meanwhile. When two shapes carry the same placeholder id the first one stays, as in
// the scan of master_placeholder.
PptPlaceholderIndex ppt_placeholder_index(const std::vector<PptShapeRecord>& shapes) {
  PptPlaceholderIndex index{};
  for (const auto& shape : shapes) {
    if (shape.placeholder && !index[*shape.placeholder])
      index[*shape.placeholder] = &shape;
  }
  return index;
}

// Chooses the outline for a preset shape type. Paths are written in a 100 by 100 box, whatever the
// size of the shape, and types without a case become rectangles.
ShapeGeometry ppt_geometry(std::uint16_t shape_type, const PptProps& merged) {
  auto path = [](const char* d) { return ShapePath{d, 100, 100}; };
  switch (shape_type) {
  case 2: {
    // The adjustment counts in units of 1/21600, so the default 3600 gives a radius fraction of
    // about 0.167. From 10800 upwards the result stays at 0.5.
    const double value = prop(merged, kPropAdjust).value_or(3600);
    return ShapeRoundRect{static_cast<float>(std::min(value / 21600.0, 0.5))};
  }
  case 3:
    return ShapeEllipse{};
  case 4:
    return path("M50 0 L100 50 L50 100 L0 50 Z");
  case 5:
    return path("M50 0 L100 100 L0 100 Z");
  case 6:
    return path("M0 0 L100 100 L0 100 Z");
  case 7:
    return path("M25 0 L100 0 L75 100 L0 100 Z");
  case 8:
    return path("M0 100 L20 0 L80 0 L100 100 Z");
  case 9:
    return path("M25 0 L75 0 L100 50 L75 100 L25 100 L0 50 Z");
  case 10:
    return path("M30 0 L70 0 L100 30 L100 70 L70 100 L30 100 L0 70 L0 30 Z");
  case 11:
    return path("M33 0 L67 0 L67 33 L100 33 L100 67 L67 67 L67 100 L33 100 L33 67 L0 67 L0 33 "
                "L33 33 Z");
  case 13:
    return path("M0 25 L50 25 L50 0 L100 50 L50 100 L50 75 L0 75 Z");
  case 15:
    return path("M0 0 L75 0 L100 50 L75 100 L0 100 Z");
  case 20:
  case 32:
    return ShapeLine{};
  case 55:
    return path("M0 0 L75 0 L100 50 L75 100 L0 100 L25 50 Z");
  case 66:
    return path("M100 25 L50 25 L50 0 L0 50 L50 100 L50 75 L100 75 Z");
  case 67:
    return path("M25 0 L75 0 L75 50 L100 50 L50 100 L0 50 L25 50 Z");
  case 68:
    return path("M50 0 L100 50 L75 50 L75 100 L25 100 L25 50 L0 50 Z");
  default:
    return ShapeRect{};
  }
}

// Returns no shape when there is no rectangle, the shape is deleted, its picture can't be had or
// nothing would be visible. With from_master set, no master placeholder is looked up, so the shape
// stands on its own properties and the defaults.
std::optional<Shape> ppt_shape(const PptShapeRecord& record, const PptSlideContext& context,
                               bool from_master) {
  // 1, 2: the master placeholder and the merged properties.
  const PptShapeRecord* master = from_master ? nullptr : master_placeholder(record, context);
  const PptProps merged(context.defaults, master ? &master->props : nullptr, &record.props);

  // 3: the rectangle.
  const std::optional<PptAnchor>& anchor =
      record.anchor ? record.anchor : (master ? master->anchor : record.anchor);
  // The master's rectangle counts only when the record has none; it is taken whole, not side by
  // side.
  if (!anchor || (record.flags & kShapeDeleted) != 0)
    return std::nullopt;
  float x = anchor->x;
  float y = anchor->y;
  float w = anchor->width;
  float h = anchor->height;

  Shape shape;
  // 4: fill and gradient.
  const auto fill_color_value = prop(merged, kPropFillColor);
  // A fill colour alone means filled, unless the boolean word overrules it. Bit 20 says that bit 4
  // is meaningful: 0x00100000 turns the fill off, 0x00100010 turns it on, and 0x00000010 leaves
  // the decision to the colour.
  bool filled = fill_color_value.has_value();
  if (const auto booleans = prop(merged, kPropFillBooleans); booleans && (*booleans >> 20) & 1)
    filled = ((*booleans >> 4) & 1) != 0;
  // White stays in place when no fill colour is given or ppt_color can't resolve it.
  Rgb fill_color = kWhite;
  if (fill_color_value) {
    if (auto color = ppt_color(*fill_color_value, context.scheme, merged))
      fill_color = *color;
  }
  const auto fill_type = prop(merged, kPropFillType);
  // Fill types 4 to 8 become gradients, provided the shape is filled at all. Other types fall back
  // to the plain colour below, so gradient and fill are not both set here.
  if (fill_type && *fill_type >= 4 && *fill_type <= 8 && filled) {
    std::optional<formats::Bytes> shades;
    if (auto own = record.complex_props.find(kPropShadeColors); own != record.complex_props.end())
      shades = own->second;
    else if (master) {
      if (auto inherited = master->complex_props.find(kPropShadeColors);
          inherited != master->complex_props.end())
        shades = inherited->second;
    }
    shape.gradient = ppt_gradient(merged, shades, fill_color, context.scheme);
  } else if (filled) {
    shape.fill = fill_color;
  }

  // 5: outline.
  const auto line_booleans = prop(merged, kPropLineBooleans);
  // The outline needs bit 19, which makes bit 3 count, and bit 3 itself: 0x00080008 draws it. A
  // shape of type line is also outlined when it has no boolean word at all, since it would
  // otherwise vanish.
  bool outlined = false;
  if (line_booleans && ((*line_booleans >> 19) & 1) && ((*line_booleans >> 3) & 1)) {
    outlined = true;
  } else if (record.shape_type == kTypeLine) {
    outlined = !line_booleans;
  }
  if (outlined) {
    ShapeOutline outline;
    // The default of 9525 EMU is 0.75 points.
    outline.width =
        std::max(static_cast<float>(prop(merged, kPropLineWidth).value_or(9525)) / kEmuPerPoint,
                 kMinOutlineWidth);
    outline.color = Rgb{0, 0, 0};
    if (const auto line_color = prop(merged, kPropLineColor)) {
      if (auto color = ppt_color(*line_color, context.scheme, merged))
        outline.color = *color;
    }
    shape.outline = outline;
  }
  shape.flip_h = (record.flags & kShapeFlipH) != 0;
  shape.flip_v = (record.flags & kShapeFlipV) != 0;

  // 6: pictures.
  const auto pib = prop(merged, kPropBlipIndex);
  // Only these three shape types show the blip as their content; index 0 means no picture. If the
  // callback is unset or finds nothing, the whole shape is dropped, together with its fill and
  // outline.
  if (pib && *pib != 0 &&
      (record.shape_type == 0 || record.shape_type == 75 || record.shape_type == 202)) {
    auto image = context.picture ? context.picture(*pib) : std::nullopt;
    if (!image)
      return std::nullopt;
    image->width = w;
    image->height = h;
    shape.content = std::move(*image);
    shape.geometry = ShapeRect{};
    const Crop crop{crop_fraction(merged, kPropCropTop), crop_fraction(merged, kPropCropRight),
                    crop_fraction(merged, kPropCropBottom), crop_fraction(merged, kPropCropLeft)};
    if (crop.top > 0 || crop.right > 0 || crop.bottom > 0 || crop.left > 0)
      shape.crop = crop;
    shape.x = x;
    shape.y = y;
    shape.width = w;
    shape.height = h;
    shape.wrap = true;
    return shape;
  }

  // 7, 8: preset outline and WordArt.
  shape.geometry = ppt_geometry(record.shape_type, merged);
  const bool text_effect = record.shape_type >= 136 && record.shape_type <= 175;
  if (const auto gtext = record.complex_props.find(kPropGtextUnicode);
      text_effect && gtext != record.complex_props.end()) {
    std::string text = utf16_bytes_to_string(gtext->second);
    // Blank WordArt text falls through to the ordinary text and outline steps.
    if (!trim_white_space(text).empty()) {
      const auto n = static_cast<float>(scalar_count(text));
      // Estimates the largest size that fits, taking a line as 1.2 and a character as 0.52 times
      // the size. A box 104 wide and 60 high with 5 characters gives min(50, 40) = 40. Text that
      // isn't blank has at least one character, so n isn't zero.
      const float size = std::max(6.0f, std::min(h / 1.2f, w / (0.52f * n)));
      Run run;
      run.text = std::move(text);
      if (const auto font = record.complex_props.find(kPropGtextFont);
          font != record.complex_props.end()) {
        std::string name = utf16_bytes_to_string(font->second);
        if (!name.empty())
          run.font = std::move(name);
      }
      run.size = size;
      // Letters take the outline's colour if there is one, else the fill colour.
      run.color = shape.outline ? shape.outline->color : fill_color;
      run.bold = true;
      run.italic = true;
      Paragraph paragraph;
      paragraph.runs.push_back(std::move(run));
      paragraph.align = Align::Center;
      // WordArt goes into a fresh shape so that the fill, gradient and outline gathered above
      // don't draw a box behind the letters.
      Shape art;
      art.content = ShapeText{std::move(paragraph)};
      art.geometry = ShapeRect{};
      art.insets = Insets{0, 0, 0, 0};
      // Allows 0.7 of the size per character so the text has room on one line, and widens around
      // the centre. In the example above the width becomes 0.7 * 40 * 5 = 140, and x moves left by
      // 18.
      const float width = std::max(w, 0.7f * size * n);
      art.x = x + w / 2 - width / 2;
      art.y = y;
      art.width = width;
      art.height = h;
      art.wrap = true;
      art.flip_h = shape.flip_h;
      art.flip_v = shape.flip_v;
      art.anchor = 1;
      if (!std::isfinite(art.x) || !std::isfinite(art.width) || !std::isfinite(art.height))
        return std::nullopt;
      return art;
    }
  }

  // 9, 10: text, or nothing to draw.
  std::vector<Paragraph> paragraphs = ppt_paragraphs(record, context);
  // Kept in a variable because the paragraphs are moved away next, while the rotation step still
  // needs the answer.
  const bool has_text = visible_text(paragraphs);
  if (has_text) {
    shape.content = std::move(paragraphs);
  } else {
    shape.content = ShapeEmpty{};
    if (!shape.gradient && !shape.fill && !shape.outline)
      return std::nullopt;
  }

  // 11, 12: text frame.
  Insets insets{7.2f, 3.6f, 7.2f, 3.6f};
  if (!merged.empty()) {
    // Insets are signed EMU: 91440 gives 7.2 points. Each side falls back on its own.
    auto inset = [&](std::uint16_t id, float fallback) {
      const auto v = prop(merged, id);
      return v ? static_cast<float>(static_cast<std::int32_t>(*v)) / kEmuPerPoint : fallback;
    };
    insets = Insets{inset(kPropTextLeft, 7.2f), inset(kPropTextTop, 3.6f),
                    inset(kPropTextRight, 7.2f), inset(kPropTextBottom, 3.6f)};
  }
  shape.insets = insets;
  // Values 4 and 5 collapse onto 1 and 2; anything else, including an absent property, gives 0.
  switch (prop(merged, kPropAnchorText).value_or(0)) {
  case 1:
  case 4:
    shape.anchor = 1;
    break;
  case 2:
  case 5:
    shape.anchor = 2;
    break;
  default:
    shape.anchor = 0;
    break;
  }
  // Looks at the record's own properties alone, without the master or the defaults. Only the value
  // 2 turns wrapping off.
  shape.wrap = prop(PptProps(record.props), kPropWrapText).value_or(0) != 2;

  // 13: rotation; a quarter turn with text keeps the text's box upright.
  const double r = static_cast<std::int32_t>(prop(merged, kPropRotation).value_or(0)) / 65536.0;
  const double q = std::round(r / 90.0);
  const double d = std::fabs(r - 90.0 * q);
  if (has_text) {
    shape.rotation = static_cast<float>(r);
    const auto quarter = static_cast<std::int64_t>(std::clamp(q, -2147483648.0, 2147483647.0));
    // The remainder is compared with zero, not one, because it is -1 for a negative odd quarter
    // such as -90 degrees.
    if (d < 0.5 && (quarter % 2) != 0) {
      // Swaps width and height around the same centre. A box at (100, 100) of 200 by 50 moves to
      // (175, 25) with 50 by 200, and its centre stays at (200, 125). Both corners must be
      // computed before the swap.
      const float nx = x + w / 2 - h / 2;
      const float ny = y + h / 2 - w / 2;
      x = nx;
      y = ny;
      std::swap(w, h);
    }
  } else {
    shape.rotation = d < 0.5 ? 0.0f : static_cast<float>(r);
  }
  shape.x = x;
  shape.y = y;
  shape.width = w;
  shape.height = h;
  return shape;
}

} // namespace vemra::render
