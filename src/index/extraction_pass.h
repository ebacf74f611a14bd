// The extraction pass: reads every queued document (extract NULL, state ok) through the text
// extraction and stores its status, title, page count and text with its full-text row; and
// `document_text`, the stored text of one file. The connection lock is held for the pending query
// and for each file's transaction, never while a document is read. Several files are read at once
// ahead of the one being stored; they are still stored one by one in ascending id order.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/app_error.h"
#include "base/expected.h"
#include "extract/extraction.h"
#include "index/library.h"

namespace vemra::index {

// One queued file, with the facts of its row when it was queued: a reading is stored only while
// the row still has them, so text read from a file that a scan has since rewritten is never kept
// against the new content.
struct PendingFile {
  std::int64_t id = 0;
  std::string path;
  std::int64_t size = 0;
  std::int64_t modified = 0;
  std::optional<std::string> hash;

  friend bool operator==(const PendingFile&, const PendingFile&) = default;
};

// Reads one file; the application passes extract::extract_file. The index does not link the
// readers itself, so the pass takes the extraction as a function. The pass calls it from several
// threads at once, so it must be safe to call concurrently.
using ExtractFn =
    std::function<extract::Extraction(const std::filesystem::path&, extract::ExtractLimits)>;

// (done, total): first (0, total), then after each stored file.
using ExtractProgress = std::function<void(std::uint32_t done, std::uint32_t total)>;

// How far the pass reads ahead of the file it stores.
struct ReadAhead {
  // Files read at the same time, each on a reader thread of its own with its own time limit.
  // With one reader a file is read only once the one before it is stored, as a plain loop would.
  std::size_t readers = 1;
  // The memory that the files being read and the results waiting for their turn may hold
  // together, in bytes: a reading counts kReadingBytesPerFileByte per byte of its file, a waiting
  // result the size of its text. A file whose reading counts more than this is read alone.
  std::uint64_t byte_cap = 0;

  friend bool operator==(const ReadAhead&, const ReadAhead&) = default;
};

// Together, the files read ahead hold at most 512 MiB.
inline constexpr std::uint64_t kReadAheadByteCap = 512ull * 1024 * 1024;
// A reading holds the file's bytes and, at its peak, the text decoded from them, which for plain
// text is about as large again.
inline constexpr std::uint64_t kReadingBytesPerFileByte = 2;
// More readers than this gain little: storing the results one at a time becomes the bottleneck.
inline constexpr std::size_t kMaxReaders = 8;

// The machine's cores less one (the one that stores), at least 1 and at most kMaxReaders, with
// kReadAheadByteCap.
ReadAhead default_read_ahead();

// Every queued file in ascending id order, read at once.
DbResult<std::vector<PendingFile>> pending_extraction(Library& library);

// Reads the queued files, up to `ahead.readers` at a time, and stores each in turn in ascending id
// order, checking `cancel` before it takes each file's reading: a stopped pass discards what it
// read ahead and leaves every file it did not store queued. Returns how many files were read and
// stored; a failed store ends the pass with its error. It returns only once every call of
// `extract` it made has returned.
DbResult<std::uint32_t> extract_pending(Library& library, extract::ExtractLimits limits,
                                        const std::atomic<bool>& cancel,
                                        const ExtractProgress& progress, const ExtractFn& extract,
                                        ReadAhead ahead = default_read_ahead());

// extract_pending without progress.
DbResult<std::uint32_t> extract_pending_quiet(Library& library, extract::ExtractLimits limits,
                                              const std::atomic<bool>& cancel,
                                              const ExtractFn& extract,
                                              ReadAhead ahead = default_read_ahead());

// Stores one result in one transaction: status word, title and pages on the files row while it is
// still unread and still has the pending file's size, modification time and hash; then, when the
// text is not empty, the content row and the full-text row. A row that was read meanwhile, has
// changed or is gone is left alone, and that is no error.
DbResult<void> store_extraction(Library& library, const PendingFile& file,
                                const extract::Extraction& extraction);

// The stored text of a file; none when it has no content row.
DbResult<std::optional<std::string>> document_text(Library& library, std::int64_t file_id);

} // namespace vemra::index
