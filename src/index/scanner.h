// The folder scanner: keeps the `files` table in step with one library folder on disk. It walks
// the folder, keeps every document of a known kind, hashes new and changed files, writes the
// differences in batches, marks rows whose files were not seen Missing, and marks a folder whose
// root cannot be listed Unavailable. Writing a file's row queues it for the extraction pass.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "base/app_error.h"
#include "base/expected.h"
#include "index/library.h"
#include "platform/file_system.h"

namespace vemra::index {

// Changes written per transaction while the walk goes on.
inline constexpr std::size_t kScanBatchSize = 200;

// What one folder scan did. Unchanged files count nowhere, also when only their state changed.
struct ScanStats {
  std::uint32_t added = 0;   // files written that had no stored row
  std::uint32_t changed = 0; // files written that had one (changed, or stored without a hash)
  std::uint32_t missing = 0; // stored rows newly marked Missing
  // Walk errors, entries whose metadata cannot be read, names that cannot be stored as text,
  // and files that cannot be opened or read while hashing.
  std::uint32_t failed = 0;

  friend bool operator==(const ScanStats&, const ScanStats&) = default;
};

// Scans the library folder `folder_id` through the file-system services `fs`. The connection
// lock is taken only for each database step. `cancel` is read before each walk entry and never
// written: once set, what is pending is written and the scan returns with missing 0. An id not
// in the library gives the Database error "Query returned no rows"; a root that cannot be listed
// marks the folder's files Unavailable and gives four zeros.
vemra::expected<ScanStats, AppError> scan_folder(Library& library, std::int64_t folder_id,
                                                 const std::atomic<bool>& cancel,
                                                 const platform::FileSystem& fs);

// Scans every library folder in path order; stops at the cancel flag (returning what it has) or
// at the first failure (returning that failure alone).
vemra::expected<std::vector<std::pair<std::int64_t, ScanStats>>, AppError>
scan_all(Library& library, const std::atomic<bool>& cancel, const platform::FileSystem& fs);

// Whether a file name is left out of the library: office lock files ("~$…", ".~lock.…") and
// temporary files ("….tmp", any letter case).
bool is_ignored_name(std::string_view name);

} // namespace vemra::index
