// ToUnicode CMap reading and lookup.
#include "pdf/cmap.h"

#include <algorithm>

#include "pdf/content_lexer.h"
#include "pdf/text_string.h"

namespace vemra::pdf {

// Turns a ToUnicode CMap into lookup tables and finds the text of a character code in them. Code
// strings become big-endian integers here while the tables are filled, so a code to be looked up
// must be formed the same way. The parser fills three tables: single codes, ranges whose text is
// counted up, and ranges with a listed text per code. The lookup tries them in that order, and the
// first that covers the code decides.
std::uint32_t cmap_code(std::string_view bytes) {
  std::uint32_t value = 0;
  const std::size_t n = std::min<std::size_t>(bytes.size(), 4);
  for (std::size_t i = 0; i < n; ++i)
    value = (value << 8) | static_cast<unsigned char>(bytes[i]);
  return value;
}

namespace {

// Halving the size drops an odd last byte. Surrogates stay separate units.
std::vector<std::uint16_t> utf16_units(std::string_view bytes) {
  std::vector<std::uint16_t> units(bytes.size() / 2);
  for (std::size_t i = 0; i < units.size(); ++i) {
    units[i] = static_cast<std::uint16_t>((static_cast<unsigned char>(bytes[2 * i]) << 8) |
                                          static_cast<unsigned char>(bytes[2 * i + 1]));
  }
  return units;
}

} // namespace

ToUnicodeMap parse_tounicode_cmap(std::string_view bytes) {
  ToUnicodeMap map;
  std::size_t code_length = 0;
  std::size_t mappings = 0;
  ContentLexer lexer(bytes);
  Operation op;
  for (std::size_t n = 0; n < kCmapMaxOps && lexer.next_operation(op); ++n) {
    const auto& v = op.operands;
    if (op.op == "endcodespacerange") {
      for (std::size_t i = 0; i + 1 < v.size(); i += 2) {
        // The longest code wins: ranges starting at <00> and <0000> give a length of 2.
        if (v[i].is_str())
          code_length = std::max(code_length, std::min<std::size_t>(v[i].bytes().size(), 4));
      }
    } else if (op.op == "endbfchar") {
      for (std::size_t i = 0; i + 1 < v.size(); i += 2) {
        if (!v[i].is_str() || !v[i + 1].is_str())
          continue;
        map.singles[cmap_code(v[i].bytes())] = decode_utf16be(v[i + 1].bytes());
        ++mappings;
      }
    } else if (op.op == "endbfrange") {
      for (std::size_t i = 0; i + 2 < v.size(); i += 3) {
        if (!v[i].is_str() || !v[i + 1].is_str())
          continue;
        const std::uint32_t low = cmap_code(v[i].bytes());
        const std::uint32_t high = cmap_code(v[i + 1].bytes());
        if (high < low)
          continue;
        ++mappings;
        const Operand& dest = v[i + 2];
        if (dest.is_str()) {
          // The units are kept undecoded because the text of the higher codes is counted up from
          // them at lookup.
          map.ranges.push_back(CmapRange{low, high, utf16_units(dest.bytes())});
        } else if (dest.is_array()) {
          CmapRangeList list{low, {}};
          list.texts.reserve(dest.items().size());
          for (const Operand& item : dest.items()) {
            // An item that is no string still takes a place, since the lookup finds texts by their
            // distance from low.
            list.texts.push_back(item.is_str() ? decode_utf16be(item.bytes()) : std::string());
          }
          map.range_lists.push_back(std::move(list));
        }
      }
    } else {
      continue;
    }
    if (mappings > kCmapMaxMappings)
      break;
  }
  map.code_length = std::max<std::size_t>(code_length, 1);
  return map;
}

std::optional<std::string> cmap_lookup(const ToUnicodeMap& map, std::uint32_t code) {
  if (!map.singles.empty()) {
    if (auto it = map.singles.find(code); it != map.singles.end())
      return it->second;
  }
  for (const CmapRange& range : map.ranges) {
    if (code < range.low || code > range.high)
      continue;
    // Without this, back() below would be called on an empty vector.
    if (range.base.empty())
      return std::nullopt;
    std::vector<std::uint16_t> units = range.base;
    // With low 0x20 and base 0041, code 0x22 gives 0043.
    units.back() = static_cast<std::uint16_t>(units.back() + (code - range.low));
    std::string text;
    append_utf16_units(text, units.size(), [&](std::size_t i) -> char32_t { return units[i]; });
    return text;
  }
  for (const CmapRangeList& list : map.range_lists) {
    // Testing low first keeps the unsigned subtraction from wrapping.
    if (code >= list.low && code - list.low < list.texts.size())
      return list.texts[code - list.low];
  }
  return std::nullopt;
}

} // namespace vemra::pdf
