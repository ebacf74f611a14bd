// The date tree: the files' times are grouped by local day, newest first, and one pass folds the
// days into months and years. Turning every time into a local day in SQL costs a time-zone lookup
// per file; here the times are sorted and each local day is worked out once, its start found, and
// every time down to that start counted with it.
#include "index/date_tree.h"

#include <time.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "index/browse_statement.h"

namespace vemra::index {
namespace {

template <class T> bool read_number(std::string_view text, T& out) {
  if (text.empty())
    return false;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, out);
  return ec == std::errc() && ptr == end;
}

struct Ymd {
  std::int32_t year = 0;
  std::uint32_t month = 0;
  std::uint32_t day = 0;
};

// Splits YYYY-MM-DD; none when a part is not a number.
std::optional<Ymd> split_day(std::string_view d) {
  if (d.size() < 10)
    return std::nullopt;
  Ymd out;
  if (!read_number(d.substr(0, 4), out.year) || !read_number(d.substr(5, 2), out.month) ||
      !read_number(d.substr(8, 2), out.day)) {
    return std::nullopt;
  }
  return out;
}

// Adds one day row to the tree. The rows arrive grouped by year and month (ordered by the day
// text), so only the last year and month need comparing.
void fold_day(std::vector<DateYear>& years, const Ymd& d, std::uint32_t count) {
  if (years.empty() || years.back().year != d.year)
    years.push_back({d.year, 0, {}});
  DateYear& year = years.back();
  year.count += count;
  if (year.months.empty() || year.months.back().month != d.month) {
    year.months.push_back({d.month, 0, {}});
  }
  DateMonth& month = year.months.back();
  month.count += count;
  month.days.push_back({d.day, count});
}

// SQLite's 'localtime' maps times outside 1970-2037 onto other years, so only times well inside
// that span are turned into days here (plain localtime_r there, as SQLite does); SQLite names the
// day of every other time itself, so both give the same tree.
constexpr std::int64_t kOwnDaysFrom = 31708800; // 1971-01-03 00:00 UTC
constexpr std::int64_t kOwnDaysTo = 2145744000; // 2037-12-30 00:00 UTC

using DayCounts = std::map<std::string, std::uint32_t, std::greater<>>; // YYYY-MM-DD, newest first

std::string day_text(const tm& local) {
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday);
  return text;
}

bool same_day(const tm& a, const tm& b) {
  return a.tm_year == b.tm_year && a.tm_mon == b.tm_mon && a.tm_mday == b.tm_mday;
}

// Counts sorted `times` (newest first) into their local days.
void count_days(const std::vector<std::int64_t>& times, DayCounts& days) {
  std::size_t i = 0;
  while (i < times.size()) {
    const time_t t = static_cast<time_t>(times[i]);
    tm local{};
    if (localtime_r(&t, &local) == nullptr) {
      ++i;
      continue;
    }
    // The day's start at this time's offset; trusted only when the clock at that start reads
    // midnight of the same day with the same offset (no clock change between), else this time is
    // counted alone and the next one looked up again.
    const time_t start = t - (local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec);
    tm at_start{};
    const bool steady = localtime_r(&start, &at_start) != nullptr && same_day(at_start, local) &&
                        at_start.tm_hour == 0 && at_start.tm_min == 0 && at_start.tm_sec == 0 &&
                        at_start.tm_gmtoff == local.tm_gmtoff;
    const std::int64_t floor = steady ? static_cast<std::int64_t>(start) : times[i];
    std::size_t j = i + 1;
    while (j < times.size() && times[j] >= floor)
      ++j;
    days[day_text(local)] += static_cast<std::uint32_t>(j - i);
    i = j;
  }
}

} // namespace

vemra::expected<std::vector<DateYear>, AppError> build_date_tree(Library& library,
                                                                 const Query& query) {
  ::tzset(); // localtime_r need not read the zone again itself
  const WhereClause where = where_clause(query, false, true);
  const std::string c(date_column(query.date_kind));
  const std::string own = "typeof(" + c + ") = 'integer' AND " + c + " BETWEEN " +
                          std::to_string(kOwnDaysFrom) + " AND " + std::to_string(kOwnDaysTo);
  const std::string sql = "SELECT " + c + ", CASE WHEN " + own +
                          " THEN '' ELSE strftime('%Y-%m-%d', " + c +
                          ", 'unixepoch', 'localtime') END FROM files WHERE " + where.condition +
                          " AND " + c + " IS NOT NULL";

  std::vector<std::int64_t> times;
  DayCounts days;
  auto read = [&](const Statement& s) -> vemra::expected<void, AppError> {
    // '' for a time turned into a day here, NULL for one SQLite gives no day (left out).
    if (s.column_is_null(1))
      return {};
    std::string day = s.column_text(1);
    if (day.empty())
      times.push_back(s.column_int64(0));
    else
      ++days[day];
    return {};
  };
  if (auto ran = run_browse_statement(library, sql, where.params, read); !ran) {
    return vemra::unexpected(std::move(ran).error());
  }
  std::sort(times.begin(), times.end(), std::greater<>());
  count_days(times, days);

  std::vector<DateYear> years;
  for (const auto& [day, count] : days) {
    if (auto d = split_day(day))
      fold_day(years, *d, count);
  }
  return years;
}

} // namespace vemra::index
