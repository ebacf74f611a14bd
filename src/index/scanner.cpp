#include "index/scanner.h"
#include "base/ascii.h"

#include <cstdint>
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
#include "index/library.h"
#include "index/scan_batch.h"
#include "index/sqlite.h"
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

// While a scan writes batch after batch, the log is copied into the database once per this many
// pages instead of SQLite's 1,000: the batches rewrite much the same index pages, and every copy
// reads its pages back from the log and waits for the disk twice. The log file then grows to this
// many pages and one batch (about 16 MiB with 4 KiB pages) rather than a few MiB.
constexpr std::int64_t kScanCheckpointPages = 4096;

// Raises the connection's threshold for copying the log into the database while the scan writes,
// when it is lower (and not turned off); afterwards puts it back and copies what the log holds,
// as far as no reader keeps it from doing so. Where the pragmas fail, nothing changes.
class FewerCheckpoints {
public:
  explicit FewerCheckpoints(Library& library) : library_(library) {
    auto conn = library.lock();
    auto now = conn->prepare("PRAGMA wal_autocheckpoint");
    if (!now || !now->expect_row())
      return;
    const std::int64_t own = now->column_int64(0);
    if (own <= 0 || own >= kScanCheckpointPages)
      return;
    if (conn->exec("PRAGMA wal_autocheckpoint = " + std::to_string(kScanCheckpointPages)))
      own_ = own;
  }
  ~FewerCheckpoints() {
    if (!own_)
      return;
    auto conn = library_.lock();
    (void)conn->exec("PRAGMA wal_autocheckpoint = " + std::to_string(*own_));
    (void)conn->exec("PRAGMA wal_checkpoint(PASSIVE)");
  }
  FewerCheckpoints(const FewerCheckpoints&) = delete;
  FewerCheckpoints& operator=(const FewerCheckpoints&) = delete;

private:
  Library& library_;
  std::optional<std::int64_t> own_;
};

// One run of scan_folder: the stored rows, what the walk has met so far, and the pending batch.
class FolderScan final : public HashPlan {
public:
  FolderScan(Library& library, const Folder& folder, ExistingFiles stored,
             const platform::FileSystem& fs)
      : library_(library), folder_(folder), stored_(std::move(stored)), fs_(fs),
        seen_(stored_.size(), 0) {}

  // Takes the entries from the walk running ahead, which hashes some of the files.
  vemra::expected<ScanStats, AppError> run(WalkAhead& ahead, const std::atomic<bool>& cancel) {
    ahead_ = &ahead;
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

  // Whether visit() will hash the entry: a document whose metadata is there, with no stored row
  // or a changed one, in a folder whose online-only files are fetched. The walk's thread asks it,
  // and it reads only the stored rows and the folder, which stay as they are during the scan. In
  // a folder that leaves such files online, whether one is hashed depends on its attributes,
  // which are read once per file, on the scan's thread: those files are left to the scan.
  bool wants_hash(const WalkedEntry& entry) const override {
    const Examined& examined = entry.examined;
    if (!folder_.fetch_cloud || examined.what != Examined::What::Document || !examined.meta)
      return false;
    const std::size_t stored = stored_.find(entry.path);
    return stored == ExistingFiles::npos || !unchanged(stored_.row(stored), examined, false);
  }

private:
  bool not_downloaded(const std::string& path) const {
    return platform::is_online_only(fs_.attributes.attributes(path)) && !folder_.fetch_cloud;
  }

  static bool unchanged(const ExistingFile& row, const Examined& examined, bool not_downloaded) {
    return row.size == static_cast<std::int64_t>(examined.meta->size) &&
           row.modified == examined.meta->modified && row.kind == examined.kind &&
           (not_downloaded || row.hashed);
  }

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
    const bool not_downloaded = this->not_downloaded(path);
    Availability state = not_downloaded ? Availability::NotDownloaded : Availability::Ok;
    auto size = static_cast<std::int64_t>(meta->size);

    const std::size_t stored = stored_.find(path);
    if (stored != ExistingFiles::npos) {
      seen_[stored] = 1;
      const ExistingFile row = stored_.row(stored);
      if (unchanged(row, examined, not_downloaded)) {
        if (row.state != state)
          batch_.push_back({ScanChange::SetState{row.id, state}});
        return {};
      }
    }

    std::optional<std::string> hash;
    if (!not_downloaded) {
      auto digest = ahead_ != nullptr ? ahead_->hash_taken(path, hash_buffer())
                                      : hash_file(path, hash_buffer());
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
    // From the first full batch on: a scan that writes no more than its last batch copies the
    // log as every other write does.
    if (!fewer_checkpoints_)
      fewer_checkpoints_.emplace(library_);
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
  WalkAhead* ahead_ = nullptr; // the walk that hashes ahead, when there is one
  ScanStats stats_;
  // Before the write in flight, so that it ends after the last write.
  std::optional<FewerCheckpoints> fewer_checkpoints_;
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
  // Made before the walk's thread starts, so that it outlives it: the walk asks it what to hash.
  std::optional<FolderScan> scan;
  // The walk starts while the stored rows load: on a rescan reading the rows and reading the
  // files' metadata cost about the same, and neither needs the other. A failure to load stops it.
  WalkAhead ahead(*walk, fs);
  const bool walking_ahead = ahead.start();
  auto stored = folder_files(library, folder_id);
  if (!stored)
    return vemra::unexpected(std::move(stored).error());
  scan.emplace(library, *folder, std::move(*stored), fs);
  if (!walking_ahead)
    return scan->run(*walk, cancel);
  ahead.rows_loaded(&*scan);
  return scan->run(ahead, cancel);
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
