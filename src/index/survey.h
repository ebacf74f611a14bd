// The folder survey: what a candidate folder holds before the user adds it — how many documents
// of a known kind, how many of them are online-only cloud files and how many bytes those would
// take when fetched. It reads only listings and metadata, never the library database.
#pragma once

#include <cstdint>
#include <string>

#include "platform/file_system.h"

namespace vemra::index {

// How many walk entries the application's surveys look at.
inline constexpr std::uint32_t kSurveyEntryLimit = 20000;

struct Survey {
  std::uint32_t documents = 0;         // files of a known kind that are not ignored
  std::uint32_t online_only = 0;       // those of them that are online-only placeholders
  std::uint64_t online_only_bytes = 0; // the sizes of those placeholders added up
  bool capped = false;     // the walk stopped at the entry limit: the counts are lower bounds
  bool unreadable = false; // the folder itself cannot be listed; every count is 0

  friend bool operator==(const Survey&, const Survey&) = default;
};

// Walks `path` through `fs`, looking at no more than `limit` entries (the folder itself and
// directories count as entries, walk errors do not). Never fails: every problem is folded into
// the result.
Survey survey_folder(const std::string& path, std::uint32_t limit, const platform::FileSystem& fs);

} // namespace vemra::index
