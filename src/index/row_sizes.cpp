// Row sizes in memory and row_bm25, FTS5's bm25 with its row sizes taken from them.
#include "index/row_sizes.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "base/trace.h"
#include "index/han_kana_tokenizer.h"

namespace vemra::index {
namespace {

// bm25's constants, as FTS5 fixes them.
constexpr double kK1 = 1.2;
constexpr double kB = 0.75;

// One varint of a docsize record (SQLite's format: seven bits a byte, high bit set on all but
// the last, a ninth byte of eight bits); none when the record ends inside it.
std::optional<std::uint64_t> read_varint(const unsigned char*& at, const unsigned char* end) {
  std::uint64_t value = 0;
  for (int i = 0; i < 9; ++i) {
    if (at == end)
      return std::nullopt;
    const unsigned char byte = *at++;
    if (i == 8)
      return (value << 8) | byte;
    value = (value << 7) | (byte & 0x7F);
    if ((byte & 0x80) == 0)
      return value;
  }
  return value;
}

// What bm25 works out once per statement: the phrases' weights and the average row size.
struct QueryTerms {
  double avgdl = 0;
  std::vector<double> idf;
  std::vector<double> freq; // per row, reset before each
};

int count_row(const Fts5ExtensionApi*, Fts5Context*, void* count) {
  ++*static_cast<sqlite3_int64*>(count);
  return SQLITE_OK;
}

// The same steps as bm25 in the same order, so that every score is the same double.
int query_terms(const Fts5ExtensionApi* api, Fts5Context* fts, QueryTerms*& out) {
  out = static_cast<QueryTerms*>(api->xGetAuxdata(fts, 0));
  if (out)
    return SQLITE_OK;
  auto terms = std::make_unique<QueryTerms>();
  const int phrases = api->xPhraseCount(fts);
  sqlite3_int64 rows = 0;
  sqlite3_int64 tokens = 0;
  int rc = api->xRowCount(fts, &rows);
  if (rc == SQLITE_OK)
    rc = api->xColumnTotalSize(fts, -1, &tokens);
  if (rc != SQLITE_OK)
    return rc;
  terms->avgdl = static_cast<double>(tokens) / static_cast<double>(rows);
  for (int i = 0; i < phrases; ++i) {
    sqlite3_int64 hits = 0;
    rc = api->xQueryPhrase(fts, i, &hits, &count_row);
    if (rc != SQLITE_OK)
      return rc;
    double idf =
        std::log((static_cast<double>(rows - hits) + 0.5) / (static_cast<double>(hits) + 0.5));
    if (idf <= 0.0)
      idf = 1e-6;
    terms->idf.push_back(idf);
  }
  terms->freq.assign(static_cast<std::size_t>(phrases), 0.0);
  rc = api->xSetAuxdata(fts, terms.get(), [](void* p) { delete static_cast<QueryTerms*>(p); });
  if (rc != SQLITE_OK)
    return rc; // FTS5 has already freed it
  out = terms.release();
  return SQLITE_OK;
}

void row_bm25(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* ctx, int argc,
              sqlite3_value** argv) {
  const auto* sizes = static_cast<const RankSizes*>(api->xUserData(fts));
  QueryTerms* terms = nullptr;
  int rc = query_terms(api, fts, terms);
  int instances = 0;
  if (rc == SQLITE_OK) {
    std::fill(terms->freq.begin(), terms->freq.end(), 0.0);
    rc = api->xInstCount(fts, &instances);
  }
  for (int i = 0; rc == SQLITE_OK && i < instances; ++i) {
    int phrase = 0;
    int column = 0;
    int offset = 0;
    rc = api->xInst(fts, i, &phrase, &column, &offset);
    if (rc == SQLITE_OK) {
      const double weight = argc > column ? sqlite3_value_double(argv[column]) : 1.0;
      terms->freq[static_cast<std::size_t>(phrase)] += weight;
    }
  }
  double row_tokens = 0.0;
  if (rc == SQLITE_OK) {
    std::optional<std::int64_t> known;
    if (sizes->lent)
      known = sizes->lent->tokens(api->xRowid(fts));
    if (known) {
      row_tokens = static_cast<double>(static_cast<int>(*known));
    } else {
      int counted = 0;
      rc = api->xColumnSize(fts, -1, &counted);
      row_tokens = static_cast<double>(counted);
    }
  }
  if (rc != SQLITE_OK) {
    sqlite3_result_error_code(ctx, rc);
    return;
  }
  double score = 0.0;
  for (std::size_t i = 0; i < terms->idf.size(); ++i) {
    const double f = terms->freq[i];
    score +=
        terms->idf[i] * ((f * (kK1 + 1.0)) / (f + kK1 * (1 - kB + kB * row_tokens / terms->avgdl)));
  }
  sqlite3_result_double(ctx, -1.0 * score);
}

} // namespace

std::optional<std::int64_t> RowSizes::tokens(std::int64_t id) const {
  const auto at = std::lower_bound(ids_.begin(), ids_.end(), id);
  if (at == ids_.end() || *at != id)
    return std::nullopt;
  return tokens_[static_cast<std::size_t>(at - ids_.begin())];
}

void RowSizes::clear() {
  ids_.clear();
  tokens_.clear();
}

DbResult<void> RowSizes::load(Connection& conn) {
  TraceSpan span("row sizes build");
  clear();
  auto scan = conn.prepare_cached("SELECT id, sz FROM main.content_fts_docsize ORDER BY id");
  if (!scan)
    return vemra::unexpected(std::move(scan).error());
  auto walked = for_each_row(**scan, [&](Statement& row) -> DbResult<void> {
    sqlite3_stmt* raw = row.raw();
    const auto* at = static_cast<const unsigned char*>(sqlite3_column_blob(raw, 1));
    const unsigned char* end = at + sqlite3_column_bytes(raw, 1);
    std::int64_t total = 0;
    // A record FTS5 itself would not read the same way is left out: its rows take FTS5's count.
    while (at != end) {
      auto column = read_varint(at, end);
      if (!column || *column > 0x7FFFFFFF)
        return {};
      total += static_cast<std::int64_t>(*column);
    }
    if (total > 0x7FFFFFFF)
      return {};
    ids_.push_back(sqlite3_column_int64(raw, 0));
    tokens_.push_back(total);
    return {};
  });
  if (!walked) {
    clear();
    return walked;
  }
  return {};
}

DbResult<void> install_row_bm25(Connection& conn, RankSizes& sizes) {
  auto api = fts5_api_of(conn);
  if (!api)
    return vemra::unexpected(std::move(api).error());
  const int rc = (*api)->xCreateFunction(*api, "row_bm25", &sizes, &row_bm25, nullptr);
  if (rc != SQLITE_OK)
    return vemra::unexpected(sqlite_error(conn.raw(), rc));
  return {};
}

} // namespace vemra::index
