// Text as Unicode characters, for the page writer's search marks and the number formats: hits are
// found across run boundaries and mapped back to each run by character position, so lowering
// never changes the number of characters.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "render/model/document.h"

namespace vemra::render {

// The text's characters in order; a malformed UTF-8 sequence gives U+FFFD per bad byte.
std::vector<char32_t> chars_of_text(std::string_view text);
// The characters of all the runs' texts, one run after the other.
std::vector<char32_t> chars_of_runs(const std::vector<Run>& runs);
// The lower-case form of one character when that form is one single character, else itself.
char32_t lower_char(char32_t c);
std::vector<char32_t> lower_chars_of_text(std::string_view text);
std::vector<char32_t> lower_chars(const std::vector<char32_t>& chars);
std::vector<std::vector<char32_t>> lower_terms(const std::vector<std::string>& terms);
// Appends the characters as UTF-8.
void push_chars(std::string& out, const std::vector<char32_t>& chars);
void push_char(std::string& out, char32_t c);

} // namespace vemra::render
