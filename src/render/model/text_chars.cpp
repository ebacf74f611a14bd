// UTF-8 to characters and back, and the per-character lowering of the search marks.
#include "render/model/text_chars.h"

#include <unicode/uchar.h>

namespace vemra::render {
namespace {

// Stands in on both sides: decode_at gives it for bytes that are not UTF-8, and push_char writes
// it for a value that UTF-8 cannot hold.
constexpr char32_t kReplacement = U'\uFFFD';

// The character starting at text[i] and its length in bytes; a malformed sequence is one
// U+FFFD for its first byte.
std::pair<char32_t, std::size_t> decode_at(std::string_view text, std::size_t i) {
  // Plain char may be signed, so without this cast a byte from 0x80 up could be negative and pass
  // the ASCII test below.
  const auto b0 = static_cast<unsigned char>(text[i]);
  if (b0 < 0x80) {
    return {b0, 1};
  }
  std::size_t length = 0;
  char32_t c = 0;
  // The smallest code point that needs this many bytes. The check at the end uses it to refuse
  // overlong forms: C0 80 decodes to 0, which is below 0x80.
  char32_t min = 0;
  if ((b0 & 0xE0) == 0xC0) {
    length = 2, c = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    length = 3, c = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    length = 4, c = b0 & 0x07, min = 0x10000;
  } else {
    return {kReplacement, 1};
  }
  // A sequence cut off by the end of the text uses up one byte, and the rest is decoded afresh: a
  // final E2 82 gives two U+FFFD.
  if (i + length > text.size()) {
    return {kReplacement, 1};
  }
  for (std::size_t k = 1; k < length; ++k) {
    const auto b = static_cast<unsigned char>(text[i + k]);
    if ((b & 0xC0) != 0x80) {
      return {kReplacement, 1};
    }
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 through 0x82 to 0x20AC, the
    // euro sign.
    c = (c << 6) | (b & 0x3F);
  }
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    return {kReplacement, 1};
  }
  return {c, length};
}

void append_chars(std::vector<char32_t>& out, std::string_view text) {
  // The length from decode_at is at least 1 even for bad bytes, so the loop reaches the end.
  for (std::size_t i = 0; i < text.size();) {
    auto [c, length] = decode_at(text, i);
    out.push_back(c);
    i += length;
  }
}

} // namespace

std::vector<char32_t> chars_of_text(std::string_view text) {
  std::vector<char32_t> chars;
  // A character takes at least one byte, so the byte count is enough room for the result.
  chars.reserve(text.size());
  append_chars(chars, text);
  return chars;
}

std::vector<char32_t> chars_of_runs(const std::vector<Run>& runs) {
  std::size_t bytes = 0;
  for (const auto& run : runs) {
    bytes += run.text.size();
  }
  std::vector<char32_t> chars;
  chars.reserve(bytes);
  for (const auto& run : runs) {
    // Runs are decoded separately, so a sequence split between two runs becomes U+FFFD on both
    // sides rather than one character.
    append_chars(chars, run.text);
  }
  return chars;
}

char32_t lower_char(char32_t c) {
  if (c < 0x80) {
    return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
  }
  // Capital I with dot above is the one character whose unconditional lower case is two
  // characters (i and a combining dot); it stays as it is so that positions line up.
  if (c == U'\u0130') {
    return c;
  }
  // u_tolower maps one code point to one code point, whatever the language or the neighbouring
  // characters.
  return static_cast<char32_t>(u_tolower(static_cast<UChar32>(c)));
}

std::vector<char32_t> lower_chars(const std::vector<char32_t>& chars) {
  std::vector<char32_t> lowered;
  lowered.reserve(chars.size());
  for (char32_t c : chars) {
    lowered.push_back(lower_char(c));
  }
  return lowered;
}

std::vector<char32_t> lower_chars_of_text(std::string_view text) {
  return lower_chars(chars_of_text(text));
}

std::vector<std::vector<char32_t>> lower_terms(const std::vector<std::string>& terms) {
  std::vector<std::vector<char32_t>> lowered;
  lowered.reserve(terms.size());
  for (const auto& term : terms) {
    lowered.push_back(lower_chars_of_text(term));
  }
  return lowered;
}

void push_char(std::string& out, char32_t c) {
  // Surrogates and values above 0x10FFFF are replaced before the length is chosen, so what is
  // appended is well-formed UTF-8 and decode_at can read it back.
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    c = kReplacement;
  }
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

void push_chars(std::string& out, const std::vector<char32_t>& chars) {
  out.reserve(out.size() + chars.size());
  for (char32_t c : chars) {
    push_char(out, c);
  }
}

} // namespace vemra::render
