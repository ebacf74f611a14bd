// The date tree: SQLite groups the files by local day, newest first, and one pass folds the days
// into months and years.
#include "index/date_tree.h"

#include <charconv>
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

} // namespace

vemra::expected<std::vector<DateYear>, AppError> build_date_tree(Library& library,
                                                                 const Query& query) {
  const WhereClause where = where_clause(query, false, true);
  const std::string_view c = date_column(query.date_kind);
  std::string sql = "SELECT strftime('%Y-%m-%d', ";
  sql += c;
  sql += ", 'unixepoch', 'localtime') AS d, COUNT(*) FROM files WHERE ";
  sql += where.condition;
  sql += " AND ";
  sql += c;
  sql += " IS NOT NULL GROUP BY d ORDER BY d DESC";

  std::vector<DateYear> years;
  auto read = [&years](const Statement& s) -> vemra::expected<void, AppError> {
    auto count = count_column(s, 1);
    if (!count)
      return vemra::unexpected(std::move(count).error());
    if (auto d = split_day(s.column_text(0)))
      fold_day(years, *d, *count);
    return {};
  };
  if (auto ran = run_browse_statement(library, sql, where.params, read); !ran) {
    return vemra::unexpected(std::move(ran).error());
  }
  return years;
}

} // namespace vemra::index
