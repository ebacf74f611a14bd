/*
 * Checks how file times, sizes, types and attribute bits are read, on real files where the system
 * supplies them and on plain numbers where it does not. Metadata can be read by path or from a
 * walk entry, and both ways must agree, errors included. The walk entry may carry the descriptor
 * of its parent's listing, so it has to be read while the walk still stands at that entry. Times
 * are whole seconds with the fraction cut toward zero, also before 1970.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>

#include "platform/linux_file_system.h"
#include "support/enforced_permissions.h"
#include "support/file_tree.h"

namespace vemra::platform {
namespace {

using test::FileTree;

TEST(UnixSeconds, CutsFractionsTowardZero) {
  struct Case {
    const char* name;
    std::int64_t seconds;
    std::uint32_t nanoseconds;
    std::int64_t expected;
  };
  // Nanoseconds always count forward from the seconds, so a time before 1970 has its seconds
  // rounded down. One and a half seconds before is -2 s plus 500000000 ns, which is -1.5 and is
  // cut to -1; half a second before is -1 plus 0.5 and gives 0. A whole -1 has no fraction and
  // must stay as it is.
  for (const Case& c : {
           Case{"epoch", 0, 0, 0},
           Case{"after, whole", 1700000000, 0, 1700000000},
           Case{"after, fraction dropped", 1700000000, 999999999, 1700000000},
           Case{"half a second before", -1, 500000000, 0},
           Case{"one and a half before", -2, 500000000, -1},
           Case{"whole second before", -1, 0, -1},
       }) {
    EXPECT_EQ(unix_seconds(c.seconds, c.nanoseconds), c.expected) << c.name;
  }
}

TEST(LinuxFileMetadata, ReadsSizeAndTimes) {
  FileTree tree;
  tree.write("a.pdf", "twelve bytes");
  // Only the modification time is moved back; the creation time, where there is one, stays near
  // now.
  tree.set_modified("a.pdf", 1600000000, 750000000);
  std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));

  auto meta = LinuxFileMetadata().read(tree.path("a.pdf"), FollowLinks::No);
  ASSERT_TRUE(meta.has_value()) << meta.error().message();
  EXPECT_EQ(meta->type, EntryType::File);
  EXPECT_EQ(meta->size, 12u);
  EXPECT_EQ(meta->modified, 1600000000);
  // The birth time is the file system's to give; when it does, it is the moment of writing.
  if (meta->created) {
    // A minute either way allows for a slow run and for clocks that differ slightly.
    EXPECT_GE(*meta->created, now - 60);
    EXPECT_LE(*meta->created, now + 60);
  }
}

TEST(LinuxFileMetadata, TimeBefore1970IsCutTowardZero) {
  FileTree tree;
  tree.write("old.txt", "");
  tree.set_modified("old.txt", -2, 500000000); // 1.5 s before 1970
  auto meta = LinuxFileMetadata().read(tree.path("old.txt"), FollowLinks::No);
  ASSERT_TRUE(meta.has_value());
  // Rounding down would give -2 here.
  EXPECT_EQ(meta->modified, -1);
}

TEST(LinuxFileMetadata, LinksAreFollowedOnlyWhenAsked) {
  FileTree tree;
  tree.write("target.txt", "0123456789");
  std::string link = tree.symlink(tree.path("target.txt"), "link.txt");

  auto own = LinuxFileMetadata().read(link, FollowLinks::No);
  ASSERT_TRUE(own.has_value());
  // Without following, the link itself is described, even though its target exists.
  EXPECT_EQ(own->type, EntryType::Symlink);

  auto target = LinuxFileMetadata().read(link, FollowLinks::Yes);
  ASSERT_TRUE(target.has_value());
  EXPECT_EQ(target->type, EntryType::File);
  EXPECT_EQ(target->size, 10u);
}

TEST(LinuxFileMetadata, MissingFileIsAnError) {
  FileTree tree;
  auto meta = LinuxFileMetadata().read(tree.path("gone.pdf"), FollowLinks::No);
  ASSERT_FALSE(meta.has_value());
  EXPECT_EQ(meta.error(), std::errc::no_such_file_or_directory);
}

void expect_same(const vemra::expected<FileMetadata, std::error_code>& got,
                 const vemra::expected<FileMetadata, std::error_code>& want) {
  // A fatal assertion leaves only this helper, not the calling test. It keeps the code below from
  // reading a value or an error that one side does not have.
  ASSERT_EQ(got.has_value(), want.has_value());
  if (!want) {
    EXPECT_EQ(got.error(), want.error());
    return;
  }
  EXPECT_EQ(got->type, want->type);
  EXPECT_EQ(got->size, want->size);
  EXPECT_EQ(got->modified, want->modified);
  EXPECT_EQ(got->created, want->created);
}

// A walk entry read through the walk's open listing gives what its path gives: files, links with
// and without following, a dangling link, folders, and entries of a folder that can be listed but
// not searched. With one handle the walk reads listings ahead and has no listing to lend.
TEST(LinuxFileMetadata, WalkEntryReadsAsItsPath) {
  FileTree tree;
  tree.write("a.pdf", "twelve bytes");
  tree.set_modified("a.pdf", 1600000000, 250000000);
  tree.write("sub/deep/b.txt", "");
  tree.set_modified("sub/deep/b.txt", -2, 500000000);
  tree.symlink(tree.path("a.pdf"), "sub/link.pdf");
  tree.symlink(tree.path("gone.pdf"), "sub/dangling.pdf");
  tree.write("closed/c.pdf", "c");
  tree.write("closed/inner/d.pdf", "d");
  // Mode 0444 lets the names be listed but not looked up, so c.pdf turns up in the walk while
  // reading its metadata is refused. Both ways of reading must then give the same error.
  tree.chmod("closed", 0444);
  test::EnforcedPermissions enforced;

  for (std::size_t max_open : {std::size_t{1}, LinuxDirWalker::kDefaultMaxOpen}) {
    SCOPED_TRACE(max_open);
    LinuxDirWalker walker(max_open);
    LinuxFileMetadata metadata;
    auto walk = walker.walk(tree.root());
    WalkEntry entry;
    std::size_t lent = 0, read = 0;
    while (walk->next(entry)) {
      // The folder closed/inner is listed but cannot be opened, so the walk also reports it as an
      // error, which is not an entry to read.
      if (entry.is_error())
        continue;
      SCOPED_TRACE(entry.path);
      lent += entry.parent_fd >= 0 ? 1 : 0;
      ++read;
      // Read before the next call to next, while the listing behind parent_fd is still the current
      // one. Following the dangling link fails both ways, and expect_same compares those errors
      // too.
      for (FollowLinks follow : {FollowLinks::No, FollowLinks::Yes})
        expect_same(metadata.read_entry(entry, follow), metadata.read(entry.path, follow));
    }
    // The root, a.pdf, sub, its deep folder with b.txt, the two links, closed, c.pdf and inner
    // make ten. The file d.pdf is never reached.
    EXPECT_EQ(read, 10u);
    if (max_open > 1) {
      EXPECT_EQ(lent, read - 1); // all but the root
    }
  }
}

// The entry is found through the listing that gave it: a folder renamed since does not lose it.
TEST(LinuxFileMetadata, WalkEntryIsReadThroughItsListing) {
  FileTree tree;
  tree.write("sub/a.pdf", "0123456789");
  LinuxDirWalker walker;
  auto walk = walker.walk(tree.root());
  WalkEntry entry;
  // Stops on the wanted entry without another call to next, so the listing that gave it is still
  // open for read_entry below.
  while (walk->next(entry) && entry.path != tree.path("sub/a.pdf")) {
  }
  ASSERT_EQ(entry.path, tree.path("sub/a.pdf"));
  std::filesystem::rename(tree.path("sub"), tree.path("moved"));

  // The old path is gone, but an open descriptor keeps pointing at the folder after a rename, so
  // the entry's name is still found through it.
  EXPECT_FALSE(LinuxFileMetadata().read(entry.path, FollowLinks::No).has_value());
  auto meta = LinuxFileMetadata().read_entry(entry, FollowLinks::No);
  ASSERT_TRUE(meta.has_value()) << meta.error().message();
  EXPECT_EQ(meta->size, 10u);
}

TEST(FileAttributes, OnlineOnlyMaskTakesAnyPlaceholderBit) {
  struct Case {
    const char* name;
    std::uint32_t bits;
    bool online_only;
  };
  // Any one of three bits is enough: 0x1000, 0x40000 and 0x400000 add up to the mask 0x441000. The
  // values 0x21 and 0x80000 share no bit with it.
  for (const Case& c :
       {Case{"none", 0, false}, Case{"read-only and archive", 0x21, false},
        Case{"offline", 0x1000, true}, Case{"recall on open", 0x40000, true},
        Case{"recall on data access", 0x400000, true}, Case{"pinned only", 0x80000, false}}) {
    EXPECT_EQ(is_online_only(c.bits), c.online_only) << c.name;
  }
  EXPECT_EQ(kOnlineOnlyMask, 0x441000u);
}

TEST(FileAttributes, LinuxFilesHaveNoneAndInjectedOnesAreReported) {
  FileTree tree;
  std::string file = tree.write("a.pdf", "a");
  EXPECT_EQ(LinuxFileAttributes().attributes(file), 0u);

  InjectedFileAttributes injected;
  injected.set(file, kAttributeRecallOnDataAccess);
  EXPECT_EQ(injected.attributes(file), kAttributeRecallOnDataAccess);
  // A path that was never set reads as 0, not as an error.
  EXPECT_EQ(injected.attributes(tree.path("other.pdf")), 0u);
}

} // namespace
} // namespace vemra::platform
