// UTF-8 and UTF-16 by the WHATWG decoders, the dispatch to the legacy decoders, and the decoding
// of plain-text files.
#include "formats/text_decoding.h"

#include <algorithm>
#include <array>

#include "base/deadline.h"
#include "base/utf8.h"
#include "formats/legacy_decoders.h"
#include "formats/legacy_tables.h"

namespace vemra::formats {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The WHATWG UTF-8 decoder: each maximal ill-formed subsequence becomes one U+FFFD, and the byte
// that broke a sequence is decoded again on its own.
void decode_utf8(std::span<const std::uint8_t> in, std::string& out) {
  DeadlinePoll poll;
  char32_t cp = 0;
  int needed = 0;
  int seen = 0;
  std::uint8_t lower = 0x80;
  std::uint8_t upper = 0xBF;
  std::size_t i = 0;
  while (i < in.size()) {
    if (poll.passed())
      return;
    const std::uint8_t b = in[i];
    if (needed == 0) {
      ++i;
      if (b < 0x80) {
        out += static_cast<char>(b);
      } else if (b >= 0xC2 && b <= 0xDF) {
        needed = 1;
        cp = b & 0x1F;
      } else if (b >= 0xE0 && b <= 0xEF) {
        if (b == 0xE0)
          lower = 0xA0;
        if (b == 0xED)
          upper = 0x9F;
        needed = 2;
        cp = b & 0x0F;
      } else if (b >= 0xF0 && b <= 0xF4) {
        if (b == 0xF0)
          lower = 0x90;
        if (b == 0xF4)
          upper = 0x8F;
        needed = 3;
        cp = b & 0x07;
      } else {
        append_utf8(out, kReplacement);
      }
      continue;
    }
    if (b < lower || b > upper) {
      cp = 0;
      needed = seen = 0;
      lower = 0x80;
      upper = 0xBF;
      append_utf8(out, kReplacement);
      continue; // the byte is decoded again, not consumed
    }
    ++i;
    lower = 0x80;
    upper = 0xBF;
    cp = (cp << 6) | (b & 0x3F);
    if (++seen == needed) {
      append_utf8(out, cp);
      cp = 0;
      needed = seen = 0;
    }
  }
  if (needed != 0)
    append_utf8(out, kReplacement);
}

// The WHATWG UTF-16 decoder: an unpaired surrogate becomes U+FFFD (the unit after an unpaired
// lead surrogate is decoded again), and an odd last byte or a dangling lead surrogate at the end
// becomes one U+FFFD.
void decode_utf16(std::span<const std::uint8_t> in, bool big_endian, std::string& out) {
  DeadlinePoll poll;
  char32_t lead_surrogate = 0;
  std::size_t i = 0;
  while (i + 1 < in.size()) {
    if (poll.passed())
      return;
    const char32_t unit =
        big_endian ? (char32_t{in[i]} << 8) | in[i + 1] : (char32_t{in[i + 1]} << 8) | in[i];
    if (lead_surrogate != 0) {
      const char32_t lead = lead_surrogate;
      lead_surrogate = 0;
      if (unit >= 0xDC00 && unit <= 0xDFFF) {
        append_utf8(out, 0x10000 + ((lead - 0xD800) << 10) + (unit - 0xDC00));
        i += 2;
      } else {
        append_utf8(out, kReplacement); // the unit is decoded again
      }
      continue;
    }
    i += 2;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      lead_surrogate = unit;
    } else {
      append_utf8(out, unit >= 0xDC00 && unit <= 0xDFFF ? kReplacement : unit);
    }
  }
  if (lead_surrogate != 0 || i < in.size())
    append_utf8(out, kReplacement);
}

} // namespace

void decode_append(Encoding encoding, std::span<const std::uint8_t> bytes, std::string& out) {
  // Grown geometrically: a reader appending many short pieces to one buffer stays linear.
  if (out.capacity() - out.size() < bytes.size())
    out.reserve(std::max(out.size() + bytes.size(), 2 * out.capacity()));
  switch (encoding) {
  case Encoding::Utf8:
    decode_utf8(bytes, out);
    return;
  case Encoding::Utf16Le:
  case Encoding::Utf16Be:
    decode_utf16(bytes, encoding == Encoding::Utf16Be, out);
    return;
  case Encoding::Gbk:
  case Encoding::Gb18030:
    detail::decode_gb18030(bytes, out); // GBK's decoder is gb18030's
    return;
  case Encoding::Big5:
    detail::decode_big5(bytes, out);
    return;
  case Encoding::ShiftJis:
    detail::decode_shift_jis(bytes, out);
    return;
  case Encoding::EucKr:
    detail::decode_euc_kr(bytes, out);
    return;
  case Encoding::XUserDefined:
    detail::decode_x_user_defined(bytes, out);
    return;
  case Encoding::Replacement:
    // The replacement decoder turns any input into one error, so that a label of an encoding
    // that is unsafe to decode never yields text.
    if (!bytes.empty())
      append_utf8(out, kReplacement);
    return;
  default:
    break;
  }
  detail::decode_single_byte(encoding, bytes, out);
}

std::string decode(Encoding encoding, std::span<const std::uint8_t> bytes) {
  std::string out;
  decode_append(encoding, bytes, out);
  return out;
}

char32_t windows1252_char(std::uint8_t byte) {
  static const std::array<char32_t, 256> table = [] {
    std::array<char32_t, 256> chars{};
    for (unsigned b = 0; b < 256; ++b) {
      const std::uint8_t one = static_cast<std::uint8_t>(b);
      const std::string utf8 = decode(Encoding::Windows1252, {&one, 1});
      char32_t c = kReplacement;
      decode_utf8_at(utf8, 0, c);
      chars[b] = c;
    }
    return chars;
  }();
  return table[byte];
}

std::string decode_plain_text(std::span<const std::uint8_t> bytes) {
  const std::size_t n = bytes.size();
  if (n >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
    return decode(Encoding::Utf8, bytes.subspan(3));
  }
  if (n >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
    return decode(Encoding::Utf16Le, bytes.subspan(2));
  }
  if (n >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
    return decode(Encoding::Utf16Be, bytes.subspan(2));
  }
  if (is_valid_utf8(bytes))
    return std::string(reinterpret_cast<const char*>(bytes.data()), n);
  return decode(Encoding::Windows1252, bytes);
}

} // namespace vemra::formats
