// The counts and trees beside the listing agree with it: every count, day, month, year and folder
// node gives exactly as many files as the listing shows once that value is chosen.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "browse_fixture.h"
#include "index/date_tree.h"
#include "index/facets.h"
#include "index/file_rows.h"
#include "index/folder_tree.h"

namespace vemra::index {
namespace {

// Fixture with one library of random files shared by the checks. SetUp fills it, listed() gives
// the size of a listing, and check() compares each count and tree node for a query with the
// listing that choosing that value would show.
class Agreement : public ::testing::Test {
protected:
  void SetUp() override {
    const std::vector<std::int64_t> folders = {lib.add_folder("/a"), lib.add_folder("/b")};
    // The empty entry puts files directly in the root, /x/y nests below /x, and /z and /Z differ
    // only in case, so folder nodes that mixed up the two would show wrong counts.
    const std::vector<std::string> subdirs = {"", "/x", "/x/y", "/z", "/Z"};
    const std::vector<std::string> kinds = {"pdf", "word", "markdown", "text"};
    const std::vector<std::string> words = {"alpha", "beta", "gamma", "delta"};
    const std::vector<std::string> categories = {"invoice", "letter"};
    for (int t = 0; t < 3; ++t)
      tags.push_back(lib.add_tag("tag" + std::to_string(t)));
    // A fixed seed, so the generator gives the same numbers in each run and a failure can be
    // repeated.
    std::mt19937 rng(99);
    // One transaction around all the rows; without it each insert would commit on its own.
    lib.exec("BEGIN");
    for (int i = 0; i < 80; ++i) {
      const std::size_t f = rng() % folders.size();
      test::TestFile file;
      // The index at the end keeps paths distinct when folder and word repeat, as in /a/x/beta7
      // and /a/x/beta12. The prefix follows the same f that picks the folder id below.
      file.path = std::string(f == 0 ? "/a" : "/b") + subdirs[rng() % subdirs.size()] + "/" +
                  words[rng() % words.size()] + std::to_string(i);
      file.kind = kinds[rng() % kinds.size()];
      // Days around the summer-time change and a new year.
      file.modified =
          test::local_time(2023 + static_cast<int>(rng() % 2), 3 + 9 * (rng() % 2),
                           25 + static_cast<int>(rng() % 7), static_cast<int>(rng() % 24));
      // About a third of the files have no created time; the others were created 0 to 39 days
      // before they were modified, which can move them into another month or year.
      if (rng() % 3 != 0)
        file.created = file.modified - 86'400 * static_cast<std::int64_t>(rng() % 40);
      // Only ten different hashes for 80 files, so many files are copies of each other and
      // collapsing has something to hide. A quarter have no hash.
      if (rng() % 4 != 0)
        file.hash = std::string(64, "0123456789"[rng() % 10]);
      file.size = rng() % 12 == 0 ? 0 : 100;
      file.state = rng() % 9 == 0 ? "missing" : "ok";
      file.text = words[rng() % words.size()] + " " + words[rng() % words.size()];
      const std::int64_t id = lib.add_file(folders[f], file);
      for (std::int64_t tag : tags) {
        // Each tag is drawn separately, so a file can carry none, one or all three.
        if (rng() % 3 == 0)
          lib.tag_file(id, tag);
      }
      if (rng() % 2 == 0)
        lib.add_category(id, categories[rng() % categories.size()]);
    }
    lib.exec("COMMIT");
  }

  std::size_t listed(const Query& q) {
    auto rows = query_files(lib.library(), q);
    // A failed query is reported here and then counts as 0, so the caller goes on to its own
    // comparison.
    EXPECT_TRUE(rows) << rows.error().text;
    return rows ? rows->size() : 0;
  }

  // Each value is checked on a copy of q in which only that one choice is replaced, so a count
  // must ignore what q itself chose in the same dimension. A failed ASSERT leaves this method
  // only; the test goes on with its next query.
  void check(const Query& q, const char* name) {
    SCOPED_TRACE(name);
    auto kinds = kind_counts(lib.library(), q);
    ASSERT_TRUE(kinds) << kinds.error().text;
    std::size_t kinds_total = 0;
    for (const auto& [kind, n] : *kinds) {
      Query v = q;
      v.kinds = {kind};
      EXPECT_EQ(listed(v), n) << json_name(kind);
      kinds_total += n;
    }
    // A file has one kind, so the counts must add up to the listing without a kind filter. This
    // catches a kind left out of the counts, which the loop above cannot see.
    Query all_kinds = q;
    all_kinds.kinds.clear();
    EXPECT_EQ(listed(all_kinds), kinds_total);

    // No total is compared for tags, since a file with two tags is counted under both.
    auto tag_counts = tag_file_counts(lib.library(), q);
    ASSERT_TRUE(tag_counts) << tag_counts.error().text;
    for (const auto& [tag, n] : *tag_counts) {
      Query v = q;
      v.tag = tag;
      EXPECT_EQ(listed(v), n) << "tag " << tag;
    }

    auto categories = category_counts(lib.library(), q);
    ASSERT_TRUE(categories) << categories.error().text;
    for (const auto& [category, n] : *categories) {
      Query v = q;
      v.auto_category = category;
      EXPECT_EQ(listed(v), n) << category;
    }

    auto years = build_date_tree(lib.library(), q);
    ASSERT_TRUE(years) << years.error().text;
    std::size_t dated = 0;
    // Goes from year to month to day, narrowing the same copy of q. Only the year counts are added
    // to the total, as months and days count the same files again.
    for (const DateYear& y : *years) {
      Query v = q;
      v.date = DateFilter{y.year, std::nullopt, std::nullopt};
      EXPECT_EQ(listed(v), y.count) << y.year;
      dated += y.count;
      for (const DateMonth& m : y.months) {
        v.date = DateFilter{y.year, m.month, std::nullopt};
        EXPECT_EQ(listed(v), m.count) << y.year << "-" << m.month;
        for (const DateDay& d : m.days) {
          v.date = DateFilter{y.year, m.month, d.day};
          EXPECT_EQ(listed(v), d.count) << y.year << "-" << m.month << "-" << d.day;
        }
      }
    }
    Query undated = q;
    undated.date.reset();
    // Each file has a modified time, so the years must cover the whole listing. Created times can
    // be absent, and such files belong to no year, so the sum may be smaller there.
    if (q.date_kind == DateKind::Modified) {
      EXPECT_EQ(listed(undated), dated);
    }

    auto roots = build_folder_tree(lib.library(), q);
    ASSERT_TRUE(roots) << roots.error().text;
    for (const FolderRoot& root : *roots) {
      Query v = q;
      v.folder = root.folder_id;
      // A subfolder in q belongs to one root and would narrow the listing of the root as a whole.
      v.subdir.reset();
      EXPECT_EQ(listed(v), root.count) << root.path;
      std::vector<const FolderNode*> pending;
      for (const FolderNode& n : root.children)
        pending.push_back(&n);
      // Walks the nodes with a stack of pointers into the tree, which stays unchanged meanwhile.
      // The root's folder id stays set in v while the subfolder changes.
      while (!pending.empty()) {
        const FolderNode* node = pending.back();
        pending.pop_back();
        v.subdir = node->path;
        EXPECT_EQ(listed(v), node->count) << node->path;
        for (const FolderNode& n : node->children)
          pending.push_back(&n);
      }
    }
  }

  // Declared first, so the zone is set before the library opens and SetUp works out local times,
  // and is restored after the library is gone.
  test::LocalTimeZone zone{test::kBerlin};
  test::BrowseLibrary lib;
  std::vector<std::int64_t> tags;
};

TEST_F(Agreement, CountsAndTreesMatchTheListing) {
  check(Query{}, "no filter");
  Query q;
  q.collapse = true;
  check(q, "collapse");
  q = {};
  q.text = "alpha";
  q.kinds = {DocKind::Pdf, DocKind::Text};
  check(q, "text and kinds");
  q = {};
  q.tag = tags[1];
  q.collapse = true;
  q.date_kind = DateKind::Created;
  check(q, "tag, collapse, created dates");
  q = {};
  q.date = DateFilter{2024, 3, std::nullopt};
  q.auto_category = "letter";
  // The id of /a, the first folder SetUp adds. The subfolder is given as a full path, not relative
  // to the folder.
  q.folder = 1;
  q.subdir = "/a/x";
  check(q, "date, category, folder and subfolder");
}

// A collapsed listing read page by page, each page after a commit that leaves the table of later
// copies behind the files, keeps exactly the files and counts of the whole listing.
TEST_F(Agreement, PagesOfACollapsedListingKeepTheSameFirstCopies) {
  // Copies that tie on their time and on their path's length, one of them missing.
  lib.exec("BEGIN");
  const std::int64_t folder = lib.add_folder("/c");
  for (const char* path : {"/c/t/bb", "/c/t/ab", "/c/t/b", "/c/u/aa", "/c/t/gone"}) {
    test::TestFile file;
    file.path = path;
    // SetUp uses only digits for its hashes, so these five files form a group of copies of their
    // own.
    file.hash = std::string(64, 'f');
    file.state = std::string_view(path).ends_with("gone") ? "missing" : "ok";
    lib.add_file(folder, file);
  }
  lib.exec("COMMIT");
  // The ids, and the copies of the rows that take part in copies (a missing or empty row takes a
  // count only from a row of its own page).
  auto ids = [](const std::vector<FileRow>& rows) {
    std::vector<std::pair<std::int64_t, std::uint32_t>> out;
    for (const FileRow& row : rows) {
      const bool counted = row.hash && row.size > 0 && row.state != Availability::Missing;
      out.emplace_back(row.id, counted ? row.copies : 0);
    }
    return out;
  };
  for (Sort sort : {Sort::NameAz, Sort::PathZa, Sort::DateNewest, Sort::SizeSmallest}) {
    SCOPED_TRACE(json_name(sort));
    // Any commit leaves the table behind the files until a statement naming it runs.
    lib.exec("UPDATE files SET size = size WHERE id = 1");
    Query q;
    q.collapse = true;
    q.sort = sort;
    q.limit = 7;
    std::vector<std::pair<std::int64_t, std::uint32_t>> paged;
    // The step must equal the limit. A short page ends the loop: 23 rows come as 7, 7, 7 and 2,
    // and 21 rows end with an empty page.
    for (;; q.offset += 7) {
      auto page = query_files(lib.library(), q);
      ASSERT_TRUE(page) << page.error().text;
      const auto got = ids(*page);
      paged.insert(paged.end(), got.begin(), got.end());
      if (got.size() < 7)
        break;
    }
    // The copy still has the offset of the last page, which would skip the first rows if it were
    // not set back.
    Query whole = q;
    whole.limit.reset();
    whole.offset = 0;
    auto all = query_files(lib.library(), whole);
    ASSERT_TRUE(all) << all.error().text;
    EXPECT_EQ(paged, ids(*all));
    // Two empty listings would also be equal; more than ten rows also proves that at least two
    // pages were joined.
    EXPECT_GT(paged.size(), 10u);
  }
}

} // namespace
} // namespace vemra::index
