// The WHATWG decoders of the legacy encodings, over the pointer tables of legacy_tables.cpp. The
// byte handling (which bytes lead, which trail, which are given back to the input after an error)
// follows the standard's decoder algorithms step by step; only the index lookups come from tables.
#include "formats/legacy_decoders.h"

#include <optional>

#include "base/deadline.h"
#include "base/utf8.h"
#include "formats/legacy_tables.h"

namespace vemra::formats::detail {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool in_range(std::uint8_t b, std::uint8_t low, std::uint8_t high) {
  return b >= low && b <= high;
}

// After a failed two-byte sequence an ASCII trail byte goes back to the input (the standard's
// "restore byte to ioQueue"), so it is decoded on its own; any other trail byte is consumed.
std::size_t after_failed_pair(std::uint8_t trail) {
  return trail < 0x80 ? 1 : 2;
}

// Four-byte gb18030 pointers above the BMP part map arithmetically onto the supplementary planes.
constexpr std::uint32_t kGbBmpLast = 39419;
constexpr std::uint32_t kGbSupplementaryFirst = 189000;
constexpr std::uint32_t kGbSupplementaryLast = 1237575;

// Shift_JIS pointers of the user-defined area map onto the Private Use Area from U+E000.
constexpr std::uint32_t kSjisPrivateFirst = 8836;
constexpr std::uint32_t kSjisPrivateLast = 10715;

} // namespace

void decode_single_byte(Encoding encoding, std::span<const std::uint8_t> in, std::string& out) {
  const std::vector<char32_t>& table = single_byte_table(encoding);
  DeadlinePoll poll;
  for (std::uint8_t b : in) {
    if (poll.passed())
      return;
    if (b < 0x80) {
      out += static_cast<char>(b);
      continue;
    }
    char32_t cp = table[b - 0x80];
    append_utf8(out, cp != 0 ? cp : kReplacement);
  }
}

void decode_x_user_defined(std::span<const std::uint8_t> in, std::string& out) {
  DeadlinePoll poll;
  for (std::uint8_t b : in) {
    if (poll.passed())
      return;
    append_utf8(out, b < 0x80 ? char32_t{b} : char32_t{0xF780} + b - 0x80);
  }
}

void decode_gb18030(std::span<const std::uint8_t> in, std::string& out) {
  const std::vector<char32_t>& two = pointer_table(PointerIndex::Gb18030Two);
  const std::vector<char32_t>& four = pointer_table(PointerIndex::Gb18030Four);
  DeadlinePoll poll;
  const std::size_t n = in.size();
  std::size_t i = 0;
  while (i < n) {
    if (poll.passed())
      return;
    const std::uint8_t first = in[i];
    if (first < 0x80) {
      out += static_cast<char>(first);
      ++i;
      continue;
    }
    if (first == 0x80 || first == 0xFF) {
      append_utf8(out, first == 0x80 ? char32_t{0x20AC} : kReplacement);
      ++i;
      continue;
    }
    // A sequence cut short by the end of the input is one error.
    if (i + 1 >= n) {
      append_utf8(out, kReplacement);
      return;
    }
    const std::uint8_t second = in[i + 1];
    if (in_range(second, 0x30, 0x39)) {
      if (i + 2 >= n) {
        append_utf8(out, kReplacement);
        return;
      }
      const std::uint8_t third = in[i + 2];
      if (!in_range(third, 0x81, 0xFE)) {
        append_utf8(out, kReplacement);
        i += 1; // second and third go back to the input
        continue;
      }
      if (i + 3 >= n) {
        append_utf8(out, kReplacement);
        return;
      }
      const std::uint8_t fourth = in[i + 3];
      if (!in_range(fourth, 0x30, 0x39)) {
        append_utf8(out, kReplacement);
        i += 1; // second, third and fourth go back to the input
        continue;
      }
      const std::uint32_t pointer = (first - 0x81u) * 12600 + (second - 0x30u) * 1260 +
                                    (third - 0x81u) * 10 + (fourth - 0x30u);
      char32_t cp = 0;
      if (pointer <= kGbBmpLast) {
        cp = four[pointer];
      } else if (pointer >= kGbSupplementaryFirst && pointer <= kGbSupplementaryLast) {
        cp = 0x10000 + (pointer - kGbSupplementaryFirst);
      }
      append_utf8(out, cp != 0 ? cp : kReplacement);
      i += 4;
      continue;
    }
    if (in_range(second, 0x40, 0x7E) || in_range(second, 0x80, 0xFE)) {
      const std::uint32_t pointer =
          (first - 0x81u) * 190 + (second - (second < 0x7F ? 0x40u : 0x41u));
      if (char32_t cp = two[pointer]; cp != 0) {
        append_utf8(out, cp);
        i += 2;
        continue;
      }
    }
    append_utf8(out, kReplacement);
    i += after_failed_pair(second);
  }
}

namespace {

// The loop the two-byte decoders share: a byte below 0x80 is itself; `single` gives the code point
// of any other byte that stands alone, or nothing for a lead byte; `pair` appends the character of
// a lead and trail byte and says whether there is one. A failed pair is one error.
template <class Single, class Pair>
void decode_double_byte(std::span<const std::uint8_t> in, std::string& out, Single single,
                        Pair pair) {
  DeadlinePoll poll;
  const std::size_t n = in.size();
  std::size_t i = 0;
  while (i < n) {
    if (poll.passed())
      return;
    const std::uint8_t lead = in[i];
    if (lead < 0x80) {
      out += static_cast<char>(lead);
      ++i;
      continue;
    }
    if (std::optional<char32_t> alone = single(lead)) {
      append_utf8(out, *alone);
      ++i;
      continue;
    }
    if (i + 1 >= n) {
      append_utf8(out, kReplacement);
      return;
    }
    const std::uint8_t trail = in[i + 1];
    if (pair(lead, trail)) {
      i += 2;
      continue;
    }
    append_utf8(out, kReplacement);
    i += after_failed_pair(trail);
  }
}

// The lead bytes of Big5 and EUC-KR: every other byte above 0x7F is an error.
std::optional<char32_t> lead_81_to_fe(std::uint8_t b) {
  if (in_range(b, 0x81, 0xFE))
    return std::nullopt;
  return kReplacement;
}

} // namespace

void decode_big5(std::span<const std::uint8_t> in, std::string& out) {
  const std::vector<char32_t>& table = pointer_table(PointerIndex::Big5);
  decode_double_byte(in, out, lead_81_to_fe, [&](std::uint8_t lead, std::uint8_t trail) {
    if (!in_range(trail, 0x40, 0x7E) && !in_range(trail, 0xA1, 0xFE))
      return false;
    const std::uint32_t pointer = (lead - 0x81u) * 157 + (trail - (trail < 0x7F ? 0x40u : 0x62u));
    // Four pointers stand for a letter with a combining mark: two code points each.
    char32_t mark = 0;
    char32_t base = 0;
    switch (pointer) {
    case 1133:
      base = 0x00CA, mark = 0x0304;
      break;
    case 1135:
      base = 0x00CA, mark = 0x030C;
      break;
    case 1164:
      base = 0x00EA, mark = 0x0304;
      break;
    case 1166:
      base = 0x00EA, mark = 0x030C;
      break;
    default:
      base = table[pointer];
      break;
    }
    if (base == 0)
      return false;
    append_utf8(out, base);
    if (mark != 0)
      append_utf8(out, mark);
    return true;
  });
}

void decode_shift_jis(std::span<const std::uint8_t> in, std::string& out) {
  const std::vector<char32_t>& table = pointer_table(PointerIndex::Jis0208);
  auto single = [](std::uint8_t lead) -> std::optional<char32_t> {
    if (lead == 0x80)
      return char32_t{0x80};
    if (in_range(lead, 0xA1, 0xDF))
      return char32_t{0xFF61} - 0xA1 + lead; // half-width katakana
    if (!in_range(lead, 0x81, 0x9F) && !in_range(lead, 0xE0, 0xFC))
      return kReplacement;
    return std::nullopt;
  };
  decode_double_byte(in, out, single, [&](std::uint8_t lead, std::uint8_t trail) {
    if (!in_range(trail, 0x40, 0x7E) && !in_range(trail, 0x80, 0xFC))
      return false;
    const std::uint32_t pointer =
        (lead - (lead < 0xA0 ? 0x81u : 0xC1u)) * 188 + (trail - (trail < 0x7F ? 0x40u : 0x41u));
    const char32_t cp = pointer >= kSjisPrivateFirst && pointer <= kSjisPrivateLast
                            ? 0xE000 + (pointer - kSjisPrivateFirst)
                            : table[pointer];
    if (cp == 0)
      return false;
    append_utf8(out, cp);
    return true;
  });
}

void decode_euc_kr(std::span<const std::uint8_t> in, std::string& out) {
  const std::vector<char32_t>& table = pointer_table(PointerIndex::EucKr);
  decode_double_byte(in, out, lead_81_to_fe, [&](std::uint8_t lead, std::uint8_t trail) {
    if (!in_range(trail, 0x41, 0xFE))
      return false;
    const char32_t cp = table[(lead - 0x81u) * 190 + (trail - 0x41u)];
    if (cp == 0)
      return false;
    append_utf8(out, cp);
    return true;
  });
}

} // namespace vemra::formats::detail
