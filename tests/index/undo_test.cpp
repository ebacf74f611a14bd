/*
 * Checks how steps are recorded and how undo and redo replay them, over a library of tags and
 * their links to files. Steps are made by record_action, either directly with SQL or through the
 * tag operations, and undo_last and redo_last move them between the undo list and the redo list.
 * The tests look at the table contents, at the labels on top of the two lists and at the events
 * sent to the listener. Changes made with lib.exec outside an action are not recorded; many tests
 * use them to make the rows differ from what a step left behind. A replay that cannot be done must
 * leave the data alone and drop its step.
 */
#include "index/undo.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "index/tag_library.h"
#include "index/tags.h"

namespace vemra::index {
namespace {

using test_support::show;
using test_support::TagLibrary;

using Result = vemra::expected<void, AppError>;

// Runs `sql` as one recorded step under `label`.
Result record_sql(TagLibrary& lib, const std::string& label, const std::string& sql) {
  // The connection lock lives inside the lambda, so it is released before record_action goes on to
  // finish the step. An SQL error comes back as the operation's own result.
  return record_action(lib.library(), label, false, [&]() -> Result {
    auto conn = lib.library().lock();
    return conn->exec(sql);
  });
}

// The name is pasted between single quotes without escaping, so it must not contain one. The fixed
// id lets tests pick out the journal row of one tag.
std::string insert_tag(int id, const std::string& name) {
  return "INSERT INTO tags (id, name) VALUES (" + std::to_string(id) + ", '" + name + "')";
}

TEST(RecordAction, AStepWithoutTrackedChangesIsNotKept) {
  TagLibrary lib;
  ASSERT_TRUE(record_sql(lib, "one", insert_tag(1, "a")));
  ASSERT_TRUE(undo_last(lib.library()));
  lib.take_events();
  // Undoing the first step removed the only tag, so this update touches no row. No event is sent,
  // and "one" can still be redone: an action that changed nothing does not clear the redo list.
  ASSERT_TRUE(record_sql(lib, "nothing", "UPDATE tags SET name = name"));
  EXPECT_TRUE(lib.events().empty()) << show(lib.events());
  EXPECT_EQ(current_undo_state(lib.journal()), (UndoState{std::nullopt, "one"}));
}

TEST(RecordAction, ReportsTheNewStep) {
  TagLibrary lib;
  const std::int64_t file = lib.add_file("a.txt");
  ASSERT_TRUE(record_sql(lib, "both",
                         insert_tag(1, "a") + "; INSERT INTO file_tags VALUES (" +
                             std::to_string(file) + ", 1)"));
  // One event covers the whole action. file_tags is listed first although tags was changed first,
  // so the list does not follow the order of the changes. The last pair is the state after the
  // step: the label to undo, and nothing to redo.
  const std::vector<UndoResult> expected = {
      {"done", "both", true, {"file_tags", "tags"}, {"both", std::nullopt}}};
  EXPECT_EQ(lib.events(), expected) << show(lib.events());
}

TEST(RecordAction, NestedActionsMakeOneStepUnderTheOuterLabel) {
  TagLibrary lib;
  // The inner calls find an action already running on this thread and add to it, so both tags are
  // journaled under action 1 and one event is sent. The plain 17 shows that the operation's return
  // value is handed through and need not be an expected.
  auto result = record_action(lib.library(), "outer", false, [&] {
    EXPECT_TRUE(record_sql(lib, "inner one", insert_tag(1, "a")));
    EXPECT_TRUE(record_sql(lib, "inner two", insert_tag(2, "b")));
    return 17;
  });
  EXPECT_EQ(result, 17);
  EXPECT_EQ(lib.rows("SELECT DISTINCT action FROM temp.undo_journal"),
            std::vector<std::string>{"1"});
  ASSERT_EQ(lib.events().size(), 1u) << show(lib.events());
  EXPECT_EQ(lib.events()[0].label, "outer");
  EXPECT_EQ(current_undo_state(lib.journal()).undo, "outer");
  EXPECT_EQ(current_action(), std::nullopt);
}

TEST(RecordAction, ClearsTheActionWhenTheOperationThrows) {
  TagLibrary lib;
  EXPECT_THROW(record_action(lib.library(), "throws", false,
                             [&]() -> int {
                               // The tag is inserted under the action before the exception, so
                               // there has been a tracked change when the operation fails.
                               lib.exec(insert_tag(1, "a"));
                               throw std::runtime_error("boom");
                             }),
               std::runtime_error);
  EXPECT_EQ(current_action(), std::nullopt);
  // No step was made; the next action has its own id.
  EXPECT_EQ(current_undo_state(lib.journal()), UndoState{});
  ASSERT_TRUE(record_sql(lib, "next", insert_tag(2, "b")));
  // The query looks at tag 2 only. Action 1 was used up by the operation that threw, so this one
  // has to be 2; sharing the id would mix any rows journaled before the exception into the new
  // step.
  EXPECT_EQ(lib.rows("SELECT DISTINCT action FROM temp.undo_journal WHERE tbl = 'tags' AND "
                     "json_extract(after, '$.id') = 2"),
            std::vector<std::string>{"2"});
}

TEST(RecordAction, KeepsAStepOfAtMostMaxRows) {
  TagLibrary lib;
  // Makes files 1 to 10001, one more than the number of rows a step may have, so that the same
  // table serves both sides of the limit.
  lib.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10001) "
           "INSERT INTO files (id, folder_id, path, name, size, kind, modified) "
           "SELECT i, 1, '/f/' || i, 'f' || i, 1, 'text', 0 FROM n");
  lib.exec(insert_tag(1, "t"));
  // Leaves one step on the redo list with one journal row, to show what happens to it when a later
  // step is too large and when one is kept.
  ASSERT_TRUE(record_sql(lib, "undone later", insert_tag(2, "u")));
  ASSERT_TRUE(undo_last(lib.library()));

  const std::string link_many = "INSERT INTO file_tags SELECT id, 1 FROM files WHERE id <= ";
  ASSERT_TRUE(record_sql(lib, "too many", link_many + "10001"));
  EXPECT_EQ(lib.journal_rows(), 1) << "only the undone step's row stays";
  EXPECT_EQ(lib.count("SELECT COUNT(*) FROM file_tags"), 10001) << "the change itself stays";
  // The step that was too large is not kept, and it does not clear the redo list either.
  EXPECT_EQ(current_undo_state(lib.journal()), (UndoState{std::nullopt, "undone later"}));

  // Runs outside an action and so is not recorded; it only frees the keys for the next insert.
  lib.exec("DELETE FROM file_tags");
  ASSERT_TRUE(record_sql(lib, "just enough", link_many + "10000"));
  EXPECT_EQ(current_undo_state(lib.journal()), (UndoState{"just enough", std::nullopt}));
  // Exactly 10000 rows: the kept step emptied the redo list, and the undone step's row went with
  // it, or there would be 10001.
  EXPECT_EQ(lib.journal_rows(), 10000);
}

TEST(RecordAction, KeepsTheNewestFiftySteps) {
  TagLibrary lib;
  // Each step inserts one tag, and in a fresh library step i is action i. The 51st step pushes out
  // the first, so 50 steps with one journal row each remain and action 1 has none.
  for (int i = 1; i <= 51; ++i) {
    ASSERT_TRUE(
        record_sql(lib, "step " + std::to_string(i), insert_tag(i, "t" + std::to_string(i))));
  }
  EXPECT_EQ(lib.journal().undo_list.size(), 50u);
  EXPECT_EQ(lib.journal().undo_list.front().label, "step 2");
  EXPECT_EQ(lib.events().back().state.undo, "step 51");
  EXPECT_EQ(lib.count("SELECT COUNT(*) FROM temp.undo_journal WHERE action = 1"), 0);
  EXPECT_EQ(lib.journal_rows(), 50);
}

TEST(RecordAction, ANewStepEmptiesTheRedoList) {
  TagLibrary lib;
  ASSERT_TRUE(record_sql(lib, "first", insert_tag(1, "a")));
  ASSERT_TRUE(undo_last(lib.library()));
  ASSERT_TRUE(record_sql(lib, "second", insert_tag(2, "b")));
  EXPECT_EQ(lib.events().back().state, (UndoState{"second", std::nullopt}));
  // Dropping a step from the redo list also deletes its journal rows; "first" was action 1.
  EXPECT_EQ(lib.count("SELECT COUNT(*) FROM temp.undo_journal WHERE action = 1"), 0);
  auto redone = redo_last(lib.library());
  ASSERT_TRUE(redone);
  // Having nothing to redo is a success with an empty value, not an error.
  EXPECT_EQ(*redone, std::nullopt);
}

TEST(RecordAction, ALostStepIsOneLineOnStandardError) {
  TagLibrary lib;
  testing::internal::CaptureStderr();
  // Dropping the journal makes the step's count query fail.
  auto result = record_action(lib.library(), "lost \"step\"", false, [&]() -> Result {
    auto conn = lib.library().lock();
    return conn->exec("DROP TABLE temp.undo_journal");
  });
  const std::string err = testing::internal::GetCapturedStderr();
  // The operation itself succeeded, so its result is passed on even though the step could not be
  // kept. No event is sent, since there is no new step to undo.
  EXPECT_TRUE(result);
  // The label is printed as it is, without escaping its own quotes, hence the doubled ones at the
  // end.
  EXPECT_EQ(err, "[undo] could not keep \"lost \"step\"\": The library could not be used: no such "
                 "table: temp.undo_journal\n");
  EXPECT_TRUE(lib.events().empty());
}

TEST(UndoState, IsEmptyAtFirst) {
  TagLibrary lib;
  EXPECT_EQ(current_undo_state(lib.journal()), (UndoState{std::nullopt, std::nullopt}));
}

TEST(UndoLast, DoesNothingWithEmptyLists) {
  TagLibrary lib;
  auto undone = undo_last(lib.library());
  auto redone = redo_last(lib.library());
  ASSERT_TRUE(undone && redone);
  EXPECT_EQ(*undone, std::nullopt);
  EXPECT_EQ(*redone, std::nullopt);
  EXPECT_TRUE(lib.events().empty());
}

TEST(UndoLast, UndoesAndRedoesATagsCreation) {
  TagLibrary lib;
  auto id = tag_create(lib.library(), "Taxes");
  ASSERT_TRUE(id);
  // Discards the event of the creation, so that the list below holds the undo alone.
  lib.take_events();

  auto undone = undo_last(lib.library());
  ASSERT_TRUE(undone) << undone.error().text;
  const UndoResult expected_undo{
      "undone", "Made the tag Taxes", true, {"tags"}, {std::nullopt, "Made the tag Taxes"}};
  EXPECT_EQ(*undone, expected_undo);
  EXPECT_EQ(lib.events(), std::vector<UndoResult>{expected_undo});
  EXPECT_EQ(lib.count("SELECT COUNT(*) FROM tags"), 0);

  auto redone = redo_last(lib.library());
  ASSERT_TRUE(redone) << redone.error().text;
  EXPECT_EQ(
      **redone,
      (UndoResult{
          "redone", "Made the tag Taxes", true, {"tags"}, {"Made the tag Taxes", std::nullopt}}));
  // Redo puts the row back under its old id and not a new one. Links and later steps refer to the
  // tag by that id.
  EXPECT_EQ(lib.rows("SELECT id, name FROM tags"),
            std::vector<std::string>{std::to_string(*id) + "|Taxes"});
}

TEST(UndoLast, RestoresADeletedTagWithItsLinks) {
  TagLibrary lib;
  const std::int64_t files[] = {lib.add_file("a.txt"), lib.add_file("b.txt")};
  auto id = tag_create(lib.library(), "Invoices");
  ASSERT_TRUE(id && tag_attach(lib.library(), files, *id));
  // Taken while both files are tagged; the undo of the deletion has to reproduce exactly this.
  const auto tagged = lib.tag_state();
  ASSERT_TRUE(tag_delete(lib.library(), *id));
  ASSERT_TRUE(lib.found_by_tag("Invoices").empty());

  auto undone = undo_last(lib.library());
  ASSERT_TRUE(undone) << undone.error().text;
  // The order of the replay: the tag comes back first, because the links refer to it.
  EXPECT_EQ((*undone)->tables, (std::vector<std::string>{"tags", "file_tags"}));
  EXPECT_EQ(lib.tag_state(), tagged);
  EXPECT_EQ(lib.found_by_tag("Invoices"), (std::vector<std::string>{"1", "2"}));

  // And again, each way, while nothing else touches the rows.
  ASSERT_TRUE(redo_last(lib.library()));
  // The journal rows of a step survive its replay, so the same step can go back and forth
  // repeatedly.
  EXPECT_EQ(lib.count("SELECT COUNT(*) FROM file_tags"), 0);
  ASSERT_TRUE(undo_last(lib.library()));
  EXPECT_EQ(lib.tag_state(), tagged);
}

TEST(UndoLast, RefusesRowsThatChangedSince) {
  TagLibrary lib;
  // This file is in folder 2, so the folder's removal below takes it along.
  const std::int64_t elsewhere = lib.add_file("gone.txt", 2);
  auto id = tag_create(lib.library(), "Receipts");
  ASSERT_TRUE(id);
  const std::int64_t files[] = {elsewhere};
  ASSERT_TRUE(tag_attach(lib.library(), files, *id));
  // Removing the folder takes the file and its link, unrecorded.
  lib.remove_folder(2);
  const auto before = lib.tag_state();
  lib.take_events();

  auto undone = undo_last(lib.library());
  ASSERT_FALSE(undone);
  EXPECT_EQ(undone.error(), AppError::refused("Can't undo: that has changed since."));
  EXPECT_EQ(lib.tag_state(), before);
  // A failed step goes to neither list: the creation below it is now on top, and there is nothing
  // to redo.
  const std::vector<UndoResult> expected = {{"failed",
                                             "Tagged 1 document as Receipts",
                                             false,
                                             {},
                                             {"Made the tag Receipts", std::nullopt}}};
  EXPECT_EQ(lib.events(), expected) << show(lib.events());
  // The journal rows of the dropped step are deleted with it.
  EXPECT_EQ(lib.count("SELECT COUNT(*) FROM temp.undo_journal WHERE tbl = 'file_tags'"), 0);

  // The step is gone; the next undo acts on the one below.
  auto next = undo_last(lib.library());
  ASSERT_TRUE(next) << next.error().text;
  EXPECT_EQ((*next)->label, "Made the tag Receipts");
  // This undo succeeds because the tag has no links left and its own row is unchanged.
  EXPECT_EQ(lib.count("SELECT COUNT(*) FROM tags"), 0);
}

TEST(UndoLast, ALaterConflictLeavesEverythingAsItWas) {
  TagLibrary lib;
  const std::int64_t files[] = {lib.add_file("a.txt"), lib.add_file("b.txt"),
                                lib.add_file("c.txt")};
  auto id = tag_create(lib.library(), "x");
  ASSERT_TRUE(id && tag_attach(lib.library(), files, *id));
  // The undo replays c, then b, then a: only a's link has gone.
  lib.exec("DELETE FROM file_tags WHERE file_id = " + std::to_string(files[0]));
  const auto before = lib.tag_state();
  auto undone = undo_last(lib.library());
  ASSERT_FALSE(undone);
  EXPECT_EQ(undone.error().text, "Can't undo: that has changed since.");
  // By the time the replay reaches a, it has already removed the links of c and b, and both must
  // be back. Had c's link been the missing one, the replay would have stopped at its first row and
  // shown nothing about restoring.
  EXPECT_EQ(lib.tag_state(), before);
}

TEST(RedoLast, RefusesARowThatTookTheTargetKey) {
  TagLibrary lib;
  auto id = tag_create(lib.library(), "first");
  ASSERT_TRUE(id && undo_last(lib.library()));
  // Takes the id that the redo needs, with another name. The redo must neither overwrite this row
  // nor put its tag under a different id.
  lib.exec("INSERT INTO tags (id, name) VALUES (" + std::to_string(*id) + ", 'squatter')");
  auto redone = redo_last(lib.library());
  ASSERT_FALSE(redone);
  EXPECT_EQ(redone.error().text, "Can't redo: that has changed since.");
  EXPECT_EQ(lib.rows("SELECT name FROM tags"), std::vector<std::string>{"squatter"});
  // The undo had already emptied the undo list, and the refused redo is dropped, so both lists are
  // empty.
  EXPECT_EQ(current_undo_state(lib.journal()), UndoState{});
}

TEST(UndoLast, AForeignKeyFailureDropsTheStep) {
  TagLibrary lib;
  const std::int64_t files[] = {lib.add_file("a.txt"), lib.add_file("b.txt", 2)};
  auto id = tag_create(lib.library(), "Letters");
  ASSERT_TRUE(id && tag_attach(lib.library(), files, *id));
  ASSERT_TRUE(tag_delete(lib.library(), *id));
  // The tag's links were deleted with the tag, but the step still holds one for b.txt. With that
  // file gone the link cannot be inserted again.
  lib.remove_folder(2);
  const auto before = lib.tag_state();
  lib.take_events();

  auto undone = undo_last(lib.library());
  ASSERT_FALSE(undone);
  // The error is SQLite's own and not a refusal, since no row stands in the way; the insert itself
  // fails. The tag that the replay put back has to disappear again too.
  EXPECT_EQ(undone.error().kind, AppError::Kind::Database);
  EXPECT_EQ(undone.error().text, "FOREIGN KEY constraint failed");
  EXPECT_EQ(lib.tag_state(), before);
  ASSERT_EQ(lib.events().size(), 1u);
  EXPECT_EQ(lib.events()[0].what, "failed");
  // The deletion was dropped, which leaves the tagging before it on top.
  EXPECT_EQ(current_undo_state(lib.journal()).undo, "Tagged 2 documents as Letters");
}

// Regression: undoing a tag's creation deleted the tag after checking only the tag's own row, and
// the cascade then deleted links that no step held, without a word. A replay now refuses to
// delete a row that other rows still refer to.
TEST(UndoLast, RefusesToDeleteATagThatOtherLinksStillUse) {
  TagLibrary lib;
  const std::int64_t file = lib.add_file("a.txt");
  auto id = tag_create(lib.library(), "Contracts");
  ASSERT_TRUE(id);
  // A link that no step holds, as left by a tagging step that was dropped.
  lib.exec("INSERT INTO file_tags VALUES (" + std::to_string(file) + ", " + std::to_string(*id) +
           ")");
  const auto before = lib.tag_state();
  lib.take_events();

  // The tag's own row is just as the creation left it, so only the check for rows that refer to it
  // can stop this replay.
  auto undone = undo_last(lib.library());
  ASSERT_FALSE(undone);
  EXPECT_EQ(undone.error(), AppError::refused("Can't undo: that has changed since."));
  EXPECT_EQ(lib.tag_state(), before);
  ASSERT_EQ(lib.events().size(), 1u);
  EXPECT_EQ(lib.events()[0].what, "failed");
}

TEST(UndoLast, KeepsTheLinksOfADroppedTaggingWhenUndoingTheTagsCreation) {
  TagLibrary lib;
  const std::int64_t files[] = {lib.add_file("a.txt"), lib.add_file("b.txt", 2)};
  auto id = tag_create(lib.library(), "Manuals");
  ASSERT_TRUE(id && tag_attach(lib.library(), files, *id));
  // b's folder goes, so the tagging can no longer be undone and is dropped; a keeps its link.
  lib.remove_folder(2);
  // The link of b is missing, so undoing the tagging is refused. The link of a stays, because a
  // refused replay changes nothing, and no step holds it any longer.
  ASSERT_FALSE(undo_last(lib.library()));
  const auto before = lib.tag_state();
  ASSERT_EQ(lib.found_by_tag("Manuals"), std::vector<std::string>{std::to_string(files[0])});

  // Now the creation is on top. Deleting the tag would take the link of a through the cascade, so
  // this is refused as well and both lists end up empty.
  auto undone = undo_last(lib.library());
  ASSERT_FALSE(undone);
  EXPECT_EQ(undone.error().text, "Can't undo: that has changed since.");
  EXPECT_EQ(lib.tag_state(), before);
  EXPECT_EQ(current_undo_state(lib.journal()), UndoState{});
}

TEST(RedoLast, RefusesToDeleteATagThatGainedLinksSince) {
  TagLibrary lib;
  const std::int64_t a = lib.add_file("a.txt");
  const std::int64_t b = lib.add_file("b.txt");
  auto id = tag_create(lib.library(), "Tax");
  const std::int64_t first[] = {a};
  ASSERT_TRUE(id && tag_attach(lib.library(), first, *id));
  ASSERT_TRUE(tag_delete(lib.library(), *id));
  ASSERT_TRUE(undo_last(lib.library()));
  // A link that the deletion step never saw.
  lib.exec("INSERT INTO file_tags VALUES (" + std::to_string(b) + ", " + std::to_string(*id) + ")");
  // The link was added by plain SQL, so the tag text in the search table is set by hand to match
  // it.
  lib.exec("UPDATE content_fts SET tags = 'Tax' WHERE rowid = " + std::to_string(b));
  const auto before = lib.tag_state();

  // The deletion step knows the link of a only. Redoing it would also take the link of b, and a
  // later undo could not bring that one back.
  auto redone = redo_last(lib.library());
  ASSERT_FALSE(redone);
  EXPECT_EQ(redone.error().text, "Can't redo: that has changed since.");
  EXPECT_EQ(lib.tag_state(), before);
}

// The listener must be free to use the library: run on the recording thread with neither the
// connection lock nor the stacks lock held.
TEST(UndoListener, RunsOnTheCallingThreadWithoutTheOtherLocks) {
  TagLibrary lib;
  // The detached thread below may outlive the test, so it holds its own share of the library.
  std::shared_ptr<Library> shared = lib.shared();
  std::vector<std::string> heard;
  std::vector<bool> free_locks;
  const std::thread::id caller = std::this_thread::get_id();
  set_listener(lib.journal(), [&](const UndoResult& result) {
    heard.push_back(result.what);
    EXPECT_EQ(std::this_thread::get_id(), caller);
    // Another thread takes both locks; a held lock would keep it waiting (detached, so that
    // the test fails instead of hanging).
    auto taken = std::make_shared<std::promise<void>>();
    auto ready = taken->get_future();
    // The two locks are taken one after the other. The connection is released at the end of its
    // inner block, before the state is read.
    std::thread([shared, taken] {
      { auto conn = shared->lock(); }
      (void)current_undo_state(*shared->journal);
      taken->set_value();
    }).detach();
    // The ten seconds are a limit and not a delay: the wait ends as soon as the other thread has
    // been through both locks.
    free_locks.push_back(ready.wait_for(std::chrono::seconds(10)) == std::future_status::ready);
  });
  auto id = tag_create(lib.library(), "x");
  ASSERT_TRUE(id);
  ASSERT_TRUE(undo_last(lib.library()));
  ASSERT_TRUE(redo_last(lib.library()));
  // Changes the tag outside an action, so the undo of its creation is refused. That gives the
  // fourth kind of event, "failed".
  lib.exec("UPDATE tags SET name = 'y'");
  ASSERT_FALSE(undo_last(lib.library()));
  EXPECT_EQ(heard, (std::vector<std::string>{"done", "undone", "redone", "failed"}));
  EXPECT_EQ(free_locks, (std::vector<bool>{true, true, true, true}));
}

TEST(UndoListener, ReplacesTheEarlierOne) {
  TagLibrary lib;
  int first = 0;
  int second = 0;
  set_listener(lib.journal(), [&](const UndoResult&) { ++first; });
  set_listener(lib.journal(), [&](const UndoResult&) { ++second; });
  ASSERT_TRUE(tag_create(lib.library(), "x"));
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
}

TEST(UndoListener, AThrowingListenerChangesNothing) {
  TagLibrary lib;
  // The exception must not reach the callers: both calls succeed, nothing is printed, and the step
  // still moves from the undo list to the redo list.
  set_listener(lib.journal(), [](const UndoResult&) { throw std::runtime_error("not delivered"); });
  testing::internal::CaptureStderr();
  auto id = tag_create(lib.library(), "x");
  auto undone = undo_last(lib.library());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_TRUE(id && undone);
  EXPECT_EQ(current_undo_state(lib.journal()), (UndoState{std::nullopt, "Made the tag x"}));
}

// The one line about a lost step is the only output there is.
TEST(UndoOutput, SaysNothingWhileStepsAreKeptReplayedOrRefused) {
  TagLibrary lib;
  testing::internal::CaptureStderr();
  const std::int64_t files[] = {lib.add_file("a.txt")};
  auto id = tag_create(lib.library(), "x");
  ASSERT_TRUE(id && tag_attach(lib.library(), files, *id));
  ASSERT_TRUE(undo_last(lib.library()));
  ASSERT_TRUE(redo_last(lib.library()));
  // The tagging has been redone and is on top again; removing its link unrecorded makes the next
  // undo a refusal.
  lib.exec("DELETE FROM file_tags");
  EXPECT_FALSE(undo_last(lib.library()));
  // There is no tag 999, so here the operation itself fails. That is reported through its result
  // and not on standard error.
  EXPECT_FALSE(tag_rename(lib.library(), 999, "y"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

} // namespace
} // namespace vemra::index
