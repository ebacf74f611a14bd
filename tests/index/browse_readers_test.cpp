// Browse statements on the library's readers follow what the library's own connection commits.
#include <gtest/gtest.h>

#include <future>
#include <thread>
#include <vector>

#include "browse_fixture.h"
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

} // namespace
} // namespace vemra::index
