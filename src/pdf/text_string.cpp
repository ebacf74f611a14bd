// PDF text strings and the UTF-8/UTF-16 conversions of the text extractor.
#include "pdf/text_string.h"

#include "formats/unicode.h"

#include <vector>

namespace vemra::pdf {

namespace {

constexpr std::uint32_t kReplacement = 0xFFFD;

bool is_white_space(std::uint32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
         cp == 0x205F || cp == 0x3000;
}

// Decodes the valid UTF-8 character that starts at `i`; returns its length, 0 when invalid.
std::size_t utf8_char(std::string_view s, std::size_t i, std::uint32_t& cp) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  }
  std::size_t len = 0;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    cp = b0 & 0x0F;
    if (b0 == 0xE0)
      lo = 0xA0;
    if (b0 == 0xED)
      hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    cp = b0 & 0x07;
    if (b0 == 0xF0)
      lo = 0x90;
    if (b0 == 0xF4)
      hi = 0x8F;
  } else {
    return 0;
  }
  for (std::size_t k = 1; k < len; ++k) {
    if (i + k >= s.size())
      return 0;
    const auto b = static_cast<unsigned char>(s[i + k]);
    if (k == 1 ? (b < lo || b > hi) : (b < 0x80 || b > 0xBF))
      return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  return len;
}

// The number of bytes of the invalid sequence at `i` that one U+FFFD replaces: the lead byte and
// the continuation bytes that could still have started a valid character.
std::size_t invalid_run(std::string_view s, std::size_t i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  std::size_t len = 0;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    if (b0 == 0xE0)
      lo = 0xA0;
    if (b0 == 0xED)
      hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    if (b0 == 0xF0)
      lo = 0x90;
    if (b0 == 0xF4)
      hi = 0x8F;
  } else {
    return 1;
  }
  std::size_t k = 1;
  for (; k < len && i + k < s.size(); ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if (k == 1 ? (b < lo || b > hi) : (b < 0x80 || b > 0xBF))
      break;
  }
  return k;
}

// The code point that ends at `end` (exclusive) in valid UTF-8.
std::size_t last_char_start(std::string_view s, std::size_t end) {
  std::size_t i = end - 1;
  while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80)
    --i;
  return i;
}

} // namespace

void append_code_point(std::string& out, std::uint32_t cp) {
  // Values past U+10FFFF and surrogates become U+FFFD there too.
  formats::append_utf8(out, cp > 0x10FFFF ? char32_t{0xFFFD} : static_cast<char32_t>(cp));
}

void append_utf16(std::string& out, const std::uint16_t* units, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t u = units[i];
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
        append_code_point(out, 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00));
        ++i;
      } else {
        append_code_point(out, kReplacement);
      }
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      append_code_point(out, kReplacement);
    } else {
      append_code_point(out, u);
    }
  }
}

std::string decode_utf16be(std::string_view bytes) {
  std::vector<std::uint16_t> units(bytes.size() / 2);
  for (std::size_t i = 0; i < units.size(); ++i) {
    units[i] = static_cast<std::uint16_t>((static_cast<unsigned char>(bytes[2 * i]) << 8) |
                                          static_cast<unsigned char>(bytes[2 * i + 1]));
  }
  std::string out;
  out.reserve(units.size());
  append_utf16(out, units.data(), units.size());
  return out;
}

std::string decode_text_string(std::string_view bytes) {
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE &&
      static_cast<unsigned char>(bytes[1]) == 0xFF) {
    return decode_utf16be(bytes.substr(2));
  }
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes)
    append_code_point(out, static_cast<unsigned char>(c));
  return out;
}

void append_utf8_lossy(std::string& out, std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::uint32_t cp = 0;
    const std::size_t len = utf8_char(bytes, i, cp);
    if (len > 0) {
      out.append(bytes.substr(i, len));
      i += len;
    } else {
      append_code_point(out, kReplacement);
      i += invalid_run(bytes, i);
    }
  }
}

bool is_valid_utf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::uint32_t cp = 0;
    const std::size_t len = utf8_char(bytes, i, cp);
    if (len == 0)
      return false;
    i += len;
  }
  return true;
}

std::string_view trim_trailing_white_space(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0) {
    const std::size_t start = last_char_start(text, end);
    std::uint32_t cp = 0;
    if (utf8_char(text, start, cp) != end - start || !is_white_space(cp))
      break;
    end = start;
  }
  return text.substr(0, end);
}

std::string_view trim_white_space(std::string_view text) {
  text = trim_trailing_white_space(text);
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::uint32_t cp = 0;
    const std::size_t len = utf8_char(text, begin, cp);
    if (len == 0 || !is_white_space(cp))
      break;
    begin += len;
  }
  return text.substr(begin);
}

} // namespace vemra::pdf
