// OfficeArt colour values (plain, scheme index, or a reference to another colour property) and
// shaded fills of PowerPoint 97-2003 slides.
#include <algorithm>
#include <cmath>

#include "render/slides/ppt/ppt_records.h"

namespace vemra::render {

namespace {

constexpr std::uint32_t kSchemeFlag = 0x08000000;
constexpr std::uint32_t kSystemDepthLimit = 3;
constexpr std::uint16_t kPropFillBackColor = 0x0183;
constexpr std::uint16_t kPropFillAngle = 0x018B;
constexpr std::uint16_t kPropFillFocus = 0x018C;
constexpr std::uint64_t kShadeHeaderBytes = 6;
constexpr std::uint64_t kShadeElementBytes = 8;

// Clamping comes before the cast because converting a double outside the target's range is
// undefined.
std::uint8_t channel(double v) {
  return static_cast<std::uint8_t>(std::clamp(std::round(v), 0.0, 255.0));
}

} // namespace

std::optional<Rgb> ppt_color(std::uint32_t value, const PptScheme& scheme, const PptProps& props,
                             std::uint32_t depth) {
  // Red is in the lowest byte: 0x000080FF reads as red 255, green 128, blue 0.
  const auto b0 = static_cast<std::uint8_t>(value & 0xFF);
  const auto b1 = static_cast<std::uint8_t>((value >> 8) & 0xFF);
  const auto b2 = static_cast<std::uint8_t>((value >> 16) & 0xFF);
  // A nonzero top nibble makes the value a reference to another colour property. The depth limit
  // ends chains that lead back to themselves.
  if ((value >> 28) != 0 && depth != kSystemDepthLimit) {
    std::uint16_t property = 0;
    // The addition wraps in eight bits, so 0xF0 becomes case 0 and 0xF4 case 4.
    switch (static_cast<std::uint8_t>(b0 + 16)) {
    case 0:
      property = 0x0181; // fillColor
      break;
    case 1:
      property = 0x01C0; // lineColor
      break;
    case 4:
      property = kPropFillBackColor;
      break;
    case 5:
      property = 0x01C2; // lineBackColor
      break;
    default:
      return std::nullopt;
    }
    const auto found = props.find(property);
    if (!found)
      return std::nullopt;
    const auto base = ppt_color(*found, scheme, props, depth + 1);
    if (!base)
      return std::nullopt;
    // The third byte is the strength and the second the operation, 1 to darken and 2 to lighten.
    // With strength 128, a channel of 200 darkens to 100 or lightens to 228.
    const double t = b2 / 255.0;
    auto apply = [&](std::uint8_t c) {
      if (b1 == 1)
        return channel(c * (1 - t));
      if (b1 == 2)
        return channel(c + (255 - c) * t);
      return c;
    };
    return Rgb{apply(base->r), apply(base->g), apply(base->b)};
  }
  // The index is capped at the last of the eight scheme colours, so 9 gives the colour at 7.
  if ((value & kSchemeFlag) != 0)
    return scheme.colors[std::min<std::size_t>(b0, 7)];
  // Reached only at the depth limit, where a reference is no longer followed.
  if ((value & 0x10000000) != 0)
    return std::nullopt;
  return Rgb{b0, b1, b2};
}

Gradient ppt_gradient(const PptProps& props, std::optional<formats::Bytes> shade_colors, Rgb base,
                      const PptScheme& scheme) {
  // White stands in when the back colour is absent or cannot be resolved.
  Rgb back{255, 255, 255};
  if (const auto found = props.find(kPropFillBackColor)) {
    if (auto color = ppt_color(*found, scheme, props))
      back = *color;
  }
  Gradient gradient;
  // The angle is signed 16.16 fixed point: 0x005A0000 is 90 and 0xFFD30000 is -45.
  if (const auto found = props.find(kPropFillAngle))
    gradient.angle = static_cast<float>(static_cast<std::int32_t>(*found) / 65536.0);
  std::int32_t focus = 0;
  if (const auto found = props.find(kPropFillFocus))
    focus = static_cast<std::int32_t>(*found);
  // Two bytes are enough for the stop count; each stop is then checked against the size by itself.
  if (shade_colors && shade_colors->size() >= 2) {
    const formats::ByteReader reader(*shade_colors);
    const std::size_t n = std::min<std::size_t>(*reader.u16(0), kMaxShadeStops);
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint64_t at = kShadeHeaderBytes + kShadeElementBytes * i;
      if (at + kShadeElementBytes > shade_colors->size())
        continue;
      const auto color = ppt_color(*reader.u32(at), scheme, props);
      if (!color)
        continue;
      // Positions are 16.16 fixed point as well, so 0x8000 is 0.5.
      gradient.stops.push_back({static_cast<float>(*reader.u32(at + 4) / 65536.0), *color});
    }
  }
  // A gradient needs two stops; with fewer, the list is discarded and the focus shapes a blend of
  // base and back.
  if (gradient.stops.size() >= 2)
    return gradient;
  gradient.stops.clear();
  if (focus <= 0) {
    gradient.stops = {{0, base}, {1, back}};
  } else if (focus < 100) {
    // A focus of 50 puts the back colour at 0.5, with the base colour at both ends.
    gradient.stops = {{0, base}, {static_cast<float>(focus / 100.0), back}, {1, base}};
  } else {
    gradient.stops = {{0, back}, {1, base}};
  }
  return gradient;
}

std::optional<PptScheme> read_color_scheme(formats::Bytes body) {
  // Entries are 4 bytes apart and the fourth byte is not read, so the last index used is 4 * 7 + 2
  // = 30.
  if (body.size() < 31)
    return std::nullopt;
  PptScheme scheme;
  for (std::size_t i = 0; i < 8; ++i)
    scheme.colors[i] = Rgb{body[4 * i], body[4 * i + 1], body[4 * i + 2]};
  return scheme;
}

} // namespace vemra::render
