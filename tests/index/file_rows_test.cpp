// The browse listing with every filter, sort order, paging and the collapse of copies, and the
// lookups by id, on a small library in a temporary folder.
#include "index/file_rows.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "browse_fixture.h"

namespace vemra::index {
namespace {

// The three hashes tell contents apart: kH1 is shared by a, b, c and gone, kH2 belongs to zero and
// kH3 to the file in /lib2, while d is added without one.
const std::string kH1(64, 'a');
const std::string kH2(64, 'b');
const std::string kH3(64, 'c');

// Seven files in two library folders; a.pdf, B.docx and c.md are three copies of one content
// (c.md the oldest, so the keeper), gone.pdf a missing fourth, zero.txt an empty file.
class Listing : public ::testing::Test {
protected:
  // Modification times all differ, so the date orders have no ties. Size 300 is shared by a, gone
  // and other, which makes the tie-break by path visible in the size orders.
  void SetUp() override {
    lib_id = lib.add_folder("/lib");
    lib2_id = lib.add_folder("/lib2");
    a = lib.add_file(lib_id, {.path = "/lib/a.pdf",
                              .size = 300,
                              .created = 1000,
                              .modified = 5000,
                              .hash = kH1,
                              .extract = "ok",
                              .title = "Annual",
                              .pages = 3,
                              .text = "annual tax return form"});
    b = lib.add_file(lib_id, {.path = "/lib/B.docx",
                              .size = 100,
                              .kind = "word",
                              .created = 2000,
                              .modified = 4000,
                              .hash = kH1});
    // No creation time is set here, which the created orders need. Its modification time, 3000, is
    // the lowest of the present kH1 files (4000 and 5000 for the others).
    c = lib.add_file(lib_id, {.path = "/lib/sub/c.md",
                              .size = 200,
                              .kind = "markdown",
                              .modified = 3000,
                              .hash = kH1,
                              .text = "notes on the garden"});
    d = lib.add_file(lib_id, {.path = "/lib/sub/deep/d.txt",
                              .size = 50,
                              .kind = "text",
                              .created = 500,
                              .modified = 6000});
    zero = lib.add_file(lib_id, {.path = "/lib/zero.txt",
                                 .size = 0,
                                 .kind = "text",
                                 .created = 1500,
                                 .modified = 1000,
                                 .hash = kH2});
    // Its time of 2000 is older than the 3000 of c, so a keeper rule that ignored the state would
    // pick this row and give different results.
    gone = lib.add_file(lib_id, {.path = "/lib/gone.pdf",
                                 .size = 300,
                                 .created = 1200,
                                 .modified = 2000,
                                 .hash = kH1,
                                 .state = "missing"});
    // Same file name and size as a, but another folder and another content: it ties with a by name
    // and by size without being a copy.
    other = lib.add_file(
        lib2_id,
        {.path = "/lib2/a.pdf", .size = 300, .created = 3000, .modified = 7000, .hash = kH3});
    // The tagged files differ in kind, so the combined filter can separate them.
    const std::int64_t urgent = lib.add_tag("urgent");
    lib.tag_file(a, urgent);
    lib.tag_file(d, urgent);
    urgent_id = urgent;
    lib.add_category(b, "invoice");
  }

  // A failed query is recorded as a failure and gives an empty list, so a case that expects no
  // paths cannot pass by way of an error. The text after << is built only when the check fails, so
  // error() is not called on a successful result.
  std::vector<std::string> paths(const Query& q) {
    auto rows = query_files(lib.library(), q);
    EXPECT_TRUE(rows) << rows.error().text;
    std::vector<std::string> out;
    if (rows) {
      for (const FileRow& r : *rows)
        out.push_back(r.path);
    }
    return out;
  }

  test::BrowseLibrary lib;
  std::int64_t lib_id = 0, lib2_id = 0, a = 0, b = 0, c = 0, d = 0, zero = 0, gone = 0, other = 0,
               urgent_id = 0;
};

// The paths are compared as a vector, so their order counts as well as their presence; the name is
// printed when a case fails.
struct ListCase {
  const char* name;
  Query query;
  std::vector<std::string> paths;
};

TEST_F(Listing, SortOrders) {
  // The date kind matters only to the two date orders, so the other cases leave it at its default.
  auto sorted = [](Sort s, DateKind k = DateKind::Modified) {
    Query q;
    q.sort = s;
    q.date_kind = k;
    return q;
  };
  // Ties go by ascending path in both directions: at size 300 the order is /lib/a.pdf,
  // /lib/gone.pdf, /lib2/a.pdf for smallest and for largest. By bytes, "B" comes before "a", and
  // "/lib/" before "/lib2/" because "/" is lower than "2". Created newest runs 3000, 2000, 1500,
  // 1200, 1000, 500 and then c, which has no time.
  const std::vector<ListCase> cases = {
      {"path a-z (bytes)",
       sorted(Sort::PathAz),
       {"/lib/B.docx", "/lib/a.pdf", "/lib/gone.pdf", "/lib/sub/c.md", "/lib/sub/deep/d.txt",
        "/lib/zero.txt", "/lib2/a.pdf"}},
      {"path z-a",
       sorted(Sort::PathZa),
       {"/lib2/a.pdf", "/lib/zero.txt", "/lib/sub/deep/d.txt", "/lib/sub/c.md", "/lib/gone.pdf",
        "/lib/a.pdf", "/lib/B.docx"}},
      {"name a-z folds ASCII case, ties by path",
       sorted(Sort::NameAz),
       {"/lib/a.pdf", "/lib2/a.pdf", "/lib/B.docx", "/lib/sub/c.md", "/lib/sub/deep/d.txt",
        "/lib/gone.pdf", "/lib/zero.txt"}},
      {"name z-a, ties still by path ascending",
       sorted(Sort::NameZa),
       {"/lib/zero.txt", "/lib/gone.pdf", "/lib/sub/deep/d.txt", "/lib/sub/c.md", "/lib/B.docx",
        "/lib/a.pdf", "/lib2/a.pdf"}},
      {"size smallest",
       sorted(Sort::SizeSmallest),
       {"/lib/zero.txt", "/lib/sub/deep/d.txt", "/lib/B.docx", "/lib/sub/c.md", "/lib/a.pdf",
        "/lib/gone.pdf", "/lib2/a.pdf"}},
      {"size largest",
       sorted(Sort::SizeLargest),
       {"/lib/a.pdf", "/lib/gone.pdf", "/lib2/a.pdf", "/lib/sub/c.md", "/lib/B.docx",
        "/lib/sub/deep/d.txt", "/lib/zero.txt"}},
      {"modified newest",
       sorted(Sort::DateNewest),
       {"/lib2/a.pdf", "/lib/sub/deep/d.txt", "/lib/a.pdf", "/lib/B.docx", "/lib/sub/c.md",
        "/lib/gone.pdf", "/lib/zero.txt"}},
      {"modified oldest",
       sorted(Sort::DateOldest),
       {"/lib/zero.txt", "/lib/gone.pdf", "/lib/sub/c.md", "/lib/B.docx", "/lib/a.pdf",
        "/lib/sub/deep/d.txt", "/lib2/a.pdf"}},
      {"created newest puts no creation time last",
       sorted(Sort::DateNewest, DateKind::Created),
       {"/lib2/a.pdf", "/lib/B.docx", "/lib/zero.txt", "/lib/gone.pdf", "/lib/a.pdf",
        "/lib/sub/deep/d.txt", "/lib/sub/c.md"}},
      {"created oldest puts no creation time first",
       sorted(Sort::DateOldest, DateKind::Created),
       {"/lib/sub/c.md", "/lib/sub/deep/d.txt", "/lib/a.pdf", "/lib/gone.pdf", "/lib/zero.txt",
        "/lib/B.docx", "/lib2/a.pdf"}},
      {"relevance lists like path a-z",
       sorted(Sort::Relevance),
       {"/lib/B.docx", "/lib/a.pdf", "/lib/gone.pdf", "/lib/sub/c.md", "/lib/sub/deep/d.txt",
        "/lib/zero.txt", "/lib2/a.pdf"}},
  };
  // Inside the loop c is the case and hides the fixture's id of the same name.
  for (const auto& c : cases)
    EXPECT_EQ(paths(c.query), c.paths) << c.name;
}

// No query here sets a sort, so the expected lists also pin the default order, which is by path
// bytes.
TEST_F(Listing, Filters) {
  Query folder;
  folder.folder = lib2_id;
  Query sub;
  sub.subdir = "/lib/sub";
  Query sub_slash;
  sub_slash.subdir = "/lib/sub//";
  // /lib is also the beginning of the text "/lib2/a.pdf", so comparing without the separator would
  // let that file in.
  Query top;
  top.subdir = "/lib";
  Query kinds;
  kinds.kinds = {DocKind::Word, DocKind::Markdown};
  Query text;
  text.text = "tax";
  Query name_only;
  name_only.text = "ocx"; // inside the token "docx": only the name condition finds it
  // There is text but no searchable term in it. The listing must then be empty, not unfiltered.
  Query nothing;
  nothing.text = " * ";
  // This c is the fixture's file id, since the loop that reuses the name starts further down.
  Query by_id;
  by_id.id = c;
  Query by_tag;
  by_tag.tag = urgent_id;
  Query by_category;
  by_category.auto_category = "invoice";
  // Filters must all hold at once: the tag leaves a.pdf and d.txt, both lie below /lib, and the
  // kind then drops a.pdf. zero.txt is text too but has no tag.
  Query combined;
  combined.subdir = "/lib";
  combined.tag = urgent_id;
  combined.kinds = {DocKind::Text};
  const std::vector<ListCase> cases = {
      {"library folder", folder, {"/lib2/a.pdf"}},
      {"subfolder and below", sub, {"/lib/sub/c.md", "/lib/sub/deep/d.txt"}},
      {"trailing separators", sub_slash, {"/lib/sub/c.md", "/lib/sub/deep/d.txt"}},
      {"a sibling with a longer name is not below",
       top,
       {"/lib/B.docx", "/lib/a.pdf", "/lib/gone.pdf", "/lib/sub/c.md", "/lib/sub/deep/d.txt",
        "/lib/zero.txt"}},
      {"kinds", kinds, {"/lib/B.docx", "/lib/sub/c.md"}},
      {"text in content", text, {"/lib/a.pdf"}},
      {"text inside a name", name_only, {"/lib/B.docx"}},
      {"text without a term", nothing, {}},
      {"id", by_id, {"/lib/sub/c.md"}},
      {"tag", by_tag, {"/lib/a.pdf", "/lib/sub/deep/d.txt"}},
      {"category", by_category, {"/lib/B.docx"}},
      {"filters together", combined, {"/lib/sub/deep/d.txt"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(paths(c.query), c.paths) << c.name;
}

TEST_F(Listing, Paging) {
  // An absent limit and a limit of 0 mean different things: the first returns all rows after the
  // offset, the second none.
  auto page = [](std::optional<std::uint32_t> limit, std::uint32_t offset) {
    Query q;
    q.limit = limit;
    q.offset = offset;
    return q;
  };
  const std::vector<ListCase> cases = {
      {"limit and offset", page(2, 1), {"/lib/a.pdf", "/lib/gone.pdf"}},
      {"limit 0", page(0, 0), {}},
      {"offset past the end", page(std::nullopt, 7), {}},
      {"no limit", page(std::nullopt, 5), {"/lib/zero.txt", "/lib2/a.pdf"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(paths(c.query), c.paths) << c.name;
}

TEST_F(Listing, CollapseKeepsTheFirstCopyAndCountsCopies) {
  Query q;
  q.collapse = true;
  auto rows = query_files(lib.library(), q);
  ASSERT_TRUE(rows) << rows.error().text;
  std::vector<std::pair<std::string, std::uint32_t>> got;
  for (const FileRow& r : *rows)
    got.emplace_back(r.path, r.copies);
  // Of the seven rows only a.pdf and B.docx drop out, as later copies of c.md. The missing row is
  // never collapsed and does not count itself, so both kH1 rows show 3 and not 4.
  const std::vector<std::pair<std::string, std::uint32_t>> expected = {
      {"/lib/gone.pdf", 3}, // missing: takes the count another row sent for its hash
      {"/lib/sub/c.md", 3}, // oldest modification of the three present copies
      {"/lib/sub/deep/d.txt", 1},
      {"/lib/zero.txt", 1},
      {"/lib2/a.pdf", 1}};
  EXPECT_EQ(got, expected);

  // Without collapse every row counts 1, copies or not.
  auto plain = query_files(lib.library(), Query{});
  ASSERT_TRUE(plain);
  for (const FileRow& r : *plain)
    EXPECT_EQ(r.copies, 1u) << r.path;

  // The keeper is chosen over the whole table: when a filter removes it, none of its copies shows.
  Query pdfs = q;
  // c.md is the keeper but not a PDF, and a.pdf is a PDF but not the keeper, so neither is listed.
  // gone.pdf stays because missing rows are outside the collapse.
  pdfs.kinds = {DocKind::Pdf};
  EXPECT_EQ(paths(pdfs), (std::vector<std::string>{"/lib/gone.pdf", "/lib2/a.pdf"}));
}

TEST_F(Listing, CopyCounts) {
  // A failed lookup is recorded and replaced by a default row, so the vectors built from it keep
  // their length and the indexes below stay valid.
  auto row = [&](std::int64_t id) {
    auto r = file_by_id(lib.library(), id);
    EXPECT_TRUE(r) << r.error().text;
    return r ? *r : FileRow{};
  };
  // The library holds three present copies of this hash, but no present row with it is in the
  // list, so the count stays at 1.
  std::vector<FileRow> only_missing = {row(gone)};
  ASSERT_TRUE(copy_counts(lib.library(), only_missing));
  EXPECT_EQ(only_missing[0].copies, 1u);

  // With a in the same list, gone takes over its count. The 3 comes from the library, since b and
  // c are not in the list. zero is an empty file and d has no hash, so both stay at 1.
  std::vector<FileRow> with_copy = {row(gone), row(a), row(zero), row(d)};
  ASSERT_TRUE(copy_counts(lib.library(), with_copy));
  EXPECT_EQ(with_copy[0].copies, 3u);
  EXPECT_EQ(with_copy[1].copies, 3u);
  EXPECT_EQ(with_copy[2].copies, 1u);
  EXPECT_EQ(with_copy[3].copies, 1u);
}

TEST_F(Listing, FileByIdReadsEveryField) {
  auto got = file_by_id(lib.library(), a);
  ASSERT_TRUE(got) << got.error().text;
  // The last value is the copy count: a lookup by id leaves it at 1 although this file has three
  // present copies, because copy_counts is a separate step.
  const FileRow expected{a,
                         "/lib/a.pdf",
                         300,
                         DocKind::Pdf,
                         1000,
                         5000,
                         kH1,
                         Availability::Ok,
                         ExtractStatus::Ok,
                         "Annual",
                         3,
                         1};
  EXPECT_EQ(*got, expected);

  // A missing file still has its row and is found by id. An extraction status that was never set
  // reads as no value, not as a failure.
  auto missing = file_by_id(lib.library(), gone);
  ASSERT_TRUE(missing) << missing.error().text;
  EXPECT_EQ(missing->state, Availability::Missing);
  EXPECT_EQ(missing->extract, std::nullopt);

  // The row itself goes away here, unlike the missing state above. Callers of file_by_id get an
  // error for that.
  lib.exec("DELETE FROM files WHERE id = " + std::to_string(b));
  auto deleted = file_by_id(lib.library(), b);
  ASSERT_FALSE(deleted);
  // A refusal, not a database error: the library is not broken because a file went away.
  EXPECT_EQ(deleted.error(), AppError::refused("That document is no longer in the library."));
  // find_file treats the same absent row as a success that holds nothing, so its callers must
  // check both the result and the value inside.
  auto none = find_file(lib.library(), b);
  ASSERT_TRUE(none) << none.error().text;
  EXPECT_EQ(*none, std::nullopt);
}

TEST_F(Listing, UnreadableColumnsFailTheListing) {
  // SQLite stores these values without complaint, so the check has to happen on reading.
  // 4294967296 is one more than the largest unsigned 32-bit number and would become 0 if simply
  // cut down.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"pages above 32 bits", "UPDATE files SET pages = 4294967296 WHERE id = "},
      {"negative pages", "UPDATE files SET pages = -1 WHERE id = "},
      {"text where a size belongs", "UPDATE files SET size = 'big' WHERE id = "},
  };
  for (const auto& [name, sql] : cases) {
    // Each case damages its own library, so one bad row cannot cause the failure expected of the
    // next.
    test::BrowseLibrary fresh;
    const std::int64_t folder = fresh.add_folder("/x");
    const std::int64_t id = fresh.add_file(folder, {.path = "/x/a.pdf"});
    fresh.exec(sql + std::to_string(id));
    // One unreadable row fails the whole listing; it is not skipped, nor replaced by a default
    // value.
    auto rows = query_files(fresh.library(), Query{});
    ASSERT_FALSE(rows) << name;
    EXPECT_EQ(rows.error().kind, AppError::Kind::Database) << name;
  }
}

TEST_F(Listing, PathsByIds) {
  // An empty list of ids is a valid request with an empty answer.
  auto none = paths_by_ids(lib.library(), {});
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());

  lib.exec("DELETE FROM files WHERE id = " + std::to_string(b));
  // b no longer has a row and is left out without an error, and a is asked for twice but comes
  // back once.
  auto got = paths_by_ids(lib.library(), {a, b, c, a});
  ASSERT_TRUE(got) << got.error().text;
  // Sorting by id keeps the check independent of the order the lookup returns. a was added before
  // c, so its id is the lower one.
  std::sort(got->begin(), got->end());
  const std::vector<std::pair<std::int64_t, std::string>> expected = {{a, "/lib/a.pdf"},
                                                                      {c, "/lib/sub/c.md"}};
  EXPECT_EQ(*got, expected);

  // A list past SQLite's limit on placeholders (250,000 here) failed with "too many SQL variables".
  std::vector<std::int64_t> many(300'000, 1'000'000);
  // The one id that has a row sits at the very end, after 299,999 repeats of an id no file has, so
  // reading only the first part of the list would find nothing.
  many.back() = c;
  auto long_list = paths_by_ids(lib.library(), many);
  ASSERT_TRUE(long_list) << long_list.error().text;
  EXPECT_EQ(*long_list, (std::vector<std::pair<std::int64_t, std::string>>{{c, "/lib/sub/c.md"}}));
}

TEST_F(Listing, EachShapeIsPreparedOnce) {
  Query first;
  first.text = "annual report";
  first.kinds = {DocKind::Pdf};
  first.folder = lib_id;
  ASSERT_TRUE(query_files(lib.library(), first));
  // Taken after the first query, so the statements that query prepared are already in the number
  // and only additional ones would change it.
  const std::size_t cached = lib.cached_statements();
  Query second;
  // The quote, bracket, minus and star must arrive as plain search text. Read as full-text
  // operators they could fail the query or change its meaning.
  second.text = "\"NEAR(x\" -y*"; // same shape: two terms
  second.kinds = {DocKind::Excel};
  second.folder = lib2_id;
  ASSERT_TRUE(query_files(lib.library(), second));
  // Terms, kind and folder all differ from the first query, so an equal count shows that the
  // values are bound to the statement and not written into its SQL.
  EXPECT_EQ(lib.cached_statements(), cached);
}

// The collapse keeps exactly the first file of each set of present, non-empty copies in the order
// of a duplicate group (modification, path length, path), judged over the whole table; checked
// against that order computed with a window over a library full of ties.
TEST(ListingCollapse, KeepsTheFirstCopyOfEveryGroup) {
  test::BrowseLibrary lib;
  const std::int64_t folder = lib.add_folder("/c");
  // The fixed seed gives the same sequence of random numbers on every run, so a failure can be
  // repeated.
  std::mt19937 rng(7);
  // "ok" is listed three times to make it three draws in five. "unavailable" counts as present in
  // the collapse; only "missing" does not.
  const std::vector<std::string> states = {"ok", "ok", "ok", "missing", "unavailable"};
  const std::vector<std::string> kinds = {"pdf", "word"};
  // One transaction around the 240 inserts avoids a separate commit for each.
  lib.exec("BEGIN");
  for (int i = 0; i < 240; ++i) {
    test::TestFile f;
    // Paths of three lengths; equal times are frequent.
    f.path =
        "/c/" + std::string(1 + rng() % 3, 'a' + static_cast<char>(rng() % 3)) + std::to_string(i);
    // Only four different times, 1000 to 1003, so many groups have to be decided by path length
    // and then by path.
    f.modified = 1000 + static_cast<std::int64_t>(rng() % 4);
    f.size = rng() % 10 == 0 ? 0 : 10;
    f.state = states[rng() % states.size()];
    f.kind = kinds[rng() % kinds.size()];
    // About one file in eight has no hash. The others share 16 values, which makes groups of
    // roughly a dozen files.
    if (rng() % 8 != 0)
      f.hash = std::string(64, "0123456789abcdef"[rng() % 16]);
    lib.add_file(folder, f);
  }
  lib.exec("COMMIT");
  // The expected ids, by the duplicate group order over the whole table.
  auto expected_for = [&](const char* kind_filter) {
    std::set<std::int64_t> out;
    // A row is expected if it lies outside the collapse (no hash, empty or missing) or ranks first
    // in its hash group. The kind condition is added outside the brackets, after the ranking, so a
    // filter cannot promote a second copy to keeper.
    const std::string sql =
        "SELECT id FROM files WHERE (hash IS NULL OR size = 0 OR state = 'missing' OR id IN "
        "(SELECT id FROM (SELECT id, ROW_NUMBER() OVER (PARTITION BY hash ORDER BY modified, "
        "length(path), path) AS rn FROM files WHERE hash IS NOT NULL AND size > 0 AND state <> "
        "'missing') WHERE rn = 1))" +
        std::string(kind_filter);
    // The lock lasts until the lambda returns. The statement is declared after it and so is
    // destroyed first, while the connection is still held.
    auto conn = lib.library().lock();
    auto stmt = conn->prepare(sql);
    EXPECT_TRUE(stmt) << stmt.error().text;
    while (stmt && *stmt->step())
      out.insert(stmt->column_int64(0));
    return out;
  };
  // Ids go into a set because only the choice of rows is compared here, not their order.
  auto kept = [&](const Query& q) {
    std::set<std::int64_t> out;
    auto rows = query_files(lib.library(), q);
    EXPECT_TRUE(rows) << rows.error().text;
    if (rows) {
      for (const FileRow& r : *rows)
        out.insert(r.id);
    }
    return out;
  };
  Query q;
  q.collapse = true;
  EXPECT_EQ(kept(q), expected_for(""));
  q.kinds = {DocKind::Word};
  EXPECT_EQ(kept(q), expected_for(" AND kind = 'word'"));

  // What the collapse keeps follows every kind of change to the files, this connection's own (a
  // rolled-back one included) and another connection's.
  q.kinds.clear();
  // The changes build on one another, and each alters something the choice of keeper depends on:
  // time, state, hash, size, path length, or which rows exist. Time 900 lies below the original
  // 1000 to 1003, and the inserted rows with time 1 are older than all others.
  const std::vector<std::string> changes = {
      "UPDATE files SET modified = 900 WHERE id IN (SELECT id FROM files ORDER BY id DESC LIMIT 9)",
      "UPDATE files SET state = 'missing' WHERE id % 7 = 0",
      "UPDATE files SET hash = NULL WHERE id % 11 = 0",
      "UPDATE files SET size = 0 WHERE id % 13 = 0",
      "UPDATE files SET path = path || 'zz' WHERE id % 5 = 0",
      "DELETE FROM files WHERE id % 17 = 0",
      "INSERT INTO files (folder_id, path, name, size, kind, modified, hash) SELECT folder_id, "
      "'/c/new' || id, 'new', 10, kind, 1, hash FROM files WHERE hash IS NOT NULL LIMIT 5",
  };
  for (const std::string& change : changes) {
    lib.exec(change);
    EXPECT_EQ(kept(q), expected_for("")) << change;
  }
  // The listing must already follow the uncommitted change, and after the rollback it must return
  // to the earlier keepers; a choice remembered from inside the transaction would then be wrong.
  lib.exec("BEGIN");
  lib.exec("UPDATE files SET modified = 1 WHERE id % 3 = 0");
  EXPECT_EQ(kept(q), expected_for("")) << "inside a transaction";
  lib.exec("ROLLBACK");
  EXPECT_EQ(kept(q), expected_for("")) << "after the rollback";
  {
    // This change bypasses the library's own connection, so nothing that watches only that
    // connection would notice it. The rollback above has ended the open transaction, which would
    // otherwise block this write.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(lib.path().c_str(), &other), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(other, "UPDATE files SET modified = 2 WHERE id % 4 = 1", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(other);
  }
  EXPECT_EQ(kept(q), expected_for("")) << "after another connection's change";
}

// The date filter selects local calendar periods, also across a change to or from summer time.
TEST(ListingDates, LocalPeriodsAcrossSummerTime) {
  // The zone must be in force before local_time builds the stamps and stay so while the queries
  // work out their periods, hence its place at the top of the test.
  test::LocalTimeZone zone(test::kBerlin);
  test::BrowseLibrary lib;
  const std::int64_t folder = lib.add_folder("/d");
  struct Stamp {
    const char* path;
    std::int64_t modified;
  };
  // 2024-03-31 has 23 hours in Berlin; 2024-10-27 has 25.
  const std::vector<Stamp> stamps = {
      {"/d/march30_late.txt", test::local_time(2024, 3, 30, 23, 59, 59)},
      {"/d/march31_early.txt", test::local_time(2024, 3, 31, 0, 30)},
      {"/d/march31_late.txt", test::local_time(2024, 3, 31, 23, 30)},
      {"/d/april1_midnight.txt", test::local_time(2024, 4, 1, 0, 0)},
      {"/d/oct27_late.txt", test::local_time(2024, 10, 27, 23, 59)},
      {"/d/nov30_late.txt", test::local_time(2024, 11, 30, 23, 59, 59)},
      {"/d/dec1_midnight.txt", test::local_time(2024, 12, 1, 0, 0)},
      {"/d/dec31_late.txt", test::local_time(2024, 12, 31, 23, 59, 59)},
      {"/d/jan1_midnight.txt", test::local_time(2025, 1, 1, 0, 0)},
  };
  // None of these files gets a creation time, which the last case relies on.
  for (const auto& s : stamps) {
    lib.add_file(folder, {.path = s.path, .kind = "text", .modified = s.modified});
  }
  lib.add_file(folder, {.path = "/d/no_created.txt", .kind = "text", .modified = 1});

  auto dated = [](DateFilter f, DateKind kind = DateKind::Modified) {
    Query q;
    q.date = f;
    q.date_kind = kind;
    return q;
  };
  auto listed = [&](const Query& q) {
    auto rows = query_files(lib.library(), q);
    EXPECT_TRUE(rows) << rows.error().text;
    std::vector<std::string> out;
    if (rows) {
      for (const FileRow& r : *rows)
        out.push_back(r.path);
    }
    return out;
  };
  // December must end at the start of January 2025, so dec1_midnight is in and jan1_midnight is
  // out. Month 13 must not roll over into that January either. In the year case the day 5 is
  // ignored, or the file of 1 January would not be listed. Filtering by creation date does not
  // fall back to the modification time.
  const std::vector<ListCase> cases = {
      {"short day", dated({2024, 3, 31}), {"/d/march31_early.txt", "/d/march31_late.txt"}},
      {"long day", dated({2024, 10, 27}), {"/d/oct27_late.txt"}},
      {"march",
       dated({2024, 3, std::nullopt}),
       {"/d/march30_late.txt", "/d/march31_early.txt", "/d/march31_late.txt"}},
      {"december up to the next year",
       dated({2024, 12, std::nullopt}),
       {"/d/dec1_midnight.txt", "/d/dec31_late.txt"}},
      {"a day without a month is the year",
       dated({2025, std::nullopt, 5}),
       {"/d/jan1_midnight.txt"}},
      {"month 13 keeps nothing", dated({2024, 13, std::nullopt}), {}},
      {"created dates: none set", dated({2024, std::nullopt, std::nullopt}, DateKind::Created), {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(listed(c.query), c.paths) << c.name;
}

} // namespace
} // namespace vemra::index
