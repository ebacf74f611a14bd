// UTF-8 and UTF-16 text as every component handles it: checking and repairing UTF-8, appending
// code points, pairing UTF-16 surrogates, and trimming Unicode white space. Nothing here fails:
// what is not well formed becomes U+FFFD.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vemra {

inline constexpr char32_t kReplacementCharacter = U'\uFFFD';

// True when c is a Unicode scalar value (at most U+10FFFF and not a surrogate).
constexpr bool is_scalar_value(char32_t c) {
  return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
}

constexpr bool is_high_surrogate(char32_t u) {
  return u >= 0xD800 && u <= 0xDBFF;
}
constexpr bool is_low_surrogate(char32_t u) {
  return u >= 0xDC00 && u <= 0xDFFF;
}
// The code point of a high and a low surrogate.
constexpr char32_t combine_surrogates(char32_t high, char32_t low) {
  return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}

// Appends c as UTF-8; a value that is not a scalar value is appended as U+FFFD.
void append_utf8(std::string& out, char32_t c);

// The length of the well-formed UTF-8 sequence at s[i] (1 to 4), or 0 when there is none
// (overlong forms, surrogates and values above U+10FFFF are not well formed).
std::size_t utf8_sequence_length(std::string_view s, std::size_t i);
// The same, with the sequence's scalar value in `c`.
std::size_t decode_utf8_at(std::string_view s, std::size_t i, char32_t& c);
// How many bytes from s[i], where no well-formed sequence starts, one U+FFFD stands for: the
// maximal subpart that could have begun a character (at least one byte).
std::size_t utf8_invalid_length(std::string_view s, std::size_t i);

// True when the bytes are well-formed UTF-8.
bool is_valid_utf8(std::string_view bytes);
inline bool is_valid_utf8(std::span<const std::uint8_t> bytes) {
  return is_valid_utf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Appends the bytes as UTF-8 with each maximal ill-formed subpart replaced by U+FFFD.
void append_utf8_lossy(std::string& out, std::string_view bytes);
std::string utf8_lossy(std::string_view bytes);

// UTF-16 code units, read by `unit(i)` for i below `count`, appended as UTF-8: a high surrogate
// followed by a low one is one character, every other surrogate becomes U+FFFD and the unit after
// a lone high surrogate is decoded on its own.
template <class Unit> void append_utf16_units(std::string& out, std::size_t count, Unit&& unit) {
  for (std::size_t i = 0; i < count; ++i) {
    const char32_t u = unit(i);
    if (is_high_surrogate(u) && i + 1 < count) {
      const char32_t low = unit(i + 1);
      if (is_low_surrogate(low)) {
        append_utf8(out, combine_surrogates(u, low));
        ++i;
        continue;
      }
    }
    append_utf8(out, u); // an unpaired surrogate becomes U+FFFD there
  }
}

// UTF-16 bytes as UTF-8 by the rules above; an odd last byte is dropped, NULs are kept.
std::string utf16le_to_utf8(std::span<const std::uint8_t> bytes);
std::string utf16be_to_utf8(std::span<const std::uint8_t> bytes);
// The same for code units already in memory.
std::string utf16_to_utf8(std::u16string_view units);

// True for the characters of Unicode's White_Space property.
bool is_white_space(char32_t c);
// The text without White_Space characters at either end, or at its end (UTF-8 in, a view out).
std::string_view trim_white_space(std::string_view text);
std::string_view trim_trailing_white_space(std::string_view text);

// The text as a message shows it: unchanged when it has at most `max_characters` characters,
// otherwise its first max_characters - 1 characters and "…" (U+2026), so at most max_characters
// in all. A character is a well-formed sequence, or one byte where none starts; nothing is cut
// inside a sequence. A max_characters of 0 is taken as 1.
std::string cut_to_characters(std::string_view text, std::size_t max_characters);

} // namespace vemra
