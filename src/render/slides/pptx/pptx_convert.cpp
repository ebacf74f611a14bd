// Raw shapes into model shapes: the frame, insets and anchor completed from the placeholders,
// fill and outline from the shape and its style references, then a table, text, a picture, an
// empty frame or nothing; and raw tables into slide tables with the built-in table styles.
#include <algorithm>
#include <cmath>

#include "base/utf8.h"
#include "render/slides/pptx/pptx_reader.h"

namespace vemra::render {
namespace {

constexpr float kThinBorder = 1.0f;
constexpr float kThickBorder = 3.0f;
// Share of the main colour in a tint; the rest is white. The smaller share gives the paler band.
constexpr float kBodyTint = 0.4f;
constexpr float kBandTint = 0.2f;

bool has_visible_text(const std::vector<PptxRawParagraph>& paragraphs) {
  return std::any_of(paragraphs.begin(), paragraphs.end(), [](const PptxRawParagraph& p) {
    return std::any_of(p.runs.begin(), p.runs.end(),
                       [](const Run& run) { return !trim_white_space(run.text).empty(); });
  });
}

// Decodes an sRGB channel to linear light from 0 to 1. Colours have to be mixed in linear light,
// which is why tinted takes its input in this form.
float linear_light(std::uint8_t channel) {
  const float v = static_cast<float>(channel) / 255.0f;
  return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
}

std::uint8_t tinted_channel(float linear, float t) {
  const float m = std::clamp(linear * t + (1 - t), 0.0f, 1.0f);
  const float v = m <= 0.0031308f ? m * 12.92f : 1.055f * std::pow(m, 1.0f / 2.4f) - 0.055f;
  return static_cast<std::uint8_t>(std::clamp(std::round(v * 255.0f), 0.0f, 255.0f));
}

Rgb tinted(const std::array<float, 3>& linear, float t) {
  return Rgb{tinted_channel(linear[0], t), tinted_channel(linear[1], t),
             tinted_channel(linear[2], t)};
}

} // namespace

// Builds each cell in layers: the look of the table style first, then whatever the cell itself
// states about fill and borders. Text colour and boldness from the style are handed to the text
// mapping as defaults.
SlideTable convert_pptx_table(const PptxRawTable& table, const PptxInherit& inherit,
                              std::uint64_t slide_number, const formats::ThemeFonts& theme_fonts) {
  // A row may have more cells than the grid has columns, so the widest of them decides which cell
  // is in the last column.
  std::size_t columns = table.grid.size();
  for (const PptxRawRow& row : table.rows) {
    columns = std::max(columns, row.cells.size());
  }
  const std::size_t rows = table.rows.size();
  const PptxTableStyle& style = table.style;
  const std::array<float, 3> linear{linear_light(style.main.r), linear_light(style.main.g),
                                    linear_light(style.main.b)};
  const CellBorder thin{kThinBorder, style.light};
  const CellBorder thick{kThickBorder, style.light};
  const CellBorder plain{kThinBorder, style.main};
  // Cells have no shape of their own, so an empty one fills that place in the text context. The
  // context stores plain pointers, and blank has to live as long as it is used.
  const PptxRawShape blank;
  PptxTextContext context;
  context.inherit = &inherit;
  context.shape = &blank;
  context.slide_number = slide_number;
  context.theme_fonts = &theme_fonts;

  SlideTable out;
  out.col_widths = table.grid;
  out.rows.reserve(rows);
  for (std::size_t r = 0; r < rows; ++r) {
    const PptxRawRow& raw_row = table.rows[r];
    const bool header = table.first_row && r == 0;
    const bool total = table.last_row && r + 1 == rows;
    const bool special_row = header || total;
    // Banding starts below the header: with one, row 1 has index 0 and row 2 index 1. For the
    // header itself the subtraction wraps around, but special_row already settles row_parity
    // there.
    const std::size_t band_index = table.first_row ? r - 1 : r;
    // True means the paler tint as far as the row is concerned. With row banding off, that holds
    // for every row.
    const bool row_parity = (band_index & 1) != 0 || !table.band_row || special_row;
    SlideTableRow row;
    row.height = raw_row.height;
    row.cells.reserve(raw_row.cells.size());
    for (std::size_t c = 0; c < raw_row.cells.size(); ++c) {
      const PptxRawCell& raw = raw_row.cells[c];
      const bool special_col = (table.first_col && c == 0) || (table.last_col && c + 1 == columns);
      SlideTableCell cell;
      std::optional<Rgb> text_color;
      bool bold = false;
      if (style.kind == PptxTableStyle::Kind::Plain) {
        cell.borders = {plain, plain, plain, plain};
      } else if (style.kind == PptxTableStyle::Kind::Accent) {
        float t = kBodyTint;
        // With column banding, the paler tint needs both an odd column index and row_parity. If
        // rows are banded too, only cells odd in both directions get it; if not, every second
        // column does. The subtraction can't wrap, since column 0 is a special column whenever
        // first_col is set.
        if (table.band_col && !special_col) {
          const std::size_t col_index = table.first_col ? c - 1 : c;
          if ((col_index & 1) != 0 && row_parity) {
            t = kBandTint;
          }
        } else if (row_parity) {
          t = kBandTint;
        }
        const bool special = special_col || special_row;
        // Header, total, and first or last column cells take the full main colour, and the tint
        // worked out above is dropped.
        cell.fill = special ? style.main : tinted(linear, t);
        text_color = special ? style.light : style.dark;
        bold = special;
        // The total row thickens the second entry and the header the fourth. The entries have the
        // same order as raw.borders, which is laid over them by index below.
        cell.borders = {thin, total ? thick : thin, thin, header ? thick : thin};
      }
      if (raw.no_fill) {
        cell.fill.reset();
      }
      // Comes after the no_fill test, so a cell that has both ends up filled.
      if (raw.fill) {
        cell.fill = raw.fill;
      }
      // A side that is neither None nor Line keeps the border of the table style.
      for (std::size_t side = 0; side < 4; ++side) {
        const PptxCellBorder& border = raw.borders[side];
        if (border.state == PptxCellBorder::State::None) {
          cell.borders[side].reset();
        } else if (border.state == PptxCellBorder::State::Line) {
          cell.borders[side] = CellBorder{border.width, border.color};
        }
      }
      PptxTextProps defaults;
      defaults.color = text_color;
      if (bold) {
        defaults.bold = true;
      }
      // defaults lives for one pass of the loop only, so the paragraphs must be mapped before the
      // pass ends.
      context.defaults = &defaults;
      cell.paragraphs = map_pptx_templates(context, raw.paragraphs);
      cell.padding_left = raw.margin_left.value_or(kPptxDefaultInsetLeft);
      cell.padding_top = raw.margin_top.value_or(kPptxDefaultInsetTop);
      cell.padding_right = raw.margin_right.value_or(kPptxDefaultInsetRight);
      cell.padding_bottom = raw.margin_bottom.value_or(kPptxDefaultInsetBottom);
      // An anchor of 3 means not stated and becomes 0.
      cell.anchor = raw.anchor == 3 ? 0 : raw.anchor;
      cell.colspan = raw.grid_span;
      cell.rowspan = raw.row_span;
      // Cells hidden by a merge are still added, so a cell's place in the row keeps matching its
      // column.
      cell.covered = raw.h_merge || raw.v_merge;
      row.cells.push_back(std::move(cell));
    }
    out.rows.push_back(std::move(row));
  }
  return out;
}

// Returns no shape when no frame can be found or there is nothing to show. Only the frame, the
// insets and the anchor are completed from the placeholders here; for text, the placeholders are
// passed on in the context.
std::optional<Shape> convert_pptx_shape(PptxPackage& package, const PptxRawShape& raw,
                                        const PptxLayer& layer, const PptxInherit& inherit,
                                        std::uint64_t slide_number,
                                        const formats::ThemeFonts& theme_fonts,
                                        bool from_layout_or_master) {
  const PptxPlaceholders placeholders = pptx_placeholders(inherit, raw);
  // The frame is taken whole from the first of shape, layout and master that has one. Position and
  // size are not mixed between them.
  std::optional<PptxFrame> frame = raw.extras->frame;
  if (!frame && placeholders.layout != nullptr) {
    frame = placeholders.layout->extras->frame;
  }
  if (!frame && placeholders.master != nullptr) {
    frame = placeholders.master->extras->frame;
  }
  if (!frame) {
    return std::nullopt;
  }

  std::array<std::optional<float>, 4> insets;
  std::uint8_t anchor = 3;
  // Overlays only what a shape states, leaving other sides and the anchor as they were.
  const auto take_body = [&](const PptxRawShape& from) {
    const std::array<std::optional<float>, 4> own{from.extras->inset_left, from.extras->inset_top,
                                                  from.extras->inset_right,
                                                  from.extras->inset_bottom};
    for (std::size_t i = 0; i < 4; ++i) {
      if (own[i]) {
        insets[i] = own[i];
      }
    }
    if (from.anchor != 3) {
      anchor = from.anchor;
    }
  };
  // Goes from the master over the layout to the shape, so the nearest statement wins for each
  // side. If the master gives the left inset and the layout the top one, a shape stating neither
  // gets both.
  if (placeholders.master != nullptr) {
    insets = {placeholders.master->extras->inset_left, placeholders.master->extras->inset_top,
              placeholders.master->extras->inset_right, placeholders.master->extras->inset_bottom};
    anchor = placeholders.master->anchor;
  }
  if (placeholders.layout != nullptr) {
    take_body(*placeholders.layout);
  }
  take_body(raw);

  Shape shape;
  // An explicit "no fill" also blocks the fill from the style reference.
  if (!raw.fill_none) {
    shape.fill = raw.fill ? raw.fill : raw.extras->style_fill;
  }
  const std::optional<Rgb> line_color = raw.line_color ? raw.line_color : raw.extras->style_line;
  // A width alone draws nothing: without a colour from the shape or its style there is no outline.
  if (!raw.line_none && line_color) {
    float width = kPptxDefaultLineWidth;
    if (raw.line_width) {
      width = *raw.line_width;
    } else if (raw.extras->line_ref && *raw.extras->line_ref >= 1 &&
               inherit.line_widths != nullptr &&
               *raw.extras->line_ref <= inherit.line_widths->size()) {
      // The reference counts from 1, so 2 takes the second entry, at index 1. A reference of 0 or
      // beyond the list keeps the default width.
      width = (*inherit.line_widths)[*raw.extras->line_ref - 1];
    }
    shape.outline = ShapeOutline{std::max(width, kPptxMinLineWidth), *line_color};
  }

  if (raw.extras->table) {
    shape.content = convert_pptx_table(*raw.extras->table, inherit, slide_number, theme_fonts);
  } else if (has_visible_text(raw.paragraphs)) {
    PptxTextContext context;
    context.inherit = &inherit;
    context.shape = &raw;
    context.placeholders = placeholders;
    context.font_scale = raw.extras->font_scale.value_or(1.0f);
    context.slide_number = slide_number;
    context.theme_fonts = &theme_fonts;
    shape.content = map_pptx_templates(context, raw.paragraphs);
  } else {
    // Stays null for a missing, unknown or external relationship. The shape is then judged by its
    // fill and outline alone.
    const formats::Relationship* relationship = nullptr;
    if (raw.extras->embed && layer.rels != nullptr) {
      const auto found = layer.rels->map.find(*raw.extras->embed);
      if (found != layer.rels->map.end() && !found->second.external) {
        relationship = &found->second;
      }
    }
    if (relationship != nullptr) {
      const PptxPicture& picture =
          pptx_picture(package, formats::resolve_part_path(layer.dir, relationship->target));
      if (const auto* image = std::get_if<Image>(&picture)) {
        // The picture is reached through a const reference, so alt text and size go into a copy
        // made for this shape.
        Image copy = *image; // shares the bytes
        copy.alt = raw.extras->alt;
        copy.width = frame->width;
        copy.height = frame->height;
        shape.content = std::move(copy);
      } else if (const auto* text = std::get_if<std::string_view>(&picture)) {
        // Replacement text is shown only for shapes of the slide itself; on a layout or master the
        // shape is dropped.
        if (from_layout_or_master) {
          return std::nullopt;
        }
        shape.content = text_only_content(*text);
      } else {
        return std::nullopt;
      }
    } else if (shape.outline || shape.fill) {
      // A frame with a fill or an outline is still worth drawing without content.
      shape.content = ShapeEmpty{};
    } else {
      return std::nullopt;
    }
  }

  shape.geometry = raw.extras->geometry;
  if (raw.extras->cropped) {
    shape.crop = raw.extras->crop;
  }
  // Sides stated by none of the three levels get the default insets.
  shape.insets = Insets{
      insets[0].value_or(kPptxDefaultInsetLeft), insets[1].value_or(kPptxDefaultInsetTop),
      insets[2].value_or(kPptxDefaultInsetRight), insets[3].value_or(kPptxDefaultInsetBottom)};
  shape.x = frame->x;
  shape.y = frame->y;
  shape.width = frame->width;
  shape.height = frame->height;
  shape.rotation = raw.rotation;
  shape.arrow_start = raw.head_arrow;
  shape.arrow_end = raw.tail_arrow;
  shape.wrap = true;
  shape.flip_h = raw.flip_h;
  shape.flip_v = raw.flip_v;
  // If no level stated an anchor, it is still 3 here and becomes 0, as for table cells.
  shape.anchor = anchor == 3 ? 0 : anchor;
  return shape;
}

} // namespace vemra::render
