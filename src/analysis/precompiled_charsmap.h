// The character map of the tokenizer's "Precompiled" normaliser: a double-array trie over UTF-8
// bytes whose leaves point into a pool of NUL-terminated replacement texts. At each position the
// longest key that matches is replaced; a character that no key starts with is kept.
//
// Layout of the blob: the trie's size in bytes (32-bit little-endian), the trie's 32-bit units
// (little-endian), then the pool. A unit holds a label (low byte, bit 31 set on value units), a
// leaf flag (bit 8) and the offset of its children (bits 10 and up, shifted a further 8 bits when
// bit 9 is set).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/expected.h"

namespace vemra::analysis {

class PrecompiledCharsmap {
public:
  PrecompiledCharsmap() = default;
  // Checks the layout; the trie's offsets are checked on every step of a lookup instead.
  static vemra::expected<PrecompiledCharsmap, std::string> parse(std::string_view blob);

  // The text with every matched key replaced; bytes that are not UTF-8 become U+FFFD.
  std::string normalize(std::string_view text) const;

private:
  struct Match {
    std::size_t length = 0; // bytes of the key; 0 when nothing matched
    std::uint32_t value = 0;
  };
  Match longest_match(std::string_view text) const;

  std::vector<std::uint32_t> units_;
  std::string pool_;
};

} // namespace vemra::analysis
