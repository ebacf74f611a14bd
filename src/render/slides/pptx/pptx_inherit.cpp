// Placeholder and level-style inheritance, and the mapping of raw paragraphs and runs into the
// model: a slide shape finds its layout placeholder by index, then kind, and its master
// placeholder by kind; a paragraph's level properties stack the master's level style, those
// placeholders' list styles and the shape's own.
#include <algorithm>

#include "base/ascii.h"
#include "base/utf8.h"
#include "render/slides/pptx/pptx_reader.h"

namespace vemra::render {
namespace {

// Turns parsed placeholder, paragraph and run records into styled model paragraphs. The
// placeholder lookups rely on two maps that must be built first for the layout and master trees;
// the layout and master shapes they find then supply list styles. Text properties are sets of
// optionals merged from general to specific, so a later merge wins field by field. Paragraph
// mapping resolves the level's properties first, then hands them to the run mapping as the base
// for each run.
constexpr std::string_view kSlideNumberMarker{"\0#", 2};

// An unset incoming value leaves the target alone, while a set one replaces it even when it is
// false or zero, so an explicit "not bold" can override an inherited bold.
template <typename T> void take(std::optional<T>& target, const std::optional<T>& incoming) {
  if (incoming) {
    target = incoming;
  }
}

const PptxTextProps* level_entry(const PptxLevels& levels, std::uint8_t level) {
  const auto entry = levels.find(level);
  return entry == levels.end() ? nullptr : &entry->second;
}

// Tests the raw text before slide numbers are filled in. The marker contains a '#', so a paragraph
// holding just a slide number still counts as visible.
bool has_visible_text(const PptxRawParagraph& paragraph) {
  return std::any_of(paragraph.runs.begin(), paragraph.runs.end(),
                     [](const Run& run) { return !trim_white_space(run.text).empty(); });
}

// With slide number 7, "Page " followed by the marker becomes "Page 7". The search resumes after
// each marker, so inserted digits are never scanned again.
std::string with_slide_number(std::string_view text, std::uint64_t slide_number) {
  std::string out;
  const std::string number = std::to_string(slide_number);
  std::size_t from = 0;
  while (true) {
    const std::size_t at = text.find(kSlideNumberMarker, from);
    if (at == std::string_view::npos) {
      out.append(text.substr(from));
      return out;
    }
    out.append(text.substr(from, at - from));
    out += number;
    from = at + kSlideNumberMarker.size();
  }
}

} // namespace

// The result may be a view into `type`, so it must not outlive that string.
std::string_view placeholder_kind(std::string_view type) {
  if (type.empty() || type == "obj" || type == "body" || type == "subTitle") {
    return "body";
  }
  if (type == "title" || type == "ctrTitle") {
    return "title";
  }
  return type;
}

// Stores positions in `shapes`, not pointers, so the maps must be rebuilt whenever shapes are
// added, removed or reordered. Clearing first makes a repeated call harmless.
void index_pptx_placeholders(PptxTreeResult& result) {
  result.placeholder_by_idx.clear();
  result.placeholder_by_kind.clear();
  for (std::size_t i = 0; i < result.shapes.size(); ++i) {
    const PptxRawShape& shape = result.shapes[i];
    if (!shape.extras->ph_type) {
      continue;
    }
    // try_emplace keeps the earliest shape when several share an index or a kind.
    if (shape.extras->ph_idx) {
      result.placeholder_by_idx.try_emplace(*shape.extras->ph_idx, i);
    }
    result.placeholder_by_kind.try_emplace(std::string(placeholder_kind(*shape.extras->ph_type)),
                                           i);
  }
}

const PptxRawShape* find_placeholder(const PptxTreeResult& result, const PptxRawShape& shape,
                                     bool by_index) {
  if (!shape.extras->ph_type) {
    return nullptr;
  }
  // An index the tree does not know falls through to the kind lookup: a "subTitle" with index 4
  // and no match gets the first body placeholder.
  if (by_index && shape.extras->ph_idx) {
    const auto found = result.placeholder_by_idx.find(*shape.extras->ph_idx);
    if (found != result.placeholder_by_idx.end()) {
      return &result.shapes[found->second];
    }
  }
  const auto found =
      result.placeholder_by_kind.find(std::string(placeholder_kind(*shape.extras->ph_type)));
  return found == result.placeholder_by_kind.end() ? nullptr : &result.shapes[found->second];
}

PptxPlaceholders pptx_placeholders(const PptxInherit& inherit, const PptxRawShape& shape) {
  PptxPlaceholders found;
  if (inherit.layout != nullptr) {
    found.layout = find_placeholder(*inherit.layout, shape, true);
  }
  if (inherit.master != nullptr) {
    found.master = find_placeholder(*inherit.master, shape, false);
  }
  return found;
}

// A property missing from this list would be neither inherited nor overridden at any layer.
void pptx_merge_text_props(PptxTextProps& target, const PptxTextProps& incoming) {
  take(target.font, incoming.font);
  take(target.bullet_font, incoming.bullet_font);
  take(target.size, incoming.size);
  take(target.margin_left, incoming.margin_left);
  take(target.indent, incoming.indent);
  take(target.space_before_pts, incoming.space_before_pts);
  take(target.space_before_pct, incoming.space_before_pct);
  take(target.line_spacing, incoming.line_spacing);
  take(target.bullet, incoming.bullet);
  take(target.color, incoming.color);
  take(target.bullet_color, incoming.bullet_color);
  take(target.bold, incoming.bold);
  take(target.italic, incoming.italic);
  take(target.underline, incoming.underline);
  take(target.align, incoming.align);
}

// Merge order sets precedence: if the master's body style gives size 18 and the layout placeholder
// 24, the result is 24 unless the shape's own list style sets a size. A layer with no entry for
// this exact level adds nothing; no other level is tried.
PptxTextProps pptx_level_props(const PptxInherit& inherit, const PptxPlaceholders& placeholders,
                               const PptxRawShape& shape, std::uint8_t level) {
  PptxTextProps props;
  const auto merge_level = [&](const PptxLevels& levels) {
    if (const PptxTextProps* entry = level_entry(levels, level)) {
      pptx_merge_text_props(props, *entry);
    }
  };
  if (inherit.master != nullptr) {
    // A shape that is no placeholder gets an empty kind and so takes the master's other styles, as
    // do kinds besides title and body.
    const std::string_view kind =
        shape.extras->ph_type ? placeholder_kind(*shape.extras->ph_type) : "";
    merge_level(kind == "title"  ? inherit.master->title_levels
                : kind == "body" ? inherit.master->body_levels
                                 : inherit.master->other_levels);
    if (placeholders.master != nullptr) {
      merge_level(placeholders.master->extras->list_levels);
    }
  }
  if (inherit.layout != nullptr && placeholders.layout != nullptr) {
    merge_level(placeholders.layout->extras->list_levels);
  }
  merge_level(shape.extras->list_levels);
  return props;
}

std::vector<Run> map_pptx_runs(const PptxRawParagraph& paragraph, const PptxTextProps& props,
                               float font_scale, std::uint64_t slide_number,
                               const formats::ThemeFonts& theme_fonts) {
  std::vector<Run> runs;
  // Runs and their properties are paired by position, so anything beyond the shorter list is
  // dropped.
  const std::size_t count = std::min(paragraph.runs.size(), paragraph.run_props.size());
  runs.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    // Each run starts from a fresh copy, so one run's overrides cannot leak into the next.
    PptxTextProps p = props;
    pptx_merge_text_props(p, *paragraph.run_props[i]);
    Run run;
    run.text = with_slide_number(paragraph.runs[i].text, slide_number);
    run.font = p.font ? p.font : theme_fonts.minor;
    run.size = p.size.value_or(kPptxDefaultFontSize) * font_scale;
    run.color = p.color;
    run.bold = p.bold.value_or(false);
    run.italic = p.italic.value_or(false);
    run.underline = p.underline.value_or(false);
    runs.push_back(std::move(run));
  }
  return runs;
}

std::vector<Paragraph> map_pptx_templates(const PptxTextContext& context,
                                          std::span<const PptxRawParagraph> paragraphs) {
  std::vector<Paragraph> out;
  out.reserve(paragraphs.size());
  for (std::size_t k = 0; k < paragraphs.size(); ++k) {
    const PptxRawParagraph& raw = paragraphs[k];
    // The context's defaults go over the inherited level properties, and the paragraph's own
    // properties go over both.
    PptxTextProps props =
        pptx_level_props(*context.inherit, context.placeholders, *context.shape, raw.level);
    if (context.defaults != nullptr) {
      pptx_merge_text_props(props, *context.defaults);
    }
    pptx_merge_text_props(props, *raw.props);
    const bool visible = has_visible_text(raw);
    const float size = props.size.value_or(kPptxDefaultFontSize);
    const float scaled = size * context.font_scale;

    Paragraph paragraph;
    paragraph.runs =
        map_pptx_runs(raw, props, context.font_scale, context.slide_number, *context.theme_fonts);
    // The first paragraph gets no space before. Points win over a percentage, which is a fraction
    // of the scaled paragraph size: size 20, scale 0.5 and 0.2 give 2.
    if (k > 0) {
      if (props.space_before_pts) {
        paragraph.space_before = props.space_before_pts;
      } else if (props.space_before_pct) {
        paragraph.space_before = scaled * *props.space_before_pct;
      }
    }
    paragraph.margin_left = props.margin_left;
    paragraph.text_indent = props.indent;
    if (props.line_spacing) {
      // A spacing of 0.9 gives a line height of 1.08.
      paragraph.line_height = *props.line_spacing * 1.2f;
    }
    // A blank paragraph shows no bullet but still needs a height, taken from its end size or else
    // the paragraph size: end size 12 at scale 0.5 gives 6.
    if (!visible) {
      paragraph.mark_size = raw.end_size.value_or(size) * context.font_scale;
    } else if (props.bullet) {
      paragraph.bullet = *props.bullet;
    }
    paragraph.bullet_color = props.bullet_color;
    // Matches the whole name in any letter case, so "ARIAL" passes and "Arial Narrow" does not.
    paragraph.bullet_arial = props.bullet_font && props.bullet_font->size() == 5 &&
                             equals_ignoring_ascii_case(*props.bullet_font, "arial");
    paragraph.align = props.align.value_or(Align::Left);
    out.push_back(std::move(paragraph));
  }
  return out;
}

// Builds one paragraph with a single italic run, without inheritance or slide number replacement.
ShapeContent text_only_content(std::string_view text) {
  Run run;
  run.text = std::string(text);
  run.italic = true;
  Paragraph paragraph;
  paragraph.runs.push_back(std::move(run));
  return ShapeText{std::move(paragraph)};
}

} // namespace vemra::render
