// The text a spreadsheet shows for a numeric cell: the cell's value in its number-format code,
// in the workbook's date system. Never fails: whatever cannot be applied is shown in General.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "render/sheets/format/date_format.h"
#include "render/sheets/format/format_tokens.h"

namespace vemra::render {

// Up to three sections of `code` apply (positive; negative; zero); date1904 picks the 1904
// date system for date and time codes. Colours and conditions are dropped, fractions and
// elapsed-time totals are not shown (General, and hours of the day). An empty section of a code
// with more than one shows nothing.
std::string format_number(double value, std::string_view code, bool date1904);

// What a number section's tokens say once read: where its placeholders stand, how they scale the
// value, and the form it is shown in.
struct NumberLayout {
  bool has_placeholder = false; // a 0, # or ?
  bool general_word = false;    // the word General stands in the section for the value
  bool literal_only = false;    // no placeholder, a literal: the tokens' text stands alone
  std::string literal_text;
  bool fraction = false; // a / among the placeholders or before a denominator: shown in General
  bool scientific = false;
  std::size_t first = 0;  // first placeholder, or the point that opens the code (".00")
  std::size_t last = 0;   // last placeholder
  std::size_t e_at = 0;   // the first E among the placeholders
  std::size_t suffix = 0; // first token after the scaling commas
  std::size_t percent_signs = 0;
  std::size_t scaling_commas = 0;
  std::size_t point = 0;    // the first point among the placeholders, else last + 1
  bool grouping = false;    // a comma before the point
  std::string placeholders; // the fraction placeholders' characters, in order
};
NumberLayout number_layout(const std::vector<numfmt::FormatToken>& tokens);

// A code split and tokenized once, for the many cells that share it. Its tokens view the code,
// which must outlive it.
struct PreparedFormat {
  bool general = false; // the code is General
  std::size_t section_count = 0;
  std::array<std::vector<numfmt::FormatToken>, numfmt::kMaxSections> tokens;
  std::array<bool, numfmt::kMaxSections> date{}; // the section holds a date or time token
  std::array<numfmt::DatePattern, numfmt::kMaxSections> dates; // for the date sections
  std::array<NumberLayout, numfmt::kMaxSections> numbers;      // for the others
};
PreparedFormat prepare_format(std::string_view code);
// As format_number above, with the code prepared.
std::string format_number(double value, const PreparedFormat& format, bool date1904);

// Each shared format code prepared once: tokenizing it again for each of a million numeric cells
// would cost more than the cells themselves. Codes are known by their address, so they must
// outlive this (a workbook's styles hold them).
class PreparedFormats {
public:
  const PreparedFormat& of(const std::string& code);

private:
  std::unordered_map<const std::string*, PreparedFormat> formats_;
};

// The General format: up to 10 decimals, or 6 significant digits in scientific form for very
// large or small magnitudes; "#NUM!" for a value that is not finite.
std::string format_general(double value);

// Plain decimal digits with a leading "-" for negative values.
std::string i64_to_text(std::int64_t value);

} // namespace vemra::render
