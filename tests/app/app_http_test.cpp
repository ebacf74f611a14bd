// The application run through the loopback HTTP shell on 127.0.0.1: the real start-up, data folder
// and library, the command dispatcher with its refusals, the scheme before and after the state is
// handed over, and the viewer window tied to the main one.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "app/app_state.h"
#include "app/commands.h"
#include "app/index_json.h"
#include "app/query_reader.h"
#include "app/run.h"
#include "index/library.h"
#include "index/temp_folder.h"
#include "render/html/html.h"
#include "shell/http_shell.h"

namespace vemra::app {
namespace {

namespace fs = std::filesystem;
using test::TempFolder;

// The application on its own thread, as `run` starts it, with the hooks the test gives.
class RunningApp {
public:
  explicit RunningApp(shell::Hooks hooks, shell::HttpShellOptions options = {})
      : shell_(std::move(options)) {
    thread_ = std::thread(
        [this, hooks = std::move(hooks)]() mutable { exit_ = run_with(shell_, std::move(hooks)); });
    port_ = shell_.wait_until_listening();
  }
  ~RunningApp() { finish(); }

  int finish() {
    if (thread_.joinable()) {
      shell_.stop();
      thread_.join();
    }
    return exit_;
  }
  int join() {
    if (thread_.joinable())
      thread_.join();
    return exit_;
  }

  httplib::Client client() const {
    httplib::Client c("127.0.0.1", port_);
    c.set_read_timeout(10, 0);
    c.set_url_encode(false);
    return c;
  }
  std::string invoke(const std::string& command, const std::string& args) const {
    auto res = client().Post(("/__vemra/invoke/" + command).c_str(), args, "application/json");
    return res ? res->body : std::string("no answer");
  }
  std::string message(const std::string& window, const std::string& body) const {
    auto res =
        client().Post(("/__vemra/message?window=" + window).c_str(), body, "application/json");
    return res ? res->body : std::string("no answer");
  }
  // Waits (bounded) until start-up has handed the state over and its first scan has ended.
  bool wait_for_state() const {
    for (int i = 0; i < 500; ++i) {
      if (invoke("activity_status", "{}").rfind("{\"ok\":{\"scanning\":0,", 0) == 0)
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  int port() const { return port_; }

private:
  shell::HttpShell shell_;
  std::thread thread_;
  int port_ = 0;
  int exit_ = -1;
};

void set_env(const char* name, const std::optional<std::string>& value) {
  if (value) {
    setenv(name, value->c_str(), 1);
  } else {
    unsetenv(name);
  }
}

// Commands with the parameters of the real table, in front of it, to drive every refusal; their
// bodies note that they ran.
struct TestCommands {
  std::atomic<int> bodies_run{0};
  CommandTable table;

  TestCommands() {
    table.sync(
        "delete_tag",
        [this](AppState&, std::int64_t id) -> vemra::expected<std::nullptr_t, CmdError> {
          ++bodies_run;
          if (id == 99)
            return vemra::unexpected(CmdError{"That tag no longer exists."});
          return nullptr;
        },
        kState, key<std::int64_t>("id"));
    table.sync(
        "untag_files",
        [this](AppState&, const std::vector<std::int64_t>&, std::int64_t) { ++bodies_run; }, kState,
        key<std::vector<std::int64_t>>("ids"), key<std::int64_t>("tag"));
    table.sync(
        "tags_of",
        [this](AppState&, std::int64_t id) {
          ++bodies_run;
          return std::vector<index::TagCount>{{id, "Tax", 1}};
        },
        kState, key<std::int64_t>("id"));
    table.sync(
        "add_folder",
        [this](const shell::AppHandle&, AppState&, const std::string& path, bool fetch) {
          ++bodies_run;
          return std::to_string(path.size()) + (fetch ? " fetch" : " no fetch");
        },
        kApp, kState, key<std::string>("path"), key<bool>("fetchCloud"));
    table.async(
        "list_files",
        [this](AppState&, const index::Query& q) {
          ++bodies_run;
          return std::vector<std::int64_t>{q.folder.value_or(0), q.offset, q.limit.value_or(0)};
        },
        kState, key<index::Query>("q"));
    table.async(
        "search_files",
        [this](AppState&, const index::Query&, std::uint32_t limit) {
          ++bodies_run;
          return limit;
        },
        kState, key<index::Query>("q"), key<std::uint32_t>("limit"));
    table.async(
        "survey",
        [this](const std::string& path) {
          ++bodies_run;
          return path;
        },
        key<std::string>("path"));
    table.async(
        "open_viewer_window",
        [](const shell::AppHandle& app) -> vemra::expected<std::nullptr_t, CmdError> {
          auto made = app.create_window(
              {"viewer", "index.html?viewer=1", "Vemra viewer", 1000, 760, 420, 320});
          if (!made)
            return vemra::unexpected(CmdError{made.error()});
          return nullptr;
        },
        kApp);
  }

  shell::Hooks hooks() {
    shell::Hooks hooks = app_hooks();
    hooks.invoke = [this](shell::AppHandle app, shell::Invocation& call) {
      return table.dispatch(app, call) || invoke_handler(app, call);
    };
    return hooks;
  }
};

class AppOverHttp : public testing::Test {
protected:
  AppOverHttp() {
    set_env("XDG_DATA_HOME", (temp.path() / "xdg").string());
    set_env("HOME", temp.path().string());
    set_env("VEMRA_DATA_DIR", (temp.path() / "data").string());
  }
  TempFolder temp;
  TestCommands commands;
};

TEST_F(AppOverHttp, RefusesAndReadsArgumentsAsTheShell) {
  RunningApp app(commands.hooks());
  ASSERT_TRUE(app.wait_for_state());
  struct Case {
    const char* name;
    const char* command;
    const char* args;
    const char* answer;
  };
  const Case cases[] = {
      {"a name in another case", "Undo", "{}", R"({"err":"command Undo not found"})"},
      {"an unknown name", "drop_everything", "{}",
       R"({"err":"command drop_everything not found"})"},
      {"an id as a string", "delete_tag", R"({"id":"5"})",
       R"({"err":"invalid args `id` for command `delete_tag`: invalid type: string \"5\", expected i64"})"},
      {"an id with a fraction", "delete_tag", R"({"id":5.0})",
       R"({"err":"invalid args `id` for command `delete_tag`: invalid type: floating point `5.0`, expected i64"})"},
      {"a missing id", "delete_tag", "{}",
       R"({"err":"command delete_tag missing required key id"})"},
      {"arguments that are not an object", "delete_tag", "[5]",
       R"({"err":"invalid args `id` for command `delete_tag`: invalid type: a sequence, expected a map of arguments"})"},
      {"a body's failure is an object", "delete_tag", R"({"id":99})",
       R"({"err":{"message":"That tag no longer exists."}})"},
      {"a body without a result answers null", "delete_tag", R"({"id":3})", R"({"ok":null})"},
      {"extra keys are ignored", "tags_of", R"({"id":3,"foo":true})",
       R"({"ok":[{"id":3,"name":"Tax","count":1}]})"},
      {"a repeated key: the last counts", "tags_of", R"({"id":1,"id":4})",
       R"({"ok":[{"id":4,"name":"Tax","count":1}]})"},
      {"parameters in order", "add_folder", R"({"fetchCloud":true,"path":"/docs"})",
       R"({"ok":"5 fetch"})"},
      {"a boolean as a number", "add_folder", R"({"path":"/docs","fetchCloud":1})",
       R"({"err":"invalid args `fetchCloud` for command `add_folder`: invalid type: integer `1`, expected a boolean"})"},
      {"the query's defaults", "list_files", R"({"q":{}})", R"({"ok":[0,0,0]})"},
      {"the query's fields", "list_files", R"({"q":{"folder":-1,"offset":500,"limit":20}})",
       R"({"ok":[-1,500,20]})"},
      {"a missing query", "list_files", "{}",
       R"({"err":"command list_files missing required key q"})"},
      {"a query with a fraction", "list_files", R"({"q":{"folder":3.5}})",
       R"({"err":"invalid args `q` for command `list_files`: invalid type: floating point `3.5`, expected i64 at key `folder`"})"},
      {"a query key given twice", "list_files", R"({"q":{"sort":"PathAz","sort":"NameAz"}})",
       R"({"err":"invalid args `q` for command `list_files`: duplicate field `sort`"})"},
      {"kinds null", "list_files", R"({"q":{"kinds":null}})",
       R"({"err":"invalid args `q` for command `list_files`: invalid type: null, expected a sequence at key `kinds`"})"},
      {"a negative limit", "search_files", R"({"q":{},"limit":-1})",
       R"({"err":"invalid args `limit` for command `search_files`: invalid value: integer `-1`, expected u32"})"},
      {"a limit with a fraction", "search_files", R"({"q":{},"limit":1.5})",
       R"({"err":"invalid args `limit` for command `search_files`: invalid type: floating point `1.5`, expected u32"})"},
      {"an async command answers", "search_files", R"({"q":{},"limit":500})", R"({"ok":500})"},
      {"the real table answers after it", "activity_status", "{}",
       R"({"ok":{"scanning":0,"readDone":0,"readTotal":0,"error":null}})"},
      {"build info takes no argument", "is_debug_build", R"({"x":1})",
#ifdef NDEBUG
       R"({"ok":false})"},
#else
       R"({"ok":true})"},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(app.invoke(c.command, c.args), c.answer);
  }
  const int before = commands.bodies_run.load();
  EXPECT_EQ(app.invoke("untag_files", R"({"ids":[1,2]})"),
            R"({"err":"command untag_files missing required key tag"})");
  EXPECT_EQ(
      app.invoke("untag_files", R"({"ids":null,"tag":1})"),
      R"({"err":"invalid args `ids` for command `untag_files`: invalid type: null, expected a sequence"})");
  EXPECT_EQ(commands.bodies_run.load(), before); // refused before anything was detached
  EXPECT_EQ(app.invoke("untag_files", R"({"ids":[],"tag":1})"), R"({"ok":null})");
}

TEST_F(AppOverHttp, BeforeTheStateIsHandedOverTheShellRefusesAndTheSchemeWaits) {
  std::promise<void> release;
  std::shared_future<void> gate = release.get_future().share();
  shell::HttpShellOptions options;
  options.before_setup = [gate] { gate.wait(); };
  RunningApp app(commands.hooks(), options);

  EXPECT_EQ(
      app.invoke("activity_status", "{}"),
      R"({"err":"state not managed for field `state` on command `activity_status`: Vemra is still starting"})");
  EXPECT_EQ(
      app.invoke("delete_tag", R"({"id":"not even read"})"),
      R"({"err":"state not managed for field `state` on command `delete_tag`: Vemra is still starting"})");
  // What takes no state works already.
  EXPECT_EQ(app.invoke("survey", R"({"path":"/docs"})"), R"({"ok":"/docs"})");
  EXPECT_EQ(app.invoke("build_info", "{}").rfind(R"({"ok":{"commit":")", 0), 0u);
  auto starting = app.client().Get("/vemra/preview/1");
  ASSERT_TRUE(starting);
  EXPECT_EQ(starting->status, 503);
  EXPECT_EQ(starting->body, "Vemra is still starting.");
  EXPECT_EQ(starting->get_header_value("Content-Type"), "text/plain; charset=utf-8");
  EXPECT_EQ(starting->get_header_value("Accept-Ranges"), "bytes");
  // The HTTP shell keeps the scheme's wildcard to itself: its page shares the shell's origin.
  EXPECT_FALSE(starting->has_header("Access-Control-Allow-Origin"));
  EXPECT_EQ(starting->get_header_value("X-Content-Type-Options"), "nosniff");

  release.set_value();
  ASSERT_TRUE(app.wait_for_state());
  auto served = app.client().Get("/vemra//preview/1?q=x");
  ASSERT_TRUE(served);
  EXPECT_EQ(served->status, 404);
  // Shown in the preview's frame: the notice page of the sentence.
  EXPECT_EQ(served->body, render::notice_page("That document is no longer in the library."));
  EXPECT_EQ(served->get_header_value("Content-Type"), "text/html; charset=utf-8");
}

TEST_F(AppOverHttp, PdfsComeFromTheLoopbackServerAndThroughTheScheme) {
  std::string bytes = "%PDF-1.4\n";
  for (int i = 0; bytes.size() < 3'000'000; ++i)
    bytes += std::to_string(i) + " ";
  { std::ofstream(temp.path() / "paper.pdf", std::ios::binary) << bytes; }
  // Stored with its size and time, as a scan stores it: the server sends only the stored file.
  struct stat info {};
  ASSERT_EQ(::stat((temp.path() / "paper.pdf").c_str(), &info), 0);
  RunningApp app(commands.hooks());
  ASSERT_TRUE(app.wait_for_state());
  {
    auto library = index::open_library(temp.path() / "data" / "vemra.db");
    ASSERT_TRUE(library);
    auto conn = (*library)->lock();
    ASSERT_TRUE(conn->exec("INSERT INTO folders (id, path) VALUES (1, '" + temp.path().string() +
                           "'); INSERT INTO files (id, folder_id, path, name, size, kind, "
                           "modified, state) VALUES (5, 1, '" +
                           (temp.path() / "paper.pdf").string() + "', 'paper.pdf', " +
                           std::to_string(bytes.size()) + ", 'pdf', " +
                           std::to_string(info.st_mtime) + ", 'ok')"));
  }

  // The address that "pdf_url" answers serves the file whole and by range.
  const std::string answer = app.invoke("pdf_url", R"({"id":5})");
  const std::string prefix = R"({"ok":"http://127.0.0.1:)";
  ASSERT_EQ(answer.rfind(prefix, 0), 0u) << answer;
  const std::string address = answer.substr(7, answer.size() - 9);
  const std::size_t path_at = address.find('/', 7);
  const int port = std::stoi(address.substr(17, path_at - 17));
  httplib::Client server("127.0.0.1", port);
  auto whole = server.Get(address.substr(path_at).c_str());
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->status, 200);
  EXPECT_EQ(whole->body, bytes);
  auto part = server.Get(address.substr(path_at).c_str(), {{"Range", "bytes=1000-1999"}});
  ASSERT_TRUE(part);
  EXPECT_EQ(part->status, 206);
  EXPECT_EQ(part->body, bytes.substr(1000, 1000));

  // The scheme streams the same bytes; its own 206 is not cut again by the shell.
  auto scheme_whole = app.client().Get("/vemra/preview/5");
  ASSERT_TRUE(scheme_whole);
  EXPECT_EQ(scheme_whole->status, 200);
  EXPECT_EQ(scheme_whole->get_header_value("Content-Type"), "application/pdf");
  EXPECT_EQ(scheme_whole->body, bytes);
  auto scheme_part = app.client().Get("/vemra/preview/5", {{"Range", "bytes=1000-1999"}});
  ASSERT_TRUE(scheme_part);
  EXPECT_EQ(scheme_part->status, 206);
  EXPECT_EQ(scheme_part->get_header_value("Content-Range"),
            "bytes 1000-1999/" + std::to_string(bytes.size()));
  EXPECT_EQ(scheme_part->body, bytes.substr(1000, 1000));
}

TEST_F(AppOverHttp, TheFrontEndIsServedWithThePolicy) {
  RunningApp app(commands.hooks());
  auto page = app.client().Get("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(page->get_header_value("Content-Security-Policy"),
            "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; "
            "frame-src http://vemra.localhost vemra: http://127.0.0.1:*; "
            "connect-src 'self' http://vemra.localhost vemra:");
  EXPECT_NE(page->body.find("<title>Vemra</title>"), std::string::npos);
  auto bridge = app.client().Get("/assets/index.js");
  ASSERT_TRUE(bridge);
  EXPECT_EQ(bridge->get_header_value("Content-Type"), "text/javascript; charset=utf-8");
  EXPECT_EQ(app.message("main", R"({"kind":"version"})"), R"({"ok":"0.1.1"})");
}

TEST_F(AppOverHttp, ClosingTheViewerLeavesTheMainWindowAndClosingMainEndsTheApp) {
  RunningApp app(commands.hooks());
  ASSERT_TRUE(app.wait_for_state());
  auto windows = [&] { return app.client().Get("/__vemra/windows")->body; };
  EXPECT_EQ(app.invoke("open_viewer_window", "{}"), R"({"ok":null})");
  EXPECT_EQ(windows(),
            R"([{"label":"main","title":"Vemra"},{"label":"viewer","title":"Vemra viewer"}])");
  EXPECT_EQ(app.invoke("open_viewer_window", "{}"),
            R"({"err":{"message":"a window labelled viewer already exists"}})");
  EXPECT_EQ(app.message("viewer", R"({"kind":"close"})"), R"({"ok":null})");
  for (int i = 0; i < 200 && windows() != R"([{"label":"main","title":"Vemra"}])"; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(windows(), R"([{"label":"main","title":"Vemra"}])");

  EXPECT_EQ(app.invoke("open_viewer_window", "{}"), R"({"ok":null})");
  EXPECT_EQ(app.message("main", R"({"kind":"close"})"), R"({"ok":null})");
  EXPECT_EQ(app.join(), 0); // the viewer went with main, and with the last window the app ended
}

// Start-up and its data folder, by the value of VEMRA_DATA_DIR.
class StartUp : public testing::Test {
protected:
  StartUp() {
    set_env("XDG_DATA_HOME", (temp.path() / "xdg").string());
    set_env("HOME", (temp.path() / "home").string());
  }
  ~StartUp() override {
    if (!cwd.empty())
      fs::current_path(cwd);
  }
  TempFolder temp;
  TestCommands commands;
  fs::path cwd;
};

TEST_F(StartUp, UnsetUsesTheLocalDataFolder) {
  set_env("VEMRA_DATA_DIR", std::nullopt);
  RunningApp app(commands.hooks());
  ASSERT_TRUE(app.wait_for_state());
  EXPECT_TRUE(fs::is_regular_file(temp.path() / "xdg" / "app.vemra.desktop" / "vemra.db"));
}

TEST_F(StartUp, UnsetWithoutXdgDataHomeUsesHome) {
  set_env("VEMRA_DATA_DIR", std::nullopt);
  set_env("XDG_DATA_HOME", std::nullopt);
  RunningApp app(commands.hooks());
  ASSERT_TRUE(app.wait_for_state());
  EXPECT_TRUE(fs::is_regular_file(temp.path() / "home/.local/share/app.vemra.desktop/vemra.db"));
}

TEST_F(StartUp, AMissingNestedFolderIsCreatedWithItsParents) {
  set_env("VEMRA_DATA_DIR", (temp.path() / "a" / "b" / "c").string());
  RunningApp app(commands.hooks());
  ASSERT_TRUE(app.wait_for_state());
  EXPECT_TRUE(fs::is_regular_file(temp.path() / "a" / "b" / "c" / "vemra.db"));
  EXPECT_FALSE(fs::exists(temp.path() / "xdg"));
}

TEST_F(StartUp, TheEmptyStringIsTheWorkingDirectory) {
  set_env("VEMRA_DATA_DIR", "");
  fs::create_directory(temp.path() / "work");
  cwd = fs::current_path();
  fs::current_path(temp.path() / "work");
  RunningApp app(commands.hooks());
  ASSERT_TRUE(app.wait_for_state());
  EXPECT_TRUE(fs::is_regular_file(temp.path() / "work" / "vemra.db"));
  EXPECT_FALSE(fs::exists(temp.path() / "xdg"));
}

TEST_F(StartUp, FailuresEndTheRunWithTheirLine) {
  std::ofstream(temp.path() / "a-file") << "x";
  fs::create_directories(temp.path() / "db-is-a-folder" / "vemra.db");
  struct Case {
    const char* name;
    std::optional<std::string> data_dir;
    bool no_local_data;
    std::string line_start;
  };
  const Case cases[] = {
      {"no local data folder, even with the variable set", (temp.path() / "d").string(), true,
       "Failed to setup app: unknown path: "},
      {"the folder cannot be made", (temp.path() / "a-file" / "sub").string(), false,
       "Failed to setup app: Not a directory (os error 20)"},
      {"the library cannot be opened", (temp.path() / "db-is-a-folder").string(), false,
       "Failed to setup app: The library could not be used: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    set_env("VEMRA_DATA_DIR", c.data_dir);
    set_env("XDG_DATA_HOME",
            c.no_local_data ? std::nullopt : std::optional((temp.path() / "xdg").string()));
    set_env("HOME", c.no_local_data ? std::nullopt : std::optional(temp.path().string()));
    testing::internal::CaptureStderr();
    int code;
    {
      RunningApp app(commands.hooks());
      code = app.join();
    }
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, shell::kSetupFailedExitCode);
    EXPECT_EQ(err.rfind(c.line_start, 0), 0u) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  }
  EXPECT_FALSE(fs::exists(temp.path() / "d"));
}

} // namespace
} // namespace vemra::app
