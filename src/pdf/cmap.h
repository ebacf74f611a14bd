// ToUnicode CMaps: which text each character code of a font stands for. Read with the content
// tokenizer; only the code-space, bfchar and bfrange blocks are interpreted.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vemra::pdf {

// Limits of one CMap: operations tokenized, and mappings after which reading stops.
inline constexpr std::size_t kCmapMaxOps = 1'000'000;
inline constexpr std::size_t kCmapMaxMappings = 100'000;

struct CmapRange {
  std::uint32_t low = 0;
  std::uint32_t high = 0;
  std::vector<std::uint16_t> base; // UTF-16 code units of the first code's text
};

struct CmapRangeList {
  std::uint32_t low = 0;
  std::vector<std::string> texts; // the text of low, low + 1, ...
};

struct ToUnicodeMap {
  std::vector<CmapRange> ranges;
  std::vector<CmapRangeList> range_lists;
  std::unordered_map<std::uint32_t, std::string> singles;
  std::size_t code_length = 1; // bytes per code, 1 to 4

  bool empty() const { return ranges.empty() && range_lists.empty() && singles.empty(); }
};

// The value of a code string: its first (at most four) bytes, big-endian.
std::uint32_t cmap_code(std::string_view bytes);

ToUnicodeMap parse_tounicode_cmap(std::string_view bytes);

std::optional<std::string> cmap_lookup(const ToUnicodeMap& map, std::uint32_t code);

} // namespace vemra::pdf
