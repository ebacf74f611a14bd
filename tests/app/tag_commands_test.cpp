// The tag and undo commands through the dispatcher on a real library: one conversation of
// commands with their exact answers and the "undo-event"s each sends, the one-step tagging action
// taken back and repeated as one step, and a step that can no longer be replayed.
#include <gtest/gtest.h>

#include "app/library_app.h"

namespace vemra::app {
namespace {

using test_support::Event;
using test_support::LibraryApp;

// Each test gets its own fixture and with it a new library, so tag ids start at 1 again and no
// undo step carries over. The tests name the documents by id: a.txt, b.txt and c.txt are 1, 2 and
// 3.
class TagCommands : public testing::Test {
protected:
  // The member app is built before this body runs, so its library can already take statements
  // here. The folder goes in first because the file rows refer to it by id 1.
  TagCommands() {
    app.exec("INSERT INTO folders (id, path) VALUES (1, '/docs')");
    // The order matters: file rows are inserted without an id and number themselves from 1, and
    // the tests depend on that numbering.
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
      add_file(name);
  }

  void add_file(const std::string& name) {
    app.exec("INSERT INTO files (folder_id, path, name, size, kind, modified) VALUES (1, '/docs/" +
             name + "', '" + name + "', 10, 'text', 0)");
    // The last inserted row id is kept per connection, so this has to be the connection that ran
    // the insert, with no other insert in between.
    auto conn = app.library().lock();
    // A failed assertion returns from add_file alone, not from its caller. As it happens while the
    // fixture is being constructed, googletest then skips the test body.
    ASSERT_TRUE(index::refresh_fts_row(*conn, conn->last_insert_rowid()));
  }

  // The "undo-event" payloads sent since the last call.
  std::vector<std::string> undo_events() {
    // Reading also empties: a second call straight after the first gives an empty list. A caller
    // that needs the payloads more than once must store them.
    std::vector<std::string> out;
    for (const Event& e : app.log().events()) {
      // Other events, such as "library-changed", may be in the same log and are passed over, so
      // the tests do not depend on them.
      if (e.name == "undo-event")
        out.push_back(e.payload);
    }
    // This drops the whole log, the events passed over above included.
    app.log().clear();
    return out;
  }

  LibraryApp app;
};

// One library lives through all the steps, so each answer depends on the steps before it. A step
// added or moved can change tag ids, counts and undo labels further down. Both the answer and the
// events are compared as exact JSON text, so the order of keys and tables counts too.
TEST_F(TagCommands, AConversation) {
  // The arguments are the raw JSON text handed to the dispatcher, which lets a step send a wrong
  // type or leave out a key.
  struct Step {
    const char* name;
    const char* command;
    const char* args;
    // Refusals by a command come as an object with a message. Failures before the command runs,
    // such as an unknown command, a wrong argument type or a missing key, come as a plain string
    // under "err".
    std::string answer;
    std::vector<std::string> events; // the "undo-event" payloads it sends
  };
  // The state when both stacks are empty: null stands for no step to take, where otherwise the
  // label of the top step is given.
  const std::string none = R"({"undo":null,"redo":null})";
  // Tag ids follow from the steps: Invoices is 1, Tax 2 and Receipts 3, as the refused and
  // repeated names between them use up none. Tagging as "bills" finds tag 1, stored as Bills, but
  // its label keeps the typed spelling. Two undos then take back the tagging of three documents
  // and the tagging that made Receipts, leaving the rename on top. One redo brings Receipts back
  // under id 3, and the untagging after it empties redo. Listings go by name, and tags_of gives
  // count 1 for Bills where list_tags gives 3.
  const Step steps[] = {
      {"no tags yet", "list_tags", "{}", R"({"ok":[]})", {}},
      {"nothing to undo", "undo", "{}", R"({"ok":null})", {}},
      {"nothing to redo", "redo", "{}", R"({"ok":null})", {}},
      {"empty stacks", "undo_state", "{}", R"({"ok":)" + none + "}", {}},
      {"a new tag, its name tidied",
       "create_tag",
       R"({"name":"  Invoices  "})",
       R"({"ok":1})",
       {R"({"what":"done","label":"Made the tag Invoices","note":true,"tables":["tags"],"state":{"undo":"Made the tag Invoices","redo":null}})"}},
      {"the same name in another case", "create_tag", R"({"name":"invoices"})", R"({"ok":1})", {}},
      {"a name of spaces",
       "create_tag",
       R"({"name":"   "})",
       R"({"err":{"message":"A tag needs a name."}})",
       {}},
      {"a second tag",
       "create_tag",
       R"({"name":"Tax"})",
       R"({"ok":2})",
       {R"({"what":"done","label":"Made the tag Tax","note":true,"tables":["tags"],"state":{"undo":"Made the tag Tax","redo":null}})"}},
      {"renamed onto another's name",
       "rename_tag",
       R"({"id":2,"name":"INVOICES"})",
       R"({"err":{"message":"There is already a tag called INVOICES."}})",
       {}},
      {"renamed",
       "rename_tag",
       R"({"id":1,"name":"Bills"})",
       R"({"ok":null})",
       {R"({"what":"done","label":"Renamed a tag to Bills","note":true,"tables":["tags"],"state":{"undo":"Renamed a tag to Bills","redo":null}})"}},
      {"rename a tag that is gone",
       "rename_tag",
       R"({"id":99,"name":"x"})",
       R"({"err":{"message":"That tag no longer exists."}})",
       {}},
      {"delete a tag that is gone",
       "delete_tag",
       R"({"id":99})",
       R"({"err":{"message":"That tag no longer exists."}})",
       {}},
      {"untag with a tag that is gone",
       "untag_files",
       R"({"ids":[1],"tag":99})",
       R"({"err":{"message":"That tag no longer exists."}})",
       {}},
      {"no tags on a document", "tags_of", R"({"id":1})", R"({"ok":[]})", {}},
      {"no tags on a document that is not there", "tags_of", R"({"id":12345})", R"({"ok":[]})", {}},
      {"tag one document with a new tag",
       "tag_files_as",
       R"({"ids":[1],"name":" Receipts\u3000"})",
       R"({"ok":3})",
       {R"({"what":"done","label":"Tagged 1 document as Receipts","note":true,"tables":["file_tags","tags"],"state":{"undo":"Tagged 1 document as Receipts","redo":null}})"}},
      {"tag three with an old one",
       "tag_files_as",
       R"({"ids":[1,2,3],"name":"bills"})",
       R"({"ok":1})",
       {R"({"what":"done","label":"Tagged 3 documents as bills","note":true,"tables":["file_tags"],"state":{"undo":"Tagged 3 documents as bills","redo":null}})"}},
      {"the same again changes nothing",
       "tag_files_as",
       R"({"ids":[1,2,3],"name":"Bills"})",
       R"({"ok":1})",
       {}},
      {"a name of spaces tags nothing",
       "tag_files_as",
       R"({"ids":[1],"name":" "})",
       R"({"err":{"message":"A tag needs a name."}})",
       {}},
      {"the tags with their counts",
       "list_tags",
       "{}",
       R"({"ok":[{"id":1,"name":"Bills","count":3},{"id":3,"name":"Receipts","count":1},{"id":2,"name":"Tax","count":0}]})",
       {}},
      {"a document's tags by name",
       "tags_of",
       R"({"id":1})",
       R"({"ok":[{"id":1,"name":"Bills","count":1},{"id":3,"name":"Receipts","count":1}]})",
       {}},
      {"undo the last tagging",
       "undo",
       "{}",
       R"({"ok":{"what":"undone","label":"Tagged 3 documents as bills","note":true,"tables":["file_tags"],"state":{"undo":"Tagged 1 document as Receipts","redo":"Tagged 3 documents as bills"}}})",
       {R"({"what":"undone","label":"Tagged 3 documents as bills","note":true,"tables":["file_tags"],"state":{"undo":"Tagged 1 document as Receipts","redo":"Tagged 3 documents as bills"}})"}},
      {"undo the tagging that made its tag",
       "undo",
       "{}",
       R"({"ok":{"what":"undone","label":"Tagged 1 document as Receipts","note":true,"tables":["file_tags","tags"],"state":{"undo":"Renamed a tag to Bills","redo":"Tagged 1 document as Receipts"}}})",
       {R"({"what":"undone","label":"Tagged 1 document as Receipts","note":true,"tables":["file_tags","tags"],"state":{"undo":"Renamed a tag to Bills","redo":"Tagged 1 document as Receipts"}})"}},
      {"the tag went with its links",
       "list_tags",
       "{}",
       R"({"ok":[{"id":1,"name":"Bills","count":0},{"id":2,"name":"Tax","count":0}]})",
       {}},
      {"what undo and redo would take",
       "undo_state",
       "{}",
       R"({"ok":{"undo":"Renamed a tag to Bills","redo":"Tagged 1 document as Receipts"}})",
       {}},
      {"redo it",
       "redo",
       "{}",
       R"({"ok":{"what":"redone","label":"Tagged 1 document as Receipts","note":true,"tables":["tags","file_tags"],"state":{"undo":"Tagged 1 document as Receipts","redo":"Tagged 3 documents as bills"}}})",
       {R"({"what":"redone","label":"Tagged 1 document as Receipts","note":true,"tables":["tags","file_tags"],"state":{"undo":"Tagged 1 document as Receipts","redo":"Tagged 3 documents as bills"}})"}},
      {"back with its document",
       "tags_of",
       R"({"id":1})",
       R"({"ok":[{"id":3,"name":"Receipts","count":1}]})",
       {}},
      {"take a tag off",
       "untag_files",
       R"({"ids":[1],"tag":3})",
       R"({"ok":null})",
       {R"({"what":"done","label":"Took Receipts off 1 document","note":true,"tables":["file_tags"],"state":{"undo":"Took Receipts off 1 document","redo":null}})"}},
      {"a new step empties redo", "redo", "{}", R"({"ok":null})", {}},
      {"delete a tag",
       "delete_tag",
       R"({"id":2})",
       R"({"ok":null})",
       {R"({"what":"done","label":"Deleted the tag Tax","note":true,"tables":["tags"],"state":{"undo":"Deleted the tag Tax","redo":null}})"}},
      {"a name in another case is no command",
       "Undo",
       "{}",
       R"({"err":"command Undo not found"})",
       {}},
      {"an id as text",
       "delete_tag",
       R"({"id":"1"})",
       R"({"err":"invalid args `id` for command `delete_tag`: invalid type: string \"1\", expected i64"})",
       {}},
      {"ids without a tag",
       "untag_files",
       R"({"ids":[1,2]})",
       R"({"err":"command untag_files missing required key tag"})",
       {}},
  };
  // Drops whatever was logged before the first step, which expects no events.
  undo_events();
  for (const Step& s : steps) {
    // The step's name is added to any failure below, which would otherwise show just the shared
    // loop lines.
    SCOPED_TRACE(s.name);
    // EXPECT lets the remaining steps run after a mismatch. Since they share one library, the
    // first failure is the one to look at; later ones may merely follow from it.
    EXPECT_EQ(app.invoke(s.command, s.args), s.answer);
    // Has to come after the command and run for every step, also those expecting nothing: it
    // empties the log, so the next step sees its own events alone. An empty list here shows that a
    // refused or idle command sent no "undo-event".
    EXPECT_EQ(undo_events(), s.events);
  }
}

// Undo is all or nothing. The step covers documents 1 and 2; with the link of 2 already gone it
// cannot be replayed, so the link of 1 must stay as well, along with the tag. The tagging's event
// is cleared before the undo, so the one event counted afterwards belongs to the failure.
TEST_F(TagCommands, AStepThatHasChangedSinceIsDroppedAndReportedAsFailed) {
  EXPECT_EQ(app.invoke("tag_files_as", R"({"ids":[1,2],"name":"Draft"})"), R"({"ok":1})");
  // Behind the journal's back: the link the undo would remove is gone already.
  app.exec("DELETE FROM file_tags WHERE file_id = 2");
  undo_events();
  // A failed undo gives an error answer, unlike undo on an empty stack, which answers null.
  EXPECT_EQ(app.invoke("undo", "{}"),
            R"({"err":{"message":"Can't undo: that has changed since."}})");
  // Kept in a variable because the call empties the log and the payload is used several times
  // below.
  const std::vector<std::string> events = undo_events();
  // ASSERT stops the test here when the list is empty, as events[0] below would then be out of
  // range.
  ASSERT_EQ(events.size(), 1u);
  // Searching backwards from position 0 can match only at the start, so this is a test for a
  // prefix. The rest of the payload is left unchecked.
  EXPECT_EQ(events[0].rfind(R"({"what":"failed","label":"Tagged 2 documents as Draft")", 0), 0u)
      << events[0];
  // The step has left the undo stack without moving to redo, so a second undo would not meet it
  // again.
  EXPECT_EQ(app.invoke("undo_state", "{}"), R"({"ok":{"undo":null,"redo":null}})");
  // Nothing was changed by the failed replay.
  EXPECT_EQ(app.invoke("tags_of", R"({"id":1})"), R"({"ok":[{"id":1,"name":"Draft","count":1}]})");
}

// A document the watcher removed between the listing and the click. Before, the tagging failed
// with "The library could not be used: FOREIGN KEY constraint failed", yet its new tag stayed in
// the list, empty, and the undo menu offered a step for a change that never happened.
TEST_F(TagCommands, DocumentsNoLongerInTheLibraryAreLeftOut) {
  // Document 2 has a row under the same id in both tables, and both are removed. Documents 1 and 3
  // remain; id 99, used below, was not in the library at all.
  app.exec("DELETE FROM content_fts WHERE rowid = 2; DELETE FROM files WHERE id = 2");
  struct Step {
    const char* name;
    const char* command;
    const char* args;
    std::string answer;
    std::vector<std::string> events; // the "undo-event" payloads it sends
  };
  // Holds no outer braces: the step that uses it puts it inside its payload and adds the closing
  // brace.
  const std::string undo_draft = R"("state":{"undo":"Tagged 2 documents as Draft","redo":null})";
  // Ids not in the library are dropped before counting: of 1, 2 and 3 two are left, so the label
  // says 2 documents. With none left the command refuses, and the wording follows the number of
  // ids asked for: one for [2], several for [2,99]. The refusal comes before a tag is made, so
  // Ghost does not appear in the list. Untagging [1,2] counts 1 in the same way, and two undos
  // then lead back to an empty list of tags.
  const Step steps[] = {
      {"the others are tagged, in one step that counts them",
       "tag_files_as",
       R"({"ids":[1,2,3],"name":"Draft"})",
       R"({"ok":1})",
       {R"({"what":"done","label":"Tagged 2 documents as Draft","note":true,"tables":["file_tags","tags"],)" +
        undo_draft + "}"}},
      {"counted", "list_tags", "{}", R"({"ok":[{"id":1,"name":"Draft","count":2}]})", {}},
      {"one document gone",
       "tag_files_as",
       R"({"ids":[2],"name":"Ghost"})",
       R"({"err":{"message":"That document is no longer in the library."}})",
       {}},
      {"several documents gone",
       "tag_files_as",
       R"({"ids":[2,99],"name":"Ghost"})",
       R"({"err":{"message":"Those documents are no longer in the library."}})",
       {}},
      {"gone, with a tag that exists",
       "tag_files_as",
       R"({"ids":[2],"name":"draft"})",
       R"({"err":{"message":"That document is no longer in the library."}})",
       {}},
      {"untag a document that is gone",
       "untag_files",
       R"({"ids":[2],"tag":1})",
       R"({"err":{"message":"That document is no longer in the library."}})",
       {}},
      {"no tag was made, no step recorded",
       "list_tags",
       "{}",
       R"({"ok":[{"id":1,"name":"Draft","count":2}]})",
       {}},
      {"the undo menu still offers the tagging",
       "undo_state",
       "{}",
       R"({"ok":{"undo":"Tagged 2 documents as Draft","redo":null}})",
       {}},
      {"untag the one left and the one gone",
       "untag_files",
       R"({"ids":[1,2],"tag":1})",
       R"({"ok":null})",
       {R"({"what":"done","label":"Took Draft off 1 document","note":true,"tables":["file_tags"],"state":{"undo":"Took Draft off 1 document","redo":null}})"}},
      {"undo the untagging",
       "undo",
       "{}",
       R"({"ok":{"what":"undone","label":"Took Draft off 1 document","note":true,"tables":["file_tags"],"state":{"undo":"Tagged 2 documents as Draft","redo":"Took Draft off 1 document"}}})",
       {R"({"what":"undone","label":"Took Draft off 1 document","note":true,"tables":["file_tags"],"state":{"undo":"Tagged 2 documents as Draft","redo":"Took Draft off 1 document"}})"}},
      {"undo the tagging",
       "undo",
       "{}",
       R"({"ok":{"what":"undone","label":"Tagged 2 documents as Draft","note":true,"tables":["file_tags","tags"],"state":{"undo":null,"redo":"Tagged 2 documents as Draft"}}})",
       {R"({"what":"undone","label":"Tagged 2 documents as Draft","note":true,"tables":["file_tags","tags"],"state":{"undo":null,"redo":"Tagged 2 documents as Draft"}})"}},
      {"it took back exactly what it made", "list_tags", "{}", R"({"ok":[]})", {}},
  };
  // The fixture's own events must not count towards the first step.
  undo_events();
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    EXPECT_EQ(app.invoke(s.command, s.args), s.answer);
    EXPECT_EQ(undo_events(), s.events);
  }
  // Asked of the table itself, because list_tags shows tags and would not reveal a link left
  // behind without one. The count comes back as text.
  EXPECT_EQ(app.rows("SELECT COUNT(*) FROM file_tags"), std::vector<std::string>{"0"});
}

// Repeats a whole piece of text, which std::string(n, c) cannot do for a character of several
// bytes. Zero times gives an empty string.
std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i)
    out += piece;
  return out;
}

// Before, a name had no bound (a 10 MB name was stored and answered by every listing of tags),
// and refusals and undo labels gave the whole name back.
TEST_F(TagCommands, LongNamesAreRefusedAndCutInMessages) {
  // 255 characters take 510 bytes here, so accepting this name shows that the bound counts
  // characters and not bytes.
  const std::string longest = repeat("\u00e9", 255); // two bytes each
  // Messages and labels show at most 40 characters: the first 39 and the ellipsis.
  const std::string shown = repeat("\u00e9", 39) + "\u2026";
  const std::string too_long =
      R"({"err":{"message":"A tag name can be at most 255 characters long."}})";
  // The arguments are std::string here, unlike in the tests above, because they are joined at run
  // time and the table has to own them.
  struct Step {
    const char* name;
    const char* command;
    std::string args;
    std::string answer;
    std::vector<std::string> events;
  };
  // Adding one x makes 256 characters, which create_tag, rename_tag and tag_files_as all refuse
  // with the same message. The tagging with a space on both sides sends 257 characters and is
  // accepted, so trimming comes before measuring. It finds tag 1, hence "file_tags" alone among
  // its tables. Cutting affects messages and labels; list_tags still returns all 255 characters.
  const Step steps[] = {
      {"255 characters",
       "create_tag",
       R"({"name":")" + longest + R"("})",
       R"({"ok":1})",
       {R"({"what":"done","label":"Made the tag )" + shown +
        R"(","note":true,"tables":["tags"],"state":{"undo":"Made the tag )" + shown +
        R"(","redo":null}})"}},
      {"another",
       "create_tag",
       R"({"name":"Short"})",
       R"({"ok":2})",
       {R"({"what":"done","label":"Made the tag Short","note":true,"tables":["tags"],"state":{"undo":"Made the tag Short","redo":null}})"}},
      {"256 characters", "create_tag", R"({"name":")" + longest + R"(x"})", too_long, {}},
      {"a pasted 1 MB text",
       "rename_tag",
       R"({"id":2,"name":")" + std::string(1'000'000, 'x') + R"("})",
       too_long,
       {}},
      {"256 characters to tag with",
       "tag_files_as",
       R"({"ids":[1],"name":")" + longest + R"(x"})",
       too_long,
       {}},
      {"the conflict names the tag cut",
       "rename_tag",
       R"({"id":2,"name":")" + longest + R"("})",
       R"({"err":{"message":"There is already a tag called )" + shown + R"(."}})",
       {}},
      {"the tagging's label names it cut",
       "tag_files_as",
       R"({"ids":[1],"name":" )" + longest + R"( "})",
       R"({"ok":1})",
       {R"({"what":"done","label":"Tagged 1 document as )" + shown +
        R"(","note":true,"tables":["file_tags"],"state":{"undo":"Tagged 1 document as )" + shown +
        R"(","redo":null}})"}},
      {"the list holds the name whole",
       "list_tags",
       "{}",
       R"({"ok":[{"id":2,"name":"Short","count":0},{"id":1,"name":")" + longest +
           R"(","count":1}]})",
       {}},
  };
  undo_events();
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    EXPECT_EQ(app.invoke(s.command, s.args), s.answer);
    // The refused names expect an empty list, so an overlong name leaves no step in the undo menu.
    EXPECT_EQ(undo_events(), s.events);
  }
}

// Calls the label function directly, so it needs no library and no fixture.
TEST(TaggingLabel, CountsAndTrimsUnicodeWhiteSpace) {
  struct Case {
    std::size_t documents;
    const char* name;
    const char* label;
  };
  // One document takes the singular, 0 and 2 the plural. Spaces inside the name stay. A name of
  // white space leaves the label ending after "as ", since refusing such names is up to the
  // commands. In the long case trimming leaves 44 characters: 26 up to z, 10 digits and A to H.
  // The first 39, up to C, are kept and the ellipsis makes 40.
  for (const Case& c : {
           // The type is written out in each entry because a range-for cannot deduce it from bare
           // braces.
           Case{1, "  Tax  ", "Tagged 1 document as Tax"},
           Case{3, "Tax", "Tagged 3 documents as Tax"},
           Case{0, "Tax", "Tagged 0 documents as Tax"},
           Case{2, "\u00a0\u2003Tax  year\t\n", "Tagged 2 documents as Tax  year"},
           Case{1, "\u3000", "Tagged 1 document as "},
           Case{1, "Caf\u00e9", "Tagged 1 document as Caf\u00e9"},
           Case{1, "  a\u00e9cdefghijklmnopqrstuvwxyz0123456789ABCDEFGH  ",
                "Tagged 1 document as a\u00e9cdefghijklmnopqrstuvwxyz0123456789ABC\u2026"},
       }) {
    EXPECT_EQ(tagging_label(c.documents, c.name), c.label) << c.name;
  }
}

} // namespace
} // namespace vemra::app
