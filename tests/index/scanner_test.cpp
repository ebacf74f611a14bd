#include "index/scanner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <thread>

#include "index/b3sum.h"
#include "index/folders.h"
#include "index/library_file.h"
#include "index/statement_log.h"
#include "platform/linux_file_system.h"
#include "support/enforced_permissions.h"
#include "support/file_tree.h"

namespace vemra::index {
namespace {

using platform::InjectedFileAttributes;
using test::FileTree;
using test::LibraryFile;

// Sets the cancel flag as it hands out the entry after the first `after` ones. The walk runs ahead
// of the scan, so this says when the flag is set only against the walk, not against the scan.
class CancellingWalker final : public platform::DirWalker {
public:
  CancellingWalker(const platform::DirWalker& inner, std::atomic<bool>& flag, int after)
      : inner_(inner), flag_(flag), after_(after) {}
  bool can_list(const std::string& path) const override { return inner_.can_list(path); }
  std::unique_ptr<platform::DirWalk> walk(const std::string& root) const override {
    struct Walk final : platform::DirWalk {
      std::unique_ptr<platform::DirWalk> inner;
      std::atomic<bool>* flag;
      int left;
      bool next(platform::WalkEntry& entry) override {
        if (left-- == 0)
          flag->store(true);
        return inner->next(entry);
      }
    };
    auto walk = std::make_unique<Walk>();
    walk->inner = inner_.walk(root);
    walk->flag = &flag_;
    walk->left = after_;
    return walk;
  }

private:
  const platform::DirWalker& inner_;
  std::atomic<bool>& flag_;
  int after_;
};

// Sets the cancel flag when the scan asks about its `after`-th document, so that the scan sees
// the flag before it takes the next entry. The scan asks as it takes each document, while the walk
// may be far ahead of it.
class CancellingAttributes final : public platform::FileAttributeProvider {
public:
  CancellingAttributes(std::atomic<bool>& flag, int after) : flag_(flag), left_(after) {}
  std::uint32_t attributes(const std::string&) const override {
    if (--left_ == 0)
      flag_.store(true);
    return 0;
  }

private:
  std::atomic<bool>& flag_;
  mutable int left_;
};

// Holds the connection lock from the start of the walk until the walk has handed out `hold`
// entries (or ended), so that the scan meets those entries before its stored rows are loaded.
// A thread of its own holds the lock: the walk runs on another thread than the one that starts
// it, and a lock must be released by the thread that took it.
class RowsLateWalker final : public platform::DirWalker {
public:
  RowsLateWalker(const platform::DirWalker& inner, Library& library, int hold)
      : inner_(inner), library_(library), hold_(hold) {}
  bool can_list(const std::string& path) const override { return inner_.can_list(path); }
  std::unique_ptr<platform::DirWalk> walk(const std::string& root) const override {
    struct Walk final : platform::DirWalk {
      std::unique_ptr<platform::DirWalk> inner;
      std::promise<void> release;
      bool released = false;
      std::thread holder;
      int left = 0;
      bool next(platform::WalkEntry& entry) override {
        if (left-- == 0)
          let_go();
        bool more = inner->next(entry);
        if (!more)
          let_go();
        return more;
      }
      void let_go() {
        if (!released)
          release.set_value();
        released = true;
      }
      ~Walk() override {
        let_go();
        holder.join();
      }
    };
    auto walk = std::make_unique<Walk>();
    walk->inner = inner_.walk(root);
    walk->left = hold_;
    std::promise<void> taken;
    std::future<void> lock_taken = taken.get_future();
    walk->holder = std::thread(
        [this, taken = std::move(taken), released = walk->release.get_future()]() mutable {
          LockedConnection held = library_.lock();
          taken.set_value();
          released.wait();
        });
    lock_taken.wait();
    return walk;
  }

private:
  const platform::DirWalker& inner_;
  Library& library_;
  int hold_;
};

class ScannerTest : public ::testing::Test {
protected:
  void SetUp() override { root = docs.mkdir("lib"); }
  // A new library and an empty folder, for the next case of a table.
  void reset() {
    db = std::make_unique<LibraryFile>();
    docs.remove("lib");
    docs.mkdir("lib");
  }

  std::int64_t add_folder(bool fetch_cloud = true) {
    auto id = insert_folder(db->library(), root, fetch_cloud);
    EXPECT_TRUE(id.has_value());
    folder = id.value_or(-1);
    return folder;
  }
  ScanStats scan(const platform::DirWalker* walker = nullptr) {
    platform::FileSystem fs{walker != nullptr ? *walker : linux_walker, metadata, attributes};
    auto stats = scan_folder(db->library(), folder, cancel, fs);
    EXPECT_TRUE(stats.has_value()) << app_error_display(stats.error());
    return stats.value_or(ScanStats{99, 99, 99, 99});
  }
  std::string where(std::string_view relative) {
    return " FROM files WHERE path = '" + docs.path("lib/" + std::string(relative)) + "'";
  }
  std::optional<std::string> column(std::string_view relative, const std::string& name) {
    return db->text("SELECT " + name + where(relative));
  }
  std::string lib(std::string_view relative) { return docs.path("lib/" + std::string(relative)); }

  std::unique_ptr<LibraryFile> db = std::make_unique<LibraryFile>();
  FileTree docs;
  std::string root;
  std::int64_t folder = 0;
  std::atomic<bool> cancel{false};
  platform::LinuxDirWalker linux_walker;
  platform::LinuxFileMetadata metadata;
  InjectedFileAttributes attributes;
};

TEST_F(ScannerTest, FirstScanStoresEveryDocumentWithItsFacts) {
  docs.write("lib/a.pdf", "%PDF-1.4 pretend");
  docs.write("lib/Report.DOCX", std::string(5000, 'w'));
  docs.write("lib/sub/c.md", "# title\n");
  docs.write("lib/sub/deep/d.odt", "odt");
  docs.write("lib/empty.txt", "");
  docs.write("lib/~$Report.docx", "lock");
  docs.write("lib/.~lock.d.odt#", "lock");
  docs.write("lib/notes.xyz", "other kind");
  docs.write("lib/README", "no extension");
  docs.symlink(lib("a.pdf"), "lib/link.pdf");
  docs.set_modified("lib/a.pdf", 1600000000);
  add_folder();

  EXPECT_EQ(scan(), (ScanStats{5, 0, 0, 0}));
  EXPECT_EQ(db->number("SELECT COUNT(*) FROM files"), 5);

  struct Case {
    const char* relative;
    const char* kind;
    std::int64_t size;
  };
  for (const Case& c : {Case{"a.pdf", "pdf", 16}, Case{"Report.DOCX", "word", 5000},
                        Case{"sub/c.md", "markdown", 8}, Case{"sub/deep/d.odt", "odtext", 3},
                        Case{"empty.txt", "text", 0}}) {
    SCOPED_TRACE(c.relative);
    std::string path = lib(c.relative);
    auto meta = metadata.read(path, platform::FollowLinks::No);
    ASSERT_TRUE(meta.has_value());
    EXPECT_EQ(column(c.relative, "kind"), c.kind);
    EXPECT_EQ(column(c.relative, "size"), std::to_string(c.size));
    EXPECT_EQ(column(c.relative, "name"), std::filesystem::path(path).filename().string());
    EXPECT_EQ(column(c.relative, "modified"), std::to_string(meta->modified));
    EXPECT_EQ(column(c.relative, "created"),
              meta->created ? std::optional(std::to_string(*meta->created)) : std::nullopt);
    EXPECT_EQ(column(c.relative, "hash"), test::b3sum(path));
    EXPECT_EQ(column(c.relative, "state"), "ok");
    EXPECT_EQ(column(c.relative, "folder_id"), std::to_string(folder));
    EXPECT_EQ(column(c.relative, "extract"), std::nullopt); // queued for reading
  }
  EXPECT_EQ(column("a.pdf", "modified"), "1600000000");
  EXPECT_EQ(column("empty.txt", "hash"),
            "af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262");
}

TEST_F(ScannerTest, RescanWithoutChangesWritesNothing) {
  docs.write("lib/a.pdf", "a");
  docs.write("lib/sub/b.pdf", "b");
  add_folder();
  scan();
  db->exec("UPDATE files SET extract = 'ok'");
  test::StatementLog log(db->library());
  EXPECT_EQ(scan(), (ScanStats{0, 0, 0, 0}));
  EXPECT_TRUE(log.file_writes_per_commit().empty());
  EXPECT_EQ(db->number("SELECT COUNT(*) FROM files WHERE extract = 'ok'"), 2);
}

// Hundreds of stored rows, so that the rescan's look-ups go through a grown index of stored
// paths: every kind of difference at once is found, each file exactly once, and a renamed file is
// a new row beside its old one marked missing.
TEST_F(ScannerTest, RescanFindsAddedChangedRemovedAndRenamedFilesAmongMany) {
  for (int i = 0; i < 300; ++i)
    docs.write("lib/d" + std::to_string(i % 7) + "/f" + std::to_string(i) + ".txt",
               "text " + std::to_string(i));
  add_folder();
  ASSERT_EQ(scan(), (ScanStats{300, 0, 0, 0}));
  const std::int64_t renamed_id = db->number("SELECT id" + where("d3/f10.txt"));

  docs.write("lib/d0/new.txt", "new");
  docs.write("lib/d9/newer.md", "newer");
  docs.write("lib/d1/f1.txt", "text 1 grown");
  docs.set_modified("lib/d2/f2.txt", 1500000000);
  docs.remove("lib/d4/f4.txt");
  docs.remove("lib/d5/f5.txt");
  std::filesystem::rename(lib("d3/f10.txt"), lib("d6/moved.txt"));

  EXPECT_EQ(scan(), (ScanStats{3, 2, 3, 0}));
  EXPECT_EQ(db->number("SELECT COUNT(*) FROM files"), 303);
  for (const char* gone : {"d4/f4.txt", "d5/f5.txt", "d3/f10.txt"})
    EXPECT_EQ(column(gone, "state"), "missing") << gone;
  EXPECT_EQ(db->number("SELECT id" + where("d3/f10.txt")), renamed_id);
  for (const char* there :
       {"d0/new.txt", "d9/newer.md", "d6/moved.txt", "d1/f1.txt", "d2/f2.txt"}) {
    EXPECT_EQ(column(there, "state"), "ok") << there;
    EXPECT_EQ(column(there, "hash"), test::b3sum(lib(there))) << there;
  }
  EXPECT_EQ(column("d2/f2.txt", "modified"), "1500000000");
  EXPECT_EQ(scan(), (ScanStats{0, 0, 0, 0}));
}

// While the scan hashes, the walk ahead of it hashes files too: every row still gets the digest
// of its own file, on a first scan and for the files a rescan finds changed. Some files are far
// larger than the rest, so that the two threads finish theirs out of turn.
TEST_F(ScannerTest, FilesHashedOnEitherThreadGetTheirOwnDigests) {
  const auto relative = [](int i) {
    return "d" + std::to_string(i % 9) + "/f" + std::to_string(i) + ".pdf";
  };
  const auto write_all = [&](int round, int every) {
    for (int i = 0; i < 700; i += every) {
      const std::size_t size = (i % 40 == 0 ? 300000 : 20 + i % 97) + round;
      docs.write("lib/" + relative(i), std::string(size, static_cast<char>('a' + i % 26)) +
                                           std::to_string(i * 7 + round));
    }
  };
  const auto expect_digests = [&] {
    const auto digests = test::b3sums(root);
    for (int i = 0; i < 700; ++i) {
      auto expected = digests.find(lib(relative(i)));
      ASSERT_NE(expected, digests.end()) << relative(i);
      EXPECT_EQ(column(relative(i), "hash"), expected->second) << relative(i);
    }
  };
  write_all(0, 1);
  add_folder();
  ASSERT_EQ(scan(), (ScanStats{700, 0, 0, 0}));
  expect_digests();
  write_all(1, 5);
  ASSERT_EQ(scan(), (ScanStats{0, 140, 0, 0}));
  expect_digests();
}

// A scan that writes batch after batch copies the log into the database less often meanwhile;
// afterwards the connection's own threshold is back, whatever it was, also after a failed batch.
TEST_F(ScannerTest, LeavesTheConnectionsCheckpointThresholdAsItWas) {
  for (bool failing : {false, true}) {
    for (int own : {1000, 300, 0, 20000}) {
      SCOPED_TRACE(std::to_string(own) + (failing ? ", failing" : ""));
      reset();
      for (int i = 0; i < 450; ++i)
        docs.write("lib/d" + std::to_string(i % 5) + "/f" + std::to_string(i) + ".txt", "x");
      add_folder();
      db->exec("PRAGMA wal_autocheckpoint = " + std::to_string(own));
      if (failing)
        db->exec("CREATE TEMP TRIGGER refuse_third BEFORE INSERT ON files "
                 "WHEN (SELECT COUNT(*) FROM files) >= 400 "
                 "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END");
      platform::FileSystem fs{linux_walker, metadata, attributes};
      auto stats = scan_folder(db->library(), folder, cancel, fs);
      EXPECT_EQ(stats.has_value(), !failing);
      EXPECT_EQ(db->number("PRAGMA wal_autocheckpoint"), own);
      EXPECT_EQ(db->number("SELECT COUNT(*) FROM files"), failing ? 400 : 450);
    }
  }
}

TEST_F(ScannerTest, ChangedFilesAreHashedAgainAndQueued) {
  struct Case {
    const char* name;
    void (*change)(const FileTree&);
  };
  const Case cases[] = {
      {"content and size", [](const FileTree& t) { t.write("lib/a.pdf", "a longer text"); }},
      {"modified time only", [](const FileTree& t) { t.set_modified("lib/a.pdf", 1500000000); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    docs.write("lib/a.pdf", "a");
    docs.write("lib/b.pdf", "b");
    add_folder();
    scan();
    std::string id = *column("a.pdf", "id");
    db->exec("UPDATE files SET extract = 'ok'");

    c.change(docs);
    EXPECT_EQ(scan(), (ScanStats{0, 1, 0, 0}));
    EXPECT_EQ(column("a.pdf", "id"), id);
    EXPECT_EQ(column("a.pdf", "hash"), test::b3sum(lib("a.pdf")));
    EXPECT_EQ(column("a.pdf", "extract"), std::nullopt);
    EXPECT_EQ(column("b.pdf", "extract"), "ok");
  }
}

TEST_F(ScannerTest, DeletedFileIsMarkedMissingOnce) {
  docs.write("lib/a.pdf", "a");
  docs.write("lib/b.pdf", "b");
  docs.set_modified("lib/a.pdf", 1600000000);
  add_folder();
  scan();
  docs.remove("lib/a.pdf");
  EXPECT_EQ(scan(), (ScanStats{0, 0, 1, 0}));
  EXPECT_EQ(column("a.pdf", "state"), "missing");
  EXPECT_EQ(scan(), (ScanStats{0, 0, 0, 0}));

  // Back again with the same facts: only its state is restored, the hash is kept.
  docs.write("lib/a.pdf", "a");
  docs.set_modified("lib/a.pdf", 1600000000);
  db->exec("UPDATE files SET extract = 'ok'");
  EXPECT_EQ(scan(), (ScanStats{0, 0, 0, 0}));
  EXPECT_EQ(column("a.pdf", "state"), "ok");
  EXPECT_EQ(column("a.pdf", "extract"), "ok");
}

TEST_F(ScannerTest, UnreadableSubfolderShieldsItsRows) {
  docs.write("lib/locked/x.pdf", "x");
  docs.write("lib/locked/inner/y.pdf", "y");
  docs.write("lib/gone.pdf", "g");
  add_folder();
  scan();
  docs.remove("lib/gone.pdf");
  docs.chmod("lib/locked", 0);
  ScanStats stats;
  {
    test::EnforcedPermissions enforced;
    stats = scan();
  }
  EXPECT_EQ(stats, (ScanStats{0, 0, 1, 1}));
  EXPECT_EQ(column("locked/x.pdf", "state"), "ok");
  EXPECT_EQ(column("locked/inner/y.pdf", "state"), "ok");
  EXPECT_EQ(column("gone.pdf", "state"), "missing");
}

// Before: a file whose metadata could not be read was left out of the seen paths, so its row was
// marked missing and lost its state on the next pass.
TEST_F(ScannerTest, FileWhoseMetadataCannotBeReadKeepsItsRow) {
  docs.write("lib/sub/a.pdf", "a");
  add_folder();
  scan();
  docs.chmod("lib/sub", 0444); // listable, but its entries cannot be examined
  ScanStats stats;
  {
    test::EnforcedPermissions enforced;
    stats = scan();
  }
  EXPECT_EQ(stats, (ScanStats{0, 0, 0, 1}));
  EXPECT_EQ(column("sub/a.pdf", "state"), "ok");
}

TEST_F(ScannerTest, NameThatIsNotUtf8IsLeftOutAsAFailure) {
  docs.write("lib/bad\xff.pdf", "b");
  docs.write("lib/good.pdf", "g");
  add_folder();
  EXPECT_EQ(scan(), (ScanStats{1, 0, 0, 1}));
  EXPECT_EQ(db->number("SELECT COUNT(*) FROM files"), 1);
}

TEST_F(ScannerTest, VanishedRootMakesFilesUnavailableUntilItReturns) {
  docs.write("lib/a.pdf", "a");
  docs.write("lib/cloud.pdf", "c");
  docs.write("lib/gone.pdf", "g");
  add_folder(false);
  attributes.set(lib("cloud.pdf"), platform::kAttributeOffline);
  scan();
  docs.remove("lib/gone.pdf");
  scan();
  db->exec("UPDATE files SET extract = 'ok' WHERE state = 'ok'");
  ASSERT_EQ(column("cloud.pdf", "state"), "not_downloaded");

  std::filesystem::rename(root, docs.path("away"));
  EXPECT_EQ(scan(), (ScanStats{0, 0, 0, 0}));
  EXPECT_EQ(column("a.pdf", "state"), "unavailable");
  EXPECT_EQ(column("cloud.pdf", "state"), "unavailable");
  EXPECT_EQ(column("gone.pdf", "state"), "missing");

  std::filesystem::rename(docs.path("away"), root);
  EXPECT_EQ(scan(), (ScanStats{0, 0, 0, 0}));
  EXPECT_EQ(column("a.pdf", "state"), "ok");
  EXPECT_EQ(column("a.pdf", "extract"), "ok"); // not rewritten, so not queued again
  EXPECT_EQ(column("cloud.pdf", "state"), "not_downloaded");
  EXPECT_EQ(column("gone.pdf", "state"), "missing");
}

TEST_F(ScannerTest, OnlineOnlyFileIsNotOpenedUnlessTheFolderFetches) {
  struct Case {
    const char* name;
    bool fetch_cloud;
    const char* state;
    bool hashed;
  };
  for (const Case& c :
       {Case{"fetch off", false, "not_downloaded", false}, Case{"fetch on", true, "ok", true}}) {
    SCOPED_TRACE(c.name);
    reset();
    docs.write("lib/cloud.pdf", "in the cloud");
    attributes.set(lib("cloud.pdf"), platform::kAttributeRecallOnDataAccess);
    add_folder(c.fetch_cloud);
    // Opening it would fail: a scan that does not open it reports no failure.
    docs.chmod("lib/cloud.pdf", c.fetch_cloud ? 0644 : 0);
    ScanStats stats;
    {
      test::EnforcedPermissions enforced;
      stats = scan();
    }
    EXPECT_EQ(stats, (ScanStats{1, 0, 0, 0}));
    EXPECT_EQ(column("cloud.pdf", "state"), c.state);
    EXPECT_EQ(column("cloud.pdf", "hash"),
              c.hashed ? std::optional(test::b3sum(lib("cloud.pdf"))) : std::nullopt);
    docs.chmod("lib/cloud.pdf", 0644);
  }
}

TEST_F(ScannerTest, FileThatGoesOnlineOnlyKeepsItsHash) {
  docs.write("lib/a.pdf", "a");
  add_folder(false);
  scan();
  std::string hash = *column("a.pdf", "hash");
  attributes.set(lib("a.pdf"), platform::kAttributeRecallOnOpen);
  EXPECT_EQ(scan(), (ScanStats{0, 0, 0, 0}));
  EXPECT_EQ(column("a.pdf", "state"), "not_downloaded");
  EXPECT_EQ(column("a.pdf", "hash"), hash);
}

TEST_F(ScannerTest, NotDownloadedFileThatBecomesLocalIsHashed) {
  docs.write("lib/a.pdf", "a");
  attributes.set(lib("a.pdf"), platform::kAttributeOffline);
  add_folder(false);
  scan();
  ASSERT_EQ(column("a.pdf", "hash"), std::nullopt);
  attributes.clear(lib("a.pdf"));
  EXPECT_EQ(scan(), (ScanStats{0, 1, 0, 0}));
  EXPECT_EQ(column("a.pdf", "state"), "ok");
  EXPECT_EQ(column("a.pdf", "hash"), test::b3sum(lib("a.pdf")));
}

TEST_F(ScannerTest, StoredRowOfAKindNoLongerIndexedIsMarkedMissing) {
  docs.write("lib/notes.xyz", "x");
  add_folder();
  db->exec("INSERT INTO files (folder_id, path, name, size, kind, modified) VALUES (" +
           std::to_string(folder) + ", '" + lib("notes.xyz") + "', 'notes.xyz', 1, 'other', 0)");
  EXPECT_EQ(scan(), (ScanStats{0, 0, 1, 0}));
  EXPECT_EQ(column("notes.xyz", "state"), "missing");
}

TEST_F(ScannerTest, WritesBatchesOf200AndTheMissingMarksLast) {
  for (int i = 0; i < 3; ++i)
    docs.write("lib/old" + std::to_string(i) + ".txt", "old");
  add_folder();
  scan();
  for (int i = 0; i < 3; ++i)
    docs.remove("lib/old" + std::to_string(i) + ".txt");
  for (int i = 0; i < 205; ++i)
    docs.write("lib/d" + std::to_string(i % 7) + "/f" + std::to_string(i) + ".txt", "x");

  // 200 new files in the first transaction; the last 5 travel with the 3 missing marks.
  test::StatementLog log(db->library());
  EXPECT_EQ(scan(), (ScanStats{205, 0, 3, 0}));
  EXPECT_EQ(log.file_writes_per_commit(), (std::vector<int>{200, 8}));
}

// Batches are written while the walk goes on: a failing one still ends the scan with its error,
// the batches before it stay written, and neither it, the batches after it nor the missing marks
// are written.
TEST_F(ScannerTest, FailingBatchKeepsTheEarlierOnesAndWritesNothingAfterIt) {
  docs.write("lib/gone.pdf", "g");
  add_folder();
  scan();
  docs.remove("lib/gone.pdf");
  for (int i = 0; i < 650; ++i)
    docs.write("lib/d" + std::to_string(i % 7) + "/f" + std::to_string(i) + ".txt", "x");
  // The stored row and the first batch are in; the second batch's first row is refused.
  db->exec("CREATE TEMP TRIGGER refuse_second BEFORE INSERT ON files "
           "WHEN (SELECT COUNT(*) FROM files) >= 201 "
           "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END");

  test::StatementLog log(db->library());
  platform::FileSystem fs{linux_walker, metadata, attributes};
  auto stats = scan_folder(db->library(), folder, cancel, fs);
  ASSERT_FALSE(stats.has_value());
  EXPECT_EQ(stats.error(), AppError::database("refused by the test"));
  EXPECT_EQ(log.file_writes_per_commit(), (std::vector<int>{200}));
  EXPECT_EQ(db->number("SELECT COUNT(*) FROM files"), 201);
  EXPECT_EQ(column("gone.pdf", "state"), "ok");
}

TEST_F(ScannerTest, CancelWritesWhatIsPendingAndMarksNothingMissing) {
  docs.write("lib/gone.pdf", "g");
  add_folder();
  scan();
  docs.remove("lib/gone.pdf");
  for (int i = 0; i < 10; ++i)
    docs.write("lib/f" + std::to_string(i) + ".txt", "x");

  // The flag is set as the fourth file is looked at; the fifth is not taken.
  CancellingAttributes cancelling(cancel, 4);
  platform::FileSystem fs{linux_walker, metadata, cancelling};
  auto stats = scan_folder(db->library(), folder, cancel, fs);
  ASSERT_TRUE(stats.has_value()) << app_error_display(stats.error());
  EXPECT_EQ(*stats, (ScanStats{4, 0, 0, 0}));
  EXPECT_EQ(db->number("SELECT COUNT(*) FROM files WHERE state = 'ok'"), 5);
  EXPECT_EQ(column("gone.pdf", "state"), "ok");
}

// Entries met while the stored rows are still loading count as any other: with the rows there at
// once, after a few entries, or only after the whole walk.
TEST_F(ScannerTest, EntriesMetBeforeTheStoredRowsAreInCountAsAny) {
  for (int hold : {0, 3, 1000}) {
    SCOPED_TRACE(hold);
    reset();
    docs.write("lib/same.pdf", "s");
    docs.write("lib/grown.pdf", "g");
    docs.write("lib/gone.pdf", "x");
    docs.write("lib/locked/kept.pdf", "k");
    docs.write("lib/closed/stat.pdf", "c");
    add_folder();
    ASSERT_EQ(scan(), (ScanStats{5, 0, 0, 0}));
    docs.write("lib/grown.pdf", "grown");
    docs.remove("lib/gone.pdf");
    docs.write("lib/new.md", "n");
    docs.chmod("lib/locked", 0);
    docs.chmod("lib/closed", 0444);
    ScanStats stats;
    {
      test::EnforcedPermissions enforced;
      RowsLateWalker walker(linux_walker, db->library(), hold);
      stats = scan(&walker);
    }
    docs.chmod("lib/locked", 0755);
    docs.chmod("lib/closed", 0755);
    EXPECT_EQ(stats, (ScanStats{1, 1, 1, 2}));
    EXPECT_EQ(column("gone.pdf", "state"), "missing");
    EXPECT_EQ(column("locked/kept.pdf", "state"), "ok");
    EXPECT_EQ(column("closed/stat.pdf", "state"), "ok");
    EXPECT_EQ(column("grown.pdf", "hash"), test::b3sum(lib("grown.pdf")));
    EXPECT_EQ(column("new.md", "state"), "ok");
  }
}

// A flag set while the stored rows load is seen before the first entry is taken, however far
// the walk has gone meanwhile: nothing is written and nothing is marked missing.
TEST_F(ScannerTest, CancelWhileTheRowsLoadTakesNoEntry) {
  // The walk holds the rows back until it has handed out the entry that sets the flag.
  for (int hold : {2, 1000}) {
    SCOPED_TRACE(hold);
    reset();
    cancel = false;
    docs.write("lib/gone.pdf", "g");
    add_folder();
    scan();
    docs.remove("lib/gone.pdf");
    for (int i = 0; i < 10; ++i)
      docs.write("lib/f" + std::to_string(i) + ".txt", "x");
    CancellingWalker cancelling(linux_walker, cancel, 1);
    RowsLateWalker walker(cancelling, db->library(), hold);
    EXPECT_EQ(scan(&walker), (ScanStats{0, 0, 0, 0}));
    EXPECT_EQ(db->number("SELECT COUNT(*) FROM files"), 1);
    EXPECT_EQ(column("gone.pdf", "state"), "ok");
  }
}

// The walk goes on ahead while the stored rows load; when they cannot be loaded the scan ends
// with that failure, stops the walk and writes nothing.
TEST_F(ScannerTest, StoredRowsThatCannotBeLoadedEndTheScanWithTheirFailure) {
  for (int i = 0; i < 300; ++i)
    docs.write("lib/d" + std::to_string(i % 7) + "/f" + std::to_string(i) + ".txt", "x");
  add_folder();
  db->exec("ALTER TABLE files RENAME TO files_gone");
  test::StatementLog log(db->library());
  platform::FileSystem fs{linux_walker, metadata, attributes};
  auto stats = scan_folder(db->library(), folder, cancel, fs);
  ASSERT_FALSE(stats.has_value());
  EXPECT_TRUE(app_error_display(stats.error())
                  .starts_with("The library could not be used: no such table: files"))
      << app_error_display(stats.error());
  EXPECT_EQ(log.file_writes_per_commit(), (std::vector<int>{}));
  EXPECT_EQ(db->number("SELECT COUNT(*) FROM files_gone"), 0);
}

TEST_F(ScannerTest, UnknownFolderFailsWithNoRows) {
  docs.write("lib/a.pdf", "a");
  folder = 42;
  platform::FileSystem fs{linux_walker, metadata, attributes};
  auto stats = scan_folder(db->library(), folder, cancel, fs);
  ASSERT_FALSE(stats.has_value());
  EXPECT_EQ(app_error_display(stats.error()),
            "The library could not be used: Query returned no rows");
  EXPECT_EQ(db->number("SELECT COUNT(*) FROM files"), 0);
}

TEST_F(ScannerTest, ScanAllGoesInPathOrderAndStopsAtAFailure) {
  std::string a = docs.mkdir("a");
  std::string b = docs.mkdir("b");
  docs.write("a/1.pdf", "1");
  docs.write("b/2.pdf", "2");
  std::int64_t id_b = *insert_folder(db->library(), b, true);
  std::int64_t id_a = *insert_folder(db->library(), a, true);
  platform::FileSystem fs{linux_walker, metadata, attributes};

  auto all = scan_all(db->library(), cancel, fs);
  ASSERT_TRUE(all.has_value());
  ASSERT_EQ(all->size(), 2u);
  EXPECT_EQ((*all)[0].first, id_a);
  EXPECT_EQ((*all)[1].first, id_b);
  EXPECT_EQ((*all)[0].second, (ScanStats{1, 0, 0, 0}));

  // A database failure in the first folder: its error alone, the second is not scanned.
  docs.write("a/3.pdf", "3");
  docs.write("b/4.pdf", "4");
  db->exec("CREATE TEMP TRIGGER refuse_a BEFORE INSERT ON files WHEN NEW.folder_id = " +
           std::to_string(id_a) + " BEGIN SELECT RAISE(ABORT, 'refused by the test'); END");
  auto failed = scan_all(db->library(), cancel, fs);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(), AppError::database("refused by the test"));
  EXPECT_EQ(db->number("SELECT COUNT(*) FROM files WHERE path = '" + b + "/4.pdf'"), 0);

  cancel = true;
  auto cancelled = scan_all(db->library(), cancel, fs);
  ASSERT_TRUE(cancelled.has_value());
  EXPECT_TRUE(cancelled->empty());
}

TEST(IsIgnoredName, LeavesOutLockAndTemporaryFiles) {
  struct Case {
    const char* name;
    bool ignored;
  };
  for (const Case& c :
       {Case{"~$report.docx", true}, Case{"~$", true}, Case{".~lock.notes.odt#", true},
        Case{"backup.TMP", true}, Case{"x.Tmp", true}, Case{".tmp", true}, Case{"x~$.docx", false},
        Case{".~LOCK.a.odt", false}, Case{"~report.docx", false}, Case{"tmp", false},
        Case{"report.tmp.pdf", false}, Case{"report.pdf", false}}) {
    EXPECT_EQ(is_ignored_name(c.name), c.ignored) << c.name;
  }
}

} // namespace
} // namespace vemra::index
