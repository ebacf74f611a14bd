// Decimal digits of a double, their rounding, and their fixed-point text.
#include "render/sheets/format/number_text.h"

#include <charconv>
#include <cmath>

namespace vemra::render::numfmt {

namespace {

// Room for any double in to_chars' scientific form ("d.dddddddddddddddde-308").
constexpr std::size_t kScientificBytes = 32;

// Reads to_chars' scientific text ("4.0175e+01", "5e-324") into `d`, dropping trailing zeros.
void parse_scientific(const char* text, const char* end, Decimal& d) {
  d.count = 0;
  const char* p = text;
  for (; p < end && *p != 'e'; ++p) {
    if (*p != '.' && d.count < static_cast<int>(d.digits.size())) {
      d.digits[static_cast<std::size_t>(d.count++)] = *p;
    }
  }
  int exponent = 0;
  if (p < end) {
    std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), end, exponent);
  }
  while (d.count > 0 && d.digits[static_cast<std::size_t>(d.count - 1)] == '0') {
    --d.count;
  }
  d.point = d.count == 0 ? 0 : exponent + 1;
}

// Keeps the first `keep` digits, one more unit in the last of them when `up`.
void cut_digits(Decimal& d, int keep, bool up) {
  d.count = keep;
  if (up) {
    int at = keep - 1;
    while (at >= 0 && d.digits[static_cast<std::size_t>(at)] == '9') {
      --at;
    }
    if (at < 0) { // 999 became 1000
      d.digits[0] = '1';
      d.count = 1;
      ++d.point;
      return;
    }
    ++d.digits[static_cast<std::size_t>(at)];
    d.count = at + 1;
  }
  while (d.count > 0 && d.digits[static_cast<std::size_t>(d.count - 1)] == '0') {
    --d.count;
  }
  if (d.count == 0) {
    d.point = 0;
  }
}

} // namespace

Decimal decimal_of(double magnitude) {
  Decimal d;
  if (magnitude == 0 || !std::isfinite(magnitude)) {
    return d;
  }
  char text[kScientificBytes];
  auto written = std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific);
  parse_scientific(text, written.ptr, d);
  if (d.count <= kSignificantDigits) {
    return d;
  }
  // Cutting the shortest digits rounds as the value does, since no shorter text reads back as it,
  // unless they end in a 5 just past the cut: then the binary value says which way it goes.
  if (d.count == kSignificantDigits + 1 && d.digits[kSignificantDigits] == '5') {
    written = std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific,
                            kSignificantDigits - 1);
    parse_scientific(text, written.ptr, d);
    return d;
  }
  cut_digits(d, kSignificantDigits, d.digits[kSignificantDigits] >= '5');
  return d;
}

void round_decimals(Decimal& d, int decimals) {
  const long keep = static_cast<long>(d.point) + decimals;
  if (keep >= d.count) {
    return;
  }
  if (keep < 0) {
    d.count = 0;
    d.point = 0;
    return;
  }
  const bool up = d.digits[static_cast<std::size_t>(keep)] >= '5';
  if (keep == 0) {
    // Every digit lies past the last place: the value rounds to one unit of it or to zero.
    d.count = up ? 1 : 0;
    d.digits[0] = '1';
    d.point = up ? 1 - decimals : 0;
    return;
  }
  cut_digits(d, static_cast<int>(keep), up);
}

std::size_t decimal_fixed_chars(const Decimal& d, int decimals, char* buffer) {
  // A double has at most 309 integer digits and a code 30 decimals, far inside the buffer; one
  // byte is left for the sign fixed_chars puts first.
  constexpr std::size_t kRoom = kFixedTextBytes - 1;
  std::size_t n = 0;
  const auto digit = [&](long at) {
    return at >= 0 && at < d.count ? d.digits[static_cast<std::size_t>(at)] : '0';
  };
  if (d.point <= 0) {
    buffer[n++] = '0';
  } else {
    for (long at = 0; at < d.point && n < kRoom; ++at) {
      buffer[n++] = digit(at);
    }
  }
  if (decimals > 0 && n < kRoom) {
    buffer[n++] = '.';
    for (int k = 0; k < decimals && n < kRoom; ++k) {
      buffer[n++] = digit(static_cast<long>(d.point) + k);
    }
  }
  return n;
}

std::size_t fixed_chars(double value, int decimals, char* buffer) {
  Decimal d = decimal_of(std::fabs(value));
  round_decimals(d, decimals);
  const bool minus = value < 0 && d.count > 0;
  if (minus) {
    buffer[0] = '-';
  }
  const std::size_t sign = minus ? 1 : 0;
  return sign + decimal_fixed_chars(d, decimals, buffer + sign);
}

std::string fixed_text(double value, int decimals) {
  std::array<char, kFixedTextBytes> buffer; // written by fixed_chars only
  return std::string(buffer.data(), fixed_chars(value, decimals, buffer.data()));
}

std::int64_t clamp_to_i64(double value) {
  if (std::isnan(value)) {
    return 0;
  }
  // 2^63 is exact as a double; anything at or above it saturates.
  if (value >= 9223372036854775808.0) {
    return INT64_MAX;
  }
  if (value <= -9223372036854775808.0) {
    return INT64_MIN;
  }
  return static_cast<std::int64_t>(value);
}

} // namespace vemra::render::numfmt
