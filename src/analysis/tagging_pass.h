// The tagging pass: every document waiting for categories, once, in id order. Text is embedded
// only when the cache holds no vector for its content hash and model; the library's lock is taken
// around each database step and never while the model runs.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <span>

#include "analysis/analysis_store.h"
#include "analysis/categories.h"
#include "analysis/embedding_model.h"
#include "base/app_error.h"

namespace vemra::analysis {

// (done, total) after each document.
using TaggingProgress = std::function<void(std::uint32_t done, std::uint32_t total)>;

// The number of documents done in this pass. The first error ends it; what was stored stays.
vemra::expected<std::uint32_t, AppError>
tag_pending_files(index::Library& library, Embedder& embedder,
                  std::span<const Prototype> prototypes, const std::atomic<bool>& cancel,
                  const TaggingProgress& progress);

} // namespace vemra::analysis
