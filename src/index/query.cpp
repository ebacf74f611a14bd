// Turning a Query into the condition and the order of a statement on files. No value of the
// query enters the SQL text: the text varies only with which filters are set, the number of kinds,
// the date column, the date unit and the number of search terms.
#include "index/query.h"

#include <string>

#include "index/search_terms.h"
#include "platform/path_rules.h"

namespace vemra::index {
namespace {

// Characters as SQLite's substr counts them in text: every byte that is not a UTF-8 continuation
// byte starts one.
std::int64_t sqlite_char_count(std::string_view s) {
  std::int64_t n = 0;
  for (char c : s) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
      ++n;
  }
  return n;
}

// `value` in decimal with at least `width` digits, a minus sign before the padding.
std::string padded(std::int64_t value, int width) {
  std::string digits = std::to_string(value < 0 ? -value : value);
  if (static_cast<int>(digits.size()) < width) {
    digits.insert(0, static_cast<std::size_t>(width) - digits.size(), '0');
  }
  if (value < 0)
    digits.insert(digits.begin(), '-');
  return digits;
}

// The first local day of the period a date filter selects, as YYYY-MM-DD, and the unit of its
// length.
std::pair<std::string, std::string_view> date_period(const DateFilter& date) {
  std::string start = padded(date.year, 4);
  if (!date.month)
    return {start + "-01-01", "year"};
  start += '-';
  start += padded(*date.month, 2);
  if (!date.day)
    return {start + "-01", "month"};
  start += '-';
  start += padded(*date.day, 2);
  return {start, "day"};
}

} // namespace

WhereClause where_clause(const Query& query, bool skip_kinds, bool skip_date) {
  WhereClause out{std::string(kNoFilter), {}};
  std::string& sql = out.condition;
  auto& params = out.params;

  if (query.folder) {
    sql += " AND folder_id = ?";
    params.emplace_back(*query.folder);
  }

  if (query.subdir) {
    const std::string_view trimmed = platform::trim_trailing_separators(*query.subdir);
    if (!trimmed.empty()) {
      const std::int64_t n = sqlite_char_count(trimmed);
      sql += " AND substr(path, 1, ?) = ? AND substr(path, ? + 1, 1) IN ";
      sql += platform::path_separators_sql_list();
      params.emplace_back(n);
      params.emplace_back(std::string(trimmed));
      params.emplace_back(n);
    }
  }

  if (!skip_kinds && !query.kinds.empty()) {
    sql += " AND kind IN (";
    for (std::size_t i = 0; i < query.kinds.size(); ++i) {
      if (i > 0)
        sql += ", ";
      sql += '?';
      params.emplace_back(std::string(stored_word(query.kinds[i])));
    }
    sql += ')';
  }

  if (!skip_date && query.date) {
    // Local midnight of the first day, converted to UTC by SQLite; the range is half-open.
    const std::string_view c = date_column(query.date_kind);
    auto [start, unit] = date_period(*query.date);
    sql += " AND ";
    sql += c;
    sql += " >= CAST(strftime('%s', ?, 'utc') AS INTEGER) AND ";
    sql += c;
    sql += " < CAST(strftime('%s', date(?, '+1 ";
    sql += unit;
    sql += "'), 'utc') AS INTEGER)";
    params.emplace_back(start);
    params.emplace_back(std::move(start));
  }

  if (query.text && !query.text->empty()) {
    const std::vector<SearchTerm> terms = read_search_terms(*query.text);
    if (auto match = fts_match(terms)) {
      NameCondition name = name_like_clause(terms);
      sql += " AND (id IN (SELECT rowid FROM content_fts WHERE content_fts MATCH ";
      sql += match->sql;
      sql += ") OR ";
      sql += name.sql;
      sql += ')';
      for (std::string& p : match->params)
        params.emplace_back(std::move(p));
      for (std::string& p : name.params)
        params.emplace_back(std::move(p));
    } else {
      sql += " AND 1 = 0";
    }
  }

  if (query.id) {
    sql += " AND id = ?";
    params.emplace_back(*query.id);
  }

  if (query.collapse)
    sql += kFirstCopyTest;

  if (query.auto_category) {
    sql += " AND id IN (SELECT file_id FROM auto_tags WHERE category = ?)";
    params.emplace_back(*query.auto_category);
  }

  if (query.tag) {
    sql += " AND id IN (SELECT file_id FROM file_tags WHERE tag_id = ?)";
    params.emplace_back(*query.tag);
  }

  return out;
}

std::string order_by_clause(Sort sort, std::string_view date_column) {
  switch (sort) {
  case Sort::PathZa:
    return "path DESC";
  case Sort::NameAz:
    return "name COLLATE NOCASE, path";
  case Sort::NameZa:
    return "name COLLATE NOCASE DESC, path";
  case Sort::SizeSmallest:
    return "size ASC, path";
  case Sort::SizeLargest:
    return "size DESC, path";
  case Sort::DateNewest:
    return std::string(date_column) + " DESC, path";
  case Sort::DateOldest:
    return std::string(date_column) + " ASC, path";
  case Sort::PathAz:
  case Sort::Relevance:
    break;
  }
  return "path";
}

std::string_view date_column(DateKind kind) {
  return kind == DateKind::Created ? "created" : "modified";
}

std::string_view json_name(DateKind kind) {
  return kind == DateKind::Created ? "Created" : "Modified";
}

std::string_view json_name(Sort sort) {
  switch (sort) {
  case Sort::PathAz:
    return "PathAz";
  case Sort::PathZa:
    return "PathZa";
  case Sort::NameAz:
    return "NameAz";
  case Sort::NameZa:
    return "NameZa";
  case Sort::SizeSmallest:
    return "SizeSmallest";
  case Sort::SizeLargest:
    return "SizeLargest";
  case Sort::DateNewest:
    return "DateNewest";
  case Sort::DateOldest:
    return "DateOldest";
  case Sort::Relevance:
    return "Relevance";
  }
  return "PathAz";
}

std::optional<DateKind> date_kind_from_json(std::string_view name) {
  for (DateKind kind : kDateKinds) {
    if (json_name(kind) == name)
      return kind;
  }
  return std::nullopt;
}

std::optional<Sort> sort_from_json(std::string_view name) {
  for (Sort sort : kSorts) {
    if (json_name(sort) == name)
      return sort;
  }
  return std::nullopt;
}

} // namespace vemra::index
