// The extraction pass and its statements.
#include "index/extraction_pass.h"

#include <limits>
#include <string_view>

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
  return refresh_fts_row(conn, file.id);
}

} // namespace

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
                                        const ExtractProgress& progress, const ExtractFn& extract) {
  auto pending = pending_extraction(library);
  if (!pending)
    return vemra::unexpected(std::move(pending).error());
  const std::uint32_t total = count_of(pending->size());
  progress(0, total);
  std::uint32_t done = 0;
  for (const PendingFile& file : *pending) {
    if (cancel.load())
      break;
    // Read without the connection lock: browsing, searching and writes go on meanwhile.
    const extract::Extraction extraction = extract(std::filesystem::path(file.path), limits);
    if (auto stored = store_extraction(library, file, extraction); !stored) {
      return vemra::unexpected(std::move(stored).error());
    }
    ++done;
    progress(done, total);
  }
  return done;
}

DbResult<std::uint32_t> extract_pending_quiet(Library& library, extract::ExtractLimits limits,
                                              const std::atomic<bool>& cancel,
                                              const ExtractFn& extract) {
  return extract_pending(
      library, limits, cancel, [](std::uint32_t, std::uint32_t) {}, extract);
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
