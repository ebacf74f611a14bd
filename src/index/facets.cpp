// The three facet counts, each one grouped statement over the files that pass the filter.
#include "index/facets.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "index/browse_statement.h"

namespace vemra::index {
namespace {

// The order in which the browse view lists the kinds.
constexpr std::array<DocKind, 10> kCountedKinds = {
    DocKind::Pdf,     DocKind::Word,   DocKind::Excel, DocKind::PowerPoint, DocKind::OdText,
    DocKind::OdSheet, DocKind::OdPres, DocKind::Text,  DocKind::Markdown,   DocKind::Rtf};

// Whether the only filter of `query` is the collapsing of copies: the links are then counted
// without reading the files, leaving out the later copies by id (every link names a file).
bool only_collapses(const Query& query) {
  if (!query.collapse)
    return false;
  Query plain = query;
  plain.collapse = false;
  return where_clause(plain, false, false).condition == kNoFilter;
}

std::string not_a_later_copy(std::string_view column) {
  return std::string(column) + " NOT IN (SELECT id FROM " + std::string(kLaterCopiesTable) + ")";
}

} // namespace

// The tag counts join the passing files rather than testing membership in them: a file row joins
// each of its (file, tag) pairs at most once, its id being the key, so the counts are those of the
// membership test, and SQLite may walk either side first.

vemra::expected<std::vector<std::pair<DocKind, std::uint32_t>>, AppError>
kind_counts(Library& library, const Query& query) {
  const WhereClause where = where_clause(query, true, false);
  const std::string sql =
      "SELECT kind, COUNT(*) FROM files WHERE " + where.condition + " GROUP BY kind";
  std::array<std::optional<std::uint32_t>, std::tuple_size_v<decltype(kDocKinds)>> by_kind{};
  auto read = [&](const Statement& s) -> vemra::expected<void, AppError> {
    auto n = count_column(s, 1);
    if (!n)
      return vemra::unexpected(std::move(n).error());
    auto& slot = by_kind[static_cast<std::size_t>(kind_from_name(s.column_text(0)))];
    if (!slot)
      slot = *n;
    return {};
  };
  if (auto ran = run_browse_statement(library, sql, where.params, read); !ran) {
    return vemra::unexpected(std::move(ran).error());
  }
  std::vector<std::pair<DocKind, std::uint32_t>> out;
  for (DocKind kind : kCountedKinds) {
    if (const auto& n = by_kind[static_cast<std::size_t>(kind)])
      out.emplace_back(kind, *n);
  }
  return out;
}

vemra::expected<std::vector<std::pair<std::int64_t, std::uint32_t>>, AppError>
tag_file_counts(Library& library, const Query& query) {
  Query copy = query;
  copy.tag.reset();
  const WhereClause where = where_clause(copy, false, false);
  // Without a filter every file passes, and every link names a file (the foreign key is enforced
  // on the library's connection), so the links are counted without reading the files: tag by tag
  // through the links by tag, already in the order of the ids, with no sorting of every link.
  const std::string sql =
      where.condition == kNoFilter
          ? std::string("SELECT t.id, COUNT(*) FROM tags t JOIN file_tags ft ON ft.tag_id = t.id "
                        "WHERE t.auto = 0 GROUP BY t.id")
      : only_collapses(copy)
          ? "SELECT t.id, COUNT(*) FROM tags t JOIN file_tags ft ON ft.tag_id = t.id WHERE t.auto "
            "= 0 AND " +
                not_a_later_copy("ft.file_id") + " GROUP BY t.id"
          : "SELECT ft.tag_id, COUNT(*) FROM file_tags ft JOIN tags t ON t.id = ft.tag_id JOIN "
            "(SELECT id AS passing_id FROM files WHERE " +
                where.condition +
                ") AS f ON f.passing_id = ft.file_id WHERE t.auto = 0 GROUP BY ft.tag_id";
  std::vector<std::pair<std::int64_t, std::uint32_t>> out;
  auto read = [&](const Statement& s) -> vemra::expected<void, AppError> {
    auto n = count_column(s, 1);
    if (!n)
      return vemra::unexpected(std::move(n).error());
    out.emplace_back(s.column_int64(0), *n);
    return {};
  };
  if (auto ran = run_browse_statement(library, sql, where.params, read); !ran) {
    return vemra::unexpected(std::move(ran).error());
  }
  return out;
}

vemra::expected<std::vector<std::pair<std::string, std::uint32_t>>, AppError>
category_counts(Library& library, const Query& query) {
  Query copy = query;
  copy.auto_category.reset();
  const WhereClause where = where_clause(copy, false, false);
  // As for the tags: without a filter the categories are counted without reading the files.
  const std::string sql =
      where.condition == kNoFilter
          ? std::string("SELECT category, COUNT(*) FROM auto_tags GROUP BY category")
      : only_collapses(copy)
          ? "SELECT category, COUNT(*) FROM auto_tags WHERE " + not_a_later_copy("file_id") +
                " GROUP BY category"
          : "SELECT category, COUNT(*) FROM auto_tags WHERE file_id IN (SELECT id FROM files "
            "WHERE " +
                where.condition + ") GROUP BY category";
  std::vector<std::pair<std::string, std::uint32_t>> out;
  auto read = [&](const Statement& s) -> vemra::expected<void, AppError> {
    auto n = count_column(s, 1);
    if (!n)
      return vemra::unexpected(std::move(n).error());
    out.emplace_back(s.column_text(0), *n);
    return {};
  };
  if (auto ran = run_browse_statement(library, sql, where.params, read); !ran) {
    return vemra::unexpected(std::move(ran).error());
  }
  return out;
}

} // namespace vemra::index
