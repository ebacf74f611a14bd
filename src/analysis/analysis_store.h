// The database side of the automatic categories: the documents waiting for categories, the
// embedding cache keyed by content hash and model, each document's category rows, their totals,
// the reset for a fresh run, and the settings table that holds the feature's switch. Each
// operation holds the library's lock for its own statements only (one statement or one
// transaction).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "analysis/categories.h"
#include "index/library.h"
#include "index/sqlite.h"

namespace vemra::analysis {

using index::DbResult;

struct PendingFile {
  std::int64_t id = 0;
  std::optional<std::string> hash;
  bool has_text = false; // its extraction status is "ok"

  friend bool operator==(const PendingFile&, const PendingFile&) = default;
};

// The settings key of the feature's switch, and its two values.
inline constexpr std::string_view kAnalysisSetting = "analysis";
inline constexpr std::string_view kSettingOn = "on";
inline constexpr std::string_view kSettingOff = "off";

DbResult<std::vector<PendingFile>> autotag_queue(index::Library& library);
DbResult<std::uint32_t> autotag_pending(index::Library& library);
DbResult<std::optional<std::vector<float>>>
cached_embedding(index::Library& library, std::string_view hash, std::string_view model);
DbResult<void> cache_embedding(index::Library& library, std::string_view hash,
                               std::string_view model, std::span<const float> vector);
DbResult<void> store_auto_tags(index::Library& library, std::int64_t file_id,
                               std::span<const CategoryScore> scores);
DbResult<std::vector<std::pair<std::string, float>>> file_auto_tags(index::Library& library,
                                                                    std::int64_t file_id);
DbResult<std::vector<std::pair<std::string, std::uint32_t>>>
category_totals(index::Library& library);
DbResult<void> reset_auto_tags(index::Library& library);
DbResult<std::optional<std::string>> get_setting(index::Library& library, std::string_view key);
DbResult<void> set_setting(index::Library& library, std::string_view key, std::string_view value);

// The blob layout of the cache: each element as 4 little-endian bytes of an IEEE 754 single; a
// tail shorter than 4 bytes is ignored when reading.
std::vector<std::uint8_t> encode_vector(std::span<const float> vector);
std::vector<float> decode_vector(std::span<const std::uint8_t> blob);

} // namespace vemra::analysis
