// List and page counters as text: roman numerals, letters, ordinals, two digits, decimal.
#include "render/model/list_numbers.h"

#include <algorithm>
#include <cctype>

namespace vemra::render {
namespace {

// Roman numerals stop growing here: 100000 gives forty M, never more than 41 characters.
constexpr std::size_t kMaxRomanLength = 40;
// A letter label repeats its letter at most this many times (from 235 on, always 10).
constexpr std::uint32_t kMaxLetterRepeats = 10;

std::string letters(std::uint32_t value, char first) {
  const std::uint32_t v = value == 0 ? 0 : value - 1;
  const auto letter = static_cast<char>(first + v % 26);
  return std::string(std::min(v / 26 + 1, kMaxLetterRepeats), letter);
}

std::string ordinal(std::uint32_t value) {
  std::string text = std::to_string(value);
  const std::uint32_t tens = value % 100;
  if (tens >= 11 && tens <= 13) {
    return text + "th";
  }
  switch (value % 10) {
  case 1:
    return text + "st";
  case 2:
    return text + "nd";
  case 3:
    return text + "rd";
  default:
    return text + "th";
  }
}

} // namespace

std::string to_roman(std::int64_t value) {
  static constexpr std::pair<std::int64_t, const char*> kPairs[] = {
      {1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"}, {100, "C"}, {90, "XC"}, {50, "L"},
      {40, "XL"},  {10, "X"},   {9, "IX"},  {5, "V"},    {4, "IV"},  {1, "I"}};
  std::string text;
  for (const auto& [number, numeral] : kPairs) {
    while (value >= number) {
      if (text.size() >= kMaxRomanLength) {
        return text;
      }
      text += numeral;
      value -= number;
    }
  }
  return text;
}

std::string format_list_number(std::uint32_t value, std::uint8_t code) {
  switch (code) {
  case kUpperRoman:
    return to_roman(value);
  case kLowerRoman: {
    std::string text = to_roman(value);
    for (char& c : text) {
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
  }
  case kUpperLetter:
    return letters(value, 'A');
  case kLowerLetter:
    return letters(value, 'a');
  case kOrdinal:
    return ordinal(value);
  case kTwoDigits:
    return value < 10 ? "0" + std::to_string(value) : std::to_string(value);
  default:
    return std::to_string(value);
  }
}

} // namespace vemra::render
