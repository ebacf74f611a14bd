// DrawingML colours: scheme names through the colour map and the theme, and the HSL and channel
// arithmetic of the four modifiers, in single precision throughout.
#include "render/ooxml_colors.h"

#include <algorithm>
#include <cmath>

#include "render/ooxml_values.h"

namespace vemra::render {
namespace {

using formats::Rgb;

// The parts are fractions from 0 to 1, with the hue as a part of a full turn rather than in
// degrees. Greys have hue and saturation 0.
struct Hsl {
  float h = 0;
  float s = 0;
  float l = 0;
};

// Different channel bytes are at least 1/255 apart, about 0.0039, so a spread below this limit
// means three equal channels.
constexpr float kEpsilon = 1.1920929e-7f;
constexpr float kThird = 0.33333334f;
constexpr float kSixth = 0.16666667f;
constexpr float kTwoThirds = 0.6666667f;
// Modifier values are written in 100000ths.
constexpr float kModifierScale = 100000.0f;

// Rounded halves away from zero and clamped; NaN (never reached from a finite value) gives 0.
std::uint8_t to_byte(float value) {
  // Written as a negation because NaN fails every comparison, so it ends here too and does not
  // reach the cast.
  if (!(value > 0)) {
    return 0;
  }
  // Must come before the cast: converting a float outside the target type's range is undefined.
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
  // Grey: returning here avoids dividing by a zero spread below.
  if (std::fabs(d) < kEpsilon) {
    return hsl;
  }
  // The divisor is the widest spread possible at this lightness, which keeps the saturation within
  // 1.
  hsl.s = hsl.l > 0.5f ? d / (2 - max - min) : d / (max + min);
  float h = 0;
  if (max == r) {
    // The hue is counted in sixths of a turn. Adding 6 keeps it from going negative: for r 255, g
    // 0, b 128 it is about -0.5 + 6 = 5.5, so h is about 0.916.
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
  // fmod keeps the sign of its argument, and from_hsl passes h - 1/3, which is negative for reds.
  // A hue of 0 gives -0.333 here and becomes 0.667.
  if (t < 0) {
    t += 1;
  }
  // Over one turn the channel climbs from p to q, stays at q until the half, falls back by two
  // thirds and then rests at p.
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
  // q is the highest channel and p, its mirror around the lightness, the lowest. Lightness 0.5
  // with saturation 1 gives q = 1 and p = 0.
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
  // v is the share of the colour that is kept, the rest being white: 100 with v 0.4 gives 40 + 153
  // = 193.
  return to_byte(static_cast<float>(c) * v + (1 - v) * 255);
}

std::optional<Rgb> hex_attr(const formats::XmlTag& tag, std::string_view name) {
  const auto value = formats::xml_attr(tag, name);
  return value ? formats::parse_hex_rgb(*value) : std::nullopt;
}

} // namespace

std::optional<Rgb> drawingml_scheme_color(const formats::ThemeColors& colors, const ColorMap& map,
                                          std::string_view name) {
  std::string slot(name);
  // The map is consulted once. Its result still passes through the alias names below, so an entry
  // that leads to tx1 also ends at dk1.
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

bool is_drawingml_color(std::string_view local) {
  // Keep this list in step with the branches of drawingml_color, which gives no colour for other
  // names.
  return local == "srgbClr" || local == "schemeClr" || local == "sysClr";
}

std::optional<Rgb> drawingml_color(std::string_view local, const formats::XmlTag& tag,
                                   const formats::ThemeColors& colors, const ColorMap& map) {
  if (local == "srgbClr") {
    return hex_attr(tag, "val");
  }
  if (local == "sysClr") {
    // For a system colour, val holds a name such as windowText, while lastClr holds the RGB value
    // it last had.
    return hex_attr(tag, "lastClr");
  }
  if (local == "schemeClr") {
    const auto value = formats::xml_attr(tag, "val");
    return value ? drawingml_scheme_color(colors, map, *value) : std::nullopt;
  }
  return std::nullopt;
}

bool is_drawingml_modifier(std::string_view local) {
  return local == "lumMod" || local == "lumOff" || local == "tint" || local == "shade";
}

Rgb drawingml_modify(Rgb color, std::string_view local, const formats::XmlTag& tag) {
  const auto value = parse_finite_f32(formats::xml_attr(tag, "val"));
  // 75000 becomes 0.75. The fallback of 1 keeps the colour under tint and shade, but under lumOff
  // it raises the lightness to the top, which gives white.
  const float v = value ? *value / kModifierScale : 1.0f;
  if (local == "lumMod") {
    return drawingml_lum_mod(color, v);
  }
  if (local == "lumOff") {
    return drawingml_lum_off(color, v);
  }
  if (local == "tint") {
    return drawingml_tint(color, v);
  }
  if (local == "shade") {
    return drawingml_shade(color, v);
  }
  return color;
}

Rgb drawingml_lum_mod(Rgb color, float v) {
  Hsl hsl = to_hsl(color);
  // Grey 128 has a lightness of about 0.502, so v 0.5 brings it to 0.251 and the byte to 64. The
  // clamp matters for v above 1 or below 0.
  hsl.l = std::clamp(hsl.l * v, 0.0f, 1.0f);
  return from_hsl(hsl);
}

Rgb drawingml_lum_off(Rgb color, float v) {
  Hsl hsl = to_hsl(color);
  // Black with v 0.5 gets lightness 0.5, or 127.5, which rounds to 128. The result is rounded to
  // bytes again, so with several modifiers the order in which they are applied matters.
  hsl.l = std::clamp(hsl.l + v, 0.0f, 1.0f);
  return from_hsl(hsl);
}

Rgb drawingml_tint(Rgb color, float v) {
  return Rgb{tint_channel(color.r, v), tint_channel(color.g, v), tint_channel(color.b, v)};
}

Rgb drawingml_shade(Rgb color, float v) {
  // Works on the channels directly, without HSL: 200 with v 0.5 gives 100. to_byte caps the result
  // when v is above 1.
  return Rgb{to_byte(static_cast<float>(color.r) * v), to_byte(static_cast<float>(color.g) * v),
             to_byte(static_cast<float>(color.b) * v)};
}

} // namespace vemra::render
