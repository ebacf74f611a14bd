// Rounding and decimal printing for the number formats.
#include "render/sheets/number_text.h"

#include <array>
#include <charconv>
#include <cmath>

namespace vemra::render::numfmt {

namespace {

// The powers of the decimal places a code can ask for, as the nearest doubles.
constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10,
                              1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21,
                              1e22, 1e23, 1e24, 1e25, 1e26, 1e27, 1e28, 1e29, 1e30};

double power_of_ten(int decimals) {
  return decimals >= 0 && decimals <= kMaxFractionDigits ? kPowers[decimals]
                                                         : std::pow(10.0, decimals);
}

} // namespace

double round_half_away(double magnitude, int decimals) {
  const double scale = power_of_ten(decimals);
  const double scaled = magnitude * scale;
  if (!std::isfinite(scaled)) {
    return magnitude;
  }
  return std::round(scaled) / scale;
}

std::size_t fixed_chars(double value, int decimals, char* buffer) {
  const double rounded = round_half_away(value, decimals);
  // 17 integer digits at most reach here (1e17 and more is General); 400 covers any double.
  const auto result =
      std::to_chars(buffer, buffer + kFixedTextBytes, rounded, std::chars_format::fixed, decimals);
  if (result.ec != std::errc{}) {
    buffer[0] = '0';
    return 1;
  }
  return static_cast<std::size_t>(result.ptr - buffer);
}

std::string fixed_text(double value, int decimals) {
  std::array<char, kFixedTextBytes> buffer; // written by to_chars only
  return std::string(buffer.data(), fixed_chars(value, decimals, buffer.data()));
}

int decimal_exponent(double magnitude, double& mantissa) {
  int exponent = static_cast<int>(std::floor(std::log10(magnitude)));
  // Split the power so that subnormal magnitudes do not divide by a power that underflows.
  const auto divide = [&](int e) {
    return e < -300 ? magnitude * 1e300 / std::pow(10.0, e + 300) : magnitude / std::pow(10.0, e);
  };
  mantissa = divide(exponent);
  // log10 may be one off near powers of ten.
  if (mantissa >= 10.0) {
    ++exponent;
    mantissa = divide(exponent);
  } else if (mantissa < 1.0) {
    --exponent;
    mantissa = divide(exponent);
  }
  return exponent;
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
