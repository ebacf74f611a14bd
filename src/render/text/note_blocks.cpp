// Note paragraphs shared by the word-processing readers.
#include "render/text/note_blocks.h"

#include <array>
#include <utility>

namespace vemra::render {

namespace {

constexpr int kRuleStrokes = 12;
constexpr float kRuleSize = 8;
constexpr Rgb kRuleColour{0x88, 0x88, 0x88};
constexpr float kNoteSize = 9;
// Numbers past this are written as decimals: no document holds so many endnotes, and the
// thousands would repeat M without end.
constexpr std::uint64_t kMaxRoman = 3999;

// Only ASCII bytes match, so the byte walk in note_words leaves UTF-8 sequences whole.
bool is_white_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

} // namespace

Paragraph note_rule_paragraph() {
  Run rule;
  for (int i = 0; i < kRuleStrokes; ++i)
    rule.text += "\u2500";
  rule.size = kRuleSize;
  rule.color = kRuleColour;
  Paragraph separator;
  separator.runs.push_back(std::move(rule));
  return separator;
}

Paragraph note_paragraph(std::string text) {
  Run run;
  run.text = std::move(text);
  run.size = kNoteSize;
  Paragraph paragraph;
  paragraph.runs.push_back(std::move(run));
  return paragraph;
}

std::string note_text(const std::string& mark, const std::string& words) {
  return mark.empty() ? words : mark + " " + words;
}

std::string note_words(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // A space is remembered here and written only once the next word begins, so one at the end is
  // dropped; at the start nothing is remembered because out is still empty. Thus " a \n b " gives
  // "a b".
  bool space = false;
  for (char c : text) {
    if (is_white_space(c)) {
      space = !out.empty();
      continue;
    }
    if (space)
      out += ' ';
    space = false;
    out += c;
  }
  return out;
}

std::string lower_roman(std::uint64_t number) {
  // Zero has no roman form, so it is written as a decimal too.
  if (number == 0 || number > kMaxRoman)
    return std::to_string(number);
  constexpr std::array<std::pair<std::uint64_t, std::string_view>, 13> kDigits = {{
      {1000, "m"},
      {900, "cm"},
      {500, "d"},
      {400, "cd"},
      {100, "c"},
      {90, "xc"},
      {50, "l"},
      {40, "xl"},
      {10, "x"},
      {9, "ix"},
      {5, "v"},
      {4, "iv"},
      {1, "i"},
  }};
  std::string out;
  // Takes the largest value that still fits, again and again, which relies on the table falling in
  // value. The subtractive pairs stand in it as entries of their own: 1994 gives m, cm, xc, iv, so
  // "mcmxciv".
  for (const auto& [value, digits] : kDigits) {
    while (number >= value) {
      out += digits;
      number -= value;
    }
  }
  return out;
}

} // namespace vemra::render
