// The benchmark library generator: folders a few levels deep, file names and texts drawn from a
// Zipf-distributed vocabulary (common English words first, then made-up words), tags, categories,
// dates over ten years, and a share of identical copies, missing and empty files.
#include "browse_library.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <string_view>
#include <vector>

#include "index/library.h"
#include "index/sqlite.h"

namespace vemra::bench {
namespace {

using index::Connection;
using index::Statement;
using vemra::AppError;

// The most frequent words come first: their rank sets their frequency.
constexpr std::array<std::string_view, 120> kEnglish = {
    "the",      "of",          "and",        "to",       "a",          "in",           "for",
    "is",       "on",          "that",       "by",       "this",       "with",         "you",
    "it",       "not",         "or",         "be",       "are",        "from",         "at",
    "as",       "your",        "all",        "have",     "new",        "more",         "an",
    "was",      "we",          "will",       "can",      "us",         "about",        "if",
    "page",     "my",          "has",        "our",      "one",        "other",        "do",
    "no",       "information", "time",       "they",     "year",       "he",           "up",
    "which",    "their",       "account",    "there",    "use",        "date",         "total",
    "amount",   "service",     "please",     "number",   "customer",   "order",        "report",
    "contract", "tax",         "office",     "policy",   "company",    "insurance",    "period",
    "document", "agreement",   "client",     "balance",  "statement",  "project",      "meeting",
    "address",  "contractor",  "department", "contrary", "manager",    "budget",       "schedule",
    "contrast", "insured",     "claim",      "delivery", "review",     "contractual",  "section",
    "product",  "quality",     "employee",   "salary",   "annual",     "quarter",      "revenue",
    "expenses", "receipt",     "invoice",    "letter",   "medical",    "patient",      "doctor",
    "manual",   "install",     "device",     "warranty", "support",    "contribution", "credit",
    "bank",     "transfer",    "signature",  "terms",    "conditions", "notice",       "deadline",
    "summary"};

// None of these starts with "c" or "z", and neither "contr", "payment" nor "zymurgical" can be
// spelt from them, so made-up words do not add hits to those searches.
constexpr std::array<std::string_view, 24> kSyllables = {
    "ka",  "lo",  "mi", "ter", "san", "dor", "vel", "ri", "po",  "nax", "bel", "tu",
    "gra", "fen", "os", "lim", "qua", "zen", "har", "wi", "del", "mon", "sti", "ru"};

// A folder's id is its position plus one. The browse bench filters by ids 1 and 7 and by the path
// of Documents/Work, so reordering this list changes what it measures.
constexpr std::array<std::string_view, 8> kLibraryFolders = {
    "/home/user/Documents", "/home/user/Downloads", "/home/user/Desktop", "/mnt/archive/scans",
    "/mnt/archive/office",  "/srv/shared/finance",  "/srv/shared/legal",  "/media/usb/backup"};

constexpr std::array<std::string_view, 12> kSubfolders = {
    "Work",      "Private", "Taxes", "Invoices", "Projects", "Letters",
    "Contracts", "Health",  "Old",   "Drafts",   "Scans",    "Misc"};

// The word goes into the kind column and the extension ends the file name. The weights in the
// table below add up to 100, so each reads as a percentage.
struct KindShare {
  std::string_view word;
  std::string_view extension;
  int weight;
};
constexpr std::array<KindShare, 10> kKinds = {{{"pdf", ".pdf", 40},
                                               {"word", ".docx", 20},
                                               {"excel", ".xlsx", 8},
                                               {"powerpoint", ".pptx", 4},
                                               {"text", ".txt", 10},
                                               {"markdown", ".md", 8},
                                               {"rtf", ".rtf", 2},
                                               {"odtext", ".odt", 4},
                                               {"odsheet", ".ods", 2},
                                               {"odpres", ".odp", 2}}};

constexpr std::array<std::string_view, 9> kCategories = {
    "invoice", "receipt", "letter", "contract", "tax", "medical", "insurance", "manual", "cv"};

constexpr std::size_t kMadeUpWords = 20'000;
constexpr std::size_t kTags = 30;
// An upper bound: the documents are drawn with repeats, so fewer than 40 may hold the rare word.
constexpr std::uint32_t kRareDocs = 40;
constexpr std::int64_t kFirstDay = 1'420'070'400; // 2015-01-01
// Leap days are not counted, so the latest modified time is 2024-12-29, a little short of ten
// calendar years.
constexpr std::int64_t kTenYears = 10LL * 365 * 86'400;

// Holds the words by rank beside the running sums of their weights, index for index. Building it
// draws from the caller's generator, so a given seed gives the same words only if nothing was
// drawn before.
class Vocabulary {
public:
  explicit Vocabulary(std::mt19937_64& rng) {
    for (std::string_view w : kEnglish)
      words_.emplace_back(w);
    std::uniform_int_distribution<int> parts(2, 4);
    std::uniform_int_distribution<std::size_t> syllable(0, kSyllables.size() - 1);
    // Repeats are not filtered out. A made-up word that comes up twice holds two ranks, and its
    // chances add up.
    while (words_.size() < kEnglish.size() + kMadeUpWords) {
      std::string w;
      for (int n = parts(rng); n > 0; --n)
        w += kSyllables[syllable(rng)];
      words_.push_back(std::move(w));
    }
    double sum = 0;
    for (std::size_t r = 0; r < words_.size(); ++r) {
      // The weight falls with rank: 1, 0.483 and 0.316 for the first three words, with running
      // sums 1, 1.483 and 1.798. A draw of 1.2 therefore lands on the second word, "of".
      sum += 1.0 / std::pow(static_cast<double>(r + 1), 1.05);
      cumulative_.push_back(sum);
    }
  }

  const std::string& draw(std::mt19937_64& rng) const {
    std::uniform_real_distribution<double> u(0.0, cumulative_.back());
    // Finds the first running sum not below the draw, a binary search over about 20,000 entries.
    // The index is capped at the last word in case the search reaches the end.
    const auto it = std::lower_bound(cumulative_.begin(), cumulative_.end(), u(rng));
    return words_[std::min<std::size_t>(static_cast<std::size_t>(it - cumulative_.begin()),
                                        words_.size() - 1)];
  }

private:
  std::vector<std::string> words_;
  std::vector<double> cumulative_;
};

std::string tag_name(std::size_t n) {
  std::string out = "tag";
  out += std::to_string(n);
  return out;
}

// Four random 64-bit numbers written as 16 digits each, 64 in all. The value is not computed from
// any text; files count as copies because they are given the same string.
std::string hex_digest(std::mt19937_64& rng) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < 4; ++i) {
    std::uint64_t v = rng();
    for (int j = 0; j < 16; ++j, v >>= 4)
      out += kHex[v & 0xF];
  }
  return out;
}

std::string text_of(std::mt19937_64& rng, const Vocabulary& vocab, bool with_common, bool with_rare,
                    const PlantedWords& planted) {
  std::uniform_int_distribution<int> words(250, 550);
  std::uniform_int_distribution<int> sentence(6, 18);
  const int total = words(rng);
  std::string out;
  int left_in_sentence = sentence(rng);
  // Without a planted word the position is -1, which no i equals. A text of 300 words has the
  // common word at 100 and the rare one at 150; with at least 250 words the two positions cannot
  // meet.
  const int common_at = with_common ? total / 3 : -1;
  const int rare_at = with_rare ? total / 2 : -1;
  for (int i = 0; i < total; ++i) {
    std::string w = i == common_at ? planted.common : i == rare_at ? planted.rare : vocab.draw(rng);
    // Each word is followed by at least a space, so a non-empty text has two characters to look
    // at. A sentence starts at the beginning or after a full stop and a space.
    const bool starts = out.empty() || (out.back() == ' ' && out[out.size() - 2] == '.');
    // w is a copy, so the capital letter does not reach the vocabulary or the planted words.
    if (starts)
      w[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(w[0])));
    out += w;
    if (--left_in_sentence == 0) {
      out += ". ";
      left_in_sentence = sentence(rng);
    } else {
      out += ' ';
    }
  }
  return out;
}

// Runs a bound statement once and readies it for the next row. The result is kept before the reset
// so that an error still reaches the caller. SQLite refuses new bindings on a statement that was
// stepped and not reset, and clearing keeps one row's values out of the next.
vemra::expected<void, AppError> step(Statement& s) {
  auto ran = s.run();
  s.reset();
  s.clear_bindings();
  return ran;
}

// Writes the whole library in one transaction from one random generator. The order of the draws is
// part of the result: an added or moved draw changes all rows after it, even with the same seed.
vemra::expected<void, AppError> generate(Connection& conn, const LibraryShape& shape) {
  const PlantedWords planted = planted_words();
  std::mt19937_64 rng(shape.seed);
  const Vocabulary vocab(rng);

  auto tx = index::Transaction::begin(conn);
  if (!tx)
    return vemra::unexpected(tx.error());

  // Folders and their subfolder paths, up to four levels below each.
  std::vector<std::vector<std::string>> dirs(kLibraryFolders.size());
  {
    auto ins = conn.prepare("INSERT INTO folders (id, path) VALUES (?1, ?2)");
    if (!ins)
      return vemra::unexpected(ins.error());
    std::uniform_int_distribution<std::size_t> sub(0, kSubfolders.size() - 1);
    std::uniform_int_distribution<int> depth(0, 4);
    for (std::size_t f = 0; f < kLibraryFolders.size(); ++f) {
      if (auto b = ins->bind_all(static_cast<std::int64_t>(f + 1), kLibraryFolders[f]); !b)
        return b;
      if (auto r = step(*ins); !r)
        return r;
      // A known subfolder for the subfolder filter, then random ones.
      dirs[f].push_back(std::string(kLibraryFolders[f]) + "/Work");
      dirs[f].push_back(std::string(kLibraryFolders[f]) + "/Work/Reports 2021");
      // Two fixed paths and 58 random ones make 60 per folder, the range that dir_of draws from
      // below. Change both together. A path may occur twice, which only makes it more likely.
      for (int d = 2; d < 60; ++d) {
        std::string p(kLibraryFolders[f]);
        for (int n = depth(rng); n > 0; --n) {
          p += '/';
          p += kSubfolders[sub(rng)];
          // Only the deepest level can get a year, in about half the cases, as in
          // "/srv/shared/legal/Old/Taxes 2019". A depth of 0 leaves the library folder itself.
          if (n == 1 && rng() % 2 == 0)
            p.append(" ").append(std::to_string(2015 + rng() % 10));
        }
        dirs[f].push_back(std::move(p));
      }
    }
  }

  // Tags: the first kTags - 1 by hand, one automatic tag that no count may show.
  {
    auto ins = conn.prepare("INSERT INTO tags (id, name, auto) VALUES (?1, ?2, ?3)");
    if (!ins)
      return vemra::unexpected(ins.error());
    for (std::size_t t = 1; t <= kTags; ++t) {
      const std::string name = t == kTags ? std::string("auto-sorted") : tag_name(t);
      if (auto b = ins->bind_all(static_cast<std::int64_t>(t), name, t == kTags ? 1 : 0); !b)
        return b;
      if (auto r = step(*ins); !r)
        return r;
    }
  }

  // These five statements are prepared once and reused for each file. The same number serves as
  // files.id, the file_id of the other tables and the rowid of content_fts, which ties the rows
  // together.
  auto file_ins = conn.prepare(
      "INSERT INTO files (id, folder_id, path, name, size, kind, created, modified, hash, state, "
      "extract, title, pages) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)");
  auto content_ins = conn.prepare("INSERT INTO content (file_id, text) VALUES (?1, ?2)");
  auto fts_ins =
      conn.prepare("INSERT INTO content_fts (rowid, name, text, tags) VALUES (?1, ?2, ?3, ?4)");
  auto tag_ins = conn.prepare("INSERT INTO file_tags (file_id, tag_id) VALUES (?1, ?2)");
  auto cat_ins =
      conn.prepare("INSERT INTO auto_tags (file_id, category, score) VALUES (?1, ?2, ?3)");
  for (auto* s : {&file_ins, &content_ins, &fts_ins, &tag_ins, &cat_ins}) {
    if (!*s)
      return vemra::unexpected(s->error());
  }

  std::vector<int> kind_weights;
  for (const auto& k : kKinds)
    kind_weights.push_back(k.weight);
  std::discrete_distribution<std::size_t> kind_of(kind_weights.begin(), kind_weights.end());
  std::uniform_int_distribution<std::size_t> folder_of(0, kLibraryFolders.size() - 1);
  std::uniform_int_distribution<std::size_t> dir_of(0, 59);
  std::uniform_int_distribution<std::int64_t> when(0, kTenYears);
  std::uniform_int_distribution<int> percent(0, 99);
  std::uniform_int_distribution<std::size_t> tag_of(1, kTags);
  std::uniform_int_distribution<std::size_t> category_of(0, kCategories.size() - 1);
  // The range starts at 1 like the file ids, so the shape must ask for at least one file.
  std::uniform_int_distribution<std::uint32_t> rare_doc(1, shape.files);
  std::vector<std::uint32_t> rare_docs;
  for (std::uint32_t i = 0; i < kRareDocs; ++i)
    rare_docs.push_back(rare_doc(rng));

  std::vector<std::string> hashes;
  hashes.reserve(shape.files);
  for (std::uint32_t i = 1; i <= shape.files; ++i) {
    const auto& kind = kKinds[kind_of(rng)];
    const std::size_t folder = folder_of(rng);
    std::string name;
    // About 3% of the names hold "quarterlyreport_". The planted "uarterlyrep" is a piece from its
    // middle, so a search for it has to match inside a word.
    if (percent(rng) < 3) {
      name = "quarterlyreport_";
      name += std::to_string(2015 + rng() % 10);
    } else {
      name = vocab.draw(rng);
      name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
      name += (rng() % 2 == 0 ? " " : "_") + vocab.draw(rng);
      if (rng() % 3 == 0)
        name.append(" ").append(std::to_string(2015 + rng() % 10));
    }
    // The file number makes each name unique, and with it each path, even when the drawn words and
    // folder repeat.
    name.append(" ").append(std::to_string(i)).append(kind.extension);
    const std::string path = dirs[folder][dir_of(rng)] + "/" + name;

    const std::int64_t modified = kFirstDay + when(rng);
    std::optional<std::int64_t> created;
    if (percent(rng) >= 10)
      created = modified - when(rng) / 20;

    // 8% copies of an earlier file, 2% missing, 0.5% empty, 3% not hashed yet.
    const int roll = percent(rng);
    std::optional<std::string> hash;
    // The first file has nothing to copy, so a low roll there falls through to a new hash. A copy
    // shares only the hash: its name, text and size are its own.
    if (roll < 8 && !hashes.empty()) {
      hash = hashes[rng() % hashes.size()];
    } else if (roll >= 97) {
      hash = std::nullopt;
    } else {
      hash = hex_digest(rng);
    }
    // Copied hashes go back into the list too, so a hash with several copies is picked more often
    // and some groups grow large.
    if (hash)
      hashes.push_back(*hash);
    const bool empty = rng() % 200 == 0;
    const std::string state = percent(rng) < 2 ? "missing" : "ok";

    const bool rare = std::find(rare_docs.begin(), rare_docs.end(), i) != rare_docs.end();
    const std::string text = text_of(rng, vocab, percent(rng) < 33, rare, planted);
    // Sized like a file larger than its text: 2,000 characters give 10,096 bytes. An empty file
    // gets size 0 here, while its text is still stored.
    const std::int64_t size = empty ? 0 : static_cast<std::int64_t>(text.size()) * 3 + 4096;
    const std::optional<std::int64_t> pages =
        kind.word == "pdf" ? std::optional<std::int64_t>(1 + rng() % 40) : std::nullopt;

    // The arguments follow ?1 to ?13 in the insert above, so a new column has to be added at the
    // same place in both.
    if (auto b = file_ins->bind_all(
            static_cast<std::int64_t>(i), static_cast<std::int64_t>(folder + 1), path, name, size,
            kind.word, created, modified, hash, state, "ok", std::optional<std::string>(), pages);
        !b)
      return b;
    if (auto r = step(*file_ins); !r)
      return r;
    if (auto b = content_ins->bind_all(static_cast<std::int64_t>(i), text); !b)
      return b;
    if (auto r = step(*content_ins); !r)
      return r;

    std::string tags;
    // 60% of files get no tag and the rest one to three draws. A tag drawn again is skipped, so a
    // file never gets the same pair twice but may end with fewer tags than drawn.
    const int tag_count = percent(rng) < 60 ? 0 : 1 + static_cast<int>(rng() % 3);
    std::vector<std::size_t> chosen;
    for (int t = 0; t < tag_count; ++t) {
      const std::size_t tag = tag_of(rng);
      if (std::find(chosen.begin(), chosen.end(), tag) != chosen.end())
        continue;
      chosen.push_back(tag);
      if (auto b = tag_ins->bind_all(static_cast<std::int64_t>(i), static_cast<std::int64_t>(tag));
          !b)
        return b;
      if (auto r = step(*tag_ins); !r)
        return r;
      if (!tags.empty())
        tags += ' ';
      // The index takes the tag names as one text separated by spaces. The naming must stay the
      // same as in the tags table above.
      tags += tag == kTags ? std::string("auto-sorted") : tag_name(tag);
    }
    if (auto b = fts_ins->bind_all(static_cast<std::int64_t>(i), name, text, tags); !b)
      return b;
    if (auto r = step(*fts_ins); !r)
      return r;

    if (percent(rng) < 50) {
      if (auto b =
              cat_ins->bind_all(static_cast<std::int64_t>(i), kCategories[category_of(rng)], 0.8);
          !b)
        return b;
      if (auto r = step(*cat_ins); !r)
        return r;
    }
  }

  // The stamp commits together with the rows, so a database that carries it holds a finished
  // library.
  auto mark = conn.prepare("INSERT INTO settings (key, value) VALUES ('bench_shape', ?1)");
  if (!mark)
    return vemra::unexpected(mark.error());
  const std::string stamp = std::to_string(shape.files) + "/" + std::to_string(shape.seed);
  if (auto b = mark->bind_all(stamp); !b)
    return b;
  if (auto r = mark->run(); !r)
    return r;
  if (auto c = tx->commit(); !c)
    return c;
  // Run after the commit, when the tables are full, so that SQLite's planner has statistics on the
  // real row counts.
  return conn.exec("ANALYZE; PRAGMA optimize");
}

} // namespace

// "zymurgical" and "payment" are not in kEnglish, so they appear only where text_of plants them.
// "the" has the top rank, and "contr" begins six listed words, from "contract" to "contribution".
PlantedWords planted_words() {
  return {"zymurgical", "payment", "the", "contr", "uarterlyrep"};
}

std::string pasted_text(std::size_t bytes, const LibraryShape& shape) {
  const PlantedWords planted = planted_words();
  // The vocabulary is the first thing drawn from the seed, as in generate, so the pasted text uses
  // the library's own words. Whole texts are appended, so the result can run past the size asked
  // for by part of one text.
  std::mt19937_64 rng(shape.seed);
  const Vocabulary vocab(rng);
  std::string out;
  while (out.size() < bytes)
    out += text_of(rng, vocab, false, false, planted);
  return out;
}

// Returns false when the database at the path already has this shape and true when a new one was
// made, which replaces whatever was there.
vemra::expected<bool, AppError> ensure_library(const std::filesystem::path& path,
                                               const LibraryShape& shape) {
  // Must be built exactly as in generate: 100,000 files with seed 5 give "100000/5". It covers
  // only count and seed, so after a change to the generator the old database has to be deleted by
  // hand.
  const std::string stamp = std::to_string(shape.files) + "/" + std::to_string(shape.seed);
  if (std::filesystem::exists(path)) {
    auto conn = Connection::open(path.string());
    if (conn) {
      auto q = conn->prepare("SELECT value FROM settings WHERE key = 'bench_shape'");
      // A failed query, a missing row or another stamp all lead on to a new library. conn goes out
      // of scope before the files are removed.
      if (q && q->expect_row() && q->column_text(0) == stamp)
        return false;
    }
  }
  std::error_code ec;
  // SQLite's side files go with the database, since a leftover -wal file belongs to the old
  // contents. A file that is not there is no error.
  for (const char* suffix : {"", "-wal", "-shm"}) {
    std::filesystem::remove(path.string() + suffix, ec);
  }
  // Opening comes before generate, which only inserts and relies on the tables being there.
  auto library = index::open_library(path);
  if (!library)
    return vemra::unexpected(library.error());
  auto conn = (*library)->lock();
  if (auto done = generate(*conn, shape); !done)
    return vemra::unexpected(done.error());
  return true;
}

} // namespace vemra::bench
