// Section split and tokens of number-format codes.
#include "render/sheets/format/format_tokens.h"

#include <algorithm>
#include <cstdint>

#include "base/ascii.h"

namespace vemra::render::numfmt {
namespace {

// Bytes of the UTF-8 character at `at`; a stray or cut byte counts alone.
std::size_t char_length(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  // The lead byte tells the length: C2..DF two, E0..EF three, F0..F4 four. The E0 test also
  // catches F5 and above, which the next check sets back to one.
  std::size_t want = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 1;
  if (lead >= 0xF5) {
    want = 1;
  }
  std::size_t length = 1;
  while (length < want && at + length < text.size() &&
         (static_cast<unsigned char>(text[at + length]) & 0xC0) == 0x80) {
    ++length;
  }
  return length;
}

// The Unicode white space characters of one UTF-8 character at `at`, or 0 when it is none.
std::size_t space_length_at(std::string_view text, std::size_t at) {
  const auto c = static_cast<unsigned char>(text[at]);
  if (c == ' ' || (c >= 0x09 && c <= 0x0D)) {
    return 1;
  }
  const std::size_t length = char_length(text, at);
  std::uint32_t cp = 0;
  if (length == 2) {
    // Joins the payload bits of the bytes: C2 A0, the no-break space, gives (2 << 6) | 0x20 =
    // 0xA0.
    cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(text[at + 1]) & 0x3Fu);
  } else if (length == 3) {
    cp = ((c & 0x0Fu) << 12) | ((static_cast<unsigned char>(text[at + 1]) & 0x3Fu) << 6) |
         (static_cast<unsigned char>(text[at + 2]) & 0x3Fu);
  } else {
    return 0;
  }
  const bool space = cp == 0x85 || cp == 0xA0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) ||
                     cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000;
  return space ? length : 0;
}

constexpr std::string_view kGeneralWord = "general";

// Whether `text` starts with the word General, in any letter case.
bool starts_with_general(std::string_view text) {
  if (text.size() < kGeneralWord.size()) {
    return false;
  }
  for (std::size_t k = 0; k < kGeneralWord.size(); ++k) {
    if (ascii_lower(text[k]) != kGeneralWord[k]) {
      return false;
    }
  }
  return true;
}

// Accepts one or two of the same letter h, m or s in either case: "hh" passes, "hm" and "hhh" do
// not.
bool is_clock_code(std::string_view text) {
  if (text.empty() || text.size() > 2) {
    return false;
  }
  const char first = ascii_lower(text[0]);
  if (first != 'h' && first != 'm' && first != 's') {
    return false;
  }
  return text.size() == 1 || ascii_lower(text[1]) == first;
}

} // namespace

// Semicolons split only outside quotes and brackets and when no backslash precedes them. The
// result has at least one section: an empty code gives one empty section, and "0;" gives two, the
// second empty.
Sections split_sections(std::string_view code) {
  Sections sections;
  bool quoted = false;
  bool bracketed = false;
  std::size_t start = 0;
  for (std::size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    if (quoted) {
      quoted = c != '"';
    } else if (bracketed) {
      bracketed = c != ']';
    } else if (c == '"') {
      quoted = true;
    } else if (c == '[') {
      bracketed = true;
    } else if (c == '\\') {
      // Skipping one byte is enough even before a multi-byte character, whose later bytes can
      // never equal an ASCII delimiter.
      ++i;
    } else if (c == ';') {
      sections.text[sections.count++] = code.substr(start, i - start);
      start = i + 1;
      // Returning here drops the rest of the code and keeps the final store below from running
      // past the array.
      if (sections.count == kMaxSections) {
        return sections;
      }
    }
  }
  sections.text[sections.count++] = code.substr(std::min(start, code.size()));
  return sections;
}

std::vector<FormatToken> tokenize_section(std::string_view s) {
  std::vector<FormatToken> tokens;
  // Each token uses up at least one byte of the section, so the vector never has to grow.
  tokens.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (c == '"') {
      const std::size_t close = s.find('"', i + 1);
      // An unclosed quote runs to the end of the section. An empty pair still yields a token, so
      // such a section does not count as empty.
      const std::size_t end = close == std::string_view::npos ? s.size() : close;
      tokens.push_back({true, s.substr(i + 1, end - i - 1)});
      i = end == s.size() ? end : end + 1;
    } else if (c == '\\') {
      if (i + 1 < s.size()) {
        const std::size_t length = char_length(s, i + 1);
        tokens.push_back({true, s.substr(i + 1, length)});
        i += 1 + length;
      } else {
        i = s.size();
      }
    } else if (c == '_' || c == '*') {
      if (c == '_') {
        // This view points at a string literal with static storage, not into the code. The
        // character after _ or * is skipped whole and never shown.
        tokens.push_back({true, " "});
      }
      i += 1;
      if (i < s.size()) {
        i += char_length(s, i);
      }
    } else if (c == '[') {
      const std::size_t close = s.find(']', i + 1);
      const std::size_t end = close == std::string_view::npos ? s.size() : close;
      const std::string_view inner = s.substr(i + 1, end - i - 1);
      if (!inner.empty() && inner[0] == '$') {
        const std::string_view after = inner.substr(1);
        // Keeps the text between $ and the first hyphen: [$EUR-407] gives EUR, and [$-407] an
        // empty literal.
        tokens.push_back({true, after.substr(0, after.find('-'))});
      } else if (is_clock_code(inner)) {
        // One token per letter, as if unbracketed, so date_tokens counts [hh] as a run of two.
        // Other bracket contents, such as [Red], leave no token.
        for (std::size_t k = 0; k < inner.size(); ++k) {
          tokens.push_back({false, inner.substr(k, 1)});
        }
      }
      i = end == s.size() ? end : end + 1;
    } else if ((c == 'G' || c == 'g') && starts_with_general(s.substr(i))) {
      // The word is taken whole, so that its letters are not read as format characters: the E of
      // GENERAL would otherwise mark an exponent.
      tokens.push_back({false, s.substr(i, kGeneralWord.size()), true});
      i += kGeneralWord.size();
    } else {
      const std::size_t length = char_length(s, i);
      tokens.push_back({false, s.substr(i, length)});
      i += length;
    }
  }
  return tokens;
}

bool is_general_code(std::string_view code) {
  std::size_t begin = 0;
  std::size_t end = code.size();
  while (begin < end) {
    const std::size_t n = space_length_at(code, begin);
    if (n == 0) {
      break;
    }
    begin += n;
  }
  // Trim from the right by scanning back to each character's lead byte.
  while (end > begin) {
    std::size_t lead = end - 1;
    while (lead > begin && (static_cast<unsigned char>(code[lead]) & 0xC0) == 0x80) {
      --lead;
    }
    const std::size_t n = space_length_at(code, lead);
    // The character found must end exactly at the current end; otherwise stray continuation bytes
    // follow it and trimming stops.
    if (n == 0 || lead + n != end) {
      break;
    }
    end = lead;
  }
  const std::string_view word = code.substr(begin, end - begin);
  // The prefix test alone would accept "General0", so the length must match too.
  return word.size() == kGeneralWord.size() && starts_with_general(word);
}

} // namespace vemra::render::numfmt
