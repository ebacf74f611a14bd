// The background work of the library: what scan runs, folder watchers and the folder monitor take
// from the system (files, the document readers, threads), and `start_services`, the start-up step
// that watches every folder, scans the whole library and starts the folder monitor.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "base/expected.h"
#include "extract/extraction.h"
#include "index/extraction_pass.h"
#include "platform/dir_watcher.h"
#include "platform/file_system.h"
#include "shell/shell.h"

namespace vemra::app {

class AppState;

// Stack of the scan, debounce and monitor threads: the application's usual thread size. The
// readers run on threads of their own, so none of these goes deep.
inline constexpr std::size_t kWorkerThreadStack = 2 * 1024 * 1024;

// The limits of every extraction pass of a scan run or a rescan: 200 MiB, 2,000,000 characters,
// 30 seconds.
inline constexpr extract::ExtractLimits kScanExtractLimits = extract::kApplicationLimits;

// Starts `body` on a new detached thread, or says why the system refused.
using ThreadStarter = std::function<vemra::expected<void, std::string>(std::function<void()> body)>;

// Starts a recursive watch of a folder (platform::watch_tree).
using TreeWatcher =
    std::function<vemra::expected<std::unique_ptr<platform::DirWatcher>, std::string>(
        const std::string& root, platform::WatchHandler handler)>;

// What the background work uses of the system. Copies share the file system, which lives as long
// as the longest of them.
struct BackgroundServices {
  std::shared_ptr<const platform::FileSystem> fs;
  index::ExtractFn extract;
  ThreadStarter start_thread;
  TreeWatcher watch;
};

// Runs `step` and tells whether it ended without throwing. Every thread body of the background
// work goes through it: an exception leaving a detached thread would end the whole process.
template <class Step> bool run_guarded(Step&& step) noexcept {
  try {
    step();
    return true;
  } catch (...) {
    return false;
  }
}

// The real ones: the Linux file system, the document readers, threads of kWorkerThreadStack and
// the inotify watcher.
const BackgroundServices& system_services();

// A watcher for every library folder (in path order; nothing when the listing fails), one scan
// run of all folders, and the folder monitor on a thread of its own. Start-up calls it after
// building the state and before handing it to the shell.
void start_services(AppState& state, const shell::AppHandle& app,
                    const BackgroundServices& services = system_services());

} // namespace vemra::app
