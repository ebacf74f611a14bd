// The folder commands and the other synchronous commands through the dispatcher, on a real
// library and real folders: adding (with its refusals, and one folder under several spellings),
// the cloud setting, removing, the folder list, a document's copies, the PDF address and the
// development-only commands.
#include <gtest/gtest.h>

#include <optional>

#include "app/folder_watchers.h"
#include "app/library_app.h"
#include "app/library_commands.h"
#include "platform/path_rules.h"
#include "shell/invocation.h"

namespace vemra::app {
namespace {

using test_support::count_of;
using test_support::Event;
using test_support::LibraryApp;

// Each test gets a fresh library and its own folder tree, so the first folder a test adds has id
// 1. The answers written out below depend on that.
class FolderCommands : public testing::Test {
protected:
  FolderCommands() {
    // Each searched word stands in one file, so a search result shows which file was indexed. One
    // file lies at the root and one in a sub-folder, so finding both shows that the scan goes down
    // the tree.
    docs.write("letter.txt", "a letter about marmalade");
    docs.write("notes/plan.md", "# Plan\n\nquince harvest");
  }

  // Runs a command that starts one scan run and waits for the run's last reload.
  std::string invoke_and_scan(const std::string& command, const std::string& args) {
    // Cleared before the command rather than after it: the scan may report while the command is
    // still returning, and reloads left from an earlier run would count towards the two awaited
    // below.
    app.log().clear();
    std::string answer = app.invoke(command, args);
    // For a command that starts no scan this wait fails, so refused commands go through app.invoke
    // directly. EXPECT is used because an ASSERT macro cannot stand in a function that returns a
    // value.
    EXPECT_TRUE(app.wait_for_reloads(2)) << command << " " << args;
    return answer;
  }

  // The path is pasted between the quotes without escaping, so it must hold no quote, backslash or
  // control character. A path that needs escaping goes through shell::json_string, as in the test
  // with the NUL.
  std::string args_for(const std::string& path, bool fetch) {
    return R"({"path":")" + path + R"(","fetchCloud":)" + (fetch ? "true" : "false") + "}";
  }

  LibraryApp app;
  test::FileTree docs;
};

// The steps build on one another: the folder keeps id 1 from the first add to the removal, and
// each step starts from the state the last one left.
TEST_F(FolderCommands, AddListSetRemove) {
  EXPECT_EQ(invoke_and_scan("add_folder", args_for(docs.root(), true)), R"({"ok":1})");
  EXPECT_EQ(app.search("marmalade"), std::vector<std::string>{docs.path("letter.txt")});
  EXPECT_EQ(app.search("quince"), std::vector<std::string>{docs.path("notes/plan.md")});
  EXPECT_TRUE(has_watcher(app.state(), 1));
  EXPECT_EQ(app.invoke("list_folders", "{}"),
            R"({"ok":[{"id":1,"path":")" + docs.root() +
                R"(","fetchCloud":true,"files":2,"unavailable":false}]})");

  // The same folder again: its id, the new setting, a new scan and a new watcher.
  EXPECT_EQ(invoke_and_scan("add_folder", args_for(docs.root(), false)), R"({"ok":1})");
  // Only fetchCloud differs from the first listing. The id is still 1 and the count still 2, so
  // the second scan updated the two files instead of adding them again.
  EXPECT_EQ(app.invoke("list_folders", "{}"),
            R"({"ok":[{"id":1,"path":")" + docs.root() +
                R"(","fetchCloud":false,"files":2,"unavailable":false}]})");

  // The key here is "fetch", while add_folder takes "fetchCloud", and the answer is null rather
  // than an id. This command starts a scan too, which is why it is waited for.
  EXPECT_EQ(invoke_and_scan("set_fetch_cloud", R"({"id":1,"fetch":true})"), R"({"ok":null})");
  EXPECT_EQ(app.rows("SELECT fetch_cloud FROM folders"), std::vector<std::string>{"1"});
  EXPECT_TRUE(has_watcher(app.state(), 1));

  // The last scan has been waited for, so from here the log covers just the two removals. The
  // count at the end shows that neither the successful nor the refused one sends library-changed.
  app.log().clear();
  EXPECT_EQ(app.invoke("remove_folder", R"({"id":1})"), R"({"ok":null})");
  EXPECT_FALSE(has_watcher(app.state(), 1));
  EXPECT_EQ(app.invoke("list_folders", "{}"), R"({"ok":[]})");
  // No wait comes before this search: the folder's documents are out of the results as soon as
  // remove_folder has answered.
  EXPECT_TRUE(app.search("marmalade").empty());
  EXPECT_EQ(app.invoke("remove_folder", R"({"id":1})"),
            R"({"err":{"message":"That folder is no longer in the library."}})");
  EXPECT_EQ(count_of(app.log().events(), "library-changed"), 0u);
}

// Adding notes rather than the root leaves room on both sides: the root holds a library folder,
// and notes/deeper lies inside one. Both directions of nesting can then be refused.
TEST_F(FolderCommands, RefusalsChangeNothingAndStartNoScan) {
  ASSERT_EQ(invoke_and_scan("add_folder", args_for(docs.path("notes"), true)), R"({"ok":1})");
  // The listing taken here is compared after each case, so a refused command that still altered a
  // path, the cloud setting or a file count would show.
  const std::string listed = app.invoke("list_folders", "{}");
  struct Case {
    const char* name;
    const char* command;
    std::string args;
    std::string answer;
  };
  // Errors come in two shapes. A refusal by the command is an object with a message, while
  // arguments that are missing or of the wrong type give a bare string. The fixture never creates
  // notes/deeper, so its refusal does not depend on the folder existing.
  const Case cases[] = {
      {"inside a library folder", "add_folder", args_for(docs.path("notes/deeper"), true),
       R"({"err":{"message":")" + docs.path("notes/deeper") + " is already inside " +
           docs.path("notes") + R"(, which Vemra watches."}})"},
      {"holding a library folder", "add_folder", args_for(docs.root(), true),
       R"({"err":{"message":")" + docs.path("notes") + " is already watched, and it is inside " +
           docs.root() + R"(. Remove it first to watch the bigger folder."}})"},
      {"an empty path", "add_folder", args_for("", true),
       R"({"err":{"message":"A library folder needs a path."}})"},
      {"a relative path", "add_folder", args_for("notes", true),
       R"({"err":{"message":"Vemra needs the full path of a folder, and notes is not one."}})"},
      {"a path from here", "add_folder", args_for("./notes/", true),
       R"({"err":{"message":"Vemra needs the full path of a folder, and ./notes/ is not one."}})"},
      {"the cloud setting of no folder", "set_fetch_cloud", R"({"id":99,"fetch":true})",
       R"({"err":{"message":"That folder is no longer in the library."}})"},
      {"a fetch flag as text", "set_fetch_cloud", R"({"id":1,"fetch":"yes"})",
       R"({"err":"invalid args `fetch` for command `set_fetch_cloud`: invalid type: string \"yes\", expected a boolean"})"},
      {"no path", "add_folder", R"({"fetchCloud":true})",
       R"({"err":"command add_folder missing required key path"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    app.log().clear();
    EXPECT_EQ(app.invoke(c.command, c.args), c.answer);
    EXPECT_EQ(app.log().events(), std::vector<Event>{}); // no scan was started
    EXPECT_EQ(app.invoke("list_folders", "{}"), listed);
  }
}

// Before, "/data/Docs/" became a second folder beside "/data/Docs", and their scans kept moving
// the files from one to the other.
TEST_F(FolderCommands, OneFolderUnderEverySpellingIsTheSameFolder) {
  // Added with the cloud setting on, while the spellings below turn it off. The 0 in the stored
  // row therefore shows that the respelled call reached this folder and was not just ignored.
  ASSERT_EQ(invoke_and_scan("add_folder", args_for(docs.root(), true)), R"({"ok":1})");
  // For a root of /tmp/t the spellings are /tmp/t/, /tmp/t//, //tmp/t, /tmp/t/., /tmp/t/./ and
  // /./tmp/t. The last is built on a copy because insert changes the string it is called on.
  for (const std::string& spelling :
       {docs.root() + "/", docs.root() + "//", "/" + docs.root(), docs.root() + "/.",
        docs.root() + "/./", std::string(docs.root()).insert(1, "./")}) {
    SCOPED_TRACE(spelling);
    EXPECT_EQ(invoke_and_scan("add_folder", args_for(spelling, false)), R"({"ok":1})");
    EXPECT_EQ(app.rows("SELECT id, path, fetch_cloud FROM folders"),
              std::vector<std::string>{"1|" + docs.root() + "|0"});
    // Both files must still belong to folder 1. A scan under a second folder would show here as
    // another number before the bar, or as extra rows.
    EXPECT_EQ(app.rows("SELECT folder_id, path FROM files ORDER BY path"),
              (std::vector<std::string>{"1|" + docs.path("letter.txt"),
                                        "1|" + docs.path("notes/plan.md")}));
  }
}

TEST_F(FolderCommands, ANewFolderIsStoredInItsPlainSpelling) {
  // The doubled slash, the "." and the trailing slash all go, leaving <root>/notes. The file paths
  // are checked as well, since they must begin with the same plain spelling.
  EXPECT_EQ(invoke_and_scan("add_folder", args_for(docs.root() + "//notes/./", true)),
            R"({"ok":1})");
  EXPECT_EQ(app.rows("SELECT path FROM folders"), std::vector<std::string>{docs.path("notes")});
  EXPECT_EQ(app.rows("SELECT path FROM files"),
            std::vector<std::string>{docs.path("notes/plan.md")});
}

// Before, "/.." was stored as "/.." and scanned the whole disk, "<folder>/sub/.." was refused as
// lying inside <folder> (the nesting rule compared ".." as a name) while "<folder>/../<other>"
// was stored with its "..", a path holding a NUL was stored and scanned only up to the NUL (the
// library folder's files again, under a second folder), and a path of any length was stored.
TEST_F(FolderCommands, DotsAreResolvedAndPathsNoFolderCanHaveAreRefused) {
  const std::string notes = docs.path("notes");
  ASSERT_EQ(invoke_and_scan("add_folder", args_for(notes, true)), R"({"ok":1})");
  const auto refusal = [](const std::string& message) {
    return R"({"err":)" + cmd_error_json(CmdError{message}) + "}";
  };
  // Exactly as long as a path may be: a folder that does not exist, stored as it is spelled.
  std::string longest = docs.root() + "/";
  while (longest.size() + 2 <= platform::kMaxPathBytes)
    longest += "x/";
  longest.resize(platform::kMaxPathBytes, 'x');
  // The two length cases below are written for a limit of 4,096 bytes. The literal makes the test
  // stop here if kMaxPathBytes changes.
  ASSERT_EQ(longest.size(), 4096u);
  struct Case {
    const char* name;
    std::string path;
    // The answer; none for a new folder stored (its id is the library's next).
    std::optional<std::string> answer;
    // The folders stored afterwards, by id.
    std::vector<std::string> stored;
  };
  // The fixture creates no sub, x or other, so ".." is resolved from the text of the path. For
  // example <root>/notes/sub/../.. becomes <root>/notes, then <root>, which holds the library
  // folder and is refused. The path of a slash and 4,096 letters is 4,097 bytes, one over the
  // limit. The NUL is built as a one-character string because inside a literal it would end the
  // text early.
  const Case cases[] = {
      {"the root above the root holds the library folder",
       "/..",
       refusal(notes + " is already watched, and it is inside /. Remove it first to watch the "
                       "bigger folder."),
       {notes}},
      {"into a sub-folder and back: the same folder again",
       notes + "/sub/..",
       R"({"ok":1})",
       {notes}},
      {"a trailing \"..\" after \".\"", notes + "/./sub/./..", R"({"ok":1})", {notes}},
      {"two levels up holds the library folder",
       notes + "/sub/../..",
       refusal(notes + " is already watched, and it is inside " + docs.root() +
               ". Remove it first to watch the bigger folder."),
       {notes}},
      {"back down into the library folder is inside it",
       docs.root() + "/x/../notes/deeper",
       refusal(notes + "/deeper is already inside " + notes + ", which Vemra watches."),
       {notes}},
      {"\".\" inside a path: /a/./b",
       docs.root() + "/./other",
       std::nullopt,
       {notes, docs.path("other")}},
      {"a sibling through \"..\"",
       notes + "/../other/.",
       std::nullopt,
       {notes, docs.path("other")}},
      {"\"..\" alone is relative",
       "..",
       refusal("Vemra needs the full path of a folder, and .. is not one."),
       {notes}},
      {"a path up from here is relative",
       "../notes",
       refusal("Vemra needs the full path of a folder, and ../notes is not one."),
       {notes}},
      {"a NUL inside",
       notes + std::string(1, '\0') + "/x",
       refusal(std::string(kNulInFolderPathText)),
       {notes}},
      {"4,097 bytes",
       "/" + std::string(4096, 'a'),
       refusal(std::string(kLongFolderPathText)),
       {notes}},
      {"4,096 bytes", longest, std::nullopt, {notes, longest}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // json_string supplies the quotes and escapes the NUL, which args_for would paste in raw.
    const std::string args = R"({"path":)" + shell::json_string(c.path) + R"(,"fetchCloud":true})";
    // A stored or re-added folder starts a scan that has to finish before the rows are read. A
    // refusal starts none, and waiting for one would fail.
    const bool scans = !c.answer || c.answer->starts_with(R"({"ok")");
    const std::string answer =
        scans ? invoke_and_scan("add_folder", args) : app.invoke("add_folder", args);
    if (c.answer) {
      EXPECT_EQ(answer, *c.answer);
    } else {
      EXPECT_TRUE(answer.starts_with(R"({"ok":)")) << answer;
    }
    // Ordering by id puts notes first, as it has id 1, and a folder added by the case after it,
    // which is the order used in the stored lists.
    EXPECT_EQ(app.rows("SELECT path FROM folders ORDER BY id"), c.stored);
    // The library folder's documents stay in it, once each.
    EXPECT_EQ(app.rows("SELECT folder_id, path FROM files ORDER BY path"),
              std::vector<std::string>{"1|" + docs.path("notes/plan.md")});
    // Puts the library back to notes alone, as the next case expects: a leftover "other" would
    // appear in its stored list. A failed removal ends the test, because the later results would
    // mean nothing.
    for (const std::string& id : app.rows("SELECT id FROM folders WHERE id <> 1"))
      ASSERT_EQ(app.invoke("remove_folder", R"({"id":)" + id + "}"), R"({"ok":null})");
  }
}

TEST_F(FolderCommands, AFolderThatCannotBeListedIsStoredWithoutAWatcher) {
  // The fixture never creates not-yet. The command still answers with an id and runs a scan, so a
  // folder need not exist to be added.
  EXPECT_EQ(invoke_and_scan("add_folder", args_for(docs.path("not-yet"), true)), R"({"ok":1})");
  EXPECT_FALSE(has_watcher(app.state(), 1));
  const std::vector<Event> events = app.log().events();
  // A folder that cannot be listed must not make the scan report a failure: its progress events
  // carry a null error.
  for (const Event& e : events) {
    if (e.name == "activity-progress") {
      EXPECT_NE(e.payload.find(R"("error":null)"), std::string::npos) << e.payload;
    }
  }
}

// The rows are inserted directly, so no scan runs and the paths need not exist. Ids and paths are
// in different orders: sorted by path, the ids run 4, 2, 1, 3.
TEST(FolderList, CountsAndFlagsInPathOrder) {
  LibraryApp app;
  app.exec("INSERT INTO folders (id, path, fetch_cloud) VALUES (1, '/m', 1), (2, '/b', 0), "
           "(3, '/z', 1), (4, '/a', 1)");
  // Covers the counting rules. /b counts 2 because an unavailable file still counts, and that one
  // file is enough to flag the folder. /z counts 0 because its only file is missing, and /a is
  // listed although it has no files.
  app.exec("INSERT INTO files (folder_id, path, name, size, kind, modified, state) VALUES "
           "(1, '/m/1', '1', 1, 'text', 0, 'ok'), (1, '/m/2', '2', 1, 'text', 0, 'ok'), "
           "(2, '/b/1', '1', 1, 'text', 0, 'ok'), (2, '/b/2', '2', 1, 'text', 0, 'unavailable'), "
           "(3, '/z/1', '1', 1, 'text', 0, 'missing')");
  EXPECT_EQ(app.invoke("list_folders", "{}"),
            R"({"ok":[)"
            R"({"id":4,"path":"/a","fetchCloud":true,"files":0,"unavailable":false},)"
            R"({"id":2,"path":"/b","fetchCloud":false,"files":2,"unavailable":true},)"
            R"({"id":1,"path":"/m","fetchCloud":true,"files":2,"unavailable":false},)"
            R"({"id":3,"path":"/z","fetchCloud":true,"files":0,"unavailable":false}]})");
}

TEST(OtherCommands, CopiesPdfAddressAndDevelopmentOnly) {
  LibraryApp app;
  app.exec("INSERT INTO folders (id, path) VALUES (1, '/d')");
  // Equal hashes make documents copies of each other. Three rows share this one, but the third is
  // missing, so the expected number of copies is 2. The fourth has no hash and counts as its own
  // single copy.
  const std::string hash(64, 'a');
  app.exec("INSERT INTO files (id, folder_id, path, name, size, kind, modified, hash, state) "
           "VALUES (1, 1, '/d/new.pdf', 'new.pdf', 5, 'pdf', 20, '" +
           hash +
           "', 'ok'), "
           "(2, 1, '/d/old.pdf', 'old.pdf', 5, 'pdf', 10, '" +
           hash +
           "', 'ok'), "
           "(3, 1, '/d/gone.pdf', 'gone.pdf', 5, 'pdf', 5, '" +
           hash +
           "', 'missing'), "
           "(4, 1, '/d/alone.pdf', 'alone.pdf', 7, 'pdf', 10, NULL, 'ok')");
  // Builds the JSON expected for one document, with the size fixed at 5 and an empty hash written
  // as null. Kind and state are stored in lower case but answered as "Pdf" and "Ok".
  const auto row = [](int id, const char* path, int modified, const std::string& hash, int copies) {
    return R"({"id":)" + std::to_string(id) + R"(,"path":")" + path +
           R"(","size":5,"kind":"Pdf","created":null,"modified":)" + std::to_string(modified) +
           R"(,"hash":)" + (hash.empty() ? "null" : "\"" + hash + "\"") +
           R"(,"state":"Ok","extract":null,"title":null,"pages":null,"copies":)" +
           std::to_string(copies) + "}";
  };
  struct Case {
    const char* name;
    const char* command;
    const char* args;
    std::string answer;
  };
  // Document 4 has size 7, so the fixed size is swapped in the text; the 8 is the length of
  // "size":5 with its quotes.
  std::string alone = row(4, "/d/alone.pdf", 10, "", 1);
  alone.replace(alone.find(R"("size":5)"), 8, R"("size":7)");
  // The copies are ordered by modified time, so document 2 (10) comes before document 1 (20).
  // pdf_url answers null for an existing id and for -5 alike, yet an id of the wrong type is still
  // refused.
  const Case cases[] = {
      {"copies, oldest first, the missing one left out", "file_copies", R"({"id":1})",
       R"({"ok":[)" + row(2, "/d/old.pdf", 10, hash, 2) + "," + row(1, "/d/new.pdf", 20, hash, 2) +
           "]}"},
      {"a document without copies is alone", "file_copies", R"({"id":4})",
       R"({"ok":[)" + alone + "]}"},
      {"copies of no document", "file_copies", R"({"id":77})",
       R"({"err":{"message":"That document is no longer in the library."}})"},
      {"no PDF server", "pdf_url", R"({"id":1})", R"({"ok":null})"},
      {"no PDF server for any id", "pdf_url", R"({"id":-5})", R"({"ok":null})"},
      {"a PDF id as text", "pdf_url", R"({"id":"1"})",
       R"({"err":"invalid args `id` for command `pdf_url`: invalid type: string \"1\", expected i64"})"},
      {"the data folder's path", "data_folder_path", "{}",
       R"({"err":{"message":"This is only available in debug builds."}})"},
      {"opening the data folder", "open_data_folder", "{}",
       R"({"err":{"message":"This is only available in debug builds."}})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(app.invoke(c.command, c.args), c.answer);
  }
}

} // namespace
} // namespace vemra::app
