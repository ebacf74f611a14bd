#include "index/scanner.h"
#include "base/ascii.h"

#include <future>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "index/folders.h"
#include "index/hash.h"
#include "index/kinds.h"
#include "index/scan_batch.h"
#include "index/walk_ahead.h"
#include "platform/path_rules.h"

namespace vemra::index {
namespace {

bool ends_with_ascii_nocase(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size())
    return false;
  text.remove_prefix(text.size() - suffix.size());
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    if (ascii_lower(text[i]) != suffix[i])
      return false;
  }
  return true;
}

// The paths named by walk errors. A stored row at or below one of them is not marked Missing:
// its folder could not be read, so its absence proves nothing.
class FailedPaths {
public:
  void add(std::string_view path) { components_.push_back(platform::path_components(path)); }
  bool shields(std::string_view path) const {
    if (components_.empty())
      return false;
    std::vector<std::string> parts = platform::path_components(path);
    for (const auto& failed : components_)
      if (platform::components_start_with(parts, failed))
        return true;
    return false;
  }

private:
  std::vector<std::vector<std::string>> components_;
};

// The last component of a walk entry's path, as WalkEntry::name() gives it.
std::string_view name_of(std::string_view path) {
  std::size_t slash = path.find_last_of('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// One run of scan_folder: the stored rows, what the walk has met so far, and the pending batch.
class FolderScan {
public:
  FolderScan(Library& library, const Folder& folder, ExistingFiles stored,
             const platform::FileSystem& fs)
      : library_(library), folder_(folder), stored_(std::move(stored)), fs_(fs),
        seen_(stored_.size(), 0) {}

  // Takes the entries from the walk running ahead.
  vemra::expected<ScanStats, AppError> run(WalkAhead& ahead, const std::atomic<bool>& cancel) {
    std::string path;
    while (const WalkedEntry* met = ahead.next()) {
      if (cancel.load())
        return cancelled();
      path.assign(met->path);
      if (auto r = step(path, met->examined); !r)
        return vemra::unexpected(std::move(r).error());
    }
    return finish();
  }

  // Walks on this thread, when no other can be had.
  vemra::expected<ScanStats, AppError> run(platform::DirWalk& walk,
                                           const std::atomic<bool>& cancel) {
    platform::WalkEntry entry;
    while (walk.next(entry)) {
      if (cancel.load())
        return cancelled();
      if (auto r = step(entry.path, examine(entry, fs_)); !r)
        return vemra::unexpected(std::move(r).error());
    }
    return finish();
  }

private:
  vemra::expected<void, AppError> step(const std::string& path, const Examined& examined) {
    if (batch_.size() >= kScanBatchSize) {
      if (auto r = flush(); !r)
        return r;
    }
    return visit(path, examined);
  }

  vemra::expected<ScanStats, AppError> finish() {
    mark_unseen_missing();
    if (auto r = write_last(); !r)
      return vemra::unexpected(std::move(r).error());
    return stats_;
  }

  // Once the flag is seen: what is pending is written and nothing is marked missing.
  vemra::expected<ScanStats, AppError> cancelled() {
    stats_.missing = 0;
    if (auto r = write_last(); !r)
      return vemra::unexpected(std::move(r).error());
    return stats_;
  }

  // `path` is the walk entry's path.
  vemra::expected<void, AppError> visit(const std::string& path, const Examined& examined) {
    switch (examined.what) {
    case Examined::What::Skip:
      return {};
    case Examined::What::WalkError:
      ++stats_.failed;
      if (!path.empty())
        failed_paths_.add(path);
      return {};
    case Examined::What::Unstorable:
      ++stats_.failed;
      return {};
    case Examined::What::Document:
      break;
    }
    const DocKind kind = examined.kind;
    const auto& meta = examined.meta;
    if (!meta) {
      // The file is there even if its metadata cannot be read now: its row keeps its state.
      ++stats_.failed;
      mark_seen(path);
      return {};
    }
    bool not_downloaded =
        platform::is_online_only(fs_.attributes.attributes(path)) && !folder_.fetch_cloud;
    Availability state = not_downloaded ? Availability::NotDownloaded : Availability::Ok;
    auto size = static_cast<std::int64_t>(meta->size);

    const std::size_t stored = stored_.find(path);
    if (stored != ExistingFiles::npos) {
      seen_[stored] = 1;
      const ExistingFile row = stored_.row(stored);
      bool unchanged = row.size == size && row.modified == meta->modified && row.kind == kind &&
                       (not_downloaded || row.hashed);
      if (unchanged) {
        if (row.state != state)
          batch_.push_back({ScanChange::SetState{row.id, state}});
        return {};
      }
    }

    std::optional<std::string> hash;
    if (!not_downloaded) {
      auto digest = hash_file(path, hash_buffer());
      if (!digest) {
        ++stats_.failed;
        return {};
      }
      hash = std::move(*digest);
    }
    batch_.push_back({ScanChange::Upsert{folder_.id, path, std::string(name_of(path)), size, kind,
                                         meta->created, meta->modified, std::move(hash), state}});
    if (stored == ExistingFiles::npos)
      ++stats_.added;
    else
      ++stats_.changed;
    if (batch_.size() >= kScanBatchSize)
      return flush();
    return {};
  }

  // One read buffer for every file this scan hashes, made when the first one needs it.
  std::span<std::uint8_t> hash_buffer() {
    if (!hash_buffer_)
      hash_buffer_.emplace();
    return hash_buffer_->bytes();
  }

  void mark_seen(std::string_view path) {
    const std::size_t stored = stored_.find(path);
    if (stored != ExistingFiles::npos)
      seen_[stored] = 1;
  }

  // Every mark goes into the last batch, however many there are.
  void mark_unseen_missing() {
    for (std::size_t at = 0; at < stored_.size(); ++at) {
      const ExistingFile& row = stored_.row(at);
      if (row.state == Availability::Missing || seen_[at] != 0)
        continue;
      if (failed_paths_.shields(stored_.path(at)))
        continue;
      batch_.push_back({ScanChange::SetState{row.id, Availability::Missing}});
      ++stats_.missing;
    }
  }

  // A full batch is written on a thread of its own while the walk and the hashing go on: the
  // write (most of it the commit, which waits for the disk) costs about as much as hashing the
  // batch's files. One write is in flight at most and batches go in their order; the failure of
  // one is returned when the next is handed over or at the end, and nothing after it is written,
  // as if the scan had stopped there. Without a thread the batch is written here.
  vemra::expected<void, AppError> flush() {
    if (auto r = settle(); !r)
      return r;
    in_flight_.swap(batch_);
    batch_.clear();
    try {
      writing_ = std::async(std::launch::async,
                            [this] { return apply_scan_batch(library_, std::move(in_flight_)); });
    } catch (const std::system_error&) {
      return apply_scan_batch(library_, std::move(in_flight_));
    }
    return {};
  }

  // Waits for the write in flight, if any, and gives its result (an exception of it, such as
  // running out of memory, goes on from here as it would have inline).
  vemra::expected<void, AppError> settle() {
    if (!writing_.valid())
      return {};
    return writing_.get();
  }

  // The last batch, after every earlier one is in; the scan's result waits for it.
  vemra::expected<void, AppError> write_last() {
    if (auto r = settle(); !r)
      return r;
    std::vector<ScanChange> batch;
    batch.swap(batch_);
    return apply_scan_batch(library_, std::move(batch));
  }

  Library& library_;
  const Folder& folder_;
  const ExistingFiles stored_;
  const platform::FileSystem& fs_;
  // Per stored row, whether the walk has met its path; only unmet rows can be marked missing, so
  // the paths met that have no row need not be kept.
  std::vector<std::uint8_t> seen_;
  FailedPaths failed_paths_;
  std::vector<ScanChange> batch_;
  std::optional<HashBuffer> hash_buffer_;
  ScanStats stats_;
  std::vector<ScanChange> in_flight_; // the batch being written
  // Last, so that it is destroyed first: its destructor waits for the write, which uses the rest.
  std::future<vemra::expected<void, AppError>> writing_;
};

} // namespace

bool is_ignored_name(std::string_view name) {
  return name.starts_with("~$") || name.starts_with(".~lock.") ||
         ends_with_ascii_nocase(name, ".tmp");
}

vemra::expected<ScanStats, AppError> scan_folder(Library& library, std::int64_t folder_id,
                                                 const std::atomic<bool>& cancel,
                                                 const platform::FileSystem& fs) {
  auto folder = folder_by_id(library, folder_id);
  if (!folder)
    return vemra::unexpected(std::move(folder).error());
  if (!fs.walker.can_list(folder->path)) {
    if (auto r = mark_folder_unavailable(library, folder_id); !r)
      return vemra::unexpected(std::move(r).error());
    return ScanStats{};
  }
  auto walk = fs.walker.walk(folder->path);
  // The walk starts while the stored rows load: on a rescan reading the rows and reading the
  // files' metadata cost about the same, and neither needs the other. A failure to load stops it.
  WalkAhead ahead(*walk, fs);
  const bool walking_ahead = ahead.start();
  auto stored = folder_files(library, folder_id);
  if (!stored)
    return vemra::unexpected(std::move(stored).error());
  FolderScan scan(library, *folder, std::move(*stored), fs);
  if (!walking_ahead)
    return scan.run(*walk, cancel);
  ahead.rows_loaded();
  return scan.run(ahead, cancel);
}

vemra::expected<std::vector<std::pair<std::int64_t, ScanStats>>, AppError>
scan_all(Library& library, const std::atomic<bool>& cancel, const platform::FileSystem& fs) {
  auto folders = all_folders(library);
  if (!folders)
    return vemra::unexpected(std::move(folders).error());
  std::vector<std::pair<std::int64_t, ScanStats>> out;
  for (const Folder& folder : *folders) {
    if (cancel.load())
      break;
    auto stats = scan_folder(library, folder.id, cancel, fs);
    if (!stats)
      return vemra::unexpected(std::move(stats).error());
    out.emplace_back(folder.id, *stats);
  }
  return out;
}

} // namespace vemra::index
