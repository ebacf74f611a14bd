// Scan runs on a real library and real folders: the exact events of a run by the number of
// documents it queues, a failed scan that still reads what was queued, a run whose thread cannot
// start, and runs whose scan or reading throws.
#include "app/scan_run.h"

#include <gtest/gtest.h>

#include "app/library_app.h"

namespace vemra::app {
namespace {

using test_support::Event;
using test_support::LibraryApp;

// Starts scan runs on a temporary library and compares the complete, ordered event log with an
// expected list. Faultless runs take that list from clean_run; runs that fail spell theirs out. A
// run works on its own thread, so a test first waits for the expected number of library-changed
// events, the last of which closes the run, and only then reads the log or the database. Once an
// error is raised, each later progress event of that run repeats it.
Event progress(std::uint32_t scanning, std::uint32_t done, std::uint32_t total,
               const std::string& error = "") {
  // The text must match byte for byte, key order included. An empty error becomes JSON null; any
  // other is quoted without escaping, so it must hold no quote or backslash.
  return Event{"activity-progress",
               R"({"scanning":)" + std::to_string(scanning) + R"(,"readDone":)" +
                   std::to_string(done) + R"(,"readTotal":)" + std::to_string(total) +
                   R"(,"error":)" + (error.empty() ? "null" : "\"" + error + "\"") + "}"};
}
const Event kReload{"library-changed", "null"};

// The events of a run that meets no error and queues `queued` documents.
std::vector<Event> clean_run(std::uint32_t queued) {
  // Scanning goes up to 1 and back to 0, a reload follows the scan, and then the number of queued
  // documents appears as the total. With nothing queued that fourth event is all zeros too.
  std::vector<Event> events{progress(1, 0, 0), progress(0, 0, 0), kReload, progress(0, 0, queued)};
  for (std::uint32_t done = 1; done <= queued; ++done) {
    // The last document does not show as done equal to total; it resets both counts. For 201
    // documents, 200 of 201 is followed by 0 of 0.
    events.push_back(done < queued ? progress(0, done, queued) : progress(0, 0, 0));
    if (done % 100 == 0)
      events.push_back(kReload);
  }
  // The closing pair comes whatever the count. Together with the reload after the scan and one per
  // hundred documents, 0, 100 and 201 documents give 2, 3 and 4 reloads.
  events.push_back(progress(0, 0, 0));
  events.push_back(kReload);
  return events;
}

class ScanRuns : public testing::Test {
protected:
  // A library folder with `count` text documents.
  void make_folder(std::size_t count) {
    // Fifty files go into each subfolder, so doc0 to doc49 lie in d0. Each holds a word of its
    // own, which lets a search single it out.
    for (std::size_t i = 0; i < count; ++i)
      docs.write("d" + std::to_string(i / 50) + "/doc" + std::to_string(i) + ".txt",
                 "word" + std::to_string(i));
    // The id is fixed at 1 because the tests name the folder by it in ScanScope::one_folder(1).
    app.exec("INSERT INTO folders (id, path) VALUES (1, '" + docs.root() + "')");
  }

  LibraryApp app;
  test::FileTree docs;
};

TEST_F(ScanRuns, EventsByTheNumberOfDocumentsQueued) {
  // Nothing to read, exactly one reload interval, and two intervals with one document left over.
  for (std::uint32_t queued : {0u, 100u, 201u}) {
    SCOPED_TRACE(queued);
    // Each count gets its own library and folder, so events and files of an earlier round cannot
    // mix in.
    LibraryApp fresh;
    test::FileTree folder;
    for (std::uint32_t i = 0; i < queued; ++i)
      folder.write("doc" + std::to_string(i) + ".txt", "word" + std::to_string(i));
    fresh.exec("INSERT INTO folders (id, path) VALUES (1, '" + folder.root() + "')");

    start_scan(fresh.state(), fresh.app(), ScanScope::one_folder(1));
    const std::vector<Event> expected = clean_run(queued);
    ASSERT_TRUE(fresh.wait_for_reloads(test_support::count_of(expected, "library-changed")));
    EXPECT_EQ(fresh.log().events(), expected);
    EXPECT_EQ(fresh.rows("SELECT COUNT(*) FROM files WHERE extract = 'ok'"),
              std::vector<std::string>{std::to_string(queued)});
  }
}

TEST_F(ScanRuns, AllFoldersInOneRun) {
  make_folder(3);
  test::FileTree other;
  other.write("x.txt", "xylophone");
  app.exec("INSERT INTO folders (id, path) VALUES (2, '" + other.root() + "')");
  start_scan(app.state(), app.app(), ScanScope::all());
  ASSERT_TRUE(app.wait_for_reloads(2));
  // Three documents plus one make four in a single run: scanning is raised once, not once per
  // folder.
  EXPECT_EQ(app.log().events(), clean_run(4));
  EXPECT_EQ(app.search("xylophone"), std::vector<std::string>{other.path("x.txt")});
}

TEST_F(ScanRuns, AFailedScanStillReadsWhatWasQueued) {
  make_folder(2);
  start_scan(app.state(), app.app(), ScanScope::one_folder(1));
  ASSERT_TRUE(app.wait_for_reloads(2));
  // Queued again behind the scan's back, then a run for a folder that is not in the library.
  app.exec("UPDATE files SET extract = NULL WHERE path LIKE '%doc1.txt'");
  // Without its full-text row the document can be found again only if the second run really reads
  // it, which the search at the end relies on.
  app.exec("DELETE FROM content_fts WHERE rowid IN (SELECT id FROM files WHERE extract IS NULL)");
  // The first run has ended by now, so none of its events can land in the cleared log.
  app.log().clear();
  start_scan(app.state(), app.app(), ScanScope::one_folder(99));
  ASSERT_TRUE(app.wait_for_reloads(2));
  const std::string error =
      "Vemra could not scan the folder: The library could not be used: Query returned no rows";
  EXPECT_EQ(app.log().events(),
            (std::vector<Event>{progress(1, 0, 0), progress(1, 0, 0, error),
                                progress(0, 0, 0, error), kReload, progress(0, 0, 1, error),
                                progress(0, 0, 0, error), progress(0, 0, 0, error), kReload}));
  EXPECT_EQ(app.search("word1"), std::vector<std::string>{docs.path("d0/doc1.txt")});
}

// Before, a run whose thread could not start left `scanning` raised for ever.
TEST_F(ScanRuns, ARunWhoseThreadCannotStartEndsAtOnce) {
  make_folder(1);
  BackgroundServices refusing = system_services();
  // Only the thread start is replaced; the other services stay the real ones.
  refusing.start_thread = [](std::function<void()>) -> vemra::expected<void, std::string> {
    return vemra::unexpected(std::string("Resource temporarily unavailable (os error 11)"));
  };
  start_scan(app.state(), app.app(), ScanScope::one_folder(1), refusing);
  const std::string error = "Vemra could not scan the folder: the scan could not start (Resource "
                            "temporarily unavailable (os error 11)).";
  // No wait is needed: no thread ran and no reload is expected, so the log is complete when
  // start_scan returns.
  EXPECT_EQ(app.log().events(), (std::vector<Event>{progress(1, 0, 0), progress(1, 0, 0, error),
                                                    progress(0, 0, 0, error)}));
  // The error outlives the run in the stored status, while the scanning count is back at zero.
  EXPECT_EQ(app.invoke("activity_status", "{}"),
            R"({"ok":{"scanning":0,"readDone":0,"readTotal":0,"error":")" + error + R"("}})");
}

// Before, an exception leaving a scan thread ended the whole process.
TEST_F(ScanRuns, ARunWhoseScanOrReadingThrowsReportsItAndEnds) {
  make_folder(2);
  const std::string unexpected_scan =
      "Vemra could not scan the folder: something unexpected went wrong.";
  const std::string unexpected_read =
      "Vemra could not read the documents: something unexpected went wrong.";

  BackgroundServices scan_throws = test_support::services_with_throwing_walker();
  start_scan(app.state(), app.app(), ScanScope::one_folder(1), scan_throws);
  ASSERT_TRUE(app.wait_for_reloads(2));
  // The reading pass still follows the failed scan, but finds nothing queued, so its counts stay
  // at zero.
  EXPECT_EQ(app.log().events(),
            (std::vector<Event>{progress(1, 0, 0), progress(1, 0, 0, unexpected_scan),
                                progress(0, 0, 0, unexpected_scan), kReload,
                                progress(0, 0, 0, unexpected_scan),
                                progress(0, 0, 0, unexpected_scan), kReload}));

  app.log().clear();
  BackgroundServices read_throws = system_services();
  read_throws.extract = [](const std::filesystem::path&,
                           extract::ExtractLimits) -> extract::Extraction {
    throw std::bad_alloc();
  };
  start_scan(app.state(), app.app(), ScanScope::one_folder(1), read_throws);
  ASSERT_TRUE(app.wait_for_reloads(2));
  // The first event has no error, so a new run drops the sentence of the previous one. Reading
  // stops at the first exception, with 0 of 2 done.
  EXPECT_EQ(app.log().events(),
            (std::vector<Event>{progress(1, 0, 0), progress(0, 0, 0), kReload, progress(0, 0, 2),
                                progress(0, 0, 2, unexpected_read),
                                progress(0, 0, 0, unexpected_read), kReload}));
  // The documents stay queued for the next pass.
  EXPECT_EQ(app.rows("SELECT COUNT(*) FROM files WHERE extract IS NULL"),
            std::vector<std::string>{"2"});
}

} // namespace
} // namespace vemra::app
