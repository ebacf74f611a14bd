// The search statement: a full-text branch with snippet and rank, and a branch for the files
// found by their names alone, combined and ordered in one statement.
#include "index/search.h"

#include "index/browse_statement.h"
#include "index/search_terms.h"

namespace vemra::index {
namespace {

// The file columns prefixed for the join of content_fts and files.
std::string prefixed_file_columns() {
  std::string out;
  std::string_view rest = kFileColumns;
  while (!rest.empty()) {
    const std::size_t comma = rest.find(", ");
    if (!out.empty())
      out += ", ";
    out += "files.";
    out += rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 2);
  }
  return out;
}

std::string search_sql(const std::string& filter, const std::string& name_condition,
                       const std::string& order) {
  const std::string columns = prefixed_file_columns();
  std::string sql = "SELECT * FROM (\n";
  sql += "SELECT " + columns +
         ", snippet(content_fts, -1, char(1), char(2), '\xE2\x80\xA6', 16) AS sn, "
         "bm25(content_fts, 8.0, 1.0, 4.0) AS rk, (" +
         name_condition + ") AS nm, files.name AS name\n";
  sql += "FROM content_fts JOIN files ON files.id = content_fts.rowid\n";
  sql += "WHERE content_fts MATCH ? AND " + filter + "\n";
  sql += "UNION ALL\n";
  sql += "SELECT " + columns + ", '' AS sn, -1000.0 AS rk, 1 AS nm, files.name AS name\n";
  sql += "FROM files\n";
  sql += "WHERE " + name_condition +
         " AND files.id NOT IN (SELECT rowid FROM content_fts WHERE content_fts MATCH ?) AND " +
         filter + "\n";
  sql += ") ORDER BY " + order + " LIMIT ? OFFSET ?";
  return sql;
}

} // namespace

vemra::expected<std::vector<SearchHit>, AppError>
search_documents(Library& library, const Query& query, std::uint32_t limit) {
  std::vector<SearchHit> hits;
  if (!query.text)
    return hits;
  const std::optional<std::string> expr = fts_match_expr(*query.text);
  if (!expr)
    return hits;

  const WhereClause filter = where_clause(query, false, false);
  const NameCondition name = name_like_clause(*query.text);
  const std::string order = query.sort == Sort::Relevance
                                ? std::string("nm DESC, rk")
                                : order_by_clause(query.sort, date_column(query.date_kind));
  const std::string sql = search_sql(filter.condition, name.sql, order);

  std::vector<SqlParam> params;
  auto add_branch = [&] {
    for (const std::string& p : name.params)
      params.emplace_back(p);
    params.emplace_back(*expr);
    params.insert(params.end(), filter.params.begin(), filter.params.end());
  };
  add_branch();
  add_branch();
  params.emplace_back(std::int64_t{limit});
  params.emplace_back(std::int64_t{query.offset});

  auto read = [&hits](const Statement& s) -> vemra::expected<void, AppError> {
    auto row = file_row_from_sql(s, 0);
    if (!row)
      return vemra::unexpected(std::move(row).error());
    if (sqlite3_column_type(s.raw(), kFileColumnCount) != SQLITE_TEXT) {
      return vemra::unexpected(AppError::database("column sn (index 11) is not text"));
    }
    hits.push_back({std::move(*row), s.column_text(kFileColumnCount)});
    return {};
  };
  if (auto ran = run_browse_statement(library, sql, params, read); !ran) {
    return vemra::unexpected(std::move(ran).error());
  }

  if (query.collapse) {
    std::vector<FileRow> rows;
    rows.reserve(hits.size());
    for (const SearchHit& hit : hits)
      rows.push_back(hit.file);
    if (auto counted = copy_counts(library, rows); !counted) {
      return vemra::unexpected(std::move(counted).error());
    }
    for (std::size_t i = 0; i < hits.size(); ++i)
      hits[i].file.copies = rows[i].copies;
  }
  return hits;
}

} // namespace vemra::index
