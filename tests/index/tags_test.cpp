/*
 * Exercises the tag functions against a real library in a temporary folder: normalizing names,
 * making, renaming and deleting tags, linking them to files, listing them, and undoing it all. A
 * test that needs data builds its own TagLibrary, makes a change, then checks the tables, the tags
 * column of the full-text index and the undo steps the listener heard. A fresh library numbers its
 * files from 1 in the order they are added, so the tests spell out ids such as "2" and use 999 for
 * one that names nothing. Events pile up, so take_events clears those of the setup before the
 * change under test.
 */
#include "index/tags.h"

#include <gtest/gtest.h>

#include <functional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "index/statement_log.h"
#include "index/tag_library.h"
#include "index/undo.h"

namespace vemra::index {
namespace {

using test_support::show;
using test_support::TagLibrary;

// Repeats a whole byte sequence, which the count-and-character constructor of std::string cannot
// do for a character of several bytes. Zero times gives an empty string.
std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i)
    out += piece;
  return out;
}

constexpr std::string_view kNeedsName = "A tag needs a name.";
// Before, a name had no bound: a 10 MB name was stored, and every listing of tags answered it.
constexpr std::string_view kTooLong = "A tag name can be at most 255 characters long.";

TEST(NormalizeTagName, FoldsWhiteSpaceAndKeepsEverythingElse) {
  struct Case {
    const char* name;
    std::string input;
    std::string expected; // empty: refused with `error`
    // Read only when `expected` is empty. The default lets the accepted rows and the blank ones
    // leave it out, so just the rows that are too long name a message.
    std::string_view error = kNeedsName;
  };
  const std::string e_acute = "\xC3\xA9";        // two bytes
  const std::string g_clef = "\xF0\x9D\x84\x9E"; // four bytes
  // Literals are split after a hex escape because the escape takes in as many hex digits as
  // follow: "\xA0a" would be read as one number, not as a byte and the letter a. The length rows
  // count characters after folding. 300 spaces vanish, 127 a's stay, 40 tabs become one space, 127
  // b's stay and the last two spaces vanish: 127 + 1 + 127 = 255, accepted. With 128 a's it is
  // 256, refused. 255 four-byte characters are 1020 bytes and still pass.
  const Case cases[] = {
      {"ends and inner runs", "  Tax   2024\t", "Tax 2024"},
      {"line breaks",
       "\r\nA\n\x0b\x0c"
       "B\r",
       "A B"},
      {"no-break and ideographic spaces",
       "\xC2\xA0"
       "a\xE3\x80\x80"
       "b\xE2\x80\xAF",
       "a b"},
      {"next line and separators",
       "a\xC2\x85"
       "b\xE2\x80\xA8"
       "c\xE2\x80\xA9"
       "d",
       "a b c d"},
      {"en quad to hair space",
       "a\xE2\x80\x80\xE2\x80\x8A"
       "b",
       "a b"},
      {"ogham and math space",
       "a\xE1\x9A\x80"
       "b\xE2\x81\x9F"
       "c",
       "a b c"},
      {"zero width space is not white space",
       "a\xE2\x80\x8B"
       "b",
       "a\xE2\x80\x8B"
       "b"},
      {"case and punctuation stay", "  ÉTÉ / été ", "ÉTÉ / été"},
      {"white space only", " \t\xE3\x80\x80 ", ""},
      {"empty", "", ""},
      // The bound counts characters of the normalized name.
      {"255 characters", std::string(255, 'a'), std::string(255, 'a')},
      {"256 characters", std::string(256, 'a'), "", kTooLong},
      {"255 once the white space is folded",
       repeat(" ", 300) + std::string(127, 'a') + repeat("\t", 40) + std::string(127, 'b') + "  ",
       std::string(127, 'a') + " " + std::string(127, 'b')},
      {"256 once the white space is folded", std::string(128, 'a') + "   " + std::string(127, 'b'),
       "", kTooLong},
      {"255 two-byte characters", repeat(e_acute, 255), repeat(e_acute, 255)},
      {"256 two-byte characters", repeat(e_acute, 256), "", kTooLong},
      {"255 four-byte characters", repeat(g_clef, 255), repeat(g_clef, 255)},
      {"a pasted 10 MB text", std::string(10'000'000, 'x'), "", kTooLong},
  };
  for (const Case& c : cases) {
    auto normalized = normalize_tag_name(c.input);
    // An empty string can stand for a refusal because no accepted name is empty: blank input is an
    // error, not an empty result.
    if (c.expected.empty()) {
      // ASSERT rather than EXPECT, as the next line reads error(), which is only there when the
      // call failed. The price is that the first wrong row ends the test.
      ASSERT_FALSE(normalized) << c.name;
      EXPECT_EQ(normalized.error(), AppError::refused(std::string(c.error))) << c.name;
    } else {
      ASSERT_TRUE(normalized) << c.name;
      EXPECT_EQ(*normalized, c.expected) << c.name;
    }
  }
}

// The same phrase goes into the undo labels, such as "Tagged 1 document as Work", so a change here
// shows up in the label checks further down. Zero takes the plural.
TEST(DocumentCountPhrase, CountsOneAsSingular) {
  EXPECT_EQ(document_count_phrase(0), "0 documents");
  EXPECT_EQ(document_count_phrase(1), "1 document");
  EXPECT_EQ(document_count_phrase(3), "3 documents");
}

TEST(TagCreate, StoresTheNormalizedNameOnce) {
  TagLibrary lib;
  auto id = tag_create(lib.library(), "  Tax   2024\t");
  ASSERT_TRUE(id);
  EXPECT_EQ(lib.rows("SELECT name, auto FROM tags"), std::vector<std::string>{"Tax 2024|0"});
  ASSERT_EQ(lib.events().size(), 1u);
  EXPECT_EQ(lib.events()[0].label, "Made the tag Tax 2024");

  // Differs from the stored name in case only, so it finds the existing tag: same id, the first
  // spelling kept, and no second undo step. The event count stays at the 1 left by the first call.
  auto again = tag_create(lib.library(), "tax 2024");
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *id);
  EXPECT_EQ(lib.rows("SELECT name FROM tags"), std::vector<std::string>{"Tax 2024"});
  EXPECT_EQ(lib.events().size(), 1u) << show(lib.events());

  auto blank = tag_create(lib.library(), " \t ");
  ASSERT_FALSE(blank);
  EXPECT_EQ(blank.error().text, "A tag needs a name.");
}

// Matching without case reaches ASCII letters only, as SQLite's NOCASE collation does: "tax 2024"
// finds "Tax 2024", but É and é become two tags with their own ids.
TEST(TagCreate, NonAsciiCaseMakesAnotherTag) {
  TagLibrary lib;
  auto upper = tag_create(lib.library(), "É");
  auto lower = tag_create(lib.library(), "é");
  ASSERT_TRUE(upper && lower);
  EXPECT_NE(*upper, *lower);
}

TEST(TagCreate, IgnoresAutomaticTags) {
  TagLibrary lib;
  // Written straight to the table with auto set to 1. The tag functions must treat such a row as
  // absent: the lookup succeeds with no id, the list is empty, and changes are refused as for a
  // missing tag.
  lib.exec("INSERT INTO tags (id, name, auto) VALUES (5, 'invoice', 1)");
  auto found = tag_find(lib.library(), "invoice");
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, std::nullopt);
  auto list = tag_list(lib.library());
  ASSERT_TRUE(list);
  EXPECT_TRUE(list->empty());
  // The file is real, so the refusals of attach and detach below can only come from the tag.
  const std::int64_t file = lib.add_file("a.txt");
  const std::int64_t files[] = {file};
  // The braces form a list, so all four calls have run, left to right, before the body sees the
  // first result. They must share one return type for the list to be deduced.
  for (auto result : {tag_rename(lib.library(), 5, "x"), tag_delete(lib.library(), 5),
                      tag_attach(lib.library(), files, 5), tag_detach(lib.library(), files, 5)}) {
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), AppError::refused("That tag no longer exists."));
  }
}

TEST(TagRename, ChecksTheNameThenTheTag) {
  TagLibrary lib;
  auto a = tag_create(lib.library(), "Alpha");
  auto b = tag_create(lib.library(), "Beta");
  ASSERT_TRUE(a && b);
  struct Case {
    const char* name;
    std::int64_t id;
    std::string new_name;
    std::string error;
  };
  // The rows fix which complaint wins. Id 999 with the taken name "beta" reports the name, and
  // only with the free name "Gamma" does it report the missing tag. The message quotes the new
  // name as normalized, so "  BETA " gives BETA, not the stored Beta.
  const Case cases[] = {
      {"taken in another case", *a, "  BETA ", "There is already a tag called BETA."},
      {"missing tag, taken name", 999, "beta", "There is already a tag called beta."},
      {"missing tag", 999, "Gamma", "That tag no longer exists."},
      {"empty name", *a, "  ", "A tag needs a name."},
  };
  for (const Case& c : cases) {
    auto renamed = tag_rename(lib.library(), c.id, c.new_name);
    ASSERT_FALSE(renamed) << c.name;
    EXPECT_EQ(renamed.error().kind, AppError::Kind::Refused) << c.name;
    EXPECT_EQ(renamed.error().text, c.error) << c.name;
  }
  // None of the refused renames may have touched a row.
  EXPECT_EQ(lib.rows("SELECT name FROM tags ORDER BY id"),
            (std::vector<std::string>{"Alpha", "Beta"}));
}

TEST(TagRename, ChangesCaseAndRefreshesSearch) {
  TagLibrary lib;
  const std::int64_t files[] = {lib.add_file("a.txt")};
  auto id = tag_create(lib.library(), "alpha");
  ASSERT_TRUE(id && tag_attach(lib.library(), files, *id));
  lib.take_events();

  // Changing only the case must not collide with the tag's own name, although "Alpha" and "alpha"
  // count as the same name between two tags.
  ASSERT_TRUE(tag_rename(lib.library(), *id, "Alpha"));
  EXPECT_EQ(lib.rows("SELECT name FROM tags"), std::vector<std::string>{"Alpha"});
  EXPECT_EQ(lib.take_events().at(0).label, "Renamed a tag to Alpha");

  // The same name: nothing to journal, no step, but the full-text column is rewritten anyway.
  lib.exec("UPDATE content_fts SET tags = 'stale'");
  ASSERT_TRUE(tag_rename(lib.library(), *id, "Alpha"));
  EXPECT_TRUE(lib.events().empty()) << show(lib.events());
  // The latest step is still the earlier rename, which shows that the repeated one added nothing
  // to undo.
  EXPECT_EQ(current_undo_state(lib.journal()).undo, "Renamed a tag to Alpha");
  EXPECT_EQ(lib.rows("SELECT tags FROM content_fts"), std::vector<std::string>{"Alpha"});

  // A really different word is needed to see search follow: the new name must match and the old
  // one must be gone from the tags column.
  ASSERT_TRUE(tag_rename(lib.library(), *id, "Omega"));
  EXPECT_EQ(lib.found_by_tag("Omega"), std::vector<std::string>{"1"});
  EXPECT_TRUE(lib.found_by_tag("Alpha").empty());
}

TEST(TagAttach, LinksAllFilesAndRecordsOnlyNewLinks) {
  TagLibrary lib;
  const std::int64_t files[] = {lib.add_file("a.txt"), lib.add_file("b.txt"),
                                lib.add_file("c.txt")};
  auto id = tag_create(lib.library(), "Work");
  ASSERT_TRUE(id);
  // The middle file is linked first, so attaching all three afterwards finds one link already
  // there.
  const std::int64_t one[] = {files[1]};
  ASSERT_TRUE(tag_attach(lib.library(), one, *id));
  EXPECT_EQ(lib.events().back().label, "Tagged 1 document as Work");
  ASSERT_TRUE(tag_attach(lib.library(), files, *id));
  EXPECT_EQ(lib.events().back().label, "Tagged 3 documents as Work");
  // The last entry of the undo list is the step just made, and its action number picks out that
  // step's journal rows. The label counts the 3 files passed, while the journal holds 3 - 1 = 2
  // rows, one per new link. Undo must not remove the link that an earlier step made.
  const std::uint64_t action = lib.journal().undo_list.back().action;
  EXPECT_EQ(
      lib.count("SELECT COUNT(*) FROM temp.undo_journal WHERE action = " + std::to_string(action)),
      2);
  EXPECT_EQ(lib.found_by_tag("Work"), (std::vector<std::string>{"1", "2", "3"}));

  lib.take_events();
  // An empty list succeeds silently. This differs from a list whose files are all gone, which is
  // refused (see DocumentsAllGoneChangeNothingAndSaySo).
  ASSERT_TRUE(tag_attach(lib.library(), {}, *id));
  EXPECT_TRUE(lib.events().empty()) << "0 documents: nothing recorded";
}

// A file that the watcher removed between the listing and the click: before, its id failed the
// whole attach on the foreign key ("The library could not be used: FOREIGN KEY constraint
// failed") and the other files were not tagged. Now it is left out and the others are tagged.
TEST(TagAttach, LeavesOutFilesNoLongerInTheLibrary) {
  TagLibrary lib;
  const std::int64_t a = lib.add_file("a.txt");
  const std::int64_t gone = lib.add_file("gone.txt");
  const std::int64_t c = lib.add_file("c.txt");
  auto id = tag_create(lib.library(), "Work");
  const std::int64_t first[] = {c};
  ASSERT_TRUE(id && tag_attach(lib.library(), first, *id));
  lib.remove_file(gone);
  // Taken after the removal, because removing a file is not journaled and undo will not bring it
  // back.
  const auto before = lib.tag_state();
  lib.take_events();

  // The ids are 1, 2, 3 and 999. 2 and 999 name no file, so the label counts 2 documents; 3
  // already has the tag, so the only new link is that of file 1.
  const std::int64_t files[] = {a, gone, c, 999};
  ASSERT_TRUE(tag_attach(lib.library(), files, *id));
  EXPECT_EQ(lib.found_by_tag("Work"), (std::vector<std::string>{"1", "3"}));
  // One step, counting the documents still in the library; its journal holds the one new link.
  const auto events = lib.take_events();
  ASSERT_EQ(events.size(), 1u) << show(events);
  EXPECT_EQ(events[0].label, "Tagged 2 documents as Work");
  EXPECT_EQ(lib.journal_rows(), 3) << "the tag, the first link, the new link";

  // Takes back only the link of file 1. The tag and the link of file 3 belong to earlier steps and
  // must stay.
  ASSERT_TRUE(undo_last(lib.library()));
  EXPECT_EQ(lib.tag_state(), before);
}

// Before, all of these failed on the foreign key; the detach succeeded without a word.
TEST(TagLinks, DocumentsAllGoneChangeNothingAndSaySo) {
  struct Case {
    const char* name;
    std::vector<std::int64_t> files; // 2 was removed, 999 never existed
    std::string message;
  };
  // Singular or plural follows the number of ids passed, not of distinct files: {2, 2} names one
  // document twice and still answers "Those documents".
  const Case cases[] = {
      {"one", {2}, "That document is no longer in the library."},
      {"several", {2, 999}, "Those documents are no longer in the library."},
      {"one, twice", {2, 2}, "Those documents are no longer in the library."},
  };
  for (const Case& c : cases) {
    TagLibrary lib;
    const std::int64_t kept[] = {lib.add_file("a.txt")};
    lib.add_file("gone.txt");
    auto old = tag_create(lib.library(), "Old");
    // Gives the library a tag, a link and an undo step, so the comparisons below have something
    // that a wrong change could disturb.
    ASSERT_TRUE(old && tag_attach(lib.library(), kept, *old));
    lib.remove_file(2);
    const auto before = lib.tag_state();
    const auto undo = current_undo_state(lib.journal());
    lib.take_events();

    using Run = std::function<vemra::expected<void, AppError>()>;
    // tag_files answers with a value while attach and detach answer with none. Dropping the value
    // on success and passing the error on lets all four calls fit the one Run type.
    auto no_value = [](auto result) -> vemra::expected<void, AppError> {
      if (!result)
        return vemra::unexpected(result.error());
      return {};
    };
    // The two tag_files calls cover a name that would need a new tag and one that finds the
    // existing tag Old despite its case. Both must be refused, and the first must leave no tag
    // called New behind.
    const Run runs[] = {
        [&] { return tag_attach(lib.library(), c.files, *old); },
        [&] { return tag_detach(lib.library(), c.files, *old); },
        [&] { return no_value(tag_files(lib.library(), c.files, "New")); },
        [&] { return no_value(tag_files(lib.library(), c.files, "old")); },
    };
    // The four calls share one library, which works only because a refused call leaves the state,
    // the events and the undo step as they were.
    for (const Run& run : runs) {
      auto result = run();
      ASSERT_FALSE(result) << c.name;
      EXPECT_EQ(result.error(), AppError::refused(c.message)) << c.name;
      EXPECT_EQ(lib.tag_state(), before) << c.name << ": no tag made, no link changed";
      EXPECT_TRUE(lib.events().empty()) << c.name << ": " << show(lib.events());
      EXPECT_EQ(current_undo_state(lib.journal()), undo) << c.name;
    }
  }
}

// The statements a change of links runs are the same few for two files as for two thousand:
// before, each file cost an insert and a full-text refresh of its own, and 100,000 ids took 41 s.
TEST(TagLinks, AChangeOfManyFilesRunsNoStatementPerFile) {
  auto statements_for = [](std::int64_t files) {
    TagLibrary lib;
    // Fills the tables with two statements whatever the number of files, with the tags column
    // empty. It runs before the log is attached, so the setup is not recorded.
    lib.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
             std::to_string(files) +
             ") INSERT INTO files (id, folder_id, path, name, size, kind, modified) SELECT i, 1, "
             "'/1/' || i || '.txt', i || '.txt', 10, 'text', 0 FROM n; INSERT INTO content_fts "
             "(rowid, name, text, tags) SELECT id, name, '', '' FROM files");
    // Every file, and as many ids that name none.
    std::vector<std::int64_t> ids;
    // For 2 files the ids are 1 to 4, of which 3 and 4 name nothing. The counts below must
    // therefore equal `files`, not the number of ids.
    for (std::int64_t id = 1; id <= 2 * files; ++id)
      ids.push_back(id);
    // Declared after the library so that it is destroyed first: its destructor still needs the
    // connection to take the hooks off.
    test::StatementLog log(lib.library());
    auto tagged = tag_files(lib.library(), ids, "Bulk");
    // EXPECT, because the ASSERT macros return without a value and cannot be used in a lambda that
    // returns one. As the code then runs on after a failure, the detach below falls back to tag 0
    // instead of reading a missing result.
    EXPECT_TRUE(tagged);
    EXPECT_EQ(lib.count("SELECT COUNT(*) FROM content_fts WHERE content_fts MATCH 'tags : Bulk'"),
              files);
    auto detached = tag_detach(lib.library(), ids, tagged ? tagged->tag : 0);
    EXPECT_TRUE(detached);
    EXPECT_EQ(lib.count("SELECT COUNT(*) FROM content_fts WHERE content_fts MATCH 'tags : Bulk'"),
              0);
    // Tagging commits once, making the tag and its links together, and detaching commits once. The
    // counting queries only read and add no entry.
    EXPECT_EQ(log.file_writes_per_commit().size(), 2u) << "one transaction each";
    // The return type is deduced as a plain vector, so this copies the list before the log is
    // destroyed.
    return log.statements();
  };
  const auto few = statements_for(2);
  const auto many = statements_for(2000);
  // Compares text and order, not just the number. The log keeps the SQL as prepared, with
  // placeholders in place of bound values, so different ids do not make the lists differ; a
  // statement per file, or one with the ids written into it, would. The two counting queries are
  // in both lists alike.
  EXPECT_EQ(few, many);
  EXPECT_LT(few.size(), 30u);
}

TEST(TagDetach, UnlinksAndIgnoresFilesWithoutTheTag) {
  TagLibrary lib;
  const std::int64_t files[] = {lib.add_file("a.txt"), lib.add_file("b.txt")};
  auto id = tag_create(lib.library(), "Old");
  ASSERT_TRUE(id && tag_attach(lib.library(), files, *id));
  lib.take_events();

  // One file that is in the library but lacks the tag, and one id that names nothing. As one
  // document is still there, the call succeeds, and with no link to remove it records no step.
  const std::int64_t strangers[] = {lib.add_file("c.txt"), 999};
  ASSERT_TRUE(tag_detach(lib.library(), strangers, *id));
  EXPECT_TRUE(lib.events().empty());

  const std::int64_t first[] = {files[0]};
  ASSERT_TRUE(tag_detach(lib.library(), first, *id));
  EXPECT_EQ(lib.events().at(0).label, "Took Old off 1 document");
  EXPECT_EQ(lib.found_by_tag("Old"), std::vector<std::string>{"2"});
}

TEST(TagDelete, TakesTheNameOutOfSearch) {
  TagLibrary lib;
  const std::int64_t files[] = {lib.add_file("a.txt"), lib.add_file("b.txt")};
  auto id = tag_create(lib.library(), "Medical");
  ASSERT_TRUE(id && tag_attach(lib.library(), files, *id));
  ASSERT_EQ(lib.found_by_tag("Medical").size(), 2u);
  // The tags column holds its own copy of the name, so removing the tag and its links is not
  // enough: the full-text rows of both files must be rewritten too.
  ASSERT_TRUE(tag_delete(lib.library(), *id));
  EXPECT_EQ(lib.events().back().label, "Deleted the tag Medical");
  EXPECT_TRUE(lib.found_by_tag("Medical").empty());
  EXPECT_EQ(lib.count("SELECT COUNT(*) FROM file_tags"), 0);
}

TEST(TagLists, CountAndOrderWithoutCase) {
  TagLibrary lib;
  const std::int64_t files[] = {lib.add_file("a.txt"), lib.add_file("b.txt")};
  auto b = tag_create(lib.library(), "beta");
  auto a = tag_create(lib.library(), "Alpha");
  auto c = tag_create(lib.library(), "Charlie");
  ASSERT_TRUE(a && b && c && tag_attach(lib.library(), files, *b));
  const std::int64_t first[] = {files[0]};
  ASSERT_TRUE(tag_attach(lib.library(), first, *c));

  auto list = tag_list(lib.library());
  ASSERT_TRUE(list);
  // Alpha, beta, Charlie is the order without case; by bytes, beta would come last. A tag with no
  // files is listed with 0.
  EXPECT_EQ(*list, (std::vector<TagCount>{{*a, "Alpha", 0}, {*b, "beta", 2}, {*c, "Charlie", 1}}));
  auto of_first = tags_of_file(lib.library(), files[0]);
  ASSERT_TRUE(of_first);
  // For a single file the count is 1 per tag, even for beta, which two files have. An unknown file
  // gives an empty list, not an error.
  EXPECT_EQ(*of_first, (std::vector<TagCount>{{*b, "beta", 1}, {*c, "Charlie", 1}}));
  auto of_none = tags_of_file(lib.library(), 999);
  ASSERT_TRUE(of_none);
  EXPECT_TRUE(of_none->empty());
}

// A write in progress (a scan's batch, a tagging) holds the connection: the tags of a file still
// answer, with what was committed before it.
TEST(TagLists, TagsOfAFileAnswerWhileAWriteHoldsTheConnection) {
  TagLibrary lib;
  const std::int64_t files[] = {lib.add_file("a.txt")};
  auto kept = tag_create(lib.library(), "Kept");
  ASSERT_TRUE(kept && tag_attach(lib.library(), files, *kept));

  // Declared outside the block so that the result outlives the lock and is checked after it is
  // released.
  vemra::expected<std::vector<TagCount>, AppError> during = std::vector<TagCount>{};
  {
    // Held until the end of the block, past the join. If tags_of_file waited for this connection,
    // the test would hang rather than fail.
    auto conn = lib.library().lock();
    auto tx = Transaction::begin(*conn);
    ASSERT_TRUE(tx);
    // A second tag linked to the same file but never committed here. The reader must not see it,
    // which is why only Kept is expected.
    ASSERT_TRUE(conn->exec("INSERT INTO tags (name, auto) VALUES ('Pending', 0)"));
    ASSERT_TRUE(conn->exec("INSERT INTO file_tags (file_id, tag_id) VALUES (" +
                           std::to_string(files[0]) + ", last_insert_rowid())"));
    // Started after the last ASSERT of the block: an early return with the thread still joinable
    // would end the program. The join also makes it fine to read `during` afterwards without a
    // lock.
    std::thread reader([&] { during = tags_of_file(lib.library(), files[0]); });
    reader.join();
  }
  ASSERT_TRUE(during);
  EXPECT_EQ(*during, (std::vector<TagCount>{{*kept, "Kept", 1}}));
}

TEST(TagName, ReportsAMissingTag) {
  TagLibrary lib;
  auto name = tag_name(lib.library(), 1);
  ASSERT_FALSE(name);
  EXPECT_EQ(name.error(), AppError::refused("That tag no longer exists."));
}

// The application's one-step tagging: creation and links under its own label.
vemra::expected<std::int64_t, AppError>
tag_files_as(TagLibrary& lib, std::span<const std::int64_t> files, const std::string& name) {
  // record_action puts what tag_files does under the outer label, so the listener hears one step.
  // The label takes the number of files passed and the name as typed, not the stored spelling.
  auto tagged =
      record_action(lib.library(), "Tagged " + document_count_phrase(files.size()) + " as " + name,
                    false, [&] { return tag_files(lib.library(), files, name); });
  if (!tagged)
    return vemra::unexpected(tagged.error());
  return tagged->tag;
}

TEST(TagFilesAs, IsOneStepThatUndoesTogether) {
  TagLibrary lib;
  const std::int64_t files[] = {lib.add_file("a.txt"), lib.add_file("b.txt")};
  auto id = tag_files_as(lib, files, "Projects");
  ASSERT_TRUE(id);
  ASSERT_EQ(lib.events().size(), 1u) << show(lib.events());
  EXPECT_EQ(lib.events()[0].label, "Tagged 2 documents as Projects");
  // Both tables in one event show that the new tag and its links belong to the same step, so a
  // single undo removes them together.
  EXPECT_EQ(lib.events()[0].tables, (std::vector<std::string>{"file_tags", "tags"}));

  auto undone = undo_last(lib.library());
  // The streamed text is evaluated only when the assertion fails, so error() is not read on a
  // success.
  ASSERT_TRUE(undone) << undone.error().text;
  EXPECT_EQ(lib.count("SELECT COUNT(*) FROM tags"), 0);
  EXPECT_EQ(lib.count("SELECT COUNT(*) FROM file_tags"), 0);
  EXPECT_TRUE(lib.found_by_tag("Projects").empty());

  // With an existing name the step holds only the new links.
  ASSERT_TRUE(redo_last(lib.library()));
  const std::int64_t more[] = {lib.add_file("c.txt")};
  // The name matches Projects without case, so no tag row is written. Undoing this step takes the
  // link off file 3 and leaves the tag with files 1 and 2.
  ASSERT_TRUE(tag_files_as(lib, more, "projects"));
  EXPECT_EQ(lib.events().back().tables, std::vector<std::string>{"file_tags"});
  ASSERT_TRUE(undo_last(lib.library()));
  EXPECT_EQ(lib.found_by_tag("Projects"), (std::vector<std::string>{"1", "2"}));
}

// Every kind of change, undone and redone twice, with search following each time.
TEST(TagUndo, EveryChangeUndoesAndRedoesRepeatedly) {
  struct Case {
    const char* name;
    std::function<bool(TagLibrary&, std::int64_t tag, std::span<const std::int64_t>)> change;
  };
  // Each change starts from a tag linked to the first file only. Attach therefore takes files 2
  // and 3, which are new links, and detach takes file 1, the only link there is to remove.
  const Case cases[] = {
      {"attach",
       [](TagLibrary& lib, std::int64_t tag, std::span<const std::int64_t> files) {
         return bool(tag_attach(lib.library(), files.subspan(1), tag));
       }},
      {"rename",
       [](TagLibrary& lib, std::int64_t tag, std::span<const std::int64_t>) {
         return bool(tag_rename(lib.library(), tag, "Renamed"));
       }},
      {"delete",
       [](TagLibrary& lib, std::int64_t tag, std::span<const std::int64_t>) {
         return bool(tag_delete(lib.library(), tag));
       }},
      {"detach",
       [](TagLibrary& lib, std::int64_t tag, std::span<const std::int64_t> files) {
         return bool(tag_detach(lib.library(), files.first(1), tag));
       }},
  };
  for (const Case& c : cases) {
    TagLibrary lib;
    const std::int64_t files[] = {lib.add_file("a.txt"), lib.add_file("b.txt"),
                                  lib.add_file("c.txt")};
    auto id = tag_create(lib.library(), "Original");
    const std::int64_t first[] = {files[0]};
    ASSERT_TRUE(id && tag_attach(lib.library(), first, *id)) << c.name;
    const auto before = lib.tag_state();
    ASSERT_TRUE(c.change(lib, *id, files)) << c.name;
    const auto after = lib.tag_state();
    // Guards the rounds below: a change that did nothing would record no step, and undo would then
    // take back the setup instead.
    ASSERT_NE(before, after) << c.name;
    // The second round starts from a redone state, so it checks that a redo leaves a step that can
    // be undone again, and an undo one that can be redone.
    for (int round = 0; round < 2; ++round) {
      auto undone = undo_last(lib.library());
      ASSERT_TRUE(undone) << c.name << ": " << undone.error().text;
      // The state includes ids, links and the full-text column, so undoing a delete must bring the
      // tag back under its old id, with its link and its name in search.
      EXPECT_EQ(lib.tag_state(), before) << c.name;
      auto redone = redo_last(lib.library());
      ASSERT_TRUE(redone) << c.name << ": " << redone.error().text;
      EXPECT_EQ(lib.tag_state(), after) << c.name;
    }
  }
}

} // namespace
} // namespace vemra::index
