// UTF-8 and UTF-16 text (see utf8.h).
#include "base/utf8.h"

#include <cstdint>
#include <cstring>

namespace vemra {

namespace {

// The sequence length a lead byte announces and the range its second byte must fall in (which
// rules out overlong forms, surrogates and values above U+10FFFF); length 0 for no lead byte.
struct Lead {
  std::size_t length;
  unsigned char lo, hi;
};

Lead lead_of(unsigned char b) {
  if (b < 0x80)
    return {1, 0, 0};
  if (b >= 0xC2 && b <= 0xDF)
    return {2, 0x80, 0xBF};
  if (b == 0xE0)
    return {3, 0xA0, 0xBF};
  if (b >= 0xE1 && b <= 0xEC)
    return {3, 0x80, 0xBF};
  if (b == 0xED)
    return {3, 0x80, 0x9F};
  if (b >= 0xEE && b <= 0xEF)
    return {3, 0x80, 0xBF};
  if (b == 0xF0)
    return {4, 0x90, 0xBF};
  if (b >= 0xF1 && b <= 0xF3)
    return {4, 0x80, 0xBF};
  if (b == 0xF4)
    return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

// How many bytes from `i` belong to the sequence (all of them when it is complete).
std::size_t valid_prefix(std::string_view s, std::size_t i, const Lead& lead) {
  std::size_t k = 1;
  for (; k < lead.length && i + k < s.size(); ++k) {
    auto c = static_cast<unsigned char>(s[i + k]);
    unsigned char lo = k == 1 ? lead.lo : 0x80;
    unsigned char hi = k == 1 ? lead.hi : 0xBF;
    if (c < lo || c > hi)
      break;
  }
  return k;
}

// The start of the last character before `end` (continuation bytes walked back, at most three).
std::size_t last_char_start(std::string_view s, std::size_t begin, std::size_t end) {
  std::size_t i = end - 1;
  while (i > begin && end - i < 4 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80)
    --i;
  return i;
}

// True when the eight bytes from `i` are all there and all ASCII.
bool is_ascii_word(std::string_view s, std::size_t i) {
  std::uint64_t word = 0;
  if (s.size() - i < sizeof word)
    return false;
  std::memcpy(&word, s.data() + i, sizeof word);
  return (word & 0x8080808080808080u) == 0;
}

} // namespace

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

std::size_t utf8_sequence_length(std::string_view s, std::size_t i) {
  const Lead lead = lead_of(static_cast<unsigned char>(s[i]));
  if (lead.length == 0)
    return 0;
  return valid_prefix(s, i, lead) == lead.length ? lead.length : 0;
}

std::size_t decode_utf8_at(std::string_view s, std::size_t i, char32_t& c) {
  const std::size_t n = utf8_sequence_length(s, i);
  if (n == 0)
    return 0;
  c = static_cast<unsigned char>(s[i]);
  if (n > 1)
    c &= 0x3F >> (n - 1);
  for (std::size_t k = 1; k < n; ++k)
    c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  return n;
}

std::size_t utf8_invalid_length(std::string_view s, std::size_t i) {
  const Lead lead = lead_of(static_cast<unsigned char>(s[i]));
  if (lead.length == 0)
    return 1;
  return valid_prefix(s, i, lead);
}

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    // The ASCII runs that most text is made of are passed over eight bytes at a time.
    if (is_ascii_word(bytes, i)) {
      i += sizeof(std::uint64_t);
      continue;
    }
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    const std::size_t n = utf8_sequence_length(bytes, i);
    if (n == 0)
      return false;
    i += n;
  }
  return true;
}

void append_utf8_lossy(std::string& out, std::string_view bytes) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t n = utf8_sequence_length(bytes, i);
    if (n > 0) {
      out.append(bytes.substr(i, n));
      i += n;
    } else {
      out += kReplacement;
      i += utf8_invalid_length(bytes, i);
    }
  }
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  append_utf8_lossy(out, bytes);
  return out;
}

namespace {

std::string utf16_bytes_to_utf8(std::span<const std::uint8_t> bytes, bool big_endian) {
  std::string out;
  out.reserve(bytes.size());
  append_utf16_units(out, bytes.size() / 2, [&](std::size_t i) -> char32_t {
    const std::uint8_t a = bytes[2 * i], b = bytes[2 * i + 1];
    return big_endian ? static_cast<char32_t>((a << 8) | b) : static_cast<char32_t>((b << 8) | a);
  });
  return out;
}

} // namespace

std::string utf16le_to_utf8(std::span<const std::uint8_t> bytes) {
  return utf16_bytes_to_utf8(bytes, false);
}

std::string utf16be_to_utf8(std::span<const std::uint8_t> bytes) {
  return utf16_bytes_to_utf8(bytes, true);
}

std::string utf16_to_utf8(std::u16string_view units) {
  std::string out;
  out.reserve(units.size() * 2);
  append_utf16_units(out, units.size(), [&](std::size_t i) -> char32_t { return units[i]; });
  return out;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string_view trim_trailing_white_space(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0) {
    const std::size_t start = last_char_start(text, 0, end);
    char32_t c = 0;
    if (decode_utf8_at(text.substr(0, end), start, c) != end - start || !is_white_space(c))
      break;
    end = start;
  }
  return text.substr(0, end);
}

std::string_view trim_white_space(std::string_view text) {
  text = trim_trailing_white_space(text);
  std::size_t begin = 0;
  while (begin < text.size()) {
    char32_t c = 0;
    const std::size_t n = decode_utf8_at(text, begin, c);
    if (n == 0 || !is_white_space(c))
      break;
    begin += n;
  }
  return text.substr(begin);
}

std::string cut_to_characters(std::string_view text, std::size_t max_characters) {
  const std::size_t shown = max_characters > 0 ? max_characters : 1;
  std::size_t characters = 0;
  std::size_t cut = 0; // where the first shown - 1 characters end
  for (std::size_t at = 0; at < text.size(); ++characters) {
    if (characters == shown - 1)
      cut = at;
    if (characters == shown)
      return std::string(text.substr(0, cut)) + "\u2026";
    const std::size_t length = utf8_sequence_length(text, at);
    at += length == 0 ? 1 : length;
  }
  return std::string(text);
}

} // namespace vemra
