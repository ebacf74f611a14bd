// The walk of a folder scan, run on a thread of its own ahead of the scan. It lists the entries
// and reads the documents' metadata while the scan loads its stored rows and while it hashes;
// once the scan has caught up with it, the two share the metadata reads, which are most of the
// work of a rescan. A walk that is ahead of the scan hashes documents the scan will hash, so that
// a first scan hashes on both threads. The scan still takes the entries one by one, in the walk's
// order.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "base/app_error.h"
#include "base/expected.h"
#include "index/hash.h"
#include "index/kinds.h"
#include "platform/file_system.h"

namespace vemra::index {

// What looking at one walk entry found, before anything is compared or counted.
struct Examined {
  enum class What { Skip, WalkError, Unstorable, Document };
  What what = What::Skip;
  DocKind kind = DocKind::Other;
  // A document's metadata, read without following links.
  vemra::expected<platform::FileMetadata, std::error_code> meta;
};

// Sorts the entry; only a document has its metadata read, through the walk's open directory.
Examined examine(const platform::WalkEntry& entry, const platform::FileSystem& fs);

// One entry as the scan takes it.
struct WalkedEntry {
  std::string_view path;
  Examined examined;
};

// Which entries the scan will hash, as its stored rows say; asked from the walk's thread, so it
// must only read what stays as it is during the scan.
class HashPlan {
public:
  virtual bool wants_hash(const WalkedEntry& entry) const = 0;

protected:
  ~HashPlan() = default;
};

class WalkAhead {
public:
  WalkAhead(platform::DirWalk& walk, const platform::FileSystem& fs);
  // Stops the walk and waits for its thread.
  ~WalkAhead();
  WalkAhead(const WalkAhead&) = delete;
  WalkAhead& operator=(const WalkAhead&) = delete;

  // Starts the walk's thread; false when none can be made, and the scan walks by itself.
  bool start();
  // The scan has its stored rows and takes entries from now on: the walk keeps closer to it, and
  // hashes ahead the entries that `plan` (when given; it must outlive the walk) wants hashed.
  void rows_loaded(const HashPlan* plan = nullptr);
  // The next entry with its metadata, valid until the next call; null when the walk is over. An
  // exception of the walk or of a metadata read (running out of memory) is thrown here, at the
  // entry where it happened, as if the scan had walked by itself.
  const WalkedEntry* next();
  // The hash of the entry next() gave last, whose path is `path`: the walk's, when it has hashed
  // the file ahead (waiting for it while it does), or read now through `buffer`.
  vemra::expected<std::string, AppError> hash_taken(const std::string& path,
                                                    std::span<std::uint8_t> buffer);

private:
  struct Slot;
  struct Block;
  struct BlockRelease {
    void operator()(Block* block) const;
  };
  static std::unique_ptr<Block, BlockRelease> new_block();
  Slot& slot(std::size_t at) const;
  // The slot of entry `at`, which the walk is about to fill, holding `path`.
  Slot& fill(std::size_t at, std::string_view path);
  Block& block_to_fill(std::size_t at);
  void run();
  void walk_on();
  void publish(std::size_t walked, bool over);
  bool read_pending(std::size_t from, std::size_t to, std::string& path);
  bool hash_ahead(std::size_t from, std::size_t to, std::string& path);
  void read_claimed(Slot& slot, std::string& path);
  void wait_for_room(std::size_t walked);
  void wait_for_walk(std::size_t at);

  platform::DirWalk& walk_;
  const platform::FileSystem& fs_;
  // The blocks of the entries not yet taken, by block number modulo their count. Only the walk
  // changes them, and it keeps the blocks the scan is done with for reuse.
  std::vector<Block*> ring_;
  std::vector<std::unique_ptr<Block, BlockRelease>> blocks_;
  std::vector<Block*> spare_;
  std::size_t live_from_ = 0; // the first block number whose block is not spare
  // Entries the walk has filled, and whether it is over (its failure, if any, set before).
  std::atomic<std::size_t> walked_{0};
  std::atomic<bool> over_{false};
  std::exception_ptr failure_;
  // The scan sleeps on `scan_wake_` when it has caught up with the walk.
  std::atomic<bool> scan_waiting_{false};
  std::atomic<std::uint32_t> scan_wake_{0};
  // Entries the scan is done with; their slots may be filled again.
  std::atomic<std::size_t> taken_{0};
  // How many entries the walk may hold that the scan has not taken.
  std::atomic<std::size_t> limit_;
  // The walk sleeps until `taken_` reaches this.
  std::atomic<std::size_t> wake_at_;
  // Reads left to either thread that one has taken on.
  std::atomic<std::size_t> claimed_{0};
  // No entry below this one waits for its metadata.
  std::atomic<std::size_t> unread_from_{0};
  std::atomic<bool> stop_{false};
  std::atomic<const HashPlan*> plan_{nullptr};
  std::atomic<bool> scan_hashes_{false}; // whether the scan has asked for a digest yet
  // Made when the walk first hashes: its read buffer, and the digests it has read, each in the
  // place of its entry's number modulo the entries held at most (the scan takes them out).
  std::optional<HashBuffer> walk_buffer_;
  std::vector<std::unique_ptr<vemra::expected<std::string, AppError>>> digests_;
  std::string path_;     // the path of a read on the scan's thread
  std::size_t next_ = 0; // the next entry the scan takes
  bool holding_ = false; // whether the scan holds entry next_ - 1
  std::thread thread_;
};

} // namespace vemra::index
