/*
 * Checks how library folders are added, listed, looked up and removed, and how the files stored
 * under them are counted, read and marked. The database tests open a fresh LibraryFile for each
 * scenario, so no rows carry over between them. Folders go in through insert_folder, while file
 * rows are written as plain SQL so that a test can choose state and hash freely. Refusals are
 * compared as whole errors, which makes their exact wording part of the contract. The table of
 * existing files is also tested alone, without a database.
 */
#include "index/folders.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "index/library_file.h"

namespace vemra::index {
namespace {

using test::LibraryFile;

// A failed insert is recorded and returned as -1, so the calling test runs on with an id that
// matches no folder.
std::int64_t add(LibraryFile& db, const std::string& path, bool fetch = true) {
  auto id = insert_folder(db.library(), path, fetch);
  EXPECT_TRUE(id.has_value()) << path << ": " << app_error_display(id.error());
  return id.value_or(-1);
}

// A file row of folder `folder` in state `state`, returning its id.
std::int64_t add_file(LibraryFile& db, std::int64_t folder, const std::string& path,
                      const std::string& state, const std::string& hash = "NULL") {
  // The hash is pasted in as SQL, so the default becomes a real NULL and a caller must bring its
  // own quotes, as in "'abc'".
  db.exec("INSERT INTO files (folder_id, path, name, size, kind, modified, hash, state) VALUES (" +
          std::to_string(folder) + ", '" + path + "', 'f', 10, 'pdf', 100, " + hash + ", '" +
          state + "')");
  // The id is read back by path, so a path may be used only once per library.
  return db.number("SELECT id FROM files WHERE path = '" + path + "'");
}

TEST(InsertFolder, RefusesNestedFolders) {
  struct Case {
    const char* name;
    const char* path;
    const char* refusal; // null: accepted
  };
  // Paths are compared by the folder they name: "/data/x/../Docs/Taxes" becomes /data/Docs/Taxes
  // and is refused. The message still quotes the path as it was typed, so "/.." followed by the
  // full stop reads "/...".
  const Case cases[] = {
      {"inside", "/data/Docs/Taxes",
       "/data/Docs/Taxes is already inside /data/Docs, which Vemra watches."},
      {"inside, written with extra separators", "/data//Docs/./Taxes/",
       "/data//Docs/./Taxes/ is already inside /data/Docs, which Vemra watches."},
      {"holding it", "/data",
       "/data/Docs is already watched, and it is inside /data. Remove it first to watch the "
       "bigger folder."},
      {"the file-system root", "/",
       "/data/Docs is already watched, and it is inside /. Remove it first to watch the bigger "
       "folder."},
      // Before, ".." was compared as a name: these went in beside the folder they name.
      {"inside, through \"..\"", "/data/x/../Docs/Taxes",
       "/data/x/../Docs/Taxes is already inside /data/Docs, which Vemra watches."},
      {"the root above the root", "/..",
       "/data/Docs is already watched, and it is inside /... Remove it first to watch the bigger "
       "folder."},
      {"the folder itself through \"..\"", "/data/Docs/Taxes/..", nullptr},
      {"a name that only starts the same", "/data/Docs2", nullptr},
      // Names that differ only in letter case are different folders on this platform.
      {"other letter case", "/data/docs/taxes", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LibraryFile db;
    // Each case starts from a library holding just this folder, so an accepted path cannot affect
    // a later case.
    add(db, "/data/Docs");
    auto id = insert_folder(db.library(), c.path, true);
    if (c.refusal == nullptr) {
      EXPECT_TRUE(id.has_value());
    } else {
      ASSERT_FALSE(id.has_value());
      EXPECT_EQ(id.error(), AppError::refused(c.refusal));
      // Only the folder from the start of the case may be there: a refusal must not leave a row
      // behind.
      EXPECT_EQ(db.number("SELECT COUNT(*) FROM folders"), 1);
    }
  }
}

// A folder stored with ".." by an earlier version holds what the folder it names holds.
TEST(InsertFolder, AStoredPathIsComparedAsTheFolderItNames) {
  LibraryFile db;
  // "/data/old/.." names /data, so /data/Docs lies inside it although the two texts share only
  // their beginning. The refusal shows the stored text, not the resolved path.
  add(db, "/data/old/..");
  auto id = insert_folder(db.library(), "/data/Docs", true);
  ASSERT_FALSE(id.has_value());
  EXPECT_EQ(id.error(),
            AppError::refused("/data/Docs is already inside /data/old/.., which Vemra watches."));
}

TEST(InsertFolder, SamePathAgainUpdatesOnlyTheFetchChoice) {
  LibraryFile db;
  std::int64_t id = add(db, "/data/Docs", true);
  // The second call returns the first row's id and does not refuse, so adding a folder again is
  // how its fetch choice is changed.
  EXPECT_EQ(add(db, "/data/Docs", false), id);
  auto folders = all_folders(db.library());
  ASSERT_TRUE(folders.has_value());
  EXPECT_EQ(*folders, (std::vector<Folder>{{id, "/data/Docs", false}}));
}

// The rows are matched on the exact text: the same components written differently make a
// second row rather than a refusal.
TEST(InsertFolder, SameComponentsInOtherTextMakeASecondRow) {
  LibraryFile db;
  std::int64_t first = add(db, "/data/Docs");
  // A path with equal components is neither inside the stored folder nor holding it, so the
  // nesting check lets it through.
  std::int64_t second = add(db, "/data/Docs/");
  EXPECT_NE(first, second);
  EXPECT_EQ(db.number("SELECT COUNT(*) FROM folders"), 2);
}

TEST(InsertFolder, StoresAPathThatIsNotUtf8AsText) {
  LibraryFile db;
  // The byte FF cannot occur in UTF-8. It is replaced by U+FFFD, the three bytes EF BF BD, so the
  // stored path no longer has the bytes of the one given.
  add(db, "/data/bad\xff");
  EXPECT_EQ(db.text("SELECT path FROM folders"), "/data/bad\xEF\xBF\xBD");
}

TEST(AllFolders, OrdersByPathBytes) {
  LibraryFile db;
  // The folders go in out of order, so a listing by insertion would fail. "B" is byte 42 hex and
  // "a" is 61, which puts the upper-case name first.
  add(db, "/z");
  add(db, "/a");
  add(db, "/B");
  auto folders = all_folders(db.library());
  ASSERT_TRUE(folders.has_value());
  std::vector<std::string> paths;
  for (const Folder& f : *folders)
    paths.push_back(f.path);
  EXPECT_EQ(paths, (std::vector<std::string>{"/B", "/a", "/z"}));
}

TEST(FolderCounts, CountFilesThatAreNotMissing) {
  LibraryFile db;
  std::int64_t a = add(db, "/a");
  std::int64_t b = add(db, "/b");
  std::int64_t c = add(db, "/c");
  add_file(db, a, "/a/1.pdf", "ok");
  add_file(db, a, "/a/2.pdf", "not_downloaded");
  add_file(db, a, "/a/3.pdf", "missing");
  add_file(db, b, "/b/1.pdf", "unavailable");
  add_file(db, b, "/b/2.pdf", "ok");
  add_file(db, c, "/c/1.pdf", "missing"); // only missing files: no count at all

  auto counts = folder_counts(db.library());
  ASSERT_TRUE(counts.has_value());
  // Sorted by id so that the check does not depend on the order the counts arrive in.
  std::sort(counts->begin(), counts->end(),
            [](const FolderCount& x, const FolderCount& y) { return x.folder_id < y.folder_id; });
  // Folder a counts its ok and not_downloaded files, folder b its unavailable and ok ones. The
  // flag is true for b because one of its files is unavailable. Folder c has no entry, so a reader
  // must take an absent folder as 0.
  EXPECT_EQ(*counts, (std::vector<FolderCount>{{a, 2, false}, {b, 2, true}}));
}

TEST(DeleteFolder, RemovesEverythingIndexedUnderItButNotTags) {
  LibraryFile db;
  std::int64_t keep = add(db, "/keep");
  std::int64_t gone = add(db, "/gone");
  std::int64_t kept_file = add_file(db, keep, "/keep/a.pdf", "ok");
  std::int64_t file = add_file(db, gone, "/gone/a.pdf", "ok");
  std::string f = std::to_string(file);
  db.exec("INSERT INTO tags (name) VALUES ('tax')");
  // The tag inserted just before is the first in a new library, so its id is 1.
  db.exec("INSERT INTO file_tags VALUES (" + f + ", 1)");
  db.exec("INSERT INTO content VALUES (" + f + ", 'text')");
  db.exec("INSERT INTO auto_tags VALUES (" + f + ", 'invoice', 0.9)");
  // The full-text row carries the file's id as its rowid. That number is the link used to find it
  // when the folder goes.
  db.exec("INSERT INTO content_fts (rowid, name, text, tags) VALUES (" + f +
          ", 'a', 'text', 'tax')");
  // A second full-text row, for the folder that stays, shows that the removal picks rows by file
  // and does not empty the index.
  db.exec("INSERT INTO content_fts (rowid, name, text, tags) VALUES (" + std::to_string(kept_file) +
          ", 'a', '', '')");

  ASSERT_TRUE(delete_folder(db.library(), gone).has_value());
  EXPECT_EQ(db.number("SELECT COUNT(*) FROM folders"), 1);
  EXPECT_EQ(db.number("SELECT COUNT(*) FROM files"), 1);
  EXPECT_EQ(db.number("SELECT COUNT(*) FROM file_tags"), 0);
  EXPECT_EQ(db.number("SELECT COUNT(*) FROM content"), 0);
  EXPECT_EQ(db.number("SELECT COUNT(*) FROM auto_tags"), 0);
  EXPECT_EQ(db.number("SELECT COUNT(*) FROM content_fts"), 1);
  EXPECT_EQ(db.number("SELECT rowid FROM content_fts"), kept_file);
  // The link between file and tag is gone, but the tag itself stays even though no file carries it
  // any more.
  EXPECT_EQ(db.number("SELECT COUNT(*) FROM tags"), 1);

  auto again = delete_folder(db.library(), gone);
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error(), AppError::refused("That folder is no longer in the library."));
}

// The full-text rows go first; a refused removal must not leave them deleted.
TEST(DeleteFolder, UnknownIdChangesNothing) {
  LibraryFile db;
  std::int64_t folder = add(db, "/a");
  std::int64_t file = add_file(db, folder, "/a/x.pdf", "ok");
  db.exec("INSERT INTO content_fts (rowid, name, text, tags) VALUES (" + std::to_string(file) +
          ", 'x', '', '')");
  // With foreign keys enforced, SQLite would reject a file row that points at a folder which does
  // not exist.
  db.exec("PRAGMA foreign_keys = OFF");
  db.exec("UPDATE files SET folder_id = 999"); // a row pointing at no folder
  // Enforcement is back on before the call under test, so only the prepared row is unusual.
  db.exec("PRAGMA foreign_keys = ON");

  // Folder 999 has a file, and so a full-text row to delete, but no row of its own. The refusal
  // comes from the missing folder, and the count of 1 below shows that the full-text row is still
  // there afterwards.
  auto result = delete_folder(db.library(), 999);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), AppError::refused("That folder is no longer in the library."));
  EXPECT_EQ(db.number("SELECT COUNT(*) FROM content_fts"), 1);
}

TEST(FolderById, ReadsTheRowOrFailsWithNoRows) {
  LibraryFile db;
  std::int64_t id = add(db, "/a", false);
  auto folder = folder_by_id(db.library(), id);
  ASSERT_TRUE(folder.has_value());
  EXPECT_EQ(folder->path, "/a");
  EXPECT_FALSE(folder->fetch_cloud);

  // No row has this id. folder_by_id_fwd reports that as an error, while find_folder below
  // succeeds with an empty value.
  auto missing = folder_by_id_fwd(db.library(), id + 1);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(app_error_display(missing.error()),
            "The library could not be used: Query returned no rows");

  auto found = find_folder(db.library(), id);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(*found, (Folder{id, "/a", false}));
  auto none = find_folder(db.library(), id + 1);
  ASSERT_TRUE(none.has_value());
  EXPECT_EQ(*none, std::nullopt);
}

TEST(FolderFiles, ReadsRowsOfEveryStateKeyedByPath) {
  LibraryFile db;
  std::int64_t folder = add(db, "/a");
  std::int64_t other = add(db, "/b");
  std::int64_t ok = add_file(db, folder, "/a/ok.pdf", "ok", "'abc'");
  std::int64_t missing = add_file(db, folder, "/a/missing.pdf", "missing");
  add_file(db, other, "/b/other.pdf", "ok");
  // Values that differ from those add_file writes show that the columns are really read. The time
  // of -5 must come back with its sign.
  db.exec("UPDATE files SET kind = 'word', size = 7, modified = -5 WHERE id = " +
          std::to_string(missing));

  auto files = folder_files(db.library(), folder);
  ASSERT_TRUE(files.has_value());
  ASSERT_EQ(files->size(), 2u);
  // find returns a position or npos, and row and path take that position, so npos has to be ruled
  // out before either is used.
  ASSERT_NE(files->find("/a/ok.pdf"), ExistingFiles::npos);
  const ExistingFile& a = files->row(files->find("/a/ok.pdf"));
  EXPECT_EQ(files->path(files->find("/a/ok.pdf")), "/a/ok.pdf");
  EXPECT_EQ(a.id, ok);
  EXPECT_TRUE(a.hashed);
  EXPECT_EQ(a.state, Availability::Ok);
  EXPECT_EQ(a.kind, DocKind::Pdf);
  ASSERT_NE(files->find("/a/missing.pdf"), ExistingFiles::npos);
  const ExistingFile& m = files->row(files->find("/a/missing.pdf"));
  EXPECT_EQ(m.id, missing);
  EXPECT_FALSE(m.hashed);
  EXPECT_EQ(m.state, Availability::Missing);
  EXPECT_EQ(m.kind, DocKind::Word);
  EXPECT_EQ(m.size, 7);
  EXPECT_EQ(m.modified, -5);
}

// The rows are read with a small page cache on a connection that holds little yet: the
// connection's own size, SQLite's default or one set before, must come back after the read.
TEST(FolderFiles, LeavesTheConnectionsCacheSizeAsItWas) {
  // In SQLite a positive cache size counts pages and a negative one kibibytes, so -16 means 16
  // KiB. The restored value must keep its sign to mean the same amount.
  for (const char* set : {"", "PRAGMA cache_size = 500", "PRAGMA cache_size = -16"}) {
    SCOPED_TRACE(set);
    LibraryFile db;
    if (*set)
      db.exec(set);
    // Read back from the connection before any rows exist, so the comparison also covers the case
    // that sets nothing.
    const std::int64_t before = db.number("PRAGMA cache_size");
    std::int64_t folder = add(db, "/a");
    for (int i = 0; i < 200; ++i)
      add_file(db, folder, "/a/" + std::to_string(i) + ".pdf", "ok");
    auto files = folder_files(db.library(), folder);
    ASSERT_TRUE(files.has_value());
    EXPECT_EQ(files->size(), 200u);
    EXPECT_EQ(db.number("PRAGMA cache_size"), before);
  }
}

// The flat table grows its index many times over while rows arrive: every row must still be
// found by its exact text, and near misses (a prefix, one byte longer, another case) must not be.
// Whatever room was reserved beforehand (none, too little, enough), and with paths longer than a
// block of path text.
TEST(ExistingFiles, FindsEveryRowByExactPathAcrossGrowth) {
  // The table receives 5004 different paths: 0 and 100 force it to grow, while 6000 is enough from
  // the start.
  for (std::size_t reserved : {0, 100, 6000}) {
    SCOPED_TRACE(reserved);
    ExistingFiles files;
    files.reserve(reserved);
    std::vector<std::string> paths;
    for (int i = 0; i < 5000; ++i)
      paths.push_back("/lib/group" + std::to_string(i % 37) + "/doc" + std::to_string(i) + ".pdf");
    // The empty path is an ordinary key here and must not be mistaken for a free slot.
    paths.push_back("");
    paths.push_back("/lib/ünïcode – dash.docx");
    paths.push_back("/lib/" + std::string(70000, 'x') + ".pdf");
    paths.push_back("/lib/" + std::string(65000, 'y') + ".pdf");
    for (std::size_t i = 0; i < paths.size(); ++i)
      files.add(paths[i], ExistingFile{static_cast<std::int64_t>(i) + 1, 1, 2, i % 2 == 0,
                                       Availability::Ok, DocKind::Pdf});
    // A stored path met twice keeps its first row.
    files.add(paths[3], ExistingFile{999, 0, 0, false, Availability::Missing, DocKind::Text});
    ASSERT_EQ(files.size(), paths.size());

    // Lookups start only after the last add, so rows placed before the index grew are checked too.
    // Each id is its index plus 1, which shows that path and row belong together.
    for (std::size_t i = 0; i < paths.size(); ++i) {
      const std::size_t at = files.find(paths[i]);
      ASSERT_NE(at, ExistingFiles::npos) << paths[i];
      EXPECT_EQ(files.path(at), paths[i]);
      EXPECT_EQ(files.row(at).id, static_cast<std::int64_t>(i) + 1);
    }
    // doc0 was stored under group0, because 0 % 37 is 0, so the same name under group1 differs by
    // a single character and must not be found.
    for (const char* absent : {"/lib/group0/doc0.pd", "/lib/group0/doc0.pdfx",
                               "/LIB/group0/doc0.pdf", "/lib/group1/doc0.pdf", "/lib"})
      EXPECT_EQ(files.find(absent), ExistingFiles::npos) << absent;
  }
  // A table that never had a row or a reservation must answer npos as well, without reading an
  // index it does not have.
  EXPECT_EQ(ExistingFiles{}.find("/lib"), ExistingFiles::npos);
}

TEST(MarkFolderUnavailable, ChangesOnlyPresentFilesOfTheFolder) {
  LibraryFile db;
  std::int64_t folder = add(db, "/a");
  std::int64_t other = add(db, "/b");
  struct Case {
    const char* path;
    const char* before;
    const char* after;
  };
  // The file already missing must stay missing: marking it unavailable would make it count as
  // present again in folder_counts.
  const Case cases[] = {{"/a/ok.pdf", "ok", "unavailable"},
                        {"/a/cloud.pdf", "not_downloaded", "unavailable"},
                        {"/a/missing.pdf", "missing", "missing"},
                        {"/a/unavailable.pdf", "unavailable", "unavailable"}};
  for (const Case& c : cases)
    add_file(db, folder, c.path, c.before);
  // A present file in another folder shows that the update is limited to the folder given.
  add_file(db, other, "/b/ok.pdf", "ok");

  ASSERT_TRUE(mark_folder_unavailable(db.library(), folder).has_value());
  for (const Case& c : cases)
    EXPECT_EQ(db.text(std::string("SELECT state FROM files WHERE path = '") + c.path + "'"),
              c.after)
        << c.path;
  EXPECT_EQ(db.text("SELECT state FROM files WHERE path = '/b/ok.pdf'"), "ok");
}

} // namespace
} // namespace vemra::index
