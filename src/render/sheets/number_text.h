// Decimal printing shared by the number and the date formats: rounding half away from zero on
// the double, then the exact decimal text of the rounded double.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vemra::render::numfmt {

// Beyond these a code is not applied as written.
inline constexpr int kMaxFractionDigits = 30;
inline constexpr int kMaxExponentDigits = 30;
inline constexpr int kMaxSubSecondDigits = 9;
// Fixed formats show General from here: a double has no more exact integer digits to print.
inline constexpr double kFixedMagnitudeLimit = 1e17;

double round_half_away(double magnitude, int decimals);
// `value` rounded to exactly `decimals` decimals (no point when 0).
std::string fixed_text(double value, int decimals);
// As fixed_text, written into `buffer` of kFixedTextBytes: the text's length. For the many cells
// whose text is built from pieces, without a string for each piece.
inline constexpr std::size_t kFixedTextBytes = 400;
std::size_t fixed_chars(double value, int decimals, char* buffer);
// floor(log10(m)) for m > 0, with the mantissa m / 10^e in [1, 10).
int decimal_exponent(double magnitude, double& mantissa);
// A double to a 64-bit integer, saturating instead of overflowing (NaN gives 0).
std::int64_t clamp_to_i64(double value);

} // namespace vemra::render::numfmt
