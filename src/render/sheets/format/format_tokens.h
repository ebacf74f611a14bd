// A number-format code split into sections and a section into tokens: character tokens are
// format characters, literal tokens are copied to the output as they stand.
#pragma once

#include <array>
#include <string_view>
#include <vector>

namespace vemra::render::numfmt {

// Only the first three sections of a code are ever used.
inline constexpr std::size_t kMaxSections = 3;

struct FormatToken {
  bool literal = false;
  std::string_view text; // one UTF-8 character for a character token; views into the code
  bool general = false;  // the word General inside a section: the value in General form
  bool is(char c) const { return !literal && text.size() == 1 && text[0] == c; }
};

struct Sections {
  std::array<std::string_view, kMaxSections> text;
  std::size_t count = 0;
};

Sections split_sections(std::string_view code);
std::vector<FormatToken> tokenize_section(std::string_view section);
// Whether the whole code, white space trimmed, is the word General in any case.
bool is_general_code(std::string_view code);

} // namespace vemra::render::numfmt
