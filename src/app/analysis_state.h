// AnalysisState: what the automatic categories share between the managed state, their commands
// and the analysis worker: where the model files live, the worker's last report, and the flag that
// keeps the worker single.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace vemra::app {

// The phase words of the worker's report.
namespace phase {
inline constexpr std::string_view kOff = "off"; // the initial value only
inline constexpr std::string_view kDownloading = "downloading";
inline constexpr std::string_view kLoading = "loading";
inline constexpr std::string_view kTagging = "tagging";
inline constexpr std::string_view kIdle = "idle";
inline constexpr std::string_view kFailed = "failed";
} // namespace phase

// The worker's last stored report. `phase` is one of the static words above.
struct AnalysisReport {
  std::string_view phase = phase::kOff;
  std::uint64_t done = 0;
  std::uint64_t total = 0;
  std::optional<std::string> message;

  friend bool operator==(const AnalysisReport&, const AnalysisReport&) = default;
};

class AnalysisState {
public:
  // The model folder is the data folder joined with "models" and "minilm". Touches no file.
  explicit AnalysisState(const std::filesystem::path& data_dir)
      : model_dir(data_dir / "models" / "minilm") {}
  AnalysisState(const AnalysisState&) = delete;
  AnalysisState& operator=(const AnalysisState&) = delete;

  const std::filesystem::path model_dir;

  // A copy of the last report, taken under the status lock.
  AnalysisReport status() const {
    std::lock_guard lock(status_mutex_);
    return status_;
  }
  // Replaces the whole report (an earlier message is dropped).
  void store_status(AnalysisReport report) {
    std::lock_guard lock(status_mutex_);
    status_ = std::move(report);
  }

  // Set while a worker thread exists: one swap claims it, one store releases it.
  std::atomic<bool> running{false};

private:
  // Held only to copy or replace the report: never with the library's lock, never around I/O.
  mutable std::mutex status_mutex_;
  AnalysisReport status_;
};

} // namespace vemra::app
