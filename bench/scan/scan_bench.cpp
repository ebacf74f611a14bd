// Scans one folder into a library database and reports the scan's counts, the time of
// scan_folder alone and the process's peak memory, and apart from them the times to open the
// library and to close it (paid once per process by the application, not per rescan), and the
// whole time from opening to closed. Run twice on the same database for a first scan and a rescan.
//
//   scan_bench <folder> <database>
//   scan_bench --count <database>      what the library holds: files and bytes (not timed)
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "index/folders.h"
#include "index/library.h"
#include "index/scanner.h"
#include "platform/linux_file_system.h"

using namespace vemra;

namespace {

using Clock = std::chrono::steady_clock;

double seconds_between(Clock::time_point begin, Clock::time_point end) {
  return std::chrono::duration<double>(end - begin).count();
}

int count(const char* database) {
  auto library = index::open_library(database);
  if (!library) {
    std::fprintf(stderr, "%s\n", app_error_display(library.error()).c_str());
    return 1;
  }
  auto conn = (*library)->lock();
  auto stmt = conn->prepare("SELECT COUNT(*), COALESCE(SUM(size), 0) FROM files");
  if (!stmt || !stmt->step().value_or(false)) {
    std::fprintf(stderr, "the library cannot be counted\n");
    return 1;
  }
  std::printf("files %lld bytes %lld\n", static_cast<long long>(stmt->column_int64(0)),
              static_cast<long long>(stmt->column_int64(1)));
  return 0;
}

} // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--count") == 0)
    return count(argv[2]);
  if (argc != 3) {
    std::fprintf(stderr, "usage: scan_bench <folder> <database> | scan_bench --count <database>\n");
    return 2;
  }
  std::string folder = argv[1];
  auto opening = Clock::now();
  auto library = index::open_library(argv[2]);
  if (!library) {
    std::fprintf(stderr, "%s\n", app_error_display(library.error()).c_str());
    return 1;
  }
  // A rescan finds the folder already in the library, as the application's rescans do; only the
  // first run adds it.
  auto folders = index::all_folders(**library);
  if (!folders) {
    std::fprintf(stderr, "%s\n", app_error_display(folders.error()).c_str());
    return 1;
  }
  std::int64_t id = 0;
  for (const index::Folder& f : *folders)
    if (f.path == folder)
      id = f.id;
  if (id == 0) {
    auto added = index::insert_folder(**library, folder, true);
    if (!added) {
      std::fprintf(stderr, "%s\n", app_error_display(added.error()).c_str());
      return 1;
    }
    id = *added;
  }

  std::atomic<bool> cancel{false};
  auto start = Clock::now();
  auto stats = index::scan_folder(**library, id, cancel, platform::linux_file_system());
  auto scanned = Clock::now();
  if (!stats) {
    std::fprintf(stderr, "%s\n", app_error_display(stats.error()).c_str());
    return 1;
  }
  library->reset();
  auto closed = Clock::now();

  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  std::printf("added %u changed %u missing %u failed %u\n"
              "seconds %.4f peak_rss_mb %.1f open_seconds %.4f close_seconds %.4f "
              "library_seconds %.4f\n",
              stats->added, stats->changed, stats->missing, stats->failed,
              seconds_between(start, scanned), usage.ru_maxrss / 1024.0,
              seconds_between(opening, start), seconds_between(scanned, closed),
              seconds_between(opening, closed));
  return 0;
}
