// What the command frame adds to the library: each asynchronous browse command invoked through
// the dispatcher of the running application (JSON arguments in, the JSON answer out, the job on
// the pool for blocking work and the answer written back on the task pool), beside the index call
// it wraps, in alternating rounds on the same 100,000-file library: the index call alone, the
// index call with the writing of its JSON answer (what any answer costs), and the command. p50
// and p95 of each, and the verdict on the target: at most 10% or 2 ms (the larger) added to the
// index call at p95, and a list_files page of 500 rows under 20 ms.
// Usage: commands_bench [database path] (default /tmp/vemra-bench/vemra.db).
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/app_state.h"
#include "app/commands.h"
#include "app/index_json.h"
#include "app/query_reader.h"
#include "app/run.h"
#include "browse_library.h"
#include "index/date_tree.h"
#include "index/duplicates.h"
#include "index/facets.h"
#include "index/file_rows.h"
#include "index/folder_tree.h"
#include "index/search.h"
#include "shell/http_shell.h"

namespace {

using namespace vemra;
using Clock = std::chrono::steady_clock;

constexpr int kWarmUp = 3;
constexpr int kRounds = 100; // each side, alternating: p95 of fewer rounds is one outlier

double percentile(std::vector<double> samples, double p) {
  std::sort(samples.begin(), samples.end());
  const auto i = static_cast<std::size_t>(p * static_cast<double>(samples.size()) + 0.999999) - 1;
  return samples[std::min(i, samples.size() - 1)];
}

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// One invocation through the dispatcher, answered when the reply is; false when it failed.
bool invoke(const shell::AppHandle& app, const std::string& command, const std::string& args,
            std::size_t* answer_bytes) {
  auto answer = std::make_shared<std::promise<std::pair<bool, std::size_t>>>();
  auto future = answer->get_future();
  shell::Invocation call{command, args, "main", shell::Reply([answer](bool ok, std::string json) {
                           answer->set_value({ok, json.size()});
                         })};
  if (!app::invoke_handler(app, call))
    return false;
  auto [ok, bytes] = future.get();
  if (answer_bytes)
    *answer_bytes = bytes;
  return ok;
}

// The index call alone, or (with `write`) followed by the writing of its JSON answer: what any
// answer costs before the frame's hand-offs between threads.
using IndexCall = std::function<bool(bool write)>;

struct Shape {
  std::string label;
  std::string command;
  std::string args;
  IndexCall index_call;
};

index::Query query_of(const std::string& json) {
  auto value = app::parse_json_value(json);
  auto q = value ? app::read_query(*value) : vemra::unexpected(std::string("bad JSON"));
  if (!q) {
    std::fprintf(stderr, "bad query %s: %s\n", json.c_str(), q.error().c_str());
    std::exit(1);
  }
  return *q;
}

template <class F> IndexCall timed_call(F call) {
  return [call](bool write) {
    auto r = call();
    if (!r) {
      std::fprintf(stderr, "failed: %s\n", app_error_display(r.error()).c_str());
      return false;
    }
    return !write || app::to_json(*r).has_value();
  };
}

} // namespace

int main(int argc, char** argv) {
  const std::filesystem::path db = argc > 1 ? std::filesystem::path(argv[1])
                                            : std::filesystem::path("/tmp/vemra-bench/vemra.db");
  std::filesystem::create_directories(db.parent_path());
  auto made = bench::ensure_library(db, bench::LibraryShape{});
  if (!made) {
    std::fprintf(stderr, "%s\n", app_error_display(made.error()).c_str());
    return 1;
  }
  setenv("VEMRA_DATA_DIR", db.parent_path().c_str(), 1);

  // The application on the loopback shell; the benchmark calls its dispatcher directly.
  shell::HttpShell shell{shell::HttpShellOptions{}};
  std::promise<shell::AppHandle> started;
  shell::Hooks hooks = app::app_hooks();
  auto real_setup = hooks.setup;
  hooks.setup = [&started, real_setup](shell::AppHandle app) {
    auto done = real_setup(app);
    started.set_value(app);
    return done;
  };
  std::thread runner([&] { app::run_with(shell, std::move(hooks)); });
  const shell::AppHandle app = started.get_future().get();
  auto state = app.try_state<app::AppState>();
  if (!state) {
    std::fprintf(stderr, "the application did not start\n");
    shell.stop();
    runner.join();
    return 1;
  }
  index::Library& lib = *state->db;
  const bench::PlantedWords words = bench::planted_words();

  std::vector<Shape> shapes;
  auto listing = [&](const std::string& label, const std::string& q) {
    const index::Query query = query_of(q);
    shapes.push_back({label, "list_files", R"({"q":)" + q + "}",
                      timed_call([&lib, query] { return index::query_files(lib, query); })});
  };
  listing("list_files 100 rows", R"({"limit":100})");
  listing("list_files 500 rows", R"({"limit":500})");
  listing("list_files 500 rows, newest", R"({"limit":500,"sort":"DateNewest"})");
  listing("list_files 500 rows, Pdf+Word", R"({"limit":500,"kinds":["Pdf","Word"]})");
  listing("list_files 500, offset 5000", R"({"limit":500,"offset":5000})");
  listing("list_files 500, collapse", R"({"limit":500,"collapse":true})");
  listing("list_files 500, text", R"({"limit":500,"text":")" + words.common + R"("})");
  auto each_count = [&](const std::string& suffix, const std::string& q) {
    const index::Query query = query_of(q);
    const std::string args = R"({"q":)" + q + "}";
    shapes.push_back({"type_counts" + suffix, "type_counts", args,
                      timed_call([&lib, query] { return index::kind_counts(lib, query); })});
    shapes.push_back({"tag_counts" + suffix, "tag_counts", args,
                      timed_call([&lib, query] { return index::tag_file_counts(lib, query); })});
    shapes.push_back({"auto_counts" + suffix, "auto_counts", args,
                      timed_call([&lib, query] { return index::category_counts(lib, query); })});
    shapes.push_back({"date_tree" + suffix, "date_tree", args,
                      timed_call([&lib, query] { return index::build_date_tree(lib, query); })});
    shapes.push_back({"folder_tree" + suffix, "folder_tree", args,
                      timed_call([&lib, query] { return index::build_folder_tree(lib, query); })});
  };
  each_count("", "{}");
  each_count(", Pdf + collapse", R"({"kinds":["Pdf"],"collapse":true})");
  auto search = [&](const std::string& label, const std::string& text, std::uint32_t limit) {
    const std::string q = R"({"text":")" + text + R"(","sort":"Relevance"})";
    const index::Query query = query_of(q);
    shapes.push_back(
        {label, "search_files", R"({"q":)" + q + R"(,"limit":)" + std::to_string(limit) + "}",
         timed_call([&lib, query, limit] { return index::search_documents(lib, query, limit); })});
  };
  search("search_files rare, 50", words.rare, 50);
  search("search_files common, 50", words.common, 50);
  search("search_files common, 500", words.common, 500);
  search("search_files prefix, 50", words.prefix, 50);
  shapes.push_back({"duplicate_groups", "duplicate_groups", "{}",
                    timed_call([&lib] { return index::find_duplicates(lib); })});

  std::printf("| %-32s | %9s | %9s | %9s | %9s | %9s | %9s | %8s | %9s | %-4s |\n", "command",
              "index p50", "index p95", "+json p50", "+json p95", "cmd p50", "cmd p95", "+p95 ms",
              "answer KB", "ok");
  std::printf(
      "|%s|%s|%s|%s|%s|%s|%s|%s|%s|%s|\n", std::string(34, '-').c_str(),
      std::string(11, '-').c_str(), std::string(11, '-').c_str(), std::string(11, '-').c_str(),
      std::string(11, '-').c_str(), std::string(11, '-').c_str(), std::string(11, '-').c_str(),
      std::string(10, '-').c_str(), std::string(11, '-').c_str(), std::string(6, '-').c_str());
  int misses = 0;
  for (const Shape& s : shapes) {
    std::size_t bytes = 0;
    bool fine = true;
    for (int i = 0; i < kWarmUp && fine; ++i)
      fine = s.index_call(true) && invoke(app, s.command, s.args, &bytes);
    std::vector<double> direct, written, command;
    for (int i = 0; i < kRounds && fine; ++i) {
      auto start = Clock::now();
      fine = s.index_call(false);
      direct.push_back(ms_since(start));
      start = Clock::now();
      fine = fine && s.index_call(true);
      written.push_back(ms_since(start));
      start = Clock::now();
      fine = fine && invoke(app, s.command, s.args, nullptr);
      command.push_back(ms_since(start));
    }
    if (!fine) {
      std::printf("| %-32s | failed |\n", s.label.c_str());
      ++misses;
      continue;
    }
    const double d95 = percentile(direct, 0.95);
    const double c95 = percentile(command, 0.95);
    const bool within = c95 <= std::max(d95 * 1.10, d95 + 2.0);
    const bool page_ok = s.label.find("list_files 500 rows") != 0 || c95 < 20.0;
    misses += within && page_ok ? 0 : 1;
    std::printf(
        "| %-32s | %9.2f | %9.2f | %9.2f | %9.2f | %9.2f | %9.2f | %8.2f | %9.1f | %-4s |\n",
        s.label.c_str(), percentile(direct, 0.5), d95, percentile(written, 0.5),
        percentile(written, 0.95), percentile(command, 0.5), c95, c95 - d95,
        static_cast<double>(bytes) / 1024.0, within && page_ok ? "yes" : "NO");
  }
  shell.stop();
  runner.join();
  std::printf("\n%d of %zu shapes missed the target\n", misses, shapes.size());
  return 0;
}
