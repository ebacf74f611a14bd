/*
 * Takes the queue of waiting documents once and handles them one after another: text is read and
 * prepared, a vector comes from the cache or the model, and its category scores are stored before
 * progress is reported. A failing step ends the loop with its error, while a document without
 * usable text goes on with an empty list.
 */
#include "analysis/tagging_pass.h"

#include "index/extraction_pass.h"

namespace vemra::analysis {

namespace {

// The categories of one waiting document: none without usable text.
vemra::expected<std::vector<CategoryScore>, AppError>
categories_of(index::Library& library, Embedder& embedder, std::span<const Prototype> prototypes,
              const PendingFile& file) {
  if (!file.has_text)
    return std::vector<CategoryScore>{};
  auto text = index::document_text(library, file.id);
  if (!text)
    return vemra::unexpected(std::move(text).error());
  if (!*text)
    return std::vector<CategoryScore>{};
  std::optional<std::string> prepared = text_for_model(**text);
  if (!prepared)
    return std::vector<CategoryScore>{};
  // The model id is part of the cache key, so a vector made by one model is not taken for
  // another's.
  const std::string model = embedder.model_id();
  std::optional<std::vector<float>> vector;
  if (file.hash) {
    auto cached = cached_embedding(library, *file.hash, model);
    if (!cached)
      return vemra::unexpected(std::move(cached).error());
    vector = std::move(*cached);
  }
  // A document without a hash bypasses the cache on both sides and is embedded on each pass.
  if (!vector) {
    auto embedded = embedder.embed(*prepared);
    if (!embedded)
      return vemra::unexpected(AppError::analysis(embedded.error()));
    vector = std::move(*embedded);
    if (file.hash) {
      if (auto cached = cache_embedding(library, *file.hash, model, *vector); !cached)
        return vemra::unexpected(std::move(cached).error());
    }
  }
  return score_categories(*vector, prototypes);
}

} // namespace

vemra::expected<std::uint32_t, AppError>
tag_pending_files(index::Library& library, Embedder& embedder,
                  std::span<const Prototype> prototypes, const std::atomic<bool>& cancel,
                  const TaggingProgress& progress) {
  auto queue = autotag_queue(library);
  if (!queue)
    return vemra::unexpected(std::move(queue).error());
  const auto total = static_cast<std::uint32_t>(queue->size());
  std::uint32_t done = 0;
  for (const PendingFile& file : *queue) {
    // The flag is read only between documents; a cancelled pass returns its count so far as a
    // success.
    if (cancel.load())
      break;
    auto categories = categories_of(library, embedder, prototypes, file);
    if (!categories)
      return vemra::unexpected(std::move(categories).error());
    if (auto stored = store_auto_tags(library, file.id, *categories); !stored)
      return vemra::unexpected(std::move(stored).error());
    ++done;
    progress(done, total);
  }
  return done;
}

} // namespace vemra::analysis
