// The watch benchmark, on a folder of documents that the library already holds: the first scan
// (scan and reading), quiet rescans of the unchanged folder (process CPU time and wall time), and
// then, with the folder watched as the application watches it, 20 new documents written into
// sub-folders spread across the tree: the time from the write until a search finds the
// document's word, and until its rescan has finished ("library-changed").
//
//   watch_bench <folder> <work folder>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/app_state.h"
#include "app/folder_watchers.h"
#include "app/services.h"
#include "index/folders.h"
#include "index/library.h"
#include "index/scanner.h"
#include "index/search.h"
#include "shell/core.h"

namespace {

using namespace vemra;
using Clock = std::chrono::steady_clock;

// Counts the "library-changed" events that reach the windows.
class Reloads final : public shell::WindowSystem {
public:
  // The core is created with a reference to this object, so this can be set only afterwards; until
  // then a wake finds it empty and does nothing.
  std::weak_ptr<shell::Core> core;
  // No event loop runs here, so the core's queue is run at once on whichever thread asks for the
  // wake. The locked pointer keeps the core alive during the call.
  void wake_main_loop() override {
    if (auto c = core.lock())
      c->run_main_queue();
  }
  // Count and time change under one hold of the lock, so last() cannot pair a new count with an
  // older time.
  void deliver_event(std::string_view event, const std::string&) override {
    if (event != "library-changed")
      return;
    std::lock_guard lock(mutex_);
    ++count_;
    at_ = Clock::now();
  }
  vemra::expected<void, std::string> open_window(const shell::WindowSpec&) override { return {}; }
  void destroy_window(const std::string&) override {}
  void close_window(const std::string&) override {}
  void show_window(const std::string&) override {}
  void focus_window(const std::string&) override {}
  void set_window_title(const std::string&, const std::string&) override {}

  // If two events arrive between two calls, the count has risen by two and the time is that of the
  // later one.
  std::pair<std::size_t, Clock::time_point> last() {
    std::lock_guard lock(mutex_);
    return {count_, at_};
  }

private:
  std::mutex mutex_;
  std::size_t count_ = 0;
  // Holds the clock's epoch until the first event, so it means something only once count_ is above
  // 0.
  Clock::time_point at_;
};

// User plus system time of all the process's threads, so work done on background threads is
// included.
double process_cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double ms_between(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

// Takes a copy, so the caller's samples keep their order. With an even number it returns the upper
// of the two middle values: for 20 samples v[10], the 11th smallest.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

double p95(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  if (v.empty())
    return 0;
  // The +99 rounds the division up: 20 samples give 1999 / 100 = 19, so index 18, and just the
  // slowest one lies above it.
  const std::size_t rank = (v.size() * 95 + 99) / 100; // nearest rank
  return v[std::max<std::size_t>(rank, 1) - 1];
}

// A word the tree's documents never hold.
std::string unique_word(int i) {
  // Writes i + 26 in base 26, lowest digit first. Starting at 26 gives the 20 words two letters
  // each after the prefix, so none is the beginning of another: 0 gives "zqxab", 19 gives "zqxtb".
  std::string word = "zqx";
  for (int n = i + 26;; n /= 26) {
    word += char('a' + n % 26);
    if (n < 26)
      break;
  }
  return word;
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: watch_bench <folder> <work folder>\n");
    return 2;
  }
  const std::string tree = argv[1];
  const std::filesystem::path work = argv[2];

  // Declared before the core, which keeps using it by reference, so that it is destroyed after
  // main's hold on the core is gone.
  Reloads reloads;
  auto core = shell::Core::create(shell::Context{}, shell::Hooks{}, reloads);
  reloads.core = core;
  shell::AppHandle app = core->handle();

  auto library = index::open_library(work / "vemra.db");
  if (!library) {
    std::fprintf(stderr, "%s\n", app_error_display(library.error()).c_str());
    return 1;
  }
  auto state = std::make_shared<app::AppState>(std::move(*library), work);
  app.manage(state);
  auto id = index::insert_folder(*state->db, tree, true);
  if (!id) {
    std::fprintf(stderr, "%s\n", app_error_display(id.error()).c_str());
    return 1;
  }
  const app::BackgroundServices& services = app::system_services();
  const std::atomic<bool> stop{false};

  // The first scan, as a scan run does it on its thread: scan, then read what it queued.
  double cpu = process_cpu_seconds();
  Clock::time_point start = Clock::now();
  auto scanned = index::scan_folder(*state->db, *id, stop, *services.fs);
  // The clocks are not restarted before the reading, so first_cpu and first_ms below contain the
  // scan's share too.
  const double first_scan_cpu = process_cpu_seconds() - cpu;
  const double first_scan_ms = ms_between(start, Clock::now());
  auto read =
      index::extract_pending_quiet(*state->db, app::kScanExtractLimits, stop, services.extract);
  const double first_cpu = process_cpu_seconds() - cpu;
  const double first_ms = ms_between(start, Clock::now());
  if (!scanned || !read) {
    std::fprintf(stderr, "the first scan failed\n");
    return 1;
  }
  std::printf("first scan: %u files added, %u read\n", scanned->added, *read);
  std::printf("first scan (scan alone): %.0f ms wall, %.3f s CPU\n", first_scan_ms, first_scan_cpu);
  std::printf("first scan (scan and read): %.0f ms wall, %.3f s CPU\n", first_ms, first_cpu);

  // Quiet rescans of the unchanged folder, exactly as a watcher runs one.
  app::WatchContext context{*id, app, state->analysis, state->db, state->cancel, services};
  std::vector<double> rescan_cpu, rescan_ms;
  for (int round = 0; round < 5; ++round) {
    cpu = process_cpu_seconds();
    start = Clock::now();
    app::rescan_folder(context);
    rescan_cpu.push_back(process_cpu_seconds() - cpu);
    rescan_ms.push_back(ms_between(start, Clock::now()));
  }
  // The shares are of CPU time, not wall time: a median of 0.01 s against a first run of 2 s
  // prints as 0.50 %.
  std::printf("quiet rescan, unchanged: median %.1f ms wall, %.4f s CPU (%.2f %% of the first "
              "scan and read, %.2f %% of the scan alone)\n",
              median(rescan_ms), median(rescan_cpu), 100 * median(rescan_cpu) / first_cpu,
              100 * median(rescan_cpu) / first_scan_cpu);

  // Changes in a watched folder.
  app::watch_folder(*state, app, *id, services);
  if (!app::has_watcher(*state, *id)) {
    std::fprintf(stderr, "the folder could not be watched\n");
    return 1;
  }
  std::vector<std::string> folders;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(tree)) {
    if (entry.is_directory())
      folders.push_back(entry.path().string());
  }
  // Directory iteration has no fixed order; sorting makes the same tree give the same choice of
  // folders on each run.
  std::sort(folders.begin(), folders.end());
  std::vector<double> found_ms, rescanned_ms;
  for (int i = 0; i < 20; ++i) {
    const std::string word = unique_word(i);
    // Steps of 37 wrap around the list: with 100 folders the picks are 0, 37, 74, 11 and so on. As
    // 37 is prime, the folders differ when there are at least 20 and their number is not a
    // multiple of 37.
    const std::string folder = folders[(static_cast<std::size_t>(i) * 37) % folders.size()];
    // Read before the write, so that even an event arriving at once counts as new.
    const std::size_t reloads_before = reloads.last().first;
    {
      // The block closes the file, which flushes it, before the clock is read: the times start
      // from a complete document.
      std::ofstream out(folder + "/bench-" + word + ".txt");
      out << "A note written while the folder is watched: " << word << "\n";
    }
    const Clock::time_point written = Clock::now();
    index::Query query;
    query.text = word;
    std::optional<Clock::time_point> found, rescanned;
    while ((!found || !rescanned) && Clock::now() - written < std::chrono::seconds(60)) {
      if (!found) {
        auto hits = index::search_documents(*state->db, query, 10);
        // A failed search counts as not found yet and is tried again at the next poll.
        if (hits && !hits->empty())
          found = Clock::now();
      }
      if (!rescanned) {
        auto [count, at] = reloads.last();
        // Takes the event's own time, not the poll's, so the 5 ms sleep adds nothing here, while
        // it can add to `found`.
        if (count > reloads_before)
          rescanned = at;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!found || !rescanned) {
      std::fprintf(stderr, "change %d was not seen within 60 s\n", i);
      return 1;
    }
    found_ms.push_back(ms_between(written, *found));
    rescanned_ms.push_back(ms_between(written, *rescanned));
    // An event of this change that came after the next count was read would pass for the next
    // change's rescan; the pause gives it time to arrive first.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  std::printf("write to searchable (20 changes): median %.0f ms, p95 %.0f ms\n", median(found_ms),
              p95(found_ms));
  std::printf("write to rescan finished (20 changes): median %.0f ms, p95 %.0f ms\n",
              median(rescanned_ms), p95(rescanned_ms));

  // The watcher was started with this core's handle, so it is removed before the core shuts down.
  app::remove_watcher(*state, *id);
  core->shutdown();
  return 0;
}
