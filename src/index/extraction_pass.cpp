// The extraction pass and its statements.
#include "index/extraction_pass.h"

#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <limits>
#include <map>
#include <mutex>
#include <string_view>
#include <thread>

#include "index/fts.h"
#include "index/kinds.h"

namespace vemra::index {
namespace {

constexpr std::string_view kPendingFiles =
    "SELECT id, path, size, modified, hash FROM files WHERE extract IS NULL AND state = 'ok' "
    "ORDER BY id";

// The guard: still unread, and still the content that was read ("hash IS ?7" also matches two
// NULL hashes, the row of a file not hashed yet).
constexpr std::string_view kStoreStatus =
    "UPDATE files SET extract = ?2, title = ?3, pages = ?4 WHERE id = ?1 AND extract IS NULL "
    "AND size = ?5 AND modified = ?6 AND hash IS ?7";

constexpr std::string_view kStoreContent =
    "INSERT OR REPLACE INTO content (file_id, text) VALUES (?1, ?2)";

constexpr std::string_view kDocumentText = "SELECT text FROM content WHERE file_id = ?1";

// Files that may be started ahead of the one being stored, per reader: results that arrive early
// wait there for a slow file before them while the other readers go on.
constexpr std::size_t kFilesAheadPerReader = 4;

// The name of the threads that wait for the readers, as the system's tools show it (at most 15
// characters).
constexpr const char* kReadAheadThreadName = "vemra-readahead";

ExtractStatus status_of(const extract::Outcome& outcome) {
  using Kind = extract::Outcome::Kind;
  switch (outcome.kind) {
  case Kind::Ok:
    return ExtractStatus::Ok;
  case Kind::NoText:
    return ExtractStatus::NoText;
  case Kind::Encrypted:
    return ExtractStatus::Encrypted;
  case Kind::TooLarge:
    return ExtractStatus::TooLarge;
  case Kind::Corrupt:
    return ExtractStatus::Corrupt;
  case Kind::Unsupported:
    break;
  }
  return ExtractStatus::Unsupported;
}

std::uint32_t count_of(std::size_t n) {
  return n > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                       : static_cast<std::uint32_t>(n);
}

DbResult<void> store_in(Connection& conn, const PendingFile& file,
                        const extract::Extraction& extraction) {
  auto update = conn.prepare(kStoreStatus);
  if (!update)
    return vemra::unexpected(std::move(update).error());
  if (auto bound =
          update->bind_all(file.id, stored_word(status_of(extraction.status)), extraction.title,
                           extraction.pages, file.size, file.modified, file.hash);
      !bound) {
    return bound;
  }
  if (auto ran = update->run(); !ran)
    return ran;
  // The content row follows the text, not the status: with extract_file only Ok has text.
  if (conn.changes() != 1 || extraction.text.empty())
    return {};
  auto content = conn.prepare(kStoreContent);
  if (!content)
    return vemra::unexpected(std::move(content).error());
  if (auto bound = content->bind_all(file.id, extraction.text); !bound)
    return bound;
  if (auto ran = content->run(); !ran)
    return ran;
  return refresh_fts_row_with_text(conn, file.id, extraction.text);
}

// What reading a file is charged against the byte cap, from its size as the reader will find
// it; nothing for a file that is not there or is over `max_bytes`, which the extraction answers
// without reading it.
std::uint64_t charge_of(const std::string& path, std::uint64_t max_bytes) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error || size > max_bytes)
    return 0;
  const std::uint64_t most = std::numeric_limits<std::uint64_t>::max() / kReadingBytesPerFileByte;
  return size > most ? std::numeric_limits<std::uint64_t>::max() : size * kReadingBytesPerFileByte;
}

// The memory a result holds while it waits for its turn. A text cut after max_chars still has
// the buffer of the whole decoded text: that is given back first.
std::uint64_t keep_small(extract::Extraction& result) {
  if (result.text.capacity() > 2 * result.text.size())
    result.text.shrink_to_fit();
  return result.text.capacity() + (result.title ? result.title->capacity() : 0);
}

// The threads that read one pass's files ahead of the one being stored, and the results they hold
// for it. Files are started in the pass's order, only once the pass has admitted them (it admits
// after its cancel check) and only while their bytes fit under the cap beside those already held.
// The destructor waits for every reading that was started; what was not taken is dropped.
class ReadAheadReaders {
public:
  ReadAheadReaders(const std::vector<PendingFile>& files, const ExtractFn& extract,
                   extract::ExtractLimits limits, ReadAhead ahead)
      : files_(files), extract_(extract), limits_(limits), byte_cap_(ahead.byte_cap),
        window_(ahead.readers <= 1 ? 1 : ahead.readers * kFilesAheadPerReader) {
    const std::size_t wanted = std::min(std::max<std::size_t>(ahead.readers, 1), files.size());
    for (std::size_t i = 0; i < wanted; ++i) {
      try {
        threads_.emplace_back([this] { reader_body(); });
      } catch (...) {
        // Fewer readers read more slowly; with none at all, `take` reads on the pass's thread.
        break;
      }
    }
  }

  ~ReadAheadReaders() {
    {
      std::lock_guard lock(mutex_);
      closing_ = true;
    }
    to_readers_.notify_all();
    for (std::thread& thread : threads_)
      thread.join();
  }

  ReadAheadReaders(const ReadAheadReaders&) = delete;
  ReadAheadReaders& operator=(const ReadAheadReaders&) = delete;

  // The pass has checked its cancel flag before file `head`: files up to the window past it may be
  // started.
  void admit_from(std::size_t head) {
    {
      std::lock_guard lock(mutex_);
      admitted_ = std::max(admitted_, std::min(files_.size(), head + window_));
    }
    to_readers_.notify_all();
  }

  // Waits for the reading of file `index` and hands it over; an exception thrown by the
  // extraction is thrown again here, on the pass's thread.
  extract::Extraction take(std::size_t index) {
    if (threads_.empty())
      return extract_(std::filesystem::path(files_[index].path), limits_);
    std::unique_lock lock(mutex_);
    to_pass_.wait(lock, [&] {
      auto it = ahead_.find(index);
      return (it != ahead_.end() && (it->second.result || it->second.failure)) || broken_;
    });
    auto it = ahead_.find(index);
    if (it != ahead_.end() && it->second.result)
      return std::move(*it->second.result);
    std::rethrow_exception(it != ahead_.end() && it->second.failure ? it->second.failure : broken_);
  }

  // File `index` is stored (or given up): its bytes no longer count against the cap.
  void release(std::size_t index) {
    {
      std::lock_guard lock(mutex_);
      auto it = ahead_.find(index);
      if (it == ahead_.end())
        return;
      held_ -= it->second.charge;
      ahead_.erase(it);
    }
    to_readers_.notify_all();
  }

private:
  struct Entry {
    std::uint64_t charge = 0;
    std::optional<extract::Extraction> result;
    std::exception_ptr failure;
  };

  bool fits(std::uint64_t charge) const {
    return held_ == 0 || (held_ <= byte_cap_ && charge <= byte_cap_ - held_);
  }

  void reader_body() noexcept {
    pthread_setname_np(pthread_self(), kReadAheadThreadName);
    try {
      read_files();
    } catch (...) {
      // Only the bookkeeping can fail here (the extraction's own exceptions are kept per file);
      // the pass learns of it instead of waiting for a file nobody reads.
      {
        std::lock_guard lock(mutex_);
        if (!broken_)
          broken_ = std::current_exception();
      }
      to_pass_.notify_all();
    }
  }

  void read_files() {
    for (;;) {
      std::size_t index = 0;
      {
        std::unique_lock lock(mutex_);
        to_readers_.wait(lock, [&] { return closing_ || (!sizing_ && next_ < admitted_); });
        if (closing_)
          return;
        // One reader at a time sizes and starts the next file, so files start in order and a
        // large one waiting for room is not overtaken.
        sizing_ = true;
        index = next_;
      }
      const std::uint64_t charge = charge_of(files_[index].path, limits_.max_bytes);
      {
        std::unique_lock lock(mutex_);
        to_readers_.wait(lock, [&] { return closing_ || fits(charge); });
        sizing_ = false;
        if (closing_) {
          lock.unlock();
          to_readers_.notify_all();
          return;
        }
        held_ += charge;
        ahead_[index].charge = charge;
        ++next_;
      }
      to_readers_.notify_all();
      read_one(index);
    }
  }

  void read_one(std::size_t index) {
    std::optional<extract::Extraction> result;
    std::exception_ptr failure;
    try {
      result = extract_(std::filesystem::path(files_[index].path), limits_);
    } catch (...) {
      failure = std::current_exception();
    }
    // The reading's memory is gone; what waits for its turn holds only the result.
    const std::uint64_t kept = result ? keep_small(*result) : 0;
    {
      std::lock_guard lock(mutex_);
      Entry& entry = ahead_[index];
      held_ = held_ - entry.charge + kept;
      entry.charge = kept;
      entry.result = std::move(result);
      entry.failure = failure;
    }
    to_pass_.notify_all();
    to_readers_.notify_all();
  }

  const std::vector<PendingFile>& files_;
  const ExtractFn& extract_;
  const extract::ExtractLimits limits_;
  const std::uint64_t byte_cap_;
  const std::size_t window_;

  std::mutex mutex_;
  std::condition_variable to_readers_;
  std::condition_variable to_pass_;
  // Files before this index may be started.
  std::size_t admitted_ = 0;
  // The next file to start.
  std::size_t next_ = 0;
  // A reader is sizing file next_.
  bool sizing_ = false;
  // The charges of the files in ahead_, together.
  std::uint64_t held_ = 0;
  bool closing_ = false;
  // What a reader thread threw outside any extraction.
  std::exception_ptr broken_;
  // Files started and not yet released, with their results once read.
  std::map<std::size_t, Entry> ahead_;
  std::vector<std::thread> threads_;
};

} // namespace

ReadAhead default_read_ahead() {
  const unsigned cores = std::thread::hardware_concurrency();
  const std::size_t readers = cores > 1 ? cores - 1 : 1;
  return ReadAhead{std::min(readers, kMaxReaders), kReadAheadByteCap};
}

DbResult<std::vector<PendingFile>> pending_extraction(Library& library) {
  auto conn = library.lock();
  auto stmt = conn->prepare_cached(kPendingFiles);
  if (!stmt)
    return vemra::unexpected(std::move(stmt).error());
  std::vector<PendingFile> pending;
  auto walked = for_each_row(**stmt, [&](Statement&) {
    pending.push_back(PendingFile{(*stmt)->column_int64(0), (*stmt)->column_text(1),
                                  (*stmt)->column_int64(2), (*stmt)->column_int64(3),
                                  (*stmt)->column_opt_text(4)});
  });
  if (!walked)
    return vemra::unexpected(std::move(walked).error());
  return pending;
}

DbResult<std::uint32_t> extract_pending(Library& library, extract::ExtractLimits limits,
                                        const std::atomic<bool>& cancel,
                                        const ExtractProgress& progress, const ExtractFn& extract,
                                        ReadAhead ahead) {
  auto pending = pending_extraction(library);
  if (!pending)
    return vemra::unexpected(std::move(pending).error());
  const std::uint32_t total = count_of(pending->size());
  progress(0, total);
  std::uint32_t done = 0;
  if (pending->empty())
    return done;
  // Files are read without the connection lock (browsing, searching and writes go on meanwhile),
  // several at once; they are stored here, one at a time, in the order of the list.
  ReadAheadReaders readers(*pending, extract, limits, ahead);
  for (std::size_t i = 0; i < pending->size(); ++i) {
    if (cancel.load())
      break;
    readers.admit_from(i);
    const extract::Extraction extraction = readers.take(i);
    if (auto stored = store_extraction(library, (*pending)[i], extraction); !stored) {
      return vemra::unexpected(std::move(stored).error());
    }
    readers.release(i);
    ++done;
    progress(done, total);
  }
  return done;
}

DbResult<std::uint32_t> extract_pending_quiet(Library& library, extract::ExtractLimits limits,
                                              const std::atomic<bool>& cancel,
                                              const ExtractFn& extract, ReadAhead ahead) {
  return extract_pending(
      library, limits, cancel, [](std::uint32_t, std::uint32_t) {}, extract, ahead);
}

DbResult<void> store_extraction(Library& library, const PendingFile& file,
                                const extract::Extraction& extraction) {
  auto conn = library.lock();
  return in_transaction(*conn, [&] { return store_in(*conn, file, extraction); });
}

DbResult<std::optional<std::string>> document_text(Library& library, std::int64_t file_id) {
  auto conn = library.lock();
  auto stmt = conn->prepare(kDocumentText);
  if (!stmt)
    return vemra::unexpected(std::move(stmt).error());
  if (auto bound = stmt->bind_int64(1, file_id); !bound) {
    return vemra::unexpected(std::move(bound).error());
  }
  return query_row(*stmt, [](Statement& row) { return row.column_text(0); });
}

} // namespace vemra::index
