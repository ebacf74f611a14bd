// A home of its own for a test program that uses the user's trash: HOME and XDG_DATA_HOME point
// into a fresh temporary folder before anything asks GIO for them (GLib reads them once per
// process), so the trash the tests fill and inspect is theirs alone. Including this header
// registers it for the whole program; such a suite is a program of its own for that reason.
#pragma once

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vemra::test {

class TrashHome final : public ::testing::Environment {
public:
  static std::string& root() {
    static std::string path;
    return path;
  }
  static std::string home() { return root() + "/home"; }
  static std::string data() { return root() + "/data"; }
  // The trash's two folders: the trashed files, and one ".trashinfo" entry for each.
  static std::string files_dir() { return data() + "/Trash/files"; }
  static std::string info_dir() { return data() + "/Trash/info"; }

  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "vemra-trash-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root() = pattern;
    std::filesystem::create_directories(home());
    std::filesystem::create_directories(data());
    ::setenv("HOME", home().c_str(), 1);
    ::setenv("XDG_DATA_HOME", data().c_str(), 1);
    // GIO's local implementation, not a desktop session's file-system daemon.
    ::setenv("GIO_USE_VFS", "local", 1);
    // GLib keeps the first answer for the life of the process: these must be ours.
    ASSERT_EQ(std::string(g_get_home_dir()), home());
    ASSERT_EQ(std::string(g_get_user_data_dir()), data());
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(root(), ec);
  }
};

inline ::testing::Environment* const kTrashHome =
    ::testing::AddGlobalTestEnvironment(new TrashHome);

// The names in one folder of the trash, sorted; none when the folder does not exist yet.
inline std::vector<std::string> trash_names(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream out;
  out << in.rdbuf();
  return out.str();
}

// The "Path=" value of a trash info entry, or empty when it has none or is no info entry.
inline std::string trash_info_path(const std::string& info_file) {
  std::istringstream lines(read_file(info_file));
  std::string line;
  if (!std::getline(lines, line) || line != "[Trash Info]")
    return {};
  bool dated = false;
  std::string path;
  while (std::getline(lines, line)) {
    if (line.rfind("Path=", 0) == 0)
      path = line.substr(5);
    if (line.rfind("DeletionDate=", 0) == 0)
      dated = true;
  }
  return dated ? path : std::string();
}

} // namespace vemra::test
