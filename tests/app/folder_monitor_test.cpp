// The folder monitor's passes on real folders: a folder renamed away is marked unavailable, and
// once it is back it is scanned again with a new watcher; the edge cases of both tests; and a
// listing that hangs while the commands that change the watchers go on.
#include "app/folder_monitor.h"

#include <gtest/gtest.h>

#include <thread>

#include "app/folder_watchers.h"
#include "app/library_app.h"
#include "app/scan_run.h"

namespace vemra::app {
namespace {

using test_support::count_of;
using test_support::Event;
using test_support::LibraryApp;

// A watch that never reports: the folder has a watcher, and no rescan of its own gets in the way
// of what the monitor does.
class SilentWatch final : public platform::DirWatcher {};

BackgroundServices silent_watches() {
  BackgroundServices services = system_services();
  services.watch = [](const std::string&, platform::WatchHandler)
      -> vemra::expected<std::unique_ptr<platform::DirWatcher>, std::string> {
    return std::make_unique<SilentWatch>();
  };
  return services;
}

BackgroundServices failing_watches() {
  BackgroundServices services = system_services();
  services.watch = [](const std::string&, platform::WatchHandler)
      -> vemra::expected<std::unique_ptr<platform::DirWatcher>, std::string> {
    return vemra::unexpected(std::string("No space left on device (os error 28)"));
  };
  return services;
}

class Monitor : public testing::Test {
protected:
  Monitor() {
    docs.write("a.txt", "avocado");
    docs.write("sub/b.txt", "blueberry");
  }

  void add_library_folder(std::int64_t id, const std::string& path) {
    app.exec("INSERT INTO folders (id, path) VALUES (" + std::to_string(id) + ", '" + path + "')");
  }
  // A scan run of the folder, waited for.
  void scan(std::int64_t id) {
    const std::size_t before = count_of(app.log().events(), "library-changed");
    start_scan(app.state(), app.app(), ScanScope::one_folder(id));
    ASSERT_TRUE(app.wait_for_reloads(before + 2));
  }
  std::shared_ptr<void> watcher_of(std::int64_t id) {
    std::lock_guard lock(app.state().watchers.mutex);
    auto it = app.state().watchers.by_folder.find(id);
    return it == app.state().watchers.by_folder.end() ? nullptr : it->second;
  }
  // The events of one pass.
  std::vector<Event> pass(FolderMonitor& monitor) {
    app.log().clear();
    monitor.pass(app.app());
    return app.log().events();
  }

  LibraryApp app;
  test::FileTree docs, elsewhere;
};

TEST_F(Monitor, AFolderRenamedAwayAndBack) {
  add_library_folder(1, docs.root());
  scan(1);
  watch_folder(app.state(), app.app(), 1, silent_watches());
  const std::shared_ptr<void> first_watcher = watcher_of(1);
  ASSERT_TRUE(first_watcher);
  FolderMonitor monitor(system_services());
  const std::string listed = R"({"ok":[{"id":1,"path":")" + docs.root() +
                             R"(","fetchCloud":true,"files":2,"unavailable":)";

  EXPECT_EQ(pass(monitor), std::vector<Event>{}) << "reachable, available, watched";

  const std::string away = elsewhere.path("away");
  std::filesystem::rename(docs.root(), away);
  EXPECT_EQ(pass(monitor), (std::vector<Event>{Event{"library-changed", "null"}}));
  EXPECT_EQ(app.invoke("list_folders", "{}"), listed + "true}]}");
  EXPECT_EQ(app.rows("SELECT state FROM files ORDER BY path"),
            (std::vector<std::string>{"unavailable", "unavailable"}));
  EXPECT_EQ(pass(monitor), std::vector<Event>{}) << "still away";

  std::filesystem::rename(away, docs.root());
  app.log().clear();
  monitor.pass(app.app());
  EXPECT_EQ(monitor.restarted(), std::set<std::int64_t>{1});
  ASSERT_TRUE(app.wait_for_reloads(2)); // the restart's scan run
  EXPECT_EQ(app.invoke("list_folders", "{}"), listed + "false}]}");
  EXPECT_EQ(app.search("blueberry"), std::vector<std::string>{docs.path("sub/b.txt")});
  const std::shared_ptr<void> second_watcher = watcher_of(1);
  EXPECT_TRUE(second_watcher);
  EXPECT_NE(second_watcher, first_watcher);

  EXPECT_EQ(pass(monitor), std::vector<Event>{}) << "back, available, watched";
  EXPECT_EQ(monitor.restarted(), std::set<std::int64_t>{});

  // The new watcher is the system's: a change is rescanned.
  app.log().clear();
  docs.write("sub/c.txt", "cranberry");
  ASSERT_TRUE(app.wait_for_reloads(1));
  EXPECT_EQ(app.search("cranberry"), std::vector<std::string>{docs.path("sub/c.txt")});
}

TEST_F(Monitor, WhoIsRescannedAndWhoIsRestarted) {
  test::FileTree empty, second;
  second.write("s.txt", "strawberry");
  add_library_folder(1, docs.root());
  add_library_folder(2, empty.root());
  add_library_folder(3, second.root());
  scan(1);
  scan(2);
  scan(3);
  for (std::int64_t id : {1, 2, 3})
    watch_folder(app.state(), app.app(), id, silent_watches());
  FolderMonitor monitor(system_services());

  // Two folders with documents and one without go in the same interval: the two are rescanned,
  // and the front end is told once.
  std::filesystem::rename(docs.root(), elsewhere.path("docs"));
  std::filesystem::rename(second.root(), elsewhere.path("second"));
  std::filesystem::rename(empty.root(), elsewhere.path("empty"));
  std::vector<std::int64_t> gone = folders_gone_offline(app.state(), system_services());
  std::sort(gone.begin(), gone.end());
  EXPECT_EQ(gone, (std::vector<std::int64_t>{1, 3}));
  EXPECT_EQ(pass(monitor), (std::vector<Event>{Event{"library-changed", "null"}}));
  EXPECT_EQ(app.rows("SELECT DISTINCT state FROM files"), std::vector<std::string>{"unavailable"});

  // Unreachable and without a watcher: not restarted until it can be listed.
  remove_watcher(app.state(), 2);
  EXPECT_EQ(folders_to_restart(app.state(), system_services()), std::vector<std::int64_t>{});
  std::filesystem::rename(elsewhere.path("empty"), empty.root());
  EXPECT_EQ(folders_to_restart(app.state(), system_services()), std::vector<std::int64_t>{2});

  // Restarted once; its new watcher fails, and it is not restarted again while it stays on the
  // list.
  FolderMonitor failing(failing_watches());
  app.log().clear();
  failing.pass(app.app());
  EXPECT_EQ(failing.restarted(), std::set<std::int64_t>{2});
  ASSERT_TRUE(app.wait_for_reloads(2));
  EXPECT_FALSE(watcher_of(2));
  EXPECT_EQ(pass(failing), std::vector<Event>{});
  EXPECT_EQ(failing.restarted(), std::set<std::int64_t>{2});

  // Removed from the library: gone from both tests, and from the restarted set.
  EXPECT_EQ(app.invoke("remove_folder", R"({"id":2})"), R"({"ok":null})");
  EXPECT_EQ(pass(failing), std::vector<Event>{});
  EXPECT_EQ(failing.restarted(), std::set<std::int64_t>{});
}

// A walker whose listing of one path hangs until the test lets it go.
class HangingWalker final : public platform::DirWalker {
public:
  explicit HangingWalker(std::string hanging) : hanging_(std::move(hanging)) {}
  bool can_list(const std::string& path) const override {
    if (path == hanging_) {
      std::unique_lock lock(mutex_);
      entered_ = true;
      changed_.notify_all();
      changed_.wait(lock, [this] { return released_; });
    }
    return platform::linux_file_system().walker.can_list(path);
  }
  std::unique_ptr<platform::DirWalk> walk(const std::string& root) const override {
    return platform::linux_file_system().walker.walk(root);
  }
  bool wait_entered() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [this] { return entered_; });
  }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

private:
  std::string hanging_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  mutable bool entered_ = false;
  bool released_ = false;
};

// Before, the restart test listed the folders with the watcher lock held, so one hung network
// mount held up add_folder and remove_folder on the command thread.
TEST_F(Monitor, AHungListingHoldsUpNoCommand) {
  test::FileTree other;
  add_library_folder(1, docs.root());
  add_library_folder(2, other.root());
  struct Owner {
    explicit Owner(std::string path) : walker(std::move(path)) {}
    HangingWalker walker;
    platform::FileSystem fs{walker, platform::linux_file_system().metadata,
                            platform::linux_file_system().attributes};
  };
  auto owner = std::make_shared<Owner>(docs.root());
  BackgroundServices hanging = system_services();
  hanging.fs = std::shared_ptr<const platform::FileSystem>(owner, &owner->fs);

  std::vector<std::int64_t> restart;
  std::thread monitor([&] { restart = folders_to_restart(app.state(), hanging); });
  ASSERT_TRUE(owner->walker.wait_entered());
  // While the listing hangs: the hung folder gets its watcher by the command, and a new folder
  // is added and removed.
  test::FileTree third;
  EXPECT_EQ(app.invoke("add_folder", R"({"path":")" + docs.root() + R"(","fetchCloud":true})"),
            R"({"ok":1})");
  EXPECT_EQ(app.invoke("add_folder", R"({"path":")" + third.root() + R"(","fetchCloud":true})"),
            R"({"ok":3})");
  EXPECT_EQ(app.invoke("remove_folder", R"({"id":3})"), R"({"ok":null})");
  owner->walker.release();
  monitor.join();
  // Checked again under the lock: the folder that has a watcher now is left alone.
  EXPECT_EQ(restart, std::vector<std::int64_t>{2});
  EXPECT_TRUE(app.wait_for_reloads(4));
}

} // namespace
} // namespace vemra::app
