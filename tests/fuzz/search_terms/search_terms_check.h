// What must hold for any search text, whatever its bytes: the match expression is accepted by
// FTS5 and the name condition by SQLite, with one parameter per placeholder. Shared by the fuzz
// target and the corpus replay.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>

#include "index/search_terms.h"
#include "index/sqlite.h"

namespace vemra::test {

// An in-memory table shaped like content_fts, with a few rows to match against.
inline index::Connection& search_terms_db() {
  static index::Connection conn = [] {
    auto c = index::Connection::open(":memory:");
    if (!c)
      std::abort();
    if (!c->exec("CREATE VIRTUAL TABLE content_fts USING fts5(name, text, tags, tokenize = "
                 "'unicode61_han_kana remove_diacritics 2');"
                 "CREATE TABLE files (id INTEGER PRIMARY KEY, name TEXT NOT NULL);"
                 "INSERT INTO content_fts (rowid, name, text, tags) VALUES (1, 'tax return.pdf', "
                 "'near the annual tax return', 'urgent'), (2, 'caf\xC3\xA9.md', 'or and not', "
                 "''), (3, '\xE6\x96\x87\xE6\x9B\xB8.txt', "
                 "'\xE6\x9D\xB1\xE4\xBA\xAC\xE3\x81\xA7\xE7\xB7\xA8\xE9\x9B\x86', '');"
                 "INSERT INTO files VALUES (1, 'tax return.pdf'), (2, 'caf\xC3\xA9.md');"))
      std::abort();
    return std::move(*c);
  }();
  return conn;
}

// Returns an empty string when every property holds, else what failed.
inline std::string check_search_text(std::string_view text) {
  index::Connection& conn = search_terms_db();
  // The text is a row's text too while it is searched for, so the tokenizer reads it both as a
  // document and, in the expression, as a query; the marks of a hit are made from its offsets.
  if (!conn.exec("SAVEPOINT probe"))
    return "savepoint";
  struct Rollback {
    index::Connection& conn;
    ~Rollback() { (void)conn.exec("ROLLBACK TO probe; RELEASE probe"); }
  } rollback{conn};
  {
    auto row =
        conn.prepare("INSERT INTO content_fts (rowid, name, text, tags) VALUES (9, '', ?1, '')");
    if (!row)
      return row.error().text;
    if (!row->bind_text(1, text))
      return "bind";
    if (auto done = row->run(); !done)
      return "row: " + done.error().text;
  }
  if (auto expr = index::fts_match_expr(text)) {
    auto stmt = conn.prepare("SELECT rowid, highlight(content_fts, 1, char(1), char(2)), "
                             "snippet(content_fts, -1, char(1), char(2), '\xE2\x80\xA6', 16) FROM "
                             "content_fts WHERE content_fts MATCH ?1");
    if (!stmt)
      return stmt.error().text;
    if (!stmt->bind_text(1, *expr))
      return "bind";
    while (true) {
      auto more = stmt->step();
      if (!more)
        return "match expression " + *expr + ": " + more.error().text;
      if (!*more)
        break;
    }
  }
  const index::NameCondition name = index::name_like_clause(text);
  const auto placeholders =
      static_cast<std::size_t>(std::count(name.sql.begin(), name.sql.end(), '?'));
  if (placeholders != name.params.size())
    return "placeholders and parameters differ: " + name.sql;
  auto stmt = conn.prepare("SELECT id FROM files WHERE " + name.sql);
  if (!stmt)
    return stmt.error().text;
  for (std::size_t i = 0; i < name.params.size(); ++i) {
    if (!stmt->bind_text(static_cast<int>(i) + 1, name.params[i]))
      return "bind";
  }
  while (true) {
    auto more = stmt->step();
    if (!more)
      return "name condition: " + more.error().text;
    if (!*more)
      break;
  }
  return {};
}

} // namespace vemra::test
