// Reading order from positions alone: duplicates dropped, runs sorted top to bottom and left to
// right, grouped into lines, spaces put into wide gaps, paragraphs marked by an empty line.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "pdf/content_interpreter.h"

namespace vemra::pdf {

// Layout constants, in units of the font size.
inline constexpr double kSameLineTolerance = 0.5;
inline constexpr double kSpaceThreshold = 0.15;
inline constexpr double kParagraphThreshold = 1.8;
inline constexpr double kSizeFloor = 1.0; // used by the line and space tests only

// Where a run lands on a grid of half a unit, and what it says.
struct DedupKey {
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::string text;
  friend bool operator==(const DedupKey&, const DedupKey&) = default;
};

struct DedupKeyHash {
  std::size_t operator()(const DedupKey& k) const noexcept;
};

using DedupKeys = std::unordered_set<DedupKey, DedupKeyHash>;

DedupKey dedup_key(const TextRun& run);

// Removes every run whose key has been seen, keeping the first.
void dedup_runs(std::vector<TextRun>& runs, DedupKeys& seen);

std::string layout_page(std::vector<TextRun> runs);

} // namespace vemra::pdf
