// The browse filter that the front end sends with every browse request, and the one builder of
// the SQL conditions and sort orders made from it. The listing, the counts, the date and folder
// trees and the search all take a Query and assemble their statements from where_clause and
// order_by_clause, so a file passes the same test everywhere.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "index/kinds.h"
#include "index/sqlite.h"

namespace vemra::index {

// Which timestamp column dates a file for the date filter, the date sorts and the date tree.
enum class DateKind { Created, Modified };

// The orders of a listing. Relevance means something only in a search; a listing sorts it like
// PathAz.
enum class Sort {
  PathAz,
  PathZa,
  NameAz,
  NameZa,
  SizeSmallest,
  SizeLargest,
  DateNewest,
  DateOldest,
  Relevance
};

inline constexpr std::array<DateKind, 2> kDateKinds = {DateKind::Created, DateKind::Modified};
inline constexpr std::array<Sort, 9> kSorts = {
    Sort::PathAz,      Sort::PathZa,     Sort::NameAz,     Sort::NameZa,   Sort::SizeSmallest,
    Sort::SizeLargest, Sort::DateNewest, Sort::DateOldest, Sort::Relevance};

// A local calendar year, month of a year, or day of a month. A day counts only with a month.
// JSON: {"year" (required), "month", "day"}.
struct DateFilter {
  std::int32_t year = 0;
  std::optional<std::uint32_t> month; // 1 to 12
  std::optional<std::uint32_t> day;   // 1 to 31

  friend bool operator==(const DateFilter&, const DateFilter&) = default;
};

// The browse filter. Fields in the order of its JSON form; each comment gives the JSON key and
// the value when the key is absent (an optional field also takes null as not set). A plain value:
// operations that need a variant copy it and change the copy.
struct Query {
  std::vector<DocKind> kinds;               // "kinds": empty keeps every kind
  std::optional<DateFilter> date;           // "date": not set
  DateKind date_kind = DateKind::Modified;  // "dateKind": Modified
  std::optional<std::int64_t> folder;       // "folder": a library folder id, not set
  std::optional<std::string> subdir;        // "subdir": a folder path, not set
  std::optional<std::string> text;          // "text": the search text, not set
  std::optional<std::int64_t> tag;          // "tag": a tag id, not set
  std::optional<std::string> auto_category; // "auto": an automatic category key, not set
  std::optional<std::int64_t> id;           // "id": a file id, not set
  bool collapse = false;                    // "collapse": false
  Sort sort = Sort::PathAz;                 // "sort": PathAz
  std::optional<std::uint32_t> limit;       // "limit": not set (no limit)
  std::uint32_t offset = 0;                 // "offset": 0

  friend bool operator==(const Query&, const Query&) = default;
};

// A "?" placeholder's value (SqlParam, sqlite.h): ids, folder and tag ids and character counts are
// integers, everything else is text.

// A condition on the files table (columns without a table prefix) and its placeholder values in
// placeholder order.
struct WhereClause {
  std::string condition;
  std::vector<SqlParam> params;
};

// The condition of a query that sets no filter: every file passes.
inline constexpr std::string_view kNoFilter = "1 = 1";
// What collapsing copies adds to it: a file passes unless it is a later copy. The table of later
// copies is brought up to date by the statement runner before any statement naming it runs, once
// per change of the files (see browse_caches.h), so a listing, its counts and its trees share one
// pass over the copies index instead of numbering every copy of the library per statement. The
// files kept are those the first of each copy group keeps.
inline constexpr std::string_view kFirstCopyTest =
    " AND id NOT IN (SELECT id FROM temp.later_copies)";

// The condition that keeps the files passing `query`, built from "1 = 1" with one " AND ..."
// per set filter in the fixed order folder, subfolder, kinds, date, text, id, collapse, category,
// tag. `skip_kinds` leaves out the kinds filter and `skip_date` the date filter. The statement
// text depends only on which filters are set and how many kinds and terms; values are parameters.
WhereClause where_clause(const Query& query, bool skip_kinds, bool skip_date);

// The ORDER BY text of a sort; `date_column` is "created" or "modified" (see date_column).
std::string order_by_clause(Sort sort, std::string_view date_column);

// The date column of a query: "created" for Created, else "modified".
std::string_view date_column(DateKind kind);

// The case names used in JSON ("Created", "PathAz", ...), and back (none for any other text).
std::string_view json_name(DateKind kind);
std::string_view json_name(Sort sort);
std::optional<DateKind> date_kind_from_json(std::string_view name);
std::optional<Sort> sort_from_json(std::string_view name);

} // namespace vemra::index
