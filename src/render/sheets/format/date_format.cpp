// Date tokens, the serial-number calendar of both date systems, and their output.
#include "render/sheets/format/date_format.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "base/ascii.h"
#include "render/sheets/format/number_format.h"
#include "render/sheets/format/number_text.h"

namespace vemra::render::numfmt {
namespace {

// Turns a serial day number into date and time text in two stages. date_pattern folds a section's
// character tokens into runs of date letters, work needed once per code, and format_date walks
// those runs for each value. There the value splits into a whole day, which serial_date maps to a
// calendar date, and a time of day counted in integer units. A run of m stays undecided until
// output, when is_minute looks at its neighbours. Literal tokens are views, so the text behind
// them must outlive the pattern.
constexpr std::int64_t kSecondsPerDay = 86400;
constexpr std::int64_t kNoon = 43200;
// Day numbers are held far inside the range where the calendar arithmetic cannot overflow.
constexpr double kMaxDayNumber = 1e15;
// The units of a second that sub-second digits count in: 10^digits, up to 10^9 (a day of
// nanoseconds, 8.64e13, fits a 64-bit count).
constexpr std::array<std::int64_t, kMaxSubSecondDigits + 1> kPowersOfTen = {
    1, 10, 100, 1'000, 10'000, 100'000, 1'000'000, 10'000'000, 100'000'000, 1'000'000'000};

constexpr std::array<std::string_view, 12> kMonths = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};
constexpr std::array<std::string_view, 7> kWeekdays = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                       "Thursday", "Friday", "Saturday"};

struct CivilDate {
  std::int64_t year;
  int month;   // 1..12
  int day;     // 0..31 (day 0 only for serial 0 of the 1900 system)
  int weekday; // 0 is Sunday
};

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
std::int64_t days_from_civil(std::int64_t y, int m, int d) {
  // Years are counted from March, which puts the leap day last; January and February belong to the
  // year before.
  y -= m <= 2 ? 1 : 0;
  // Division truncates toward zero, so negative years are shifted by 399 to round down; yoe is
  // then 0..399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  // Five months from March take 153 days, and (153 * n + 2) / 5 gives the days before month n,
  // with March as 0: April is 1 and gives 31.
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

CivilDate civil_from_days(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  // Takes out the leap days passed so far, so that dividing by 365 gives whole years. The last
  // term acts only on day 146096, the era's closing leap day, and keeps the result at 399 instead
  // of 400.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  const std::int64_t shifted = z - 719468 + 4; // 1970-01-01 was a Thursday
  // The remainder is negative for days far enough before 1970; adding 7 brings it into 0..6.
  const int weekday = static_cast<int>(((shifted % 7) + 7) % 7);
  return {year, month, day, weekday};
}

CivilDate serial_date(std::int64_t day_number, bool date1904) {
  if (date1904) {
    return civil_from_days(days_from_civil(1904, 1, 1) + day_number);
  }
  // The 1900 system counts a 29 February 1900 that never was, and shows day 0 as 0 January.
  if (day_number == 0) {
    return {1900, 1, 0, 0};
  }
  if (day_number == 60) {
    return {1900, 2, 29, 3};
  }
  // The bases lie one day apart to step over the day that never was: 59 is 28 February 1900 from
  // the first, 61 is 1 March 1900 from the second.
  const std::int64_t base =
      day_number < 60 ? days_from_civil(1899, 12, 31) : days_from_civil(1899, 12, 30);
  return civil_from_days(base + day_number);
}

std::vector<DateToken> date_tokens(const std::vector<FormatToken>& tokens) {
  std::vector<DateToken> out;
  std::size_t i = 0;
  while (i < tokens.size()) {
    const FormatToken& t = tokens[i];
    if (t.general) {
      out.push_back({DateKind::General, 0, {}});
      ++i;
      continue;
    }
    // Quoted letters and multi-byte characters give '\0', which matches no branch below, so they
    // end up as literal text.
    const char letter = !t.literal && t.text.size() == 1 ? ascii_lower(t.text[0]) : '\0';
    if (letter == 'd' || letter == 'h' || letter == 'm' || letter == 's' || letter == 'y') {
      std::size_t run = 0;
      while (i + run < tokens.size() && !tokens[i + run].literal &&
             tokens[i + run].text.size() == 1 && ascii_lower(tokens[i + run].text[0]) == letter) {
        ++run;
      }
      const DateKind kind = letter == 'd'   ? DateKind::Day
                            : letter == 'h' ? DateKind::Hour
                            : letter == 'm' ? DateKind::MonthOrMinute
                            : letter == 's' ? DateKind::Second
                                            : DateKind::Year;
      out.push_back({kind, run, {}});
      i += run;
      // A point and zeros are sub-seconds only straight after a seconds run, as in ss.00;
      // elsewhere they are copied as literal text.
      if (kind == DateKind::Second && i + 1 < tokens.size() && tokens[i].is('.') &&
          tokens[i + 1].is('0')) {
        std::size_t zeros = 0;
        while (i + 1 + zeros < tokens.size() && tokens[i + 1 + zeros].is('0')) {
          ++zeros;
        }
        // Zeros past the limit are consumed below but not counted, since the count later indexes
        // kPowersOfTen.
        out.push_back({DateKind::SubSecond, std::min<std::size_t>(zeros, kMaxSubSecondDigits), {}});
        i += 1 + zeros;
      }
      continue;
    }
    if (letter == 'a') {
      std::string read;
      // Reads up to five tokens in upper case. A literal or longer token becomes '?', so quoted
      // text cannot complete a marker.
      for (std::size_t k = i; k < tokens.size() && k < i + 5; ++k) {
        read +=
            tokens[k].literal || tokens[k].text.size() != 1
                ? '?'
                : static_cast<char>(std::toupper(static_cast<unsigned char>(tokens[k].text[0])));
      }
      if (read == "AM/PM") {
        out.push_back({DateKind::AmPm, 0, {}});
        i += 5;
        continue;
      }
      if (read.substr(0, 3) == "A/P") {
        out.push_back({DateKind::AmPm, 0, {}});
        i += 3;
        continue;
      }
    }
    out.push_back({DateKind::Literal, 0, t.text});
    ++i;
  }
  return out;
}

// An m run means minutes when the nearest token that is not literal is an hour before it or a
// second after it: h:mm and mm:ss give minutes, yyyy-mm-dd a month.
bool is_minute(const std::vector<DateToken>& tokens, std::size_t at) {
  for (std::size_t k = at; k > 0; --k) {
    if (tokens[k - 1].kind != DateKind::Literal) {
      if (tokens[k - 1].kind == DateKind::Hour) {
        return true;
      }
      break;
    }
  }
  for (std::size_t k = at + 1; k < tokens.size(); ++k) {
    if (tokens[k].kind != DateKind::Literal) {
      return tokens[k].kind == DateKind::Second;
    }
  }
  return false;
}

void append_padded(std::string& out, std::int64_t number, std::size_t width) {
  char digits[24];
  const std::size_t length =
      static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, number).ptr - digits);
  // The width is a minimum: a longer number, such as a five-digit year, is written whole.
  if (length < width) {
    out.append(width - length, '0');
  }
  out.append(digits, length);
}

void append_number(std::string& out, std::int64_t number, std::size_t count) {
  append_padded(out, number, count >= 2 ? 2 : 1);
}

} // namespace

DatePattern date_pattern(const std::vector<FormatToken>& tokens) {
  DatePattern pattern;
  pattern.tokens = date_tokens(tokens);
  for (const auto& t : pattern.tokens) {
    // Gathered over the whole section before any output, because the hour usually comes before the
    // AM/PM token that changes it.
    pattern.twelve_hour = pattern.twelve_hour || t.kind == DateKind::AmPm;
    if (t.kind == DateKind::SubSecond) {
      pattern.sub_second_digits = std::max(pattern.sub_second_digits, static_cast<int>(t.count));
    }
  }
  return pattern;
}

std::string format_date(const std::vector<FormatToken>& tokens, double value, bool date1904) {
  if (value < 0) {
    return format_general(value);
  }
  return format_date(date_pattern(tokens), value, date1904);
}

std::string format_date(const DatePattern& pattern, double value, bool date1904) {
  // Negative serials have no calendar date here and fall back to General.
  if (value < 0) {
    return format_general(value);
  }
  // The time of day is rounded once, to the finest sub-second the code shows, so that 12.96 s
  // under mm:ss.0 is 00:13.0 and 59.96 s carries into the minute.
  const std::int64_t units_per_second = kPowersOfTen[pattern.sub_second_digits];
  const std::int64_t units_per_day = kSecondsPerDay * units_per_second;
  const double floor_value = std::floor(value);
  std::int64_t day_number = clamp_to_i64(std::min(floor_value, kMaxDayNumber));
  std::int64_t units =
      clamp_to_i64(std::round((value - floor_value) * static_cast<double>(units_per_day)));
  // Rounding can reach a full day: 0.999999 is 86399.9 seconds, which rounds to 86400 and shows as
  // 00:00:00 of the next day. This must happen before serial_date is called.
  if (units >= units_per_day) {
    ++day_number;
    units = 0;
  }
  const std::int64_t seconds = units / units_per_second;
  const std::int64_t sub_second = units % units_per_second;
  const CivilDate date = serial_date(day_number, date1904);
  const auto& dtokens = pattern.tokens;
  const bool twelve_hour = pattern.twelve_hour;
  std::int64_t hour = seconds / 3600;
  const std::int64_t minute = seconds / 60 % 60;
  const std::int64_t second = seconds % 60;
  const bool afternoon = seconds >= kNoon;
  if (twelve_hour) {
    // Hours 0 and 12 both show as 12, and 13 as 1. The AM/PM choice was made from the seconds, so
    // it is unaffected.
    hour %= 12;
    hour = hour == 0 ? 12 : hour;
  }

  std::string out;
  for (std::size_t i = 0; i < dtokens.size(); ++i) {
    const DateToken& t = dtokens[i];
    switch (t.kind) {
    case DateKind::Year:
      if (t.count <= 2) {
        append_padded(out, date.year % 100, 2);
      } else {
        append_padded(out, date.year, 4);
      }
      break;
    case DateKind::MonthOrMinute:
      if (is_minute(dtokens, i)) {
        append_number(out, minute, t.count);
      } else if (t.count <= 2) {
        append_number(out, date.month, t.count);
      } else {
        // serial_date gives months 1..12, even for day 0, so the index stays in range. Three
        // letters give Jan, four January, five or more J.
        const std::string_view name = kMonths[static_cast<std::size_t>(date.month - 1)];
        out += t.count == 3 ? name.substr(0, 3) : t.count == 4 ? name : name.substr(0, 1);
      }
      break;
    case DateKind::Day:
      if (t.count <= 2) {
        append_number(out, date.day, t.count);
      } else {
        const std::string_view name = kWeekdays[static_cast<std::size_t>(date.weekday)];
        out += t.count == 3 ? name.substr(0, 3) : name;
      }
      break;
    case DateKind::Hour:
      append_number(out, hour, t.count);
      break;
    case DateKind::Second:
      append_number(out, second, t.count);
      break;
    case DateKind::SubSecond:
      out += '.';
      // The units follow the longest sub-second token, so a shorter one drops the extra digits:
      // with three digits in the pattern, 456 shows as 45 under a count of 2. The subtraction
      // cannot go negative, as the pattern holds the maximum.
      append_padded(
          out, sub_second / kPowersOfTen[pattern.sub_second_digits - static_cast<int>(t.count)],
          t.count);
      break;
    case DateKind::General:
      out += format_general(value);
      break;
    case DateKind::AmPm:
      out += afternoon ? "PM" : "AM";
      break;
    case DateKind::Literal:
      out += t.text;
      break;
    }
  }
  return out;
}

} // namespace vemra::render::numfmt
