// The process ends when it is asked to, whatever search is still running: closing the main window
// of the running application, and SIGTERM to the real test server (the application on the
// loopback shell, which a signal closes as a user closes the window), on a library where the
// longest search still allowed runs for seconds.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/app_fixture.h"
#include "index/library.h"
#include "index/slow_search_library.h"
#include "index/temp_folder.h"

extern char** environ;

namespace vemra::app {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kFiles = 20'000;
// Generous: the process is expected to end within a second; the wait only bounds a failure.
constexpr auto kEndLimit = 30s;
// The search scans the names for seconds; this only lets it begin before the stop.
constexpr auto kSearchStart = 300ms;

// The arguments of search_files with the longest text a search still reads.
std::string slowest_search_args() {
  std::string text;
  for (char c : test::slowest_search_text()) {
    if (c == '\0')
      text += "\\u0000";
    else
      text += c;
  }
  return R"({"q":{"text":")" + text + R"(","sort":"Relevance"},"limit":50})";
}

// A library file with the slow names, in the folder `data`, as a next start finds it.
void make_slow_library(const std::filesystem::path& data) {
  std::filesystem::create_directories(data);
  auto library = index::open_library(data / "vemra.db");
  ASSERT_TRUE(library) << library.error().text;
  auto conn = (*library)->lock();
  ASSERT_TRUE(conn->exec("INSERT INTO folders (path) VALUES ('/gone-from-this-machine')"));
  test::add_slow_search_files(*conn, conn->last_insert_rowid(), kFiles);
}

std::int64_t count_of(index::Connection& conn, const std::string& sql) {
  auto stmt = conn.prepare(sql);
  EXPECT_TRUE(stmt) << stmt.error().text;
  if (!stmt || !stmt->expect_row())
    return -1;
  return stmt->column_int64(0);
}

// The library file as the next start opens it: SQLite's check passes and every file is still
// there with its full-text row. With `alone` (no other process has it open) the full-text
// table's own check, which writes, runs too.
void expect_intact(const std::filesystem::path& db, bool alone) {
  auto library = index::open_library(db);
  ASSERT_TRUE(library) << library.error().text;
  auto conn = (*library)->lock();
  auto check = conn->prepare("PRAGMA integrity_check");
  ASSERT_TRUE(check && check->expect_row());
  EXPECT_EQ(check->column_text(0), "ok");
  if (alone) {
    auto fts = conn->exec("INSERT INTO content_fts (content_fts) VALUES ('integrity-check')");
    EXPECT_TRUE(fts) << fts.error().text;
  }
  EXPECT_EQ(count_of(*conn, "SELECT count(*) FROM files"), kFiles);
  EXPECT_EQ(count_of(*conn, "SELECT count(*) FROM content_fts WHERE content_fts MATCH 'pdf'"),
            kFiles);
}

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Before, the search ran to its end and the shell, which waits for its threads as it ends,
// waited with it: closing the window left the process running for as long as the search took.
TEST(Shutdown, ClosingTheMainWindowCutsARunningSearch) {
  test::AppFixture app;
  {
    auto conn = app.library().lock();
    ASSERT_TRUE(conn->exec("INSERT INTO folders (path) VALUES ('/gone-from-this-machine')"));
    test::add_slow_search_files(*conn, conn->last_insert_rowid(), kFiles);
  }
  auto search = std::async(std::launch::async,
                           [&] { return app.invoke("search_files", slowest_search_args()); });
  std::this_thread::sleep_for(kSearchStart);
  auto main = app.app().get_window("main");
  ASSERT_TRUE(main);
  const auto closed = Clock::now();
  main->close();
  const std::optional<int> exit = app.wait_until_ended(kEndLimit);
  const double took = ms_since(closed);
  ASSERT_TRUE(exit) << "the application still ran " << took << " ms after its window closed";
  EXPECT_EQ(*exit, 0);
  std::printf("the application ended %.0f ms after its main window closed\n", took);
  EXPECT_EQ(search.get(), test::err_message("The library could not be used: interrupted"));
  // The application's library is still open here (its background threads end with the process).
  expect_intact(app.temp() / "data" / "vemra.db", false);
}

// The test server as a child process, its output read for the port it announces.
class ServerProcess {
public:
  explicit ServerProcess(const std::filesystem::path& data) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
      ADD_FAILURE() << "no pipe";
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    const std::string program = VEMRA_TEST_SERVER;
    const std::string folder = data.string();
    std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>("--data"),
                               const_cast<char*>(folder.c_str()), nullptr};
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
      ADD_FAILURE() << "could not start " << program;
      pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    out_ = out[0];
  }
  ~ServerProcess() {
    if (pid_ > 0 && !exit_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0)
      close(out_);
  }
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  // The port of "listening on 127.0.0.1:<port>", or 0 when none came within the limit.
  int wait_for_port() {
    std::string line;
    const auto until = Clock::now() + kEndLimit;
    while (Clock::now() < until && line.find('\n') == std::string::npos) {
      pollfd fd{out_, POLLIN, 0};
      if (poll(&fd, 1, 100) <= 0)
        continue;
      char buffer[256];
      const ssize_t n = read(out_, buffer, sizeof buffer);
      if (n <= 0)
        return 0;
      line.append(buffer, static_cast<std::size_t>(n));
    }
    const std::string prefix = "listening on 127.0.0.1:";
    if (line.rfind(prefix, 0) != 0)
      return 0;
    return std::atoi(line.c_str() + prefix.size());
  }

  void signal(int number) const { kill(pid_, number); }

  // The exit status once the process has ended, waiting up to `limit`; none while it runs.
  std::optional<int> wait_for_exit(std::chrono::milliseconds limit) {
    const auto until = Clock::now() + limit;
    while (!exit_) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exit_ = status;
        break;
      }
      if (Clock::now() >= until)
        break;
      std::this_thread::sleep_for(5ms);
    }
    return exit_;
  }

private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::optional<int> exit_;
};

// Before, SIGTERM stopped the shell, which then waited for the search: the process ended only
// when the search did (a pasted text's search never did).
TEST(Shutdown, SigtermEndsTheServerDuringTheLongestSearch) {
  test::TempFolder temp;
  const std::filesystem::path data = temp.path() / "data";
  make_slow_library(data);

  ServerProcess server(data);
  const int port = server.wait_for_port();
  ASSERT_NE(port, 0) << "the server announced no port";
  httplib::Client client("127.0.0.1", port);
  client.set_read_timeout(60, 0);
  // Start-up has handed its state over once a command that needs it answers.
  bool started = false;
  for (int i = 0; i < 1000 && !started; ++i) {
    auto res = client.Post("/__vemra/invoke/list_folders", "{}", "application/json");
    started = res && res->body.rfind("{\"ok\":", 0) == 0;
    if (!started)
      std::this_thread::sleep_for(10ms);
  }
  ASSERT_TRUE(started);

  auto search = std::async(std::launch::async, [&]() -> std::string {
    httplib::Client c("127.0.0.1", port);
    c.set_read_timeout(60, 0);
    auto res = c.Post("/__vemra/invoke/search_files", slowest_search_args(), "application/json");
    return res ? res->body : std::string("no answer");
  });
  std::this_thread::sleep_for(kSearchStart);
  const auto signalled = Clock::now();
  server.signal(SIGTERM);
  const std::optional<int> status = server.wait_for_exit(kEndLimit);
  const double took = ms_since(signalled);
  ASSERT_TRUE(status) << "the server still ran " << took << " ms after SIGTERM";
  EXPECT_TRUE(WIFEXITED(*status)) << "status " << *status;
  std::printf("the server ended %.0f ms after SIGTERM\n", took);
  // The search was cut, not run to its end.
  const std::string answer = search.get();
  EXPECT_EQ(answer.rfind("{\"ok\":", 0), std::string::npos) << answer.substr(0, 200);
  expect_intact(data / "vemra.db", true);
}

} // namespace
} // namespace vemra::app
