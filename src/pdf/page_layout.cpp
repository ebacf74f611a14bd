// Page layout. Duplicates are found through a hash set of their keys: the same keys as a search of
// every earlier run, without its quadratic cost on pages of millions of runs.
#include "pdf/page_layout.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <string_view>

#include "pdf/text_string.h"

namespace vemra::pdf {

namespace {

// 2·v rounded half away from zero, saturated to 64 bits (NaN gives 0).
std::int64_t grid_key(double v) {
  // For example, 10.2 gives 20.4 and key 20, while 10.3 gives 20.6 and key 21.
  const double r = std::round(2.0 * v);
  if (std::isnan(r))
    return 0;
  // As a double this constant is 2^63, one more than the largest int64, so the cast below would be
  // undefined from here up.
  if (r >= 9223372036854775807.0)
    return std::numeric_limits<std::int64_t>::max();
  if (r <= -9223372036854775808.0)
    return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(r);
}

// IEEE 754 total order as a signed integer key.
std::int64_t total_order(double v) {
  const auto bits = std::bit_cast<std::int64_t>(v);
  // For a negative value the shifts build a mask of 63 ones, which flips every bit but the sign,
  // so larger magnitudes sort lower; other values pass unchanged. Thus -0.0 becomes -1, just below
  // +0.0 at 0. NaN gets a fixed place as well, which keeps the sort comparisons consistent.
  return bits ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(bits >> 63) >> 1);
}

// y and size come from the first run and stay fixed as others join, so a line cannot drift
// downwards run by run.
struct Line {
  std::vector<TextRun> runs;
  double y = 0;
  double size = 0;
};

// Runs arrive ordered by y first, so those of slightly different height must be sorted again by x.
// No run may have empty text, because front() is called on it.
std::string line_text(std::vector<TextRun>& runs) {
  std::stable_sort(runs.begin(), runs.end(), [](const TextRun& a, const TextRun& b) {
    return total_order(a.x) < total_order(b.x);
  });
  std::string text;
  double right = -std::numeric_limits<double>::infinity();
  for (const TextRun& run : runs) {
    // At size 10 the threshold is 1.5: after a right edge of 50, a run at 52 gets a space and one
    // at 51 does not.
    if (!text.empty() && run.x - right > kSpaceThreshold * std::fmax(run.size, kSizeFloor) &&
        text.back() != ' ' && run.text.front() != ' ') {
      text.push_back(' ');
    }
    text.append(run.text);
    // Keeps the furthest edge, so a short run lying inside a longer one does not open a false gap.
    right = std::fmax(right, run.x + run.width);
  }
  return text;
}

} // namespace

std::size_t DedupKeyHash::operator()(const DedupKey& k) const noexcept {
  std::size_t h = std::hash<std::string_view>()(k.text);
  h ^= std::hash<std::int64_t>()(k.x) + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
  h ^= std::hash<std::int64_t>()(k.y) + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
  return h;
}

DedupKey dedup_key(const TextRun& run) {
  return DedupKey{grid_key(run.x), grid_key(run.y), run.text};
}

// Compacts in place, preserving order. Keys already in seen count as duplicates too, so a set
// passed to several calls removes repeats across all of them.
void dedup_runs(std::vector<TextRun>& runs, DedupKeys& seen) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    if (!seen.insert(dedup_key(runs[i])).second)
      continue;
    // Skips moving a run onto itself, which could lose its text.
    if (kept != i)
      runs[kept] = std::move(runs[i]);
    ++kept;
  }
  runs.resize(kept);
}

std::string layout_page(std::vector<TextRun> runs) {
  std::erase_if(runs, [](const TextRun& r) { return r.text.empty(); });
  DedupKeys seen;
  seen.reserve(runs.size());
  dedup_runs(runs, seen);
  std::stable_sort(runs.begin(), runs.end(), [](const TextRun& a, const TextRun& b) {
    const std::int64_t ya = total_order(a.y), yb = total_order(b.y);
    // PDF y grows upwards, so the larger y comes first.
    if (ya != yb)
      return ya > yb;
    return total_order(a.x) < total_order(b.x);
  });

  std::vector<Line> lines;
  for (TextRun& run : runs) {
    if (!lines.empty()) {
      Line& line = lines.back();
      const double tolerance =
          kSameLineTolerance * std::fmax(std::fmax(line.size, run.size), kSizeFloor);
      // Comparing with the last line is enough because y only falls. With sizes 12 and 10 the
      // tolerance is 6, so a run at 694 joins a line at 700.
      if (std::fabs(line.y - run.y) <= tolerance) {
        line.runs.push_back(std::move(run));
        continue;
      }
    }
    Line line;
    line.y = run.y;
    line.size = run.size;
    line.runs.push_back(std::move(run));
    lines.push_back(std::move(line));
  }

  std::string page;
  const Line* previous = nullptr;
  for (Line& line : lines) {
    std::string text = line_text(line.runs);
    text.resize(trim_trailing_white_space(text).size());
    // A blank line does not become previous, so the next gap is measured from the last line
    // written.
    if (text.empty())
      continue;
    if (previous) {
      page.push_back('\n');
      // At size 10 the limit is 18: a drop from 700 to 680 leaves an empty line, one to 685 does
      // not.
      if (previous->y - line.y > kParagraphThreshold * std::fmax(previous->size, line.size)) {
        page.push_back('\n');
      }
    }
    page.append(text);
    previous = &line;
  }
  return page;
}

} // namespace vemra::pdf
