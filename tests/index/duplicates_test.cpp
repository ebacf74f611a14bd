/*
 * Exercises duplicate grouping, the listing of a file's copies and the removal of extra copies
 * against real files in a temporary library. A test writes files with chosen contents and times,
 * scans them so that the database holds rows with hashes and ids, and then calls the library
 * functions through the fixture's helpers. Removals go through a fake trash whose call list shows
 * which paths were tried and in what order, while the rows' states show what was recorded.
 * Scanning has to come before any lookup by id. Loops over cases replace the library for each
 * case, and clear the call list where removals are checked.
 */
#include "index/duplicates.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "index/b3sum.h"
#include "index/file_rows.h"
#include "index/scanned_folder.h"
#include "platform/file_identity.h"

namespace vemra::index {
namespace {

using test::ScannedFolder;

// Stands in for the trash: records each path it is given and takes the file away, or refuses
// the path it was told to refuse.
struct FakeTrash {
  // Holds refused paths as well as removed ones, in call order, so a test can tell how far a
  // request got before it stopped.
  std::vector<std::string> calls;
  // Compared with the whole path, so it must be the full path and not one relative to the library;
  // while it is unset nothing is refused.
  std::optional<std::string> refuse;

  // The returned function captures this object by pointer, so the object must outlive it, and
  // every remover made from it adds to the same list.
  Remover remover() {
    return [this](const std::string& path) -> vemra::expected<void, std::string> {
      // Recorded before the refusal is decided, otherwise a refused path would leave no sign that
      // it was tried.
      calls.push_back(path);
      if (refuse && *refuse == path)
        return vemra::unexpected(std::string("the trash is full"));
      // A path that does not exist makes this return false rather than throw, so the call still
      // counts as a success.
      std::filesystem::remove(path);
      return {};
    };
  }
};

class DuplicatesTest : public ::testing::Test {
protected:
  // The member names of a group, relative to "lib".
  std::vector<std::string> names(const std::vector<FileRow>& rows) {
    // Cuts the root and the slash after it: with the root "/x/lib" (6 characters),
    // "/x/lib/sub/a.txt" is cut at 7 and gives "sub/a.txt". Rows under another library folder do
    // not fit this helper.
    std::vector<std::string> out;
    for (const FileRow& row : rows)
      out.push_back(row.path.substr(lib->root().size() + 1));
    return out;
  }
  std::vector<DupGroup> groups() {
    auto found = find_duplicates(lib->library());
    // An ASSERT cannot be used in a function that returns a value. The error is read only when the
    // expectation fails, since the message is built only then; the empty list returned below lets
    // the test go on.
    EXPECT_TRUE(found.has_value()) << app_error_display(found.error());
    return found.value_or(std::vector<DupGroup>{});
  }
  // Order and repeats are passed on unchanged, which tests of repeated ids and of partly done
  // requests rely on. The files need rows already, so a scan must have run.
  vemra::expected<void, AppError> remove(const std::vector<std::string>& relatives) {
    std::vector<std::int64_t> ids;
    for (const std::string& rel : relatives)
      ids.push_back(lib->id_of(lib->path(rel)));
    return delete_duplicates_with(lib->library(), ids, trash.remover(), identity);
  }
  // Reads the state in the database row, not the disk; a file deleted behind the library's back
  // keeps its old state here until something updates the row.
  std::optional<std::string> state(const std::string& relative) {
    return lib->state_of(lib->path(relative));
  }

  // Held by pointer so that a loop can swap in a fresh library for each case, with no rows or
  // files left from the case before.
  std::unique_ptr<ScannedFolder> lib = std::make_unique<ScannedFolder>();
  FakeTrash trash;
  // The real implementation rather than a fake, because the tests with hard links and symlinked
  // folders depend on what the file system says about two paths.
  platform::LinuxFileIdentity identity;
};

TEST_F(DuplicatesTest, MembersAreOrderedByTimeThenPathLengthThenPath) {
  struct Case {
    const char* name;
    // A map hands the files over in path order whatever order a case lists them in. In the first
    // case a.txt is therefore written before b.txt, and finding b.txt first shows that the time
    // decided.
    std::map<std::string, std::int64_t> files; // relative path -> modified
    std::vector<std::string> order;
  };
  for (const Case& c : {
           Case{"older modified first", {{"a.txt", 200}, {"b.txt", 100}}, {"b.txt", "a.txt"}},
           Case{"equal times: shorter path first",
                {{"a-long-name.txt", 100}, {"z.txt", 100}},
                {"z.txt", "a-long-name.txt"}},
           Case{"equal lengths: smaller path text first",
                {{"b.txt", 100}, {"a.txt", 100}},
                {"a.txt", "b.txt"}},
           // Six characters but eight bytes against seven of each.
           Case{"length counts characters, not bytes",
                {{"abc.txt", 100}, {"\xc3\xa9\xc3\xa9.txt", 100}},
                {"\xc3\xa9\xc3\xa9.txt", "abc.txt"}},
           Case{"time decides before length",
                {{"z.txt", 300}, {"sub/deeper/a.txt", 100}, {"m.txt", 200}},
                {"sub/deeper/a.txt", "m.txt", "z.txt"}},
       }) {
    SCOPED_TRACE(c.name);
    lib = std::make_unique<ScannedFolder>();
    // One shared text gives every file the same hash, so they form a single group and only time
    // and path can decide the order.
    for (const auto& [rel, modified] : c.files)
      lib->put(rel, "same content", modified);
    lib->scan();

    auto found = groups();
    EXPECT_EQ(found.size(), 1u);
    // Leaves this case but lets the later ones run, and keeps the index below within range.
    if (found.size() != 1)
      continue;
    const DupGroup& group = found[0];
    EXPECT_EQ(names(group.files), c.order);
    // The expected hash is worked out from the file on disk, independently of the value the scan
    // stored.
    EXPECT_EQ(group.hash, test::b3sum(lib->path(c.order[0])));
    // The suggested keeper has to be the first member in the order just checked, so a change to
    // the ordering also changes which file is kept.
    EXPECT_EQ(group.suggested_keeper, lib->id_of(lib->path(c.order[0])));
    // The count includes the row itself: each of two identical files reports 2, not 1.
    for (const FileRow& member : group.files)
      EXPECT_EQ(member.copies, c.order.size());
  }
}

TEST_F(DuplicatesTest, LargerGroupsComeFirstThenHashOrder) {
  lib->put("three/a.txt", "three");
  lib->put("three/b.txt", "three");
  lib->put("three/c.txt", "three");
  lib->put("two/a.txt", "two");
  lib->put("two/b.txt", "two");
  lib->put("other/a.txt", "other");
  lib->put("other/b.txt", "other");
  lib->put("single.txt", "single");
  lib->scan();

  // Eight files make three groups, of 3, 2 and 2 members; single.txt has no partner and must not
  // appear.
  auto found = groups();
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].files.size(), 3u);
  EXPECT_EQ(found[0].hash, test::b3sum(lib->path("three/a.txt")));
  EXPECT_EQ(found[1].files.size(), 2u);
  EXPECT_EQ(found[2].files.size(), 2u);
  EXPECT_LT(found[1].hash, found[2].hash);
  std::string two = test::b3sum(lib->path("two/a.txt"));
  std::string other = test::b3sum(lib->path("other/a.txt"));
  // Which of the two texts has the lower hash is not assumed. The smaller is computed here, and
  // together with the strict comparison above it settles which pair comes second.
  EXPECT_EQ(found[1].hash, std::min(two, other));
}

TEST_F(DuplicatesTest, FilesThatAreNoCopiesFormNoGroup) {
  struct Case {
    const char* name;
    std::string content;
    const char* change; // SQL run on the row of b.txt after the scan, or none
  };
  for (const Case& c : {
           Case{"empty files", "", nullptr},
           Case{"the other copy is missing", "x", "UPDATE files SET state = 'missing'"},
           Case{"the other copy is not hashed", "x", "UPDATE files SET hash = NULL"},
       }) {
    SCOPED_TRACE(c.name);
    lib = std::make_unique<ScannedFolder>();
    lib->put("a.txt", c.content);
    lib->put("b.txt", c.content);
    lib->scan();
    // The SQL in the cases has no condition of its own; the one added here limits it to the row of
    // b.txt. The file on disk is untouched, so only the row can keep the two from being copies.
    if (c.change != nullptr)
      lib->db().exec(std::string(c.change) + " WHERE path = '" + lib->path("b.txt") + "'");

    EXPECT_TRUE(groups().empty());
    // Asking for the copies of a file that has none is no error: the answer is the file itself,
    // with a count of 1.
    auto copies = copies_of(lib->library(), lib->id_of(lib->path("a.txt")));
    EXPECT_TRUE(copies.has_value());
    if (!copies)
      continue;
    EXPECT_EQ(names(*copies), std::vector<std::string>{"a.txt"});
    for (const FileRow& row : *copies)
      EXPECT_EQ(row.copies, 1u);
  }
}

TEST_F(DuplicatesTest, CopiesOfAFile) {
  // The files are written in neither name nor time order, so the expected order has to come from
  // sorting. gone.txt is given the earliest time and would lead the list if missing rows were
  // included.
  lib->put("c.txt", "doc", 300);
  lib->put("a.txt", "doc", 100);
  lib->put("b.txt", "doc", 200);
  lib->put("gone.txt", "doc", 50);
  lib->scan();
  lib->db().exec("UPDATE files SET state = 'missing' WHERE path = '" + lib->path("gone.txt") + "'");

  auto copies = copies_of(lib->library(), lib->id_of(lib->path("b.txt")));
  ASSERT_TRUE(copies.has_value());
  EXPECT_EQ(names(*copies), (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
  // Four rows share the hash, but the missing one is not counted, which leaves 3.
  for (const FileRow& row : *copies)
    EXPECT_EQ(row.copies, 3u);

  // A missing file is shown its present copies, without itself.
  auto of_missing = copies_of(lib->library(), lib->id_of(lib->path("gone.txt")));
  ASSERT_TRUE(of_missing.has_value());
  EXPECT_EQ(names(*of_missing), (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));

  // An id without a row is refused with a message, which keeps it apart from a file that merely
  // has no other copies.
  auto unknown = copies_of(lib->library(), 987654);
  ASSERT_FALSE(unknown.has_value());
  EXPECT_EQ(unknown.error(), AppError::refused("That document is no longer in the library."));
}

TEST_F(DuplicatesTest, RemovingTheExtraCopiesMarksThemMissingAndKeepsTheKeeper) {
  std::string keeper = lib->put("keep.txt", "doc", 100);
  lib->put("copy1.txt", "doc", 200);
  lib->put("sub/copy2.txt", "doc", 300);
  lib->scan();

  // The same id twice is removed once.
  ASSERT_TRUE(remove({"copy1.txt", "sub/copy2.txt", "copy1.txt"}).has_value());
  // Three ids were passed but only two removals are made, in the order in which each id first
  // appeared.
  EXPECT_EQ(trash.calls,
            (std::vector<std::string>{lib->path("copy1.txt"), lib->path("sub/copy2.txt")}));
  EXPECT_EQ(state("copy1.txt"), "missing");
  EXPECT_EQ(state("sub/copy2.txt"), "missing");
  EXPECT_EQ(state("keep.txt"), "ok");
  EXPECT_TRUE(std::filesystem::exists(keeper));
  // The rows stay, with their hashes.
  EXPECT_EQ(lib->db().text("SELECT hash FROM files WHERE path = '" + lib->path("copy1.txt") + "'"),
            test::b3sum(keeper));

  EXPECT_TRUE(groups().empty());
  // The copy counts in a collapsed listing must follow the removal too: the keeper had 3 copies
  // before and now counts only itself.
  Query collapsed;
  collapsed.collapse = true;
  auto listed = query_files(lib->library(), collapsed);
  ASSERT_TRUE(listed.has_value());
  for (const FileRow& row : *listed)
    EXPECT_EQ(row.copies, 1u) << row.path;
}

TEST_F(DuplicatesTest, AnEmptyRequestChangesNothing) {
  lib->put("a.txt", "doc");
  lib->put("b.txt", "doc");
  lib->scan();
  // Joins every row's id and state into one text, such as "1ok,2ok", so a single comparison
  // notices a changed state as well as an added or deleted row.
  auto before = lib->db().text("SELECT group_concat(id || state) FROM files");

  // The two files are real duplicates, so a removal would have had something to act on; an empty
  // list must succeed without calling the remover.
  EXPECT_TRUE(delete_duplicates_with(lib->library(), {}, trash.remover(), identity).has_value());
  EXPECT_TRUE(trash.calls.empty());
  EXPECT_EQ(lib->db().text("SELECT group_concat(id || state) FROM files"), before);
}

TEST_F(DuplicatesTest, RefusalsRemoveNothing) {
  struct Case {
    const char* name;
    // The first name is the one put into the refusal text, so a case whose message names a file
    // must list that file first.
    std::vector<std::string> remove;
    // Changes on disk after the scan.
    void (*disturb)(ScannedFolder&);
    std::string refusal; // "{}" stands for the first file's full path
  };
  const std::string no_other_copy =
      std::string(kNoOtherCopyPrefix) + "{}" + std::string(kNoOtherCopySuffix);
  const std::string changed = "{}" + std::string(kChangedOnDiskSuffix);
  // The change is called for every case without a null check, so cases that leave the disk alone
  // still need a function.
  auto nothing = [](ScannedFolder&) {};
  // The disk changes each differ from the scanned file in a chosen way. The longer keeper retains
  // its time of 100 and differs in size, while the touched copy retains its text and differs only
  // in time, 999 against 200. In the case with a later id, b.txt could go because a.txt stays, but
  // c.txt and d.txt are the whole of their group, so b.txt must stay as well.
  for (const Case& c : {
           Case{
               "not a duplicate", {"single.txt"}, nothing, "{}" + std::string(kNotDuplicateSuffix)},
           Case{"every copy of a document", {"b.txt", "a.txt"}, nothing, std::string(kKeepOneText)},
           // The first id passes, a later one fails: nothing moves.
           Case{"every copy, found at a later id",
                {"b.txt", "c.txt", "d.txt"},
                nothing,
                std::string(kKeepOneText)},
           Case{"the keeper was deleted",
                {"b.txt"},
                [](ScannedFolder& f) { std::filesystem::remove(f.path("a.txt")); },
                no_other_copy},
           Case{"the keeper changed size",
                {"b.txt"},
                [](ScannedFolder& f) { f.put("a.txt", "a longer document", 100); },
                no_other_copy},
           Case{"the keeper is now a folder",
                {"b.txt"},
                [](ScannedFolder& f) {
                  // The path still exists afterwards, so a check for existence alone would accept
                  // the folder as the copy that stays.
                  std::filesystem::remove(f.path("a.txt"));
                  std::filesystem::create_directory(f.path("a.txt"));
                },
                no_other_copy},
           Case{"the copy to remove was deleted",
                {"b.txt"},
                [](ScannedFolder& f) { std::filesystem::remove(f.path("b.txt")); },
                changed},
           Case{"the copy to remove was rewritten",
                {"b.txt"},
                [](ScannedFolder& f) { f.put("b.txt", "new text", 200); },
                changed},
           Case{"the copy to remove was touched",
                {"b.txt"},
                [](ScannedFolder& f) { f.tree().set_modified("lib/b.txt", 999); },
                changed},
           Case{"the copy to remove is now a link to the keeper",
                {"b.txt"},
                [](ScannedFolder& f) {
                  // Opening b.txt now reads the keeper's text, so the contents still match
                  // although there is no second file behind the name.
                  std::filesystem::remove(f.path("b.txt"));
                  std::filesystem::create_symlink(f.path("a.txt"), f.path("b.txt"));
                },
                changed},
       }) {
    SCOPED_TRACE(c.name);
    lib = std::make_unique<ScannedFolder>();
    trash.calls.clear();
    // Gives two pairs, a.txt with b.txt and c.txt with d.txt, and one file without a copy; the
    // cases choose from these.
    lib->put("a.txt", "doc", 100);
    lib->put("b.txt", "doc", 200);
    lib->put("c.txt", "another", 100);
    lib->put("d.txt", "another", 200);
    lib->put("single.txt", "only one");
    lib->scan();
    // Runs after the scan and is not followed by another, so the rows still describe the old files
    // and the removal has to notice the difference on disk.
    c.disturb(*lib);
    auto before = lib->db().text("SELECT group_concat(id || state) FROM files");

    auto removed = remove(c.remove);
    EXPECT_FALSE(removed.has_value());
    if (removed)
      continue;
    std::string expected = c.refusal;
    // Puts the full path in place of the two characters "{}"; a refusal without them is compared
    // as it stands.
    if (auto at = expected.find("{}"); at != std::string::npos)
      expected.replace(at, 2, lib->path(c.remove.front()));
    EXPECT_EQ(removed.error(), AppError::refused(expected));
    EXPECT_TRUE(trash.calls.empty());
    EXPECT_EQ(lib->db().text("SELECT group_concat(id || state) FROM files"), before);
  }
}

// Before, one id that had gone from the library (its file removed by the watcher after the user
// chose it) refused the whole request with the Database error "that document is no longer in the
// library": the copies still there were not removed, and the user read that the library was
// broken.
TEST_F(DuplicatesTest, IdsNoLongerInTheLibraryAreLeftOut) {
  constexpr std::int64_t kGone = 424242;
  const std::string gone_text = "That document is no longer in the library.";
  struct Case {
    const char* name;
    bool with_copy; // the request holds b.txt's id, after the absent ones
    std::vector<std::int64_t> absent;
    std::optional<std::string> refusal;
  };
  // Absent ids are passed over while a present one remains to be removed. If every id is absent
  // the request is refused, yet an empty request succeeds, so the two cannot be treated alike.
  const Case cases[] = {
      {"beside a copy still there", true, {kGone}, std::nullopt},
      {"two of them beside a copy", true, {kGone, kGone + 1, kGone}, std::nullopt},
      {"one alone", false, {kGone}, gone_text},
      {"only absent ones", false, {kGone, kGone + 1}, gone_text},
      {"none at all", false, {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lib = std::make_unique<ScannedFolder>();
    trash.calls.clear();
    lib->put("a.txt", "doc");
    lib->put("b.txt", "doc");
    lib->scan();
    // The absent ids go first, so the removal must get past them to reach b.txt.
    std::vector<std::int64_t> ids = c.absent;
    if (c.with_copy)
      ids.push_back(lib->id_of(lib->path("b.txt")));
    auto removed = delete_duplicates_with(lib->library(), ids, trash.remover(), identity);
    if (c.refusal) {
      ASSERT_FALSE(removed.has_value());
      EXPECT_EQ(removed.error(), AppError::refused(*c.refusal));
    } else {
      EXPECT_TRUE(removed.has_value()) << app_error_display(removed.error());
    }
    // The absent ids must never reach the remover: either b.txt alone is passed to it or nothing
    // is.
    EXPECT_EQ(trash.calls, c.with_copy ? std::vector<std::string>{lib->path("b.txt")}
                                       : std::vector<std::string>{});
    EXPECT_EQ(state("b.txt"), c.with_copy ? "missing" : "ok");
    EXPECT_EQ(state("a.txt"), "ok");
  }
}

TEST_F(DuplicatesTest, AFailedRemovalStopsThereAndKeepsWhatWasDone) {
  lib->put("keep.txt", "doc", 100);
  lib->put("one.txt", "doc", 200);
  lib->put("two.txt", "doc", 300);
  lib->put("three.txt", "doc", 400);
  lib->scan();
  // Only the second of the three removals fails, so there is one before it to keep and one after
  // it that must not start.
  trash.refuse = lib->path("two.txt");

  auto removed = remove({"one.txt", "two.txt", "three.txt"});
  ASSERT_FALSE(removed.has_value());
  // The error carries the path that failed and the remover's own words.
  EXPECT_EQ(removed.error(), AppError::io(lib->path("two.txt"), "the trash is full"));
  EXPECT_EQ(app_error_display(removed.error()),
            "Vemra could not read " + lib->path("two.txt") + ": the trash is full");
  // The refused path is listed because it was tried; three.txt is not, which shows that the
  // request ended at the failure.
  EXPECT_EQ(trash.calls, (std::vector<std::string>{lib->path("one.txt"), lib->path("two.txt")}));
  // A removal that succeeded is recorded even though the request as a whole fails, so the row
  // agrees with the disk.
  EXPECT_EQ(state("one.txt"), "missing");
  EXPECT_EQ(state("two.txt"), "ok");
  EXPECT_EQ(state("three.txt"), "ok");
  EXPECT_EQ(state("keep.txt"), "ok");
}

// Before the keeper was compared by device and inode, a second path to the same file passed as
// the copy that stays, and the only copy went to the trash.
TEST_F(DuplicatesTest, ASecondPathToTheSameFileIsNoCopyToKeep) {
  std::string original = lib->put("a.txt", "the only copy", 100);
  // A hard link gives one file two names with the same device and inode, so trashing b.txt would
  // leave no separate copy behind.
  ASSERT_EQ(::link(original.c_str(), lib->path("b.txt").c_str()), 0);
  lib->scan();
  ASSERT_EQ(groups().size(), 1u); // same content, so the library sees two copies

  auto removed = remove({"b.txt"});
  ASSERT_FALSE(removed.has_value());
  EXPECT_EQ(removed.error(),
            AppError::refused(std::string(kNoOtherCopyPrefix) + lib->path("b.txt") +
                              std::string(kNoOtherCopySuffix)));
  EXPECT_TRUE(trash.calls.empty());
  EXPECT_EQ(state("b.txt"), "ok");

  // With a real copy beside them, the link is passed over and the copy kept.
  lib->put("c.txt", "the only copy", 300);
  lib->scan();
  // The same request now passes because c.txt is a file of its own with the same content.
  ASSERT_TRUE(remove({"b.txt"}).has_value());
  EXPECT_EQ(trash.calls, std::vector<std::string>{lib->path("b.txt")});
  EXPECT_EQ(state("b.txt"), "missing");
}

// Two library folders that are one folder (the second a link to the first) give two rows for
// each file; removing one row's path would take the other's file with it.
TEST_F(DuplicatesTest, TwoLibraryFoldersForOneFolderKeepTheirFiles) {
  lib->put("a.txt", "one file, two rows", 100);
  // The link leads to the library's own folder, so the scan reaches a.txt by two paths and stores
  // a row for each.
  std::string alias = lib->tree().symlink(lib->root(), "alias");
  lib->add_folder(alias);
  lib->scan();
  ASSERT_EQ(groups().size(), 1u);

  // The row keeps the path through the link, not the resolved one. The fixture's own helper builds
  // paths under the first root, so the id is looked up and passed directly here.
  std::int64_t through_alias = lib->id_of(alias + "/a.txt");
  auto removed = delete_duplicates_with(lib->library(), {through_alias}, trash.remover(), identity);
  ASSERT_FALSE(removed.has_value());
  EXPECT_EQ(removed.error(), AppError::refused(std::string(kNoOtherCopyPrefix) + alias + "/a.txt" +
                                               std::string(kNoOtherCopySuffix)));
  EXPECT_TRUE(trash.calls.empty());
  // Checked through the first folder, since that is the path whose file would vanish if the other
  // row's path were removed.
  EXPECT_TRUE(std::filesystem::exists(lib->path("a.txt")));
}

} // namespace
} // namespace vemra::index
