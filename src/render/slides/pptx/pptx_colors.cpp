// DrawingML colours in slides: when a colour element is read, the assignment of a finished
// colour to the one target its context names, and the built-in table styles a table may name.
// The colour values and modifiers themselves are render/ooxml_colors, shared with .docx.
#include "base/ascii.h"
#include "render/ooxml_colors.h"
#include "render/slides/pptx/pptx_reader.h"

namespace vemra::render {
namespace {

// Says whether a colour element matters where the parser stands now. Elsewhere pptx_color_open
// claims the element but leaves state.color alone. A style_ref of 0 stands for the fill reference,
// 1 for the line reference and 2 for neither.
bool reads_colors(const PptxTreeState& state) {
  return state.in_solid_fill || state.in_background_fill || state.in_bullet_color ||
         state.style_ref != 2;
}

// Tests the contexts from the most specific outwards, and the first match ends the search even if
// its target is missing. Without these returns, the colour of a run inside a shape could end up as
// the fill of that shape. The order of the tests is therefore part of the logic.
void assign_color(PptxTreeState& state, Rgb color) {
  if (state.style_ref == 0 || state.style_ref == 1) {
    if (state.shape) {
      PptxShapeExtras& extras = pptx_edit(state, state.shape->extras);
      (state.style_ref == 0 ? extras.style_fill : extras.style_line) = color;
    }
    return;
  }
  if (state.in_bullet_color) {
    if (PptxTextProps* target = pptx_props_target(state)) {
      target->bullet_color = color;
    }
    return;
  }
  if (state.in_run_props) {
    // The underline's own fill and line colour only the underline, which the model draws in the
    // text's colour; they must not become the text's colour.
    if (pptx_element_open(state, "uFill") || pptx_element_open(state, "uLn")) {
      return;
    }
    if (PptxTextProps* target = pptx_props_target(state)) {
      target->color = color;
    }
    return;
  }
  if (state.in_cell_props) {
    if (PptxRawCell* cell = pptx_current_cell(state)) {
      if (state.border_side) {
        PptxCellBorder& border = cell->borders[*state.border_side];
        // The colour sticks only to a side already marked as a line, so that state has to be set
        // before the colour element closes.
        if (border.state == PptxCellBorder::State::Line) {
          border.color = color;
        }
      } else {
        cell->fill = color;
      }
    }
    return;
  }
  // Must come before the fill test below, because an outline holds a solidFill too and its colour
  // would otherwise replace the shape's fill.
  if (state.ln_depth > 0) {
    if (state.in_shape_props && state.shape) {
      state.shape->line_color = color;
    }
    return;
  }
  if (!state.in_background_fill && !state.in_background) {
    if (state.in_shape_props && state.shape) {
      state.shape->fill = color;
    }
    return;
  }
  state.result.background = color;
}

} // namespace

std::optional<Rgb> pptx_scheme_color(const formats::ThemeColors& colors, const ColorMap& map,
                                     std::string_view name) {
  return drawingml_scheme_color(colors, map, name);
}

// Returns true when the element belongs to colour handling, even if it had no effect, and false
// when the caller should deal with it. A colour is begun here, changed by the modifiers nested in
// it, and assigned by pptx_color_close.
bool pptx_color_open(PptxTreeState& state, std::string_view local, const formats::XmlTag& tag) {
  if (local == "solidFill") {
    state.in_solid_fill = true;
    return true;
  }
  if (is_drawingml_color(local)) {
    if (reads_colors(state)) {
      state.color = drawingml_color(local, tag, *state.theme_colors, *state.color_map);
    }
    return true;
  }
  if (is_drawingml_modifier(local)) {
    // Modifiers apply one by one in document order, each to the result of the one before. Those of
    // a colour that was not read are ignored.
    if (state.color) {
      state.color = drawingml_modify(*state.color, local, tag);
    }
    return true;
  }
  if (local == "extLst") {
    ++state.ext_depth;
    return true;
  }
  return false;
}

// Assignment waits for the closing tag because the modifiers are children of the colour element;
// at the opening tag the value isn't final.
bool pptx_color_close(PptxTreeState& state, std::string_view local) {
  if (local == "solidFill") {
    state.in_solid_fill = false;
    return true;
  }
  if (is_drawingml_color(local)) {
    // The state is cleared before assigning, so a finished colour can't leak into the next
    // element.
    const std::optional<Rgb> color = state.color;
    state.color.reset();
    // Colours inside an extension list are read but not assigned.
    if (color && state.ext_depth == 0) {
      assign_color(state, *color);
    }
    return true;
  }
  if (local == "extLst") {
    // A stray closing tag must not take the depth below zero.
    if (state.ext_depth > 0) {
      --state.ext_depth;
    }
    return true;
  }
  return false;
}

// Resolves a table style id to theme colours. An id that isn't in the list gives the
// default-constructed style.
PptxTableStyle pptx_table_style(const formats::ThemeColors& colors, const ColorMap& map,
                                std::string_view style_id) {
  struct Known {
    std::string_view id;
    PptxTableStyle::Kind kind;
    std::string_view main;
  };
  static constexpr Known kStyles[] = {
      {"5C22544A-7EE6-4342-B048-85BDC9FD1C3A", PptxTableStyle::Kind::Accent, "accent1"},
      {"21E4AEA4-8DFA-4A89-87EB-49C32662AFE0", PptxTableStyle::Kind::Accent, "accent2"},
      {"F5AB1C69-6EDB-4FF4-983F-18BD219EF322", PptxTableStyle::Kind::Accent, "accent3"},
      {"00A15C55-8517-42AA-B614-E9B94910E393", PptxTableStyle::Kind::Accent, "accent4"},
      {"7DF18680-E054-41AD-8BC1-D1AEF772440D", PptxTableStyle::Kind::Accent, "accent5"},
      {"93296810-A885-4BE3-A3E7-6D5BEEA58F35", PptxTableStyle::Kind::Accent, "accent6"},
      {"5940675A-B579-460E-94D1-54222C63F5DA", PptxTableStyle::Kind::Plain, "tx1"},
  };
  // Ids may come with or without braces and in either case, so braces are stripped and letters
  // raised before the comparison with the upper-case list. What remains must have the 36
  // characters of a GUID with its dashes.
  std::string_view id = style_id;
  while (id.starts_with('{') || id.starts_with('}')) {
    id.remove_prefix(1);
  }
  while (id.ends_with('{') || id.ends_with('}')) {
    id.remove_suffix(1);
  }
  PptxTableStyle style;
  if (id.size() != 36) {
    return style;
  }
  std::string upper(id);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    }
  }
  for (const Known& known : kStyles) {
    if (known.id != upper) {
      continue;
    }
    const auto text = [&](std::string_view name, Rgb fallback) {
      return pptx_scheme_color(colors, map, name).value_or(fallback);
    };
    // The plain style needs one colour for its grid lines, so light and dark keep their defaults.
    if (known.kind == PptxTableStyle::Kind::Plain) {
      style.kind = known.kind;
      style.main = text("tx1", Rgb{0, 0, 0});
      return style;
    }
    const auto main = pptx_scheme_color(colors, map, known.main);
    // Without its accent colour in the theme, the style is returned before any member is set, not
    // half filled.
    if (!main) {
      return style;
    }
    style.kind = known.kind;
    style.main = *main;
    style.dark = text("tx1", Rgb{0, 0, 0});
    style.light = text("bg1", Rgb{255, 255, 255});
    return style;
  }
  return style;
}

} // namespace vemra::render
