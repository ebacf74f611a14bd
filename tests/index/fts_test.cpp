/*
 * Checks that refresh calls bring the full-text table content_fts in line with files, content,
 * tags and file_tags. Each test changes those source tables by SQL, calls a refresh and reads the
 * resulting row back as one string of name, text and tags. A refresh works either on one file id
 * or on the tags of the whole table, and a row must be there before its tags can be refreshed.
 */
#include "index/fts.h"

#include <gtest/gtest.h>

#include <string>

#include "index/library.h"
#include "index/temp_folder.h"

namespace vemra::index {
namespace {

class FtsTest : public ::testing::Test {
protected:
  void SetUp() override {
    auto opened = open_library(folder / "vemra.db");
    ASSERT_TRUE(opened) << opened.error().text;
    library = *opened;
    auto conn = library->lock();
    // Folders go in before files, and files and tags before the links, because the connection
    // enforces foreign keys. Only file 2 starts with content and tags; files 1 and 3 have neither.
    ASSERT_TRUE(conn->exec(R"sql(
      INSERT INTO folders (id, path) VALUES (1, '/d');
      INSERT INTO files (id, folder_id, path, name, size, kind, modified)
      VALUES (1, 1, '/d/plain.txt', 'plain.txt', 1, 'text', 0),
             (2, 1, '/d/tagged.pdf', 'tagged.pdf', 1, 'pdf', 0),
             (3, 1, '/d/none.pdf', 'none.pdf', 1, 'pdf', 0);
      INSERT INTO content VALUES (2, 'some words');
      INSERT INTO tags (id, name) VALUES (1, 'b'), (2, 'a');
      INSERT INTO file_tags VALUES (2, 1), (2, 2);
    )sql"));
  }

  // The (text, tags) of one full-text row, or "<none>".
  std::string row(Connection& conn, std::int64_t id) {
    // One NULL column would make the whole joined string NULL, so an expected "plain.txt||" also
    // shows that missing text and tags are written as empty strings.
    auto stmt = conn.prepare("SELECT name || '|' || text || '|' || tags FROM content_fts "
                             "WHERE rowid = ?1");
    EXPECT_TRUE(stmt);
    EXPECT_TRUE(stmt->bind_int64(1, id));
    auto found = stmt->step();
    return found && *found ? stmt->column_text(0) : "<none>";
  }

  // Declared before library so that it is destroyed after it, once the fixture's hold on the
  // database is gone.
  test::TempFolder folder;
  std::shared_ptr<Library> library;
};

TEST_F(FtsTest, RowRefreshWritesNameTextAndTags) {
  auto conn = library->lock();
  ASSERT_TRUE(refresh_fts_row(*conn, 1));
  EXPECT_EQ(row(*conn, 1), "plain.txt||");
  ASSERT_TRUE(refresh_fts_row(*conn, 2));
  std::string tagged = row(*conn, 2);
  // Both orders are accepted, as the order in which tags are joined is not part of what is
  // promised.
  EXPECT_TRUE(tagged == "tagged.pdf|some words|b a" || tagged == "tagged.pdf|some words|a b")
      << tagged;
  // Refreshing again replaces the row rather than adding one.
  ASSERT_TRUE(conn->exec("UPDATE files SET name = 'renamed.pdf' WHERE id = 2"));
  ASSERT_TRUE(refresh_fts_row(*conn, 2));
  // The first 12 characters are the 11 of "renamed.pdf" and the separator, which leaves the tag
  // order out of the comparison.
  EXPECT_EQ(row(*conn, 2).substr(0, 12), "renamed.pdf|");
  auto count = conn->prepare("SELECT count(*) FROM content_fts WHERE rowid = 2");
  ASSERT_TRUE(count && count->expect_row());
  EXPECT_EQ(count->column_int64(0), 1);
}

// With the text handed over, the row and what a search finds in it are those of the refresh that
// reads the text from content: name, text and tags alike, and no row for a file without a row.
TEST_F(FtsTest, RowRefreshWithTheTextInHandWritesTheSameRow) {
  auto conn = library->lock();
  // The text in content must equal the text handed over below, or the two refreshes could not give
  // the same row. File 3 has no content, and 99 is no file at all, so its "lost words" must not be
  // indexed.
  ASSERT_TRUE(conn->exec("UPDATE content SET text = 'some words and more' WHERE file_id = 2; "
                         "INSERT INTO content VALUES (1, 'plain words')"));
  const std::pair<std::int64_t, const char*> cases[] = {
      {1, "plain words"}, {2, "some words and more"}, {3, ""}, {99, "lost words"}};
  for (const auto& [id, text] : cases) {
    ASSERT_TRUE(refresh_fts_row(*conn, id));
    const std::string read_back = row(*conn, id);
    // The first row is removed so that the second refresh has to write it itself.
    ASSERT_TRUE(conn->exec("DELETE FROM content_fts WHERE rowid = " + std::to_string(id)));
    ASSERT_TRUE(refresh_fts_row_with_text(*conn, id, text));
    EXPECT_EQ(row(*conn, id), read_back) << id;
  }
  auto found = conn->prepare("SELECT group_concat(rowid, ',') FROM "
                             "(SELECT rowid FROM content_fts WHERE content_fts MATCH 'words' "
                             "ORDER BY rowid)");
  ASSERT_TRUE(found && found->expect_row());
  EXPECT_EQ(found->column_text(0), "1,2");
  // The prefix limits the match to the tags column, where only file 2 has 'a'.
  auto tagged = conn->prepare("SELECT count(*) FROM content_fts WHERE content_fts MATCH 'tags:a'");
  ASSERT_TRUE(tagged && tagged->expect_row());
  EXPECT_EQ(tagged->column_int64(0), 1);
}

TEST_F(FtsTest, RowRefreshOfAFileWithoutRowRemovesItsRow) {
  auto conn = library->lock();
  ASSERT_TRUE(refresh_fts_row(*conn, 3));
  ASSERT_TRUE(conn->exec("DELETE FROM files WHERE id = 3"));
  ASSERT_TRUE(refresh_fts_row(*conn, 3));
  EXPECT_EQ(row(*conn, 3), "<none>");
  // An id that never had a file is no failure either.
  ASSERT_TRUE(refresh_fts_row(*conn, 99));
  EXPECT_EQ(row(*conn, 99), "<none>");
}

TEST_F(FtsTest, TagsRefreshTouchesOnlyRowsWithTagsOrNonEmptyTags) {
  auto conn = library->lock();
  for (std::int64_t id : {1, 2, 3})
    ASSERT_TRUE(refresh_fts_row(*conn, id));
  // Tag 'b' moves from file 2 to file 1 and 'a' becomes 'z', so file 1 goes from no tags to "b"
  // and file 2 from both tags to "z".
  ASSERT_TRUE(conn->exec("DELETE FROM file_tags WHERE tag_id = 1;"
                         "INSERT INTO file_tags VALUES (1, 1);"
                         "UPDATE tags SET name = 'z' WHERE id = 2;"));
  ASSERT_TRUE(refresh_fts_tags(*conn));
  EXPECT_EQ(conn->changes(), 2); // files 1 and 2; file 3 had and has no tags
  EXPECT_EQ(row(*conn, 1), "plain.txt||b");
  EXPECT_EQ(row(*conn, 2), "tagged.pdf|some words|z");
  EXPECT_EQ(row(*conn, 3), "none.pdf||");
  // With no links left, rows are picked by their old tags alone: "b" and "z" must still be
  // cleared.
  ASSERT_TRUE(conn->exec("DELETE FROM file_tags"));
  ASSERT_TRUE(refresh_fts_tags(*conn));
  EXPECT_EQ(row(*conn, 1), "plain.txt||");
  EXPECT_EQ(row(*conn, 2), "tagged.pdf|some words|");
}

} // namespace
} // namespace vemra::index
