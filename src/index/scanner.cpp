#include "index/scanner.h"
#include "base/ascii.h"
#include "base/utf8.h"

#include <chrono>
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

// What looking at one walk entry found, before anything is compared or counted. Only a document
// has its metadata read, at once, while the walk still holds its directory open.
struct Examined {
  enum class What { Skip, WalkError, Unstorable, Document };
  What what = What::Skip;
  DocKind kind = DocKind::Other;
  vemra::expected<platform::FileMetadata, std::error_code> meta;
};

Examined examine(const platform::WalkEntry& entry, const platform::FileSystem& fs) {
  Examined out;
  if (entry.is_error()) {
    out.what = Examined::What::WalkError;
    return out;
  }
  if (entry.type != platform::EntryType::File || is_ignored_name(entry.name()))
    return out;
  out.kind = kind_from_extension(entry.path);
  if (out.kind == DocKind::Other)
    return out;
  // A path that is not UTF-8 could only be stored with replacement characters, which would
  // never open again and could collide with another file's row: it is left out as a failure.
  if (!is_valid_utf8(entry.path)) {
    out.what = Examined::What::Unstorable;
    return out;
  }
  out.what = Examined::What::Document;
  out.meta = fs.metadata.read_entry(entry, platform::FollowLinks::No);
  return out;
}

// At most this many entries are walked ahead while the stored rows load.
constexpr std::size_t kMaxEarly = 8192;

// What the walk met while the stored rows were loading: each entry's path (in one buffer) and
// what looking at it found. Both buffers are reserved for the cap at once, which costs nothing
// until they fill: a rescan pays for fresh memory by the page, and a copy per entry would cost
// more than the overlap gains.
struct EarlyWalk {
  struct Entry {
    std::size_t path_at = 0;
    std::size_t path_size = 0;
    Examined examined;
  };
  std::vector<Entry> entries;
  std::string paths;
  bool over = false;      // the walk has ended
  bool cancelled = false; // the cancel flag was seen after the last of `entries`

  std::string_view path(const Entry& entry) const {
    return std::string_view(paths).substr(entry.path_at, entry.path_size);
  }
};

// Walks on ahead, examining what it meets, until the rows are in, the cap is reached, the walk
// ends or the cancel flag is seen. The flag is read for each entry as the scan reads it, so the
// entries met early are later taken as they come, without another look at the flag.
void walk_early(platform::DirWalk& walk, const std::atomic<bool>& cancel,
                const platform::FileSystem& fs, const std::atomic<bool>& loaded, EarlyWalk& early) {
  early.entries.reserve(kMaxEarly);
  early.paths.reserve(kMaxEarly * 64);
  platform::WalkEntry entry;
  while (early.entries.size() < kMaxEarly && !loaded.load(std::memory_order_relaxed)) {
    if (!walk.next(entry)) {
      early.over = true;
      break;
    }
    if (cancel.load()) {
      early.cancelled = true;
      break;
    }
    early.entries.push_back(
        EarlyWalk::Entry{early.paths.size(), entry.path.size(), examine(entry, fs)});
    early.paths.append(entry.path);
  }
}

// Loads the folder's stored rows while a thread of its own walks on: on a rescan reading the rows
// and reading the files' metadata cost about the same, and neither needs the other. The rows load
// on this thread and the walk goes to the other, not the reverse: the heap of a thread made for
// the purpose grows a page at a time, each page a system call, and the rows' database pages are
// a few hundred fresh pages, while the walk reserves its buffers at once. Without a thread the
// rows are loaded here, first.
vemra::expected<ExistingFiles, AppError>
load_while_walking(Library& library, std::int64_t folder_id, platform::DirWalk& walk,
                   const std::atomic<bool>& cancel, const platform::FileSystem& fs,
                   EarlyWalk& early) {
  std::atomic<bool> loaded{false};
  std::future<void> walking;
  try {
    walking = std::async(std::launch::async, [&] { walk_early(walk, cancel, fs, loaded, early); });
  } catch (const std::system_error&) {
    return folder_files(library, folder_id);
  }
  // Stops the walk however the load ends; the future then waits for it.
  struct StopWalk {
    std::atomic<bool>& loaded;
    ~StopWalk() { loaded.store(true, std::memory_order_relaxed); }
  };
  vemra::expected<ExistingFiles, AppError> rows = [&] {
    StopWalk stop{loaded};
    return folder_files(library, folder_id);
  }();
  // An exception of the walk (running out of memory) goes on from here, as it would have inline.
  walking.get();
  return rows;
}

// One run of scan_folder: the stored rows, what the walk has met so far, and the pending batch.
class FolderScan {
public:
  FolderScan(Library& library, const Folder& folder, ExistingFiles stored,
             const platform::FileSystem& fs)
      : library_(library), folder_(folder), stored_(std::move(stored)), fs_(fs),
        seen_(stored_.size(), 0) {}

  // Goes through the entries met early, then on with the walk.
  vemra::expected<ScanStats, AppError> run(platform::DirWalk& walk, EarlyWalk& early,
                                           const std::atomic<bool>& cancel) {
    std::string path;
    for (const EarlyWalk::Entry& met : early.entries) {
      path.assign(early.path(met));
      if (auto r = step(path, met.examined); !r)
        return vemra::unexpected(std::move(r).error());
    }
    if (early.cancelled)
      return cancelled();
    platform::WalkEntry entry;
    while (!early.over && walk.next(entry)) {
      if (cancel.load())
        return cancelled();
      if (auto r = step(entry.path, examine(entry, fs_)); !r)
        return vemra::unexpected(std::move(r).error());
    }
    mark_unseen_missing();
    if (auto r = write_last(); !r)
      return vemra::unexpected(std::move(r).error());
    return stats_;
  }

private:
  vemra::expected<void, AppError> step(const std::string& path, const Examined& examined) {
    if (batch_.size() >= kScanBatchSize) {
      if (auto r = flush(); !r)
        return r;
    }
    return visit(path, examined);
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
  EarlyWalk early;
  auto stored = load_while_walking(library, folder_id, *walk, cancel, fs, early);
  if (!stored)
    return vemra::unexpected(std::move(stored).error());
  return FolderScan(library, *folder, std::move(*stored), fs).run(*walk, early, cancel);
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
