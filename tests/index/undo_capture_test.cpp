/*
 * Checks the SQL text builders behind undo capture, the installation of the journal and its
 * triggers on a connection, and the rows those triggers then write. The builder and install tests
 * compare exact text or work on a bare database in a fresh folder; the capture tests run SQL
 * through a TagLibrary and read temp.undo_journal back. What is journaled depends on the calling
 * thread's current action, so a test sets the action, runs its statements, clears it and only then
 * looks. The action belongs to the thread and not to a library, so one left set would carry over
 * into the next test on that thread.
 */
#include "index/undo_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "index/tag_library.h"
#include "index/temp_folder.h"

namespace vemra::index {
namespace {

using test_support::TagLibrary;

// The order counts as well as the names: it is the column order of the tags table, and the JSON
// images list their members in it.
const std::vector<std::string> kTagColumns = {"id", "name", "auto"};
// For file_tags this one list is both the primary key and every tracked column, so it is compared
// with both below.
const std::vector<std::string> kLinkKeys = {"file_id", "tag_id"};

TEST(UndoFragments, BuildTheRowStatementPieces) {
  // Each pair is a column and an SQL expression. The column name gets quoted, but the expression
  // goes into the value list verbatim, which is why the empty string is written with its own SQL
  // quotes and unixepoch() stays a call.
  const std::vector<FillColumn> fill = {{"note", "''"}, {"added", "unixepoch()"}};
  struct Case {
    const char* name;
    std::string built;
    std::string expected;
  };
  // The change test uses IS NOT and not <>, because <> with a NULL on either side gives NULL, and
  // a change from NULL to a value would go unnoticed. Column names stand in double quotes as
  // identifiers and in single quotes as JSON keys. The key match reads its values from parameter
  // ?1 unless told another number.
  const Case cases[] = {
      {"new image", json_object_sql(kTagColumns, "NEW."),
       R"(json_object('id', NEW."id", 'name', NEW."name", 'auto', NEW."auto"))"},
      {"plain image", json_object_sql(kTagColumns, ""),
       R"(json_object('id', "id", 'name', "name", 'auto', "auto"))"},
      {"changed", changed_condition_sql(kTagColumns),
       R"(OLD."id" IS NOT NEW."id" OR OLD."name" IS NOT NEW."name" OR OLD."auto" IS NOT NEW."auto")"},
      {"key match", key_match_sql(kLinkKeys),
       R"("file_id" = json_extract(?1, '$.file_id') AND "tag_id" = json_extract(?1, '$.tag_id'))"},
      {"key match ?2", key_match_sql(kLinkKeys, 2),
       R"("file_id" = json_extract(?2, '$.file_id') AND "tag_id" = json_extract(?2, '$.tag_id'))"},
      {"set list", set_list_sql(kLinkKeys),
       R"("file_id" = json_extract(?1, '$.file_id'), "tag_id" = json_extract(?1, '$.tag_id'))"},
      {"insert columns", insert_column_list_sql(kLinkKeys, {}), R"("file_id", "tag_id")"},
      {"insert columns with fill", insert_column_list_sql(kLinkKeys, fill),
       R"("file_id", "tag_id", "note", "added")"},
      {"insert values with fill", insert_value_list_sql(kLinkKeys, fill),
       R"(json_extract(?1, '$.file_id'), json_extract(?1, '$.tag_id'), '', unixepoch())"},
      {"one column", key_match_sql(std::vector<std::string>{"id"}),
       R"("id" = json_extract(?1, '$.id'))"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.built, c.expected) << c.name;
}

// A bare database with the tables of one case; install_undo sees only what the case made.
struct InstallCase {
  const char* name;
  // Run before the install. The empty text makes no table at all, which is how the missing table
  // case comes about.
  const char* schema;
  // In order: the table, the columns to track (none listed means all of them) and the fill
  // expressions for columns left out. The last member is null throughout these tests.
  TrackSpec track_spec;
  const char* error; // empty: installs
};

TEST(InstallUndo, RefusesTablesItCannotTrack) {
  // The blob cases show that the declared type is matched without regard to case and also inside a
  // longer word, as in mediumblob. A column with no declared type passes, although SQLite gives it
  // blob affinity, so it is the declared text that decides. Column names, by contrast, must match
  // exactly: SQLite would take A for a, install_undo does not.
  const InstallCase cases[] = {
      {"missing table", "", {"gone", {}, {}, nullptr}, "undo: there is no table gone"},
      {"track names a missing column",
       "CREATE TABLE t (id INTEGER PRIMARY KEY, a TEXT)",
       {"t", {"id", "b"}, {}, nullptr},
       "undo: t has no column b"},
      {"fill names a missing column",
       "CREATE TABLE t (id INTEGER PRIMARY KEY, a TEXT)",
       {"t", {"id"}, {{"c", "0"}}, nullptr},
       "undo: t has no column c"},
      {"recorded blob",
       "CREATE TABLE t (id INTEGER PRIMARY KEY, data Blob)",
       {"t", {}, {}, nullptr},
       "undo: t.data is a blob, which undo cannot record (leave it out of `track`)"},
      {"recorded mediumblob",
       "CREATE TABLE t (id INTEGER PRIMARY KEY, data mediumblob)",
       {"t", {"data"}, {}, nullptr},
       "undo: t.data is a blob, which undo cannot record (leave it out of `track`)"},
      {"untracked blob",
       "CREATE TABLE t (id INTEGER PRIMARY KEY, a TEXT, data BLOB)",
       {"t", {"a"}, {}, nullptr},
       ""},
      {"column without a type",
       "CREATE TABLE t (id INTEGER PRIMARY KEY, anything)",
       {"t", {}, {}, nullptr},
       ""},
      {"no primary key",
       "CREATE TABLE t (a TEXT, b TEXT)",
       {"t", {}, {}, nullptr},
       "undo: t has no primary key"},
      {"column case counts",
       "CREATE TABLE t (id INTEGER PRIMARY KEY, a TEXT)",
       {"t", {"A"}, {}, nullptr},
       "undo: t has no column A"},
  };
  for (const InstallCase& c : cases) {
    // Each case gets its own folder, so that one table t never meets the t of another case. The
    // folder is declared before the connection, so the connection is destroyed first and the files
    // are removed after that.
    vemra::test::TempFolder folder;
    auto conn = Connection::open((folder / "case.db").string());
    ASSERT_TRUE(conn) << c.name;
    ASSERT_TRUE(conn->exec(c.schema)) << c.name;
    const TrackSpec specs[] = {c.track_spec};
    auto journal = install_undo(*conn, specs);
    // The conversion to std::string compares the text; the bare pointers would be compared by
    // address.
    if (std::string(c.error).empty()) {
      EXPECT_TRUE(journal) << c.name << ": " << (journal ? "" : journal.error().text);
    } else {
      ASSERT_FALSE(journal) << c.name;
      EXPECT_EQ(journal.error().kind, AppError::Kind::Database) << c.name;
      EXPECT_EQ(journal.error().text, c.error) << c.name;
    }
  }
}

// The triggers live in the temp schema, which belongs to one connection, so this has to be asked
// on the connection that install_undo ran on. Sorting by name keeps the result independent of the
// order in which the triggers were made.
std::vector<std::string> undo_triggers(Connection& conn) {
  auto stmt = conn.prepare("SELECT name FROM sqlite_temp_schema WHERE type = 'trigger' AND name "
                           "LIKE 'undo%' ORDER BY name");
  std::vector<std::string> out;
  // If the prepare fails the list stays empty, and the caller's comparison with a list of expected
  // names then fails.
  while (stmt && *stmt->step())
    out.push_back(stmt->column_text(0));
  return out;
}

TEST(InstallUndo, KeepsInsertsAndDeletesOnlyWhenARowCanBeMadeAgain) {
  struct Case {
    const char* name;
    TrackSpec track_spec;
    std::vector<std::string> triggers;
    std::vector<std::string> columns;
    std::vector<std::string> keys;
  };
  // The column note is NOT NULL and has no default. Tracking only c leaves it out of the journal,
  // so a deleted row could not be inserted again and only the update trigger is made. The fill 'x'
  // supplies the missing value, and all three triggers come back. Key columns are recorded without
  // being listed: tracking c gives b, a and c.
  const Case cases[] = {
      {"every column",
       {"t", {}, {}, nullptr},
       {"undo_t_del", "undo_t_ins", "undo_t_upd"},
       {"b", "a", "c", "note"},
       {"a", "b"}},
      {"required column left out",
       {"t", {"c"}, {}, nullptr},
       {"undo_t_upd"},
       {"b", "a", "c"},
       {"a", "b"}},
      {"required column filled",
       {"t", {"c"}, {{"note", "'x'"}}, nullptr},
       {"undo_t_del", "undo_t_ins", "undo_t_upd"},
       {"b", "a", "c"},
       {"a", "b"}},
  };
  for (const Case& c : cases) {
    vemra::test::TempFolder folder;
    auto conn = Connection::open((folder / "case.db").string());
    ASSERT_TRUE(conn);
    // Key columns in key order (a, b), not column order (b, a).
    ASSERT_TRUE(conn->exec("CREATE TABLE t (b INTEGER, a INTEGER, c TEXT, note TEXT NOT NULL, "
                           "PRIMARY KEY (a, b))"));
    const TrackSpec specs[] = {c.track_spec};
    auto journal = install_undo(*conn, specs);
    ASSERT_TRUE(journal) << c.name << ": " << journal.error().text;
    EXPECT_EQ(undo_triggers(*conn), c.triggers) << c.name;
    ASSERT_EQ((*journal)->tables.size(), 1u);
    // Columns follow the table's own order (b, a), while the keys on the next line follow the
    // PRIMARY KEY clause (a, b).
    EXPECT_EQ((*journal)->tables[0].columns, c.columns) << c.name;
    EXPECT_EQ((*journal)->tables[0].keys, c.keys) << c.name;
  }
}

TEST(InstallUndo, TracksTheTagTables) {
  TagLibrary lib;
  const auto& tables = lib.journal().tables;
  ASSERT_EQ(tables.size(), 2u);
  // The tables are looked up by position from here on, so the order in which the library lists
  // them is part of what is checked.
  EXPECT_EQ(tables[0].name, "tags");
  EXPECT_EQ(tables[0].columns, kTagColumns);
  EXPECT_EQ(tables[0].keys, std::vector<std::string>{"id"});
  EXPECT_EQ(tables[1].name, "file_tags");
  EXPECT_EQ(tables[1].columns, kLinkKeys);
  EXPECT_EQ(tables[1].keys, kLinkKeys);
  // file_tags refers to tags; nothing refers to file_tags.
  ASSERT_EQ(tables[0].dependents.size(), 1u);
  EXPECT_EQ(tables[0].dependents[0].table, "file_tags");
  EXPECT_EQ(tables[0].dependents[0].columns, std::vector<std::string>{"tag_id"});
  EXPECT_EQ(tables[0].dependents[0].parent_columns, std::vector<std::string>{"id"});
  EXPECT_TRUE(tables[1].dependents.empty());
  // Temporary triggers can be seen only through the library's own connection, which this borrows
  // for the rest of the test.
  auto conn = lib.library().lock();
  EXPECT_EQ(
      undo_triggers(*conn),
      (std::vector<std::string>{"undo_file_tags_del", "undo_file_tags_ins", "undo_file_tags_upd",
                                "undo_tags_del", "undo_tags_ins", "undo_tags_upd"}));
}

TEST(InstallUndo, FindsForeignKeysThatNameNoParentColumn) {
  vemra::test::TempFolder folder;
  auto conn = Connection::open((folder / "case.db").string());
  ASSERT_TRUE(conn);
  // A foreign key that names no parent columns refers to the parent's primary key in key order,
  // here (y, x). So py pairs with y and px with x; taking p's column order (x, y) instead would
  // cross the two.
  ASSERT_TRUE(conn->exec("CREATE TABLE p (x INTEGER, y INTEGER, PRIMARY KEY (y, x));"
                         "CREATE TABLE c (id INTEGER PRIMARY KEY, py, px, "
                         "FOREIGN KEY (py, px) REFERENCES p);"));
  // Only p is tracked, yet c has to be found: the search for dependents covers tables that undo
  // does not record.
  const TrackSpec specs[] = {{"p", {}, {}, nullptr}};
  auto journal = install_undo(*conn, specs);
  ASSERT_TRUE(journal) << journal.error().text;
  const auto& dependents = (*journal)->tables[0].dependents;
  ASSERT_EQ(dependents.size(), 1u);
  EXPECT_EQ(dependents[0].table, "c");
  EXPECT_EQ(dependents[0].columns, (std::vector<std::string>{"py", "px"}));
  EXPECT_EQ(dependents[0].parent_columns, (std::vector<std::string>{"y", "x"}));
}

TEST(UndoActor, IsTheThreadsCurrentAction) {
  TagLibrary lib;
  EXPECT_EQ(lib.rows("SELECT undo_actor()"), std::vector<std::string>{"-"});
  set_current_action(42);
  EXPECT_EQ(current_action(), 42u);
  EXPECT_EQ(lib.rows("SELECT undo_actor()"), std::vector<std::string>{"42"});
  // Another thread sees none of it.
  std::vector<std::string> other;
  // The statement goes through the same library, so the answer depends on the thread that runs it
  // and not on the connection. The join comes at once, so `other` is complete before it is read.
  std::thread([&] { other = lib.rows("SELECT undo_actor()"); }).join();
  EXPECT_EQ(other, std::vector<std::string>{"-"});
  clear_current_action();
  EXPECT_EQ(current_action(), std::nullopt);
  EXPECT_EQ(lib.rows("SELECT undo_actor()"), std::vector<std::string>{"-"});
}

// okey and before describe the old row, nkey and after the new one. An insert therefore shows "-"
// for the first pair and a delete for the second. Ordering by seq gives the rows as they were
// written.
const char* kJournal = "SELECT action, tbl, okey, nkey, before, after FROM temp.undo_journal "
                       "ORDER BY seq";

TEST(UndoCapture, JournalsChangesInsideAnActionOnly) {
  TagLibrary lib;
  lib.exec("INSERT INTO tags (id, name) VALUES (3, 'Before')");
  // Four statements run inside the action and three rows result, since the first update changes
  // nothing. Tag 3 was made before the action, but its deletion still records the full old row.
  // The images hold "auto":0 although no statement names that column, because they are taken from
  // the stored row.
  set_current_action(5);
  lib.exec("INSERT INTO tags (id, name) VALUES (7, 'Taxes')");
  lib.exec("UPDATE tags SET name = 'Taxes' WHERE id = 7"); // no change: no row
  lib.exec("UPDATE tags SET name = 'Tax' WHERE id = 7");
  lib.exec("DELETE FROM tags WHERE id = 3");
  clear_current_action();
  lib.exec("INSERT INTO tags (id, name) VALUES (8, 'After')");
  EXPECT_EQ(
      lib.rows(kJournal),
      (std::vector<std::string>{
          R"(5|tags|-|{"id":7}|-|{"id":7,"name":"Taxes","auto":0})",
          R"(5|tags|{"id":7}|{"id":7}|{"id":7,"name":"Taxes","auto":0}|{"id":7,"name":"Tax","auto":0})",
          R"(5|tags|{"id":3}|-|{"id":3,"name":"Before","auto":0}|-)",
      }));
}

// The replay undoes a tag deletion from the last journal row to the first, so the tag must be
// journaled after the links that its cascade took: SQLite runs a cascade's deletes (and their
// triggers) before the parent's own AFTER DELETE trigger. This test pins that order.
TEST(UndoCapture, CascadeJournalsTheLinksBeforeTheirTag) {
  TagLibrary lib;
  const std::int64_t a = lib.add_file("a.txt");
  const std::int64_t b = lib.add_file("b.txt");
  // The tags and links are made before the action starts, so the journal holds nothing but the
  // deletion.
  lib.exec("INSERT INTO tags (id, name) VALUES (1, 'one'), (2, 'two')");
  lib.exec("INSERT INTO file_tags VALUES (" + std::to_string(a) + ", 1), (" + std::to_string(b) +
           ", 1), (" + std::to_string(a) + ", 2)");
  set_current_action(9);
  lib.exec("DELETE FROM tags");
  clear_current_action();
  // The deletion goes tag by tag: the two links of tag 1, then tag 1, then the one link of tag 2,
  // then tag 2, five rows in all. The file ids 1 and 2 are those a fresh library gives to its
  // first two files.
  EXPECT_EQ(lib.rows("SELECT tbl, okey FROM temp.undo_journal ORDER BY seq"),
            (std::vector<std::string>{
                R"(file_tags|{"file_id":1,"tag_id":1})",
                R"(file_tags|{"file_id":2,"tag_id":1})",
                R"(tags|{"id":1})",
                R"(file_tags|{"file_id":1,"tag_id":2})",
                R"(tags|{"id":2})",
            }));
}

TEST(UndoCapture, IgnoresOtherThreadsDuringAnAction) {
  TagLibrary lib;
  set_current_action(1);
  std::thread([&] { lib.exec("INSERT INTO tags (name) VALUES ('theirs')"); }).join();
  lib.exec("INSERT INTO tags (name) VALUES ('mine')");
  clear_current_action();
  // The query does not filter by action, so a row for 'theirs' would show up here under whatever
  // action it had.
  EXPECT_EQ(lib.rows("SELECT action, json_extract(after, '$.name') FROM temp.undo_journal"),
            std::vector<std::string>{"1|mine"});
}

TEST(UndoCapture, RolledBackChangesLeaveNoRows) {
  TagLibrary lib;
  set_current_action(1);
  // The trigger writes its journal row in the same transaction as the insert, and the rollback
  // takes both back.
  lib.exec("BEGIN; INSERT INTO tags (name) VALUES ('gone'); ROLLBACK;");
  clear_current_action();
  EXPECT_EQ(lib.journal_rows(), 0);
}

TEST(UndoCapture, ReopeningStartsWithAnEmptyJournal) {
  vemra::test::TempFolder folder;
  {
    // The inner block closes the first library before the second open. The journal is a temporary
    // table and goes with its connection, while the tag is in the file and stays: 0 journal rows
    // and 1 tag are expected.
    auto library = open_library(folder / "vemra.db");
    ASSERT_TRUE(library);
    set_current_action(1);
    auto conn = (*library)->lock();
    ASSERT_TRUE(conn->exec("INSERT INTO tags (name) VALUES ('kept')"));
    clear_current_action();
  }
  auto library = open_library(folder / "vemra.db");
  ASSERT_TRUE(library) << library.error().text;
  auto conn = (*library)->lock();
  auto stmt = conn->prepare("SELECT (SELECT COUNT(*) FROM temp.undo_journal), "
                            "(SELECT COUNT(*) FROM tags)");
  ASSERT_TRUE(stmt && stmt->expect_row());
  EXPECT_EQ(stmt->column_int64(0), 0);
  EXPECT_EQ(stmt->column_int64(1), 1);
}

} // namespace
} // namespace vemra::index
