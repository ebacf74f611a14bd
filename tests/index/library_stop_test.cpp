// Stopping the library as the process ends: a search under way is cut, reads begun after it fail,
// a transaction runs to its end, and the file stays whole.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "browse_fixture.h"
#include "index/file_rows.h"
#include "index/library.h"
#include "index/search.h"
#include "slow_search_library.h"

namespace vemra::index {
namespace {

constexpr int kFiles = 20'000;
constexpr std::string_view kInterrupted = "interrupted";

std::int64_t count_of(Connection& conn, const std::string& sql) {
  auto stmt = conn.prepare(sql);
  EXPECT_TRUE(stmt) << stmt.error().text;
  if (!stmt || !stmt->expect_row())
    return -1;
  return stmt->column_int64(0);
}

class LibraryStop : public ::testing::Test {
protected:
  void SetUp() override {
    const std::int64_t folder = lib.add_folder("/gone");
    auto conn = lib.library().lock();
    test::add_slow_search_files(*conn, folder, kFiles);
  }

  // The library as the next start opens it: intact, with its rows.
  void expect_intact(std::int64_t size_sum) {
    auto reopened = open_library(lib.path());
    ASSERT_TRUE(reopened) << reopened.error().text;
    auto conn = (*reopened)->lock();
    auto check = conn->prepare("PRAGMA integrity_check");
    ASSERT_TRUE(check && check->expect_row());
    EXPECT_EQ(check->column_text(0), "ok");
    auto fts = conn->exec("INSERT INTO content_fts (content_fts) VALUES ('integrity-check')");
    EXPECT_TRUE(fts) << fts.error().text;
    EXPECT_EQ(count_of(*conn, "SELECT count(*) FROM files"), kFiles);
    EXPECT_EQ(count_of(*conn, "SELECT sum(size) FROM files"), size_sum);
  }

  test::BrowseLibrary lib;
};

// Before, a search ran to its end whatever happened, and the shell, which waits for its threads
// as the process ends, waited with it: minutes for a long text.
TEST_F(LibraryStop, CutsASearchUnderWay) {
  Query q;
  q.text = test::slowest_search_text();
  q.sort = Sort::Relevance;
  auto search =
      std::async(std::launch::async, [&] { return search_documents(lib.library(), q, 50); });
  // The search's scan of the names takes seconds; this only lets it begin.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  lib.library().stop();
  auto got = search.get();
  ASSERT_FALSE(got) << "the search ran to its end before the stop";
  EXPECT_EQ(got.error().text, kInterrupted);
  expect_intact(std::int64_t{100} * kFiles);
}

TEST_F(LibraryStop, ReadsAfterItFailAndATransactionRunsToItsEnd) {
  lib.library().stop();

  Query q;
  auto listed = query_files(lib.library(), q);
  ASSERT_FALSE(listed);
  EXPECT_EQ(listed.error().text, kInterrupted);
  q.text = "aaa";
  auto hits = search_documents(lib.library(), q, 50);
  ASSERT_FALSE(hits);
  EXPECT_EQ(hits.error().text, kInterrupted);
  {
    auto conn = lib.library().lock();
    auto scan = conn->prepare("SELECT count(*) FROM files WHERE name LIKE '%b%'");
    ASSERT_TRUE(scan);
    auto ran = scan->expect_row();
    ASSERT_FALSE(ran);
    EXPECT_EQ(ran.error().text, kInterrupted);

    // A change made in one transaction is made whole.
    auto changed = in_transaction(
        *conn, [&]() -> DbResult<void> { return conn->exec("UPDATE files SET size = size + 1"); });
    EXPECT_TRUE(changed) << changed.error().text;
  }
  expect_intact(std::int64_t{101} * kFiles);
}

} // namespace
} // namespace vemra::index
