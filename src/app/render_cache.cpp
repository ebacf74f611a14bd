/*
 * Keeps a short list of rendered documents, newest insertion first, and lets one request at a time
 * render a given path. A successful render has to call insert before end_render, because
 * end_render wakes the waiters and they expect to find the document here. One mutex guards the
 * entries, the running renders and the waiting list, and is released while a request sleeps.
 */
#include "app/render_cache.h"

#include <algorithm>

namespace vemra::app {

std::shared_ptr<const render::Document> RenderCache::lookup(const std::filesystem::path& path,
                                                            FileStamp stamp) {
  std::lock_guard lock(mutex_);
  for (const Entry& entry : entries_) {
    // Paths compare component by component.
    if (entry.path == path && entry.stamp == stamp)
      return entry.document;
  }
  return nullptr;
}

void RenderCache::insert(const std::filesystem::path& path, FileStamp stamp,
                         std::shared_ptr<const render::Document> document) {
  std::lock_guard lock(mutex_);
  // Matching on the path alone also drops older stamps, so a path has at most one entry. With A, B
  // and C inserted in that order, inserting D drops A, even if A was just looked up.
  entries_.remove_if([&](const Entry& entry) { return entry.path == path; });
  entries_.push_front(Entry{path, stamp, std::move(document), {}, nullptr});
  while (entries_.size() > kEntries)
    entries_.pop_back();
}

std::shared_ptr<const std::string>
RenderCache::page(const std::shared_ptr<const render::Document>& document, const PageKey& key) {
  std::lock_guard lock(mutex_);
  for (const Entry& entry : entries_) {
    // Documents match by pointer, so a page kept for an earlier render of the same file is not
    // found.
    if (entry.document == document)
      return entry.page && entry.page_key == key ? entry.page : nullptr;
  }
  return nullptr;
}

void RenderCache::keep_page(const std::shared_ptr<const render::Document>& document, PageKey key,
                            std::shared_ptr<const std::string> page) {
  if (!page || page->size() > kMaxKeptPageBytes)
    return;
  std::lock_guard lock(mutex_);
  for (Entry& entry : entries_) {
    if (entry.document == document) {
      entry.page_key = std::move(key);
      // The page it replaces is released with `page`, after the lock.
      entry.page.swap(page);
      return;
    }
  }
}

std::vector<std::filesystem::path> RenderCache::paths() {
  std::lock_guard lock(mutex_);
  std::vector<std::filesystem::path> out;
  for (const Entry& entry : entries_)
    out.push_back(entry.path);
  return out;
}

std::optional<render::RenderError> RenderCache::begin_render(const std::filesystem::path& path,
                                                             FileStamp stamp) {
  std::unique_lock lock(mutex_);
  for (;;) {
    auto busy = std::find_if(rendering_.begin(), rendering_.end(),
                             [&](const Rendering& r) { return r.path == path; });
    if (busy == rendering_.end())
      break;
    // A render ends in its time limit, so a wait here is bounded by it.
    const std::shared_ptr<Outcome> outcome = busy->outcome;
    // The wait releases the mutex, and end_render erases the Rendering, so `busy` may dangle
    // afterwards; the shared outcome stays valid.
    waiting_.push_back(path);
    render_ended_.wait(lock, [&] { return outcome->ended; });
    // Removes one occurrence only, as other requests may be waiting for the same path.
    waiting_.erase(std::find(waiting_.begin(), waiting_.end(), path));
    if (outcome->failure && outcome->stamp == stamp)
      return outcome->failure;
    // It succeeded (its document is in the cache), or rendered another version of the file: take
    // the turn, unless another waiter took it first.
  }
  // The mutex has been held since the search found no render of this path, so two requests cannot
  // both take the turn.
  rendering_.push_back(
      Rendering{path, std::make_shared<Outcome>(Outcome{stamp, false, std::nullopt})});
  return std::nullopt;
}

void RenderCache::end_render(const std::filesystem::path& path,
                             const render::RenderError* failure) {
  {
    std::lock_guard lock(mutex_);
    auto turn = std::find_if(rendering_.begin(), rendering_.end(),
                             [&](const Rendering& r) { return r.path == path; });
    if (turn != rendering_.end()) {
      turn->outcome->ended = true;
      if (failure)
        turn->outcome->failure = *failure;
      rendering_.erase(turn);
    }
  }
  // All paths share this condition variable, so waking a single waiter could pick one for another
  // path and leave the right one asleep.
  render_ended_.notify_all();
}

std::size_t RenderCache::waiting_for(const std::filesystem::path& path) {
  std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(std::count(waiting_.begin(), waiting_.end(), path));
}

RenderCache& preview_cache() {
  static RenderCache cache;
  return cache;
}

} // namespace vemra::app
