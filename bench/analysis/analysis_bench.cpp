// Times `embed` on 256 tokens against a bare session run of the same model on the same ids, in
// alternating rounds, then a tagging pass over a library of 500 documents, and reports the peak
// memory of the process. The model folder is made by tests/fixtures/analysis/make_models.py
// --bench.
//
//   analysis_bench <model folder> [rounds]   embed beside the bare run
//   analysis_bench <model folder> pass       the tagging pass alone, for its peak memory
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "analysis/categories.h"
#include "analysis/embedding_model.h"
#include "analysis/onnx_runtime.h"
#include "analysis/tagging_pass.h"
#include "index/library.h"

namespace {

using namespace vemra;
using Clock = std::chrono::steady_clock;

// The vector is taken by value, so sorting leaves the caller's samples in order. It must not be
// empty. With an even count the larger of the two middle values wins: 4 samples give index 2.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The resident set now (VmRSS), in MB.
long current_rss_mb() {
  // A missing status file or a missing VmRSS line both end in -1, which callers print as it
  // stands.
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr)
    return -1;
  char line[256];
  long kb = -1;
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::sscanf(line, "VmRSS: %ld kB", &kb) == 1)
      break;
  }
  std::fclose(status);
  return kb < 0 ? -1 : kb / 1024;
}

// On Linux ru_maxrss is in kB and is a high-water mark that never falls, so a later reading
// includes every earlier peak.
long peak_rss_mb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024;
}

// A document of about 2000 characters whose words the bench word list covers.
std::string document_text(int n) {
  static const char* words[] = {"the", "cats", "ab", "abc", "fi", "a", "bc", "ba", "ca", "cb"};
  std::string text;
  // Stepping by 7 through ten words visits all of them before any repeats, and n shifts the
  // starting word. For n = 0 the text begins "the. ba fi cats".
  for (int i = 0; text.size() < 2000; ++i)
    text += std::string(words[(i * 7 + n) % 10]) + (i % 13 == 0 ? ". " : " ");
  // The word sequence depends only on n modulo 10, so documents 0 and 10 would be equal without
  // the number at the end.
  return text + std::to_string(n);
}

// A library of 500 waiting documents, each with its own text and hash, tagged in one pass.
int tagging_pass(const std::filesystem::path& folder, analysis::Embedder& embedder, long rss_start,
                 long rss_loaded) {
  constexpr int kDocuments = 500;

  // The process id keeps two benches running at once out of each other's database.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("vemra-analysis-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  {
    // The library lives in this inner block, so it is destroyed before remove_all deletes its
    // folder.
    auto library = index::open_library(dir / "vemra.db");
    if (!library) {
      std::fprintf(stderr, "%s\n", app_error_display(library.error()).c_str());
      return 1;
    }
    {
      // The connection is held in its own block and given up before the pass is handed the
      // library. One transaction around the 1000 inserts of files and texts avoids a commit for
      // each.
      auto conn = (*library)->lock();
      (void)conn->exec("INSERT INTO folders (id, path) VALUES (1, '/docs')");
      (void)conn->exec("BEGIN");
      for (int i = 0; i < kDocuments; ++i) {
        const std::string n = std::to_string(i);
        (void)conn->exec(
            "INSERT INTO files (id, folder_id, path, name, size, kind, modified, hash, "
            "extract) VALUES (" +
            n + ", 1, '/docs/" + n + ".txt', '" + n + ".txt', 2000, 'text', 0, 'hash" + n +
            "', 'ok')");
        (void)conn->exec("INSERT INTO content (file_id, text) VALUES (" + n + ", '" +
                         document_text(i) + "')");
      }
      (void)conn->exec("COMMIT");
    }
    // Setup is over here. The prototypes and the pass are timed apart, so the documents per second
    // leave out the cost of the prototypes.
    auto start = Clock::now();
    auto prototypes = analysis::category_prototypes(embedder);
    const double prototypes_ms = ms_since(start);
    std::atomic<bool> cancel{false};
    start = Clock::now();
    auto done = analysis::tag_pending_files(**library, embedder, *prototypes, cancel,
                                            [](std::uint32_t, std::uint32_t) {});
    const double pass_ms = ms_since(start);
    std::printf("prototypes: %.0f ms (36 sentences)\n", prototypes_ms);
    std::printf("tagging pass: %u documents in %.1f s, %.2f documents per second\n",
                done ? *done : 0u, pass_ms / 1000, (done ? *done : 0u) / (pass_ms / 1000));
  }
  // With an error code, a failed cleanup does not throw and the memory figures still get printed.
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  // The printed target is the model file's size plus 100 MB: a 120 MB file gives 220. It is
  // compared with nothing and does not change the exit code.
  const auto model_mb = std::filesystem::file_size(folder / "model.onnx") / (1024 * 1024);
  std::printf("peak memory: %ld MB (at start %ld MB); model file %ju MB; target %ju MB\n",
              peak_rss_mb(), rss_start, static_cast<std::uintmax_t>(model_mb),
              static_cast<std::uintmax_t>(model_mb + 100));
  std::printf("peak memory: %ld MB after loading the model, %ld MB at start; resident now %ld MB\n",
              rss_loaded, rss_start, current_rss_mb());
  return 0;
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: analysis_bench <model folder> [rounds | pass]\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  const bool pass_only = argc > 2 && std::string(argv[2]) == "pass";
  // atoi turns text that is not a number into 0, which max raises to 3, so median has at least
  // three samples.
  const int rounds = argc > 2 && !pass_only ? std::max(3, std::atoi(argv[2])) : 5;
  constexpr int kCallsPerRound = 5;

  // Read before the model is loaded, as the baseline for the later peaks.
  const long rss_start = peak_rss_mb();
  auto model = analysis::load_model(folder);
  if (!model) {
    std::fprintf(stderr, "%s\n", model.error().c_str());
    return 1;
  }
  // Being a peak, this includes memory used only during loading; the resident figure printed next
  // does not.
  const long rss_loaded = peak_rss_mb();
  std::printf("resident after loading the model: %ld MB\n", current_rss_mb());
  if (pass_only)
    return tagging_pass(folder, **model, rss_start, rss_loaded);
  auto runtime = analysis::OrtRuntime::shared();
  auto bare =
      analysis::OrtSession::create(*runtime, folder / "model.onnx", analysis::kIntraOpThreads);
  if (!bare) {
    std::fprintf(stderr, "%s\n", bare.error().c_str());
    return 1;
  }
  auto tokenizer = analysis::Tokenizer::from_file(folder / "tokenizer.json");
  (void)tokenizer->set_truncation(analysis::kMaxTokens);
  const std::string text = document_text(0);
  // The text is encoded once, outside the timed loops. The bare run gets finished ids while embed
  // gets the text, so the ratio shows what embed adds around the model.
  auto encoding = tokenizer->encode(text);
  std::vector<std::int64_t> ids(encoding->ids.begin(), encoding->ids.end());
  // One text without padding: each position counts, so the mask is all ones, and there is a single
  // segment, so the types are all zeros.
  std::vector<std::int64_t> mask(ids.size(), 1);
  std::vector<std::int64_t> types(ids.size(), 0);
  std::printf("tokens per document: %zu\n", ids.size());

  std::vector<double> embed_ms;
  std::vector<double> bare_ms;
  (void)(*model)->embed(text); // warm-up of both
  std::vector<analysis::OrtInput> inputs = {
      {"input_ids", ids}, {"attention_mask", mask}, {"token_type_ids", types}};
  (void)(*bare)->run(inputs);
  // Taking turns within each round spreads a slow drift, such as heat or other load, over both
  // sides.
  for (int r = 0; r < rounds; ++r) {
    auto start = Clock::now();
    for (int i = 0; i < kCallsPerRound; ++i)
      (void)(*model)->embed(text);
    // A sample is the mean of five calls. With 5 rounds the median is the third smallest of these
    // means.
    embed_ms.push_back(ms_since(start) / kCallsPerRound);
    start = Clock::now();
    for (int i = 0; i < kCallsPerRound; ++i)
      (void)(*bare)->run(inputs);
    bare_ms.push_back(ms_since(start) / kCallsPerRound);
  }
  const double embed_median = median(embed_ms);
  const double bare_median = median(bare_ms);
  std::printf("embed: %.2f ms per document (median of %d rounds)\n", embed_median, rounds);
  std::printf("bare run: %.2f ms per document\n", bare_median);
  // 1.000 means embed costs the same as the bare run, and 1.050 means 5% more.
  std::printf("ratio embed / bare: %.3f\n", embed_median / bare_median);
  return 0;
}
