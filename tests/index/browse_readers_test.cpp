// Browse statements on the library's readers follow what the library's own connection commits.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <thread>
#include <vector>

#include "browse_fixture.h"
#include "index/browse_caches.h"
#include "index/file_rows.h"

namespace vemra::index {
namespace {

std::vector<std::string> paths(const vemra::expected<std::vector<FileRow>, AppError>& rows) {
  std::vector<std::string> out;
  if (rows) {
    for (const FileRow& row : *rows)
      out.push_back(row.path);
  }
  return out;
}

TEST(BrowseReaders, ReadersFollowWhatTheLibraryCommits) {
  test::BrowseLibrary lib;
  const std::int64_t folder = lib.add_folder("/d");
  const std::int64_t a = lib.add_file(folder, {.path = "/d/a.pdf", .hash = "h1"});
  lib.add_file(folder, {.path = "/d/b.pdf", .modified = 1'600'000'000, .hash = "h1"});
  Query q;
  q.collapse = true;
  // Several at once, so that more than one reader is opened and each keeps its copies table.
  for (int round = 0; round < 2; ++round) {
    std::vector<std::thread> views;
    std::vector<std::vector<std::string>> seen(Library::kMaxReaders + 1);
    for (auto& s : seen)
      views.emplace_back([&] { s = paths(query_files(lib.library(), q)); });
    for (auto& v : views)
      v.join();
    const std::vector<std::string> expected =
        round == 0 ? std::vector<std::string>{"/d/b.pdf"}
                   : std::vector<std::string>{"/d/a.pdf", "/d/b.pdf"};
    for (const auto& s : seen)
      EXPECT_EQ(s, expected) << "round " << round;
    // No longer a copy: both are listed from now on, on every reader.
    lib.exec("UPDATE files SET hash = 'h2' WHERE id = " + std::to_string(a));
  }

  // A file added after the readers were opened is listed by them.
  lib.add_file(folder, {.path = "/d/c.pdf", .modified = 1'500'000'000});
  EXPECT_EQ(paths(query_files(lib.library(), q)),
            (std::vector<std::string>{"/d/a.pdf", "/d/b.pdf", "/d/c.pdf"}));
}

// A step of another thread that holds the library's connection, here in the middle of a
// transaction, neither holds up a browse step nor shows it what is not committed.
TEST(BrowseReaders, AnotherThreadsStepDoesNotHoldUpTheListing) {
  test::BrowseLibrary lib;
  const std::int64_t folder = lib.add_folder("/d");
  lib.add_file(folder, {.path = "/d/a.pdf"});
  std::promise<void> holding, release;
  std::thread writer([&] {
    auto conn = lib.library().lock();
    const bool began = static_cast<bool>(conn->exec("BEGIN; DELETE FROM files;"));
    holding.set_value();
    release.get_future().wait();
    EXPECT_TRUE(began);
    (void)conn->exec("ROLLBACK");
  });
  holding.get_future().wait();
  // Before, this waited for the writer's lock; the writer waits for it in turn.
  const std::vector<std::string> seen = paths(query_files(lib.library(), Query{}));
  release.set_value();
  writer.join();
  EXPECT_EQ(seen, std::vector<std::string>{"/d/a.pdf"});
}

// The warm-up builds the first reader's name index and every reader's copies table once the
// commits pause, and again after the next pause; a run of commits is waited out.
TEST(BrowseReaders, WarmingBuildsTheCachesOnceTheCommitsPause) {
  test::BrowseLibrary lib;
  const std::int64_t folder = lib.add_folder("/d");
  lib.add_file(folder, {.path = "/d/a.pdf"});
  auto built_at = [&]() -> std::optional<std::uint64_t> {
    auto lease = lib.library().first_reader();
    if (!lease)
      return std::nullopt;
    return lease->caches().names_built_generation
               ? std::optional<std::uint64_t>(lease->caches().names_built_data_version)
               : std::nullopt;
  };
  lib.library().warm_readers(); // the first call, at start: at once
  const auto first = built_at();
  ASSERT_TRUE(first.has_value());

  const std::int64_t b = lib.add_file(folder, {.path = "/d/b.pdf"});
  lib.library().warm_readers(); // a commit since the last look: the run may go on
  EXPECT_EQ(built_at(), first);
  lib.library().warm_readers();
  const auto second = built_at();
  ASSERT_TRUE(second.has_value());
  EXPECT_NE(second, first);

  // The index built ahead is the one a search uses, and it holds the new file.
  auto lease = lib.library().first_reader();
  ASSERT_TRUE(lease.has_value());
  auto index = current_name_index(lease->conn(), lease->caches());
  ASSERT_TRUE(index && *index);
  const std::vector<std::string> texts{"b.pdf"};
  EXPECT_EQ((*index)->containing_all(texts), std::vector<std::int64_t>{b});
  EXPECT_EQ(lease->caches().names_built_data_version, *second);
}

// A step that asks for the first reader while another holds it gets that reader once it comes
// back, not another one without its name index; a step that finds every other reader busy gets
// one as it comes back, not the library's connection.
TEST(BrowseReaders, BusyReadersAreWaitedFor) {
  test::BrowseLibrary lib;
  const std::int64_t folder = lib.add_folder("/d");
  lib.add_file(folder, {.path = "/d/a.pdf"});
  {
    auto held = lib.library().first_reader();
    ASSERT_TRUE(held.has_value());
    const Connection* kept = &held->conn();
    std::promise<void> asking;
    auto second = std::async(std::launch::async, [&] {
      asking.set_value();
      auto lease = lib.library().first_reader();
      return lease ? &lease->conn() : nullptr;
    });
    asking.get_future().wait();
    std::this_thread::sleep_for(std::chrono::milliseconds(20)); // lets it reach the wait
    held.reset();
    EXPECT_EQ(second.get(), kept);
  }
  {
    // Steps for the counts leave the last reader to the page: a count waits while it is the only
    // one left, and a page's step takes it at once.
    std::vector<ReaderLease> all;
    for (std::size_t i = 0; i + 1 < Library::kMaxReaders; ++i) {
      auto lease = lib.library().reader();
      ASSERT_TRUE(lease.has_value());
      all.push_back(std::move(*lease));
    }
    const auto ask = [&](ReaderUse use, std::promise<void>& asking) {
      return std::async(std::launch::async, [&, use] {
        asking.set_value();
        auto lease = lib.library().reader(use);
        return lease ? &lease->conn() : nullptr;
      });
    };
    std::promise<void> count_asking;
    auto count = ask(ReaderUse::Counts, count_asking);
    count_asking.get_future().wait();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(count.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    auto page = lib.library().reader(ReaderUse::Page);
    ASSERT_TRUE(page.has_value());
    all.push_back(std::move(*page));

    // Every reader busy: a page's step waits for the one that comes back, and the count waits on.
    const Connection* back = &all.back().conn();
    std::promise<void> page_asking;
    auto another = ask(ReaderUse::Page, page_asking);
    page_asking.get_future().wait();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    all.pop_back();
    EXPECT_EQ(another.get(), back);
    EXPECT_EQ(count.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    // Two back, and the count takes one of them.
    const Connection* first_back = &all.back().conn();
    all.pop_back();
    const Connection* second_back = &all.back().conn();
    all.pop_back();
    const Connection* counted = count.get();
    EXPECT_TRUE(counted == first_back || counted == second_back);
  }
}

// A step for the counts waits for the page step under way on another thread, and goes on once it
// ends or after kCountsYield; a page's own steps do not wait.
TEST(BrowseReaders, CountsWaitForThePageUnderWay) {
  test::BrowseLibrary lib;
  const std::int64_t folder = lib.add_folder("/d");
  lib.add_file(folder, {.path = "/d/a.pdf"});
  using Clock = std::chrono::steady_clock;
  {
    std::optional<Library::PageStep> page(std::in_place, lib.library());
    EXPECT_TRUE(lib.library().reader(ReaderUse::Page).has_value());
    std::promise<void> asking;
    auto count = std::async(std::launch::async, [&] {
      asking.set_value();
      return lib.library().reader().has_value();
    });
    asking.get_future().wait();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(count.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    page.reset();
    EXPECT_TRUE(count.get());
  }
  {
    // A page that takes long holds the counts back for kCountsYield only; the page's own thread
    // is never held back by it.
    const Library::PageStep page(lib.library());
    EXPECT_TRUE(lib.library().reader().has_value());
    auto waited = std::async(std::launch::async, [&] {
      const auto start = Clock::now();
      const bool lent = lib.library().reader().has_value();
      return lent ? Clock::now() - start : Clock::duration::zero();
    });
    EXPECT_GE(waited.get(), Library::kCountsYield);
  }
}

} // namespace
} // namespace vemra::index
