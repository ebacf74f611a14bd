// The extraction pass: reads every queued document (extract NULL, state ok) through the text
// extraction and stores its status, title, page count and text with its full-text row; and
// `document_text`, the stored text of one file. The connection lock is held for the pending query
// and for each file's transaction, never while a document is read.
#pragma once

#include <atomic>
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
// readers itself, so the pass takes the extraction as a function.
using ExtractFn =
    std::function<extract::Extraction(const std::filesystem::path&, extract::ExtractLimits)>;

// (done, total): first (0, total), then after each stored file.
using ExtractProgress = std::function<void(std::uint32_t done, std::uint32_t total)>;

// Every queued file in ascending id order, read at once.
DbResult<std::vector<PendingFile>> pending_extraction(Library& library);

// Reads and stores each queued file in turn, checking `cancel` before each one (a stopped pass
// leaves the rest queued). Returns how many files were read and stored; a failed store ends the
// pass with its error.
DbResult<std::uint32_t> extract_pending(Library& library, extract::ExtractLimits limits,
                                        const std::atomic<bool>& cancel,
                                        const ExtractProgress& progress, const ExtractFn& extract);

// extract_pending without progress.
DbResult<std::uint32_t> extract_pending_quiet(Library& library, extract::ExtractLimits limits,
                                              const std::atomic<bool>& cancel,
                                              const ExtractFn& extract);

// Stores one result in one transaction: status word, title and pages on the files row while it is
// still unread and still has the pending file's size, modification time and hash; then, when the
// text is not empty, the content row and the full-text row. A row that was read meanwhile, has
// changed or is gone is left alone, and that is no error.
DbResult<void> store_extraction(Library& library, const PendingFile& file,
                                const extract::Extraction& extraction);

// The stored text of a file; none when it has no content row.
DbResult<std::optional<std::string>> document_text(Library& library, std::int64_t file_id);

} // namespace vemra::index
