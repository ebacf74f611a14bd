// Scans one folder into a library database and reports the wall time, throughput and the
// process's peak memory, and apart from them the time to open the library (paid once per process
// by the application, not per rescan). Run twice on the same database for a first scan and a
// rescan.
//
//   scan_bench <folder> <database>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>

#include "index/folders.h"
#include "index/library.h"
#include "index/scanner.h"
#include "platform/linux_file_system.h"

using namespace vemra;

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: scan_bench <folder> <database>\n");
    return 2;
  }
  std::string folder = argv[1];
  auto opening = std::chrono::steady_clock::now();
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
  auto start = std::chrono::steady_clock::now();
  double open_seconds = std::chrono::duration<double>(start - opening).count();
  auto stats = index::scan_folder(**library, id, cancel, platform::linux_file_system());
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!stats) {
    std::fprintf(stderr, "%s\n", app_error_display(stats.error()).c_str());
    return 1;
  }

  // What the library holds afterwards, for the rates.
  long long files = 0, bytes = 0;
  {
    auto conn = (*library)->lock();
    auto stmt = conn->prepare("SELECT COUNT(*), COALESCE(SUM(size), 0) FROM files");
    if (stmt && stmt->step().value_or(false)) {
      files = stmt->column_int64(0);
      bytes = stmt->column_int64(1);
    }
  }
  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  std::printf("added %u changed %u missing %u failed %u\n"
              "files %lld bytes %lld seconds %.3f files_per_second %.0f mb_per_second %.1f "
              "peak_rss_mb %.1f open_seconds %.3f\n",
              stats->added, stats->changed, stats->missing, stats->failed, files, bytes, seconds,
              files / seconds, bytes / 1e6 / seconds, usage.ru_maxrss / 1024.0, open_seconds);
  return 0;
}
