/*
 * Runs batches of file changes through apply_scan_batch on a library that already has one folder,
 * then reads the tables back with SQL. The tests cover what an upsert stores, keeps and clears,
 * what a state mark changes, and that a failing batch leaves no rows behind. Most changes come
 * from one builder with fixed facts, so an expected string can be spelled out in full. Batches
 * meant to succeed go through the fixture's helper, while those meant to fail call
 * apply_scan_batch directly and inspect its error.
 */
#include "index/scan_batch.h"

#include <gtest/gtest.h>

#include "index/folders.h"
#include "index/library_file.h"
#include "index/statement_log.h"

namespace vemra::index {
namespace {

using test::LibraryFile;

// Size 1234, kind Pdf, modified 100 and, by default, created 50 are fixed here, and
// NewFileGetsARowAndANameOnlyFullTextRow spells them out, so a change to one must be made in both
// places.
ScanChange upsert(std::int64_t folder, const std::string& path, std::optional<std::string> hash,
                  std::optional<std::int64_t> created = 50) {
  // Takes what follows the last slash: "/docs/Report.pdf" gives "Report.pdf". Without a slash,
  // npos + 1 wraps to 0 and the whole path is the name.
  std::string name = path.substr(path.rfind('/') + 1);
  return {ScanChange::Upsert{folder, path, name, 1234, DocKind::Pdf, created, 100, std::move(hash),
                             Availability::Ok}};
}

class ScanBatchTest : public ::testing::Test {
protected:
  void SetUp() override {
    auto id = insert_folder(db.library(), "/docs", true);
    // A fatal failure in SetUp keeps the test body from running, so no test goes on with folder
    // still 0.
    ASSERT_TRUE(id.has_value());
    folder = *id;
  }
  // The ASSERT returns from this helper only: after a failed batch the test is marked failed but
  // its remaining lines still run.
  void apply(std::vector<ScanChange> batch) {
    auto r = apply_scan_batch(db.library(), std::move(batch));
    ASSERT_TRUE(r.has_value()) << app_error_display(r.error());
  }

  // GoogleTest builds a new fixture object for each test, so each starts with its own library, and
  // the tests can count whole tables without a WHERE.
  LibraryFile db;
  std::int64_t folder = 0;
};

TEST_F(ScanBatchTest, EmptyBatchBeginsNoTransaction) {
  test::StatementLog log(db.library());
  apply({});
  EXPECT_TRUE(log.statements().empty());
}

TEST_F(ScanBatchTest, NewFileGetsARowAndANameOnlyFullTextRow) {
  std::string hash(64, 'a');
  apply({upsert(folder, "/docs/Report.pdf", hash)});
  // In SQL, || gives NULL as soon as one operand is NULL, so this match also shows that none of
  // the listed columns is NULL. The extract column is expected to be NULL and needs its own check.
  EXPECT_EQ(db.text("SELECT folder_id || '|' || name || '|' || size || '|' || kind || '|' || "
                    "created || '|' || modified || '|' || hash || '|' || state || '|' || "
                    "autotagged FROM files WHERE path = '/docs/Report.pdf'"),
            std::to_string(folder) + "|Report.pdf|1234|pdf|50|100|" + hash + "|ok|0");
  EXPECT_EQ(db.text("SELECT extract FROM files"), std::nullopt);
  EXPECT_EQ(db.text("SELECT name || '|' || text || '|' || tags FROM content_fts WHERE rowid = "
                    "(SELECT id FROM files)"),
            "Report.pdf||");
}

TEST_F(ScanBatchTest, UpsertOfAReadFileKeepsIdAndTagsAndClearsWhatWasDerived) {
  apply({upsert(folder, "/docs/a.pdf", std::string(64, 'a'))});
  std::string id = *db.text("SELECT id FROM files");
  db.exec("UPDATE files SET extract = 'ok', title = 'T', pages = 3, autotagged = 1");
  db.exec("INSERT INTO tags (name) VALUES ('tax'), ('home')");
  // Tag ids 1 and 2 rely on the tags table having been empty before the insert above.
  db.exec("INSERT INTO file_tags VALUES (" + id + ", 1), (" + id + ", 2)");
  db.exec("INSERT INTO content VALUES (" + id + ", 'old text')");
  db.exec("INSERT INTO auto_tags VALUES (" + id + ", 'invoice', 0.8)");
  db.exec("UPDATE content_fts SET text = 'old text', tags = 'tax home'");

  apply({upsert(folder, "/docs/a.pdf", std::string(64, 'b'))});
  EXPECT_EQ(*db.text("SELECT id FROM files"), id);
  EXPECT_EQ(db.number("SELECT COUNT(*) FROM file_tags WHERE file_id = " + id), 2);
  // Three dashes stand for extract, title and pages being NULL again, and the final 0 is
  // autotagged.
  EXPECT_EQ(db.text("SELECT COALESCE(extract, '-') || COALESCE(title, '-') || "
                    "COALESCE(pages, '-') || autotagged FROM files"),
            "---0");
  EXPECT_EQ(db.text("SELECT hash FROM files"), std::string(64, 'b'));
  EXPECT_EQ(db.number("SELECT COUNT(*) FROM content"), 0);
  EXPECT_EQ(db.number("SELECT COUNT(*) FROM auto_tags"), 0);
  EXPECT_EQ(db.text("SELECT text FROM content_fts WHERE rowid = " + id), "");
  // Either order of the two tag names is accepted, so the test does not depend on how they are
  // joined.
  std::string tags = *db.text("SELECT tags FROM content_fts WHERE rowid = " + id);
  EXPECT_TRUE(tags == "tax home" || tags == "home tax") << tags;
}

TEST_F(ScanBatchTest, MissingValuesClearStoredOnes) {
  apply({upsert(folder, "/docs/a.pdf", std::string(64, 'a'), 50)});
  apply({upsert(folder, "/docs/a.pdf", std::nullopt, std::nullopt)});
  EXPECT_EQ(db.text("SELECT hash FROM files"), std::nullopt);
  EXPECT_EQ(db.text("SELECT created FROM files"), std::nullopt);
}

TEST_F(ScanBatchTest, SetStateTouchesOnlyTheState) {
  apply({upsert(folder, "/docs/a.pdf", std::string(64, 'a'))});
  db.exec("UPDATE files SET extract = 'ok'");
  std::int64_t id = db.number("SELECT id FROM files");
  apply({{ScanChange::SetState{id, Availability::Missing}},
         {ScanChange::SetState{id + 100, Availability::Missing}}}); // no such row: no failure
  // The state 'missing' joined to the untouched extract 'ok'. A cleared extract would turn the
  // whole expression NULL.
  EXPECT_EQ(db.text("SELECT state || extract FROM files"), "missingok");
}

TEST_F(ScanBatchTest, UpsertMovesAPathToItsNewFolder) {
  auto other = insert_folder(db.library(), "/other", true);
  ASSERT_TRUE(other.has_value());
  apply({upsert(folder, "/docs/a.pdf", std::string(64, 'a'))});
  // Only the folder differs from the first upsert; the path is the same, even though it does not
  // lie under "/other".
  apply({upsert(*other, "/docs/a.pdf", std::string(64, 'a'))});
  EXPECT_EQ(db.number("SELECT folder_id FROM files"), *other);
}

TEST_F(ScanBatchTest, FailingChangeRollsBackTheWholeBatch) {
  // The first two changes are valid; the third names a folder id that does not exist, so the
  // foreign key refuses it after good changes have gone before.
  std::vector<ScanChange> batch = {upsert(folder, "/docs/1.pdf", std::nullopt),
                                   upsert(folder, "/docs/2.pdf", std::nullopt),
                                   upsert(folder + 99, "/docs/3.pdf", std::nullopt)};
  auto r = apply_scan_batch(db.library(), std::move(batch));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind, AppError::Kind::Database);
  EXPECT_NE(r.error().text.find("FOREIGN KEY"), std::string::npos) << r.error().text;
  EXPECT_EQ(db.number("SELECT COUNT(*) FROM files"), 0);
  EXPECT_EQ(db.number("SELECT COUNT(*) FROM content_fts"), 0);
  // The connection is usable again afterwards.
  apply({upsert(folder, "/docs/1.pdf", std::nullopt)});
  EXPECT_EQ(db.number("SELECT COUNT(*) FROM files"), 1);
}

// The full-text rows of a batch are written after its other changes; each must end as the file's
// own refresh would leave it, and the index must answer for all of them.
TEST_F(ScanBatchTest, FullBatchLeavesEveryFullTextRowAsItsOwnRefreshWould) {
  std::vector<ScanChange> first;
  for (int i = 0; i < 60; ++i)
    first.push_back(upsert(folder, "/docs/old" + std::to_string(i) + ".pdf", std::nullopt));
  apply(std::move(first));
  db.exec("INSERT INTO tags (name) VALUES ('tax'), ('home')");
  // The stored files have ids 1 to 60, so 30 of them get 'tax' and 20 get 'home'; the MATCH on the
  // tags column below expects that 20.
  db.exec("INSERT INTO file_tags SELECT id, 1 FROM files WHERE id % 2 = 0");
  db.exec("INSERT INTO file_tags SELECT id, 2 FROM files WHERE id % 3 = 0");
  // A full-text row built while these content rows were still there would carry 'old words', which
  // the count of non-empty texts below would show.
  db.exec("INSERT INTO content SELECT id, 'old words' FROM files");

  // 140 new files, the 60 stored ones again, and state marks in between.
  std::vector<ScanChange> batch;
  for (int i = 0; i < 200; ++i) {
    // Every tenth round adds a mark, for ids 1 (i = 0) to 20 (i = 190), so the batch holds 220
    // changes. Some marks come before the upsert of the same file and some after it: id 1 is
    // upserted at i = 140, id 20 at i = 159.
    if (i % 10 == 0)
      batch.push_back({ScanChange::SetState{1 + i / 10, Availability::NotDownloaded}});
    const std::string path = i < 140 ? "/docs/new" + std::to_string(i) + ".pdf"
                                     : "/docs/old" + std::to_string(i - 140) + ".pdf";
    batch.push_back(upsert(folder, path, std::string(64, 'c')));
  }
  apply(std::move(batch));

  const std::string rows = "SELECT group_concat(rowid || ':' || name || ':' || text || ':' || "
                           "tags, '|') FROM (SELECT * FROM content_fts ORDER BY rowid)";
  const auto after_batch = db.text(rows);
  EXPECT_EQ(db.number("SELECT COUNT(*) FROM content_fts"), 200);
  EXPECT_EQ(db.number("SELECT COUNT(*) FROM content_fts WHERE text <> ''"), 0);
  EXPECT_EQ(db.number("SELECT COUNT(*) FROM content_fts WHERE content_fts MATCH 'new137'"), 1);
  EXPECT_EQ(db.number("SELECT COUNT(*) FROM content_fts WHERE content_fts MATCH 'tags: home'"), 20);
  // An FTS5 command, not a row: it compares the index with the stored text and raises an error if
  // they disagree.
  db.exec("INSERT INTO content_fts (content_fts) VALUES ('integrity-check')");

  {
    // The inner block gives the connection back before db.text reads the rows again.
    auto conn = db.library().lock();
    auto refreshed = in_transaction(*conn, [&]() -> DbResult<void> {
      for (std::int64_t id = 1; id <= 200; ++id)
        if (auto r = refresh_fts_row(*conn, id); !r)
          return r;
      return {};
    });
    ASSERT_TRUE(refreshed) << refreshed.error().text;
  }
  // Refreshing each row singly must change nothing, so the dump has to equal the one taken right
  // after the batch.
  EXPECT_EQ(db.text(rows), after_batch);
}

// A failure at any step of a batch, its full-text rows included, leaves none of the batch.
TEST_F(ScanBatchTest, AFailureAtAnyStepLeavesNothingOfTheBatch) {
  apply({upsert(folder, "/docs/kept.pdf", std::nullopt)});
  const std::string before = *db.text("SELECT group_concat(path) FROM files") + "/" +
                             std::to_string(db.number("SELECT COUNT(*) FROM content_fts"));
  bool succeeded = false;
  // Each round fails one step later than the last. Once the number lies beyond the batch's final
  // step, the batch goes through and the loop ends; the limit stops a walk that never gets there.
  for (std::uint64_t step = 1; !succeeded && step < 100; ++step) {
    SCOPED_TRACE("failing step " + std::to_string(step));
    InjectedFaults::fail_step(step);
    auto r = apply_scan_batch(db.library(), {upsert(folder, "/docs/a.pdf", std::nullopt),
                                             upsert(folder, "/docs/kept.pdf", std::string(64, 'd')),
                                             upsert(folder, "/docs/b.pdf", std::nullopt)});
    succeeded = r.has_value();
    // Disarms a fault that was not reached, which would otherwise strike the queries below.
    InjectedFaults::clear();
    if (!succeeded) {
      EXPECT_EQ(*db.text("SELECT group_concat(path) FROM files") + "/" +
                    std::to_string(db.number("SELECT COUNT(*) FROM content_fts")),
                before);
      // The only row left is kept.pdf, stored without a hash, so a hash here would mean its update
      // outlived the failure.
      EXPECT_EQ(db.text("SELECT hash FROM files"), std::nullopt);
    }
  }
  EXPECT_TRUE(succeeded);
  // kept.pdf, a.pdf and b.pdf, one row each: the failed rounds added no duplicates.
  EXPECT_EQ(db.number("SELECT COUNT(*) FROM content_fts"), 3);
}

} // namespace
} // namespace vemra::index
