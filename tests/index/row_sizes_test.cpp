// row_bm25 against FTS5's own bm25: the same score, to the bit, for every matching row, whether it
// reads a row's size from the sizes lent to it or from FTS5, and rows the sizes do not hold.
#include "index/row_sizes.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <optional>
#include <string>
#include <vector>

#include "browse_fixture.h"
#include "index/browse_caches.h"

namespace vemra::index {
namespace {

struct Scores {
  std::int64_t id;
  double bm25;
  double row_bm25;
};

std::vector<Scores> scores(Connection& conn, const std::string& match) {
  auto stmt = conn.prepare("SELECT rowid, bm25(content_fts, 8.0, 1.0, 4.0), "
                           "row_bm25(content_fts, 8.0, 1.0, 4.0) FROM content_fts WHERE "
                           "content_fts MATCH ?1");
  EXPECT_TRUE(stmt) << stmt.error().text;
  std::vector<Scores> out;
  if (!stmt || !stmt->bind_all(match))
    return out;
  while (true) {
    auto row = stmt->step();
    EXPECT_TRUE(row) << match << ": " << row.error().text;
    if (!row || !*row)
      break;
    out.push_back({stmt->column_int64(0), stmt->column_double(1), stmt->column_double(2)});
  }
  return out;
}

TEST(RowBm25, ScoresAsBm25Does) {
  test::BrowseLibrary lib;
  const std::int64_t folder = lib.add_folder("/r");
  const std::vector<std::string> texts = {
      "the tax return of the year",
      "tax tax tax, and a long text about the weather in spring that goes on for a while",
      "year after year the same report",
      "nothing to see",
      "report on the tax office and its year",
      ""};
  for (std::size_t i = 0; i < texts.size(); ++i) {
    lib.add_file(
        folder,
        {.path = "/r/report " + std::to_string(i) + ".txt", .kind = "text", .text = texts[i]});
  }
  lib.tag_file(1, lib.add_tag("tax year"));
  BrowseCaches& caches = *lib.library().caches;
  ASSERT_TRUE(caches.row_bm25);
  RowSizes sizes;
  std::optional<LockedConnection> conn(lib.library().lock());
  ASSERT_TRUE(sizes.load(**conn));
  EXPECT_EQ(sizes.size(), texts.size());
  // Terms in one column and in several, phrases, prefixes, NOT and OR, names and tags.
  const std::vector<std::string> matches = {
      "tax",          "year",           "tax year",      "\"tax year\"", "rep*",
      "tax NOT year", "tax OR nothing", "name : report", "tags : tax"};
  for (bool lent : {false, true}) {
    caches.rank.lent = lent ? &sizes : nullptr;
    for (const std::string& match : matches) {
      const auto got = scores(**conn, match);
      EXPECT_FALSE(got.empty()) << match;
      for (const Scores& s : got) {
        EXPECT_EQ(s.bm25, s.row_bm25) << match << " row " << s.id << (lent ? " lent" : "");
      }
    }
  }
  // A row the sizes do not hold takes its size from FTS5.
  conn.reset();
  const std::int64_t added =
      lib.add_file(folder, {.path = "/r/new.txt", .kind = "text", .text = "tax tax year year tax"});
  conn.emplace(lib.library().lock());
  caches.rank.lent = &sizes;
  EXPECT_FALSE(sizes.tokens(added));
  for (const Scores& s : scores(**conn, "tax"))
    EXPECT_EQ(s.bm25, s.row_bm25) << "row " << s.id;
  caches.rank.lent = nullptr;
}

} // namespace
} // namespace vemra::index
