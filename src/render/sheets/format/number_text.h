// Decimal printing shared by the number formats: a magnitude is taken as the decimal text it
// reads as (at most 15 significant digits, a spreadsheet's precision), rounded half away from
// zero on those digits and written from them. Rounding the binary value instead shows 40.175 as
// 40.17, since the double nearest it is 40.17499999999999715...
#pragma once

#include <array>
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
// The significant digits a value is shown with at most; past them a double's digits are noise
// (0.1 + 0.2 reads back as 0.30000000000000004).
inline constexpr int kSignificantDigits = 15;

// A magnitude as decimal digits: 0.d1d2d3... x 10^point, no leading or trailing zero digit.
// Zero has no digits. A value shifts by a power of ten exactly, by moving the point.
struct Decimal {
  std::array<char, kSignificantDigits + 2> digits{}; // room for to_chars' 17 before the cut
  int count = 0;
  int point = 0; // digits before the decimal point; negative for leading fraction zeros
};

// The shortest digits that read back as `magnitude` (finite, not negative), cut to at most 15
// significant digits.
Decimal decimal_of(double magnitude);
// Rounds half away from zero to `decimals` places after the point (negative places round to
// tens, hundreds and so on).
void round_decimals(Decimal& d, int decimals);

// `value` rounded to exactly `decimals` decimals (no point when 0), with a leading "-" for a
// negative value that does not round to zero.
std::string fixed_text(double value, int decimals);
// As fixed_text, written into `buffer` of kFixedTextBytes: the text's length. For the many cells
// whose text is built from pieces, without a string for each piece.
inline constexpr std::size_t kFixedTextBytes = 400;
std::size_t fixed_chars(double value, int decimals, char* buffer);
// A rounded decimal with exactly `decimals` decimals, into `buffer` of kFixedTextBytes.
std::size_t decimal_fixed_chars(const Decimal& d, int decimals, char* buffer);
// A double to a 64-bit integer, saturating instead of overflowing (NaN gives 0).
std::int64_t clamp_to_i64(double value);

} // namespace vemra::render::numfmt
