// Full-text search over names, texts and tags: snippets, ranking, name-only hits, paging, copies,
// and search texts full of FTS5 syntax that must be read as plain words.
#include "index/search.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "browse_fixture.h"
#include "index/browse_statement.h"
#include "index/search_terms.h"

namespace vemra::index {
namespace {

// The hits as one statement gives them that joins, snippets and ranks every match before taking
// the page, with the query's whole filter (its text condition included) in both branches.
std::vector<SearchHit> one_statement_search(Library& library, const Query& query,
                                            std::uint32_t limit) {
  const std::string expr = *fts_match_expr(*query.text);
  const WhereClause filter = where_clause(query, false, false);
  const NameCondition name = name_like_clause(*query.text);
  const std::string order = query.sort == Sort::Relevance
                                ? std::string("nm DESC, rk")
                                : order_by_clause(query.sort, date_column(query.date_kind));
  const std::string columns = "files.id, files.path, files.size, files.kind, files.created, "
                              "files.modified, files.hash, files.state, files.extract, "
                              "files.title, files.pages";
  const std::string sql =
      "SELECT * FROM (SELECT " + columns +
      ", snippet(content_fts, -1, char(1), char(2), '\xE2\x80\xA6', 16) AS sn, "
      "bm25(content_fts, 8.0, 1.0, 4.0) AS rk, (" +
      name.sql +
      ") AS nm, files.name AS name FROM content_fts JOIN files ON files.id = content_fts.rowid "
      "WHERE content_fts MATCH ? AND " +
      filter.condition + " UNION ALL SELECT " + columns +
      ", '' AS sn, -1000.0 AS rk, 1 AS nm, files.name AS name FROM files WHERE " + name.sql +
      " AND files.id NOT IN (SELECT rowid FROM content_fts WHERE content_fts MATCH ?) AND " +
      filter.condition + ") ORDER BY " + order + " LIMIT ? OFFSET ?";
  std::vector<SqlParam> params;
  for (int branch = 0; branch < 2; ++branch) {
    params.insert(params.end(), name.params.begin(), name.params.end());
    params.emplace_back(expr);
    params.insert(params.end(), filter.params.begin(), filter.params.end());
  }
  params.emplace_back(std::int64_t{limit});
  params.emplace_back(std::int64_t{query.offset});
  std::vector<SearchHit> hits;
  auto read = [&hits](const Statement& s) -> vemra::expected<void, AppError> {
    auto row = file_row_from_sql(s, 0);
    EXPECT_TRUE(row);
    hits.push_back({*row, s.column_text(kFileColumnCount)});
    return {};
  };
  EXPECT_TRUE(run_browse_statement(library, sql, params, read));
  return hits;
}

class Search : public ::testing::Test {
protected:
  void SetUp() override {
    folder = lib.add_folder("/s");
    both = lib.add_file(folder, {.path = "/s/tax_return_2023.pdf",
                                 .modified = 100,
                                 .hash = std::string(64, '1'),
                                 .text = "Summary of the annual tax return with deductions."});
    content = lib.add_file(
        folder, {.path = "/s/letter.docx",
                 .kind = "word",
                 .modified = 200,
                 .hash = std::string(64, '1'),
                 .text = "Dear madam, we write with regard to your tax assessment for the year "
                         "that ended in spring, and we ask you to send the missing papers soon."});
    name_only = lib.add_file(folder, {.path = "/s/syntax.md",
                                      .kind = "markdown",
                                      .modified = 300,
                                      .text = "nothing relevant here"});
    tagged = lib.add_file(
        folder, {.path = "/s/notes.txt", .kind = "text", .modified = 400, .text = "groceries"});
    unrelated = lib.add_file(folder, {.path = "/s/other.pdf",
                                      .modified = 500,
                                      .hash = std::string(64, '1'),
                                      .text = "unrelated gardening"});
    lib.tag_file(tagged, lib.add_tag("tax"));
  }

  std::vector<SearchHit> search(const Query& q, std::uint32_t limit = 50) {
    auto got = search_documents(lib.library(), q, limit);
    EXPECT_TRUE(got) << (q.text ? *q.text : "") << ": " << got.error().text;
    return got ? *got : std::vector<SearchHit>{};
  }
  std::vector<SearchHit> search(const std::string& text, std::uint32_t limit = 50) {
    Query q;
    q.text = text;
    q.sort = Sort::Relevance;
    return search(q, limit);
  }
  static std::set<std::int64_t> ids(const std::vector<SearchHit>& hits) {
    std::set<std::int64_t> out;
    for (const SearchHit& h : hits)
      out.insert(h.file.id);
    return out;
  }

  test::BrowseLibrary lib;
  std::int64_t folder = 0, both = 0, content = 0, name_only = 0, tagged = 0, unrelated = 0;
};

TEST_F(Search, NamesTextsAndTagsRankedWithNameMatchesFirst) {
  const auto hits = search("tax");
  ASSERT_EQ(hits.size(), 4u);
  // Names holding every term come first; among them the name-only hit (rank -1000).
  EXPECT_EQ(hits[0].file.id, name_only);
  EXPECT_EQ(hits[0].snippet, "");
  EXPECT_EQ(hits[1].file.id, both);
  EXPECT_NE(hits[1].snippet.find("\x01tax\x02"), std::string::npos) << hits[1].snippet;
  EXPECT_EQ((std::set<std::int64_t>{hits[2].file.id, hits[3].file.id}),
            (std::set<std::int64_t>{content, tagged}));
  for (const SearchHit& h : hits) {
    EXPECT_EQ(h.file.copies, 1u);
    if (h.file.id == tagged) {
      EXPECT_EQ(h.snippet, "\x01tax\x02");
    }
    if (h.file.id == content) {
      // At most 16 tokens of the text, cut with an ellipsis.
      EXPECT_NE(h.snippet.find("\x01tax\x02"), std::string::npos) << h.snippet;
      EXPECT_NE(h.snippet.find("\xE2\x80\xA6"), std::string::npos) << h.snippet;
    }
  }
}

TEST_F(Search, TextWithoutATermTouchesNoDatabase) {
  // With the full-text table gone, any statement would fail.
  lib.exec("DROP TABLE content_fts");
  for (const char* text : {"", "   ", "*", "- --", "\"\"", "\xC2\xA9"}) {
    Query q;
    q.text = text;
    auto got = search_documents(lib.library(), q, 10);
    ASSERT_TRUE(got) << text;
    EXPECT_TRUE(got->empty()) << text;
  }
  auto unset = search_documents(lib.library(), Query{}, 10);
  ASSERT_TRUE(unset);
  EXPECT_TRUE(unset->empty());
  Query real;
  real.text = "tax";
  EXPECT_FALSE(search_documents(lib.library(), real, 10));
}

TEST_F(Search, PagingAndOtherSortOrders) {
  EXPECT_TRUE(search("tax", 0).empty());
  Query q;
  q.text = "tax";
  q.sort = Sort::DateNewest;
  const auto all = search(q);
  std::vector<std::int64_t> order;
  for (const auto& h : all)
    order.push_back(h.file.id);
  EXPECT_EQ(order, (std::vector<std::int64_t>{tagged, name_only, content, both}));

  q.sort = Sort::NameAz;
  q.offset = 1;
  const auto page = search(q, 2);
  ASSERT_EQ(page.size(), 2u);
  EXPECT_EQ(page[0].file.id, tagged); // letter, notes, syntax, tax_return
  EXPECT_EQ(page[1].file.id, name_only);

  q.offset = 4;
  EXPECT_TRUE(search(q).empty());
}

TEST_F(Search, PagesEqualTheOneStatementReading) {
  lib.add_file(folder, {.path = "/s/tax_tax.txt",
                        .kind = "text",
                        .modified = 50,
                        .text = "tax tax tax return the tax of the year"});
  lib.add_file(folder, {.path = "/s/taxonomy.pdf", .modified = 60, .text = "plants"});
  // Ties: names holding the term over unrelated texts, and equal texts that rank equally; some
  // are copies of one another, so that collapsing leaves some of the ties and name hits out.
  for (const char* path :
       {"/s/tax_c.md", "/s/tax_a.md", "/s/tax_b.md", "/s/beta.txt", "/s/alpha.txt"}) {
    const bool equal_text = std::string(path).find("tax") == std::string::npos;
    lib.add_file(folder, {.path = path,
                          .kind = "text",
                          .modified = 65,
                          .hash = std::string(64, path[7] == 'a' ? '2' : '3'),
                          .text = equal_text ? "the tax year" : "nothing"});
  }
  // Compared without the copies counts, which the one statement does not take.
  const auto without_copies = [](std::vector<SearchHit> hits) {
    for (SearchHit& h : hits)
      h.file.copies = 1;
    return hits;
  };
  auto compare_all = [&](const char* round) {
    for (const char* text :
         {"tax", "the", "tax return", "\"tax", "ta", "year the", "tax OR year"}) {
      for (Sort sort : kSorts) {
        for (const auto& [offset, limit] : {std::pair{0u, 50u}, {1u, 2u}, {3u, 1u}}) {
          for (bool with_kinds : {false, true}) {
            for (bool collapse : {false, true}) {
              Query q;
              q.text = text;
              q.sort = sort;
              q.offset = offset;
              q.collapse = collapse;
              if (with_kinds)
                q.kinds = {DocKind::Pdf, DocKind::Text};
              const auto got = without_copies(search(q, limit));
              const auto want = without_copies(one_statement_search(lib.library(), q, limit));
              EXPECT_EQ(got, want) << round << ": " << text << " " << json_name(sort) << " "
                                   << offset << " " << with_kinds << " " << collapse;
            }
          }
        }
      }
    }
  };
  lib.library().allow_readers({}); // no readers: every step reads through the connection
  compare_all("the library's connection");
  // Through readers, which rank with the rows' sizes in memory; then again after commits that
  // change rows, add one and drop another, which the sizes must follow.
  lib.library().allow_readers(lib.path());
  compare_all("readers");
  lib.add_file(folder, {.path = "/s/more.txt", .kind = "text", .text = "tax tax year"});
  lib.exec("UPDATE content SET text = 'the the the tax' WHERE file_id = " +
           std::to_string(content));
  lib.exec("DELETE FROM content_fts WHERE rowid = " + std::to_string(both));
  {
    auto conn = lib.library().lock();
    ASSERT_TRUE(refresh_fts_row(*conn, content));
  }
  compare_all("readers after commits");
}

// Names are found as LIKE finds them: ASCII letters without regard to case, every other
// character as it is, "%", "_" and "\\" literally, terms shorter than three bytes too.
TEST_F(Search, NamesAreMatchedAsLikeMatchesThem) {
  for (const char* path :
       {"/s/\xC3\x9C"
        "bersicht_TAX.pdf",
        "/s/tax%rate.txt", "/s/under_score.txt", "/s/back\\slash.txt",
        "/s/\xC3\x89T\xC3\x89 plan.txt", "/s/x.md", "/s/MiXeD CaSe Report.pdf"}) {
    lib.add_file(folder, {.path = path, .kind = "text", .modified = 70, .text = "body"});
  }
  for (const char* text : {"TAX", "%rate", "r_s", "_score", "k\\s", "\xC3\xA9t\xC3\xA9",
                           "\xC3\x89T\xC3\x89", "x", "mixed report", "ase rep", "\"d case\"",
                           "\xC3\xBC"
                           "bersicht",
                           "\xC3\x9C"
                           "BERSICHT"}) {
    for (Sort sort : {Sort::Relevance, Sort::NameAz}) {
      Query q;
      q.text = text;
      q.sort = sort;
      EXPECT_EQ(search(q), one_statement_search(lib.library(), q, 50)) << text;
    }
  }
}

// The names found follow every change to the files: renames, new and removed files, changes
// inside a transaction and another connection's commits.
TEST_F(Search, NamesFollowChangesToTheFiles) {
  auto found = [&](const char* text) {
    Query q;
    q.text = text;
    q.sort = Sort::Relevance;
    const auto got = search(q);
    EXPECT_EQ(got, one_statement_search(lib.library(), q, 50)) << text;
    return ids(got);
  };
  EXPECT_EQ(found("ynta"), std::set<std::int64_t>{name_only});
  lib.exec("UPDATE files SET name = 'renamed.md' WHERE id = " + std::to_string(name_only));
  EXPECT_TRUE(found("ynta").empty());
  EXPECT_EQ(found("enam"), std::set<std::int64_t>{name_only});
  const std::int64_t added =
      lib.add_file(folder, {.path = "/s/syntax2.md", .kind = "markdown", .modified = 1});
  EXPECT_EQ(found("ynta"), std::set<std::int64_t>{added});
  lib.exec("DELETE FROM content_fts WHERE rowid = " + std::to_string(added));
  lib.exec("DELETE FROM files WHERE id = " + std::to_string(added));
  EXPECT_TRUE(found("ynta").empty());
  lib.exec("BEGIN");
  lib.exec("UPDATE files SET name = 'syntax.md' WHERE id = " + std::to_string(name_only));
  EXPECT_EQ(found("ynta"), std::set<std::int64_t>{name_only}) << "inside a transaction";
  lib.exec("ROLLBACK");
  EXPECT_TRUE(found("ynta").empty()) << "after the rollback";
  {
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(lib.path().c_str(), &other), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(other,
                           "UPDATE files SET name = 'other syntax.md' WHERE name = 'renamed.md'",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(other);
  }
  EXPECT_EQ(found("ynta"), std::set<std::int64_t>{name_only})
      << "after another connection's change";
}

TEST_F(Search, OtherFiltersApplyToBothBranches) {
  Query q;
  q.text = "tax";
  q.kinds = {DocKind::Markdown, DocKind::Word};
  EXPECT_EQ(ids(search(q)), (std::set<std::int64_t>{name_only, content}));
  q.kinds = {DocKind::Text};
  EXPECT_EQ(ids(search(q)), (std::set<std::int64_t>{tagged}));
}

TEST_F(Search, CollapsedHitsCarryTheirCopyCounts) {
  Query q;
  q.text = "tax";
  q.collapse = true;
  // both, content and unrelated share one content; both (oldest) is the keeper.
  const auto hits = search(q);
  ASSERT_EQ(ids(hits), (std::set<std::int64_t>{both, name_only, tagged}));
  for (const SearchHit& h : hits) {
    EXPECT_EQ(h.file.copies, h.file.id == both ? 3u : 1u) << h.file.path;
  }
}

// Operators, column filters, prefixes and quotes typed by the user are searched as words.
TEST_F(Search, FtsSyntaxIsReadAsPlainWords) {
  const std::vector<std::pair<std::string, std::set<std::int64_t>>> cases = {
      {"name:letter", {}},          // not a column filter: the phrase "name letter"
      {"NEAR(tax return)", {}},     // not NEAR: the phrase "near tax"
      {"tax OR gardening", {}},     // not OR: three terms, all required
      {"-gardening", {unrelated}},  // not NOT
      {"(gardening)", {unrelated}}, // parentheses are separators
      {"garden*", {unrelated}},     // the typed prefix
      {"\"gardening\" unrelated", {unrelated}},
      {"{name text}: deductions", {}},               // not a column set
      {"deductions^", {both}},                       // "^" is a separator
      {"\"tax", {both, content, tagged, name_only}}, // unclosed phrase: the token, and names
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(ids(search(text)), expected) << text;
}

TEST_F(Search, NoSearchTextMakesTheStatementFail) {
  const std::string alphabet = "\"*-+^():{},.'\\ NEARORANDNOTtaxé\t_%";
  std::mt19937 rng(20240229);
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::uniform_int_distribution<int> length(1, 24);
  for (int i = 0; i < 100; ++i) {
    std::string text;
    for (int n = length(rng); n > 0; --n)
      text += alphabet[pick(rng)];
    Query q;
    q.text = text;
    auto got = search_documents(lib.library(), q, 10);
    ASSERT_TRUE(got) << text << ": " << got.error().text;
    auto listed = query_files(lib.library(), q);
    ASSERT_TRUE(listed) << text << ": " << listed.error().text;
    // The browse filter's text condition selects the same files as the search.
    std::set<std::int64_t> listed_ids;
    for (const FileRow& r : *listed)
      listed_ids.insert(r.id);
    EXPECT_EQ(ids(*got), listed_ids) << text;
  }
  // A NUL once ended FTS5's reading of the expression inside a quoted term.
  Query nul;
  nul.text = std::string("tax\0x", 5);
  auto with_nul = search_documents(lib.library(), nul, 10);
  EXPECT_TRUE(with_nul) << with_nul.error().text;
}

// A search reads through a reader of its own: a step that holds the library's connection (a
// count that found no free reader, a scan's batch) does not hold it up. Were it to wait for the
// lock, this test would never end.
TEST_F(Search, AnsweredWhileTheConnectionIsHeld) {
  Query q;
  q.text = "tax";
  q.sort = Sort::Relevance;
  q.collapse = true;
  const auto want = search(q);
  ASSERT_EQ(ids(want), (std::set<std::int64_t>{both, name_only, tagged}));
  std::vector<SearchHit> got;
  {
    auto held = lib.library().lock();
    std::thread searcher([&] {
      auto hits = search_documents(lib.library(), q, 50);
      if (hits)
        got = std::move(*hits);
    });
    searcher.join();
  }
  EXPECT_EQ(got, want);
}

TEST_F(Search, EachShapeIsPreparedOnce) {
  search("alpha beta");
  const std::size_t cached = lib.cached_statements();
  search("\"NEAR(x\" y*");
  search("tax return");
  EXPECT_EQ(lib.cached_statements(), cached);
}

// unicode61 read a run of Han or Kana as one token and matched a term only at a token's start,
// so a word inside a Chinese or Japanese sentence was not found and a hit marked the whole run.
TEST(SearchHanAndKana, AWordIsFoundAnywhereInASentenceAndMarkedAlone) {
  test::BrowseLibrary lib;
  const std::int64_t folder = lib.add_folder("/s");
  const std::int64_t japanese = lib.add_file(
      folder, {.path = "/s/a.txt", .kind = "text", .text = "東京で文書の編集を始めました"});
  const std::int64_t chinese = lib.add_file(
      folder, {.path = "/s/b.txt", .kind = "text", .text = "这本书是很好的教程和参考资料"});
  // Both characters of 教程, but not side by side.
  lib.add_file(folder, {.path = "/s/c.txt", .kind = "text", .text = "教学过程"});
  struct Case {
    const char* word;
    std::int64_t file;
    const char* snippet;
  };
  const Case cases[] = {
      {"東京", japanese, "\x01東京\x02で文書の編集を始めました"},
      {"編集", japanese, "東京で文書の\x01編集\x02を始めました"},
      {"始めました", japanese, "東京で文書の編集を\x01始めました\x02"},
      {"这本", chinese, "\x01这本\x02书是很好的教程和参考资料"},
      {"教程", chinese, "这本书是很好的\x01教程\x02和参考资料"},
      {"资料", chinese, "这本书是很好的教程和参考\x01资料\x02"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    Query q;
    q.text = c.word;
    q.sort = Sort::Relevance;
    auto hits = search_documents(lib.library(), q, 50);
    ASSERT_TRUE(hits) << hits.error().text;
    ASSERT_EQ(hits->size(), 1u);
    EXPECT_EQ(hits->front().file.id, c.file);
    EXPECT_EQ(hits->front().snippet, c.snippet);
  }
}

} // namespace
} // namespace vemra::index
