// General, section choice, and the fixed and scientific number sections.
#include "render/sheets/number_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "render/sheets/date_format.h"
#include "render/sheets/format_tokens.h"
#include "render/sheets/number_text.h"

namespace vemra::render {
namespace {

using numfmt::FormatToken;

// General shows whole numbers as integers below this, and in scientific form from it.
constexpr double kGeneralWholeLimit = 1e15;
// General's plain decimal range: [1e-9, 1e11).
constexpr double kGeneralSmall = 1e-9;
// Non-whole values from here up go to scientific form, while whole ones stay integers up to
// kGeneralWholeLimit: 123456789012.5 shows as 1.23457E+11, but 123456789012 in full.
constexpr double kGeneralLarge = 1e11;
constexpr int kGeneralDecimals = 10;
// Decimals allowed are this minus floor(log10), so a value of 1 or more keeps at most 15
// significant digits: one for the leading digit and these 14.
constexpr int kGeneralSignificant = 14;
constexpr int kGeneralMantissaDecimals = 5;

bool is_placeholder(const FormatToken& t) {
  return t.is('0') || t.is('#') || t.is('?');
}

void append_tokens(std::string& out, const std::vector<FormatToken>& tokens, std::size_t begin,
                   std::size_t end) {
  for (std::size_t i = begin; i < end; ++i) {
    out += tokens[i].text;
  }
}

// The length of `text` without its trailing zeros (when asked) and then its trailing points.
std::size_t stripped_length(const char* text, std::size_t length, bool strip_zeros) {
  // Zeros go before points, so "2.500" gives "2.5" and "3.000" gives "3." and then "3". Pass false
  // for text without a point, whose trailing zeros are integer digits: "1200" would become "12".
  if (strip_zeros) {
    while (length > 0 && text[length - 1] == '0') {
      --length;
    }
  }
  while (length > 0 && text[length - 1] == '.') {
    --length;
  }
  return length;
}

// Splits the magnitude into a mantissa in [1, 10) and a power of ten, then writes the mantissa
// with all five decimals, zeros included: 1e15 shows as 1.00000E+15.
std::string general_scientific(double value) {
  const double magnitude = std::fabs(value);
  double mantissa = 0;
  int exponent = 0;
  if (magnitude != 0) {
    exponent = numfmt::decimal_exponent(magnitude, mantissa);
  }
  mantissa = numfmt::round_half_away(mantissa, kGeneralMantissaDecimals);
  // Rounding can carry the mantissa out of its range: 9.999996 becomes 10.00000, which must be
  // written as 1.00000 with the exponent one higher.
  if (mantissa >= 10.0) {
    mantissa /= 10.0;
    ++exponent;
  }
  std::string out = value < 0 ? "-" : "";
  out += numfmt::fixed_text(mantissa, kGeneralMantissaDecimals);
  out += exponent >= 0 ? "E+" : "E-";
  const int shown = exponent < 0 ? -exponent : exponent;
  // The exponent has at least two digits, E-07 or E+15, and three when it needs them.
  if (shown < 10) {
    out += '0';
  }
  out += std::to_string(shown);
  return out;
}

// Fits the unsigned integer digits to the placeholders in [first, point). Commas there print
// nothing themselves; `grouping` says whether separators are put in. Digits beyond the
// placeholders are kept, so a short code does not truncate the number.
std::string fixed_integer_text(const std::vector<FormatToken>& tokens, std::size_t first,
                               std::size_t point, bool grouping, std::string digits) {
  bool all_hash = true;
  std::size_t zeros = 0;
  for (std::size_t i = first; i < point; ++i) {
    if (tokens[i].is(',')) {
      continue;
    }
    all_hash = all_hash && tokens[i].is('#');
    zeros += tokens[i].is('0') ? 1 : 0;
  }
  // A lone zero vanishes when # is the only thing before the point: 0.5 in "#.00" shows as ".50".
  if (digits == "0" && all_hash) {
    digits.clear();
  }
  if (grouping) {
    // Padding comes before the separators so that they run through it too: 5 in "0,000" becomes
    // "0005" and then "0,005".
    if (digits.size() < zeros) {
      digits.insert(0, zeros - digits.size(), '0');
    }
    std::string out;
    for (std::size_t k = 0; k < digits.size(); ++k) {
      if (k > 0 && (digits.size() - k) % 3 == 0) {
        out += ',';
      }
      out += digits[k];
    }
    return out;
  }
  // Right to left: placeholders take digits, other tokens stay in place. Built reversed.
  std::string reversed;
  std::size_t left = digits.size();
  // Each piece goes in backwards because the whole string is turned round at the end; the two
  // reversals restore the byte order, so multi-byte characters come out intact.
  const auto push_reversed = [&](std::string_view piece) {
    reversed.append(piece.rbegin(), piece.rend());
  };
  // Going from the right lines the units up with the last placeholder: 5551234 in "000-0000" gives
  // "555-1234". Once the digits run out, 0 pads with a zero, ? with a space and # with nothing.
  for (std::size_t i = point; i > first; --i) {
    const FormatToken& t = tokens[i - 1];
    if (t.is(',')) {
      continue;
    }
    if (is_placeholder(t)) {
      if (left > 0) {
        --left;
        reversed += digits[left];
      } else if (t.is('0')) {
        reversed += '0';
      } else if (t.is('?')) {
        reversed += ' ';
      }
    } else {
      push_reversed(t.text);
    }
  }
  // Digits left over go in front: 12345 in "0-00" takes 5, 4, the dash and 3, then puts "12" ahead
  // for "123-45".
  std::string out = digits.substr(0, left);
  out.append(reversed.rbegin(), reversed.rend());
  return out;
}

// Trailing zeros are dropped first so that each placeholder decides whether its place is filled:
// "50" under "0#" gives "5", under "00" gives "50", and under "0?" gives "5" and a space.
std::string fixed_fraction_text(std::string_view placeholders, std::string digits) {
  while (!digits.empty() && digits.back() == '0') {
    digits.pop_back();
  }
  std::string out;
  for (std::size_t i = 0; i < placeholders.size(); ++i) {
    const char p = placeholders[i];
    if (i < digits.size()) {
      out += digits[i];
    } else if (p == '0') {
      out += '0';
    } else if (p == '?') {
      out += ' ';
    }
  }
  return out;
}

bool blank(std::string_view text) {
  return text.find_first_not_of(" \t\r\n\v\f") == std::string_view::npos;
}

// Holds references to the caller's tokens and layout, so it must not outlive the call that builds
// it.
struct NumberSection {
  const std::vector<FormatToken>& tokens;
  const NumberLayout& layout;
  std::size_t first;  // first placeholder
  std::size_t last;   // last placeholder
  std::size_t suffix; // first token after the scaling commas
  double magnitude;   // absolute value, scaled by percent signs and commas
  bool minus_allowed; // section 1 with a negative value
};

std::string format_fixed(const NumberSection& s, double value) {
  const auto& tokens = s.tokens;
  const std::size_t point = s.layout.point;
  const bool grouping = s.layout.grouping;
  const std::string& placeholders = s.layout.placeholders;
  // The limit is tested on the scaled magnitude, but General gets the original value, without the
  // percent signs or commas applied.
  if (s.magnitude >= numfmt::kFixedMagnitudeLimit) {
    return format_general(value);
  }
  const int decimals = static_cast<int>(placeholders.size());
  const double rounded = numfmt::round_half_away(s.magnitude, decimals);
  const std::string written = numfmt::fixed_text(s.magnitude, decimals);
  const std::size_t dot = written.find('.');
  std::string int_digits = written.substr(0, dot);
  std::string frac_digits = dot == std::string::npos ? "" : written.substr(dot + 1);

  // The sign follows the rounded value, so -0.004 in "0.00" shows as "0.00" and not "-0.00".
  std::string out = s.minus_allowed && rounded != 0 ? "-" : "";
  append_tokens(out, tokens, 0, s.first);
  out += fixed_integer_text(tokens, s.first, point, grouping, std::move(int_digits));
  const std::string fraction = fixed_fraction_text(placeholders, std::move(frac_digits));
  // A fraction with nothing but spaces in it takes its point away too: 3 in "0.##" shows as "3".
  if (!blank(fraction)) {
    out += '.';
    out += fraction;
  }
  append_tokens(out, tokens, s.suffix, tokens.size());
  return out;
}

// Takes the decimals from the placeholders between the point and the E, and the least exponent
// width from those after it: 12345 in "0.00E+00" has mantissa 1.2345 and exponent 4, and shows as
// "1.23E+04".
std::string format_scientific(const NumberSection& s, std::size_t e_at) {
  const auto& tokens = s.tokens;
  int decimals = 0;
  bool after_point = false;
  for (std::size_t i = s.first; i < e_at; ++i) {
    if (tokens[i].is('.') && !after_point) {
      after_point = true;
    } else if (after_point && is_placeholder(tokens[i])) {
      ++decimals;
    }
  }
  decimals = std::min(decimals, numfmt::kMaxFractionDigits);
  int exponent_digits = 0;
  for (std::size_t i = e_at + 1; i <= s.last; ++i) {
    exponent_digits += is_placeholder(tokens[i]) ? 1 : 0;
  }
  // The last placeholder lies after the E, so there is at least one; the upper bound limits the
  // zero padding a long code can ask for.
  exponent_digits = std::clamp(exponent_digits, 1, numfmt::kMaxExponentDigits);
  const bool plus = e_at + 1 < tokens.size() && tokens[e_at + 1].is('+');

  double mantissa = 0;
  int exponent = 0;
  if (s.magnitude != 0) {
    exponent = numfmt::decimal_exponent(s.magnitude, mantissa);
  }
  mantissa = numfmt::round_half_away(mantissa, decimals);
  // As in General, a carry moves into the exponent: 9996 with two decimals has mantissa 9.996,
  // which rounds to 10 and is written 1.00E+04.
  if (mantissa >= 10.0) {
    mantissa /= 10.0;
    ++exponent;
  }
  std::string out = s.minus_allowed && s.magnitude != 0 ? "-" : "";
  append_tokens(out, tokens, 0, s.first);
  out += numfmt::fixed_text(mantissa, decimals);
  out += 'E';
  // A negative exponent shows its minus whatever the code says; a plus appears only when the code
  // has one right after the E.
  if (exponent < 0) {
    out += '-';
  } else if (plus) {
    out += '+';
  }
  const std::string digits = std::to_string(exponent < 0 ? -exponent : exponent);
  if (digits.size() < static_cast<std::size_t>(exponent_digits)) {
    out.append(static_cast<std::size_t>(exponent_digits) - digits.size(), '0');
  }
  out += digits;
  append_tokens(out, tokens, s.suffix, tokens.size());
  return out;
}

// Settles the cases that need no digits first, then scales the magnitude and hands it to one of
// the two writers. The fraction test must precede the use of the other layout fields, which
// number_layout leaves unset for a fraction.
std::string format_number_section(const std::vector<FormatToken>& tokens,
                                  const NumberLayout& layout, double value, bool minus_allowed) {
  if (!layout.has_placeholder) {
    return layout.literal_only ? layout.literal_text : format_general(value);
  }
  if (layout.fraction) {
    return format_general(value); // fractions are not shown
  }
  double magnitude = std::fabs(value);
  // Scaling comes before rounding, so the decimals apply to what is shown: 0.256 in "0%" becomes
  // 25.6 and then "26%", and 12345678 in "0.0,," becomes 12.345678 and then "12.3".
  for (std::size_t k = 0; k < layout.percent_signs; ++k) {
    magnitude *= 100;
  }
  for (std::size_t k = 0; k < layout.scaling_commas; ++k) {
    magnitude /= 1000;
  }
  if (!std::isfinite(magnitude)) {
    return format_general(value); // percent signs can scale a finite value past the doubles
  }
  const NumberSection section{tokens,        layout,    layout.first, layout.last,
                              layout.suffix, magnitude, minus_allowed};
  return layout.scientific ? format_scientific(section, layout.e_at) : format_fixed(section, value);
}

} // namespace

// Finds the span from the first to the last placeholder, then reads the other tokens by where they
// stand relative to it. Both early returns leave the later fields at their defaults, so
// has_placeholder and fraction must be checked before those are used.
NumberLayout number_layout(const std::vector<FormatToken>& tokens) {
  NumberLayout layout;
  std::size_t first = tokens.size();
  std::size_t last = 0;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    if (is_placeholder(tokens[i])) {
      first = std::min(first, i);
      last = i;
    }
  }
  if (first == tokens.size()) {
    for (const auto& t : tokens) {
      layout.literal_only = layout.literal_only || t.literal;
    }
    if (layout.literal_only) {
      append_tokens(layout.literal_text, tokens, 0, tokens.size());
    }
    return layout;
  }
  layout.has_placeholder = true;
  layout.first = first;
  layout.last = last;
  for (std::size_t i = first; i <= last; ++i) {
    if (tokens[i].is('/')) {
      layout.fraction = true;
      return layout;
    }
    if (tokens[i].is('E') && !layout.scientific) {
      layout.scientific = true;
      layout.e_at = i;
    }
  }
  for (const auto& t : tokens) {
    layout.percent_signs += t.is('%') ? 1 : 0;
  }
  std::size_t suffix = last + 1;
  // A comma's place decides its meaning: after the last placeholder it divides by 1000, between
  // integer placeholders it groups. "#,##0," does both, so 1234567 shows as "1,235".
  while (suffix < tokens.size() && tokens[suffix].is(',')) {
    ++layout.scaling_commas;
    ++suffix;
  }
  layout.suffix = suffix;
  // The fixed form's point, grouping and fraction placeholders.
  layout.point = last + 1;
  // Only a point between placeholders counts. One after the last placeholder belongs to the suffix
  // and is printed as text, so 5 in "0." shows as "5.".
  for (std::size_t i = first; i <= last; ++i) {
    if (tokens[i].is('.')) {
      layout.point = i;
      break;
    }
  }
  for (std::size_t i = first; i < layout.point; ++i) {
    layout.grouping = layout.grouping || tokens[i].is(',');
  }
  // Placeholders past the limit are left out, which also bounds the decimals format_fixed asks
  // for.
  for (std::size_t i = layout.point + 1;
       i <= last && layout.placeholders.size() < numfmt::kMaxFractionDigits; ++i) {
    if (is_placeholder(tokens[i])) {
      layout.placeholders += tokens[i].text[0];
    }
  }
  return layout;
}

std::string i64_to_text(std::int64_t value) {
  return std::to_string(value);
}

// Tries the forms in turn: integer, plain decimal, scientific. The last takes what is left:
// magnitudes below 1e-9, non-whole values from 1e11 and whole ones from 1e15.
std::string format_general(double value) {
  if (!std::isfinite(value)) {
    return "#NUM!";
  }
  const double magnitude = std::fabs(value);
  // The limit also keeps the cast within 64 bits, and the cast turns -0.0 into a plain "0".
  if (magnitude < kGeneralWholeLimit && value == std::trunc(value)) {
    return i64_to_text(static_cast<std::int64_t>(value));
  }
  if (magnitude >= kGeneralSmall && magnitude < kGeneralLarge) {
    // Larger values get fewer decimals: 1234567.891 has floor(log10) 6, so p is 8, while anything
    // well below 1e5 is held to 10.
    const int p =
        std::clamp(kGeneralSignificant - static_cast<int>(std::floor(std::log10(magnitude))), 0,
                   kGeneralDecimals);
    // Most values are short decimals (1.5, 0.25): when the shortest text that reads back as the
    // value has no more than p decimals, both candidates below round to it, since a double here
    // is nearer its shortest text than half of the p-th decimal place.
    char shortest[numfmt::kFixedTextBytes];
    const auto written =
        std::to_chars(shortest, shortest + sizeof shortest, value, std::chars_format::fixed);
    if (written.ec == std::errc{}) {
      const std::string_view text(shortest, static_cast<std::size_t>(written.ptr - shortest));
      const std::size_t point = text.find('.');
      if (point != std::string_view::npos &&
          text.size() - point - 1 <= static_cast<std::size_t>(p)) {
        return std::string(text);
      }
    }
    // Both candidates on the stack: General is the most common format of all.
    char b[numfmt::kFixedTextBytes];
    std::size_t b_length = numfmt::fixed_chars(value, p, b);
    const bool b_has_point = std::string_view(b, b_length).find('.') != std::string_view::npos;
    b_length = stripped_length(b, b_length, b_has_point);
    if (p == kGeneralDecimals) {
      return std::string(b, b_length); // both candidates are the same text
    }
    // Near 1e6 neighbouring doubles are about 1e-10 apart, so ten decimals can print digits that
    // are only noise. The p-decimal text rounds them off and wins when that makes it shorter; a
    // tie goes to the ten-decimal text.
    char a[numfmt::kFixedTextBytes];
    const std::size_t a_length =
        stripped_length(a, numfmt::fixed_chars(value, kGeneralDecimals, a), true);
    return b_length < a_length ? std::string(b, b_length) : std::string(a, a_length);
  }
  return general_scientific(value);
}

// Does the work that depends on the code alone, so that formatting a value only picks a section. A
// General code returns with no sections, hence format_number checks `general` before it indexes
// them.
PreparedFormat prepare_format(std::string_view code) {
  PreparedFormat format;
  format.general = numfmt::is_general_code(code);
  if (format.general) {
    return format;
  }
  const auto sections = numfmt::split_sections(code);
  format.section_count = sections.count;
  for (std::size_t k = 0; k < sections.count; ++k) {
    format.tokens[k] = numfmt::tokenize_section(sections.text[k]);
    for (const auto& t : format.tokens[k]) {
      // One date or time letter that is not a literal makes the whole section a date, even beside
      // number placeholders; letters in literal text do not count.
      if (!t.literal && t.text.size() == 1) {
        switch (t.text[0]) {
        case 'd':
        case 'D':
        case 'h':
        case 'H':
        case 'm':
        case 'M':
        case 's':
        case 'S':
        case 'y':
        case 'Y':
          format.date[k] = true;
          break;
        default:
          break;
        }
      }
      if (format.date[k]) {
        // The pattern is built from the section's full token list, not just the part scanned so
        // far, so the loop can stop at the first date letter.
        format.dates[k] = numfmt::date_pattern(format.tokens[k]);
        break;
      }
    }
    if (!format.date[k]) {
      format.numbers[k] = number_layout(format.tokens[k]);
    }
  }
  return format;
}

// Non-finite values leave first, since the section tests below assume an ordinary number.
std::string format_number(double value, const PreparedFormat& format, bool date1904) {
  if (!std::isfinite(value) || format.general) {
    return format_general(value);
  }
  std::size_t chosen = 0;
  // Without a section of its own a value falls back to the first: zero uses it unless there are
  // three, and a negative one when there is just one. -0.0 counts as zero here.
  if (value < 0 && format.section_count >= 2) {
    chosen = 1;
  } else if (value == 0 && format.section_count >= 3) {
    chosen = 2;
  }
  const auto& tokens = format.tokens[chosen];
  if (format.date[chosen]) {
    return numfmt::format_date(format.dates[chosen], value, date1904);
  }
  // The minus is added only in the first section. A separate negative section shows the sign its
  // own way: -5 in "0;(0)" gives "(5)".
  return format_number_section(tokens, format.numbers[chosen], value, chosen == 0 && value < 0);
}

// Looks the code up by address, not by text, so equal codes in two strings are prepared twice, and
// a string changed in place would still get its old format. The returned reference survives later
// insertions, as unordered_map does not move its elements. A first use inserts, so threads must
// not share this without a lock.
const PreparedFormat& PreparedFormats::of(const std::string& code) {
  auto known = formats_.find(&code);
  if (known == formats_.end()) {
    known = formats_.emplace(&code, prepare_format(code)).first;
  }
  return known->second;
}

// Prepares the code afresh on each call, which suits a single value; the check up front spares
// that work when the code would not matter.
std::string format_number(double value, std::string_view code, bool date1904) {
  if (!std::isfinite(value)) {
    return format_general(value);
  }
  return format_number(value, prepare_format(code), date1904);
}

} // namespace vemra::render
