/*
 * Opens library databases in temporary folders and checks what open_library leaves in the file:
 * schema, version, connection settings and the index of links by tag. Some tests start from no
 * file, others first prepare one through a plain Connection and close it before opening the
 * library on it. Results are read by SQL through the locked connection, with small helpers that
 * turn a failed query into a marker value.
 */
#include "index/library.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "index/fts.h"
#include "index/schema.h"
#include "index/temp_folder.h"

namespace vemra::index {
namespace {

std::int64_t query_int(Connection& conn, const std::string& sql) {
  auto stmt = conn.prepare(sql);
  EXPECT_TRUE(stmt) << (stmt ? "" : stmt.error().text);
  // EXPECT_TRUE does not end the function, so a failed prepare has to return here before the
  // statement is used.
  if (!stmt)
    return -1;
  auto row = stmt->expect_row();
  EXPECT_TRUE(row) << (row ? "" : row.error().text);
  return row ? stmt->column_int64(0) : -1;
}

std::string query_text(Connection& conn, const std::string& sql) {
  auto stmt = conn.prepare(sql);
  EXPECT_TRUE(stmt) << (stmt ? "" : stmt.error().text);
  if (!stmt || !stmt->expect_row())
    return "<none>";
  return stmt->column_text(0);
}

// The names of the schema's objects, "type name" in name order (internal ones left out).
std::vector<std::string> schema_objects(Connection& conn) {
  // The second pattern leaves out the tables FTS5 makes for its own storage, such as
  // content_fts_data, but keeps content_fts itself, since the underscore needs one more character.
  // Sorting is by name alone, so tables and indexes are mixed in the expected lists.
  auto stmt =
      conn.prepare("SELECT type || ' ' || name FROM sqlite_schema WHERE name NOT LIKE 'sqlite_%' "
                   "AND name NOT LIKE 'content_fts_%' ORDER BY name");
  std::vector<std::string> out;
  while (stmt && *stmt->step())
    out.push_back(stmt->column_text(0));
  return out;
}

TEST(OpenLibrary, NewFileGetsTheWholeSchemaInWalMode) {
  test::TempFolder folder;
  auto library = open_library(folder / "vemra.db");
  ASSERT_TRUE(library) << library.error().text;
  EXPECT_NE((*library)->journal, nullptr);
  auto conn = (*library)->lock();
  EXPECT_EQ(query_int(*conn, "PRAGMA user_version"), kSchemaVersion);
  // SQLite keeps foreign_keys and busy_timeout per connection and not in the file, so they have to
  // be set at each opening. The timeout is in milliseconds: 5000 is five seconds.
  EXPECT_EQ(query_int(*conn, "PRAGMA foreign_keys"), 1);
  EXPECT_EQ(query_int(*conn, "PRAGMA busy_timeout"), 5000);
  EXPECT_EQ(query_text(*conn, "PRAGMA journal_mode"), "wal");
  EXPECT_EQ(query_int(*conn, "SELECT count(*) FROM content_fts"), 0);
  // Checked while the library is open, because SQLite normally removes the -wal file when the last
  // connection closes.
  EXPECT_TRUE(std::filesystem::exists(folder / "vemra.db-wal"));
  const std::vector<std::string> expected = {"table auto_tags",
                                             "index auto_tags_category",
                                             "table content",
                                             "table content_fts",
                                             "table embeddings",
                                             "table file_tags",
                                             "index file_tags_tag",
                                             "table files",
                                             "index files_copies",
                                             "index files_created",
                                             "index files_extract",
                                             "index files_folder",
                                             "index files_folder_state",
                                             "index files_hash",
                                             "index files_kind",
                                             "index files_modified",
                                             "table folders",
                                             "table settings",
                                             "table tags"};
  EXPECT_EQ(schema_objects(*conn), expected);
  std::vector<std::string> columns;
  auto info = conn->prepare("SELECT name FROM pragma_table_info('files')");
  while (info && *info->step())
    columns.push_back(info->column_text(0));
  // The comparison includes the order of the columns, so a column added in the middle fails as
  // well as a missing one.
  const std::vector<std::string> file_columns = {
      "id",       "folder_id", "path",  "name",    "size",  "kind",  "created",
      "modified", "hash",      "state", "extract", "title", "pages", "autotagged"};
  EXPECT_EQ(columns, file_columns);
}

TEST(OpenLibrary, FolderThatDoesNotExist) {
  test::TempFolder folder;
  // The parent folder is missing, not just the file: SQLite creates a missing database file but no
  // folders, and open_library must report that with the path.
  auto path = folder / "missing" / "vemra.db";
  auto library = open_library(path);
  ASSERT_FALSE(library);
  EXPECT_EQ(app_error_display(library.error()),
            "The library could not be used: unable to open database file: " + path.string());
}

TEST(OpenLibrary, DeletingAFolderCascades) {
  test::TempFolder folder;
  auto library = open_library(folder / "vemra.db");
  ASSERT_TRUE(library);
  auto conn = (*library)->lock();
  // One row in each dependent table, so that deleting the folder has to reach files first and
  // through it the links, content and automatic tags.
  ASSERT_TRUE(conn->exec("INSERT INTO folders (id, path) VALUES (1, '/d');"
                         "INSERT INTO files (id, folder_id, path, name, size, kind, modified) "
                         "VALUES (10, 1, '/d/a.txt', 'a.txt', 3, 'text', 0);"
                         "INSERT INTO tags (id, name) VALUES (5, 'x');"
                         "INSERT INTO file_tags VALUES (10, 5);"
                         "INSERT INTO content VALUES (10, 'abc');"
                         "INSERT INTO auto_tags VALUES (10, 'Finance', 0.5);"
                         "DELETE FROM folders WHERE id = 1;"));
  for (const char* table : {"files", "file_tags", "content", "auto_tags"}) {
    EXPECT_EQ(query_int(*conn, std::string("SELECT count(*) FROM ") + table), 0) << table;
  }
  // The tag stays although its only link is gone: the cascade removes links, not tags.
  EXPECT_EQ(query_int(*conn, "SELECT count(*) FROM tags"), 1);
}

// A file at the current version only gets the index of the links by tag.
TEST(OpenLibrary, LaterSchemaVersionsAreLeftAlone) {
  // The number must come back unchanged after opening, even 42, and the marker table shows that
  // the file was neither replaced nor filled with the full schema.
  for (int version : {7, 8, 42}) {
    test::TempFolder folder;
    {
      auto conn = Connection::open((folder / "vemra.db").string());
      ASSERT_TRUE(conn);
      ASSERT_TRUE(
          // The undo journal needs the two tag tables, whatever the version.
          conn->exec("CREATE TABLE marker (x); CREATE TABLE tags (id INTEGER PRIMARY KEY, name "
                     "TEXT, auto INTEGER); CREATE TABLE file_tags (file_id, tag_id, PRIMARY KEY "
                     "(file_id, tag_id)); PRAGMA user_version = " +
                     std::to_string(version)));
    }
    auto library = open_library(folder / "vemra.db");
    ASSERT_TRUE(library) << version << ": " << library.error().text;
    auto conn = (*library)->lock();
    EXPECT_EQ(query_int(*conn, "PRAGMA user_version"), version);
    std::vector<std::string> expected = {"table file_tags", "table marker", "table tags"};
    // The list is in name order, so the index belongs right after "table file_tags" and before
    // "table marker", at position 1.
    if (version == kSchemaVersion)
      expected.insert(expected.begin() + 1, "index file_tags_tag");
    EXPECT_EQ(schema_objects(*conn), expected) << version;
  }
}

TEST(OpenLibrary, NegativeUserVersionIsAFailure) {
  test::TempFolder folder;
  {
    auto conn = Connection::open((folder / "vemra.db").string());
    ASSERT_TRUE(conn);
    // The version is a signed number in the file, so a negative one can be stored. It must be
    // refused as a database error, not taken for a new file at version 0.
    ASSERT_TRUE(conn->exec("PRAGMA user_version = -1"));
  }
  auto library = open_library(folder / "vemra.db");
  ASSERT_FALSE(library);
  EXPECT_EQ(library.error().kind, AppError::Kind::Database);
}

TEST(OpenLibrary, ReopeningRunsNoStep) {
  test::TempFolder folder;
  {
    auto library = open_library(folder / "vemra.db");
    ASSERT_TRUE(library);
    auto conn = (*library)->lock();
    // A step that resets extract on reopening would show as a change of 'corrupt'. The inner scope
    // ends before the second opening, releasing first the connection and then the library.
    ASSERT_TRUE(
        conn->exec("INSERT INTO folders (id, path) VALUES (1, '/d');"
                   "INSERT INTO files (id, folder_id, path, name, size, kind, modified, extract) "
                   "VALUES (1, 1, '/d/a.doc', 'a.doc', 3, 'word', 0, 'corrupt');"));
  }
  auto library = open_library(folder / "vemra.db");
  ASSERT_TRUE(library);
  auto conn = (*library)->lock();
  EXPECT_EQ(query_text(*conn, "SELECT extract FROM files WHERE id = 1"), "corrupt");
}

// A library made before the index of the links by tag gets it when opened, at the same version;
// statistics it had stay complete (the planner misjudges an index they leave out), and one without
// statistics gets none.
TEST(OpenLibrary, ExistingLibraryGetsTheLinksByTagIndex) {
  for (bool analyzed : {true, false}) {
    test::TempFolder folder;
    {
      auto conn = Connection::open((folder / "vemra.db").string());
      ASSERT_TRUE(conn);
      // Only migrate runs here, so whatever open_library does beyond it is left to the openings
      // below.
      ASSERT_TRUE(migrate(*conn));
      // Three links over two tags: tag 7 has two files and tag 8 has one. The statistics expected
      // below follow from these counts.
      ASSERT_TRUE(conn->exec("INSERT INTO folders (id, path) VALUES (1, '/d');"
                             "INSERT INTO files (id, folder_id, path, name, size, kind, modified) "
                             "VALUES (1, 1, '/d/a', 'a', 1, 'text', 0), (2, 1, '/d/b', 'b', 1, "
                             "'text', 0);"
                             "INSERT INTO tags (id, name) VALUES (7, 'x'), (8, 'y');"
                             "INSERT INTO file_tags VALUES (1, 7), (2, 7), (2, 8);"));
      if (analyzed) {
        ASSERT_TRUE(conn->exec("ANALYZE"));
      }
    }
    // The second opening finds the index in place and must leave both it and the statistics as
    // they are.
    for (int open = 0; open < 2; ++open) {
      auto library = open_library(folder / "vemra.db");
      ASSERT_TRUE(library) << library.error().text;
      auto conn = (*library)->lock();
      EXPECT_EQ(query_int(*conn, "PRAGMA user_version"), kSchemaVersion);
      // The pattern also checks the column order: tag_id has to lead for a lookup by tag to use
      // the index.
      EXPECT_EQ(query_int(*conn, "SELECT count(*) FROM sqlite_schema WHERE type = 'index' AND "
                                 "name = 'file_tags_tag' AND sql LIKE '%(tag_id, file_id)'"),
                1);
      // SQLite creates this table only when ANALYZE runs, so its absence shows that opening did
      // not gather statistics on its own.
      EXPECT_EQ(query_int(*conn, "SELECT count(*) FROM sqlite_schema WHERE name = 'sqlite_stat1'"),
                analyzed ? 1 : 0);
      if (analyzed) {
        // The numbers are the rows in the index, then the average rows for one tag_id and for one
        // pair of tag_id and file_id, rounded up: 3 links, 3 / 2 gives 2, and 3 / 3 gives 1.
        EXPECT_EQ(query_text(*conn, "SELECT stat FROM sqlite_stat1 WHERE idx = 'file_tags_tag'"),
                  "3 2 1");
      }
    }
  }
}

TEST(OpenLibrary, ThreadsTakeTurnsOnTheConnection) {
  test::TempFolder folder;
  auto library = open_library(folder / "vemra.db");
  ASSERT_TRUE(library);
  std::shared_ptr<Library> shared = *library;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([shared, t] {
      for (int i = 0; i < 50; ++i) {
        // The lock is taken anew for each insert, so the threads can alternate. It is held until
        // the statement has run, as the cached statement belongs to the shared connection.
        auto conn = shared->lock();
        auto insert = conn->prepare_cached("INSERT INTO tags (name) VALUES (?1)");
        ASSERT_TRUE(insert);
        // Thread and round together make each name different, such as "2-17", so no insert repeats
        // another's name.
        ASSERT_TRUE((*insert)->bind_text(1, std::to_string(t) + "-" + std::to_string(i)));
        ASSERT_TRUE((*insert)->run());
      }
    });
  }
  // All threads must be joined before the lock is taken below: holding it while waiting for them
  // would block their inserts for good. Then 4 threads with 50 inserts each leave 200 tags.
  for (auto& thread : threads)
    thread.join();
  auto conn = shared->lock();
  EXPECT_EQ(query_int(*conn, "SELECT count(*) FROM tags"), 200);
}

} // namespace
} // namespace vemra::index
