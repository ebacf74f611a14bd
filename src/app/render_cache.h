// The render cache: the last three rendered documents of the process, so that the information
// request, the page, every slide or sheet shown and every change of search terms reuse one
// render. Each entry also keeps the last page written from its document, so that asking again
// for the same page (a reload, the viewer window beside the overlay) only sends it. A failed
// render is never kept: the requests that waited for it share its failure, and the next request
// renders again (a render that ran out of time under load may well succeed then).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "render/model/document.h"
#include "render/render_error.h"

namespace vemra::app {

// What tells a file's versions apart: its last-write time at full resolution (nanoseconds since
// 1970) and its size.
struct FileStamp {
  std::uint64_t modified = 0;
  std::uint64_t size = 0;
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// What a written page depends on besides its document: the search terms as the query gave them,
// and the slide or sheet shown (0 for a flow, which shows every page).
struct PageKey {
  std::vector<std::string> terms;
  std::size_t unit = 0;
  friend bool operator==(const PageKey&, const PageKey&) = default;
};

class RenderCache {
public:
  static constexpr std::size_t kEntries = 3;
  // The largest page an entry keeps. Every text page fits (4 MiB of text and 100,000 lines make
  // at most about 12 MiB of markup); pages of many large pictures are written anew each time
  // rather than held three times over beside their documents.
  static constexpr std::size_t kMaxKeptPageBytes = 16u << 20;

  // The document of the entry with this path and stamp, or null. Leaves the order alone.
  std::shared_ptr<const render::Document> lookup(const std::filesystem::path& path,
                                                 FileStamp stamp);
  // Replaces every entry of the path, puts the new one first, keeps the first three.
  void insert(const std::filesystem::path& path, FileStamp stamp,
              std::shared_ptr<const render::Document> document);

  // The page last written from this document for this key, or null. Leaves the order alone.
  std::shared_ptr<const std::string> page(const std::shared_ptr<const render::Document>& document,
                                          const PageKey& key);
  // Keeps the page with the entry that holds this document, in place of its earlier page; does
  // nothing when the entry has gone meanwhile or the page is larger than kMaxKeptPageBytes.
  void keep_page(const std::shared_ptr<const render::Document>& document, PageKey key,
                 std::shared_ptr<const std::string> page);

  // The paths held, most recent first.
  std::vector<std::filesystem::path> paths();

  // One render of a path at a time: the information and the page of a document are asked for
  // together, and the later request waits here for the earlier one's outcome instead of
  // rendering the file a second time. When the render it waited for, of the same stamp, failed,
  // its error is given and the request answers with it; otherwise the request holds the path's
  // turn (its document, if any, is then in the cache) and ends it with one end_render.
  std::optional<render::RenderError> begin_render(const std::filesystem::path& path,
                                                  FileStamp stamp);
  // Ends the turn; `failure` is the render's error, given to the requests waiting for it now and
  // to no later one.
  void end_render(const std::filesystem::path& path, const render::RenderError* failure);
  // The requests waiting in begin_render for this path now.
  std::size_t waiting_for(const std::filesystem::path& path);

private:
  struct Entry {
    std::filesystem::path path;
    FileStamp stamp;
    std::shared_ptr<const render::Document> document;
    PageKey page_key;
    std::shared_ptr<const std::string> page; // null until a page is kept
  };
  // What one render left for the requests that wait for it.
  struct Outcome {
    FileStamp stamp;
    bool ended = false;
    std::optional<render::RenderError> failure;
  };
  struct Rendering {
    std::filesystem::path path;
    std::shared_ptr<Outcome> outcome;
  };

  std::mutex mutex_; // held only to search or change the lists
  std::list<Entry> entries_;
  std::vector<Rendering> rendering_; // the paths a request is rendering now
  std::condition_variable render_ended_;
  std::vector<std::filesystem::path> waiting_; // one entry per waiting request
};

// The one cache of the process.
RenderCache& preview_cache();

} // namespace vemra::app
