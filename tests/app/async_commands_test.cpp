// The asynchronous commands through the dispatcher of the running application, on a real library
// of real files: each answer compared with the index function the command wraps, the argument
// errors refused before any work, the on-task failures, the lost job, and the cloud and clipboard
// commands where this machine cannot really do them.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>

#include "app/app_fixture.h"
#include "app/async_commands.h"
#include "app/index_json.h"
#include "app/ipc_records.h"
#include "app/query_reader.h"
#include "index/cloud.h"
#include "index/date_tree.h"
#include "index/duplicates.h"
#include "index/facets.h"
#include "index/file_rows.h"
#include "index/folder_tree.h"
#include "index/folders.h"
#include "index/fts.h"
#include "index/scanner.h"
#include "index/search.h"
#include "index/tags.h"
#include "platform/clipboard.h"
#include "platform/linux_file_system.h"
#include "support/file_tree.h"

namespace vemra::app {
namespace {

namespace fs = std::filesystem;
using test::err_message;
using test::ok_json;

// Plays the cloud client for the paths it is told about: succeeds, or fails with a text of its
// own on standard error.
class FakeAttrib final : public platform::ProcessRunner {
public:
  // Keys are full paths, as they appear in the last argument of the command line. The text is kept
  // without its line end, which run() adds.
  std::map<std::string, std::string> refusals; // path -> standard error
  vemra::expected<platform::ProcessExit, std::error_code>
  run(const std::vector<std::string>& argv) const override {
    platform::ProcessExit exit;
    exit.code = 0;
    // Only the last argument decides the outcome, so the program and its switches are not checked
    // here. A path without an entry succeeds with exit code 0 and no output.
    if (auto it = refusals.find(argv.back()); it != refusals.end()) {
      exit.code = 1;
      // Real tools end their message with a line break. The free_space answers below expect
      // "access denied" without one, so the code in between has to trim it.
      exit.errors = it->second + "\n";
    }
    return exit;
  }
};

// The platform's services with cloud placeholders set by hand, a cloud client of the test's and
// a trash that is a folder of the test's.
struct TestServices {
  // The services object holds plain pointers to attributes and attrib, and its remover holds this.
  // A TestServices must therefore stay at its address and outlive whatever uses the services; it
  // must not be copied or moved.
  platform::InjectedFileAttributes attributes;
  FakeAttrib attrib;
  platform::LinuxFileIdentity identity;
  fs::path trash;
  std::shared_ptr<DesktopServices> services = std::make_shared<DesktopServices>();

  explicit TestServices(fs::path trash_dir) : trash(std::move(trash_dir)) {
    // Rename does not create the target's parent folder, so the trash has to exist before the
    // first removal.
    fs::create_directories(trash);
    *services = platform_services();
    // These assignments come after the platform's services were copied in; the other way round the
    // copy would overwrite them.
    services->attributes = &attributes;
    services->cloud_runner = &attrib;
    services->remover = [this](const std::string& path) -> vemra::expected<void, std::string> {
      std::error_code ec;
      // Only the file name is kept, so Home/copy of notes.txt lands at trash/copy of notes.txt.
      // Two removed files of the same name would meet at one path there. A failed rename is
      // returned as the system's text instead of being thrown.
      fs::rename(path, trash / fs::path(path).filename(), ec);
      if (ec)
        return vemra::unexpected(ec.message());
      return {};
    };
  }
};

// Runs the whole application on a scanned library in a temporary tree. Tests send a command's JSON
// through app and compare the answer with an index function called directly on state->db, so both
// sides read the same data.
class AsyncCommands : public testing::Test {
protected:
  // The application is built with the replaced services from the start, so no command can reach a
  // real trash or cloud client through them.
  AsyncCommands() : services(files.path("trash")), app(services.services) {}

  // The library: two folders of real files, scanned; texts, tags and a category on some.
  void SetUp() override {
    state = app.state();
    ASSERT_TRUE(state);
    // Start-up scans the (empty) library and then reads what is queued: documents put in before
    // that run has ended would be read behind the test's back.
    for (int i = 0; i < 1000 && activity_snapshot(*state->activity).scanning != 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The loop above gives up after 1000 waits of 5 ms, about 5 seconds. This turns a start-up
    // scan that is still going into a clear failure instead of letting it run into the set-up.
    ASSERT_EQ(activity_snapshot(*state->activity).scanning, 0u);
    // Its read pass then has nothing to read and ends at once.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    index::Library& l = *state->db;
    const std::string a = files.mkdir("Work");
    const std::string b = files.mkdir("Home");
    // The times are chosen to fall in different years: 1'700'000'000 is November 2023,
    // 1'710'000'000 March 2024, 1'690'000'000 July 2023 and 1'680'000'000 March 2023. The query
    // for Word and Excel files modified in 2023 thus has both .docx files to find, while the
    // budget of July 2024 stays out.
    write("Work/invoices/march invoice.pdf", "%PDF invoice one", 1'700'000'000);
    write("Work/invoices/april invoice.pdf", "%PDF invoice two two", 1'710'000'000);
    write("Work/report.docx", "PK report", 1'690'000'000);
    // This file and the next have the same bytes under different names and are the only such pair;
    // the duplicate tests depend on it.
    write("Work/notes.txt", "same content", 1'600'000'000);
    write("Home/copy of notes.txt", "same content", 1'650'000'000);
    write("Home/budget.xlsx", "PK budget", 1'720'000'000);
    write("Home/letters/to bank.docx", "PK letter", 1'680'000'000);
    ASSERT_TRUE(index::insert_folder(l, a, true));
    ASSERT_TRUE(index::insert_folder(l, b, true));
    std::atomic<bool> cancel{false};
    // The scan gives the files their rows. id_of, and with it the texts, tags and category below,
    // only works after it.
    ASSERT_TRUE(index::scan_all(l, cancel, platform::linux_file_system()));

    // One text goes to a document with "invoice" in its name and one to a document without it, so
    // a search for that word can match on the name, on the text or on both.
    put_text(id_of("Work/invoices/march invoice.pdf"), "Invoice for March: total due 300");
    put_text(id_of("Work/report.docx"), "Quarterly report mentioning one invoice");
    auto tax = index::tag_create(l, "Tax");
    ASSERT_TRUE(tax);
    tag = *tax;
    std::vector<std::int64_t> tagged{id_of("Work/invoices/march invoice.pdf"),
                                     id_of("Home/budget.xlsx")};
    ASSERT_TRUE(index::tag_attach(l, tagged, tag));
    // The category is written straight into the table, so the tests for auto need no analysis run.
    // One row with 'report' is enough for that filter to match a document.
    exec("INSERT INTO auto_tags (file_id, category, score) VALUES (" +
         std::to_string(id_of("Work/report.docx")) + ", 'report', 0.9)");
  }

  // The time is set after the content, because writing the file would set its modification time to
  // now.
  void write(const std::string& relative, const std::string& content, std::int64_t modified) {
    files.write(relative, content);
    files.set_modified(relative, modified);
  }
  // Looks a document up by its full path, as the scan stored it, so it must already be scanned.
  // The connection is local: it is given back on return, before the caller sends a command that
  // needs the library too.
  std::int64_t id_of(const std::string& relative) {
    auto conn = state->db->lock();
    auto stmt = conn->prepare("SELECT id FROM files WHERE path = ?1");
    EXPECT_TRUE(stmt);
    EXPECT_TRUE(stmt->bind_all(files.path(relative)));
    auto row = stmt->step();
    EXPECT_TRUE(row && *row) << relative;
    return stmt->column_int64(0);
  }
  void exec(const std::string& sql) {
    auto conn = state->db->lock();
    auto done = conn->exec(sql);
    ASSERT_TRUE(done) << done.error().text;
  }
  // Stands in for the read pass by leaving what a document that was read would have: its text, the
  // state 'ok' and a search row. The content is inserted plainly, so call it once per document.
  void put_text(std::int64_t id, const std::string& text) {
    auto conn = state->db->lock();
    auto stmt = conn->prepare("INSERT INTO content (file_id, text) VALUES (?1, ?2)");
    ASSERT_TRUE(stmt);
    ASSERT_TRUE(stmt->bind_all(id, text));
    ASSERT_TRUE(stmt->run());
    ASSERT_TRUE(conn->exec("UPDATE files SET extract = 'ok' WHERE id = " + std::to_string(id)));
    // Comes last, when the text and the state are stored, and uses the connection already held
    // instead of locking a second time.
    ASSERT_TRUE(index::refresh_fts_row(*conn, id));
  }
  // Reads the same JSON text the command receives with the application's own reader, so a
  // difference between the answers cannot come from a query built by hand. On a parse failure the
  // test fails but goes on with a default query.
  index::Query query(const std::string& json) {
    auto value = parse_json_value(json);
    EXPECT_TRUE(value);
    auto q = read_query(*value);
    EXPECT_TRUE(q) << json;
    return q.value_or(index::Query{});
  }
  // Renders a direct index result as the dispatcher would render a success. A failed call yields a
  // text that is not JSON, so it cannot match an answer by chance.
  template <class R> std::string expected_answer(const R& result) {
    EXPECT_TRUE(result.has_value());
    return result ? ok_json(*result) : std::string("the index call failed");
  }

  // The order of these members is needed: services takes its trash folder from files, and app
  // takes the services. Destruction runs in reverse, so the application is gone before the fakes
  // it points to and before the files.
  test::FileTree files;
  TestServices services;
  test::AppFixture app;
  std::shared_ptr<AppState> state;
  std::int64_t tag = 0;
};

// Ten queries go through six commands each, 60 comparisons in all. What an index function should
// return is not checked here; the test shows that the command passes the query on whole and
// returns the result unchanged.
TEST_F(AsyncCommands, BrowseAnswersAreTheIndexCallsTheyWrap) {
  index::Library& l = *state->db;
  const std::string queries[] = {
      R"({})",
      R"({"kinds":["Pdf"],"sort":"SizeLargest"})",
      R"({"kinds":["Word","Excel"],"dateKind":"Modified","date":{"year":2023}})",
      R"({"text":"invoice","sort":"Relevance"})",
      R"({"tag":)" + std::to_string(tag) + "}",
      R"({"auto":"report"})",
      R"({"collapse":true,"sort":"DateNewest"})",
      R"({"limit":null,"offset":2})",
      R"({"limit":2,"offset":1,"sort":"NameZa"})",
      R"({"folder":-1})",
  };
  for (const std::string& json : queries) {
    SCOPED_TRACE(json);
    // The direct calls and the commands both start from this one JSON text, the commands with it
    // wrapped under the key q.
    const index::Query q = query(json);
    const std::string args = R"({"q":)" + json + "}";
    EXPECT_EQ(app.invoke("list_files", args), expected_answer(index::query_files(l, q)));
    EXPECT_EQ(app.invoke("type_counts", args), expected_answer(index::kind_counts(l, q)));
    EXPECT_EQ(app.invoke("tag_counts", args), expected_answer(index::tag_file_counts(l, q)));
    EXPECT_EQ(app.invoke("auto_counts", args), expected_answer(index::category_counts(l, q)));
    EXPECT_EQ(app.invoke("date_tree", args), expected_answer(index::build_date_tree(l, q)));
    EXPECT_EQ(app.invoke("folder_tree", args), expected_answer(index::build_folder_tree(l, q)));
  }
  // Not empty answers: the comparison above is not between two empty lists.
  EXPECT_NE(app.invoke("list_files", R"({"q":{}})").find("march invoice.pdf"), std::string::npos);
  // The two Word files are Work/report.docx and Home/letters/to bank.docx.
  EXPECT_NE(app.invoke("type_counts", R"({"q":{}})").find(R"(["Word",2])"), std::string::npos);
}

// search_files takes its limit as an argument beside the query. The query's offset still counts,
// while the limit inside the query must not.
TEST_F(AsyncCommands, SearchPagesByItsOwnLimitAfterTheQuerysOffset) {
  index::Library& l = *state->db;
  struct Case {
    const char* name;
    std::string q;
    std::uint32_t limit;
  };
  // In the second case the query says limit 0 and the argument says 1. Had the command used the
  // query's limit, the answer would be empty instead of holding the one hit after the first.
  const Case cases[] = {
      {"every hit", R"({"text":"invoice"})", 500},
      {"one after the first; the query's limit plays no part",
       R"({"text":"invoice","offset":1,"limit":0})", 1},
      {"a limit of 0", R"({"text":"invoice"})", 0},
      {"blanks only", R"({"text":"   "})", 500},
      {"no text", R"({})", 500},
      {"under a filter", R"({"text":"invoice","kinds":["Word"]})", 500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string args = R"({"q":)" + c.q + R"(,"limit":)" + std::to_string(c.limit) + "}";
    EXPECT_EQ(app.invoke("search_files", args),
              expected_answer(index::search_documents(l, query(c.q), c.limit)));
  }
  // Fixed as literal text, because the comparison above would also pass if the command and the
  // index function both gave something else for blanks.
  EXPECT_EQ(app.invoke("search_files", R"({"q":{"text":"  "},"limit":5})"), R"({"ok":[]})");
  // The raw string is the six characters of a JSON escape, not the control character itself. It
  // shows that the control character 1 in the search result reaches the window escaped, which JSON
  // requires inside strings.
  EXPECT_NE(app.invoke("search_files", R"({"q":{"text":"invoice"},"limit":5})").find(R"(\u0001)"),
            std::string::npos);
}

TEST_F(AsyncCommands, ArgumentsAreRefusedBeforeAnyWork) {
  struct Case {
    const char* command;
    const char* args;
    const char* answer;
  };
  // The number 4294967296 is 2^32, one more than a u32 can hold, so it must be refused and not
  // wrap to 0. Where the answer is nullptr only the start of the refusal is checked. Errors inside
  // the query name both the argument and the key within it, as in "at key `limit`".
  const Case cases[] = {
      {"search_files", R"({"q":{},"limit":-1})",
       R"({"err":"invalid args `limit` for command `search_files`: invalid value: integer `-1`, expected u32"})"},
      {"search_files", R"({"q":{},"limit":1.5})",
       R"({"err":"invalid args `limit` for command `search_files`: invalid type: floating point `1.5`, expected u32"})"},
      {"search_files", R"({"q":{},"limit":4294967296})",
       R"({"err":"invalid args `limit` for command `search_files`: invalid value: integer `4294967296`, expected u32"})"},
      {"search_files", R"({"q":{}})",
       R"({"err":"command search_files missing required key limit"})"},
      {"search_files", R"({"limit":5})",
       R"({"err":"command search_files missing required key q"})"},
      {"list_files", R"({"q":{"limit":-1}})",
       R"({"err":"invalid args `q` for command `list_files`: invalid value: integer `-1`, expected u32 at key `limit`"})"},
      {"list_files", R"({"q":{"limit":1.5}})",
       R"({"err":"invalid args `q` for command `list_files`: invalid type: floating point `1.5`, expected u32 at key `limit`"})"},
      {"type_counts", R"({"q":null})", nullptr},
      {"date_tree", R"({"q":{"date":{"month":3}}})", nullptr},
      {"folder_tree", R"({"q":{"folder":3.5}})",
       R"({"err":"invalid args `q` for command `folder_tree`: invalid type: floating point `3.5`, expected i64 at key `folder`"})"},
      {"tag_counts", R"({"q":{"kinds":["pdf"]}})", nullptr},
      {"auto_counts", R"({"q":{"offset":null}})", nullptr},
      {"remove_duplicates", R"({"ids":null})",
       R"({"err":"invalid args `ids` for command `remove_duplicates`: invalid type: null, expected a sequence"})"},
      {"remove_duplicates", R"({"ids":[1.5]})",
       R"({"err":"invalid args `ids` for command `remove_duplicates`: invalid type: floating point `1.5`, expected i64"})"},
      {"cloud_status", R"({"ids":null})",
       R"({"err":"invalid args `ids` for command `cloud_status`: invalid type: null, expected a sequence"})"},
      {"free_space", R"({})", R"({"err":"command free_space missing required key ids"})"},
      {"copy_file", R"({"id":null})",
       R"({"err":"invalid args `id` for command `copy_file`: invalid type: null, expected i64"})"},
      {"copy_path", R"({"id":"3"})",
       R"({"err":"invalid args `id` for command `copy_path`: invalid type: string \"3\", expected i64"})"},
      {"survey", R"({"path":null})",
       R"({"err":"invalid args `path` for command `survey`: invalid type: null, expected a string"})"},
  };
  // Taken before the bad requests and compared at the end. The list includes remove_duplicates and
  // free_space, which would change files or the library if they ran.
  const std::string before = app.invoke("list_files", R"({"q":{}})");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args);
    std::string answer = app.invoke(c.command, c.args);
    // With a fixed answer the whole text has to match. Otherwise rfind with position 0 tests for a
    // prefix: it returns 0 only if the answer starts with the given text.
    if (c.answer) {
      EXPECT_EQ(answer, c.answer);
    } else {
      // A refusal of the shell: a bare string naming the key and the command.
      EXPECT_EQ(
          answer.rfind(std::string(R"({"err":"invalid args `q` for command `)") + c.command, 0), 0u)
          << answer;
    }
  }
  EXPECT_EQ(app.invoke("list_files", R"({"q":{}})"), before); // nothing was removed
}

TEST_F(AsyncCommands, DuplicatesAreFoundAndRemovedIntoTheTrash) {
  index::Library& l = *state->db;
  // The listing is compared while both copies are still there; the removals below change it.
  EXPECT_EQ(app.invoke("duplicate_groups", "{}"), expected_answer(index::find_duplicates(l)));
  EXPECT_NE(app.invoke("duplicate_groups", "{}").find("copy of notes.txt"), std::string::npos);

  // The report has no second copy, so removing it would lose the only one. The command refuses,
  // names the full path, and the file must still be on disk.
  const std::string lone = files.path("Work/report.docx");
  EXPECT_EQ(app.invoke("remove_duplicates",
                       R"({"ids":[)" + std::to_string(id_of("Work/report.docx")) + "]}"),
            err_message(lone + std::string(index::kNotDuplicateSuffix)));
  EXPECT_TRUE(fs::exists(lone));
  // An empty list is a success with nothing to do, not an error.
  EXPECT_EQ(app.invoke("remove_duplicates", R"({"ids":[]})"), R"({"ok":null})");

  // The id is fetched before the removal and used again afterwards, to look at the row that is
  // left behind.
  const std::int64_t copy = id_of("Home/copy of notes.txt");
  EXPECT_EQ(app.invoke("remove_duplicates", R"({"ids":[)" + std::to_string(copy) + "]}"),
            R"({"ok":null})");
  EXPECT_FALSE(fs::exists(files.path("Home/copy of notes.txt")));
  EXPECT_TRUE(fs::exists(services.trash / "copy of notes.txt"));
  // Removing a document moves its file but keeps its row, now marked Missing.
  auto row = index::file_by_id(l, copy);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->state, index::Availability::Missing);
  // Only Work/notes.txt is left of the pair, and a single file forms no group, so the missing row
  // is not counted as a copy.
  EXPECT_EQ(app.invoke("duplicate_groups", "{}"), R"({"ok":[]})");
}

// Before, an id that went away (the watcher removed its file or folder between the listing and
// the click) answered "The library could not be used: that document is no longer in the library"
// or "... Query returned no rows", as if the library were broken; remove_duplicates refused the
// whole request for one such id.
TEST_F(AsyncCommands, IdsNoLongerInTheLibraryGetThePlainSentence) {
  const std::string absent = "999999";
  const std::string document_gone = err_message("That document is no longer in the library.");
  const std::string folder_gone = err_message("That folder is no longer in the library.");
  struct Case {
    const char* command;
    std::string args;
    std::string answer;
  };
  // Appending "1" to 999999 makes a second absent id, 9999991, so one case has a list in which no
  // id is known. Commands that act on one document or folder answer with a sentence, while those
  // that read or filter answer with an empty result.
  const Case cases[] = {
      {"file_copies", R"({"id":)" + absent + "}", document_gone},
      {"open_file", R"({"id":)" + absent + "}", document_gone},
      {"show_in_folder", R"({"id":)" + absent + "}", document_gone},
      {"copy_file", R"({"id":)" + absent + "}", document_gone},
      {"copy_path", R"({"id":)" + absent + "}", document_gone},
      {"remove_duplicates", R"({"ids":[)" + absent + "]}", document_gone},
      {"remove_duplicates", R"({"ids":[)" + absent + "," + absent + "1]}", document_gone},
      {"set_fetch_cloud", R"({"id":)" + absent + R"(,"fetch":true})", folder_gone},
      {"remove_folder", R"({"id":)" + absent + "}", folder_gone},
      // Lists of ids leave the absent ones out; lookups and filters find nothing.
      {"cloud_status", R"({"ids":[)" + absent + "]}", R"({"ok":[]})"},
      {"free_space", R"({"ids":[)" + absent + "]}",
       R"({"ok":{"freed":0,"skipped":0,"problem":null}})"},
      {"auto_tags_of", R"({"id":)" + absent + "}", R"({"ok":[]})"},
      {"list_files", R"({"q":{"id":)" + absent + "}}", R"({"ok":[]})"},
      {"list_files", R"({"q":{"folder":)" + absent + "}}", R"({"ok":[]})"},
  };
  // Both listings are taken before the requests: set_fetch_cloud and remove_folder could change
  // the folders, remove_duplicates the documents.
  const std::string folders = app.invoke("list_folders", "{}");
  const std::string before = app.invoke("list_files", R"({"q":{}})");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args);
    EXPECT_EQ(app.invoke(c.command, c.args), c.answer);
  }
  EXPECT_EQ(app.invoke("list_folders", "{}"), folders);
  EXPECT_EQ(app.invoke("list_files", R"({"q":{}})"), before);

  // Beside an id that went away, the copy still in the library is removed.
  const std::int64_t copy = id_of("Home/copy of notes.txt");
  // The difference from the table is that one id in this list is known. The absent id is passed
  // over and the request succeeds, whereas a list of only absent ids is refused.
  EXPECT_EQ(
      app.invoke("remove_duplicates", R"({"ids":[)" + absent + "," + std::to_string(copy) + "]}"),
      R"({"ok":null})");
  EXPECT_FALSE(fs::exists(files.path("Home/copy of notes.txt")));
  EXPECT_TRUE(fs::exists(services.trash / "copy of notes.txt"));
  // The copy that was not named has to stay, as it is now the last one with this content.
  EXPECT_TRUE(fs::exists(files.path("Work/notes.txt")));
}

// Before, argument text that was not JSON was refused with the JSON library's own exception text
// ("[json.exception.parse_error.101] parse error at line 1, column 2: ...") after a key the
// command had not even got to.
TEST_F(AsyncCommands, ArgumentTextThatIsNotJsonIsRefusedInOneSentenceNamingTheCommand) {
  // Every command that reads a JSON argument; those without one never read the text.
  const char* const commands[] = {
      "add_folder",   "set_fetch_cloud", "remove_folder", "list_files",        "type_counts",
      "date_tree",    "folder_tree",     "tag_counts",    "auto_counts",       "search_files",
      "open_file",    "show_in_folder",  "pdf_url",       "cloud_status",      "free_space",
      "copy_file",    "copy_path",       "file_copies",   "remove_duplicates", "set_analysis",
      "auto_tags_of", "survey",          "tags_of",       "create_tag",        "rename_tag",
      "delete_tag",   "tag_files_as",    "untag_files"};
  struct Case {
    const char* name;
    std::string args;
    const char* reason;
  };
  // The texts fail in different ways: cut short, not a value, blank, two values, and a byte that
  // UTF-8 does not allow. The last is well-formed JSON, 100 brackets opened and closed again, and
  // is refused for its depth alone, with a reason of its own.
  const Case cases[] = {
      {"an object left open", R"({"id":1)", "the text is not JSON"},
      {"a bare word", "not json", "the text is not JSON"},
      {"nothing at all", " ", "the text is not JSON"},
      {"two objects", "{} {}", "the text is not JSON"},
      {"a string that is not UTF-8", "{\"path\":\"\xff\"}", "the text is not JSON"},
      {"nested past the limit", std::string(100, '[') + std::string(100, ']'),
       "the arguments are nested too deeply"},
  };
  const std::string before = app.invoke("list_files", R"({"q":{}})");
  // All 28 commands meet all 6 texts, 168 requests. The answer may differ only in the command's
  // name and the reason, so the text is judged before any key is looked up: the commands that want
  // ids or path give the same refusal as those that want id.
  for (const char* command : commands) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(command) + ": " + c.name);
      EXPECT_EQ(app.invoke(command, c.args),
                std::string(R"({"err":"Vemra could not read the arguments of )") + command + ": " +
                    c.reason + R"(."})");
    }
  }
  // The list has commands that remove folders, files and tags, so an unchanged listing is part of
  // the check.
  EXPECT_EQ(app.invoke("list_files", R"({"q":{}})"), before);
}

TEST_F(AsyncCommands, CloudStatusAndFreeSpaceGoByThePathsOfTheIds) {
  // The files sit in a folder named OneDrive, and the answer below gives that as the provider.
  // Work/report.docx lies outside it and serves as the document without a cloud.
  const std::string root = files.mkdir("OneDrive");
  write("OneDrive/placeholder.pdf", "", 1'700'000'000);
  write("OneDrive/local.pdf", "x", 1'700'000'000);
  write("OneDrive/refused one.pdf", "y", 1'700'000'000);
  write("OneDrive/refused two.pdf", "z", 1'700'000'000);
  ASSERT_TRUE(index::insert_folder(*state->db, root, false));
  std::atomic<bool> cancel{false};
  // A second scan is needed, since the one in SetUp ran before this folder existed and its files
  // have no ids yet.
  ASSERT_TRUE(index::scan_all(*state->db, cancel, platform::linux_file_system()));
  // The placeholder state is set by hand for this one path, because a plain file on Linux carries
  // no such attribute.
  services.attributes.set(files.path("OneDrive/placeholder.pdf"), platform::kAttributeOffline);
  services.attrib.refusals[files.path("OneDrive/refused one.pdf")] = "access denied";
  services.attrib.refusals[files.path("OneDrive/refused two.pdf")] = "the disk is busy";
  const std::int64_t placeholder = id_of("OneDrive/placeholder.pdf");
  const std::int64_t local = id_of("OneDrive/local.pdf");
  const std::int64_t plain = id_of("Work/report.docx");
  const std::int64_t one = id_of("OneDrive/refused one.pdf");
  const std::int64_t two = id_of("OneDrive/refused two.pdf");
  // Builds the argument text: the list 3, 5 becomes {"ids":[3,5]}, and an empty list becomes
  // {"ids":[]}.
  auto ids = [](std::vector<std::int64_t> list) {
    std::string out = R"({"ids":[)";
    for (std::size_t i = 0; i < list.size(); ++i)
      out += (i ? "," : "") + std::to_string(list[i]);
    return out + "]}";
  };

  // Against the index's own answer for each path, in the order the paths come.
  const std::vector<std::int64_t> asked{placeholder, plain, 999999, local, placeholder};
  // The command's answer follows the order in which the library returns the paths, which need not
  // be the order asked for, so the expected list is built from the same call.
  auto paths = index::paths_by_ids(*state->db, asked);
  ASSERT_TRUE(paths);
  ASSERT_EQ(paths->size(), 3u); // the unknown id and the repeat are not there
  std::vector<CloudStatus> statuses;
  for (const auto& [id, path] : *paths) {
    if (auto info = index::cloud_info(path, services.services->cloud()))
      statuses.push_back({id, info->provider, info->online_only, info->can_free});
  }
  // Of the three paths, the report has no cloud information and drops out; the placeholder and the
  // local file remain.
  EXPECT_EQ(statuses.size(), 2u);
  EXPECT_EQ(app.invoke("cloud_status", ids(asked)), ok_json(statuses));
  // canFree is true although the file is already online only. It does not say that there is space
  // to gain: free_space below skips this same document.
  EXPECT_EQ(app.invoke("cloud_status", ids({placeholder})),
            R"({"ok":[{"id":)" + std::to_string(placeholder) +
                R"(,"provider":"OneDrive","onlineOnly":true,"canFree":true}]})");
  EXPECT_EQ(app.invoke("cloud_status", ids({})), R"({"ok":[]})");
  EXPECT_EQ(app.invoke("cloud_status", ids({plain})), R"({"ok":[]})");

  struct Case {
    const char* name;
    std::vector<std::int64_t> ids;
    const char* answer;
  };
  // Each id that the library knows ends up in freed or skipped, and unknown ids in neither. A
  // refusal by the client counts as skipped and also gives its text: with the local and the
  // refused file, 1 is freed, 1 is skipped and the problem is "access denied".
  const Case cases[] = {
      {"nothing", {}, R"({"freed":0,"skipped":0,"problem":null})"},
      {"already online only", {placeholder}, R"({"freed":0,"skipped":1,"problem":null})"},
      {"outside every cloud folder", {plain}, R"({"freed":0,"skipped":1,"problem":null})"},
      {"ids not in the library", {999998, 999999}, R"({"freed":0,"skipped":0,"problem":null})"},
      {"one freed, one problem",
       {local, one},
       R"({"freed":1,"skipped":1,"problem":"access denied"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(app.invoke("free_space", ids(c.ids)), std::string(R"({"ok":)") + c.answer + "}");
  }
  // Of two problems, the first in the order the paths come from the library.
  auto order = index::paths_by_ids(*state->db, {two, local, one});
  // The answer has room for one problem while two of these files are refused. Which one comes
  // first depends on the library's order and not on the request's, so it is worked out here.
  ASSERT_TRUE(order);
  std::string first;
  for (const auto& [id, path] : *order) {
    if (first.empty() && id != local)
      first = id == one ? "access denied" : "the disk is busy";
  }
  // The local file is freed again although the table above already freed it: the fake client only
  // reports success and changes no attribute. So freed is 1, and the two refusals make skipped 2.
  EXPECT_EQ(app.invoke("free_space", ids({two, local, one})),
            R"({"ok":{"freed":1,"skipped":2,"problem":")" + first + R"("}})");
}

// An id that is gone is answered with the plain sentence alone. For a known id the command gets as
// far as the clipboard, and the failure there is reported with the document's path in front.
TEST_F(AsyncCommands, ClipboardCommandsNameTheDocumentOrFailOnTheTask) {
  const std::int64_t id = id_of("Work/report.docx");
  const std::string path = files.path("Work/report.docx");
  const std::string gone = err_message("That document is no longer in the library.");
  EXPECT_EQ(app.invoke("copy_file", R"({"id":999999})"), gone);
  EXPECT_EQ(app.invoke("copy_path", R"({"id":999999})"), gone);
  // The loopback shell has no display: the hand-off fails, named with the document's full path.
  EXPECT_EQ(app.invoke("copy_file", R"({"id":)" + std::to_string(id) + "}"),
            err_message("Could not copy " + path + ": " + platform::kNoClipboardText));
  // The wording differs from that of copy_file, so the message tells whether the document or only
  // its path was to be copied.
  EXPECT_EQ(app.invoke("copy_path", R"({"id":)" + std::to_string(id) + "}"),
            err_message("Could not copy the path of " + path + ": " + platform::kNoClipboardText));
}

TEST_F(AsyncCommands, ResetLibraryIsRefusedInEveryBuild) {
  EXPECT_EQ(app.invoke("reset_library", "{}"),
            err_message("This is only available in debug builds."));
  // A document from the set-up is still listed, so the refusal came without emptying the library
  // first.
  EXPECT_EQ(app.invoke("list_files", R"({"q":{}})").find("report.docx") != std::string::npos, true);
}

// The threads alternate between two requests with different answers, 12 of each, so an answer
// handed to the wrong caller shows up as a mismatch.
TEST_F(AsyncCommands, ManyAtOnceEachGetTheirOwnAnswer) {
  index::Library& l = *state->db;
  // Both expected answers are worked out before the threads start and are only read from then on.
  const std::string all = expected_answer(index::query_files(l, query("{}")));
  const std::string pdfs = expected_answer(index::query_files(l, query(R"({"kinds":["Pdf"]})")));
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int i = 0; i < 24; ++i) {
    // i is captured by value because the loop goes on changing it while the threads run. The rest
    // is captured by reference, which holds because the threads are joined before the function
    // ends.
    threads.emplace_back([&, i] {
      bool even = i % 2 == 0;
      std::string got =
          app.invoke("list_files", even ? R"({"q":{}})" : R"({"q":{"kinds":["Pdf"]}})");
      // Counted in an atomic and checked after the join, so the threads share no other state that
      // they write to.
      if (got != (even ? all : pdfs))
        ++wrong;
    });
  }
  for (auto& t : threads)
    t.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST(AsyncCommandTable, HoldsTheSeventeen) {
  for (const char* name :
       {"list_files", "type_counts", "date_tree", "folder_tree", "tag_counts", "auto_counts",
        "search_files", "cloud_status", "free_space", "copy_file", "copy_path", "duplicate_groups",
        "remove_duplicates", "suggest_folders", "survey", "reset_library", "open_viewer_window",
        "open_file", "show_in_folder"}) {
    // Each name is looked up by itself, so the message says which command is absent. More entries
    // in the table do not make the test fail.
    EXPECT_TRUE(command_table().contains(name)) << name;
  }
}

// The viewer through the loopback shell, whose windows are labels: made once, brought forward
// the second time, made again after it was closed.
TEST(ViewerWindowCommand, OpensOnceThenFocusesThenReopens) {
  // This test needs no library content, so it starts the application by itself without the fixture
  // above.
  test::AppFixture app;
  ASSERT_TRUE(app.state());
  const std::string both =
      R"([{"label":"main","title":"Vemra"},{"label":"viewer","title":"Vemra viewer"}])";
  // The command takes no arguments, and a key it does not know is ignored, not refused.
  EXPECT_EQ(app.invoke("open_viewer_window", R"({"ignored":1})"), R"({"ok":null})");
  EXPECT_EQ(app.get("/__vemra/windows"), both);
  EXPECT_EQ(app.invoke("open_viewer_window", "{}"), R"({"ok":null})");
  // The list is the same as after the first call: the second one made no further window under the
  // label viewer.
  EXPECT_EQ(app.get("/__vemra/windows"), both);
  EXPECT_EQ(app.message("viewer", R"({"kind":"close"})"), R"({"ok":null})");
  // The answer to close may come before the window is gone, so the list is polled for up to 200 x
  // 10 ms, about 2 seconds.
  for (int i = 0; i < 200 && app.get("/__vemra/windows") == both; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Repeated outside the loop, because the loop also ends when its time runs out; only this line
  // tells the two apart.
  EXPECT_EQ(app.get("/__vemra/windows"), R"([{"label":"main","title":"Vemra"}])");
  EXPECT_EQ(app.invoke("open_viewer_window", "{}"), R"({"ok":null})");
  EXPECT_EQ(app.get("/__vemra/windows"), both);
}

// The frame itself: a job that throws is lost and answers its prefix and the task's name; the
// job runs on the pool for blocking work, not on the task's thread.
TEST(AsyncFrame, ALostJobAnswersItsPrefix) {
  auto services = std::make_shared<DesktopServices>(platform_services());
  shell::HttpShellOptions options;
  // Both thread ids are written on one thread and read on another, so they share a mutex. The
  // struct is held through a shared_ptr that the task and the job copy, so it lives as long as
  // either of them.
  struct Threads {
    std::mutex mutex;
    std::thread::id task, job;
  };
  auto threads = std::make_shared<Threads>();
  CommandTable table;
  // The entry reuses the name of a real command, but it sits in the test's own table, so the
  // application's commands stay as they are.
  table.async(
      "duplicate_groups",
      [](AppState&) {
        // The job throws instead of returning a CmdError. The frame has to catch that, or the
        // caller would wait for an answer that never comes.
        return Handoff<int>(kSearchLostPrefix, []() -> vemra::expected<int, CmdError> {
          throw std::runtime_error("disk on fire");
        });
      },
      kState);
  table.async("where", [threads]() {
    {
      // The inner braces end the lock before the hand-off is made, as the job takes the same
      // mutex.
      std::lock_guard lock(threads->mutex);
      threads->task = std::this_thread::get_id();
    }
    return Handoff<bool>("lost: ", [threads]() -> vemra::expected<bool, CmdError> {
      std::lock_guard lock(threads->mutex);
      threads->job = std::this_thread::get_id();
      // The job makes the comparison itself, since only then are both ids known. The answer is
      // true only if it ran on another thread than the task.
      return threads->job != threads->task;
    });
  });
  test::AppFixture app(services, options);
  ASSERT_TRUE(app.state());
  shell::AppHandle handle = app.app();
  // The test's table in front of the real one, through the dispatcher's own entry.
  auto invoke = [&](const std::string& command) {
    // Makes the asynchronous reply a plain return value: the reply fills the promise and get()
    // blocks until then. The prefix "ok " or "err " keeps the flag visible in the text that is
    // compared.
    std::promise<std::string> answer;
    shell::Invocation call{command, "{}", "main", shell::Reply([&](bool ok, std::string json) {
                             answer.set_value((ok ? "ok " : "err ") + json);
                           })};
    // True here means that the table knows the command and has taken it on; the outcome itself
    // comes through the reply.
    EXPECT_TRUE(table.dispatch(handle, call));
    return answer.get_future().get();
  };
  // The message has three parts: the prefix given to the hand-off, the sentence with the task's
  // name, and the text of the exception.
  EXPECT_EQ(
      invoke("duplicate_groups"),
      R"(err {"message":"Vemra could not finish the search: the task duplicate_groups ended abnormally: disk on fire"})");
  EXPECT_EQ(invoke("where"), "ok true");
}

} // namespace
} // namespace vemra::app
