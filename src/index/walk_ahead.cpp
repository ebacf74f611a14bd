#include "index/walk_ahead.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>

#include "base/fresh_pages.h"
#include "base/utf8.h"
#include "index/scanner.h"

namespace vemra::index {
namespace {

// Entries are kept in blocks, each with one buffer for its entries' paths (a path that does not
// fit gets an allocation of its own). Fresh memory costs a page fault per page, so the walk reuses
// the blocks the scan is done with, and the memory held follows the entries held.
constexpr std::size_t kBlockSlots = 256;
constexpr std::size_t kBlockPathBytes = 32 * 1024;
// Block numbers in use at once, at most.
constexpr std::size_t kRingBlocks = 32;
// Entries the walk may hold that the scan has not taken. While the stored rows load, nearly all
// the ring: the walk then does the rescan's work alone. One block stays out, so that the block
// being filled is never one the scan may still read.
constexpr std::size_t kLimitWhileLoading = (kRingBlocks - 1) * kBlockSlots;
// Afterwards a few hundred: what the scan hashes was measured moments before, and the walk holds
// no more than it needs to stay ahead.
constexpr std::size_t kLimitWhileScanning = 256;
// Entries held at once, at most: an entry's digest is kept at its number modulo this.
constexpr std::size_t kRingSlots = kRingBlocks * kBlockSlots;
// The walk leaves this many metadata reads to whichever thread is free first and reads the
// entries beyond them itself, through its open directory: so the scan, when it has caught up on
// a rescan, has reads of its own to do instead of waiting for the walk's.
constexpr std::size_t kPendingAhead = 16;
// The walk looks at how far the scan has got once per this many entries (and whenever it would
// have to stop): the count changes with every entry, and reading it each time costs more.
constexpr std::size_t kTakenLookEvery = 16;

// A slot's metadata: waiting for a thread to read it, being read, or there (also for an entry
// that needs none).
constexpr std::uint32_t kPending = 0;
constexpr std::uint32_t kClaimed = 1;
constexpr std::uint32_t kReady = 2;

// A slot's hash: not looked at yet, not one the scan will want (or taken by the scan, which
// hashes it itself), being read by the walk, or there.
constexpr std::uint32_t kHashUnseen = 0;
constexpr std::uint32_t kHashLeft = 1;
constexpr std::uint32_t kHashReading = 2;
constexpr std::uint32_t kHashDone = 3;

constexpr std::size_t kNever = std::numeric_limits<std::size_t>::max();

Examined sort_entry(const platform::WalkEntry& entry) {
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
  out.what = is_valid_utf8(entry.path) ? Examined::What::Document : Examined::What::Unstorable;
  return out;
}

// Raises `value` to at least `to`.
void raise_to(std::atomic<std::size_t>& value, std::size_t to) {
  std::size_t now = value.load(std::memory_order_relaxed);
  while (now < to && !value.compare_exchange_weak(now, to, std::memory_order_relaxed)) {
  }
}

} // namespace

Examined examine(const platform::WalkEntry& entry, const platform::FileSystem& fs) {
  Examined out = sort_entry(entry);
  if (out.what == Examined::What::Document)
    out.meta = fs.metadata.read_entry(entry, platform::FollowLinks::No);
  return out;
}

struct WalkAhead::Slot {
  WalkedEntry entry;
  std::exception_ptr failure; // what reading the metadata threw, when another thread read it
  std::atomic<std::uint32_t> state{kReady};
  // Its digest, when the walk has read one, is in the walk's list of digests: a rescan fills
  // thousands of slots and hashes none, so the slots stay as small as they were.
  std::atomic<std::uint32_t> hash_state{kHashUnseen};
};

struct WalkAhead::Block {
  std::array<Slot, kBlockSlots> slots;
  std::array<char, kBlockPathBytes> paths; // left unset: only what is written is ever read
  std::size_t used = 0;
  std::vector<std::unique_ptr<char[]>> long_paths;
};

// A block has whole pages of its own, and they are taken in one call when it is made: the walk
// fills it, and on some machines a fault per page costs more than the entries on the page.
namespace {

constexpr std::size_t kPageBytes = 4096;

template <class T>
constexpr std::size_t whole_pages_for() {
  return (sizeof(T) + kPageBytes - 1) / kPageBytes * kPageBytes;
}

} // namespace

std::unique_ptr<WalkAhead::Block, WalkAhead::BlockRelease> WalkAhead::new_block() {
  static_assert(std::is_nothrow_default_constructible_v<Block>);
  void* room = ::operator new(whole_pages_for<Block>(), std::align_val_t{kPageBytes});
  populate_pages(room, whole_pages_for<Block>());
  return std::unique_ptr<Block, BlockRelease>(::new (room) Block);
}

void WalkAhead::BlockRelease::operator()(Block* block) const {
  block->~Block();
  // The unsized form: clang has the sized one only with -fsized-deallocation.
  ::operator delete(block, std::align_val_t{kPageBytes});
}

WalkAhead::WalkAhead(platform::DirWalk& walk, const platform::FileSystem& fs)
    : walk_(walk), fs_(fs), ring_(kRingBlocks, nullptr), limit_(kLimitWhileLoading),
      wake_at_(kNever) {}

WalkAhead::~WalkAhead() {
  if (!thread_.joinable())
    return;
  stop_.store(true);
  taken_.store(kNever); // wakes a walk that waits for room
  taken_.notify_all();
  thread_.join();
}

bool WalkAhead::start() {
  try {
    thread_ = std::thread([this] { run(); });
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

void WalkAhead::rows_loaded(const HashPlan* plan) {
  plan_.store(plan, std::memory_order_release);
  limit_.store(kLimitWhileScanning, std::memory_order_relaxed);
}

WalkAhead::Slot& WalkAhead::slot(std::size_t at) const {
  return ring_[(at / kBlockSlots) % kRingBlocks]->slots[at % kBlockSlots];
}

WalkAhead::Block& WalkAhead::block_to_fill(std::size_t at) {
  const std::size_t number = at / kBlockSlots;
  if (at % kBlockSlots != 0)
    return *ring_[number % kRingBlocks];
  // The blocks of entries the scan has taken are spare again.
  const std::size_t taken = taken_.load(std::memory_order_acquire);
  for (; live_from_ < number && (live_from_ + 1) * kBlockSlots <= taken; ++live_from_)
    spare_.push_back(ring_[live_from_ % kRingBlocks]);
  Block* block = nullptr;
  if (!spare_.empty()) {
    block = spare_.back();
    spare_.pop_back();
  } else {
    blocks_.push_back(new_block());
    block = blocks_.back().get();
  }
  block->used = 0;
  block->long_paths.clear();
  ring_[number % kRingBlocks] = block;
  return *block;
}

WalkAhead::Slot& WalkAhead::fill(std::size_t at, std::string_view path) {
  Block& block = block_to_fill(at);
  Slot& slot = block.slots[at % kBlockSlots];
  char* copy = nullptr;
  if (path.size() <= kBlockPathBytes - block.used) {
    copy = block.paths.data() + block.used;
    block.used += path.size();
  } else {
    block.long_paths.push_back(std::make_unique_for_overwrite<char[]>(path.size()));
    copy = block.long_paths.back().get();
  }
  if (!path.empty())
    std::memcpy(copy, path.data(), path.size());
  slot.entry.path = std::string_view(copy, path.size());
  slot.hash_state.store(kHashUnseen, std::memory_order_relaxed);
  return slot;
}

void WalkAhead::run() {
  try {
    walk_on();
  } catch (...) {
    failure_ = std::current_exception();
    publish(walked_.load(std::memory_order_relaxed), true);
  }
}

// The scan's side of it is in wait_for_walk: the order of these stores and loads is what keeps
// the scan from sleeping through the last entry.
void WalkAhead::publish(std::size_t walked, bool over) {
  walked_.store(walked);
  if (over)
    over_.store(true);
  if (scan_waiting_.load()) {
    scan_waiting_.store(false);
    scan_wake_.fetch_add(1);
    scan_wake_.notify_one();
  }
}

void WalkAhead::walk_on() {
  platform::WalkEntry entry;
  std::string path; // the path of a pending read
  std::size_t walked = 0;
  std::size_t taken = 0;
  std::size_t left_pending = 0; // reads left to either thread so far
  bool over = false;
  // Looks at how far the scan has got; false once the scan has ended.
  const auto look_at_taken = [&] {
    taken = taken_.load(std::memory_order_acquire);
    return taken != kNever;
  };
  while (!stop_.load(std::memory_order_relaxed)) {
    const std::size_t limit = limit_.load(std::memory_order_relaxed);
    if ((walked % kTakenLookEvery == 0 || walked - taken >= limit) && !look_at_taken())
      return;
    if (!over && walked - taken < limit) {
      if (!walk_.next(entry)) {
        over = true;
        publish(walked, true);
        continue;
      }
      Slot& slot = fill(walked, entry.path);
      slot.entry.examined = sort_entry(entry);
      slot.failure = nullptr;
      std::uint32_t state = kReady;
      if (slot.entry.examined.what == Examined::What::Document) {
        if (left_pending - claimed_.load(std::memory_order_relaxed) >= kPendingAhead) {
          slot.entry.examined.meta = fs_.metadata.read_entry(entry, platform::FollowLinks::No);
        } else {
          state = kPending;
          ++left_pending;
        }
      }
      slot.state.store(state, std::memory_order_relaxed);
      publish(++walked, false);
      continue;
    }
    // From what the scan has taken now: no block is reused below that.
    if (!look_at_taken())
      return;
    if (read_pending(taken, walked, path) || hash_ahead(taken, walked, path))
      continue;
    if (over)
      return;
    wait_for_room(walked);
    if (!look_at_taken())
      return;
  }
}

// Reads the metadata of the first pending entry from `from` on, of those the walk has filled up
// to `to`; false when there is none.
bool WalkAhead::read_pending(std::size_t from, std::size_t to, std::string& path) {
  for (std::size_t at = std::max(from, unread_from_.load(std::memory_order_relaxed)); at < to;
       ++at) {
    Slot& slot = this->slot(at);
    std::uint32_t state = kPending;
    if (slot.state.load(std::memory_order_relaxed) != kPending ||
        !slot.state.compare_exchange_strong(state, kClaimed, std::memory_order_acq_rel))
      continue;
    // Entries only become pending as they are filled, so none below this one is.
    raise_to(unread_from_, at + 1);
    read_claimed(slot, path);
    return true;
  }
  raise_to(unread_from_, to);
  return false;
}

// Hashes one entry between the one the scan holds (`from`) and `to` that the plan wants hashed
// and no thread has taken on, the latest first: the scan takes them from the other end, so the
// two seldom meet at one file. False when there is none.
bool WalkAhead::hash_ahead(std::size_t from, std::size_t to, std::string& path) {
  // Not before the scan has hashed a file itself: a rescan that finds nothing changed would only
  // have the plan asked about every entry twice, on the thread the rescan waits for.
  if (!scan_hashes_.load(std::memory_order_relaxed))
    return false;
  const HashPlan* plan = plan_.load(std::memory_order_acquire);
  if (plan == nullptr)
    return false;
  for (std::size_t at = to; at > from + 1;) {
    Slot& slot = this->slot(--at);
    std::uint32_t hash_state = slot.hash_state.load(std::memory_order_relaxed);
    if (hash_state != kHashUnseen || slot.state.load(std::memory_order_acquire) != kReady)
      continue;
    if (slot.failure || !plan->wants_hash(slot.entry)) {
      slot.hash_state.compare_exchange_strong(hash_state, kHashLeft, std::memory_order_relaxed);
      continue;
    }
    if (!slot.hash_state.compare_exchange_strong(hash_state, kHashReading,
                                                 std::memory_order_acquire))
      continue;
    // A failure to hash is the scan's to count: it comes with the entry. What the read throws
    // leaves the file to the scan, which then meets it on its own thread.
    std::uint32_t done = kHashDone;
    try {
      if (!walk_buffer_)
        walk_buffer_.emplace();
      if (digests_.empty())
        digests_.resize(kRingSlots);
      path.assign(slot.entry.path);
      digests_[at % kRingSlots] = std::make_unique<vemra::expected<std::string, AppError>>(
          hash_file(path, walk_buffer_->bytes()));
    } catch (...) {
      done = kHashLeft;
    }
    slot.hash_state.store(done, std::memory_order_release);
    slot.hash_state.notify_all();
    return true;
  }
  return false;
}

vemra::expected<std::string, AppError> WalkAhead::hash_taken(const std::string& path,
                                                             std::span<std::uint8_t> buffer) {
  if (!scan_hashes_.load(std::memory_order_relaxed))
    scan_hashes_.store(true, std::memory_order_relaxed);
  Slot& slot = this->slot(next_ - 1);
  std::uint32_t hash_state = slot.hash_state.load(std::memory_order_acquire);
  for (;;) {
    if (hash_state == kHashDone) {
      std::unique_ptr<vemra::expected<std::string, AppError>> digest;
      digest.swap(digests_[(next_ - 1) % kRingSlots]);
      return std::move(*digest);
    }
    if (hash_state == kHashReading) {
      slot.hash_state.wait(kHashReading, std::memory_order_acquire);
      hash_state = slot.hash_state.load(std::memory_order_acquire);
      continue;
    }
    // Unseen, or left by the walk: the scan takes it, so that the walk does not start on it.
    if (hash_state == kHashLeft ||
        slot.hash_state.compare_exchange_strong(hash_state, kHashLeft, std::memory_order_acquire))
      return hash_file(path, buffer);
  }
}

// By the whole path: the walk has moved on from the entry's directory.
void WalkAhead::read_claimed(Slot& slot, std::string& path) {
  claimed_.fetch_add(1, std::memory_order_relaxed);
  // What the read throws goes to the scan with the entry: the slot must become ready either way.
  try {
    path.assign(slot.entry.path);
    slot.entry.examined.meta = fs_.metadata.read(path, platform::FollowLinks::No);
  } catch (...) {
    slot.failure = std::current_exception();
  }
  slot.state.store(kReady, std::memory_order_release);
  slot.state.notify_all();
}

// Sleeps until the scan has taken a quarter of the limit's worth, not one entry at a time: a
// scan that hashes would otherwise wake the walk for every file.
void WalkAhead::wait_for_room(std::size_t walked) {
  const std::size_t limit = limit_.load(std::memory_order_relaxed);
  const std::size_t wanted = walked - limit + std::max<std::size_t>(limit / 4, 1);
  wake_at_.store(wanted);
  std::size_t taken = taken_.load();
  while (taken < wanted && !stop_.load()) {
    taken_.wait(taken);
    taken = taken_.load();
  }
  wake_at_.store(kNever);
}

void WalkAhead::wait_for_walk(std::size_t at) {
  while (at >= walked_.load(std::memory_order_acquire) && !over_.load(std::memory_order_acquire)) {
    const std::uint32_t seen = scan_wake_.load();
    scan_waiting_.store(true);
    if (at < walked_.load() || over_.load()) {
      scan_waiting_.store(false);
      return;
    }
    scan_wake_.wait(seen);
  }
}

const WalkedEntry* WalkAhead::next() {
  if (holding_) {
    holding_ = false;
    taken_.store(next_);
    if (next_ >= wake_at_.load())
      taken_.notify_all();
  }
  const std::size_t at = next_;
  wait_for_walk(at);
  // The walk's count is read again after its end: entries filled before the end count.
  if (at >= walked_.load(std::memory_order_acquire)) {
    if (failure_)
      std::rethrow_exception(failure_);
    return nullptr;
  }
  Slot& slot = this->slot(at);
  for (;;) {
    std::uint32_t state = slot.state.load(std::memory_order_acquire);
    if (state == kReady)
      break;
    if (state == kPending) {
      if (slot.state.compare_exchange_strong(state, kClaimed, std::memory_order_acq_rel)) {
        read_claimed(slot, path_);
        break;
      }
      continue;
    }
    // The walk's thread is reading it: read a later one meanwhile, or wait.
    if (!read_pending(at + 1, walked_.load(std::memory_order_acquire), path_))
      slot.state.wait(kClaimed, std::memory_order_acquire);
  }
  ++next_;
  holding_ = true;
  if (slot.failure)
    std::rethrow_exception(slot.failure);
  return &slot.entry;
}

} // namespace vemra::index
