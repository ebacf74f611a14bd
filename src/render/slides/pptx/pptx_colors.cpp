// DrawingML colours: scheme names through the colour map and the theme, the four modifiers the
// reader honours, the assignment of a finished colour to the one target its context names, and
// the built-in table styles a table may name.
#include <algorithm>
#include <cmath>

#include "base/ascii.h"
#include "render/ooxml_values.h"
#include "render/slides/pptx/pptx_reader.h"

namespace vemra::render {
namespace {

struct Hsl {
  float h = 0;
  float s = 0;
  float l = 0;
};

constexpr float kEpsilon = 1.1920929e-7f;
constexpr float kThird = 0.33333334f;
constexpr float kSixth = 0.16666667f;
constexpr float kTwoThirds = 0.6666667f;

// Rounded halves away from zero and clamped; NaN (never reached from a finite value) gives 0.
std::uint8_t to_byte(float value) {
  if (!(value > 0)) {
    return 0;
  }
  if (value >= 255) {
    return 255;
  }
  return static_cast<std::uint8_t>(std::round(value));
}

Hsl to_hsl(Rgb color) {
  const float r = static_cast<float>(color.r) / 255.0f;
  const float g = static_cast<float>(color.g) / 255.0f;
  const float b = static_cast<float>(color.b) / 255.0f;
  const float max = std::max({r, g, b});
  const float min = std::min({r, g, b});
  Hsl hsl;
  hsl.l = (max + min) / 2;
  const float d = max - min;
  if (std::fabs(d) < kEpsilon) {
    return hsl;
  }
  hsl.s = hsl.l > 0.5f ? d / (2 - max - min) : d / (max + min);
  float h = 0;
  if (max == r) {
    h = (g - b) / d + (g < b ? 6.0f : 0.0f);
  } else if (max == g) {
    h = (b - r) / d + 2;
  } else {
    h = (r - g) / d + 4;
  }
  hsl.h = h / 6;
  return hsl;
}

float hue_channel(float p, float q, float t) {
  t = std::fmod(t, 1.0f);
  if (t < 0) {
    t += 1;
  }
  if (t < kSixth) {
    return p + (q - p) * 6 * t;
  }
  if (t < 0.5f) {
    return q;
  }
  if (t < kTwoThirds) {
    return p + (q - p) * (kTwoThirds - t) * 6;
  }
  return p;
}

Rgb from_hsl(Hsl hsl) {
  const float q = hsl.l < 0.5f ? hsl.l * (1 + hsl.s) : hsl.l + hsl.s - hsl.l * hsl.s;
  if (hsl.s == 0) {
    const std::uint8_t v = to_byte(std::clamp(hsl.l, 0.0f, 1.0f) * 255);
    return Rgb{v, v, v};
  }
  const float p = 2 * hsl.l - q;
  return Rgb{to_byte(hue_channel(p, q, hsl.h + kThird) * 255),
             to_byte(hue_channel(p, q, hsl.h) * 255),
             to_byte(hue_channel(p, q, hsl.h - kThird) * 255)};
}

std::uint8_t tint_channel(std::uint8_t c, float v) {
  return to_byte(static_cast<float>(c) * v + (1 - v) * 255);
}

// The modifier's val as a fraction; 1 when missing or not a finite number.
float modifier_value(const formats::XmlTag& tag) {
  const auto value = pptx_f32_attr(tag, "val");
  return value ? *value / 100000.0f : 1.0f;
}

bool reads_colors(const PptxTreeState& state) {
  return state.in_solid_fill || state.in_background_fill || state.in_bullet_color ||
         state.style_ref != 2;
}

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
        if (border.state == PptxCellBorder::State::Line) {
          border.color = color;
        }
      } else {
        cell->fill = color;
      }
    }
    return;
  }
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

bool is_color_element(std::string_view local) {
  return local == "srgbClr" || local == "schemeClr" || local == "sysClr";
}

} // namespace

std::optional<Rgb> pptx_scheme_color(const formats::ThemeColors& colors, const ColorMap& map,
                                     std::string_view name) {
  std::string slot(name);
  if (const auto entry = map.find(slot); entry != map.end()) {
    slot = entry->second;
  }
  if (slot == "tx1") {
    slot = "dk1";
  } else if (slot == "bg1") {
    slot = "lt1";
  } else if (slot == "tx2") {
    slot = "dk2";
  } else if (slot == "bg2") {
    slot = "lt2";
  }
  const auto color = colors.find(slot);
  return color == colors.end() ? std::nullopt : std::optional<Rgb>(color->second);
}

Rgb pptx_lum_mod(Rgb color, float v) {
  Hsl hsl = to_hsl(color);
  hsl.l = std::clamp(hsl.l * v, 0.0f, 1.0f);
  return from_hsl(hsl);
}

Rgb pptx_lum_off(Rgb color, float v) {
  Hsl hsl = to_hsl(color);
  hsl.l = std::clamp(hsl.l + v, 0.0f, 1.0f);
  return from_hsl(hsl);
}

Rgb pptx_tint(Rgb color, float v) {
  return Rgb{tint_channel(color.r, v), tint_channel(color.g, v), tint_channel(color.b, v)};
}

Rgb pptx_shade(Rgb color, float v) {
  return Rgb{to_byte(static_cast<float>(color.r) * v), to_byte(static_cast<float>(color.g) * v),
             to_byte(static_cast<float>(color.b) * v)};
}

bool pptx_color_open(PptxTreeState& state, std::string_view local, const formats::XmlTag& tag) {
  if (local == "solidFill") {
    state.in_solid_fill = true;
    return true;
  }
  if (is_color_element(local)) {
    if (!reads_colors(state)) {
      return true;
    }
    if (local == "srgbClr") {
      const auto value = formats::xml_attr(tag, "val");
      state.color = value ? formats::parse_hex_rgb(*value) : std::nullopt;
    } else if (local == "sysClr") {
      const auto value = formats::xml_attr(tag, "lastClr");
      state.color = value ? formats::parse_hex_rgb(*value) : std::nullopt;
    } else {
      const auto value = formats::xml_attr(tag, "val");
      state.color =
          value ? pptx_scheme_color(*state.theme_colors, *state.color_map, *value) : std::nullopt;
    }
    return true;
  }
  if (local == "lumMod" || local == "lumOff" || local == "tint" || local == "shade") {
    if (state.color) {
      const float v = modifier_value(tag);
      state.color = local == "lumMod"   ? pptx_lum_mod(*state.color, v)
                    : local == "lumOff" ? pptx_lum_off(*state.color, v)
                    : local == "tint"   ? pptx_tint(*state.color, v)
                                        : pptx_shade(*state.color, v);
    }
    return true;
  }
  if (local == "extLst") {
    ++state.ext_depth;
    return true;
  }
  return false;
}

bool pptx_color_close(PptxTreeState& state, std::string_view local) {
  if (local == "solidFill") {
    state.in_solid_fill = false;
    return true;
  }
  if (is_color_element(local)) {
    const std::optional<Rgb> color = state.color;
    state.color.reset();
    if (color && state.ext_depth == 0) {
      assign_color(state, *color);
    }
    return true;
  }
  if (local == "extLst") {
    if (state.ext_depth > 0) {
      --state.ext_depth;
    }
    return true;
  }
  return false;
}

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
    if (known.kind == PptxTableStyle::Kind::Plain) {
      style.kind = known.kind;
      style.main = text("tx1", Rgb{0, 0, 0});
      return style;
    }
    const auto main = pptx_scheme_color(colors, map, known.main);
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
