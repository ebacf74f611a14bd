#include "index/walk_ahead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "index/hash.h"
#include "platform/file_attributes.h"
#include "platform/linux_file_system.h"
#include "support/file_tree.h"

namespace vemra::index {
namespace {

// A walk of made-up entries: every seventh is a directory, every eleventh a walk error, every
// thirteenth a file of no known kind, the rest documents. `long_every` gives some entries paths
// of a few hundred bytes and one of 40,000, more than a block's path buffer holds.
struct Made {
  std::size_t count = 0;
  std::size_t throw_at = static_cast<std::size_t>(-1);

  std::string path(std::size_t at) const {
    std::string out = "/lib/d" + std::to_string(at / 100) + "/";
    if (at % 5 == 0)
      out += std::string(300, 'x');
    if (at == 1234)
      out += std::string(40000, 'y');
    out += "f" + std::to_string(at);
    out += at % 13 == 0 ? ".bin" : ".pdf";
    return out;
  }
  platform::EntryType type(std::size_t at) const {
    return at % 7 == 0 ? platform::EntryType::Directory : platform::EntryType::File;
  }
  bool failed(std::size_t at) const { return at % 11 == 0; }
};

class MadeWalk final : public platform::DirWalk {
public:
  explicit MadeWalk(const Made& made) : made_(made) {}
  bool next(platform::WalkEntry& entry) override {
    if (at_ == made_.throw_at)
      throw std::bad_alloc();
    if (at_ == made_.count)
      return false;
    entry.path = made_.path(at_);
    entry.type = made_.type(at_);
    entry.error =
        made_.failed(at_) ? std::make_error_code(std::errc::permission_denied) : std::error_code();
    entry.parent_fd = -1;
    ++at_;
    return true;
  }

private:
  const Made& made_;
  std::size_t at_ = 0;
};

// Metadata made from the path alone, so that reads from either thread agree; paths ending in
// "7.pdf" cannot be read, and reading `throw_for` runs out of memory.
class MadeMetadata final : public platform::FileMetadataReader {
public:
  vemra::expected<platform::FileMetadata, std::error_code>
  read(const std::string& path, platform::FollowLinks) const override {
    if (path == throw_for)
      throw std::bad_alloc();
    if (path.ends_with("7.pdf"))
      return vemra::unexpected(std::make_error_code(std::errc::no_such_file_or_directory));
    platform::FileMetadata meta;
    meta.type = platform::EntryType::File;
    meta.size = path.size();
    meta.modified = static_cast<std::int64_t>(std::hash<std::string>{}(path) % 1000000);
    return meta;
  }

  std::string throw_for;
};

// Every entry in the walk's order, with what sorting and the metadata reader make of it.
void expect_entry(const Made& made, std::size_t at, const WalkedEntry& got,
                  const MadeMetadata& metadata) {
  const std::string path = made.path(at);
  ASSERT_EQ(got.path, path) << "entry " << at;
  Examined::What what = Examined::What::Document;
  if (made.failed(at))
    what = Examined::What::WalkError;
  else if (made.type(at) != platform::EntryType::File || at % 13 == 0)
    what = Examined::What::Skip;
  ASSERT_EQ(got.examined.what, what) << "entry " << at;
  if (what != Examined::What::Document)
    return;
  EXPECT_EQ(got.examined.kind, DocKind::Pdf);
  auto meta = metadata.read(path, platform::FollowLinks::No);
  ASSERT_EQ(got.examined.meta.has_value(), meta.has_value()) << "entry " << at;
  if (meta) {
    EXPECT_EQ(got.examined.meta->size, meta->size) << "entry " << at;
    EXPECT_EQ(got.examined.meta->modified, meta->modified) << "entry " << at;
  } else {
    EXPECT_EQ(got.examined.meta.error(), meta.error()) << "entry " << at;
  }
}

class WalkAheadTest : public ::testing::Test {
protected:
  platform::FileSystem fs() const { return {walker, metadata, attributes}; }

  platform::LinuxDirWalker walker; // not used: the walks here are made up
  MadeMetadata metadata;
  platform::InjectedFileAttributes attributes;
};

// The entries come whole and in order, whether the scan takes them at once, only after its rows
// are in (the walk fills what it may meanwhile), or with pauses as a scan that hashes; more of
// them than the walk can hold, so its blocks are reused, some with paths too long for a block.
TEST_F(WalkAheadTest, GivesEveryEntryInOrderWithItsMetadata) {
  struct Case {
    const char* name;
    std::chrono::milliseconds load;
    std::size_t pause_every;
  };
  const Case cases[] = {{"taken at once", std::chrono::milliseconds(0), 0},
                        {"rows loading", std::chrono::milliseconds(30), 0},
                        {"hashing", std::chrono::milliseconds(0), 500}};
  Made made;
  made.count = 20000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MadeWalk walk(made);
    const platform::FileSystem services = fs();
    WalkAhead ahead(walk, services);
    ASSERT_TRUE(ahead.start());
    std::this_thread::sleep_for(c.load);
    ahead.rows_loaded();
    std::size_t at = 0;
    while (const WalkedEntry* got = ahead.next()) {
      ASSERT_LT(at, made.count);
      expect_entry(made, at, *got, metadata);
      if (c.pause_every != 0 && at % c.pause_every == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      ++at;
    }
    EXPECT_EQ(at, made.count);
    EXPECT_EQ(ahead.next(), nullptr);
  }
}

// A walk or a metadata read that runs out of memory ends the entries where it happened: the
// entries before come, then the exception, as if the scan had walked by itself.
TEST_F(WalkAheadTest, FailureComesAtTheEntryWhereItHappened) {
  for (bool in_the_read : {false, true}) {
    SCOPED_TRACE(in_the_read);
    Made made;
    made.count = 5000;
    metadata.throw_for = in_the_read ? made.path(3001) : std::string();
    if (!in_the_read)
      made.throw_at = 3001;
    MadeWalk walk(made);
    const platform::FileSystem services = fs();
    WalkAhead ahead(walk, services);
    ASSERT_TRUE(ahead.start());
    ahead.rows_loaded();
    std::size_t at = 0;
    EXPECT_THROW(
        {
          while (const WalkedEntry* got = ahead.next()) {
            expect_entry(made, at, *got, metadata);
            ++at;
          }
        },
        std::bad_alloc);
    EXPECT_EQ(at, 3001u);
  }
}

// A scan that stops early (a failed write, the cancel flag) leaves the walk waiting for room;
// ending it stops the walk.
TEST_F(WalkAheadTest, EndsWhileTheWalkWaitsForRoom) {
  Made made;
  made.count = 100000;
  for (bool loaded : {false, true}) {
    SCOPED_TRACE(loaded);
    MadeWalk walk(made);
    const platform::FileSystem services = fs();
    WalkAhead ahead(walk, services);
    ASSERT_TRUE(ahead.start());
    if (loaded)
      ahead.rows_loaded();
    for (int i = 0; i < 3; ++i)
      ASSERT_NE(ahead.next(), nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// Wants every document but every third, and counts how often it is asked.
class EveryThird final : public HashPlan {
public:
  bool wants_hash(const WalkedEntry& entry) const override {
    asked.fetch_add(1);
    return entry.examined.what == Examined::What::Document && !entry.path.ends_with("0.txt") &&
           !entry.path.ends_with("3.txt") && !entry.path.ends_with("6.txt");
  }
  mutable std::atomic<int> asked{0};
};

// A scan that is behind has files hashed for it by the walk: each comes with the digest of its
// own file, whether the walk hashed it or not, also a file that is gone by the time it is read.
// The scan asks for every document's digest, also for those the plan leaves to it.
TEST(WalkAheadHashing, EveryFileGetsItsOwnDigestWhoeverReadsIt) {
  test::FileTree tree;
  tree.mkdir("walked");
  for (int i = 0; i < 1500; ++i)
    tree.write("walked/d" + std::to_string(i % 6) + "/f" + std::to_string(i) + ".txt",
               std::string(i % 50 == 0 ? 200000 : 10 + i % 300, static_cast<char>('a' + i % 26)));
  platform::LinuxDirWalker walker;
  platform::LinuxFileMetadata metadata;
  platform::InjectedFileAttributes attributes;
  const platform::FileSystem services{walker, metadata, attributes};
  auto walk = walker.walk(tree.path("walked"));
  WalkAhead ahead(*walk, services);
  ASSERT_TRUE(ahead.start());
  EveryThird plan;
  ahead.rows_loaded(&plan);
  HashBuffer buffer;
  std::size_t documents = 0;
  const std::string gone = tree.path("walked/d1/f1201.txt");
  std::string path;
  while (const WalkedEntry* got = ahead.next()) {
    if (got->examined.what != Examined::What::Document)
      continue;
    path.assign(got->path);
    // Slow at first, so that the walk gets ahead; a file removed once the walk may have read it.
    if (documents < 300)
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    if (documents == 1000)
      std::filesystem::remove(gone);
    auto digest = ahead.hash_taken(path, buffer.bytes());
    auto own = hash_file(path);
    if (path == gone && !own) {
      // Read by the scan after the removal, or by the walk before it.
      EXPECT_TRUE(!digest || digest->size() == 64);
    } else {
      ASSERT_TRUE(own.has_value()) << path;
      ASSERT_TRUE(digest.has_value()) << path;
      EXPECT_EQ(*digest, *own) << path;
    }
    ++documents;
  }
  EXPECT_EQ(documents, 1500u);
  EXPECT_GT(plan.asked.load(), 0);
}

} // namespace
} // namespace vemra::index
