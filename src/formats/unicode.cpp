// UTF-8 and UTF-16 conversions (see unicode.h).
#include "formats/unicode.h"

#include <algorithm>

namespace vemra::formats {

// Turns UTF-16 into UTF-8, checks UTF-8, and trims white space from it. Both UTF-16 entry points
// run through units_to_utf8, which joins surrogate pairs and hands every result to append_utf8;
// that function replaces what is not a scalar value, so a lone surrogate needs no handling on the
// way. Trimming slices one character at a time off either end, and decode_one checks each slice
// strictly through utf8_sequence before is_white_space sees its value.
void append_utf8(std::string& out, char32_t c) {
  if (!is_scalar_value(c))
    c = kReplacementCharacter;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

bool is_valid_utf8(Bytes in) {
  std::size_t i = 0;
  const std::size_t n = in.size();
  while (i < n) {
    const std::uint8_t b = in[i];
    if (b < 0x80) {
      ++i;
      continue;
    }
    int needed = 0;
    // These bounds hold for the first continuation byte only and go back to 80..BF after it. A0
    // after E0 and 90 after F0 shut out overlong forms, 9F after ED shuts out surrogates, and 8F
    // after F4 shuts out values above U+10FFFF.
    std::uint8_t lower = 0x80;
    std::uint8_t upper = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
      needed = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
      needed = 2;
      if (b == 0xE0)
        lower = 0xA0;
      if (b == 0xED)
        upper = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      needed = 3;
      if (b == 0xF0)
        lower = 0x90;
      if (b == 0xF4)
        upper = 0x8F;
    } else {
      return false;
    }
    // Since i < n the subtraction cannot wrap, and passing this test keeps in[i + k] inside the
    // input below.
    if (n - i - 1 < static_cast<std::size_t>(needed))
      return false;
    for (int k = 1; k <= needed; ++k) {
      const std::uint8_t t = in[i + k];
      if (t < lower || t > upper)
        return false;
      lower = 0x80;
      upper = 0xBF;
    }
    i += needed + 1;
  }
  return true;
}


namespace {

template <class Unit> std::string units_to_utf8(std::size_t units, Unit unit) {
  std::string out;
  // A first estimate, not a limit: one unit from U+0800 up takes three bytes, so the string may
  // still grow.
  out.reserve(units * 2);
  for (std::size_t i = 0; i < units; ++i) {
    const char32_t u = unit(i);
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
      const char32_t low = unit(i + 1);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // For D83D DE00 this gives 0x10000 + 0xF400 + 0x200 = U+1F600; the extra ++i then skips
        // the low half.
        append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
        ++i;
        continue;
      }
    }
    append_utf8(out, u); // an unpaired surrogate becomes U+FFFD there
  }
  return out;
}

std::string utf16_bytes_to_utf8(Bytes bytes, bool big_endian) {
  // Halving rounds down, so bytes[2 * i + 1] stays in range when the byte count is odd.
  return units_to_utf8(bytes.size() / 2, [&](std::size_t i) -> char32_t {
    const std::uint8_t a = bytes[2 * i], b = bytes[2 * i + 1];
    return big_endian ? static_cast<char32_t>((a << 8) | b) : static_cast<char32_t>((b << 8) | a);
  });
}

// The length of the well-formed UTF-8 sequence at bytes[i], or 0 with `bad` set to the length of
// the maximal ill-formed subpart to replace.
std::size_t utf8_sequence(Bytes bytes, std::size_t i, std::size_t& bad) {
  const std::uint8_t b0 = bytes[i];
  if (b0 < 0x80)
    return 1;
  std::size_t need;
  std::uint8_t lower = 0x80, upper = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    if (b0 == 0xE0)
      lower = 0xA0;
    if (b0 == 0xED)
      upper = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    if (b0 == 0xF0)
      lower = 0x90;
    if (b0 == 0xF4)
      upper = 0x8F;
  } else {
    bad = 1;
    return 0;
  }
  // j counts the accepted bytes, lead included, so after a break it is the length to replace: E2
  // 82 41 stops at j = 2 and leaves 41 outside.
  std::size_t j = 1;
  for (; j <= need; ++j) {
    if (i + j >= bytes.size())
      break;
    const std::uint8_t b = bytes[i + j];
    if (b < lower || b > upper)
      break;
    lower = 0x80;
    upper = 0xBF;
  }
  if (j > need)
    return need + 1;
  bad = j;
  return 0;
}

} // namespace

std::string utf16le_to_utf8(Bytes bytes) {
  return utf16_bytes_to_utf8(bytes, false);
}
std::string utf16_to_utf8(std::u16string_view units) {
  return units_to_utf8(units.size(), [&](std::size_t i) -> char32_t { return units[i]; });
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

namespace {

// The scalar value of the well-formed sequence [b, e), or U+FFFD.
char32_t decode_one(std::string_view text, std::size_t b, std::size_t e) {
  std::size_t bad = 0;
  const Bytes bytes = as_bytes(text.substr(b, e - b));
  // The sequence must fill the whole slice; a truncated one, or one with stray bytes behind it,
  // yields U+FFFD, which is not white space and so ends the trimming.
  if (bytes.empty() || utf8_sequence(bytes, 0, bad) != bytes.size())
    return kReplacementCharacter;
  char32_t c = bytes[0];
  // Keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for two, three or four bytes. E3
  // 80 80 starts as 3 and becomes U+3000.
  if (bytes.size() > 1)
    c &= 0x3F >> (bytes.size() - 1);
  for (std::size_t k = 1; k < bytes.size(); ++k)
    c = (c << 6) | (bytes[k] & 0x3F);
  return c;
}

// Judges by the lead byte alone and counts a stray continuation byte as 1; decode_one does the
// checking.
std::size_t sequence_length(std::uint8_t lead) {
  if (lead < 0xC0)
    return 1;
  if (lead < 0xE0)
    return 2;
  if (lead < 0xF0)
    return 3;
  return 4;
}

} // namespace

std::string_view trim_white_space(std::string_view text) {
  std::size_t b = 0, e = text.size();
  while (b < e) {
    const std::size_t n = std::min(sequence_length(static_cast<std::uint8_t>(text[b])), e - b);
    if (!is_white_space(decode_one(text, b, b + n)))
      break;
    b += n;
  }
  while (e > b) {
    // Steps back over at most three continuation bytes to a possible lead, never past b.
    std::size_t s = e - 1;
    while (s > b && e - s < 4 && (static_cast<std::uint8_t>(text[s]) & 0xC0) == 0x80)
      --s;
    if (!is_white_space(decode_one(text, s, e)))
      break;
    e = s;
  }
  return text.substr(b, e - b);
}

} // namespace vemra::formats
