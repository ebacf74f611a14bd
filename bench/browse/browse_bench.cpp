// Latency of every browse call shape and of search on a 100,000-file library: p50 and p95 over
// repeated runs, and beside each search the bare FTS5 MATCH with bm25 for the same expression
// (and that MATCH with the snippets of its page, the least a search showing snippets does).
// Usage: browse_bench [database path [page cache MiB]] (default /tmp/vemra-bench/vemra.db,
// and SQLite's page cache as the library opens it).
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "browse_library.h"
#include "index/date_tree.h"
#include "index/facets.h"
#include "index/file_rows.h"
#include "index/folder_tree.h"
#include "index/library.h"
#include "index/search.h"
#include "index/search_terms.h"

namespace {

using namespace vemra;
using Clock = std::chrono::steady_clock;

constexpr int kWarmUp = 3;
constexpr int kMaxRuns = 40;
constexpr int kMinRuns = 12;
constexpr double kBudgetMs = 6000;        // per call shape, once kMinRuns are taken
constexpr std::uint32_t kPage = 100;      // rows of a listing page
constexpr std::uint32_t kSearchPage = 50; // hits of a search page

struct Timing {
  double p50 = 0;   // wall clock, ms
  double p95 = 0;   // wall clock, ms
  double cpu50 = 0; // this thread's CPU time, ms: steadier than the wall on a busy machine
  std::size_t rows = 0;
};

double thread_cpu_ms() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// The nearest-rank percentile of sorted samples.
double percentile(const std::vector<double>& sorted, double p) {
  const auto i = static_cast<std::size_t>(p * static_cast<double>(sorted.size()) + 0.999999) - 1;
  return sorted[std::min(i, sorted.size() - 1)];
}

// Runs `call` (returning the number of rows, or none on failure) and takes its percentiles in ms.
std::optional<Timing> measure(const std::function<std::optional<std::size_t>()>& call) {
  std::size_t rows = 0;
  for (int i = 0; i < kWarmUp; ++i) {
    auto n = call();
    if (!n)
      return std::nullopt;
    rows = *n;
  }
  std::vector<double> wall;
  std::vector<double> cpu;
  double spent = 0;
  while (static_cast<int>(wall.size()) < kMaxRuns &&
         (static_cast<int>(wall.size()) < kMinRuns || spent < kBudgetMs)) {
    const double cpu_start = thread_cpu_ms();
    const auto start = Clock::now();
    if (!call())
      return std::nullopt;
    wall.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    cpu.push_back(thread_cpu_ms() - cpu_start);
    spent += wall.back();
  }
  std::sort(wall.begin(), wall.end());
  std::sort(cpu.begin(), cpu.end());
  return Timing{percentile(wall, 0.50), percentile(wall, 0.95), percentile(cpu, 0.50), rows};
}

template <class T>
std::optional<std::size_t> size_of(const vemra::expected<std::vector<T>, AppError>& r) {
  if (!r) {
    std::fprintf(stderr, "failed: %s\n", app_error_display(r.error()).c_str());
    return std::nullopt;
  }
  return r->size();
}

// Counts the rows of `sql` run with ?1 = the expression and ?2 = the page size.
std::optional<std::size_t> count_rows(index::Library& library, const char* sql,
                                      const std::string& expr) {
  auto conn = library.lock();
  auto stmt = conn->prepare_cached(sql);
  if (!stmt)
    return std::nullopt;
  if (!(*stmt)->bind_text(1, expr) || !(*stmt)->bind_int64(2, kSearchPage))
    return std::nullopt;
  std::size_t n = 0;
  while (true) {
    auto more = (*stmt)->step();
    if (!more)
      return std::nullopt;
    if (!*more)
      break;
    ++n;
  }
  return n;
}

// The bare FTS5 query for an expression: match, rank with the search's weights, first page.
std::optional<std::size_t> bare_match(index::Library& library, const std::string& expr) {
  return count_rows(library,
                    "SELECT rowid, bm25(content_fts, 8.0, 1.0, 4.0) AS rk FROM content_fts WHERE "
                    "content_fts MATCH ?1 ORDER BY rk LIMIT ?2",
                    expr);
}

// The bare query with the page's snippets made as FTS5 makes them, the least any search that
// shows snippets does: the ranked page, then the snippets of its rows in one more pass.
std::optional<std::size_t> bare_match_with_snippets(index::Library& library,
                                                    const std::string& expr) {
  return count_rows(
      library,
      "SELECT rowid, snippet(content_fts, -1, char(1), char(2), '\xE2\x80\xA6', 16) FROM "
      "content_fts WHERE content_fts MATCH ?1 AND +rowid IN (SELECT rowid FROM (SELECT rowid, "
      "bm25(content_fts, 8.0, 1.0, 4.0) AS rk FROM content_fts WHERE content_fts MATCH ?1 ORDER "
      "BY rk LIMIT ?2))",
      expr);
}

// BENCH_ONLY=<text> in the environment runs only the calls whose label holds that text (to profile
// one of them).
bool wanted(std::string_view label) {
  const char* only = std::getenv("BENCH_ONLY");
  return only == nullptr || label.find(only) != std::string_view::npos;
}

void row(const char* shape, const std::optional<Timing>& t) {
  if (!t) {
    std::printf("| %-38s | failed |\n", shape);
    return;
  }
  std::printf("| %-38s | %8.2f | %8.2f | %8.2f | %7zu |\n", shape, t->p50, t->p95, t->cpu50,
              t->rows);
}

} // namespace

int main(int argc, char** argv) {
  const std::filesystem::path db = argc > 1 ? std::filesystem::path(argv[1])
                                            : std::filesystem::path("/tmp/vemra-bench/vemra.db");
  std::filesystem::create_directories(db.parent_path());
  const auto gen_start = Clock::now();
  auto made = bench::ensure_library(db, bench::LibraryShape{});
  if (!made) {
    std::fprintf(stderr, "%s\n", app_error_display(made.error()).c_str());
    return 1;
  }
  if (*made) {
    std::printf("generated %s in %.1f s\n", db.c_str(),
                std::chrono::duration<double>(Clock::now() - gen_start).count());
  }
  // Opening a library of an earlier schema version runs its migration steps here.
  const auto open_start = Clock::now();
  auto opened = index::open_library(db);
  if (!opened) {
    std::fprintf(stderr, "%s\n", app_error_display(opened.error()).c_str());
    return 1;
  }
  std::printf("opened %s in %.1f s\n", db.c_str(),
              std::chrono::duration<double>(Clock::now() - open_start).count());
  index::Library& lib = **opened;
  if (argc > 2) {
    // To compare with a larger page cache than the connection's default.
    const std::string pragma = "PRAGMA cache_size = -" + std::to_string(std::stoi(argv[2]) * 1024);
    if (auto done = lib.lock()->exec(pragma); !done) {
      std::fprintf(stderr, "%s\n", app_error_display(done.error()).c_str());
      return 1;
    }
    std::printf("page cache %s MiB\n", argv[2]);
  }
  const bench::PlantedWords words = bench::planted_words();

  std::printf("| %-38s | %8s | %8s | %8s | %7s |\n", "call", "p50 ms", "p95 ms", "cpu p50", "rows");
  std::printf("|%s|%s|%s|%s|%s|\n", std::string(40, '-').c_str(), std::string(10, '-').c_str(),
              std::string(10, '-').c_str(), std::string(10, '-').c_str(),
              std::string(9, '-').c_str());

  auto listing = [&](const char* shape, index::Query q) {
    if (!wanted(shape))
      return;
    q.limit = kPage;
    row(shape, measure([&] { return size_of(index::query_files(lib, q)); }));
  };
  for (index::Sort s : index::kSorts) {
    index::Query q;
    q.sort = s;
    const std::string shape = "list, sort " + std::string(index::json_name(s));
    listing(shape.c_str(), q);
  }
  {
    index::Query q;
    q.kinds = {index::DocKind::Pdf, index::DocKind::Word};
    listing("list, kinds Pdf+Word", q);
    q = {};
    q.folder = 7; // the last folder in path order
    listing("list, folder", q);
    q = {};
    q.subdir = "/home/user/Documents/Work";
    listing("list, subdir", q);
    q = {};
    q.date = index::DateFilter{2021, 6, std::nullopt};
    listing("list, date month", q);
    q.sort = index::Sort::DateNewest;
    listing("list, date month, newest", q);
    q = {};
    q.tag = 7;
    listing("list, tag", q);
    q = {};
    q.auto_category = "invoice";
    listing("list, category", q);
    q = {};
    q.text = words.common;
    listing("list, text (common word)", q);
    q = {};
    q.collapse = true;
    listing("list, collapse", q);
    q.sort = index::Sort::SizeLargest;
    listing("list, collapse, size largest", q);
    q = {};
    q.kinds = {index::DocKind::Pdf};
    q.folder = 1;
    q.date = index::DateFilter{2020, std::nullopt, std::nullopt};
    q.tag = 3;
    q.collapse = true;
    q.sort = index::Sort::NameAz;
    listing("list, five filters + collapse", q);
  }
  if (wanted("file_by_id"))
    row("file_by_id", measure([&]() -> std::optional<std::size_t> {
          auto r = index::file_by_id(lib, 4242);
          if (!r)
            return std::nullopt;
          return 1;
        }));
  if (wanted("paths_by_ids"))
    row("paths_by_ids (100 ids)", measure([&] {
          std::vector<std::int64_t> ids;
          for (std::int64_t i = 1; i <= 100; ++i)
            ids.push_back(i * 997);
          return size_of(index::paths_by_ids(lib, ids));
        }));

  auto counts = [&](const char* label, const index::Query& q) {
    auto timed = [&](const char* call, auto&& count) {
      const std::string s = call + std::string(label);
      if (wanted(s))
        row(s.c_str(), measure(count));
    };
    timed("kind_counts", [&] { return size_of(index::kind_counts(lib, q)); });
    timed("tag_file_counts", [&] { return size_of(index::tag_file_counts(lib, q)); });
    timed("category_counts", [&] { return size_of(index::category_counts(lib, q)); });
    timed("build_date_tree", [&] { return size_of(index::build_date_tree(lib, q)); });
    timed("build_folder_tree", [&] { return size_of(index::build_folder_tree(lib, q)); });
  };
  counts("", index::Query{});
  {
    index::Query q;
    q.kinds = {index::DocKind::Pdf};
    q.collapse = true;
    counts(", pdf + collapse", q);
  }

  std::printf("\n| %-30s | %8s | %8s | %8s | %5s | %8s | %8s | %8s | %6s | %6s | %9s | %6s |\n",
              "search (limit 50)", "p50 ms", "p95 ms", "cpu p50", "hits", "bare p50", "bare p95",
              "bare cpu", "x p50", "x cpu", "+snip p50", "x snip");
  std::printf(
      "|%s|%s|%s|%s|%s|%s|%s|%s|%s|%s|%s|%s|\n", std::string(32, '-').c_str(),
      std::string(10, '-').c_str(), std::string(10, '-').c_str(), std::string(10, '-').c_str(),
      std::string(7, '-').c_str(), std::string(10, '-').c_str(), std::string(10, '-').c_str(),
      std::string(10, '-').c_str(), std::string(8, '-').c_str(), std::string(8, '-').c_str(),
      std::string(11, '-').c_str(), std::string(8, '-').c_str());
  struct SearchCase {
    std::string label;
    std::string text;
    index::Sort sort;
  };
  const std::vector<SearchCase> searches = {
      {"rare word", words.rare, index::Sort::Relevance},
      {"common word (~1/3 of texts)", words.common, index::Sort::Relevance},
      {"frequent word (nearly all)", words.frequent, index::Sort::Relevance},
      {"prefix", words.prefix, index::Sort::Relevance},
      {"name-only match", words.name_part, index::Sort::Relevance},
      {"two words", words.common + " " + words.prefix, index::Sort::Relevance},
      {"common word, sort newest", words.common, index::Sort::DateNewest},
      // The search reads its first 64 terms (mostly the most frequent words of the texts).
      {"pasted 10 MB text", bench::pasted_text(10 << 20, bench::LibraryShape{}),
       index::Sort::Relevance},
  };
  for (const SearchCase& c : searches) {
    if (!wanted(c.label))
      continue;
    index::Query q;
    q.text = c.text;
    q.sort = c.sort;
    const auto t = measure([&] { return size_of(index::search_documents(lib, q, kSearchPage)); });
    const std::string expr = index::fts_match_expr(c.text).value_or("");
    const auto bare = measure([&] { return bare_match(lib, expr); });
    const auto snippets = measure([&] { return bare_match_with_snippets(lib, expr); });
    if (!t || !bare || !snippets) {
      std::printf("| %-30s | failed |\n", c.label.c_str());
      continue;
    }
    std::printf("| %-30s | %8.2f | %8.2f | %8.2f | %5zu | %8.2f | %8.2f | %8.2f | %6.2f | %6.2f | "
                "%9.2f | %6.2f |\n",
                c.label.c_str(), t->p50, t->p95, t->cpu50, t->rows, bare->p50, bare->p95,
                bare->cpu50, t->p50 / bare->p50, t->cpu50 / bare->cpu50, snippets->p50,
                t->p50 / snippets->p50);
  }

  // While files change (a scan), the first call after each change rebuilds what the browse
  // statements keep: the later copies for collapsed calls, the name index for searches.
  auto touch = [&](const char* sql) { return static_cast<bool>(lib.lock()->exec(sql)); };
  std::printf("\n| %-38s | %8s | %8s | %8s | %7s |\n", "call right after a change", "p50 ms",
              "p95 ms", "cpu p50", "rows");
  std::printf("|%s|%s|%s|%s|%s|\n", std::string(40, '-').c_str(), std::string(10, '-').c_str(),
              std::string(10, '-').c_str(), std::string(10, '-').c_str(),
              std::string(9, '-').c_str());
  if (wanted("after a change")) {
    index::Query q;
    q.collapse = true;
    q.limit = kPage;
    row("list, collapse, after a modified time", measure([&]() -> std::optional<std::size_t> {
          if (!touch("UPDATE files SET modified = modified + 1 WHERE id = 1"))
            return std::nullopt;
          return size_of(index::query_files(lib, q));
        }));
    q = {};
    q.text = words.rare;
    q.sort = index::Sort::Relevance;
    row("search rare word, after a rename", measure([&]() -> std::optional<std::size_t> {
          if (!touch("UPDATE files SET name = name WHERE id = 1"))
            return std::nullopt;
          return size_of(index::search_documents(lib, q, kSearchPage));
        }));
  }
  return 0;
}
