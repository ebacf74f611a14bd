// The extraction pass: what it reads, what it stores, progress, cancel, the guard against a row
// rewritten while its file was read, and the whole road from a scan to a search.
#include "index/extraction_pass.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <vector>

#include "extract/extract.h"
#include "index/folders.h"
#include "index/library_file.h"
#include "index/scanner.h"
#include "index/search.h"
#include "platform/linux_file_system.h"
#include "support/file_tree.h"

namespace vemra::index {
namespace {

using extract::Extraction;
using extract::Outcome;

// Queues rows straight into a test library, runs extract_pending over them with a fake reader, and
// reads the result back through SQL. The paths under /d are never opened: the fake gets the path
// and decides the answer, so a test controls outcome, timing and side effects of a reading. The
// fixture's cancel flag and progress list are shared by the runs of one test and are not reset
// between them. The last test leaves the fixture aside and takes real files through scan,
// extraction and search.
class ExtractionPassTest : public ::testing::Test {
protected:
  void SetUp() override { db.exec("INSERT INTO folders (id, path) VALUES (1, '/d')"); }

  // A queued row (extract NULL) with its full-text row, as a scan leaves it.
  void add_file(std::int64_t id, const std::string& state = "ok", const std::string& hash = "'h'") {
    // Size 10, time 100 and hash 'h' are what the rewrite and second-result tests rely on, so
    // change them together. The hash is pasted in as SQL: a text needs its own quotes, as in 'h',
    // and a bare NULL leaves the column empty.
    db.exec("INSERT INTO files (id, folder_id, path, name, size, kind, modified, hash, state) "
            "VALUES (" +
            std::to_string(id) + ", 1, '/d/f" + std::to_string(id) + ".txt', 'f" +
            std::to_string(id) + ".txt', 10, 'text', 100, " + hash + ", '" + state + "')");
    auto conn = db.library().lock();
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_TRUE(refresh_fts_row(*conn, id));
  }
  // The name is pasted into the SELECT, and the value comes back as text, so three pages compare
  // equal to "3". A NULL column gives an empty optional.
  std::optional<std::string> column(std::int64_t id, const std::string& name) {
    return db.text("SELECT " + name + " FROM files WHERE id = " + std::to_string(id));
  }
  // A file without text is expected to have a full-text row holding an empty string, which is not
  // the same as an empty optional.
  std::optional<std::string> fts_text(std::int64_t id) {
    return db.text("SELECT text FROM content_fts WHERE rowid = " + std::to_string(id));
  }

  // Runs the pass with `extract`, recording the progress calls.
  DbResult<std::uint32_t> run(const ExtractFn& extract, ReadAhead ahead = default_read_ahead()) {
    return extract_pending(
        db.library(), extract::kApplicationLimits, cancel,
        [this](std::uint32_t done, std::uint32_t total) { progress.emplace_back(done, total); },
        extract, ahead);
  }

  test::LibraryFile db;
  std::atomic<bool> cancel{false};
  std::vector<std::pair<std::uint32_t, std::uint32_t>> progress;
};

// Answers by file path; records which paths it was asked for. The pass asks from several threads.
struct FakeExtraction {
  // A path with no entry here is answered with the text "words" and an ok outcome, so tests that
  // don't care about the content need not fill it.
  std::map<std::string, Extraction> results;
  std::mutex mutex;
  std::vector<std::string> asked;
  Extraction operator()(const std::filesystem::path& path, extract::ExtractLimits) {
    // Held until the answer is copied out, so the list of asked paths and the lookup are both
    // covered.
    std::lock_guard lock(mutex);
    asked.push_back(path.string());
    auto it = results.find(path.string());
    return it != results.end() ? it->second : Extraction{"words", {}, Outcome::ok(), {}};
  }
  // The mutex makes this struct impossible to copy, so the returned function holds a pointer to it
  // instead. The fake must therefore outlive the pass it is given to.
  ExtractFn fn() {
    return
        [this](const std::filesystem::path& p, extract::ExtractLimits l) { return (*this)(p, l); };
  }
};

TEST_F(ExtractionPassTest, NothingQueued) {
  FakeExtraction fake;
  EXPECT_EQ(run(fake.fn()), 0u);
  // An empty queue still reports once, with a total of zero.
  EXPECT_EQ(progress, (decltype(progress){{0, 0}}));
}

TEST_F(ExtractionPassTest, StoresEveryOutcomeByItsWord) {
  struct Case {
    const char* name;
    Extraction extraction;
    const char* word;
    std::optional<std::string> title;
    std::optional<std::string> pages;
  };
  const Case cases[] = {
      {"ok", {"some text", "A title", Outcome::ok(), 3}, "ok", "A title", "3"},
      {"no text keeps title and pages",
       {"", "Scan", Outcome::no_text(), 7},
       "no_text",
       "Scan",
       "7"},
      {"encrypted", Extraction::failed(Outcome::encrypted()), "encrypted", {}, {}},
      {"too large", Extraction::failed(Outcome::too_large()), "too_large", {}, {}},
      {"corrupt drops its message",
       Extraction::failed(Outcome::corrupt("a secret reason")),
       "corrupt",
       {},
       {}},
      {"unsupported", Extraction::failed(Outcome::unsupported()), "unsupported", {}, {}},
  };
  FakeExtraction fake;
  std::int64_t id = 0;
  for (const auto& c : cases) {
    // Ids follow the order of the cases, so case 1 is /d/f1.txt; the checking loop below counts
    // the same way to find its row.
    add_file(++id);
    fake.results["/d/f" + std::to_string(id) + ".txt"] = c.extraction;
  }
  // Failed readings count as done too: six files give 6, though only one of them yields text.
  ASSERT_EQ(run(fake.fn()), 6u);
  id = 0;
  for (const auto& c : cases) {
    ++id;
    EXPECT_EQ(column(id, "extract"), c.word) << c.name;
    EXPECT_EQ(column(id, "title"), c.title) << c.name;
    EXPECT_EQ(column(id, "pages"), c.pages) << c.name;
    // Only a text makes a content row and fills the full-text row.
    const std::string text = c.extraction.text;
    // An empty text must leave no content row at all, while the full-text row checked next stays
    // in place with empty text.
    EXPECT_EQ(document_text(db.library(), id).value(),
              text.empty() ? std::nullopt : std::optional(text))
        << c.name;
    EXPECT_EQ(fts_text(id), text) << c.name;
  }
  // The message inside the corrupt outcome may hold details of the document, so no column checked
  // here may contain it.
  EXPECT_EQ(db.number("SELECT count(*) FROM files WHERE title LIKE '%secret%' OR "
                      "extract LIKE '%secret%'") +
                db.number("SELECT count(*) FROM content WHERE text LIKE '%secret%'"),
            0);
}

TEST_F(ExtractionPassTest, ProgressAfterEachFile) {
  for (int id = 1; id <= 3; ++id)
    add_file(id);
  FakeExtraction fake;
  EXPECT_EQ(run(fake.fn()), 3u);
  // Three files make four calls: one before the first store, then one for each file. The count
  // rises by one even with the default number of readers.
  EXPECT_EQ(progress, (decltype(progress){{0, 3}, {1, 3}, {2, 3}, {3, 3}}));
}

// Files 2 to 4 are unread but their state is not ok; file 5 is ok but already has a result. Only
// file 1 meets both conditions, so it alone is counted and asked for.
TEST_F(ExtractionPassTest, OnlyFilesThatAreThereAndUnread) {
  add_file(1);
  add_file(2, "missing");
  add_file(3, "not_downloaded");
  add_file(4, "unavailable");
  add_file(5);
  db.exec("UPDATE files SET extract = 'ok' WHERE id = 5");
  FakeExtraction fake;
  EXPECT_EQ(run(fake.fn()), 1u);
  EXPECT_EQ(fake.asked, (std::vector<std::string>{"/d/f1.txt"}));
}

// With one reader, each file is read only after the one before it is stored, so a cancel during a
// reading is seen right after that file is stored.
TEST_F(ExtractionPassTest, CancelWhileTheSecondOfFiveIsRead) {
  for (int id = 1; id <= 5; ++id)
    add_file(id);
  // The counter lives inside the lambda and has no lock, which holds only because this pass has a
  // single reader. The second call is the reading of file 2.
  ExtractFn cancelling = [this, calls = 0](const std::filesystem::path&,
                                           extract::ExtractLimits) mutable {
    if (++calls == 2)
      cancel.store(true);
    return Extraction{"words", {}, Outcome::ok(), {}};
  };
  // The reading that set the flag still returns its text and is stored, which gives 2 done and
  // leaves files 3 to 5 queued.
  EXPECT_EQ(run(cancelling, ReadAhead{1, kReadAheadByteCap}), 2u);
  EXPECT_EQ(db.number("SELECT count(*) FROM files WHERE extract IS NULL"), 3);
  EXPECT_EQ(column(2, "extract"), "ok");
  EXPECT_EQ(progress.back(), (std::pair<std::uint32_t, std::uint32_t>{2, 5}));
}

TEST_F(ExtractionPassTest, SecondResultChangesNothing) {
  add_file(1);
  FakeExtraction fake;
  fake.results["/d/f1.txt"] = {"first text", "First", Outcome::ok(), 1};
  ASSERT_EQ(run(fake.fn()), 1u);
  // Repeats exactly what add_file wrote, so the guard against rewritten rows has nothing to object
  // to. What must stop the second store is that the row already has a result; the call still
  // reports success.
  auto pending = PendingFile{1, "/d/f1.txt", 10, 100, "h"};
  ASSERT_TRUE(store_extraction(db.library(), pending, {"second", "Second", Outcome::ok(), 2}));
  EXPECT_EQ(column(1, "title"), "First");
  EXPECT_EQ(column(1, "pages"), "1");
  EXPECT_EQ(document_text(db.library(), 1).value(), "first text");
}

// A scan that rewrites the row while its old file is being read must not get the old text: the
// reading was of other content. The row stays queued for the next pass.
TEST_F(ExtractionPassTest, RowRewrittenDuringTheReadIsNotStored) {
  struct Case {
    const char* name;
    const char* rewrite;
  };
  // Each case changes one value that add_file wrote, so each part of the comparison is tested by
  // itself.
  const Case cases[] = {
      {"new size", "size = 11"},
      {"new modification time", "modified = 101"},
      {"new hash", "hash = 'h2'"},
      {"hash cleared", "hash = NULL"},
  };
  std::int64_t id = 0;
  for (const auto& c : cases) {
    add_file(++id);
    // The row changes inside the reading, after the pass has picked the file and before its result
    // is stored.
    ExtractFn rescanned = [&, id](const std::filesystem::path&, extract::ExtractLimits) {
      db.exec("UPDATE files SET " + std::string(c.rewrite) + " WHERE id = " + std::to_string(id));
      return Extraction{"old text", "Old", Outcome::ok(), {}};
    };
    // The file counts as done although its result is dropped.
    EXPECT_EQ(run(rescanned), 1u) << c.name;
    EXPECT_EQ(column(id, "extract"), std::nullopt) << c.name;
    EXPECT_EQ(column(id, "title"), std::nullopt) << c.name;
    EXPECT_EQ(document_text(db.library(), id).value(), std::nullopt) << c.name;
    // The row is still queued, so without this the next case's pass would read it as well and
    // return 2 instead of 1.
    db.exec("UPDATE files SET state = 'missing' WHERE id = " + std::to_string(id));
  }
}

TEST_F(ExtractionPassTest, FileWithoutHashIsStoredWhileItStaysWithout) {
  // In SQL, NULL = NULL is not true, so a plain comparison of the hashes would drop this result as
  // if the row had been rewritten.
  add_file(1, "ok", "NULL");
  FakeExtraction fake;
  EXPECT_EQ(run(fake.fn()), 1u);
  EXPECT_EQ(column(1, "extract"), "ok");
}

TEST_F(ExtractionPassTest, FailedStoreEndsThePassAndLeavesTheFileQueued) {
  add_file(1);
  add_file(2);
  add_file(3);
  // Makes the store of file 2 fail inside SQLite while the others go through. A TEMP trigger
  // belongs to one connection, so the pass must write through the one used here.
  db.exec("CREATE TEMP TRIGGER refuse BEFORE UPDATE OF extract ON files WHEN NEW.id = 2 "
          "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END");
  FakeExtraction fake;
  auto result = run(fake.fn());
  ASSERT_FALSE(result);
  EXPECT_EQ(app_error_display(result.error()),
            "The library could not be used: refused by the test");
  EXPECT_EQ(column(1, "extract"), "ok");
  EXPECT_EQ(column(2, "extract"), std::nullopt);
  EXPECT_EQ(column(3, "extract"), std::nullopt);
  // The text must not be left behind when the update of its row is refused.
  EXPECT_EQ(document_text(db.library(), 2).value(), std::nullopt);
}

TEST_F(ExtractionPassTest, DocumentTextOfAFileWithoutContent) {
  add_file(1);
  EXPECT_EQ(document_text(db.library(), 1).value(), std::nullopt);
  // No file has id 99; that gives the same empty answer as a file without text, not an error.
  EXPECT_EQ(document_text(db.library(), 99).value(), std::nullopt);
}

// The whole road: text and Markdown files on disk, a scan, the pass with the real extraction,
// and a search that finds their words.
TEST(ExtractionPassEndToEnd, ScanThenExtractThenSearch) {
  test::LibraryFile db;
  test::FileTree docs;
  struct Case {
    const char* file;
    std::string content;
    const char* word;
    std::optional<std::string> text;
  };
  // The UTF-16 texts contain zero bytes, so their lengths are given: 2 for the mark plus 10 for
  // "delta" makes 12, and 2 plus 6 makes 8. The literal of le.txt is split because the d after
  // \xFE would be read as another hex digit. In legacy.markdown a lone E9 is not valid UTF-8 and
  // must still come out as é.
  const Case cases[] = {
      {"utf8.txt", "  alpha b\xC3\xA9ta\n", "ok", "alpha b\u00E9ta"},
      {"bom.md", "\xEF\xBB\xBF# gamma notes\n", "ok", "# gamma notes"},
      {"le.txt",
       std::string("\xFF\xFE"
                   "d\0e\0l\0t\0a\0",
                   12),
       "ok", "delta"},
      {"be.txt", std::string("\xFE\xFF\0e\0p\0s", 8), "ok", "eps"},
      {"legacy.markdown", "zeta caf\xE9", "ok", "zeta caf\u00E9"},
      {"empty.txt", "", "no_text", std::nullopt},
      {"marks.md", "--- *** !!!", "no_text", std::nullopt},
      {"big.txt", std::string(300, 'x'), "too_large", std::nullopt},
  };
  for (const auto& c : cases)
    docs.write("lib/" + std::string(c.file), c.content);
  auto folder = insert_folder(db.library(), docs.path("lib"), true);
  ASSERT_TRUE(folder);
  std::atomic<bool> cancel{false};
  auto stats = scan_folder(db.library(), *folder, cancel, platform::linux_file_system());
  ASSERT_TRUE(stats) << app_error_display(stats.error());
  // The scan adds the empty and the oversized file too; they are sorted out only by the
  // extraction.
  ASSERT_EQ(stats->added, std::size(cases));

  extract::ExtractLimits limits = extract::kApplicationLimits;
  // Lies between the 300 bytes of big.txt and the other files, which are all far shorter.
  limits.max_bytes = 200;
  auto done = extract_pending_quiet(db.library(), limits, cancel, extract::extract_file);
  ASSERT_TRUE(done) << app_error_display(done.error());
  EXPECT_EQ(*done, std::size(cases));

  for (const auto& c : cases) {
    const std::string where =
        " FROM files WHERE path = '" + docs.path("lib/" + std::string(c.file)) + "'";
    EXPECT_EQ(db.text("SELECT extract" + where), c.word) << c.file;
    // Even the Markdown heading in bom.md does not become a title.
    EXPECT_EQ(db.text("SELECT title" + where), std::nullopt) << c.file;
    auto id = db.number("SELECT id" + where);
    EXPECT_EQ(document_text(db.library(), id).value(), c.text) << c.file;
  }
  // Each word occurs in one file, and each file has a different encoding, so a hit shows that the
  // decoded text reached the index.
  for (const char* term : {"alpha", "gamma", "delta", "zeta"}) {
    Query query;
    query.text = term;
    auto hits = search_documents(db.library(), query, 10);
    ASSERT_TRUE(hits) << app_error_display(hits.error());
    ASSERT_EQ(hits->size(), 1u) << term;
    EXPECT_NE(hits->front().snippet.find(term), std::string::npos) << term;
  }
  // Nothing is left queued; a second pass reads nothing.
  EXPECT_EQ(extract_pending_quiet(db.library(), limits, cancel, extract::extract_file), 0u);
}

} // namespace
} // namespace vemra::index
