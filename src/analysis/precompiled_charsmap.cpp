/*
 * Rewrites text by a binary map of keys and replacements. parse() splits the blob into the units
 * of a double-array trie and a pool of null-terminated strings; normalize() asks longest_match()
 * for the longest key at each position and copies its replacement from the pool. Text without a
 * key passes through one UTF-8 sequence at a time.
 */
#include "analysis/precompiled_charsmap.h"

#include "base/utf8.h"

namespace vemra::analysis {

namespace {

// No key of a real map is near this long; the bound keeps a damaged trie that loops on itself from
// making each position cost the length of the rest of the text.
constexpr std::size_t kMaxKeyBytes = 256;

// Assembles the bytes one by one, so host byte order and alignment do not matter; the caller
// ensures four bytes from `at`. 08 01 00 00 gives 264.
std::uint32_t read_u32le(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24;
}

bool has_leaf(std::uint32_t unit) {
  return ((unit >> 8) & 1) != 0;
}
std::uint32_t unit_value(std::uint32_t unit) {
  return unit & 0x7FFFFFFFu;
}
// Keeps bit 31 along with the low byte, so a unit with that bit set never equals a text byte.
std::uint32_t unit_label(std::uint32_t unit) {
  return unit & 0x800000FFu;
}
// Bit 9 adds a shift of 8: 0x400 gives 1, while 0x600 gives 256.
std::uint32_t unit_offset(std::uint32_t unit) {
  return (unit >> 10) << ((unit & (1u << 9)) >> 6);
}

// The length of the UTF-8 sequence at the start of `text`, 0 when it is not well formed.
std::size_t utf8_sequence_length(std::string_view text) {
  const auto b0 = static_cast<unsigned char>(text[0]);
  std::size_t length = b0 < 0x80           ? 1
                       : (b0 >> 5) == 0x6  ? 2
                       : (b0 >> 4) == 0xE  ? 3
                       : (b0 >> 3) == 0x1E ? 4
                                           : 0;
  if (length == 0 || length > text.size())
    return 0;
  return vemra::is_valid_utf8(text.substr(0, length)) ? length : 0;
}

} // namespace

vemra::expected<PrecompiledCharsmap, std::string>
PrecompiledCharsmap::parse(std::string_view blob) {
  if (blob.size() < 4)
    return vemra::unexpected(std::string("the character map is too short"));
  const std::uint32_t trie_bytes = read_u32le(blob, 0);
  if (trie_bytes % 4 != 0 || trie_bytes > blob.size() - 4)
    return vemra::unexpected(std::string("the character map's trie does not fit in it"));
  PrecompiledCharsmap map;
  map.units_.reserve(trie_bytes / 4);
  for (std::size_t at = 4; at < 4 + static_cast<std::size_t>(trie_bytes); at += 4)
    map.units_.push_back(read_u32le(blob, at));
  map.pool_ = std::string(blob.substr(4 + static_cast<std::size_t>(trie_bytes)));
  return map;
}

PrecompiledCharsmap::Match PrecompiledCharsmap::longest_match(std::string_view text) const {
  Match best;
  if (units_.empty())
    return best;
  std::size_t id = unit_offset(units_[0]);
  for (std::size_t i = 0; i < text.size() && i < kMaxKeyBytes; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    id ^= byte;
    if (id >= units_.size())
      return best;
    const std::uint32_t unit = units_[id];
    if (unit_label(unit) != byte)
      return best;
    id ^= unit_offset(unit);
    if (id >= units_.size())
      return best;
    // The value's unit sits at the offset just reached. The walk goes on, so a longer key replaces
    // this match.
    if (has_leaf(unit))
      best = Match{i + 1, unit_value(units_[id])};
  }
  return best;
}

std::string PrecompiledCharsmap::normalize(std::string_view text) const {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::string_view rest = text.substr(pos);
    // A value outside the pool counts as no match. An empty replacement deletes the key from the
    // text.
    if (Match match = longest_match(rest); match.length > 0 && match.value < pool_.size()) {
      const std::size_t end = pool_.find('\0', match.value);
      out += std::string_view(pool_).substr(
          match.value, end == std::string::npos ? std::string::npos : end - match.value);
      pos += match.length;
      continue;
    }
    const std::size_t length = utf8_sequence_length(rest);
    if (length == 0) {
      // Only one byte is skipped, so decoding resumes at the very next one.
      vemra::append_utf8(out, vemra::kReplacementCharacter);
      ++pos;
    } else {
      out += rest.substr(0, length);
      pos += length;
    }
  }
  return out;
}

} // namespace vemra::analysis
