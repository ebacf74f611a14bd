/*
 * Runs LinuxDirWalker over real temporary trees and checks which entries come out, in what order
 * and with how many descriptors open. A test builds a FileTree, drains the walk with walk_all or
 * its own loop, and usually compares the result through by_path, which ignores the order of
 * siblings. Order is checked apart from that by expect_parents_first, which asks only that a
 * folder precedes its contents. Failures arrive as entries within the walk, so tests that expect
 * them sort the entries themselves.
 */
#include <gtest/gtest.h>

#include <dirent.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/linux_file_system.h"
#include "support/enforced_permissions.h"
#include "support/file_tree.h"

namespace vemra::platform {
namespace {

using test::FileTree;

// Pulls entries until next returns false, refilling one WalkEntry and storing a copy each round.
// Error entries are kept in the result, and the walk itself ends on return, so callers look only
// at paths, types and errors.
std::vector<WalkEntry> walk_all(const DirWalker& walker, const std::string& root) {
  std::vector<WalkEntry> out;
  auto walk = walker.walk(root);
  WalkEntry entry;
  while (walk->next(entry))
    out.push_back(entry);
  return out;
}

// For walks that should be free of errors. A map would silently swallow a path reported twice, so
// the result of emplace is checked as well.
std::map<std::string, EntryType> by_path(const std::vector<WalkEntry>& entries) {
  std::map<std::string, EntryType> out;
  for (const WalkEntry& e : entries) {
    EXPECT_FALSE(e.is_error()) << e.path << ": " << e.error.message();
    EXPECT_TRUE(out.emplace(e.path, e.type).second) << "twice: " << e.path;
  }
  return out;
}

// Every entry comes after the directory that holds it.
void expect_parents_first(const std::vector<WalkEntry>& entries) {
  std::set<std::string> seen;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::string& p = entries[i].path;
    // The first entry is the root, whose parent lies outside the walk. For a root /t, the entry
    // /t/sub/x passes only if /t/sub was inserted earlier.
    if (i > 0) {
      std::string parent = std::filesystem::path(p).parent_path().string();
      EXPECT_TRUE(seen.count(parent)) << p << " came before " << parent;
    }
    seen.insert(p);
  }
}

// The iterator's own descriptor is counted too. It is there in each call, so it cancels out when
// two counts are subtracted.
std::size_t open_descriptors() {
  std::size_t n = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator("/proc/self/fd"))
    ++n;
  return n;
}

TEST(DirWalker, YieldsRootFirstAndLinksBelowItAsEntries) {
  FileTree tree;
  tree.write("a.pdf", "a");
  tree.write("sub/b.txt", "b");
  tree.write("sub/deep/c.md", "c");
  tree.symlink(tree.path("sub"), "dirlink");
  tree.symlink(tree.path("a.pdf"), "filelink.pdf");

  LinuxDirWalker walker;
  std::vector<WalkEntry> entries = walk_all(walker, tree.root());
  ASSERT_FALSE(entries.empty());
  EXPECT_EQ(entries.front().path, tree.root());
  EXPECT_EQ(entries.front().type, EntryType::Directory);
  expect_parents_first(entries);

  std::map<std::string, EntryType> expected = {
      {tree.root(), EntryType::Directory},
      {tree.path("a.pdf"), EntryType::File},
      {tree.path("sub"), EntryType::Directory},
      {tree.path("sub/b.txt"), EntryType::File},
      {tree.path("sub/deep"), EntryType::Directory},
      {tree.path("sub/deep/c.md"), EntryType::File},
      {tree.path("dirlink"), EntryType::Symlink}, // not descended: no dirlink/b.txt
      {tree.path("filelink.pdf"), EntryType::Symlink},
  };
  EXPECT_EQ(by_path(entries), expected);
  // Sibling order is not fixed, so the expected name is derived from whichever entry came second.
  EXPECT_EQ(entries[1].name(), std::filesystem::path(entries[1].path).filename().string());
}

TEST(DirWalker, FollowsARootThatIsALink) {
  FileTree tree;
  tree.write("real/a.pdf", "a");
  std::string link = tree.symlink(tree.path("real"), "link");

  // Paths keep the spelling of the root as given: they start with the link, not with the folder it
  // leads to, and the root's type is that of the target.
  std::map<std::string, EntryType> expected = {{link, EntryType::Directory},
                                               {link + "/a.pdf", EntryType::File}};
  EXPECT_EQ(by_path(walk_all(LinuxDirWalker(), link)), expected);
}

TEST(DirWalker, JoinsNamesToARootWithATrailingSeparator) {
  FileTree tree;
  tree.write("a.pdf", "a");
  std::vector<WalkEntry> entries = walk_all(LinuxDirWalker(), tree.root() + "/");
  ASSERT_EQ(entries.size(), 2u);
  // The root already ends in a separator, so joining must not add a second one and give "//a.pdf".
  EXPECT_EQ(entries[1].path, tree.root() + "/a.pdf");
}

// A tree wider and deeper than the handle limits below, so that listings are read ahead and
// closed early; every limit must give exactly the entries of the reference walk.
TEST(DirWalker, HandleLimitKeepsEveryEntryAndBoundsOpenDescriptors) {
  FileTree tree;
  std::string deep;
  // Builds the chain d0/d1/.../d13. Each level holds three files and a side folder with an empty
  // inner folder: 14 chain folders, 42 files and 28 side folders, 85 entries with the root.
  for (int level = 0; level < 14; ++level) {
    deep += (level == 0 ? "" : "/") + std::string("d") + std::to_string(level);
    for (int f = 0; f < 3; ++f)
      tree.write(deep + "/f" + std::to_string(f) + ".txt", "x");
    tree.mkdir(deep + "/side" + std::to_string(level) + "/inner");
  }
  // The recursive iterator does not yield the folder it starts from, so the root is put in by
  // hand.
  std::map<std::string, EntryType> reference = {{tree.root(), EntryType::Directory}};
  for (auto& e : std::filesystem::recursive_directory_iterator(tree.root()))
    reference[e.path().string()] = e.is_directory() ? EntryType::Directory : EntryType::File;

  struct Case {
    const char* name;
    std::size_t max_open;
  };
  for (Case c : {Case{"one handle", 1}, Case{"two handles", 2}, Case{"default", 10}}) {
    SCOPED_TRACE(c.name);
    LinuxDirWalker walker(c.max_open);
    // Taken before the walk starts, so the difference below counts what the walk itself holds
    // open.
    std::size_t baseline = open_descriptors();
    std::size_t most = 0;
    std::vector<WalkEntry> entries;
    auto walk = walker.walk(tree.root());
    WalkEntry entry;
    while (walk->next(entry)) {
      entries.push_back(entry);
      // Sampled between calls to next; a descriptor opened and closed within one call is not seen.
      // The subtraction is unsigned, so a count below the baseline would wrap to a huge number and
      // fail the check.
      most = std::max(most, open_descriptors() - baseline);
    }
    EXPECT_LE(most, c.max_open);
    expect_parents_first(entries);
    EXPECT_EQ(by_path(entries), reference);
  }
}

TEST(DirWalker, ReportsAFolderThatCannotBeListedAndGoesOn) {
  FileTree tree;
  tree.write("locked/hidden.pdf", "h");
  tree.write("open/seen.pdf", "s");
  // Locked only after its file is written, since nothing can be created in a folder of mode 0.
  tree.chmod("locked", 0);
  test::EnforcedPermissions enforced;

  std::vector<WalkEntry> entries = walk_all(LinuxDirWalker(), tree.root());
  std::vector<std::string> errors;
  std::set<std::string> paths;
  for (const WalkEntry& e : entries) {
    if (e.is_error())
      errors.push_back(e.path);
    else
      paths.insert(e.path);
  }
  // The locked folder appears twice in the walk, first as an entry and then as an error with the
  // same path, which is why by_path is not used here.
  EXPECT_EQ(errors, std::vector<std::string>{tree.path("locked")});
  EXPECT_TRUE(paths.count(tree.path("locked"))); // listed as an entry before it failed
  EXPECT_FALSE(paths.count(tree.path("locked/hidden.pdf")));
  EXPECT_TRUE(paths.count(tree.path("open/seen.pdf")));
}

TEST(DirWalker, RootThatDoesNotExistIsOneError) {
  FileTree tree;
  std::vector<WalkEntry> entries = walk_all(LinuxDirWalker(), tree.path("gone"));
  // A missing root gives no Directory entry before the error, and the walk ends after it.
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].path, tree.path("gone"));
  EXPECT_EQ(entries[0].error, std::errc::no_such_file_or_directory);
}

TEST(DirWalker, CanList) {
  FileTree tree;
  tree.write("file.pdf", "f");
  tree.mkdir("locked");
  tree.chmod("locked", 0);
  tree.symlink(tree.root(), "link");
  test::EnforcedPermissions enforced;

  struct Case {
    const char* name;
    std::string path;
    bool listable;
  };
  LinuxDirWalker walker;
  // The link counts as listable because its target is. The locked folder exists but cannot be
  // opened for reading, so existence alone is not enough.
  for (const Case& c :
       {Case{"folder", tree.root(), true}, Case{"link to a folder", tree.path("link"), true},
        Case{"missing", tree.path("gone"), false}, Case{"a file", tree.path("file.pdf"), false},
        Case{"no permission", tree.path("locked"), false}}) {
    EXPECT_EQ(walker.can_list(c.path), c.listable) << c.name;
  }
}

} // namespace
} // namespace vemra::platform
