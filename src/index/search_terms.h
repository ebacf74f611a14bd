// The one reading of what the user types into the search field. The browse filter and the search
// both build their full-text expression and their name condition here, so a text typed in the
// browse view selects exactly the files that the search returns. Pure text work: no database.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vemra::index {

// One unit of a search text: a word, or the text typed between double quotes (a phrase).
struct SearchTerm {
  std::string text;
  bool phrase = false;
};

// A condition on files.name with the values of its "?" placeholders, one per term.
struct NameCondition {
  std::string sql;
  std::vector<std::string> params;
};

// The FTS5 match expression for a search text: every retained term quoted, words of two or more
// characters (or typed with a trailing "*") as prefix queries, all joined by spaces (AND). None
// when the text holds no term with a letter or digit.
std::optional<std::string> fts_match_expr(std::string_view text);

// "(files.name LIKE ? ESCAPE '\' AND ...)" with one pattern per retained term, or "0" (always
// false) with no parameters when no term is retained.
NameCondition name_like_clause(std::string_view text);
// The texts the name condition looks for in a name, one per retained term in typed order.
std::vector<std::string> name_terms(std::string_view text);

// One LIKE pattern per term text, matching it as a substring with "\", "%" and "_" taken
// literally (escaped with "\").
std::vector<std::string> like_patterns(const std::vector<std::string>& terms);

// Reads a phrase from `text` starting at `pos`, just after its opening double quote: consumes up
// to and including the next double quote (or to the end) and returns what came before it.
std::string read_quoted_phrase(std::string_view text, std::size_t& pos);

// The term text with every double quote removed.
std::string strip_quotes(std::string_view text);

// The terms of a search text in typed order, before any term is dropped.
std::vector<SearchTerm> read_search_terms(std::string_view text);

// Whether a term text holds at least one letter or digit (ASCII, or Unicode Alphabetic or
// Number from U+0080 up); terms without one are dropped by both builders.
bool has_letter_or_digit(std::string_view text);

} // namespace vemra::index
