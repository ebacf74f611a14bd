// One closed worksheet cell to the SheetCell the preview shows.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "base/ascii.h"
#include "base/utf8.h"
#include "render/sheets/format/number_format.h"
#include "render/sheets/xlsx/xlsx_reader.h"

namespace vemra::render {
namespace {

// U+2026: a shared-string index the table does not hold.
constexpr std::string_view kMissingString = "\xE2\x80\xA6";

enum class Kind { Text, Boolean, Error, Number };

bool equals_lower(std::string_view text, std::string_view word) {
  if (text.size() != word.size())
    return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (ascii_lower(text[i]) != word[i])
      return false;
  }
  return true;
}

// Up to this many digits, an integer is exact in a double (below 2^53), as is every power of ten
// up to 10^15.
constexpr std::size_t kExactDigits = 15;
constexpr double kPowersOfTen[kExactDigits + 1] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                   1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

Align default_align(Kind kind) {
  switch (kind) {
  case Kind::Text:
    return Align::Left;
  case Kind::Boolean:
  case Kind::Error:
    return Align::Center;
  case Kind::Number:
    return Align::Right;
  }
  return Align::Left;
}

// The first kMaxCellTextChars characters of `text`, copied: a long shared string named by many
// cells is never copied whole for each.
std::string capped_copy(std::string_view text) {
  return std::string(text.substr(0, capped_text_length(text)));
}

} // namespace

std::optional<double> parse_xlsx_number(std::string_view text) {
  if (text.empty())
    return std::nullopt;
  const bool negative = text[0] == '-';
  std::string_view body = text[0] == '+' || negative ? text.substr(1) : text;
  if (equals_lower(body, "inf") || equals_lower(body, "infinity"))
    return negative ? -std::numeric_limits<double>::infinity()
                    : std::numeric_limits<double>::infinity();
  if (equals_lower(body, "nan"))
    return std::numeric_limits<double>::quiet_NaN();
  // digits [ "." digits ] | "." digits, then [ e [sign] digits ].
  std::size_t i = 0;
  std::size_t int_digits = 0;
  std::size_t frac_digits = 0;
  while (i < body.size() && is_digit(body[i])) {
    ++i;
    ++int_digits;
  }
  if (i < body.size() && body[i] == '.') {
    ++i;
    while (i < body.size() && is_digit(body[i])) {
      ++i;
      ++frac_digits;
    }
  }
  if (int_digits + frac_digits == 0)
    return std::nullopt;
  bool has_exponent = false;
  if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
    has_exponent = true;
    std::size_t j = i + 1;
    if (j < body.size() && (body[j] == '+' || body[j] == '-'))
      ++j;
    const std::size_t exp_start = j;
    while (j < body.size() && is_digit(body[j]))
      ++j;
    if (j == exp_start)
      return std::nullopt;
    i = j;
  }
  if (i != body.size())
    return std::nullopt;
  // Few digits and no exponent, as nearly every stored value: the digits as an integer and the
  // power of ten are both exact in a double, so one division rounds as the full parse would.
  if (!has_exponent && int_digits + frac_digits <= kExactDigits) {
    std::uint64_t digits = 0;
    for (char c : body) {
      if (c != '.')
        digits = digits * 10 + static_cast<std::uint64_t>(c - '0');
    }
    const double exact = static_cast<double>(digits);
    const double value = frac_digits == 0 ? exact : exact / kPowersOfTen[frac_digits];
    return negative ? -value : value;
  }
  double value = 0;
  auto [end, error] =
      std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::general);
  if (end != body.data() + body.size())
    return std::nullopt;
  if (error == std::errc::result_out_of_range) {
    // Too large or too small for a double: which one the digits' magnitude tells.
    const std::size_t e = body.find_first_of("eE");
    std::string_view mantissa = body.substr(0, e);
    std::int64_t exponent = 0;
    if (e != std::string_view::npos) {
      std::string_view exp_text = body.substr(e + 1);
      const bool exp_negative = !exp_text.empty() && exp_text[0] == '-';
      if (!exp_text.empty() && (exp_text[0] == '+' || exp_text[0] == '-'))
        exp_text.remove_prefix(1);
      // Saturates: an exponent with more digits than an int64 holds is out of range all the same.
      for (char c : exp_text) {
        exponent = exponent > 1'000'000'000 ? exponent : exponent * 10 + (c - '0');
      }
      if (exp_negative)
        exponent = -exponent;
    }
    // The position of the first significant digit relative to the point.
    std::int64_t magnitude = 0;
    const std::size_t point = mantissa.find('.');
    const std::string_view whole = mantissa.substr(0, point);
    const std::size_t first = whole.find_first_not_of('0');
    if (first != std::string_view::npos) {
      magnitude = static_cast<std::int64_t>(whole.size() - first);
    } else if (point != std::string_view::npos) {
      const std::string_view frac = mantissa.substr(point + 1);
      const std::size_t nz = frac.find_first_not_of('0');
      magnitude = nz == std::string_view::npos ? 0 : -static_cast<std::int64_t>(nz);
    }
    value = magnitude + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (error != std::errc()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

void xlsx_cell_text(Sheet& sheet, const formats::XlsxCell& cell, const XlsxBook& book,
                    SheetBudget& budget, XlsxSheetTally& tally) {
  const std::uint64_t cols = cell.col == UINT64_MAX ? UINT64_MAX : cell.col + 1;
  tally.max_cols = std::max(tally.max_cols, cols);
  if (cell.col >= kMaxSheetColumns)
    return;
  static const CellStyle kNoStyle = [] {
    CellStyle none;
    none.num_format = make_format_code("");
    return none;
  }();
  const CellStyle& style = cell.style < book.styles.size() ? book.styles[cell.style] : kNoStyle;
  // A value that starts and ends with a visible ASCII character has no white space to trim
  // (every white space character is either a control or space byte or a multibyte one): most
  // cells skip the decoding scan.
  const auto solid = [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u > 0x20 && u < 0x80;
  };
  const std::string_view trimmed =
      !cell.value.empty() && solid(cell.value.front()) && solid(cell.value.back())
          ? std::string_view(cell.value)
          : trim_white_space(cell.value);

  SheetCell out;
  Kind kind = Kind::Text;
  if (cell.type == "inlineStr" || cell.type == "str") {
    out.text = capped_copy(cell.value);
  } else if (cell.type == "d") {
    // A date written as its ISO text: shown as it stands, but a date all the same.
    out.text = capped_copy(cell.value);
    out.numeric = true;
  } else if (cell.type == "s") {
    auto index = parse_unsigned_decimal<std::uint64_t>(trimmed);
    out.text = index && *index < book.strings.size() ? capped_copy(book.strings[*index])
                                                     : std::string(kMissingString);
  } else if (cell.type == "b") {
    out.text = trimmed == "1" ? "TRUE" : "FALSE";
    kind = Kind::Boolean;
  } else if (cell.type == "e") {
    out.text = capped_copy(cell.value);
    kind = Kind::Error;
  } else if (auto number = parse_xlsx_number(trimmed)) {
    out.text = format_number(*number, tally.formats.of(*style.num_format), book.date1904);
    out.numeric = true;
    kind = Kind::Number;
  } else {
    out.text = capped_copy(cell.value);
  }

  out.align = style.align <= 3 ? static_cast<Align>(style.align) : default_align(kind);
  out.color = style.font_color;
  out.fill = style.fill;
  out.bold = style.bold;
  out.italic = style.italic;
  if (!set_cell(sheet, cell.row, cell.col, std::move(out), budget))
    tally.budget_hit = true;
}

} // namespace vemra::render
