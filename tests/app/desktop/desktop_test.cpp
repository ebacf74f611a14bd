// The desktop hand-offs and the viewer window with the real window shell, on the virtual display
// and private session bus that run_on_desktop.sh gives this program: commands go through the
// dispatcher, and what they hand to the desktop is read back from the other side — the clipboard
// by another process, the file manager's D-Bus call by a file manager of the test's own, the
// default application by an application of the test's own (a desktop file in a data folder of
// the test's).
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include <gtk/gtk.h>

#include "app/app_state.h"
#include "app/commands.h"
#include "app/run.h"
#include "index/file_rows.h"
#include "index/folders.h"
#include "index/scanner.h"
#include "platform/launcher.h"
#include "platform/linux_file_system.h"
#include "platform/process.h"
#include "shell/webkit_shell.h"

namespace vemra::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

// Waits (bounded) for `done`; true when it came.
template <class F> bool eventually(F done, std::chrono::milliseconds limit = 10s) {
  for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;
       std::this_thread::sleep_for(20ms)) {
    if (done())
      return true;
  }
  return done();
}

// A file manager of the test's own on the session bus: owns org.freedesktop.FileManager1 and
// records the URIs of every ShowItems call.
class FakeFileManager {
public:
  // A manager that holds its answers: each call waits until fail_held_calls() answers it.
  enum class Answer { AtOnce, Held };
  explicit FakeFileManager(Answer answer = Answer::AtOnce) : answer_(answer) {
    thread_ = std::thread([this] { run(); });
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return ready_; });
  }
  ~FakeFileManager() { stop(); }

  bool owns_name() const { return owns_; }
  void stop() {
    if (!thread_.joinable())
      return;
    g_main_context_invoke(
        context_, [](gpointer loop) { return g_main_loop_quit(static_cast<GMainLoop*>(loop)), 0; },
        loop_);
    thread_.join();
  }
  std::vector<std::vector<std::string>> calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  // Answers every held call with an error, on the manager's own thread.
  void fail_held_calls() {
    g_main_context_invoke(
        context_,
        [](gpointer data) {
          auto* self = static_cast<FakeFileManager*>(data);
          std::vector<GDBusMethodInvocation*> held;
          {
            std::lock_guard lock(self->mutex_);
            held.swap(self->held_);
          }
          for (GDBusMethodInvocation* invocation : held)
            g_dbus_method_invocation_return_dbus_error(invocation, "org.example.Failed", "no");
          return 0;
        },
        this);
  }

private:
  static constexpr const char* kInterface =
      "<node><interface name='org.freedesktop.FileManager1'>"
      "<method name='ShowItems'><arg type='as' name='uris' direction='in'/>"
      "<arg type='s' name='startupId' direction='in'/></method>"
      "</interface></node>";

  static void method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                          const gchar* method, GVariant* parameters,
                          GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<FakeFileManager*>(data);
    if (std::string_view(method) != "ShowItems") {
      g_dbus_method_invocation_return_dbus_error(invocation, "org.example.Unknown", "no");
      return;
    }
    GVariantIter* uris = nullptr;
    const gchar* startup = nullptr;
    g_variant_get(parameters, "(as&s)", &uris, &startup);
    std::vector<std::string> call;
    const gchar* uri = nullptr;
    while (g_variant_iter_next(uris, "&s", &uri))
      call.emplace_back(uri);
    g_variant_iter_free(uris);
    std::lock_guard lock(self->mutex_);
    self->calls_.push_back(std::move(call));
    if (self->answer_ == Answer::Held)
      self->held_.push_back(invocation);
    else
      g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  void run() {
    context_ = g_main_context_new();
    g_main_context_push_thread_default(context_);
    loop_ = g_main_loop_new(context_, FALSE);
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        std::getenv("DBUS_SESSION_BUS_ADDRESS"),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kInterface, nullptr);
    static const GDBusInterfaceVTable vtable{method_call, nullptr, nullptr, {}};
    guint object = 0;
    if (bus && node) {
      object =
          g_dbus_connection_register_object(bus, "/org/freedesktop/FileManager1",
                                            node->interfaces[0], &vtable, this, nullptr, nullptr);
      GVariant* reply = g_dbus_connection_call_sync(
          bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
          "RequestName", g_variant_new("(su)", "org.freedesktop.FileManager1", 4u),
          G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
      if (reply) {
        guint32 code = 0;
        g_variant_get(reply, "(u)", &code);
        owns_ = code == 1; // the primary owner
        g_variant_unref(reply);
      }
    }
    {
      std::lock_guard lock(mutex_);
      ready_ = true;
    }
    changed_.notify_all();
    g_main_loop_run(loop_);
    if (object)
      g_dbus_connection_unregister_object(bus, object);
    if (bus) {
      g_dbus_connection_close_sync(bus, nullptr, nullptr);
      g_object_unref(bus);
    }
    if (node)
      g_dbus_node_info_unref(node);
    g_main_loop_unref(loop_);
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  }

  std::thread thread_;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool ready_ = false;
  std::atomic<bool> owns_{false};
  std::vector<std::vector<std::string>> calls_;
  const Answer answer_;
  std::vector<GDBusMethodInvocation*> held_;
};

// The application on the window shell, with a home, data folders and default applications of
// its own, started once for the program.
class Desktop final : public ::testing::Environment {
public:
  static Desktop*& instance() {
    static Desktop* desktop = nullptr;
    return desktop;
  }

  fs::path root;
  shell::AppHandle* app = nullptr;
  std::shared_ptr<AppState> state;

  // What the shell reported of each window, in order: "viewer focused", "viewer destroyed", ...
  std::vector<std::string> window_events() {
    std::lock_guard lock(events_->mutex);
    return events_->log;
  }

  void SetUp() override {
    instance() = this;
    std::string pattern = (fs::temp_directory_path() / "vemra-desktop-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root = pattern;
    for (const char* dir : {"home", "data/applications", "config", "cache", "app", "docs"})
      fs::create_directories(root / dir);
    setenv("HOME", (root / "home").c_str(), 1);
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
    setenv("VEMRA_DATA_DIR", (root / "app").c_str(), 1);
    setenv("GIO_USE_VFS", "local", 1);
    write_default_applications();

    shell::Hooks hooks = app_hooks();
    auto real_setup = hooks.setup;
    auto real_events = hooks.window_event;
    auto events = events_;
    hooks.setup = [this, real_setup](shell::AppHandle handle) {
      app_promise_.set_value(handle);
      return real_setup(handle);
    };
    hooks.window_event = [events, real_events](const shell::Window& window,
                                               shell::WindowEvent event) {
      const char* names[] = {"close requested", "destroyed", "focused", "unfocused"};
      {
        std::lock_guard lock(events->mutex);
        events->log.push_back(window.label() + " " + names[static_cast<int>(event)]);
      }
      real_events(window, event);
    };
    auto handle = app_promise_.get_future();
    // The shell's thread is never joined: WebKit tears down its run loop for a thread when that
    // thread ends, and under load that teardown can deadlock with an IPC queue still dispatching
    // to it (seen as a test run hanging in TearDown). The application's own GTK thread is the
    // process's main thread and never ends, so each test's shell thread stays parked instead.
    auto finished = std::make_shared<std::promise<void>>();
    finished_ = finished->get_future();
    thread_ = std::thread([this, finished, hooks = std::move(hooks)]() mutable {
      exit_ = run_with(shell_, std::move(hooks));
      finished->set_value();
      for (;;)
        std::this_thread::sleep_for(std::chrono::hours(1));
    });
    ASSERT_EQ(handle.wait_for(60s), std::future_status::ready) << "the shell did not start";
    app_handle_.emplace(handle.get());
    app = &*app_handle_;
    ASSERT_TRUE(eventually([&] { return (state = app->try_state<AppState>()) != nullptr; }, 30s));
  }

  void TearDown() override {
    state.reset();
    if (app) {
      if (auto main = app->get_window("main"))
        main->destroy();
    }
    if (thread_.joinable()) {
      if (finished_.wait_for(120s) != std::future_status::ready) {
        std::fprintf(stderr, "the shell did not end\n");
        std::_Exit(1); // the parked thread still refers to this fixture
      }
      thread_.detach();
    }
    app_handle_.reset();
    std::error_code ec;
    fs::remove_all(root, ec);
  }

private:
  // A recorder stands in for the applications: it writes the arguments it was started with.
  void write_default_applications() {
    const fs::path recorder = root / "recorder";
    std::ofstream(recorder) << "#!/bin/sh\nkind=$1\nshift\nprintf '%s\\n' \"$@\" > \""
                            << root.string() << "/launched-$kind.tmp\"\nmv \"" << root.string()
                            << "/launched-$kind.tmp\" \"" << root.string() << "/launched-$kind\"\n";
    fs::permissions(recorder, fs::perms::owner_all);
    auto desktop_file = [&](const char* name, const char* kind, const char* mime) {
      std::ofstream(root / "data/applications" / name)
          << "[Desktop Entry]\nType=Application\nName=Vemra test " << kind
          << "\nExec=" << recorder.string() << " " << kind << " %f\nMimeType=" << mime << ";\n";
    };
    desktop_file("vemra-test-opener.desktop", "opened", "text/plain");
    desktop_file("vemra-test-folders.desktop", "folder", "inode/directory");
    std::ofstream(root / "config/mimeapps.list")
        << "[Default Applications]\ntext/plain=vemra-test-opener.desktop\n"
           "inode/directory=vemra-test-folders.desktop\n";
  }

  struct Events {
    std::mutex mutex;
    std::vector<std::string> log;
  };
  std::shared_ptr<Events> events_ = std::make_shared<Events>();
  shell::WebKitShell shell_;
  std::promise<shell::AppHandle> app_promise_;
  std::optional<shell::AppHandle> app_handle_;
  std::thread thread_;
  std::future<void> finished_;
  int exit_ = -1;
};

const auto* const kDesktop = ::testing::AddGlobalTestEnvironment(new Desktop);

class DesktopTest : public testing::Test {
protected:
  Desktop& desktop = *Desktop::instance();

  // One invocation through the dispatcher: "ok <json>" or "err <json>".
  std::string invoke(const std::string& command, const std::string& args = "{}") {
    auto answer = std::make_shared<std::promise<std::string>>();
    auto future = answer->get_future();
    shell::Invocation call{command, args, "main", shell::Reply([answer](bool ok, std::string json) {
                             answer->set_value((ok ? "ok " : "err ") + json);
                           })};
    if (!invoke_handler(*desktop.app, call))
      return "not handled";
    if (future.wait_for(30s) != std::future_status::ready)
      return "no answer";
    return future.get();
  }

  // A document of the library: a real file, scanned.
  std::int64_t add_document(const std::string& name, const std::string& content = "text") {
    const fs::path folder = desktop.root / "docs";
    std::ofstream(folder / name) << content;
    index::Library& library = *desktop.state->db;
    auto folders = index::all_folders(library);
    if (folders && folders->empty()) {
      EXPECT_TRUE(index::insert_folder(library, folder.string(), true));
    }
    std::atomic<bool> cancel{false};
    EXPECT_TRUE(index::scan_all(library, cancel, platform::linux_file_system()));
    auto conn = library.lock();
    auto stmt = conn->prepare("SELECT id FROM files WHERE path = ?1");
    EXPECT_TRUE(stmt && stmt->bind_all((folder / name).string()));
    auto row = stmt->step();
    EXPECT_TRUE(row && *row) << name;
    return stmt->column_int64(0);
  }
  std::string path_of(const std::string& name) { return (desktop.root / "docs" / name).string(); }

  // What the recorder of `kind` was started with, once it has been.
  std::string launched(const std::string& kind, std::chrono::milliseconds limit = 10s) {
    const fs::path out = desktop.root / ("launched-" + kind);
    if (!eventually([&] { return fs::exists(out); }, limit))
      return "nothing was launched";
    std::string args = read_file(out);
    fs::remove(out);
    return args;
  }

  // The clipboard as another program reads it.
  std::string clipboard(const std::string& target) {
    platform::LinuxProcessRunner runner;
    auto done = runner.run({VEMRA_CLIPBOARD_READER, target});
    if (!done)
      return "the reader did not start";
    if (!done->succeeded())
      return "the clipboard has no " + target;
    return done->output;
  }

  // Facts of the viewer's windows, read on the main loop: how many there are, whether the first
  // is one the test has already seen (and marks it), and its size.
  struct Viewer {
    int count = 0;
    bool seen_before = false;
    int width = 0, height = 0;
  };
  Viewer viewer(std::optional<std::pair<int, int>> resize = std::nullopt) {
    auto facts = std::make_shared<std::promise<Viewer>>();
    auto future = facts->get_future();
    desktop.app->run_on_main_loop([facts, resize] {
      Viewer v;
      GList* windows = gtk_window_list_toplevels();
      for (GList* it = windows; it; it = it->next) {
        GtkWindow* w = GTK_WINDOW(it->data);
        const char* title = gtk_window_get_title(w);
        if (!title || std::string_view(title) != "Vemra viewer")
          continue;
        if (v.count++ == 0) {
          v.seen_before = g_object_get_data(G_OBJECT(w), "vemra-test-seen") != nullptr;
          g_object_set_data(G_OBJECT(w), "vemra-test-seen", GINT_TO_POINTER(1));
          gtk_window_get_size(w, &v.width, &v.height);
          if (resize)
            gtk_window_resize(w, resize->first, resize->second);
        }
      }
      g_list_free(windows);
      facts->set_value(v);
    });
    if (future.wait_for(10s) != std::future_status::ready)
      return {};
    return future.get();
  }
  std::size_t count_events(const std::string& what) {
    auto log = desktop.window_events();
    return static_cast<std::size_t>(std::count(log.begin(), log.end(), what));
  }
};

// Names with spaces, quotes and "$" reach the clipboard unchanged, both as a file and as text.
TEST_F(DesktopTest, ClipboardHoldsTheFileAndThePathUnchanged) {
  for (const std::string& name :
       {std::string("a plain name.txt"), std::string("it's \"quoted\" $HOME `x` (1).txt")}) {
    SCOPED_TRACE(name);
    const std::int64_t id = add_document(name);
    const std::string path = path_of(name);
    auto uri = platform::file_uri(path);
    ASSERT_TRUE(uri);
    EXPECT_EQ(invoke("copy_file", R"({"id":)" + std::to_string(id) + "}"), "ok null");
    EXPECT_EQ(clipboard("text/uri-list"), *uri + "\r\n");
    EXPECT_EQ(clipboard("x-special/gnome-copied-files"), "copy\n" + *uri);
    EXPECT_EQ(invoke("copy_path", R"({"id":)" + std::to_string(id) + "}"), "ok null");
    EXPECT_EQ(clipboard("text"), path);
    EXPECT_EQ(clipboard("UTF8_STRING"), path);
  }
}

TEST_F(DesktopTest, ShowInFolderCallsTheFileManagerWithTheUri) {
  const std::string name = "shown \"here\" $1.txt";
  const std::int64_t id = add_document(name);
  auto uri = platform::file_uri(path_of(name));
  ASSERT_TRUE(uri);
  {
    FakeFileManager manager;
    ASSERT_TRUE(manager.owns_name());
    EXPECT_EQ(invoke("show_in_folder", R"({"id":)" + std::to_string(id) + "}"), "ok null");
    EXPECT_TRUE(eventually([&] { return manager.calls().size() == 1; }));
    EXPECT_EQ(manager.calls(), (std::vector<std::vector<std::string>>{{*uri}}));
  }
  // No file manager on the bus: the folder is opened with its default application instead.
  EXPECT_EQ(invoke("show_in_folder", R"({"id":)" + std::to_string(id) + "}"), "ok null");
  EXPECT_EQ(launched("folder"), (desktop.root / "docs").string() + "\n");
  EXPECT_EQ(invoke("show_in_folder", R"({"id":999999})"),
            R"(err {"message":"That document is no longer in the library."})");
}

// The command waited up to 3 s for the file manager's answer on the one command thread, and
// every tag, undo and folder command waited behind it. It answers once the call is on its way;
// an answer that comes later and says the file manager failed still opens the folder instead.
TEST_F(DesktopTest, ShowInFolderAnswersBeforeTheFileManagerDoes) {
  const std::string name = "held.txt";
  const std::int64_t id = add_document(name);
  FakeFileManager manager(FakeFileManager::Answer::Held);
  ASSERT_TRUE(manager.owns_name());
  EXPECT_EQ(invoke("show_in_folder", R"({"id":)" + std::to_string(id) + "}"), "ok null");
  // Another command meanwhile is answered too.
  EXPECT_EQ(invoke("undo_state").rfind("ok ", 0), 0u);
  ASSERT_TRUE(eventually([&] { return manager.calls().size() == 1; }));
  EXPECT_EQ(launched("folder", 300ms), "nothing was launched");
  manager.fail_held_calls();
  EXPECT_EQ(launched("folder"), (desktop.root / "docs").string() + "\n");
}

TEST_F(DesktopTest, OpenFileStartsTheDefaultApplication) {
  const std::string name = "open me 'now' \"$PATH\".txt";
  const std::int64_t id = add_document(name);
  EXPECT_EQ(invoke("open_file", R"({"id":)" + std::to_string(id) + "}"), "ok null");
  EXPECT_EQ(launched("opened"), path_of(name) + "\n");

  // A document gone from the disk since the scan: the launcher's own reason.
  const std::string gone = "gone since.txt";
  const std::int64_t gone_id = add_document(gone);
  fs::remove(path_of(gone));
  const std::string answer = invoke("open_file", R"({"id":)" + std::to_string(gone_id) + "}");
  const std::string prefix = R"(err {"message":"Could not open )" + path_of(gone) + ": ";
  EXPECT_EQ(answer.rfind(prefix, 0), 0u) << answer;
  EXPECT_GT(answer.size(), prefix.size() + 2) << answer;
  EXPECT_EQ(launched("opened", 500ms), "nothing was launched");
}

TEST_F(DesktopTest, ViewerOpensOnceIsFocusedAndOpensAgainAfterItClosed) {
  EXPECT_EQ(invoke("open_viewer_window"), "ok null");
  ASSERT_TRUE(desktop.app->get_window("viewer"));
  Viewer first = viewer();
  EXPECT_EQ(first.count, 1);
  EXPECT_FALSE(first.seen_before);
  EXPECT_EQ(std::pair(first.width, first.height), std::pair(1000, 760));

  // Not smaller than its minimum.
  viewer(std::pair(100, 100));
  EXPECT_TRUE(eventually([&] {
    Viewer v = viewer();
    return v.width == 420 && v.height == 320;
  }));

  // The second time it is brought forward: the same window, focused.
  if (auto main = desktop.app->get_window("main"))
    main->set_focus();
  EXPECT_TRUE(eventually([&] { return count_events("main focused") > 0; }));
  const std::size_t focused = count_events("viewer focused");
  EXPECT_EQ(invoke("open_viewer_window"), "ok null");
  EXPECT_TRUE(eventually([&] { return count_events("viewer focused") > focused; }));
  Viewer again = viewer();
  EXPECT_EQ(again.count, 1);
  EXPECT_TRUE(again.seen_before);

  // Closed as the user would, it is made afresh, at its first size.
  desktop.app->get_window("viewer")->close();
  EXPECT_TRUE(eventually([&] { return !desktop.app->get_window("viewer"); }));
  EXPECT_EQ(count_events("viewer destroyed"), 1u);
  EXPECT_TRUE(desktop.app->get_window("main")); // the main window stays
  EXPECT_EQ(invoke("open_viewer_window"), "ok null");
  Viewer fresh = viewer();
  EXPECT_EQ(fresh.count, 1);
  EXPECT_FALSE(fresh.seen_before);
  EXPECT_EQ(std::pair(fresh.width, fresh.height), std::pair(1000, 760));
}

} // namespace
} // namespace vemra::app
