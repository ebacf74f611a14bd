/*
 * Moves real files to the trash with trash_file and checks both halves of the result: the file in
 * the files folder and the matching .trashinfo entry that records where it came from. The trash
 * folders come from TrashHome, while the files to be trashed live in a FileTree made by each test.
 * Since a trashed file may be given a new name, tests learn the name by comparing the folder
 * before and after.
 */
#include "platform/trash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/file_tree.h"
#include "support/trash_home.h"

namespace vemra::platform {
namespace {

using test::FileTree;
using test::trash_info_path;
using test::trash_names;
using test::TrashHome;

// Trashes `path`, expecting success; returns the names that appeared in the trash's files folder.
std::vector<std::string> trash_and_list_new(const std::string& path) {
  // Must be listed before the call: the difference then leaves out what was in the trash already.
  std::vector<std::string> before = trash_names(TrashHome::files_dir());
  auto trashed = trash_file(path);
  EXPECT_TRUE(trashed.has_value()) << (trashed ? "" : trashed.error());
  std::vector<std::string> added;
  for (const std::string& name : trash_names(TrashHome::files_dir())) {
    if (std::find(before.begin(), before.end(), name) == before.end())
      added.push_back(name);
  }
  return added;
}

TEST(Trash, MovesTheFileIntoTheUsersTrashWithItsInfoEntry) {
  FileTree tree;
  std::string path = tree.write("docs/report-one.pdf", "the report");

  std::vector<std::string> added = trash_and_list_new(path);
  ASSERT_EQ(added, std::vector<std::string>{"report-one.pdf"});
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(test::read_file(TrashHome::files_dir() + "/report-one.pdf"), "the report");
  // The entry that lets the file manager put it back where it was.
  EXPECT_EQ(trash_info_path(TrashHome::info_dir() + "/report-one.pdf.trashinfo"), path);
}

TEST(Trash, TwoFilesOfOneNameAreBothKept) {
  FileTree tree;
  std::string first = tree.write("a/same-name.pdf", "first");
  std::string second = tree.write("b/same-name.pdf", "second");

  std::vector<std::string> one = trash_and_list_new(first);
  std::vector<std::string> two = trash_and_list_new(second);
  ASSERT_EQ(one.size(), 1u);
  ASSERT_EQ(two.size(), 1u);
  // Which name the second file gets is left open; it only has to differ from the first. The checks
  // below use the names found, so each content and each info entry is matched to its own file.
  EXPECT_NE(one[0], two[0]);
  EXPECT_EQ(test::read_file(TrashHome::files_dir() + "/" + one[0]), "first");
  EXPECT_EQ(test::read_file(TrashHome::files_dir() + "/" + two[0]), "second");
  EXPECT_EQ(trash_info_path(TrashHome::info_dir() + "/" + one[0] + ".trashinfo"), first);
  EXPECT_EQ(trash_info_path(TrashHome::info_dir() + "/" + two[0] + ".trashinfo"), second);
}

TEST(Trash, AFileThatIsNotThereGivesGiosReason) {
  FileTree tree;
  std::vector<std::string> before = trash_names(TrashHome::files_dir());

  auto trashed = trash_file(tree.path("never-written.pdf"));
  ASSERT_FALSE(trashed.has_value());
  EXPECT_FALSE(trashed.error().empty());
  EXPECT_EQ(trash_names(TrashHome::files_dir()), before);
  // Each trashed file has one info entry, so equal counts show that the failed attempt left no
  // entry without a file.
  EXPECT_EQ(trash_names(TrashHome::info_dir()).size(), before.size());
}

} // namespace
} // namespace vemra::platform
