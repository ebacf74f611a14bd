// The real start-up on a library that already holds a folder: every folder is watched and the
// whole library scanned before the state is handed over, and tag changes reach the windows as
// "undo-event" from the first command on.
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/folder_watchers.h"
#include "app/library_app.h"
#include "app/run.h"
#include "index/folders.h"

namespace vemra::app {
namespace {

using test_support::count_of;
using test_support::LibraryApp;

TEST(StartServices, FoldersAreWatchedAndScannedAndUndoStepsReported) {
  test::FileTree data, docs;
  docs.write("old.txt", "gooseberry");
  {
    auto library = index::open_library(data.path("vemra.db"));
    ASSERT_TRUE(library);
    ASSERT_TRUE(index::insert_folder(**library, docs.root(), true));
  }
  setenv("VEMRA_DATA_DIR", data.root().c_str(), 1);
  setenv("XDG_DATA_HOME", data.path("xdg").c_str(), 1);
  setenv("HOME", data.root().c_str(), 1);

  shell::Hooks hooks = LibraryApp::default_hooks();
  hooks.setup = setup;
  LibraryApp app(false, hooks);
  ASSERT_EQ(app.core().run_setup(), std::nullopt);
  // The first scan run was under way before the state was handed over.
  ASSERT_TRUE(app.wait_for_reloads(2));
  EXPECT_EQ(app.search("gooseberry"), std::vector<std::string>{docs.path("old.txt")});
  EXPECT_TRUE(has_watcher(app.state(), 1));

  const std::size_t before = count_of(app.log().events(), "library-changed");
  docs.write("new.txt", "elderberry");
  ASSERT_TRUE(app.wait_for_reloads(before + 1));
  EXPECT_EQ(app.search("elderberry"), std::vector<std::string>{docs.path("new.txt")});

  EXPECT_EQ(app.invoke("create_tag", R"({"name":"Fruit"})"), R"({"ok":1})");
  EXPECT_EQ(count_of(app.log().events(), "undo-event"), 1u);
}

} // namespace
} // namespace vemra::app
