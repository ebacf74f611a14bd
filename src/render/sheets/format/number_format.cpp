// General, section choice, and the fixed and scientific number sections.
#include "render/sheets/format/number_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "render/sheets/format/date_format.h"
#include "render/sheets/format/format_tokens.h"
#include "render/sheets/format/number_text.h"

namespace vemra::render {
namespace {

using numfmt::FormatToken;

// General shows whole numbers as integers below this, and in scientific form from it.
constexpr double kGeneralWholeLimit = 1e15;
// General's plain decimal range: [1e-9, 1e11).
constexpr double kGeneralSmall = 1e-9;
constexpr double kGeneralLarge = 1e11;
constexpr int kGeneralDecimals = 10;
constexpr int kGeneralSignificant = 14;
constexpr int kGeneralMantissaDecimals = 5;

bool is_placeholder(const FormatToken& t) {
  return t.is('0') || t.is('#') || t.is('?');
}

// A digit that is no placeholder: the fixed denominator of a fraction ("# ?/8").
bool is_denominator_digit(const FormatToken& t) {
  return !t.literal && t.text.size() == 1 && t.text[0] >= '1' && t.text[0] <= '9';
}

// The tokens as they stand; the word General shows the magnitude in General form.
void append_tokens(std::string& out, const std::vector<FormatToken>& tokens, std::size_t begin,
                   std::size_t end, double magnitude) {
  for (std::size_t i = begin; i < end; ++i) {
    if (tokens[i].general) {
      out += format_general(magnitude);
    } else {
      out += tokens[i].text;
    }
  }
}

// The length of `text` without its trailing zeros (when asked) and then its trailing points.
std::size_t stripped_length(const char* text, std::size_t length, bool strip_zeros) {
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

// The exponent digits, padded with zeros to `width`.
void append_exponent(std::string& out, int exponent, std::size_t width) {
  char digits[12];
  const auto written =
      std::to_chars(digits, digits + sizeof digits, exponent < 0 ? -exponent : exponent);
  const auto length = static_cast<std::size_t>(written.ptr - digits);
  if (length < width) {
    out.append(width - length, '0');
  }
  out.append(digits, length);
}

// The mantissa of `d` (one integer digit) rounded to `decimals` places, appended to `out`; returns
// the decimal exponent.
int scientific_mantissa(numfmt::Decimal d, int decimals, std::string& out) {
  int exponent = 0;
  if (d.count > 0) {
    numfmt::round_decimals(d, decimals - (d.point - 1));
    exponent = d.point - 1; // a mantissa rounded up to 10 moved the point
    d.point = 1;
  }
  char text[numfmt::kFixedTextBytes];
  out.append(text, numfmt::decimal_fixed_chars(d, decimals, text));
  return exponent;
}

std::string general_scientific(double value) {
  std::string out = value < 0 ? "-" : "";
  const int exponent =
      scientific_mantissa(numfmt::decimal_of(std::fabs(value)), kGeneralMantissaDecimals, out);
  out += exponent >= 0 ? "E+" : "E-";
  append_exponent(out, exponent, 2);
  return out;
}

void append_integer_text(std::string& out, const std::vector<FormatToken>& tokens,
                         std::size_t first, std::size_t point, bool grouping,
                         std::string_view digits) {
  std::size_t zeros = 0;
  for (std::size_t i = first; i < point; ++i) {
    zeros += tokens[i].is('0') ? 1 : 0;
  }
  // A zero integer is insignificant unless a 0 asks for it: # shows nothing for it, ? a space.
  if (digits == "0" && zeros == 0) {
    digits = {};
  }
  if (grouping) {
    // Padded with zeros to the 0 placeholders, then a comma before each group of three.
    const std::size_t pad = zeros > digits.size() ? zeros - digits.size() : 0;
    const std::size_t width = pad + digits.size();
    for (std::size_t k = 0; k < width; ++k) {
      if (k > 0 && (width - k) % 3 == 0) {
        out += ',';
      }
      out += k < pad ? '0' : digits[k - pad];
    }
    return;
  }
  // Right to left: placeholders take digits, other tokens stay in place. Built reversed.
  std::string reversed;
  std::size_t left = digits.size();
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
      reversed.append(t.text.rbegin(), t.text.rend());
    }
  }
  out.append(digits.substr(0, left));
  out.append(reversed.rbegin(), reversed.rend());
}

// The fraction placeholders filled from `digits`; false when it shows nothing but white space.
bool append_fraction_text(std::string& out, std::string_view placeholders,
                          std::string_view digits) {
  while (!digits.empty() && digits.back() == '0') {
    digits.remove_suffix(1);
  }
  bool shown = false;
  for (std::size_t i = 0; i < placeholders.size(); ++i) {
    const char p = placeholders[i];
    if (i < digits.size()) {
      out += digits[i];
      shown = true;
    } else if (p == '0') {
      out += '0';
      shown = true;
    } else if (p == '?') {
      out += ' ';
    }
  }
  return shown;
}

struct NumberSection {
  const std::vector<FormatToken>& tokens;
  const NumberLayout& layout;
  double magnitude;       // absolute value, scaled by percent signs and commas
  numfmt::Decimal digits; // the same, as the decimal text it reads as
  bool minus_allowed;     // section 1 with a negative value
  double unscaled;        // absolute value, for the word General
};

std::string format_fixed(const NumberSection& s, double value) {
  const auto& tokens = s.tokens;
  const NumberLayout& layout = s.layout;
  if (s.magnitude >= numfmt::kFixedMagnitudeLimit) {
    return format_general(value);
  }
  const int decimals = static_cast<int>(layout.placeholders.size());
  numfmt::Decimal rounded = s.digits;
  numfmt::round_decimals(rounded, decimals);
  char written[numfmt::kFixedTextBytes];
  const std::string_view text(written, numfmt::decimal_fixed_chars(rounded, decimals, written));
  const std::size_t dot = text.find('.');
  const std::string_view int_digits = text.substr(0, dot);
  const std::string_view frac_digits =
      dot == std::string_view::npos ? std::string_view{} : text.substr(dot + 1);

  std::string out = s.minus_allowed && rounded.count > 0 ? "-" : "";
  append_tokens(out, tokens, 0, layout.first, s.unscaled);
  append_integer_text(out, tokens, layout.first, layout.point, layout.grouping, int_digits);
  const std::size_t point_at = out.size();
  out += '.';
  if (!append_fraction_text(out, layout.placeholders, frac_digits)) {
    out.resize(point_at); // "#.##" shows 5 without a point
  }
  append_tokens(out, tokens, layout.suffix, tokens.size(), s.unscaled);
  return out;
}

std::string format_scientific(const NumberSection& s) {
  const auto& tokens = s.tokens;
  const NumberLayout& layout = s.layout;
  int decimals = 0;
  bool after_point = false;
  for (std::size_t i = layout.first; i < layout.e_at; ++i) {
    if (tokens[i].is('.') && !after_point) {
      after_point = true;
    } else if (after_point && is_placeholder(tokens[i])) {
      ++decimals;
    }
  }
  decimals = std::min(decimals, numfmt::kMaxFractionDigits);
  int exponent_digits = 0;
  for (std::size_t i = layout.e_at + 1; i <= layout.last; ++i) {
    exponent_digits += is_placeholder(tokens[i]) ? 1 : 0;
  }
  exponent_digits = std::clamp(exponent_digits, 1, numfmt::kMaxExponentDigits);
  const bool plus = layout.e_at + 1 < tokens.size() && tokens[layout.e_at + 1].is('+');

  std::string out = s.minus_allowed && s.digits.count > 0 ? "-" : "";
  append_tokens(out, tokens, 0, layout.first, s.unscaled);
  const int exponent = scientific_mantissa(s.digits, decimals, out);
  out += 'E';
  if (exponent < 0) {
    out += '-';
  } else if (plus) {
    out += '+';
  }
  append_exponent(out, exponent, static_cast<std::size_t>(exponent_digits));
  append_tokens(out, tokens, layout.suffix, tokens.size(), s.unscaled);
  return out;
}

// A section without placeholders that names General: its tokens with the value in General form,
// a minus sign first as a number section puts it.
std::string format_general_section(const std::vector<FormatToken>& tokens, double value,
                                   bool minus_allowed) {
  std::string out = minus_allowed ? "-" : "";
  append_tokens(out, tokens, 0, tokens.size(), std::fabs(value));
  return out;
}

std::string format_number_section(const std::vector<FormatToken>& tokens,
                                  const NumberLayout& layout, double value, bool minus_allowed) {
  if (!layout.has_placeholder) {
    if (layout.general_word) {
      return format_general_section(tokens, value, minus_allowed);
    }
    return layout.literal_only ? layout.literal_text : format_general(value);
  }
  if (layout.fraction) {
    return format_general(value); // fractions are not shown
  }
  const double unscaled = std::fabs(value);
  double magnitude = unscaled;
  for (std::size_t k = 0; k < layout.percent_signs; ++k) {
    magnitude *= 100;
  }
  for (std::size_t k = 0; k < layout.scaling_commas; ++k) {
    magnitude /= 1000;
  }
  if (!std::isfinite(magnitude)) {
    return format_general(value); // percent signs can scale a finite value past the doubles
  }
  // Scaled on its decimal text, so that 0.285 shows as 28.5 percent and not 28.499999999999996.
  numfmt::Decimal digits = numfmt::decimal_of(unscaled);
  if (digits.count > 0) {
    digits.point +=
        2 * static_cast<int>(layout.percent_signs) - 3 * static_cast<int>(layout.scaling_commas);
  }
  const NumberSection section{tokens, layout, magnitude, digits, minus_allowed, unscaled};
  return layout.scientific ? format_scientific(section) : format_fixed(section, value);
}

} // namespace

NumberLayout number_layout(const std::vector<FormatToken>& tokens) {
  NumberLayout layout;
  std::size_t first = tokens.size();
  std::size_t last = 0;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    if (is_placeholder(tokens[i])) {
      first = std::min(first, i);
      last = i;
    }
    layout.general_word = layout.general_word || tokens[i].general;
  }
  if (first == tokens.size()) {
    for (const auto& t : tokens) {
      layout.literal_only = layout.literal_only || t.literal;
    }
    if (layout.literal_only && !layout.general_word) {
      append_tokens(layout.literal_text, tokens, 0, tokens.size(), 0);
    }
    return layout;
  }
  layout.has_placeholder = true;
  // A code that starts with its point (".00") has no integer placeholder: the point opens the
  // span, so that the integer digits are shown before it and not taken for decimals.
  for (std::size_t i = 0; i < first; ++i) {
    if (tokens[i].is('.')) {
      first = i;
      break;
    }
  }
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
  // A fixed denominator ("# ?/8") stands after the last placeholder: a fraction too.
  if (last + 2 < tokens.size() && tokens[last + 1].is('/') &&
      is_denominator_digit(tokens[last + 2])) {
    layout.fraction = true;
    return layout;
  }
  for (const auto& t : tokens) {
    layout.percent_signs += t.is('%') ? 1 : 0;
  }
  std::size_t suffix = last + 1;
  while (suffix < tokens.size() && tokens[suffix].is(',')) {
    ++layout.scaling_commas;
    ++suffix;
  }
  layout.suffix = suffix;
  // The fixed form's point, grouping and fraction placeholders.
  layout.point = last + 1;
  for (std::size_t i = first; i <= last; ++i) {
    if (tokens[i].is('.')) {
      layout.point = i;
      break;
    }
  }
  for (std::size_t i = first; i < layout.point; ++i) {
    layout.grouping = layout.grouping || tokens[i].is(',');
  }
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

std::string format_general(double value) {
  if (!std::isfinite(value)) {
    return "#NUM!";
  }
  const double magnitude = std::fabs(value);
  if (magnitude < kGeneralWholeLimit && value == std::trunc(value)) {
    return i64_to_text(static_cast<std::int64_t>(value));
  }
  if (magnitude >= kGeneralSmall && magnitude < kGeneralLarge) {
    const int p =
        std::clamp(kGeneralSignificant - static_cast<int>(std::floor(std::log10(magnitude))), 0,
                   kGeneralDecimals);
    const numfmt::Decimal digits = numfmt::decimal_of(magnitude);
    // Both candidates on the stack: General is the most common format of all.
    char text[numfmt::kFixedTextBytes + 1];
    text[0] = '-';
    const std::size_t sign = value < 0 ? 1 : 0;
    // Most values are short decimals (1.5, 0.25): with no more than p decimals, both
    // candidates are their digits as they stand.
    const int shortest_decimals = std::max(0, digits.count - digits.point);
    if (shortest_decimals <= p) {
      return std::string(text + 1 - sign,
                         sign + numfmt::decimal_fixed_chars(digits, shortest_decimals, text + 1));
    }
    numfmt::Decimal b = digits;
    numfmt::round_decimals(b, p);
    std::size_t b_length = numfmt::decimal_fixed_chars(b, p, text + 1);
    b_length = stripped_length(text + 1, b_length, p > 0);
    if (p == kGeneralDecimals) {
      return std::string(text + 1 - sign, sign + b_length); // both candidates are the same text
    }
    char a_text[numfmt::kFixedTextBytes + 1];
    a_text[0] = '-';
    numfmt::Decimal a = digits;
    numfmt::round_decimals(a, kGeneralDecimals);
    const std::size_t a_length = stripped_length(
        a_text + 1, numfmt::decimal_fixed_chars(a, kGeneralDecimals, a_text + 1), true);
    return b_length < a_length ? std::string(text + 1 - sign, sign + b_length)
                               : std::string(a_text + 1 - sign, sign + a_length);
  }
  return general_scientific(value);
}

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

std::string format_number(double value, const PreparedFormat& format, bool date1904) {
  if (!std::isfinite(value) || format.general) {
    return format_general(value);
  }
  std::size_t chosen = 0;
  if (value < 0 && format.section_count >= 2) {
    chosen = 1;
  } else if (value == 0 && format.section_count >= 3) {
    chosen = 2;
  }
  const auto& tokens = format.tokens[chosen];
  if (tokens.empty() && format.section_count >= 2) {
    return {}; // ";;;" hides every value, "0;;" negatives and zero
  }
  if (format.date[chosen]) {
    return numfmt::format_date(format.dates[chosen], value, date1904);
  }
  return format_number_section(tokens, format.numbers[chosen], value, chosen == 0 && value < 0);
}

const PreparedFormat& PreparedFormats::of(const std::string& code) {
  auto known = formats_.find(&code);
  if (known == formats_.end()) {
    known = formats_.emplace(&code, prepare_format(code)).first;
  }
  return known->second;
}

std::string format_number(double value, std::string_view code, bool date1904) {
  if (!std::isfinite(value)) {
    return format_general(value);
  }
  return format_number(value, prepare_format(code), date1904);
}

} // namespace vemra::render
