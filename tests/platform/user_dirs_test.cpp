// The user's folders from user-dirs.dirs: the entry forms xdg-user-dirs writes, the ones it
// does not, and the fallbacks when the file or an entry is missing.
#include "platform/user_dirs.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "index/temp_folder.h"

namespace vemra::platform {
namespace {

// A result has three forms that the cases keep apart: a path, an empty string for a folder
// switched off by pointing it at home, and nullopt when the text holds no usable entry for the
// key.
TEST(UserDirs, EntriesAreReadAsXdgUserDirsWritesThem) {
  const std::string home = "/home/ann";
  struct Case {
    const char* name;
    const char* text;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {"under home", "XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n", "/home/ann/Documents"},
      {"absolute", "XDG_DOCUMENTS_DIR=\"/data/docs\"\n", "/data/docs"},
      {"escaped quote, dollar and backslash",
       "XDG_DOCUMENTS_DIR=\"$HOME/My \\\"Docs\\\" \\$5 \\\\x\"\n", "/home/ann/My \"Docs\" $5 \\x"},
      {"a trailing slash", "XDG_DOCUMENTS_DIR=\"$HOME/Documents/\"\n", "/home/ann/Documents"},
      {"home itself switches it off", "XDG_DOCUMENTS_DIR=\"$HOME\"\n", ""},
      {"home with a slash switches it off", "XDG_DOCUMENTS_DIR=\"$HOME/\"\n", ""},
      {"leading blanks and a comment", "# the user's dirs\n  XDG_DOCUMENTS_DIR=\"$HOME/D\"\n",
       "/home/ann/D"},
      {"the last entry counts", "XDG_DOCUMENTS_DIR=\"$HOME/a\"\nXDG_DOCUMENTS_DIR=\"$HOME/b\"\n",
       "/home/ann/b"},
      {"another key", "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n", std::nullopt},
      {"a key that only starts the same", "XDG_DOCUMENTS_DIRX=\"$HOME/x\"\n", std::nullopt},
      {"relative", "XDG_DOCUMENTS_DIR=\"docs\"\n", std::nullopt},
      {"a variable that is not HOME", "XDG_DOCUMENTS_DIR=\"$HOMEX/docs\"\n", std::nullopt},
      {"no closing quote", "XDG_DOCUMENTS_DIR=\"$HOME/docs\n", std::nullopt},
      {"no quotes", "XDG_DOCUMENTS_DIR=$HOME/docs\n", std::nullopt},
      {"empty file", "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The home folder is passed in, so this test needs no environment variables and no file.
    EXPECT_EQ(user_dirs_entry(c.text, "XDG_DOCUMENTS_DIR", home), c.want);
  }
}

// The steps depend on their order: first no file, then a file, then a setting that hides that file
// again.
TEST(UserDirs, FoldersComeFromTheConfigurationOrTheirDefaultNames) {
  test::TempFolder temp;
  // The test creates `config` but not this folder, because the results are compared as strings.
  const std::string home = (temp.path() / "home").string();
  std::filesystem::create_directories(temp.path() / "config");
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (temp.path() / "config").c_str(), 1);
  EXPECT_EQ(home_folder(), home);
  // No file: the names xdg-user-dirs would give.
  EXPECT_EQ(user_folder(UserFolder::Documents), home + "/Documents");
  EXPECT_EQ(user_folder(UserFolder::Downloads), home + "/Downloads");
  // The stream is a temporary, destroyed at the end of the statement, so the text is flushed and
  // closed before the next call reads it.
  std::ofstream(temp.path() / "config" / "user-dirs.dirs")
      << "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\nXDG_DESKTOP_DIR=\"$HOME/\"\n";
  EXPECT_EQ(user_folder(UserFolder::Documents), home + "/Papers");
  // `user_folder` reports a switched-off folder as nullopt, while Downloads, which has no entry,
  // still gets its default name.
  EXPECT_EQ(user_folder(UserFolder::Desktop), std::nullopt);
  EXPECT_EQ(user_folder(UserFolder::Downloads), home + "/Downloads");
  // A relative XDG_CONFIG_HOME is ignored: the file under $HOME/.config counts.
  setenv("XDG_CONFIG_HOME", "config", 1);
  // Nothing exists under `home/.config`, so the answer falls back from Papers to the default name.
  EXPECT_EQ(user_folder(UserFolder::Documents), home + "/Documents");
  unsetenv("XDG_CONFIG_HOME");
}

} // namespace
} // namespace vemra::platform
