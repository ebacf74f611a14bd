// What the command frame adds to the library: each asynchronous browse command invoked through
// the dispatcher of the running application (JSON arguments in, the JSON answer out, the job on
// the pool for blocking work and the answer written back on the job's thread), beside the index
// call it wraps, on the same 100,000-file library.
//
// Method. Each round runs the index call and the command back to back, their order alternating
// from round to round (index, command / command, index: ABBA), so that both see the load of the
// same moment; the index call followed by the writing of its JSON answer (what any answer costs)
// runs next to them. The index call runs as a job on the pool for blocking work and is timed on
// that job's thread: the thread that then runs the command's job, on the same processor in nearly
// every round, through the same Library and so the same connection (the index functions choose
// it themselves: a free reader for the listing, counts and trees, the search's own reader for a
// search, the library's connection for the duplicate groups), its cached statements and browse
// caches. Both are warmed by the same calls first. Nothing is pinned to a core: the command is
// measured as a user gets it, from the dispatcher's call to the written answer.
// Reported: p50 and p95 of the index call, of the index call with its JSON, of the command, and
// of the per-round overhead (command minus the index call of the same round); "+p95 ms" is the
// command's p95 minus the index call's. The verdict is the target: the command's p95 at most 10%
// or 2 ms (the larger) above the index call's p95, and a list_files page of 500 rows under 20 ms.
// A table of the frame's thread hand-offs alone, with an empty job, comes first; the last line
// says in how many rounds the command's job ran on the index call's processor.
// Usage: commands_bench [database path] (default /tmp/vemra-bench/vemra.db); ROUNDS in the
// environment sets the rounds per shape (default 100; duplicate_groups, whose round takes about
// two seconds, runs a fifth of them, at least 10, as its "rounds" column says); SHAPE runs only
// the shapes whose label holds that text.
#include <sched.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/app_state.h"
#include "app/async_commands.h"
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
// Each side, alternating: p95 of fewer rounds is one outlier.
constexpr int kDefaultRounds = 100;
// A round of duplicate_groups takes about two seconds (three calls of a 4.7 MB answer): it runs a
// fifth of the rounds, at least kSlowRoundsLeast, so that the whole table takes minutes.
constexpr int kSlowDivisor = 5;
constexpr int kSlowRoundsLeast = 10;

int rounds_from_environment() {
  const char* text = std::getenv("ROUNDS");
  if (!text || !*text)
    return kDefaultRounds;
  char* end = nullptr;
  const long n = std::strtol(text, &end, 10);
  if (*end != '\0' || n < 1 || n > 1'000'000) {
    std::fprintf(stderr, "ROUNDS must be a whole number from 1 to 1000000, not %s\n", text);
    std::exit(2);
  }
  return static_cast<int>(n);
}

double percentile(std::vector<double> samples, double p) {
  std::sort(samples.begin(), samples.end());
  const auto i = static_cast<std::size_t>(p * static_cast<double>(samples.size()) + 0.999999) - 1;
  return samples[std::min(i, samples.size() - 1)];
}

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double us_between(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::micro>(to - from).count();
}

// The thread hand-offs of the frame, each alone: from the call that queues a task to the task's
// first step on its thread, for the task pool and the pool for blocking work; from an answer
// written on a job's thread to the waiting thread running again; and the whole frame around an
// empty job (dispatcher's task, hand-off, job, answer, waiter woken).
void print_handoffs(const shell::AppHandle& app, int rounds) {
  std::vector<double> task_hop, blocking_hop, answer_hop, frame;
  // Shared, not on this stack: the other thread may still be inside set_value when get returns.
  using Stamp = std::promise<Clock::time_point>;
  for (int i = 0; i < rounds; ++i) {
    auto ran = std::make_shared<Stamp>();
    auto queued = Clock::now();
    app.spawn([ran] { ran->set_value(Clock::now()); });
    task_hop.push_back(us_between(queued, ran->get_future().get()));

    auto ran_blocking = std::make_shared<Stamp>();
    queued = Clock::now();
    app.spawn_blocking([ran_blocking] { ran_blocking->set_value(Clock::now()); });
    blocking_hop.push_back(us_between(queued, ran_blocking->get_future().get()));

    auto answered = std::make_shared<Stamp>();
    auto answer = answered->get_future();
    app.spawn_blocking([answered] { answered->set_value(Clock::now()); });
    const Clock::time_point sent = answer.get();
    answer_hop.push_back(us_between(sent, Clock::now()));

    auto done = std::make_shared<std::promise<void>>();
    auto start = Clock::now();
    app.spawn([app, done] {
      app::Handoff<std::nullptr_t>(app::kSearchLostPrefix, [] {
        return vemra::expected<std::nullptr_t, app::CmdError>(nullptr);
      }).answer_later(app, "empty", shell::Reply([done](bool, std::string) { done->set_value(); }));
    });
    done->get_future().get();
    frame.push_back(us_between(start, Clock::now()));
  }
  std::printf("| %-44s | %8s | %8s |\n", "hand-off (microseconds)", "p50", "p95");
  std::printf("|%s|%s|%s|\n", std::string(46, '-').c_str(), std::string(10, '-').c_str(),
              std::string(10, '-').c_str());
  auto row = [](const char* what, const std::vector<double>& v) {
    std::printf("| %-44s | %8.1f | %8.1f |\n", what, percentile(v, 0.5), percentile(v, 0.95));
  };
  row("queued to running on the task pool", task_hop);
  row("queued to running on the blocking pool", blocking_hop);
  row("answer written to the waiting thread running", answer_hop);
  row("whole frame around an empty job", frame);
  std::printf("\n");
}

// One invocation through the dispatcher, answered when the reply is; false when it failed. With
// `answer`, the answer's text is kept there (the timed rounds let the job's thread free it, as the
// shell does once it has sent it). `cpu` gets the processor the reply was written on: the job's.
bool invoke(const shell::AppHandle& app, const std::string& command, const std::string& args,
            std::string* answer, int* cpu = nullptr) {
  auto replied = std::make_shared<std::promise<bool>>();
  auto future = replied->get_future();
  shell::Invocation call{command, args, "main",
                         shell::Reply([replied, answer, cpu](bool ok, std::string json) {
                           if (cpu)
                             *cpu = sched_getcpu();
                           if (answer)
                             *answer = std::move(json);
                           replied->set_value(ok);
                         })};
  if (!app::invoke_handler(app, call))
    return false;
  return future.get();
}

// The index call alone, or (given where to put it) followed by the writing of its JSON answer:
// what any answer costs before the frame's hand-offs between threads.
// The result is handed to `keep`, so that it is destroyed after the clock stops, as the command's
// is destroyed after its answer is written.
using IndexCall = std::function<bool(std::string* json, std::shared_ptr<void>& keep)>;

struct Shape {
  std::string label;
  std::string command;
  std::string args;
  IndexCall index_call;
  bool slow = false; // measured on fewer rounds (kSlowDivisor)
};

struct PoolRun {
  bool ok = false;
  double ms = 0;
  int cpu = -1;
};

// The index call as a job on the pool for blocking work, timed on the job's thread: the thread
// (the one that went idle last) that then runs the command's job, on the same reader. Run on the
// benchmark's own thread instead, the call ran on another processor than the command's job, and
// on this machine one processor can read memory half as fast as another for minutes at a time:
// that, not the command, was the difference between the two.
PoolRun on_blocking_pool(const shell::AppHandle& app, const IndexCall& call, std::string* json) {
  auto done = std::make_shared<std::promise<PoolRun>>();
  auto future = done->get_future();
  const bool queued = app.spawn_blocking([&call, json, done] {
    PoolRun run;
    std::shared_ptr<void> result;
    const auto start = Clock::now();
    try {
      run.ok = call(json, result);
    } catch (...) {
      run.ok = false;
    }
    run.ms = ms_since(start);
    run.cpu = sched_getcpu();
    done->set_value(run);
    result.reset();
  });
  if (!queued)
    return PoolRun{};
  return future.get();
}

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
  return [call](std::string* json, std::shared_ptr<void>& keep) {
    auto r = std::make_shared<decltype(call())>(call());
    keep = r;
    if (!*r) {
      std::fprintf(stderr, "failed: %s\n", app_error_display(r->error()).c_str());
      return false;
    }
    if (!json)
      return true;
    auto text = app::to_json(**r);
    if (!text)
      return false;
    *json = std::move(*text);
    return true;
  };
}

} // namespace

int main(int argc, char** argv) {
  // Each row as it is measured: a run cut short still shows what it measured.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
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
                    timed_call([&lib] { return index::find_duplicates(lib); }), true});

  const int rounds = rounds_from_environment();
  print_handoffs(app, rounds);

  std::printf("| %-32s | %9s | %9s | %9s | %9s | %9s | %9s | %9s | %9s | %8s | %9s | %6s | %-4s "
              "|\n",
              "command", "index p50", "index p95", "+json p50", "+json p95", "cmd p50", "cmd p95",
              "over p50", "over p95", "+p95 ms", "answer KB", "rounds", "ok");
  std::printf("|%s", std::string(34, '-').c_str());
  for (int i = 0; i < 8; ++i)
    std::printf("|%s", std::string(11, '-').c_str());
  std::printf("|%s|%s|%s|%s|\n", std::string(10, '-').c_str(), std::string(11, '-').c_str(),
              std::string(8, '-').c_str(), std::string(6, '-').c_str());
  int misses = 0;
  int measured = 0;
  int same_cpus = 0;
  int all_rounds = 0;
  const char* only = std::getenv("SHAPE");
  for (const Shape& s : shapes) {
    if (only && s.label.find(only) == std::string::npos)
      continue;
    ++measured;
    bool fine = true;
    // Both sides must do the same work: the command answers what its index call gives.
    std::string direct_answer, command_answer;
    for (int i = 0; i < kWarmUp && fine; ++i) {
      fine = on_blocking_pool(app, s.index_call, &direct_answer).ok &&
             invoke(app, s.command, s.args, &command_answer);
    }
    if (fine && direct_answer != command_answer) {
      std::printf("| %-32s | the command's answer differs from its index call's |\n",
                  s.label.c_str());
      ++misses;
      continue;
    }
    const std::size_t bytes = command_answer.size();
    std::string json;
    std::vector<double> direct, written, command, overhead;
    int index_cpu = -1;
    int command_cpu = -1;
    int same_cpu = 0;
    auto run_index = [&] {
      const PoolRun run = on_blocking_pool(app, s.index_call, nullptr);
      fine = fine && run.ok;
      direct.push_back(run.ms);
      index_cpu = run.cpu;
    };
    auto run_command = [&] {
      const auto start = Clock::now();
      fine = fine && invoke(app, s.command, s.args, nullptr, &command_cpu);
      command.push_back(ms_since(start));
    };
    auto run_written = [&] {
      std::string().swap(json); // the last answer goes before the clock starts
      const PoolRun run = on_blocking_pool(app, s.index_call, &json);
      fine = fine && run.ok;
      written.push_back(run.ms);
    };
    const int shape_rounds = s.slow ? std::max(kSlowRoundsLeast, rounds / kSlowDivisor) : rounds;
    for (int i = 0; i < shape_rounds && fine; ++i) {
      if (i % 2 == 0) {
        run_index();
        run_command();
        run_written();
      } else {
        run_written();
        run_command();
        run_index();
      }
      overhead.push_back(command.back() - direct.back());
      same_cpu += index_cpu == command_cpu ? 1 : 0;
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
    std::printf("| %-32s | %9.2f | %9.2f | %9.2f | %9.2f | %9.2f | %9.2f | %9.2f | %9.2f | %8.2f "
                "| %9.1f | %6d | %-4s |\n",
                s.label.c_str(), percentile(direct, 0.5), d95, percentile(written, 0.5),
                percentile(written, 0.95), percentile(command, 0.5), c95, percentile(overhead, 0.5),
                percentile(overhead, 0.95), c95 - d95, static_cast<double>(bytes) / 1024.0,
                shape_rounds, within && page_ok ? "yes" : "NO");
    same_cpus += same_cpu;
    all_rounds += shape_rounds;
  }
  shell.stop();
  runner.join();
  std::printf(
      "\n%d of %d shapes missed the target; in %d of %d rounds the command's job ran on the "
      "processor of the index call (%d processors)\n",
      misses, measured, same_cpus, all_rounds,
      static_cast<int>(std::thread::hardware_concurrency()));
  return 0;
}
