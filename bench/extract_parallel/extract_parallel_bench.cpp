// Scans one folder into a new library database and reads every document with the extraction
// pass, as the application's scan run does, with a chosen number of readers. Prints the wall time
// of the scan and of the pass, the outcomes, the CPU time and the process's peak memory.
//
//   extract_parallel_bench <folder> <database> <readers>   (readers 0: the default)
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "extract/extract.h"
#include "index/extraction_pass.h"
#include "index/folders.h"
#include "index/library.h"
#include "index/scanner.h"
#include "platform/linux_file_system.h"

using namespace vemra;

namespace {

// The steady clock doesn't jump when the system time is set, so a long scan can't yield a negative
// or inflated duration.
double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// User plus system time. Whole seconds and microseconds are summed apart, then joined: 3 s 700000
// us user and 1 s 600000 us system give 4 + 1.3 = 5.3.
double cpu_seconds(const rusage& usage) {
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: extract_parallel_bench <folder> <database> <readers>\n");
    return 2;
  }
  const std::string folder = argv[1];
  index::ReadAhead ahead = index::default_read_ahead();
  // Text that isn't a number parses as 0, so it keeps the default count just as 0 or a negative
  // number does.
  if (const long readers = std::strtol(argv[3], nullptr, 10); readers > 0)
    ahead.readers = static_cast<std::size_t>(readers);

  auto library = index::open_library(argv[2]);
  if (!library) {
    std::fprintf(stderr, "%s\n", app_error_display(library.error()).c_str());
    return 1;
  }
  auto id = index::insert_folder(**library, folder, true);
  if (!id) {
    std::fprintf(stderr, "%s\n", app_error_display(id.error()).c_str());
    return 1;
  }

  // Both the scan and the pass take this flag; it stays false here, so each runs to its end.
  std::atomic<bool> cancel{false};
  const auto start = std::chrono::steady_clock::now();
  auto stats = index::scan_folder(**library, *id, cancel, platform::linux_file_system());
  const double scan_seconds = seconds_since(start);
  if (!stats) {
    std::fprintf(stderr, "%s\n", app_error_display(stats.error()).c_str());
    return 1;
  }
  // A second start point keeps the scan out of the pass's time.
  const auto pass_start = std::chrono::steady_clock::now();
  auto read = index::extract_pending_quiet(**library, extract::kApplicationLimits, cancel,
                                           extract::extract_file, ahead);
  const double pass_seconds = seconds_since(pass_start);
  if (!read) {
    std::fprintf(stderr, "%s\n", app_error_display(read.error()).c_str());
    return 1;
  }

  std::string outcomes;
  {
    // The block destroys the statement first, then what lock() returned, before usage is read.
    auto conn = (*library)->lock();
    // A file whose extract is NULL counts as queued, so two such files give "queued=2 ".
    auto stmt = conn->prepare(
        "SELECT coalesce(extract, 'queued'), count(*) FROM files GROUP BY 1 ORDER BY 1");
    // A failed prepare or step ends the loop like the last row does, and the report still prints.
    while (stmt && stmt->step().value_or(false))
      outcomes += stmt->column_text(0) + "=" + stmt->column_text(1) + " ";
  }
  // Covers the whole process with all its threads, so CPU seconds can exceed the wall time when
  // several readers work at once.
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  // Linux gives ru_maxrss in kilobytes: 204800 prints as 200.0. The reader count is the one used,
  // so argument 0 shows the default.
  std::printf("readers %zu files %u read %u scan_seconds %.3f pass_seconds %.3f cpu_seconds %.2f "
              "peak_rss_mb %.1f outcomes %s\n",
              ahead.readers, stats->added, *read, scan_seconds, pass_seconds, cpu_seconds(usage),
              static_cast<double>(usage.ru_maxrss) / 1024.0, outcomes.c_str());
  return 0;
}
