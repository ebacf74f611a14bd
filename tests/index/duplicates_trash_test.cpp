// The removal of extra copies into the user's real trash (GIO), under a home of the test's own.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "index/duplicates.h"
#include "index/scanned_folder.h"
#include "platform/file_identity.h"
#include "platform/trash.h"
#include "support/trash_home.h"

namespace vemra::index {
namespace {

using test::trash_info_path;
using test::trash_names;
using test::TrashHome;

// Follows one removal from scan to trash with the platform's own trash function as the remover,
// then checks the trash folder, the disk and the rows, which must all agree.
TEST(DuplicateRemoval, ExtraCopiesGoToTheTrashAndTheKeeperStays) {
  test::ScannedFolder lib;
  std::string keeper = lib.put("2019/scan.pdf", "one document", 100);
  std::string copy1 = lib.put("inbox/scan.pdf", "one document", 200);
  std::string copy2 = lib.put("inbox/scan (1).pdf", "one document", 300);
  std::string other = lib.put("other.pdf", "another document", 100);
  lib.scan();

  auto groups = find_duplicates(lib.library());
  ASSERT_TRUE(groups.has_value());
  ASSERT_EQ(groups->size(), 1u);
  const DupGroup& group = groups->front();
  ASSERT_EQ(group.files.size(), 3u);
  EXPECT_EQ(group.suggested_keeper, lib.id_of(keeper));
  // The first member is the suggested keeper, as checked above, so the extras are the second and
  // third; the size check makes these indexes valid.
  std::vector<std::int64_t> extra = {group.files[1].id, group.files[2].id};

  platform::LinuxFileIdentity identity;
  auto removed = delete_duplicates_with(lib.library(), extra, platform::trash_file, identity);
  ASSERT_TRUE(removed.has_value()) << app_error_display(removed.error());

  // The space in "scan (1).pdf" sorts before the dot in "scan.pdf", hence this order.
  EXPECT_EQ(trash_names(TrashHome::files_dir()),
            (std::vector<std::string>{"scan (1).pdf", "scan.pdf"}));
  EXPECT_EQ(trash_names(TrashHome::info_dir()),
            (std::vector<std::string>{"scan (1).pdf.trashinfo", "scan.pdf.trashinfo"}));
  // The info file must hold the full original path, because the name in the trash no longer tells
  // which folder the file came from.
  EXPECT_EQ(trash_info_path(TrashHome::info_dir() + "/scan.pdf.trashinfo"), copy1);
  EXPECT_EQ(test::read_file(TrashHome::files_dir() + "/scan (1).pdf"), "one document");

  EXPECT_FALSE(std::filesystem::exists(copy1));
  EXPECT_FALSE(std::filesystem::exists(copy2));
  EXPECT_EQ(test::read_file(keeper), "one document");
  EXPECT_EQ(lib.state_of(copy1), "missing");
  EXPECT_EQ(lib.state_of(copy2), "missing");
  EXPECT_EQ(lib.state_of(keeper), "ok");
  // A file outside the group must come through the removal unchanged.
  EXPECT_EQ(lib.state_of(other), "ok");
  auto after = find_duplicates(lib.library());
  ASSERT_TRUE(after.has_value());
  EXPECT_TRUE(after->empty());

  // A later scan leaves the removed rows missing.
  lib.scan();
  EXPECT_EQ(lib.state_of(copy1), "missing");
  EXPECT_EQ(lib.state_of(keeper), "ok");
}

} // namespace
} // namespace vemra::index
