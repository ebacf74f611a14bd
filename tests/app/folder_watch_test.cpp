// Folder watchers on real folders: a folder added through the command is listed and searchable,
// and every later change in it (written, renamed, deleted, in a sub-folder made after the watch
// began) is in the library after one quiet rescan; the quiet window with its upper bound; a
// rescan that throws; watchers replaced, refused and removed, also while the folder goes.
#include "app/folder_watchers.h"

#include <gtest/gtest.h>

#include <thread>

#include "app/library_app.h"
#include "app/library_commands.h"

namespace vemra::app {
namespace {

using test_support::count_of;
using test_support::Event;
using test_support::LibraryApp;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

class FolderWatch : public testing::Test {
protected:
  std::size_t reloads() { return count_of(app.log().events(), "library-changed"); }

  // Makes the change and waits for the one rescan it causes.
  void change_and_rescan(const std::function<void()>& change) {
    const std::size_t before = reloads();
    change();
    ASSERT_TRUE(app.wait_for_reloads(before + 1));
  }
  // Makes the change and waits until a rescan has brought the words' documents to `found`. On a
  // loaded machine the parts of one change may fall into two quiet windows.
  bool change_until_found(const std::function<void()>& change, const std::string& words,
                          const std::vector<std::string>& found) {
    const std::size_t before = reloads();
    change();
    return app.eventually([&] { return reloads() > before && app.search(words) == found; });
  }

  LibraryApp app;
  test::FileTree docs;
};

TEST_F(FolderWatch, EveryChangeIsInTheLibraryAfterOneQuietRescan) {
  docs.write("letter.txt", "a letter about marmalade");
  docs.write("notes/plan.md", "quince harvest");
  ASSERT_EQ(app.invoke("add_folder", R"({"path":")" + docs.root() + R"(","fetchCloud":true})"),
            R"({"ok":1})");
  ASSERT_TRUE(app.wait_for_reloads(2));
  EXPECT_EQ(app.invoke("list_folders", "{}"),
            R"({"ok":[{"id":1,"path":")" + docs.root() +
                R"(","fetchCloud":true,"files":2,"unavailable":false}]})");
  EXPECT_EQ(app.search("marmalade"), std::vector<std::string>{docs.path("letter.txt")});
  app.log().clear();

  struct Step {
    const char* name;
    std::function<void()> change;
    const char* word;
    std::vector<std::string> found;
  };
  const Step steps[] = {
      {"a new file",
       [&] { docs.write("fresh.txt", "pomegranate"); },
       "pomegranate",
       {docs.path("fresh.txt")}},
      {"a file rewritten", [&] { docs.write("fresh.txt", "persimmon"); }, "pomegranate", {}},
      {"a file renamed",
       [&] { std::filesystem::rename(docs.path("letter.txt"), docs.path("renamed.txt")); },
       "marmalade",
       {docs.path("letter.txt") + " (missing)", docs.path("renamed.txt")}},
      {"a file deleted",
       [&] { docs.remove("notes/plan.md"); },
       "quince",
       {docs.path("notes/plan.md") + " (missing)"}},
      {"a sub-folder made with a file in it",
       [&] {
         docs.mkdir("later/inside");
         docs.write("later/inside/deep.txt", "tamarind");
       },
       "tamarind",
       {docs.path("later/inside/deep.txt")}},
      {"a file in the new sub-folder",
       [&] { docs.write("later/inside/second.txt", "kumquat"); },
       "kumquat",
       {docs.path("later/inside/second.txt")}},
      {"a rename in the new sub-folder",
       [&] {
         std::filesystem::rename(docs.path("later/inside/deep.txt"),
                                 docs.path("later/inside/deeper.txt"));
       },
       "tamarind",
       {docs.path("later/inside/deep.txt") + " (missing)", docs.path("later/inside/deeper.txt")}},
      {"a delete in the new sub-folder",
       [&] { docs.remove("later/inside/second.txt"); },
       "kumquat",
       {docs.path("later/inside/second.txt") + " (missing)"}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    EXPECT_TRUE(change_until_found(s.change, s.word, s.found));
    EXPECT_EQ(app.search(s.word), s.found);
  }
  EXPECT_EQ(app.search("persimmon"), std::vector<std::string>{docs.path("fresh.txt")});
  // A rescan is quiet: it never shows in the activity.
  EXPECT_EQ(count_of(app.log().events(), "activity-progress"), 0u);
}

// Sends one change every `gap` for `length`; the times of the sends.
std::vector<Clock::time_point> send_stream(ChangeChannel& channel, std::chrono::milliseconds gap,
                                           std::chrono::milliseconds length) {
  std::vector<Clock::time_point> sent;
  const Clock::time_point end = Clock::now() + length;
  while (Clock::now() < end) {
    channel.send();
    sent.push_back(Clock::now());
    std::this_thread::sleep_for(gap);
  }
  return sent;
}

std::chrono::milliseconds longest_gap(const std::vector<Clock::time_point>& sent) {
  std::chrono::milliseconds gap{0};
  for (std::size_t i = 1; i < sent.size(); ++i)
    gap =
        std::max(gap, std::chrono::duration_cast<std::chrono::milliseconds>(sent[i] - sent[i - 1]));
  return gap;
}

TEST(QuietWindow, ABurstEndsWhenTheChangesPause) {
  ChangeChannel channel;
  std::vector<Clock::time_point> sent;
  std::thread sender([&] {
    for (int i = 0; i < 10; ++i) {
      channel.send();
      sent.push_back(Clock::now());
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  EXPECT_TRUE(wait_for_burst(channel));
  const Clock::time_point ended = Clock::now();
  sender.join();
  // One burst for all ten: nothing is left waiting.
  EXPECT_EQ(channel.receive_until(Clock::now()), ChangeChannel::Received::Timeout);
  if (longest_gap(sent) >= kDebounceTimings.quiet)
    GTEST_SKIP() << "the machine held the sender up longer than the quiet window";
  EXPECT_GE(ended - sent.back(), kDebounceTimings.quiet);
}

// Before, a file rewritten more often than the quiet window (a log, a download) kept its folder
// from being rescanned for as long as the writes went on.
TEST(QuietWindow, AStreamOfChangesStillEndsItsBurstInTime) {
  ChangeChannel channel;
  const DebounceTimings timings{std::chrono::milliseconds(400), std::chrono::milliseconds(1000)};
  std::vector<Clock::time_point> sent;
  std::thread sender([&] { sent = send_stream(channel, std::chrono::milliseconds(20), 3000ms); });
  channel.receive_until(Clock::now() + 5s); // the stream has begun
  ASSERT_TRUE(wait_for_burst(channel, timings));
  const Clock::time_point ended = Clock::now();
  sender.join();
  EXPECT_LT(ended, sent.back());
}

TEST(QuietWindow, AClosedChannelEndsTheWindowAndThenTheThread) {
  ChangeChannel channel;
  channel.send();
  channel.close();
  EXPECT_TRUE(wait_for_burst(channel,
                             {std::chrono::milliseconds(60000), std::chrono::milliseconds(60000)}));
  EXPECT_FALSE(wait_for_burst(channel));
}

TEST(QuietWindow, ChangesDuringARescanLeadToOneMoreRescan) {
  ChangeChannel channel;
  for (int i = 0; i < 5; ++i)
    channel.send(); // while the rescan ran
  EXPECT_TRUE(
      wait_for_burst(channel, {std::chrono::milliseconds(50), std::chrono::milliseconds(500)}));
  EXPECT_EQ(channel.receive_until(Clock::now()), ChangeChannel::Received::Timeout);
}

// A walker whose first walk throws; later walks are the system's.
class FailsOnce final : public platform::DirWalker {
public:
  bool can_list(const std::string& path) const override {
    return platform::linux_file_system().walker.can_list(path);
  }
  std::unique_ptr<platform::DirWalk> walk(const std::string& root) const override {
    if (!failed_.exchange(true))
      throw std::runtime_error("the walker fell over");
    return platform::linux_file_system().walker.walk(root);
  }

  bool failed() const { return failed_; }

private:
  mutable std::atomic<bool> failed_{false};
};

// Before, an exception in a rescan ended the whole process.
TEST_F(FolderWatch, ARescanThatThrowsIsDroppedAndTheWatchGoesOn) {
  app.exec("INSERT INTO folders (id, path) VALUES (1, '" + docs.root() + "')");
  struct Owner {
    FailsOnce walker;
    platform::FileSystem fs{walker, platform::linux_file_system().metadata,
                            platform::linux_file_system().attributes};
  };
  auto owner = std::make_shared<Owner>();
  BackgroundServices services = system_services();
  services.fs = std::shared_ptr<const platform::FileSystem>(owner, &owner->fs);
  watch_folder(app.state(), app.app(), 1, services);
  ASSERT_TRUE(has_watcher(app.state(), 1));

  docs.write("first.txt", "apricot");
  // The throwing rescan sends nothing; the next change's rescan works.
  ASSERT_TRUE(app.eventually([&] { return owner->walker.failed(); }));
  docs.write("second.txt", "damson");
  ASSERT_TRUE(app.eventually([&] { return !app.search("damson").empty(); }));
  // The rescan reads both files in the order it found them, which need not be the order written.
  ASSERT_TRUE(app.eventually([&] { return !app.search("apricot").empty(); }));
  EXPECT_EQ(app.search("apricot"), std::vector<std::string>{docs.path("first.txt")});
}

// Before, each watcher took a watch instance of its own, and past the system's 128 the folders
// beyond were silently left unwatched.
TEST_F(FolderWatch, TwoHundredFoldersAreAllWatchedAndRescanned) {
  constexpr int kFolders = 200;
  std::string values;
  for (int id = 1; id <= kFolders; ++id) {
    docs.mkdir("f" + std::to_string(id));
    values += (id > 1 ? ", (" : "(") + std::to_string(id) + ", '" +
              docs.path("f" + std::to_string(id)) + "')";
  }
  app.exec("INSERT INTO folders (id, path) VALUES " + values);
  for (int id = 1; id <= kFolders; ++id) {
    watch_folder(app.state(), app.app(), id);
    ASSERT_TRUE(has_watcher(app.state(), id)) << id;
  }
  // The last folders, the ones past the system's limit before, each see a change.
  constexpr int kChanged = 10;
  for (int id = kFolders - kChanged + 1; id <= kFolders; ++id)
    docs.write("f" + std::to_string(id) + "/note.txt", "folder" + std::to_string(id));
  EXPECT_TRUE(app.eventually([&] {
    return app.rows("SELECT COUNT(*) FROM files WHERE state = 'ok'") ==
               std::vector<std::string>{std::to_string(kChanged)} &&
           app.search("folder200") == std::vector<std::string>{docs.path("f200/note.txt")};
  }));
}

TEST_F(FolderWatch, WatchersAreReplacedRefusedAndRemoved) {
  test::FileTree other;
  app.exec("INSERT INTO folders (id, path) VALUES (1, '" + docs.root() + "'), (2, '" +
           other.path("gone") + "')");

  watch_folder(app.state(), app.app(), 1);
  auto first = [&] {
    std::lock_guard lock(app.state().watchers.mutex);
    return app.state().watchers.by_folder.at(1);
  }();
  watch_folder(app.state(), app.app(), 1);
  {
    std::lock_guard lock(app.state().watchers.mutex);
    EXPECT_EQ(app.state().watchers.by_folder.size(), 1u);
    EXPECT_NE(app.state().watchers.by_folder.at(1), first);
  }
  first.reset();

  // A path that does not exist and a folder that is not in the library: no watcher, no word.
  watch_folder(app.state(), app.app(), 2);
  watch_folder(app.state(), app.app(), 3);
  EXPECT_FALSE(has_watcher(app.state(), 2));
  EXPECT_FALSE(has_watcher(app.state(), 3));
  EXPECT_EQ(app.log().events(), std::vector<Event>{});

  auto started = start_watcher(app.library(), 2,
                               WatchContext{2, app.app(), app.state().analysis, app.state().db,
                                            app.state().cancel, system_services()});
  ASSERT_FALSE(started);
  EXPECT_EQ(app_error_display(started.error()), "Vemra could not read " + other.path("gone") +
                                                    ": No such file or directory (os error 2)");

  change_and_rescan([&] { docs.write("one.txt", "one"); });
  remove_watcher(app.state(), 1);
  EXPECT_FALSE(has_watcher(app.state(), 1));
  const std::size_t before = reloads();
  docs.write("two.txt", "two");
  // Nothing may come: wait out one quiet window and a little more.
  EXPECT_FALSE(app.wait_for_reloads(before + 1, kDebounceTimings.quiet + 600ms));
  EXPECT_TRUE(app.search("two").empty());
}

// The folder monitor's watch_folder looked the folder up, then remove_folder ran to its end (it
// found no watcher to take), then the watcher was stored: it watched a deleted folder for the
// life of the process.
TEST_F(FolderWatch, AFolderRemovedWhileItsWatcherStartsKeepsNoWatcher) {
  app.exec("INSERT INTO folders (id, path) VALUES (1, '" + docs.root() + "')");
  BackgroundServices services = system_services();
  const TreeWatcher real = services.watch;
  services.watch = [&](const std::string& root, platform::WatchHandler handler) {
    EXPECT_TRUE(remove_folder(app.state(), 1));
    return real(root, std::move(handler));
  };
  watch_folder(app.state(), app.app(), 1, services);
  EXPECT_FALSE(has_watcher(app.state(), 1));
  EXPECT_EQ(app.invoke("list_folders", "{}"), R"({"ok":[]})");

  // A folder that stays is still watched.
  app.exec("INSERT INTO folders (id, path) VALUES (2, '" + docs.root() + "')");
  watch_folder(app.state(), app.app(), 2, system_services());
  EXPECT_TRUE(has_watcher(app.state(), 2));
}

// The same race when the id is used again: the folder was removed and another added under its id
// before the watcher was stored, and the second look-up, which checked only the id, kept the new
// folder watched at the old path for the life of the process. Also the second remove in a row.
TEST_F(FolderWatch, AFolderReplacedUnderItsIdWhileItsWatcherStartsIsNotWatchedAtTheOldPath) {
  test::FileTree other;
  const auto paths_watched = [&] {
    std::vector<std::string> paths;
    std::lock_guard lock(app.state().watchers.mutex);
    for (const auto& [id, watcher] : app.state().watchers.by_folder)
      paths.push_back(std::static_pointer_cast<FolderWatcher>(watcher)->path);
    return paths;
  };
  const struct {
    const char* name;
    std::string new_path; // of the folder added under the same id; empty for none
    bool removed_again;
    std::vector<std::string> watched;
  } cases[] = {
      {"another folder under the id", other.root(), false, {}},
      {"removed, added and removed again", other.root(), true, {}},
      {"the same folder again", docs.root(), false, {docs.root()}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    app.exec("INSERT INTO folders (id, path) VALUES (1, '" + docs.root() + "')");
    BackgroundServices services = system_services();
    const TreeWatcher real = services.watch;
    services.watch = [&](const std::string& root, platform::WatchHandler handler) {
      EXPECT_TRUE(remove_folder(app.state(), 1));
      app.exec("INSERT INTO folders (id, path) VALUES (1, '" + c.new_path + "')");
      if (c.removed_again) {
        EXPECT_TRUE(remove_folder(app.state(), 1));
      }
      return real(root, std::move(handler));
    };
    watch_folder(app.state(), app.app(), 1, services);
    EXPECT_EQ(paths_watched(), c.watched);
    remove_watcher(app.state(), 1);
    app.exec("DELETE FROM folders");
  }

  // Nothing rescans the old folder for the new one.
  app.exec("INSERT INTO folders (id, path) VALUES (1, '" + docs.root() + "')");
  BackgroundServices services = system_services();
  const TreeWatcher real = services.watch;
  services.watch = [&](const std::string& root, platform::WatchHandler handler) {
    EXPECT_TRUE(remove_folder(app.state(), 1));
    app.exec("INSERT INTO folders (id, path) VALUES (1, '" + other.root() + "')");
    return real(root, std::move(handler));
  };
  watch_folder(app.state(), app.app(), 1, services);
  const std::size_t before = reloads();
  docs.write("old.txt", "old");
  EXPECT_FALSE(app.wait_for_reloads(before + 1, kDebounceTimings.quiet + 600ms));
}

} // namespace
} // namespace vemra::app
