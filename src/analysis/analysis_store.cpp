/*
 * Stores analysis results in the library database: embedding vectors by hash and model, category
 * scores by file, and settings by key. Functions with a single statement go through
 * with_statement, which locks the library and returns what its callback returns; those that must
 * change two tables together hold the lock themselves and use a transaction. The autotagged column
 * ties the tagging together: files at 0 can be queued, storing a file's scores sets it to 1, and a
 * reset puts all files back to 0. Failures are returned as values up to the caller.
 */
#include "analysis/analysis_store.h"

#include <bit>
#include <cstring>

namespace vemra::analysis {

using vemra::AppError;
using index::Statement;

namespace {

// Prepares `sql` through the cache under one hold of the lock and hands the statement to `use`.
template <class Use>
auto with_statement(index::Library& library, std::string_view sql, Use&& use)
    -> std::invoke_result_t<Use&, Statement&> {
  // The lock is held until this returns, so `use` steps through all its rows under it. What `use`
  // returns must own its data, since the statement goes back to the cache.
  auto conn = library.lock();
  auto stmt = conn->prepare_cached(sql);
  if (!stmt)
    return vemra::unexpected(std::move(stmt).error());
  return use(**stmt);
}

// SQLite integers are signed 64-bit, so the value is checked before it is narrowed: 4294967295
// passes, while 4294967296 and -1 give an error instead of a wrapped count.
DbResult<std::uint32_t> count_at(const Statement& s, int index) {
  const std::int64_t value = s.column_int64(index);
  if (value < 0 || value > static_cast<std::int64_t>(UINT32_MAX))
    return vemra::unexpected(AppError::database(
        "Integer " + std::to_string(value) + " is out of range at index " + std::to_string(index)));
  return static_cast<std::uint32_t>(value);
}

} // namespace

// Four bytes per float, lowest byte first whatever the machine's own order, so decode_vector reads
// it back bit for bit: 1.0 has the bits 0x3F800000 and is stored as 00 00 80 3F.
std::vector<std::uint8_t> encode_vector(std::span<const float> vector) {
  std::vector<std::uint8_t> blob;
  blob.reserve(vector.size() * 4);
  for (float v : vector) {
    const auto bits = std::bit_cast<std::uint32_t>(v);
    for (int shift = 0; shift < 32; shift += 8)
      blob.push_back(static_cast<std::uint8_t>(bits >> shift));
  }
  return blob;
}

// Leftover bytes that do not fill a float are ignored: a blob of 10 bytes gives 2 floats, an empty
// one an empty vector.
std::vector<float> decode_vector(std::span<const std::uint8_t> blob) {
  std::vector<float> vector;
  vector.reserve(blob.size() / 4);
  for (std::size_t at = 0; at + 4 <= blob.size(); at += 4) {
    // Each byte is widened first; otherwise it would be promoted to a signed int, and a top byte
    // of 0x80 or more would be shifted into the sign bit.
    const std::uint32_t bits = static_cast<std::uint32_t>(blob[at]) |
                               static_cast<std::uint32_t>(blob[at + 1]) << 8 |
                               static_cast<std::uint32_t>(blob[at + 2]) << 16 |
                               static_cast<std::uint32_t>(blob[at + 3]) << 24;
    vector.push_back(std::bit_cast<float>(bits));
  }
  return vector;
}

// Files whose extraction has ended with any recorded result are queued, not just the successful
// ones; the third column tells the two apart. It cannot be NULL, because rows without a result are
// filtered out.
DbResult<std::vector<PendingFile>> autotag_queue(index::Library& library) {
  return with_statement(
      library,
      "SELECT id, hash, extract = 'ok' FROM files WHERE autotagged = 0 AND extract IS NOT NULL "
      "AND state = 'ok' ORDER BY id",
      [](Statement& s) -> DbResult<std::vector<PendingFile>> {
        std::vector<PendingFile> queue;
        for (;;) {
          auto row = s.step();
          // A step has three outcomes: an error, true for a row, false at the end. The error must
          // be ruled out before the value is read.
          if (!row)
            return vemra::unexpected(std::move(row).error());
          if (!*row)
            return queue;
          queue.push_back(
              PendingFile{s.column_int64(0), s.column_opt_text(1), s.column_int64(2) != 0});
        }
      });
}

// The conditions must stay the same as in autotag_queue, or the number would no longer match the
// queue's length.
DbResult<std::uint32_t> autotag_pending(index::Library& library) {
  return with_statement(library,
                        "SELECT COUNT(*) FROM files WHERE autotagged = 0 AND extract IS NOT NULL "
                        "AND state = 'ok'",
                        [](Statement& s) -> DbResult<std::uint32_t> {
                          // COUNT(*) gives one row even when no file matches, so a missing row is
                          // treated as an error.
                          if (auto row = s.expect_row(); !row)
                            return vemra::unexpected(std::move(row).error());
                          return count_at(s, 0);
                        });
}

DbResult<std::optional<std::vector<float>>>
cached_embedding(index::Library& library, std::string_view hash, std::string_view model) {
  return with_statement(library, "SELECT vec FROM embeddings WHERE hash = ?1 AND model = ?2",
                        [&](Statement& s) -> DbResult<std::optional<std::vector<float>>> {
                          if (auto bound = s.bind_all(hash, model); !bound)
                            return vemra::unexpected(std::move(bound).error());
                          auto row = s.step();
                          if (!row)
                            return vemra::unexpected(std::move(row).error());
                          // No row is a normal miss, returned as an empty optional; a stored empty
                          // blob would instead give an optional holding an empty vector.
                          if (!*row)
                            return std::optional<std::vector<float>>();
                          return std::optional<std::vector<float>>(decode_vector(s.column_blob(0)));
                        });
}

DbResult<void> cache_embedding(index::Library& library, std::string_view hash,
                               std::string_view model, std::span<const float> vector) {
  // Encoded before the library is locked, so the lock is not held for the conversion.
  const std::vector<std::uint8_t> blob = encode_vector(vector);
  return with_statement(library,
                        "INSERT OR REPLACE INTO embeddings (hash, model, vec) VALUES (?1, ?2, ?3)",
                        [&](Statement& s) -> DbResult<void> {
                          if (auto bound = s.bind_all(hash, model); !bound)
                            return bound;
                          // bind_all has filled the first two parameters; the blob goes in
                          // separately as the third.
                          if (auto bound = s.bind_blob(3, blob.data(), blob.size()); !bound)
                            return bound;
                          return s.run();
                        });
}

// Replaces the file's scores and marks it as tagged in one transaction, so a failure part way
// leaves the earlier scores and mark in place. With no scores the old ones are still removed and
// the file is still marked, so it does not stay in the queue.
DbResult<void> store_auto_tags(index::Library& library, std::int64_t file_id,
                               std::span<const CategoryScore> scores) {
  // One hold of the lock covers all the statements; going through with_statement would release it
  // between them.
  auto conn = library.lock();
  return index::in_transaction(*conn, [&]() -> DbResult<void> {
    auto run = [&](std::string_view sql, auto&&... values) -> DbResult<void> {
      auto stmt = conn->prepare_cached(sql);
      if (!stmt)
        return vemra::unexpected(std::move(stmt).error());
      if (auto bound = (*stmt)->bind_all(values...); !bound)
        return bound;
      return (*stmt)->run();
    };
    if (auto r = run("DELETE FROM auto_tags WHERE file_id = ?1", file_id); !r)
      return r;
    for (const CategoryScore& score : scores) {
      if (auto r = run("INSERT INTO auto_tags (file_id, category, score) VALUES (?1, ?2, ?3)",
                       file_id, score.key, static_cast<double>(score.score));
          !r)
        return r;
    }
    // If the extraction result has been cleared since the file was queued, the mark is left as it
    // was, so a file at 0 can be queued again once it has a new result.
    return run("UPDATE files SET autotagged = 1 WHERE id = ?1 AND extract IS NOT NULL", file_id);
  });
}

// Highest score first; equal scores come in no set order. Scores were widened from float to double
// when stored, so narrowing them here gives back the same values.
DbResult<std::vector<std::pair<std::string, float>>> file_auto_tags(index::Library& library,
                                                                    std::int64_t file_id) {
  return with_statement(
      library, "SELECT category, score FROM auto_tags WHERE file_id = ?1 ORDER BY score DESC",
      [&](Statement& s) -> DbResult<std::vector<std::pair<std::string, float>>> {
        if (auto bound = s.bind_all(file_id); !bound)
          return vemra::unexpected(std::move(bound).error());
        std::vector<std::pair<std::string, float>> rows;
        for (;;) {
          auto row = s.step();
          if (!row)
            return vemra::unexpected(std::move(row).error());
          if (!*row)
            return rows;
          rows.emplace_back(s.column_text(0), static_cast<float>(s.column_double(1)));
        }
      });
}

// A category without any tags has no entry rather than a 0, and the order is not set. One count
// out of range fails the whole call.
DbResult<std::vector<std::pair<std::string, std::uint32_t>>>
category_totals(index::Library& library) {
  return with_statement(
      library, "SELECT category, COUNT(*) FROM auto_tags GROUP BY category",
      [](Statement& s) -> DbResult<std::vector<std::pair<std::string, std::uint32_t>>> {
        std::vector<std::pair<std::string, std::uint32_t>> rows;
        for (;;) {
          auto row = s.step();
          if (!row)
            return vemra::unexpected(std::move(row).error());
          if (!*row)
            return rows;
          auto count = count_at(s, 1);
          if (!count)
            return vemra::unexpected(std::move(count).error());
          rows.emplace_back(s.column_text(0), *count);
        }
      });
}

// Both changes share a transaction: tags deleted without the marks being cleared would leave files
// untagged and out of the queue.
DbResult<void> reset_auto_tags(index::Library& library) {
  auto conn = library.lock();
  return index::in_transaction(*conn, [&]() -> DbResult<void> {
    if (auto r = conn->exec("DELETE FROM auto_tags"); !r)
      return r;
    return conn->exec("UPDATE files SET autotagged = 0");
  });
}

// A key that was never set gives an empty optional, which differs from a key stored with an empty
// string.
DbResult<std::optional<std::string>> get_setting(index::Library& library, std::string_view key) {
  return with_statement(library, "SELECT value FROM settings WHERE key = ?1",
                        [&](Statement& s) -> DbResult<std::optional<std::string>> {
                          if (auto bound = s.bind_all(key); !bound)
                            return vemra::unexpected(std::move(bound).error());
                          auto row = s.step();
                          if (!row)
                            return vemra::unexpected(std::move(row).error());
                          if (!*row)
                            return std::optional<std::string>();
                          return std::optional<std::string>(s.column_text(0));
                        });
}

// An existing key has its value updated in place; ?2 appears twice in the statement but is bound
// once.
DbResult<void> set_setting(index::Library& library, std::string_view key, std::string_view value) {
  return with_statement(
      library,
      "INSERT INTO settings (key, value) VALUES (?1, ?2) ON CONFLICT(key) DO UPDATE SET value = ?2",
      [&](Statement& s) -> DbResult<void> {
        if (auto bound = s.bind_all(key, value); !bound)
          return bound;
        return s.run();
      });
}

} // namespace vemra::analysis
