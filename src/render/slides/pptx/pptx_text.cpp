// The walker's text handlers: the text body's insets, anchor and autofit scale, paragraphs and
// runs, and the text properties of runs, paragraphs and levels (sizes, fonts, spacing, bullets,
// hyperlink colour, slide-number fields and the Wingdings characters).
#include <array>
#include <utility>

#include "base/ascii.h"
#include "base/utf8.h"
#include "render/ooxml_values.h"
#include "render/slides/pptx/pptx_reader.h"

namespace vemra::render {
namespace {

// The slide-number marker a run of a slide-number field holds until the slide's number is known.
constexpr std::string_view kSlideNumberMarker{"\0#", 2};
constexpr char32_t kDefaultBullet = U'\u2022';

// Wingdings characters by code, as the symbol font draws them.
constexpr std::array<std::pair<char32_t, char32_t>, 11> kWingdings{{{108, U'\u25CF'},
                                                                    {110, U'\u25A0'},
                                                                    {113, U'\u2751'},
                                                                    {167, U'\u25AA'},
                                                                    {168, U'\u25FB'},
                                                                    {216, U'\u27A2'},
                                                                    {232, U'\u2192'},
                                                                    {251, U'\u2717'},
                                                                    {252, U'\u2713'},
                                                                    {253, U'\u2612'},
                                                                    {254, U'\u2611'}}};

// Uses the same codes as a table cell's anchor: 3 for absent, 1 for "ctr", 2 for "b" and 0 for
// other values.
std::uint8_t anchor_value(const formats::XmlTag& tag) {
  const auto anchor = formats::xml_attr(tag, "anchor");
  if (!anchor) {
    return 3;
  }
  return *anchor == "ctr" ? 1 : *anchor == "b" ? 2 : 0;
}

// The target, when there is something to write into it or it is a level's entry: a level's
// entry is made as its element opens, a paragraph's or run's properties on the first value.
PptxTextProps* props_target_for(PptxTreeState& state, bool writes) {
  // A pPr with no useful attribute inside a paragraph stops here, so pptx_edit is not called for
  // nothing. Within lstStyle or a style section the lookup goes ahead even without values.
  if (!writes && !state.style_section && !state.in_list_style) {
    return nullptr;
  }
  return pptx_props_target(state);
}

// Values are parsed before the target is requested because their presence decides whether one is
// needed. Attributes that are absent leave the target's fields as they were.
void read_paragraph_attributes(PptxTreeState& state, const formats::XmlTag& tag) {
  const auto align = formats::xml_attr(tag, "algn");
  const auto margin = pptx_emu_points_attr(tag, "marL");
  const auto indent = pptx_emu_points_attr(tag, "indent");
  PptxTextProps* target = props_target_for(state, align || margin || indent);
  if (target == nullptr) {
    return;
  }
  if (align) {
    // Values not named here, "l" included, end up as Left; "dist" shares Justify.
    target->align = *align == "ctr"                        ? Align::Center
                    : *align == "r"                        ? Align::Right
                    : *align == "just" || *align == "dist" ? Align::Justify
                                                           : Align::Left;
  }
  if (margin) {
    target->margin_left = margin;
  }
  if (indent) {
    target->indent = indent;
  }
}

// Works like the paragraph version, but where the values land depends on pptx_props_target, so
// in_run_props must already be set when a run's or level's properties are read.
void read_run_attributes(PptxTreeState& state, const formats::XmlTag& tag) {
  const auto size = pptx_f32_attr(tag, "sz");
  const auto bold = formats::xml_attr(tag, "b");
  const auto italic = formats::xml_attr(tag, "i");
  const auto underline = formats::xml_attr(tag, "u");
  PptxTextProps* target = props_target_for(state, size || bold || italic || underline);
  if (target == nullptr) {
    return;
  }
  if (size) {
    // The attribute counts hundredths of a point: sz="1800" becomes 18.
    target->size = *size / 100.0f;
  }
  if (bold) {
    // A present b="0" writes false, which can override an inherited bold, while a missing
    // attribute writes nothing.
    target->bold = *bold == "true" || *bold == "1";
  }
  if (italic) {
    target->italic = *italic == "true" || *italic == "1";
  }
  if (underline) {
    // Line styles are not told apart: "sng", "dbl" and the rest all become a plain underline.
    target->underline = *underline != "none";
  }
}

// Resolves theme references at once: "+mj-lt" takes the theme's major font and "+mn-lt" its minor
// one. An unknown "+" reference or a missing typeface clears the font, and other names are stored
// as written.
void read_latin(PptxTreeState& state, const formats::XmlTag& tag) {
  PptxTextProps* target = pptx_props_target(state);
  if (target == nullptr) {
    return;
  }
  const auto face = formats::xml_attr(tag, "typeface");
  if (!face) {
    target->font.reset();
  } else if (face->size() >= 3 && face->starts_with("+mj")) {
    target->font = state.theme_fonts->major;
  } else if (face->size() >= 3 && face->starts_with("+mn")) {
    target->font = state.theme_fonts->minor;
  } else if (face->starts_with("+")) {
    target->font.reset();
  } else {
    target->font = *face;
  }
}

// Leaves a flag in state for the buChar that follows, so the font element has to be read before
// the character. The flag is set again by each buFont that has a target.
void read_bullet_font(PptxTreeState& state, const formats::XmlTag& tag) {
  PptxTextProps* target = pptx_props_target(state);
  if (target == nullptr) {
    return;
  }
  const auto face = formats::xml_attr(tag, "typeface");
  // A prefix match, so "Wingdings 2" counts too. Returning here leaves bullet_font unchanged, as
  // the symbol font's name is not kept.
  if (face && (face->starts_with("Wingdings") || face->starts_with("Symbol"))) {
    state.bullet_symbol_font = true;
    return;
  }
  state.bullet_symbol_font = false;
  if (face && !face->starts_with("+")) {
    target->bullet_font = *face;
  }
}

void read_bullet_char(PptxTreeState& state, const formats::XmlTag& tag) {
  PptxTextProps* target = pptx_props_target(state);
  if (target == nullptr) {
    return;
  }
  // A character from a symbol font is a code in that font, not the Unicode character it appears to
  // be, so the default bullet stands in for it.
  if (state.bullet_symbol_font) {
    target->bullet.emplace(kDefaultBullet);
    return;
  }
  const auto text = formats::xml_attr(tag, "char");
  char32_t c = kDefaultBullet;
  // Just the first code point is used. A missing or empty attribute keeps the default bullet, and
  // bytes that don't decode give the replacement character.
  if (text && !text->empty()) {
    char32_t first = 0;
    c = decode_utf8_at(*text, 0, first) > 0 ? first : kReplacementCharacter;
  }
  target->bullet.emplace(c);
}

// The value's meaning comes from the enclosing element, kept in spacing_target; without one the
// value is ignored. Percentages are in thousandths of a percent, so 90000 becomes 0.9, and points
// are in hundredths, so 600 becomes 6.
void read_spacing(PptxTreeState& state, std::string_view local, const formats::XmlTag& tag) {
  const auto v = pptx_f32_attr(tag, "val");
  if (!v || !state.spacing_target) {
    return;
  }
  PptxTextProps* target = pptx_props_target(state);
  if (target == nullptr) {
    return;
  }
  if (*state.spacing_target == "before") {
    if (local == "spcPct") {
      target->space_before_pct = *v / 100000.0f;
    } else {
      target->space_before_pts = *v / 100.0f;
    }
  } else if (*state.spacing_target == "line" && local == "spcPct") {
    target->line_spacing = *v / 100000.0f;
  }
}

// Rewrites the text one code point at a time, because a replacement may take a different number of
// bytes than the character it replaces.
std::string map_wingdings(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    char32_t c = 0;
    const std::size_t n = decode_utf8_at(text, i, c);
    // Invalid bytes are copied through unchanged and skipped, so bad input is neither lost nor
    // able to stop the mapping of what follows.
    if (n == 0) {
      const std::size_t bad = utf8_invalid_length(text, i);
      out.append(text.substr(i, bad));
      i += bad;
      continue;
    }
    // Symbol fonts often place their codes at U+F000 to U+F0FF, so the low byte is compared:
    // U+F0FC gives 252, which maps to U+2713. A code not in the table keeps its original
    // character, since mapped starts from c.
    const char32_t code = c >= 0xF000 && c <= 0xF0FF ? c & 0xFF : c;
    char32_t mapped = c;
    for (const auto& [from, to] : kWingdings) {
      if (from == code) {
        mapped = to;
      }
    }
    append_utf8(out, mapped);
    i += n;
  }
  return out;
}

// Needs an open run; the caller checks. The run is moved out and the state cleared first, so that
// each early return below still leaves no run open.
void close_run(PptxTreeState& state) {
  PptxOpenRun run = std::move(*state.run);
  state.run.reset();
  const bool slide_number = state.in_slidenum_field;
  state.in_slidenum_field = false;
  // Replacing the text before the empty check means a slide-number field without any cached text
  // still produces a run.
  if (slide_number) {
    run.run.text = std::string(kSlideNumberMarker);
  }
  // The marker's two characters are not in the Wingdings table, so a slide-number field set in
  // that font passes through intact.
  if (run.symbol_font && equals_ignoring_ascii_case(*run.symbol_font, "Wingdings")) {
    run.run.text = map_wingdings(run.run.text);
  }
  if (run.run.text.empty() || !state.paragraph) {
    return;
  }
  // A run that would pass the limit is dropped whole, not shortened. With a limit of 100 and 90
  // bytes used, a 10-byte run fits and an 11-byte run sets cut. The size test comes first, so an
  // oversized run does not reach pptx_keep_record.
  if (state.text_bytes + run.run.text.size() > state.text_limit || !pptx_keep_record(state)) {
    state.result.cut = true;
    return;
  }
  state.text_bytes += run.run.text.size();
  // runs and run_props are parallel: entry i of one describes entry i of the other, so add to both
  // or neither.
  state.paragraph->runs.push_back(std::move(run.run));
  state.paragraph->run_props.push_back(std::move(run.props));
}

// Needs an open paragraph, which the caller checks. An open tc decides the destination, so text
// inside a table goes to the current cell and other text to the shape.
void close_paragraph(PptxTreeState& state) {
  PptxRawParagraph paragraph = std::move(*state.paragraph);
  state.paragraph.reset();
  if (pptx_element_open(state, "tc")) {
    if (PptxRawCell* cell = pptx_current_cell(state)) {
      if (pptx_keep_record(state)) {
        cell->paragraphs.push_back(std::move(paragraph));
      }
    }
    // Returns even when no cell was found, so a table's text never spills into the shape's own
    // paragraphs.
    return;
  }
  if (state.shape && pptx_keep_record(state)) {
    state.shape->paragraphs.push_back(std::move(paragraph));
  }
}

// Matches names such as "lvl1pPr". The fourth character may be anything here; the opening handler
// turns it into a level.
bool is_level_element(std::string_view local) {
  return local.size() == 7 && local.starts_with("lvl") && local.ends_with("pPr");
}

} // namespace

// Picks where properties are written, from the widest scope inwards: a style section, then a
// shape's list style, then the open run, then the paragraph. The first two must be tested first,
// because in_run_props is also set for their defRPr. Null means there is nowhere to write.
PptxTextProps* pptx_props_target(PptxTreeState& state) {
  if (state.style_section) {
    PptxLevels& levels = *state.style_section == "title"  ? state.result.title_levels
                         : *state.style_section == "body" ? state.result.body_levels
                                                          : state.result.other_levels;
    return &levels[state.level];
  }
  if (state.in_list_style) {
    return state.shape ? &pptx_edit(state, state.shape->extras).list_levels[state.level] : nullptr;
  }
  if (!state.paragraph) {
    return nullptr;
  }
  // With run properties open but no run, the paragraph's properties are used instead.
  if (state.in_run_props && state.run) {
    return &pptx_edit(state, state.run->props);
  }
  return &pptx_edit(state, state.paragraph->props);
}

// Most branches only set state that later elements rely on, so their order in the document
// matters. True means the name was recognised, even if there was no shape or paragraph to store
// into.
bool pptx_text_open(PptxTreeState& state, std::string_view local, const formats::XmlTag& tag) {
  if (local == "bodyPr") {
    if (state.shape) {
      PptxRawShape& shape = *state.shape;
      shape.anchor = anchor_value(tag);
      const std::array<std::optional<float>, 4> insets{
          pptx_emu_points_attr(tag, "lIns"), pptx_emu_points_attr(tag, "tIns"),
          pptx_emu_points_attr(tag, "rIns"), pptx_emu_points_attr(tag, "bIns")};
      // Absent insets are what an unwritten record holds.
      if (shape.extras.written() || insets[0] || insets[1] || insets[2] || insets[3]) {
        PptxShapeExtras& extras = pptx_edit(state, shape.extras);
        // Once the record is written, all four are assigned, so a later bodyPr also clears insets
        // it does not give.
        extras.inset_left = insets[0];
        extras.inset_top = insets[1];
        extras.inset_right = insets[2];
        extras.inset_bottom = insets[3];
      }
    }
    return true;
  }
  if (local == "normAutofit") {
    if (state.shape) {
      const auto scale = pptx_f32_attr(tag, "fontScale");
      // A fontScale of 62500 becomes 0.625. Without one, an existing record has its scale cleared,
      // but no record is made just to hold nothing.
      if (scale || state.shape->extras.written()) {
        pptx_edit(state, state.shape->extras).font_scale =
            scale ? std::optional<float>(*scale / 100000.0f) : std::nullopt;
      }
    }
    return true;
  }
  if (local == "lstStyle") {
    state.in_list_style = true;
    return true;
  }
  if (local == "p") {
    // List styles hold level defaults and not text, so no paragraph is started inside one.
    if (state.shape && !state.in_list_style) {
      state.paragraph.emplace();
    }
    return true;
  }
  if (local == "pPr") {
    if (state.paragraph) {
      auto text = formats::xml_attr(tag, "lvl");
      // The lvl attribute counts from zero; an absent or unreadable one is level 0.
      const std::uint8_t level = text ? parse_u8_owned(std::move(*text)).value_or(0) : 0;
      state.paragraph->level = level;
      state.level = level;
      read_paragraph_attributes(state, tag);
    }
    return true;
  }
  if (is_level_element(local)) {
    const char digit = local[3];
    // Element names count from one but levels from zero: lvl1pPr is 0 and lvl9pPr is 8. Any other
    // character falls back to 0. This must be set before the attributes are read, since
    // pptx_props_target uses it as an index.
    state.level = digit >= '1' && digit <= '9' ? static_cast<std::uint8_t>(digit - '1') : 0;
    read_paragraph_attributes(state, tag);
    return true;
  }
  if (local == "endParaRPr") {
    if (state.paragraph) {
      const auto size = pptx_f32_attr(tag, "sz");
      state.paragraph->end_size = size ? std::optional<float>(*size / 100.0f) : std::nullopt;
    }
    return true;
  }
  if (local == "rPr") {
    state.in_run_props = true;
    read_run_attributes(state, tag);
    return true;
  }
  if (local == "defRPr") {
    // Outside these two scopes the element is ignored, so it can't write defaults into a
    // paragraph. The closing handler tests the same condition, which holds since lstStyle closes
    // after the defRPr inside it.
    if (state.in_list_style || state.style_section) {
      state.in_run_props = true;
      read_run_attributes(state, tag);
    }
    return true;
  }
  // A field is handled as a run, so its text and properties follow the same path; only the
  // slidenum type makes close_run replace the text.
  if (local == "r" || local == "fld") {
    if (state.paragraph) {
      state.run.emplace();
      const auto type = formats::xml_attr(tag, "type");
      state.in_slidenum_field =
          local == "fld" && type && type->size() >= 8 && type->starts_with("slidenum");
    }
    return true;
  }
  if (local == "t") {
    state.in_text = true;
    return true;
  }
  if (local == "br") {
    if (state.paragraph && pptx_keep_record(state)) {
      Run line_break;
      line_break.text = "\n";
      state.paragraph->runs.push_back(std::move(line_break));
      // Empty properties are added with the break to keep run_props in step with runs.
      state.paragraph->run_props.emplace_back();
    }
    return true;
  }
  if (local == "lnSpc" || local == "spcBef" || local == "spcAft") {
    // Remembers which spacing the nested spcPct or spcPts belongs to, as those elements don't say
    // so themselves.
    state.spacing_target = local == "lnSpc" ? "line" : local == "spcBef" ? "before" : "after";
    return true;
  }
  if (local == "spcPct" || local == "spcPts") {
    read_spacing(state, local, tag);
    return true;
  }
  if (local == "buClr") {
    state.in_bullet_color = true;
    return true;
  }
  if (local == "buNone") {
    if (PptxTextProps* target = pptx_props_target(state)) {
      // Sets the bullet without giving a character, so "no bullet" stays distinct from a bullet
      // that was never mentioned and may be inherited.
      target->bullet.emplace();
    }
    return true;
  }
  if (local == "buFont") {
    read_bullet_font(state, tag);
    return true;
  }
  if (local == "buChar") {
    read_bullet_char(state, tag);
    return true;
  }
  if (local == "buAutoNum") {
    if (PptxTextProps* target = pptx_props_target(state)) {
      // Automatic numbers are not generated; such a paragraph shows the default bullet.
      target->bullet.emplace(kDefaultBullet);
    }
    return true;
  }
  if (local == "latin") {
    if (state.in_run_props) {
      read_latin(state, tag);
    }
    return true;
  }
  if (local == "sym") {
    if (state.in_run_props && state.run) {
      // Kept on the run because the text is still to come; close_run uses it to decide on the
      // Wingdings mapping.
      state.run->symbol_font = formats::xml_attr(tag, "typeface");
    }
    return true;
  }
  if (local == "hlinkClick") {
    if (state.in_run_props) {
      if (PptxTextProps* target = pptx_props_target(state)) {
        // A link is underlined even when the theme's "hlink" colour can't be resolved, in which
        // case the colour is left as it was.
        target->underline = true;
        if (auto color = pptx_scheme_color(*state.theme_colors, *state.color_map, "hlink")) {
          target->color = color;
        }
      }
    }
    return true;
  }
  return false;
}

// Mirrors the opening handler for elements that span others. Elements handled wholly on opening,
// such as buChar or latin, are not recognised here and return false.
bool pptx_text_close(PptxTreeState& state, std::string_view local) {
  if (local == "lstStyle") {
    state.in_list_style = false;
    return true;
  }
  if (local == "p") {
    // A p that was ignored on opening has no paragraph to finish.
    if (state.paragraph) {
      close_paragraph(state);
    }
    return true;
  }
  if (local == "rPr") {
    state.in_run_props = false;
    return true;
  }
  if (local == "defRPr") {
    if (state.in_list_style || state.style_section) {
      state.in_run_props = false;
    }
    return true;
  }
  if (local == "r" || local == "fld") {
    if (state.run) {
      close_run(state);
    }
    // Repeats what close_run does so that the flag is also cleared when no run was open.
    state.in_slidenum_field = false;
    return true;
  }
  if (local == "t") {
    state.in_text = false;
    return true;
  }
  if (local == "lnSpc" || local == "spcBef" || local == "spcAft") {
    state.spacing_target.reset();
    return true;
  }
  if (local == "buClr") {
    state.in_bullet_color = false;
    return true;
  }
  return false;
}

} // namespace vemra::render
