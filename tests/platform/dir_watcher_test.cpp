// The recursive folder watcher on real folders: changes at any depth, folders made or moved in
// later (with what they already held), folders moved away, a lost event queue, the watch limit,
// dropping the watcher, and more watchers than the system allows watch instances.
#include "platform/dir_watcher.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <list>
#include <mutex>
#include <vector>

#include "support/file_tree.h"

namespace vemra::platform {
namespace {

using test::FileTree;
using namespace std::chrono_literals;

// What a watcher reported, with a bounded wait for more.
class Notices {
public:
  WatchHandler handler() {
    return [this](WatchNotice notice, const std::string& path) {
      std::unique_lock lock(mutex_);
      held_.wait(lock, [this] { return !hold_; });
      notices_.push_back(notice);
      paths_.push_back(path);
      changed_.notify_all();
    };
  }
  // Waits (at most 10 s) until more than `seen` notices have come; their number.
  std::size_t wait_beyond(std::size_t seen) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, 10s, [&] { return notices_.size() > seen; });
    return notices_.size();
  }
  std::size_t count() {
    std::lock_guard lock(mutex_);
    return notices_.size();
  }
  // Waits (at most 10 s) until the path has been reported; the paths reported until then.
  std::vector<std::string> wait_for_path(const std::string& path) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(
        lock, 10s, [&] { return std::find(paths_.begin(), paths_.end(), path) != paths_.end(); });
    return paths_;
  }
  bool saw(WatchNotice notice) {
    std::lock_guard lock(mutex_);
    return std::find(notices_.begin(), notices_.end(), notice) != notices_.end();
  }
  std::vector<std::string> paths() {
    std::lock_guard lock(mutex_);
    return paths_;
  }
  // Makes the watcher's thread wait inside the handler (so the system's queue fills up).
  void hold(bool on) {
    {
      std::lock_guard lock(mutex_);
      hold_ = on;
    }
    held_.notify_all();
  }

private:
  std::mutex mutex_;
  std::condition_variable changed_, held_;
  std::vector<WatchNotice> notices_;
  std::vector<std::string> paths_;
  bool hold_ = false;
};

std::unique_ptr<DirWatcher> watch(const std::string& root, Notices& notices) {
  auto watcher = watch_tree(root, notices.handler());
  EXPECT_TRUE(watcher) << (watcher ? "" : watcher.error());
  return watcher ? std::move(*watcher) : nullptr;
}

TEST(DirWatcher, ChangesAtAnyDepthAreReported) {
  FileTree tree;
  tree.write("top.txt", "a");
  tree.write("a/b/c/deep.txt", "a");
  Notices notices;
  auto watcher = watch(tree.root(), notices);
  ASSERT_TRUE(watcher);

  struct Case {
    const char* name;
    std::function<void()> change;
  };
  const Case cases[] = {
      {"a file written at the root", [&] { tree.write("top.txt", "b"); }},
      {"a file made three folders down", [&] { tree.write("a/b/c/new.txt", "n"); }},
      {"a file written three folders down", [&] { tree.write("a/b/c/deep.txt", "b"); }},
      {"a file renamed",
       [&] { std::filesystem::rename(tree.path("a/b/c/new.txt"), tree.path("a/b/renamed.txt")); }},
      {"a file deleted", [&] { tree.remove("a/b/renamed.txt"); }},
      {"a file's permissions", [&] { tree.chmod("a/b/c/deep.txt", 0600); }},
      {"a folder made", [&] { tree.mkdir("a/fresh"); }},
      {"a folder deleted", [&] { tree.remove("a/fresh"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t before = notices.count();
    c.change();
    EXPECT_GT(notices.wait_beyond(before), before);
  }
}

TEST(DirWatcher, FoldersMadeOrMovedInLaterAreWatchedWithWhatTheyHeld) {
  FileTree tree, outside;
  Notices notices;
  auto watcher = watch(tree.root(), notices);
  ASSERT_TRUE(watcher);

  // Made in one go, faster than the watcher can add the inner folders' watches one by one.
  tree.mkdir("made/x/y/z");
  // Made elsewhere with its folders and files, then moved in whole.
  outside.write("moved/inner/file.txt", "m");
  std::filesystem::rename(outside.path("moved"), tree.path("moved"));
  notices.wait_beyond(0);

  for (const char* file : {"made/x/y/z/late.txt", "moved/inner/late.txt"}) {
    SCOPED_TRACE(file);
    // The watcher may still be adding watches: give it the time to, by a change it must see.
    const std::size_t before = notices.count();
    tree.write(std::string(std::filesystem::path(file).parent_path()) + "/probe", "p");
    EXPECT_GT(notices.wait_beyond(before), before);
    const std::size_t again = notices.count();
    tree.write(file, "l");
    EXPECT_GT(notices.wait_beyond(again), again);
  }
}

TEST(DirWatcher, AFolderMovedAwayIsNoLongerWatched) {
  FileTree tree, outside;
  tree.write("leaving/sub/file.txt", "f");
  tree.write("here.txt", "h");
  Notices notices;
  auto watcher = watch(tree.root(), notices);
  ASSERT_TRUE(watcher);
  std::filesystem::rename(tree.path("leaving"), outside.path("left"));
  notices.wait_for_path(tree.path("leaving"));

  // The system queues one watcher's events in order: the change at the root comes after anything
  // the moved folder could still report.
  ::chmod(outside.path("left/sub/file.txt").c_str(), 0600);
  ::chmod(tree.path("here.txt").c_str(), 0600);
  std::vector<std::string> paths = notices.wait_for_path(tree.path("here.txt"));
  ASSERT_EQ(paths.back(), tree.path("here.txt"));
  EXPECT_EQ(std::count(paths.begin(), paths.end(), tree.path("leaving/sub/file.txt")), 0);
}

TEST(DirWatcher, ALostQueueIsAnOverflowAndFoldersMadeMeanwhileAreWatched) {
  FileTree tree;
  tree.write("busy.txt", "");
  Notices notices;
  auto watcher = watch(tree.root(), notices);
  ASSERT_TRUE(watcher);

  notices.hold(true);
  tree.write("first.txt", "1"); // the watcher's thread now waits in the handler
  std::size_t queue = 16384;
  std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> queue;
  // Each write is a modify and a close; alternating, they are never merged into one.
  const int fd = ::open(tree.path("busy.txt").c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  for (std::size_t i = 0; i < queue; ++i) {
    ASSERT_EQ(::pwrite(fd, "x", 1, 0), 1);
    const int again = ::open(tree.path("busy.txt").c_str(), O_WRONLY);
    ::close(again);
  }
  ::close(fd);
  tree.mkdir("during/inner");
  notices.hold(false);

  // The overflow comes after the events that fitted the queue.
  for (std::size_t seen = 0; !notices.saw(WatchNotice::Overflow);) {
    const std::size_t now = notices.wait_beyond(seen);
    if (now == seen)
      break;
    seen = now;
  }
  EXPECT_TRUE(notices.saw(WatchNotice::Overflow));
  const std::size_t before = notices.count();
  tree.write("during/inner/seen.txt", "s");
  EXPECT_GT(notices.wait_beyond(before), before);
}

TEST(DirWatcher, FailuresToStart) {
  FileTree tree;
  for (const char* sub : {"a", "b", "c", "d", "e"})
    tree.mkdir(sub);
  Notices notices;

  auto limited = watch_tree(tree.root(), notices.handler(), WatchOptions{3});
  ASSERT_FALSE(limited);
  EXPECT_EQ(limited.error(), kWatchLimitText);

  auto missing = watch_tree(tree.path("gone"), notices.handler());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");

  tree.write("file.txt", "f");
  auto file = watch_tree(tree.path("file.txt"), notices.handler());
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error(), "Not a directory (os error 20)");
}

TEST(DirWatcher, DroppingTheWatcherDropsItsHandler) {
  FileTree tree;
  auto token = std::make_shared<int>(0);
  std::weak_ptr<int> alive = token;
  auto watcher = watch_tree(tree.root(), [token](WatchNotice, const std::string&) {});
  ASSERT_TRUE(watcher);
  token.reset();
  EXPECT_FALSE(alive.expired());
  watcher->reset();
  EXPECT_TRUE(alive.expired());
}

// The system's watch instances open in this process.
std::size_t inotify_instances() {
  std::size_t count = 0;
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    if (std::filesystem::read_symlink(fd.path(), error).string() == "anon_inode:inotify")
      ++count;
  }
  return count;
}

// Debian lets a user open 128 watch instances: 200 folders, each with its own watcher, are all
// watched through one, and each watcher hears of its own folder's change and of no other's.
TEST(DirWatcher, MoreWatchersThanTheSystemAllowsInstancesAllSeeTheirChanges) {
  constexpr int kFolders = 200;
  FileTree tree;
  std::list<Notices> notices(kFolders);
  std::vector<std::unique_ptr<DirWatcher>> watchers;
  auto each = notices.begin();
  for (int i = 0; i < kFolders; ++i, ++each) {
    tree.mkdir("folder" + std::to_string(i) + "/sub");
    auto watcher = watch_tree(tree.path("folder" + std::to_string(i)), each->handler());
    ASSERT_TRUE(watcher) << i << ": " << watcher.error();
    watchers.push_back(std::move(*watcher));
  }
  EXPECT_EQ(inotify_instances(), 1u);

  for (int i = 0; i < kFolders; ++i)
    tree.write("folder" + std::to_string(i) + "/sub/changed.txt", "c");
  each = notices.begin();
  for (int i = 0; i < kFolders; ++i, ++each) {
    SCOPED_TRACE(i);
    const std::string folder = tree.path("folder" + std::to_string(i));
    const std::vector<std::string> paths = each->wait_for_path(folder + "/sub/changed.txt");
    EXPECT_NE(std::find(paths.begin(), paths.end(), folder + "/sub/changed.txt"), paths.end());
    for (const std::string& path : paths)
      EXPECT_TRUE(path.starts_with(folder + "/")) << path;
  }
  watchers.clear();
  EXPECT_EQ(inotify_instances(), 0u);
}

// Two watchers of one folder hold the same watch of the shared instance: both hear of a change,
// and dropping one leaves the other's watch in place.
TEST(DirWatcher, TwoWatchersOfOneFolderKeepEachOthersWatch) {
  FileTree tree;
  tree.mkdir("sub");
  Notices first, second;
  auto one = watch(tree.root(), first);
  auto two = watch(tree.root(), second);
  ASSERT_TRUE(one && two);
  tree.write("sub/a.txt", "a");
  EXPECT_EQ(first.wait_for_path(tree.path("sub/a.txt")).back(), tree.path("sub/a.txt"));
  EXPECT_EQ(second.wait_for_path(tree.path("sub/a.txt")).back(), tree.path("sub/a.txt"));

  one.reset();
  tree.write("sub/b.txt", "b");
  tree.write("top.txt", "t");
  const std::vector<std::string> paths = second.wait_for_path(tree.path("top.txt"));
  EXPECT_NE(std::find(paths.begin(), paths.end(), tree.path("sub/b.txt")), paths.end());
  EXPECT_NE(std::find(paths.begin(), paths.end(), tree.path("top.txt")), paths.end());
}

// A limit reached once the watch runs is no silent loss: the handler hears an Error naming the
// folder left unwatched, while the folders watched before go on reporting.
TEST(DirWatcher, ALimitReachedLaterIsReportedAsAnError) {
  FileTree tree;
  tree.mkdir("a");
  Notices notices;
  auto watcher = watch_tree(tree.root(), notices.handler(), WatchOptions{2});
  ASSERT_TRUE(watcher) << watcher.error();
  tree.mkdir("b");
  notices.wait_for_path(tree.path("b"));
  tree.write("a/still.txt", "s");
  const std::vector<std::string> paths = notices.wait_for_path(tree.path("a/still.txt"));
  EXPECT_TRUE(notices.saw(WatchNotice::Error));
  EXPECT_NE(std::find(paths.begin(), paths.end(), tree.path("a/still.txt")), paths.end());
}

} // namespace
} // namespace vemra::platform
