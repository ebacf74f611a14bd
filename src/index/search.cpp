// The search: the page of hits comes from one statement over a full-text branch and a branch for
// the files found by their names alone (for an unfiltered search by relevance, from the matches
// ranked here instead), then the page's file rows and the snippets of its full-text hits are read
// for those ids only, so no row beyond the page is joined, sorted whole or summarized. The files
// found by name come from the connection's name index when it can answer (outside a transaction,
// for terms it matches as LIKE does), so no search scans every name.
#include "index/search.h"

#include <algorithm>
#include <unordered_map>

#include "base/trace.h"
#include "index/browse_caches.h"
#include "index/browse_statement.h"
#include "index/search_terms.h"

namespace vemra::index {
namespace {

// What the page statement returns of a hit: the file and whether it matched its full-text row.
struct PageHit {
  std::int64_t id = 0;
  bool full_text = false;
};

// The columns every order text may name, besides rk and nm.
constexpr std::string_view kSortColumns =
    "files.path AS path, files.name AS name, files.size AS size, files.created AS created, "
    "files.modified AS modified";

// The page of hits. The filter leaves out the query's text: in the first branch the file's row
// matches the expression and in the second its name holds every term, so the text condition holds
// in both. Only the Relevance order reads rk and nm, so the other orders leave bm25 and the name
// test out of the first branch.
std::string page_sql(const std::string& filter, const std::string& name_condition,
                     const std::string& match, bool relevance) {
  std::string sql = "SELECT id, ft FROM (\n";
  sql += "SELECT files.id AS id, 1 AS ft, ";
  sql += relevance ? "bm25(content_fts, 8.0, 1.0, 4.0) AS rk, (" + name_condition + ") AS nm, "
                   : std::string("0.0 AS rk, 0 AS nm, ");
  sql += kSortColumns;
  sql += "\nFROM content_fts JOIN files ON files.id = content_fts.rowid\n";
  sql += "WHERE content_fts MATCH " + match + " AND " + filter + "\n";
  sql += "UNION ALL\n";
  sql += "SELECT files.id AS id, 0 AS ft, -1000.0 AS rk, 1 AS nm, ";
  sql += kSortColumns;
  sql += "\nFROM files\n";
  sql += "WHERE " + name_condition +
         " AND files.id NOT IN (SELECT rowid FROM content_fts WHERE content_fts MATCH " + match +
         ") AND " + filter + "\n";
  return sql;
}

// The full-text matches of a search by relevance with no filter but collapsing copies, with their
// ranks: with the names found in the name index and the later copies known, nothing of the file
// is needed to rank them (see ranked_page). row_bm25 gives bm25's scores; it only reads the rows'
// sizes from memory where it has been lent them.
std::string ranked_matches_sql(bool sized, const std::string& match) {
  return std::string("SELECT rowid, ") + (sized ? "row_bm25" : "bm25") +
         "(content_fts, 8.0, 1.0, 4.0) FROM content_fts WHERE content_fts MATCH " + match;
}
constexpr std::string_view kLaterCopiesSql = "SELECT id FROM temp.later_copies ORDER BY id";

struct RankedMatch {
  std::int64_t id = 0;
  double rank = 0;
};

// Whether the ascending `ids` hold `id`.
bool holds(const std::vector<std::int64_t>& ids, std::int64_t id) {
  return std::binary_search(ids.begin(), ids.end(), id);
}

// The page the joined statement gives for these matches and names, worked out here so that the
// expression is matched once and no file row is read: name matches first, then by rank, equal ones
// in the order SQLite's sorter keeps them (the full-text matches as FTS5 returned them, then the
// files found by name alone by id, all at rank -1000); the later copies are left out, as the
// filter leaves them out of both branches. `name_ids` and `later` ascend.
std::vector<PageHit> ranked_page(const std::vector<RankedMatch>& matches,
                                 const std::vector<std::int64_t>& name_ids,
                                 const std::vector<std::int64_t>& later, std::uint32_t offset,
                                 std::uint32_t limit) {
  struct Candidate {
    bool name_match;
    double rank;
    std::size_t seq;
    PageHit hit;
  };
  std::vector<Candidate> all;
  all.reserve(matches.size() + name_ids.size());
  std::vector<bool> matched(name_ids.size(), false);
  for (const RankedMatch& m : matches) {
    auto at = std::lower_bound(name_ids.begin(), name_ids.end(), m.id);
    const bool by_name = at != name_ids.end() && *at == m.id;
    if (by_name)
      matched[static_cast<std::size_t>(at - name_ids.begin())] = true;
    if (!holds(later, m.id))
      all.push_back({by_name, m.rank, all.size(), {m.id, true}});
  }
  for (std::size_t i = 0; i < name_ids.size(); ++i) {
    if (!matched[i] && !holds(later, name_ids[i]))
      all.push_back({true, -1000.0, all.size(), {name_ids[i], false}});
  }
  const std::size_t end = std::min<std::size_t>(all.size(), std::size_t{offset} + limit);
  if (offset >= end)
    return {};
  std::partial_sort(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(end), all.end(),
                    [](const Candidate& a, const Candidate& b) {
                      if (a.name_match != b.name_match)
                        return a.name_match;
                      if (a.rank != b.rank)
                        return a.rank < b.rank;
                      return a.seq < b.seq;
                    });
  std::vector<PageHit> page;
  for (std::size_t i = offset; i < end; ++i)
    page.push_back(all[i].hit);
  return page;
}

// The name condition on files.id for names found in the name index, whatever the number of terms.
constexpr std::string_view kNameIdsCondition = "(files.id IN (SELECT value FROM json_each(?)))";

// The connection a search reads through: the reader kept for the page the user waits on when it
// can be had, so that the search does not queue behind counts holding the other readers (a reader
// sees the last commit, as the library's connection does whenever its lock is free); else as any
// browse step reads.
class SearchConnection {
public:
  explicit SearchConnection(Library& library) {
    if (auto lease = library.first_reader())
      lease_.emplace(std::move(*lease));
    else
      browse_.emplace(library, ReaderUse::Page);
  }
  Connection& conn() const { return lease_ ? lease_->conn() : browse_->conn(); }
  BrowseCaches& caches() const { return lease_ ? lease_->caches() : browse_->caches(); }

private:
  std::optional<ReaderLease> lease_;
  std::optional<BrowseConnection> browse_;
};

// The rows of the page's files. No order: the hits keep the page's.
constexpr std::string_view kRowsSql =
    "SELECT id, path, size, kind, created, modified, hash, state, extract, title, pages FROM files "
    "WHERE id IN (SELECT value FROM json_each(?))";

// The snippets of the page's full-text hits in one pass over the expression's matches. The "+"
// keeps the id test out of the full-text table's own constraints, which would start a new match
// per id; as a plain test it lets the snippet be made only for the rows of the page.
std::string snippet_sql(const std::string& match) {
  return "SELECT rowid, snippet(content_fts, -1, char(1), char(2), '\xE2\x80\xA6', 16) FROM "
         "content_fts WHERE content_fts MATCH " +
         match + " AND +rowid IN (SELECT value FROM json_each(?))";
}

// Lends the rows' sizes to the connection's row_bm25 for one statement.
class LentSizes {
public:
  LentSizes(RankSizes& rank, const RowSizes* sizes) : rank_(rank) { rank_.lent = sizes; }
  ~LentSizes() { rank_.lent = nullptr; }
  LentSizes(const LentSizes&) = delete;
  LentSizes& operator=(const LentSizes&) = delete;

private:
  RankSizes& rank_;
};

// The page ranked_page works out for `match`, with the later copies left out when `collapse`; none
// when a commit came after `version` (read before the names were found), since the names, the
// later copies, the rows' sizes and the matches are then not all of one commit: the caller runs
// the joined statement instead.
DbResult<std::optional<std::vector<PageHit>>>
ranked_matches_page(Connection& conn, BrowseCaches& caches, const FtsMatch& match,
                    const std::vector<std::int64_t>& name_ids, bool collapse, std::int64_t version,
                    std::uint32_t offset, std::uint32_t limit) {
  TraceSpan span("search ranked");
  std::vector<std::int64_t> later;
  if (collapse) {
    if (auto fresh = refresh_for_statement(conn, caches, kLaterCopiesTable); !fresh)
      return vemra::unexpected(std::move(fresh).error());
    auto stmt = conn.prepare_cached(kLaterCopiesSql);
    if (!stmt)
      return vemra::unexpected(std::move(stmt).error());
    auto read_later = [&later](const Statement& s) -> vemra::expected<void, AppError> {
      later.push_back(s.column_int64(0));
      return {};
    };
    if (auto ran = run_statement(**stmt, {}, read_later); !ran)
      return vemra::unexpected(std::move(ran).error());
  }
  auto sizes = current_row_sizes(conn, caches);
  if (!sizes)
    return vemra::unexpected(std::move(sizes).error());
  auto stmt = conn.prepare_cached(ranked_matches_sql(*sizes != nullptr, match.sql));
  if (!stmt)
    return vemra::unexpected(std::move(stmt).error());
  std::vector<RankedMatch> matches;
  auto read_match = [&matches](const Statement& s) -> vemra::expected<void, AppError> {
    matches.push_back({s.column_int64(0), sqlite3_column_double(s.raw(), 1)});
    return {};
  };
  {
    const LentSizes lent(caches.rank, *sizes);
    if (auto ran = run_statement(**stmt, {match.params.begin(), match.params.end()}, read_match);
        !ran)
      return vemra::unexpected(std::move(ran).error());
  }
  auto after = data_version(conn);
  if (!after)
    return vemra::unexpected(std::move(after).error());
  if (*after != version)
    return std::optional<std::vector<PageHit>>();
  return ranked_page(matches, name_ids, later, offset, limit);
}

} // namespace

vemra::expected<std::vector<SearchHit>, AppError>
search_documents(Library& library, const Query& query, std::uint32_t limit) {
  TraceSpan span("search_documents");
  std::vector<SearchHit> hits;
  if (!query.text)
    return hits;
  const std::vector<SearchTerm> terms = read_search_terms(*query.text);
  const std::optional<FtsMatch> match = fts_match(terms);
  if (!match)
    return hits;

  Query without_text = query;
  without_text.text.reset();
  const WhereClause filter = where_clause(without_text, false, false);
  const std::vector<std::string> texts = name_terms(terms);
  const bool relevance = query.sort == Sort::Relevance;
  const std::string order = relevance ? std::string("nm DESC, rk")
                                      : order_by_clause(query.sort, date_column(query.date_kind));

  std::vector<PageHit> page;
  auto read_page = [&page](const Statement& s) -> vemra::expected<void, AppError> {
    page.push_back({s.column_int64(0), s.column_int64(1) != 0});
    return {};
  };
  std::unordered_map<std::int64_t, FileRow> rows;
  auto read_row = [&rows](const Statement& s) -> vemra::expected<void, AppError> {
    auto row = file_row_from_sql(s, 0);
    if (!row)
      return vemra::unexpected(std::move(row).error());
    const std::int64_t id = row->id;
    rows.emplace(id, std::move(*row));
    return {};
  };
  std::unordered_map<std::int64_t, std::string> snippets;
  auto read_snippet = [&snippets](const Statement& s) -> vemra::expected<void, AppError> {
    if (sqlite3_column_type(s.raw(), 1) != SQLITE_TEXT) {
      return vemra::unexpected(AppError::database("column sn (index 1) is not text"));
    }
    snippets.emplace(s.column_int64(0), s.column_text(1));
    return {};
  };
  // One connection held throughout, so that the names, the page, its rows and its snippets see
  // the same library (the copies are counted on it afterwards); a reader, so that a search runs
  // beside the counts and trees instead of waiting its turn behind them. All statements are
  // prepared first, so that a search of a shape seen before prepares nothing.
  const Library::PageStep page_step(library);
  SearchConnection browse(library);
  {
    Connection* conn = &browse.conn();
    auto version = data_version(*conn);
    if (!version)
      return vemra::unexpected(std::move(version).error());
    std::optional<std::vector<std::int64_t>> name_ids; // the files found by name, ascending
    if (!texts.empty() && name_index_can_match(texts)) {
      auto index = current_name_index(*conn, browse.caches());
      if (!index)
        return vemra::unexpected(std::move(index).error());
      if (*index) {
        name_ids = (*index)->containing_all(texts);
        std::sort(name_ids->begin(), name_ids->end());
      }
    }
    const bool collapse_only =
        filter.condition == std::string(kNoFilter) + std::string(kFirstCopyTest);
    bool ranked_alone = name_ids && relevance && filter.params.empty() &&
                        (filter.condition == kNoFilter || collapse_only);
    auto name_condition = [&] {
      return name_ids ? NameCondition{std::string(kNameIdsCondition), {json_id_array(*name_ids)}}
                      : name_like_clause(terms);
    };
    while (true) {
      auto rows_stmt = conn->prepare_cached(kRowsSql);
      if (!rows_stmt)
        return vemra::unexpected(std::move(rows_stmt).error());
      auto snippet_stmt = conn->prepare_cached(snippet_sql(match->sql));
      if (!snippet_stmt)
        return vemra::unexpected(std::move(snippet_stmt).error());
      if (ranked_alone) {
        auto ranked = ranked_matches_page(*conn, browse.caches(), *match, *name_ids, collapse_only,
                                          *version, query.offset, limit);
        if (!ranked)
          return vemra::unexpected(std::move(ranked).error());
        if (!*ranked) {
          ranked_alone = false;
          continue;
        }
        page = std::move(**ranked);
      } else {
        std::string sql;
        std::vector<SqlParam> params;
        const NameCondition name = name_condition();
        sql = page_sql(filter.condition, name.sql, match->sql, relevance) + ") ORDER BY " + order +
              " LIMIT ? OFFSET ?";
        auto add_branch = [&](bool with_name) {
          if (with_name) {
            for (const std::string& p : name.params)
              params.emplace_back(p);
          }
          params.insert(params.end(), match->params.begin(), match->params.end());
          params.insert(params.end(), filter.params.begin(), filter.params.end());
        };
        add_branch(relevance);
        add_branch(true);
        params.emplace_back(std::int64_t{limit});
        params.emplace_back(std::int64_t{query.offset});
        if (auto fresh = refresh_for_statement(*conn, browse.caches(), sql); !fresh)
          return vemra::unexpected(std::move(fresh).error());
        auto page_stmt = conn->prepare_cached(sql);
        if (!page_stmt)
          return vemra::unexpected(std::move(page_stmt).error());
        if (auto ran = run_statement(**page_stmt, params, read_page); !ran)
          return vemra::unexpected(std::move(ran).error());
      }
      if (page.empty())
        return hits;
      std::vector<std::int64_t> all_ids;
      std::vector<std::int64_t> full_text_ids;
      for (const PageHit& hit : page) {
        all_ids.push_back(hit.id);
        if (hit.full_text)
          full_text_ids.push_back(hit.id);
      }
      if (auto ran = run_statement(**rows_stmt, {json_id_array(all_ids)}, read_row); !ran)
        return vemra::unexpected(std::move(ran).error());
      if (ranked_alone && rows.size() < page.size()) {
        // A full-text row without its file: only the joined statement leaves it out.
        ranked_alone = false;
        page.clear();
        rows.clear();
        continue;
      }
      if (!full_text_ids.empty()) {
        TraceSpan snippets_span("search snippets");
        std::vector<SqlParam> values(match->params.begin(), match->params.end());
        values.emplace_back(json_id_array(full_text_ids));
        if (auto ran = run_statement(**snippet_stmt, values, read_snippet); !ran)
          return vemra::unexpected(std::move(ran).error());
      }
      break;
    }
  }

  hits.reserve(page.size());
  for (const PageHit& hit : page) {
    auto row = rows.find(hit.id);
    if (row == rows.end())
      continue; // cannot happen under the one lock
    std::string snippet;
    if (hit.full_text) {
      auto sn = snippets.find(hit.id);
      if (sn == snippets.end())
        return vemra::unexpected(AppError::database("a full-text hit has no snippet"));
      snippet = std::move(sn->second);
    }
    hits.push_back({std::move(row->second), std::move(snippet)});
  }

  if (query.collapse) {
    std::vector<FileRow> copies;
    copies.reserve(hits.size());
    for (const SearchHit& hit : hits)
      copies.push_back(hit.file);
    if (auto counted = copy_counts(browse.conn(), copies); !counted) {
      return vemra::unexpected(std::move(counted).error());
    }
    for (std::size_t i = 0; i < hits.size(); ++i)
      hits[i].file.copies = copies[i].copies;
  }
  return hits;
}

} // namespace vemra::index
