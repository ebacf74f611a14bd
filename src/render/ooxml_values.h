// The attribute-value parsers every Office Open XML reader shares (documents now, presentations
// and workbooks next): colours, decimal numbers and small counts. Their rules are exact because
// several readers depend on them; each takes the attribute text by value, as the readers own it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "formats/rgb.h"

namespace vemra::render {

// Six ASCII hexadecimal digits RRGGBB; anything else (auto, "#" forms, three digits) is none.
std::optional<formats::Rgb> hex_color_owned(std::string text);

// A decimal floating-point number: optional sign, digits with an optional point, an optional
// exponent, or inf, infinity and nan in any case; no surrounding spaces. Infinite and NaN values
// are returned as they are: callers that need a usable length use `parse_finite_f32`.
std::optional<float> parse_f32_owned(std::string text);

// `parse_f32_owned` when the value is finite; an infinite or NaN value (written so, or too large
// for an f32) is unusable wherever a size or length is read.
std::optional<float> parse_finite_f32(std::string text);
// The same over an attribute that may be missing.
std::optional<float> parse_finite_f32(const std::optional<std::string>& text);

// An optional "+", then one or more ASCII digits only, within the type's range; else none.
std::optional<std::uint8_t> parse_u8_owned(std::string text);
std::optional<std::uint32_t> parse_u32_owned(std::string text);
std::optional<std::uint64_t> parse_u64_owned(std::string text);
// An optional "+" or "-", then one or more ASCII digits only, within the signed 64-bit range.
std::optional<std::int64_t> parse_i64_owned(std::string text);

// `parse_f32_owned`'s grammar read in double precision, when the value is finite.
std::optional<double> parse_finite_f64(std::string text);

// The value when it is finite, else none: for lengths computed from parsed values.
std::optional<float> finite_or_none(float value);

} // namespace vemra::render
