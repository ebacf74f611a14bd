// Office Open XML attribute values: colours, numbers and counts.
#include "render/ooxml_values.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "base/ascii.h"
#include "formats/xml_parts.h"

namespace vemra::render {

std::optional<formats::Rgb> hex_color_owned(std::string text) {
  return formats::parse_hex_rgb(text);
}

namespace {

// The decimal grammar of parse_f32_owned, in double precision (infinities and NaN kept).
std::optional<double> parse_f64_any(std::string_view text) {
  std::string_view rest = text;
  bool negative = false;
  if (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) {
    // The sign is taken off here and put back at the end, because from_chars does not accept a
    // plus. A second sign, as in "+-5", then fails for want of digits.
    negative = rest[0] == '-';
    rest.remove_prefix(1);
  }
  if (rest.empty()) {
    return std::nullopt;
  }
  const auto word = [&](std::string_view w) { return equals_ignoring_ascii_case(rest, w); };
  if (word("inf") || word("infinity")) {
    return negative ? -HUGE_VAL : HUGE_VAL;
  }
  if (word("nan")) {
    // A sign before nan is accepted and dropped.
    return std::nan("");
  }
  // Digits with an optional point (at least one digit), then an optional exponent.
  std::size_t i = 0;
  // Counts the digits on both sides of the point, so "5." and ".5" pass while "." alone does not.
  std::size_t digits = 0;
  while (i < rest.size() && rest[i] >= '0' && rest[i] <= '9') {
    ++i;
    ++digits;
  }
  if (i < rest.size() && rest[i] == '.') {
    ++i;
    while (i < rest.size() && rest[i] >= '0' && rest[i] <= '9') {
      ++i;
      ++digits;
    }
  }
  if (digits == 0) {
    return std::nullopt;
  }
  if (i < rest.size() && (rest[i] == 'e' || rest[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < rest.size() && (rest[j] == '+' || rest[j] == '-')) {
      ++j;
    }
    const std::size_t exponent_start = j;
    while (j < rest.size() && rest[j] >= '0' && rest[j] <= '9') {
      ++j;
    }
    // An "e" without digits makes the whole text unusable. from_chars would instead read "1e" as 1
    // and stop before the "e".
    if (j == exponent_start) {
      return std::nullopt;
    }
    i = j;
  }
  // Anything left over, such as a unit or a trailing space, refuses the text: "12pt" gives none,
  // not 12.
  if (i != rest.size()) {
    return std::nullopt;
  }
  double value = 0;
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
  if (error == std::errc::result_out_of_range) {
    // Too large (or too small) for any finite value: an overflow is infinite, an underflow zero.
    const std::size_t e = rest.find_first_of("eE");
    // from_chars leaves the value untouched when it is out of range, so the result is set here.
    // The sign of the exponent tells the two cases apart: 1e-999 becomes 0 and 1e999 becomes
    // infinite.
    const bool tiny = e != std::string_view::npos && e + 1 < rest.size() && rest[e + 1] == '-';
    value = tiny ? 0.0 : INFINITY;
  } else if (error != std::errc() || end != rest.data() + rest.size()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

} // namespace

std::optional<float> parse_f32_owned(std::string text) {
  const std::optional<double> value = parse_f64_any(text);
  if (!value) {
    return std::nullopt;
  }
  // Narrowing can turn a finite double into an infinite float: 1e39 fits a double but lies above
  // the float limit of about 3.4e38.
  return static_cast<float>(*value);
}

std::optional<double> parse_finite_f64(std::string text) {
  const std::optional<double> value = parse_f64_any(text);
  if (!value || !std::isfinite(*value)) {
    return std::nullopt;
  }
  return value;
}

std::optional<float> parse_finite_f32(std::string text) {
  const std::optional<float> value = parse_f32_owned(std::move(text));
  // Finiteness is tested after the narrowing to float, so 1e39 gives none here, although
  // parse_finite_f64 returns it.
  return value ? finite_or_none(*value) : std::nullopt;
}

std::optional<float> parse_finite_f32(const std::optional<std::string>& text) {
  // Passing the string itself selects the overload that takes the text by value, so this does not
  // call itself.
  return text ? parse_finite_f32(*text) : std::nullopt;
}

std::optional<std::uint8_t> parse_u8_owned(std::string text) {
  return parse_unsigned_decimal<std::uint8_t>(text);
}

std::optional<std::uint32_t> parse_u32_owned(std::string text) {
  return parse_unsigned_decimal<std::uint32_t>(text);
}

std::optional<std::uint64_t> parse_u64_owned(std::string text) {
  return parse_unsigned_decimal<std::uint64_t>(text);
}

std::optional<std::int64_t> parse_i64_owned(std::string text) {
  std::string_view number = text;
  // Two views of one text: number is what from_chars reads, with any minus sign, and digits is the
  // part that must be digits alone.
  std::string_view digits = number;
  if (number.starts_with('+')) {
    number.remove_prefix(1);
    digits = number;
  } else if (number.starts_with('-')) {
    // from_chars takes a minus sign itself (so the most negative value parses), never a plus.
    digits = number.substr(1);
  }
  // Checked before from_chars, which would accept a minus after the removed plus: "+-5" leaves
  // "-5" in digits and is refused here.
  if (digits.empty() ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  // The digits are already checked, so what remains to catch is the range: 9223372036854775807
  // parses and 9223372036854775808 gives none.
  if (error != std::errc() || end != number.data() + number.size()) {
    return std::nullopt;
  }
  return value;
}

std::optional<float> finite_or_none(float value) {
  return std::isfinite(value) ? std::optional<float>(value) : std::nullopt;
}

} // namespace vemra::render
