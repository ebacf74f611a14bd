#include "index/survey.h"

#include <gtest/gtest.h>

#include "platform/linux_file_system.h"
#include "support/enforced_permissions.h"
#include "support/file_tree.h"

namespace vemra::index {
namespace {

using test::FileTree;

class SurveyTest : public ::testing::Test {
protected:
  Survey survey(const std::string& path, std::uint32_t limit = kSurveyEntryLimit) {
    return survey_folder(path, limit, fs);
  }

  FileTree tree;
  platform::LinuxDirWalker walker;
  platform::LinuxFileMetadata metadata;
  platform::InjectedFileAttributes attributes;
  platform::FileSystem fs{walker, metadata, attributes};
};

TEST_F(SurveyTest, FolderThatCannotBeListedIsUnreadable) {
  tree.mkdir("locked");
  tree.chmod("locked", 0);
  tree.write("file.pdf", "f");
  test::EnforcedPermissions enforced;
  for (const std::string& path : {tree.path("gone"), tree.path("locked"), tree.path("file.pdf")})
    EXPECT_EQ(survey(path), (Survey{0, 0, 0, false, true})) << path;
}

TEST_F(SurveyTest, CountsDocumentsOfKnownKindsThatAreNotIgnored) {
  tree.write("a.pdf", "a");
  tree.write("b.pdf", "b");
  tree.write("sub/c.pdf", "c");
  tree.write("~$report.docx", "lock");
  tree.write("notes.bin", "other");
  tree.symlink(tree.path("a.pdf"), "link.pdf");
  EXPECT_EQ(survey(tree.root()), (Survey{3, 0, 0, false, false}));
}

TEST_F(SurveyTest, AddsUpOnlineOnlyDocuments) {
  tree.write("cloud.pdf", std::string(2000000, 'c'));
  tree.write("cloud.bin", std::string(10, 'c')); // not a document: not counted at all
  tree.write("local.docx", "l");
  attributes.set(tree.path("cloud.pdf"), platform::kAttributeRecallOnDataAccess);
  attributes.set(tree.path("cloud.bin"), platform::kAttributeOffline);
  EXPECT_EQ(survey(tree.root()), (Survey{2, 1, 2000000, false, false}));
}

// The folder itself and directories are entries too; errors are not.
TEST_F(SurveyTest, StopsAtTheEntryLimit) {
  struct Case {
    const char* name;
    int files;
    std::uint32_t limit;
    bool capped;
    std::uint32_t documents; // with the subfolder listed first: the files among the entries
  };
  for (const Case& c : {Case{"more entries than the limit", 10, 5, true, 0},
                        Case{"exactly the limit", 3, 5, false, 3}}) {
    SCOPED_TRACE(c.name);
    FileTree t;
    t.mkdir("sub");
    for (int i = 0; i < c.files; ++i)
      t.write("f" + std::to_string(i) + ".pdf", "x");
    Survey s = survey_folder(t.root(), c.limit, fs);
    EXPECT_EQ(s.capped, c.capped);
    // The order of a listing is the file system's, so only the range is fixed when capped.
    if (c.capped) {
      EXPECT_GE(s.documents, 3u);
      EXPECT_LE(s.documents, 4u);
    } else {
      EXPECT_EQ(s.documents, c.documents);
    }
  }
}

TEST_F(SurveyTest, UnreadableSubfolderIsSkippedWithoutCounting) {
  tree.write("a.pdf", "a");
  tree.write("locked/b.pdf", "b");
  tree.write("locked/c.pdf", "c");
  tree.chmod("locked", 0);
  test::EnforcedPermissions enforced;
  // Entries: the folder, a.pdf, locked (the error for locked does not count): limit 3 suffices.
  EXPECT_EQ(survey(tree.root(), 3), (Survey{1, 0, 0, false, false}));
}

TEST_F(SurveyTest, DocumentWhoseMetadataCannotBeReadStillCounts) {
  tree.write("sub/cloud.pdf", "c");
  attributes.set(tree.path("sub/cloud.pdf"), platform::kAttributeOffline);
  tree.chmod("sub", 0444);
  test::EnforcedPermissions enforced;
  EXPECT_EQ(survey(tree.root()), (Survey{1, 0, 0, false, false}));
}

} // namespace
} // namespace vemra::index
