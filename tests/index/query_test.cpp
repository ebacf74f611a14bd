// The text and parameters of the browse condition and the sort orders.
#include "index/query.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vemra::index {
namespace {

using Params = std::vector<SqlParam>;

// One query with the exact condition text and parameters it must give. The parameters stand in the
// order of the question marks, since they are bound by position.
struct WhereCase {
  const char* name;
  Query query;
  bool skip_kinds;
  bool skip_date;
  std::string condition;
  Params params;
};

// This helper and the three after it set a single filter and leave the rest at their defaults, so
// any further text in a condition comes from that filter.
Query with_subdir(std::string s) {
  Query q;
  q.subdir = std::move(s);
  return q;
}

Query with_date(DateFilter d, DateKind kind = DateKind::Modified) {
  Query q;
  q.date = d;
  q.date_kind = kind;
  return q;
}

Query with_text(std::string s) {
  Query q;
  q.text = std::move(s);
  return q;
}

Query with_kinds(std::vector<DocKind> kinds) {
  Query q;
  q.kinds = std::move(kinds);
  return q;
}

// Takes the length, the path and the length again. The character after the prefix must be a
// separator: with "/docs" and 5, "/docs/a.txt" passes because its sixth character is '/', while
// "/docs2/a.txt" does not.
const std::string kSubdir = "1 = 1 AND substr(path, 1, ?) = ? AND substr(path, ? + 1, 1) IN ('/')";
// A half-open range whose two parameters are the same first day; SQLite computes the end, so
// 2024-12-01 runs up to 2025-01-01 without any year arithmetic in the code. The 'utc' modifier
// reads the day as local time, so the bounds are local midnights.
const std::string kDateMonth =
    "1 = 1 AND modified >= CAST(strftime('%s', ?, 'utc') AS INTEGER) AND modified < "
    "CAST(strftime('%s', date(?, '+1 month'), 'utc') AS INTEGER)";
// A file whose created is NULL meets neither bound and is left out.
const std::string kDateYearCreated =
    "1 = 1 AND created >= CAST(strftime('%s', ?, 'utc') AS INTEGER) AND created < "
    "CAST(strftime('%s', date(?, '+1 year'), 'utc') AS INTEGER)";
// The end is the next calendar day, not 86,400 seconds later, so a day on which the clocks change
// is still covered exactly.
const std::string kDateDay =
    "1 = 1 AND modified >= CAST(strftime('%s', ?, 'utc') AS INTEGER) AND modified < "
    "CAST(strftime('%s', date(?, '+1 day'), 'utc') AS INTEGER)";

TEST(WhereClause, SingleFilters) {
  // Lengths are in characters, as substr counts them: "/d\xC3\xB6k" is five bytes but 4
  // characters. "/docs//" is trimmed to 5 and "/" to nothing. The year 987 is padded to "0987",
  // the form SQLite's date functions read. Empty text adds no condition, while white space alone
  // adds one that is false for every row.
  const std::vector<WhereCase> cases = {
      {"nothing set", Query{}, false, false, "1 = 1", {}},
      {"subdir",
       with_subdir("/docs"),
       false,
       false,
       kSubdir,
       {std::int64_t{5}, std::string("/docs"), std::int64_t{5}}},
      {"trailing separators trimmed",
       with_subdir("/docs//"),
       false,
       false,
       kSubdir,
       {std::int64_t{5}, std::string("/docs"), std::int64_t{5}}},
      {"root alone adds nothing", with_subdir("/"), false, false, "1 = 1", {}},
      {"empty subdir adds nothing", with_subdir(""), false, false, "1 = 1", {}},
      {"non-ASCII letters count once",
       with_subdir("/d\xC3\xB6k"),
       false,
       false,
       kSubdir,
       {std::int64_t{4}, std::string("/d\xC3\xB6k"), std::int64_t{4}}},
      {"kinds",
       with_kinds({DocKind::Pdf, DocKind::Word}),
       false,
       false,
       "1 = 1 AND kind IN (?, ?)",
       {std::string("pdf"), std::string("word")}},
      {"kind twice",
       with_kinds({DocKind::Rtf, DocKind::Rtf}),
       false,
       false,
       "1 = 1 AND kind IN (?, ?)",
       {std::string("rtf"), std::string("rtf")}},
      {"kinds skipped", with_kinds({DocKind::Pdf}), true, false, "1 = 1", {}},
      {"month",
       with_date({2024, 12, std::nullopt}),
       false,
       false,
       kDateMonth,
       {std::string("2024-12-01"), std::string("2024-12-01")}},
      {"day without month is the year",
       with_date({2024, std::nullopt, 5}, DateKind::Created),
       false,
       false,
       kDateYearCreated,
       {std::string("2024-01-01"), std::string("2024-01-01")}},
      {"day",
       with_date({987, 3, 7}),
       false,
       false,
       kDateDay,
       {std::string("0987-03-07"), std::string("0987-03-07")}},
      {"date skipped", with_date({2024, 1, 1}), false, true, "1 = 1", {}},
      {"white space text matches nothing", with_text("   "), false, false, "1 = 1 AND 1 = 0", {}},
      {"empty text adds nothing", with_text(""), false, false, "1 = 1", {}},
      {"text",
       with_text("tax"),
       false,
       false,
       "1 = 1 AND (id IN (SELECT rowid FROM content_fts WHERE content_fts MATCH ?) OR "
       "(files.name LIKE ? ESCAPE '\\'))",
       {std::string("\"tax\"*"), std::string("%tax%")}},
  };
  for (const auto& c : cases) {
    const WhereClause got = where_clause(c.query, c.skip_kinds, c.skip_date);
    EXPECT_EQ(got.condition, c.condition) << c.name;
    EXPECT_EQ(got.params, c.params) << c.name;
  }
}

// The filters are set in another order than they appear in the condition, which shows that the
// order is fixed by where_clause and not by the caller.
TEST(WhereClause, AllFiltersInFixedOrder) {
  Query q;
  q.kinds = {DocKind::Markdown};
  q.date = DateFilter{2023, 2, std::nullopt};
  q.folder = 7;
  q.subdir = "/a";
  // A single letter is searched as a whole word, without the trailing * that "tax" gets above; the
  // name is still matched anywhere by LIKE.
  q.text = "x";
  q.tag = 9;
  q.auto_category = "invoice";
  q.id = 11;
  // Adds a condition but no parameter. The temp table it names must exist on the connection before
  // the statement is prepared.
  q.collapse = true;
  q.sort = Sort::SizeLargest; // sort, limit and offset play no part in the condition
  q.limit = 3;
  q.offset = 4;
  const WhereClause got = where_clause(q, false, false);
  EXPECT_EQ(got.condition,
            "1 = 1 AND folder_id = ? AND substr(path, 1, ?) = ? AND substr(path, ? + 1, 1) IN "
            "('/') AND kind IN (?) AND modified >= CAST(strftime('%s', ?, 'utc') AS INTEGER) AND "
            "modified < CAST(strftime('%s', date(?, '+1 month'), 'utc') AS INTEGER) AND (id IN "
            "(SELECT rowid FROM content_fts WHERE content_fts MATCH ?) OR (files.name LIKE ? "
            "ESCAPE '\\')) AND id = ? AND id NOT IN (SELECT id FROM temp.later_copies) AND id IN "
            "(SELECT file_id FROM auto_tags WHERE category = ?) AND id IN (SELECT file_id "
            "FROM file_tags WHERE tag_id = ?)");
  // Twelve values for twelve question marks: the subfolder takes three of them, the month two and
  // the text two.
  const Params expected = {
      std::int64_t{7},           std::int64_t{2},         std::string("/a"),
      std::int64_t{2},           std::string("markdown"), std::string("2023-02-01"),
      std::string("2023-02-01"), std::string("\"x\""),    std::string("%x%"),
      std::int64_t{11},          std::string("invoice"),  std::int64_t{9}};
  EXPECT_EQ(got.params, expected);
}

// Each query has one folder, one kind and a text of two terms. Quotes, NEAR( and * in a text must
// reach SQL through the parameters alone, so the conditions come out identical.
TEST(WhereClause, TextDependsOnlyOnShape) {
  Query a = with_text("alpha beta");
  a.folder = 1;
  a.kinds = {DocKind::Pdf};
  Query b = with_text("\"NEAR(x\" y*");
  b.folder = 99;
  b.kinds = {DocKind::Excel};
  EXPECT_EQ(where_clause(a, false, false).condition, where_clause(b, false, false).condition);
}

// Sorts by name, size or date end in path, which is unique, so files with equal values keep a
// definite order. Relevance has no column to sort by here and falls back to path.
TEST(OrderBy, EachSort) {
  const std::vector<std::pair<Sort, std::string>> cases = {
      {Sort::PathAz, "path"},
      {Sort::PathZa, "path DESC"},
      {Sort::NameAz, "name COLLATE NOCASE, path"},
      {Sort::NameZa, "name COLLATE NOCASE DESC, path"},
      {Sort::SizeSmallest, "size ASC, path"},
      {Sort::SizeLargest, "size DESC, path"},
      {Sort::DateNewest, "created DESC, path"},
      {Sort::DateOldest, "created ASC, path"},
      {Sort::Relevance, "path"},
  };
  for (const auto& [sort, text] : cases) {
    EXPECT_EQ(order_by_clause(sort, "created"), text) << json_name(sort);
    // Each name must lead back to its own sort, so two sorts cannot share one.
    EXPECT_EQ(sort_from_json(json_name(sort)), sort);
  }
  EXPECT_EQ(order_by_clause(Sort::DateNewest, date_column(DateKind::Modified)),
            "modified DESC, path");
  // Names are matched with their exact case; an unknown one gives no value, not a default sort.
  EXPECT_EQ(sort_from_json("pathaz"), std::nullopt);
  EXPECT_EQ(date_kind_from_json("Created"), DateKind::Created);
}

} // namespace
} // namespace vemra::index
