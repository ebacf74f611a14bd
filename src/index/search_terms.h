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

// What one search reads of its text, as a search engine bounds a query: the first kMaxSearchTerms
// terms that are kept, each cut to its first kMaxTermChars characters; the rest of the text is
// ignored. The statements built from the terms hold one FTS5 phrase and one LIKE test per term,
// so without a bound a pasted page made SQLite refuse them (an expression tree over 1,000 deep, a
// LIKE pattern over 50,000 bytes) or run for minutes; with it the longest text costs about what a
// short query costs. Characters are Unicode scalar values (a malformed byte counts as one), so a
// cut never falls inside a character.
inline constexpr std::size_t kMaxSearchTerms = 64;
inline constexpr std::size_t kMaxTermChars = 256;

// A long text is matched by its kProbeTerms longest terms alone first, when it has more than
// kProbeAboveTerms: FTS5 reads every document of every term (of every word a prefix term stands
// for) before it can tell that together they match none, so a pasted page of common words cost a
// second however rare its other words were. The longest words are the likeliest to be rare, and
// when they match nothing together, neither does the whole text.
inline constexpr std::size_t kProbeTerms = 4;
inline constexpr std::size_t kProbeAboveTerms = 8;

// What a statement matches content_fts against: the SQL that follows "MATCH" and the values of
// its "?" placeholders, in order. For a text of at most kProbeAboveTerms terms that is "?" and the
// expression; for a longer one, a value that is the whole expression when the probe (its longest
// terms) matches a document, else the probe itself: the same matches either way, in one
// statement, so the test and the match see the same library.
struct FtsMatch {
  std::string sql;
  std::vector<std::string> params;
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
// The same for terms already read (read_search_terms), for a caller that builds several pieces
// from one text.
std::optional<std::string> fts_match_expr(const std::vector<SearchTerm>& terms);

// The match value for terms already read; none when fts_match_expr gives none.
std::optional<FtsMatch> fts_match(const std::vector<SearchTerm>& terms);

// "(files.name LIKE ? ESCAPE '\' AND ...)" with one pattern per retained term, or "0" (always
// false) with no parameters when no term is retained.
NameCondition name_like_clause(std::string_view text);
NameCondition name_like_clause(const std::vector<SearchTerm>& terms);
// The texts the name condition looks for in a name, one per retained term in typed order.
std::vector<std::string> name_terms(std::string_view text);
std::vector<std::string> name_terms(const std::vector<SearchTerm>& terms);

// One LIKE pattern per term text, matching it as a substring with "\", "%" and "_" taken
// literally (escaped with "\").
std::vector<std::string> like_patterns(const std::vector<std::string>& terms);

// Reads a phrase from `text` starting at `pos`, just after its opening double quote: consumes up
// to and including the next double quote (or to the end) and returns what came before it.
std::string_view read_quoted_phrase(std::string_view text, std::size_t& pos);

// The term text with every double quote removed.
std::string strip_quotes(std::string_view text);

// The terms a search reads from its text, in typed order: each cut to kMaxTermChars characters,
// those without a letter or digit (after the cut) dropped, and reading stops at the
// kMaxSearchTerms-th kept term. Every builder above reads the text through this, so the full-text
// match, the name condition and the filters of the listing, counts and trees see the same terms.
std::vector<SearchTerm> read_search_terms(std::string_view text);

// Whether a term text holds at least one letter or digit (ASCII, or Unicode Alphabetic or
// Number from U+0080 up); terms without one are dropped by both builders.
bool has_letter_or_digit(std::string_view text);

} // namespace vemra::index
