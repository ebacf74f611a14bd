// ASCII-only text rules shared by the readers and the shell: HTTP header names, relationship
// modes and file extensions compare without ASCII case, and counts in documents are plain
// decimal digits. Locale-free on purpose.
#pragma once

#include <charconv>
#include <limits>
#include <optional>
#include <string_view>
#include <system_error>

namespace vemra {

inline char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// True when a and b are equal once A-Z are lower-cased (other bytes compare as they are).
inline bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i]))
      return false;
  }
  return true;
}

// The value of one hexadecimal digit (0-9, a-f, A-F), or -1 for any other character.
constexpr int hex_digit_value(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// An optional "+" then one or more digits 0-9, the whole text, within T's range; else none.
template <class T> std::optional<T> parse_unsigned_decimal(std::string_view text) {
  if (!text.empty() && text[0] == '+')
    text.remove_prefix(1);
  if (text.empty())
    return std::nullopt;
  // Accumulated by hand: the library's general parse costs more than the digits of the many
  // small numbers (rows, styles, indices) a large part holds.
  constexpr T kMax = std::numeric_limits<T>::max();
  T value = 0;
  for (char c : text) {
    if (c < '0' || c > '9')
      return std::nullopt;
    const T digit = static_cast<T>(c - '0');
    if (value > (kMax - digit) / 10)
      return std::nullopt;
    value = static_cast<T>(value * 10 + digit);
  }
  return value;
}

} // namespace vemra
