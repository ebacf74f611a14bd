/*
 * Checks how the data folder for an application id is derived from two environment variables,
 * XDG_DATA_HOME and HOME. One table drives it: each row sets or removes both variables through the
 * helper, so nothing is carried over from the row before, and then compares either the path or the
 * start of the error.
 */
#include "shell/known_folders.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace vemra::shell {
namespace {

// Null removes the variable, which is a different case from setting it to an empty text.
void set_env(const char* name, const char* value) {
  if (value) {
    setenv(name, value, 1);
  } else {
    unsetenv(name);
  }
}

TEST(AppLocalDataDir, FollowsTheXdgRules) {
  struct Case {
    const char* name;
    const char* xdg_data_home;
    const char* home;
    const char* expected; // null: the path error
  };
  const Case cases[] = {
      {"XDG_DATA_HOME wins", "/xdg/data", "/home/u", "/xdg/data/app.vemra.desktop"},
      {"HOME without XDG_DATA_HOME", nullptr, "/home/u", "/home/u/.local/share/app.vemra.desktop"},
      {"a relative XDG_DATA_HOME is ignored", "rel/data", "/home/u",
       "/home/u/.local/share/app.vemra.desktop"},
      {"an empty XDG_DATA_HOME is ignored", "", "/home/u",
       "/home/u/.local/share/app.vemra.desktop"},
      {"neither", nullptr, nullptr, nullptr},
      {"only relative values", "rel", "also-rel", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    set_env("XDG_DATA_HOME", c.xdg_data_home);
    set_env("HOME", c.home);
    auto dir = app_local_data_dir("app.vemra.desktop");
    if (c.expected) {
      ASSERT_TRUE(dir) << dir.error();
      EXPECT_EQ(dir->string(), c.expected);
    } else {
      ASSERT_FALSE(dir);
      // Searching only at position 0 makes this a prefix check; the rest of the message is free.
      EXPECT_EQ(dir.error().rfind("unknown path", 0), 0u) << dir.error();
    }
  }
}

} // namespace
} // namespace vemra::shell
