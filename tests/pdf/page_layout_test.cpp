// Page layout: duplicates, lines, spaces and paragraphs from run positions alone.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "pdf/page_layout.h"

namespace vemra::pdf {
namespace {

// With the default width a run at x = 72 ends at 102, which is what the gap cases below are
// measured from.
TextRun r(std::string text, double x, double y, double size = 12, double width = 30) {
  return TextRun{std::move(text), x, y, size, width};
}

// At size 12 a run 5 units lower stays on the line and one 7 lower starts a new one, since half
// the size is 6. A drop of 14 gives one line feed, a drop of 30 a blank line. Across, a gap of 8
// becomes a space and one of 0.5 does not.
TEST(PageLayout, Layouts) {
  // NaN compares false with every number, so comparing it directly would break the strict ordering
  // that sorting needs; the last row pins where such a run goes.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    const char* name;
    std::vector<TextRun> runs;
    std::string expected;
  } cases[] = {
      {"no runs", {}, ""},
      {"wide gap gets a space", {r("Hello", 72, 700), r("World", 110, 700)}, "Hello World"},
      {"narrow gap joins", {r("Hello", 72, 700), r("World", 102.5, 700)}, "HelloWorld"},
      {"no double space", {r("Hello ", 72, 700), r("World", 110, 700)}, "Hello World"},
      {"fake bold once", {r("B", 72, 700), r("B", 72.2, 700.1)}, "B"},
      {"grid step apart twice", {r("B", 72, 700, 12, 1), r("B", 72.3, 700, 12, 1)}, "BB"},
      {"same line within half a size", {r("a", 72, 700), r("b", 200, 695)}, "a b"},
      {"two lines", {r("a", 72, 700), r("b", 72, 693)}, "a\nb"},
      {"line feed", {r("a", 72, 700), r("b", 72, 686)}, "a\nb"},
      {"paragraph", {r("a", 72, 700), r("b", 72, 670)}, "a\n\nb"},
      {"superscript joins", {r("x", 72, 700), r("2", 200, 704, 7)}, "x 2"},
      {"blank line skipped", {r("a", 72, 700), r("   ", 72, 690), r("b", 72, 680)}, "a\nb"},
      {"size zero floors at one", {r("a", 0, 10, 0, 1), r("b", 1.2, 10.4, 0, 1)}, "a b"},
      {"bottom-up content comes out top-down",
       {r("low", 72, 100), r("high", 72, 700)},
       "high\n\nlow"},
      {"columns interleave",
       {r("L1", 72, 700), r("L2", 72, 686), r("R1", 300, 700), r("R2", 300, 686)},
       "L1 R1\nL2 R2"},
      {"trailing white space trimmed", {r("a \xC2\xA0", 72, 700)}, "a"},
      {"leading spaces kept", {r("  a", 72, 700)}, "  a"},
      {"empty runs dropped", {r("", 72, 700), r("a", 72, 700)}, "a"},
      {"NaN sorts above everything", {r("b", 72, 700), r("a", nan, nan)}, "a\nb"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(layout_page(c.runs), c.expected) << c.name;
}

TEST(PageLayout, DedupKeepsTheFirstOfEachKey) {
  // Keys hold the text and the position on a grid of half units: 1 and 1.1 both round to step 2,
  // so the third run repeats the first. "b" shares the place but not the text and stays.
  std::vector<TextRun> runs{r("a", 1, 1), r("b", 1, 1), r("a", 1.1, 1.1), r("a", 5, 1)};
  DedupKeys seen;
  dedup_runs(runs, seen);
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[1].text, "b");
  EXPECT_DOUBLE_EQ(runs[2].x, 5);
}

TEST(PageLayout, DedupKeysSaturate) {
  // Converting a double outside the 64-bit range to an integer is undefined in C++, so huge
  // coordinates must be clamped first and NaN mapped to 0.
  EXPECT_EQ(dedup_key(r("a", 1e300, -1e300)).x, std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(dedup_key(r("a", 1e300, -1e300)).y, std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(dedup_key(r("a", std::nan(""), 2.25)).x, 0);
  // 2.25 is 4.5 grid steps, which rounds to 5.
  EXPECT_EQ(dedup_key(r("a", 0, 2.25)).y, 5) << "halves round away from zero";
}

// Before the hash set, a page of this many distinct runs took minutes in the duplicate check.
TEST(PageLayout, ManyRunsAreLaidOutInLinearTime) {
  std::vector<TextRun> runs;
  // 500 runs to a line, 2 units apart, so no two share a key. 40,000 / 500 makes 80 lines, 14
  // units apart, hence 79 single line feeds.
  for (int i = 0; i < 40'000; ++i)
    runs.push_back(r("w", (i % 500) * 2.0, 700.0 - (i / 500) * 14, 12, 1));
  const std::string text = layout_page(std::move(runs));
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 79);
}

} // namespace
} // namespace vemra::pdf
