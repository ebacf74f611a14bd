// Date and time sections of number-format codes: serial day numbers in the 1900 or 1904 date
// system shown with year, month, day, hour, minute, second and AM/PM tokens.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "render/sheets/format/format_tokens.h"

namespace vemra::render::numfmt {

std::string format_date(const std::vector<FormatToken>& tokens, double value, bool date1904);

enum class DateKind { Year, MonthOrMinute, Day, Hour, Second, SubSecond, AmPm, General, Literal };

struct DateToken {
  DateKind kind;
  std::size_t count = 0;
  std::string_view text; // literal text
};

// A date section's tokens read once, for the many cells that share its code; views the code.
struct DatePattern {
  std::vector<DateToken> tokens;
  bool twelve_hour = false;  // an AM/PM token is present
  int sub_second_digits = 0; // the most any sub-second token shows: the time is rounded to it
};
DatePattern date_pattern(const std::vector<FormatToken>& tokens);
std::string format_date(const DatePattern& pattern, double value, bool date1904);

} // namespace vemra::render::numfmt
