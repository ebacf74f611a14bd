// Opening databases left by earlier versions of the schema.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "index/library.h"
#include "index/schema.h"
#include "index/temp_folder.h"

namespace vemra::index {
namespace {

// The schema as it stood at version 2, written out as that version created it.
constexpr const char* kVersion2Schema = R"sql(
CREATE TABLE folders (id INTEGER PRIMARY KEY, path TEXT NOT NULL UNIQUE,
                      fetch_cloud INTEGER NOT NULL DEFAULT 1);
CREATE TABLE files (id INTEGER PRIMARY KEY,
                    folder_id INTEGER NOT NULL REFERENCES folders(id) ON DELETE CASCADE,
                    path TEXT NOT NULL UNIQUE, name TEXT NOT NULL, size INTEGER NOT NULL,
                    kind TEXT NOT NULL, created INTEGER, modified INTEGER NOT NULL, hash TEXT,
                    state TEXT NOT NULL DEFAULT 'ok');
CREATE INDEX files_folder ON files(folder_id);
CREATE INDEX files_kind ON files(kind);
CREATE INDEX files_created ON files(created);
CREATE INDEX files_modified ON files(modified);
CREATE INDEX files_hash ON files(hash);
CREATE TABLE tags (id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE,
                   auto INTEGER NOT NULL DEFAULT 0);
CREATE TABLE file_tags (file_id INTEGER NOT NULL REFERENCES files(id) ON DELETE CASCADE,
                        tag_id INTEGER NOT NULL REFERENCES tags(id) ON DELETE CASCADE,
                        PRIMARY KEY (file_id, tag_id));
ALTER TABLE files ADD COLUMN extract TEXT;
ALTER TABLE files ADD COLUMN title TEXT;
ALTER TABLE files ADD COLUMN pages INTEGER;
CREATE INDEX files_extract ON files(extract);
CREATE TABLE content (file_id INTEGER PRIMARY KEY REFERENCES files(id) ON DELETE CASCADE,
                      text TEXT NOT NULL);
PRAGMA user_version = 2;
)sql";

// Opens the file through Connection alone, not through open_library, so that no migration step
// runs: a test can lay down the tables of an older version, or look at what a failed upgrade left,
// without changing it.
Connection open_raw(const std::filesystem::path& path) {
  auto conn = Connection::open(path.string());
  EXPECT_TRUE(conn);
  return std::move(*conn);
}

// Gives the first column of the first row. A statement that does not prepare fails the test here;
// a missing row shows only through the -1, which equals no count, version or rowid expected below,
// so the caller's comparison fails.
std::int64_t query_int(Connection& conn, const std::string& sql) {
  auto stmt = conn.prepare(sql);
  EXPECT_TRUE(stmt) << (stmt ? "" : stmt.error().text);
  if (!stmt || !stmt->expect_row())
    return -1;
  return stmt->column_int64(0);
}

// sqlite_schema lists tables and indexes alike, so either kind is found. The name is pasted
// between quotes and must hold no quote itself. A query that fails gives -1 and so reads as
// absent.
bool has_object(Connection& conn, const std::string& name) {
  return query_int(conn, "SELECT count(*) FROM sqlite_schema WHERE name = '" + name + "'") == 1;
}

bool files_has_column(Connection& conn, const std::string& name) {
  return query_int(conn, "SELECT count(*) FROM pragma_table_info('files') WHERE name = '" + name +
                             "'") == 1;
}

// Builds a version 2 file by hand, lets open_library bring it up to kSchemaVersion, then checks
// what became of the old rows: the full-text table is filled from them, the results of some Word
// files are cleared, and autotagged starts at 0.
TEST(Migration, Version2GetsTheFullTextBackFillAndWordResultsReset) {
  test::TempFolder folder;
  {
    // The inner block ends the life of this connection before open_library opens the same file, so
    // the upgrade does not run beside it.
    Connection conn = open_raw(folder / "vemra.db");
    ASSERT_TRUE(conn.exec(kVersion2Schema));
    // Files 1 and 2 are Word files with the two results that are reset. Files 3 and 5 are Word
    // files with other results and file 4 is corrupt but a PDF, so each breaks one half of the
    // condition. Only file 3 has a content row; file 6 has a tag but no text.
    ASSERT_TRUE(conn.exec(R"sql(
      INSERT INTO folders (id, path) VALUES (1, '/d');
      INSERT INTO files (id, folder_id, path, name, size, kind, modified, extract, title, pages)
      VALUES (1, 1, '/d/a.doc', 'a.doc', 1, 'word', 0, 'corrupt', 'A', 3),
             (2, 1, '/d/b.docx', 'b.docx', 1, 'word', 0, 'unsupported', 'B', 4),
             (3, 1, '/d/c.doc', 'c.doc', 1, 'word', 0, 'ok', 'C', 5),
             (4, 1, '/d/d.pdf', 'd.pdf', 1, 'pdf', 0, 'corrupt', 'D', 6),
             (5, 1, '/d/e.doc', 'e.doc', 1, 'word', 0, 'no_text', 'E', 7),
             (6, 1, '/d/f.txt', 'f.txt', 1, 'text', 0, NULL, NULL, NULL);
      INSERT INTO content VALUES (3, 'the café text');
      INSERT INTO tags (id, name) VALUES (1, 'b'), (2, 'a');
      INSERT INTO file_tags VALUES (3, 1), (3, 2), (6, 2);
    )sql"));
  }
  auto library = open_library(folder / "vemra.db");
  ASSERT_TRUE(library) << library.error().text;
  auto conn = (*library)->lock();
  EXPECT_EQ(query_int(*conn, "PRAGMA user_version"), kSchemaVersion);

  struct Row {
    std::int64_t id;
    std::string name, text, tags;
  };
  std::vector<Row> rows;
  auto fts = conn->prepare("SELECT rowid, name, text, tags FROM content_fts ORDER BY rowid");
  ASSERT_TRUE(fts);
  while (*fts->step()) {
    rows.push_back(
        {fts->column_int64(0), fts->column_text(1), fts->column_text(2), fts->column_text(3)});
  }
  // Six rows come from a single content row: a file without text or tags is still indexed by its
  // name, and its other columns read as empty.
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[0].name, "a.doc");
  EXPECT_EQ(rows[0].text, "");
  EXPECT_EQ(rows[0].tags, "");
  EXPECT_EQ(rows[2].text, "the café text");
  // File 3 carries both tags. The order in which their names are joined is not fixed, so either
  // one passes.
  EXPECT_TRUE(rows[2].tags == "b a" || rows[2].tags == "a b") << rows[2].tags;
  EXPECT_EQ(rows[5].tags, "a");
  // The search word has no accent and must still reach 'café'. The rowid of a full-text row is the
  // id of its file, hence 3.
  EXPECT_EQ(query_int(*conn, "SELECT rowid FROM content_fts WHERE content_fts MATCH 'cafe'"), 3);

  // Only the Word files read as corrupt or unsupported are queued again.
  struct Expect {
    std::int64_t id;
    bool cleared;
  };
  // File 6 is left out because its three columns were NULL from the start and would prove nothing.
  for (const Expect& e :
       {Expect{1, true}, Expect{2, true}, Expect{3, false}, Expect{4, false}, Expect{5, false}}) {
    std::string where = " FROM files WHERE id = " + std::to_string(e.id);
    // The expression is 1 only when all three columns are NULL. For a file that is not cleared, 0
    // says that at least one value stayed, not that each did.
    EXPECT_EQ(
        query_int(*conn, "SELECT extract IS NULL AND title IS NULL AND pages IS NULL" + where),
        e.cleared ? 1 : 0)
        << e.id;
  }
  // The version 2 table has no such column, so this is the value the upgrade gives to a row that
  // was already there.
  EXPECT_EQ(query_int(*conn, "SELECT autotagged FROM files WHERE id = 1"), 0);
}

// The full-text table of version 6 read a run of Han or Kana as one token, so a word inside a
// Chinese or Japanese sentence was never found. Step 7 rebuilds it with the tokenizer that splits
// them, from the files, their content and tags: every row stays, with the same values.
TEST(Migration, Version6RebuildsTheFullTextSoWordsInsideHanAndKanaAreFound) {
  test::TempFolder folder;
  struct FtsRow {
    std::int64_t id;
    std::string name, text, tags;
    bool operator==(const FtsRow&) const = default;
  };
  // Used on both sides of the upgrade, so the two lists can be compared with ==. The order by
  // rowid makes that comparison independent of how the rows were written.
  auto fts_rows = [](Connection& conn) {
    std::vector<FtsRow> rows;
    auto fts = conn.prepare("SELECT rowid, name, text, tags FROM content_fts ORDER BY rowid");
    EXPECT_TRUE(fts);
    while (fts && *fts->step()) {
      rows.push_back(
          {fts->column_int64(0), fts->column_text(1), fts->column_text(2), fts->column_text(3)});
    }
    return rows;
  };
  // A multiple of 6 and of 5, so the counts expected below are exact: 300 / 6 = 50 files for each
  // text and 300 / 5 = 60 files with the first tag.
  constexpr int kFiles = 300;
  std::vector<FtsRow> before;
  {
    // The file as version 6 wrote it: its six steps, then files, texts, tags and their rows.
    Connection conn = open_raw(folder / "vemra.db");
    for (int step = 0; step < 6; ++step)
      ASSERT_TRUE(conn.exec(kMigrationSteps[step]));
    // The steps were executed directly, so the version is set by hand. It tells open_library that
    // six steps are done and the seventh is next.
    ASSERT_TRUE(
        conn.exec("PRAGMA user_version = 6; INSERT INTO folders (id, path) VALUES (1, '/d');"
                  "INSERT INTO tags (id, name) VALUES (1, '会議'), (2, 'draft');"));
    const std::vector<std::string> texts = {"東京で新しい文書の編集を始めました",
                                            "这本书是很好的教程和参考资料",
                                            "The annual report, café edition",
                                            "Годовой отчёт за прошлый год",
                                            "한국어 문서를 찾습니다",
                                            ""};
    auto file = conn.prepare("INSERT INTO files (id, folder_id, path, name, size, kind, modified, "
                             "extract) VALUES (?1, 1, ?2, ?3, 1, 'text', 0, 'ok')");
    auto content = conn.prepare("INSERT INTO content (file_id, text) VALUES (?1, ?2)");
    ASSERT_TRUE(file && content);
    for (int id = 1; id <= kFiles; ++id) {
      const std::string name = "文書" + std::to_string(id) + ".txt";
      ASSERT_TRUE(file->bind_all(std::int64_t{id}, "/d/" + name, name));
      ASSERT_TRUE(file->run());
      // SQLite refuses new bindings on a statement that has been stepped and not reset, so the
      // next round needs this.
      file->reset();
      // Every sixth file has no content row.
      const std::string& text = texts[static_cast<std::size_t>(id) % texts.size()];
      if (!text.empty()) {
        // The appended id makes every text different, so rows that were swapped or mixed up by the
        // rebuild would show in the comparison.
        ASSERT_TRUE(content->bind_all(std::int64_t{id}, text + " " + std::to_string(id)));
        ASSERT_TRUE(content->run());
        content->reset();
      }
    }
    // Every fifth file gets the first tag and every seventh the second, so file 35 has both. The
    // LEFT JOIN and COALESCE keep files without text or tags in the index, with empty strings.
    ASSERT_TRUE(conn.exec("INSERT INTO file_tags SELECT id, 1 FROM files WHERE id % 5 = 0;"
                          "INSERT INTO file_tags SELECT id, 2 FROM files WHERE id % 7 = 0;"
                          "INSERT INTO content_fts (rowid, name, text, tags) SELECT f.id, f.name, "
                          "COALESCE(c.text, ''), COALESCE((SELECT group_concat(t.name, ' ') FROM "
                          "file_tags ft JOIN tags t ON t.id = ft.tag_id WHERE ft.file_id = f.id), "
                          "'') FROM files f LEFT JOIN content c ON c.file_id = f.id"));
    before = fts_rows(conn);
    ASSERT_EQ(before.size(), static_cast<std::size_t>(kFiles));
    // Proves the starting point: the old tokenizer finds none of the 50 texts that hold this word,
    // so the 50 found after the upgrade are due to the rebuild.
    EXPECT_EQ(
        query_int(conn, "SELECT count(*) FROM content_fts WHERE content_fts MATCH '\"編集\"'"), 0);
  }
  auto library = open_library(folder / "vemra.db");
  ASSERT_TRUE(library) << library.error().text;
  auto conn = (*library)->lock();
  // The number is written out, not taken from kSchemaVersion, so it has to follow when a further
  // step is added.
  EXPECT_EQ(query_int(*conn, "PRAGMA user_version"), 7);
  EXPECT_EQ(fts_rows(*conn), before);
  // Equal rows alone would also pass if the old table had been left in place; the stored CREATE
  // statement shows that the new tokenizer is in use.
  EXPECT_EQ(query_int(*conn, "SELECT count(*) FROM sqlite_schema WHERE name = 'content_fts' AND "
                             "sql LIKE '%unicode61_han_kana remove_diacritics 2%'"),
            1);
  struct Found {
    const char* expr;
    std::int64_t count;
  };
  // Text words are in 50 files each and the tag in 60. The last word is also in one of the texts,
  // but every file name begins with it, so all 300 rows match. The accented Latin, Cyrillic and
  // Korean words check that other scripts are still found.
  for (const Found& f :
       {Found{"\"編集\"", 50}, Found{"\"教程\"", 50}, Found{"\"会議\"", 60}, Found{"\"cafe\"", 50},
        Found{"\"отчёт\"", 50}, Found{"\"문서를\"", 50}, Found{"\"文書\"", kFiles}}) {
    EXPECT_EQ(query_int(*conn, std::string("SELECT count(*) FROM content_fts WHERE content_fts "
                                           "MATCH '") +
                                   f.expr + "'"),
              f.count)
        << f.expr;
  }
  // The index is whole and consistent with the rows it holds.
  EXPECT_TRUE(
      conn->exec("INSERT INTO content_fts (content_fts, rank) VALUES ('integrity-check', 1)"));
}

// Stops an upgrade in the middle, checks that the file still stands at version 4, removes the
// obstacle and opens it again, which must complete the upgrade.
TEST(Migration, FailedStepLeavesTheLastCommittedVersionAndIsRetried) {
  test::TempFolder folder;
  {
    Connection conn = open_raw(folder / "vemra.db");
    for (int step = 0; step < 4; ++step)
      ASSERT_TRUE(conn.exec(kMigrationSteps[step]));
    // A table of step 5's name already there makes that step fail.
    ASSERT_TRUE(conn.exec(R"sql(
      PRAGMA user_version = 4;
      CREATE TABLE settings (other TEXT);
      INSERT INTO folders (id, path) VALUES (1, '/d');
      INSERT INTO files (id, folder_id, path, name, size, kind, modified, extract)
      VALUES (1, 1, '/d/a.doc', 'a.doc', 1, 'word', 0, 'corrupt');
    )sql"));
  }
  auto failed = open_library(folder / "vemra.db");
  ASSERT_FALSE(failed);
  // SQLite refuses to prepare the statement and says where: the rest of the batch and the position.
  const std::string display = app_error_display(failed.error());
  EXPECT_TRUE(display.starts_with(
      "The library could not be used: table settings already exists in CREATE TABLE settings"))
      << display;
  // The offset counts from the start of the quoted statement: "CREATE TABLE " is 13 characters
  // long, so 13 points at the name that is already taken.
  EXPECT_TRUE(
      display.ends_with("CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT NOT NULL);\n"
                        " at offset 13"))
      << display;
  {
    Connection conn = open_raw(folder / "vemra.db");
    EXPECT_EQ(query_int(conn, "PRAGMA user_version"), 4);
    // Nothing of the failed step may stay behind. A leftover column or table would make the retry
    // fail on its own remains, just as the settings table did.
    EXPECT_FALSE(files_has_column(conn, "autotagged"));
    EXPECT_FALSE(has_object(conn, "auto_tags"));
    EXPECT_FALSE(has_object(conn, "auto_tags_category"));
    EXPECT_FALSE(has_object(conn, "embeddings"));
    // This table was the only obstacle, so the next open can go on from version 4.
    ASSERT_TRUE(conn.exec("DROP TABLE settings"));
  }
  auto library = open_library(folder / "vemra.db");
  ASSERT_TRUE(library) << library.error().text;
  auto conn = (*library)->lock();
  EXPECT_EQ(query_int(*conn, "PRAGMA user_version"), kSchemaVersion);
  EXPECT_TRUE(files_has_column(*conn, "autotagged"));
  EXPECT_TRUE(has_object(*conn, "settings"));
  // The row was written as a corrupt Word file, so a NULL here shows that the retry also changed
  // the data, not only the tables.
  EXPECT_EQ(query_int(*conn, "SELECT extract IS NULL FROM files WHERE id = 1"), 1);
}

} // namespace
} // namespace vemra::index
