// The reading of search texts into the FTS5 expression and the name condition.
#include "index/search_terms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/repeated_text.h"

namespace vemra::index {
namespace {

using test::repeated;

// One search text and the whole FTS5 expression it must give. The text is a std::string so that a
// row can hold a NUL byte, and name is printed when the row fails.
struct MatchCase {
  const char* name;
  std::string text;
  // Empty when the text holds no usable term, so there is nothing to match; this differs from an
  // expression that is an empty string.
  std::optional<std::string> expected;
};

TEST(SearchTerms, MatchExpression) {
  // A word gets a prefix star from two characters on, counted as characters and not bytes:
  // "\xC3\xA9" is one letter and stays bare, while "a\xFF" counts as two and gets the star. A
  // single letter gets it only when typed. Quoting each term turns NEAR, OR, "name:" and "-" into
  // plain text. The no-break space row splits its literal because "\xA0b" would be read as one
  // longer hex escape, and the NUL row passes its length because a plain literal would end at the
  // NUL.
  const std::vector<MatchCase> cases = {
      {"two words", "tax return", R"("tax"* "return"*)"},
      {"single letter", "a", R"("a")"},
      {"single letter with star", "a*", R"("a"*)"},
      {"several stars give one", "tax***", R"("tax"*)"},
      {"phrase has no star", "\"tax return\"", R"("tax return")"},
      {"star inside phrase dropped", "\"tax*\"", R"("tax")"},
      {"unclosed quote takes the rest", "a \"b c", R"("a" "b c")"},
      {"word touching phrase", "tax\"return form\"", R"("tax"* "return form")"},
      {"two-byte letter is one character", "\xC3\xA9", "\"\xC3\xA9\""},
      {"two non-ASCII letters", "\xC3\xA9\xC3\xA9", "\"\xC3\xA9\xC3\xA9\"*"},
      {"other script", "\xD0\xBD\xD0\xB0\xD0\xBB\xD0\xBE\xD0\xB3",
       "\"\xD0\xBD\xD0\xB0\xD0\xBB\xD0\xBE\xD0\xB3\"*"},
      {"digits only", "2024", R"("2024"*)"},
      {"symbol only dropped", "\xC2\xA9 %", std::nullopt},
      {"only white space", " \t\n\xE3\x80\x80", std::nullopt},
      {"lone star", "*", std::nullopt},
      {"dashes", "-- -", std::nullopt},
      {"empty quotes", "\"\"", std::nullopt},
      {"empty text", "", std::nullopt},
      {"operators are text", "NEAR(a b) OR -c", R"x("NEAR(a"* "b)"* "OR"* "-c"*)x"},
      {"column filter is text", "name:tax", R"("name:tax"*)"},
      {"caret and plus", "^a +b", R"("^a"* "+b"*)"},
      {"inner star kept", "a*b", R"("a*b"*)"},
      {"no-break space separates",
       "a\xC2\xA0"
       "b",
       R"("a" "b")"},
      {"letter number kept", "\xE2\x85\xA0", "\"\xE2\x85\xA0\""},
      {"invalid bytes are not letters", "\xFF\xFE", std::nullopt},
      {"NUL cannot end the expression", std::string("ab\0c", 4), std::string("\"ab c\"*")},
      {"invalid byte counts as one character", "a\xFF", "\"a\xFF\"*"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fts_match_expr(c.text), c.expected) << c.name;
  }
}

// The params are listed in the order of the placeholders in sql, since they are bound by position.
struct NameCase {
  const char* name;
  std::string text;
  std::string sql;
  std::vector<std::string> params;
};

TEST(SearchTerms, NameCondition) {
  // The C++ literal '\\' puts a single backslash into the SQL, which LIKE then uses as its escape
  // character.
  const std::string one = "(files.name LIKE ? ESCAPE '\\')";
  const std::string two = "(files.name LIKE ? ESCAPE '\\' AND files.name LIKE ? ESCAPE '\\')";
  // Each term becomes %term% with LIKE's own wildcards escaped, so 50%_off is bound as
  // %50\%\_off%. The backslash has to be doubled before the wildcards are escaped, or the
  // backslashes added for % and _ would be doubled as well. A phrase keeps its star here, although
  // the FTS5 expression drops it. Without a term the condition is the constant 0, which is false
  // for every row and binds nothing.
  const std::vector<NameCase> cases = {
      {"two words", "tax return", two, {"%tax%", "%return%"}},
      {"percent and underscore literal", "50%_off", one, {"%50\\%\\_off%"}},
      {"backslash doubled first", "a\\%", one, {"%a\\\\\\%%"}},
      {"word loses trailing stars", "tax**", one, {"%tax%"}},
      {"phrase keeps its star", "\"tax*\"", one, {"%tax*%"}},
      {"phrase keeps inner spaces", "\"tax  return\"", one, {"%tax  return%"}},
      {"single letter retained", "a", one, {"%a%"}},
      {"no term", "  * -- \"\"", "0", {}},
  };
  for (const auto& c : cases) {
    const NameCondition got = name_like_clause(c.text);
    EXPECT_EQ(got.sql, c.sql) << c.name;
    EXPECT_EQ(got.params, c.params) << c.name;
  }
}

TEST(SearchTerms, TermsKeepTypedOrderAndKind) {
  // An opening quote ends the word before it without any white space, and the closing quote ends
  // the phrase.
  const auto terms = read_search_terms("one\"two three\" four");
  ASSERT_EQ(terms.size(), 3u);
  EXPECT_EQ(terms[0].text, "one");
  EXPECT_FALSE(terms[0].phrase);
  EXPECT_EQ(terms[1].text, "two three");
  EXPECT_TRUE(terms[1].phrase);
  EXPECT_EQ(terms[2].text, "four");
  EXPECT_FALSE(terms[2].phrase);
}

// The words "w1" to "w<n>", each followed by a space.
std::string numbered_words(std::size_t n) {
  // The trailing space lets a caller append more text without it joining the last word.
  std::string out;
  for (std::size_t i = 1; i <= n; ++i)
    out += "w" + std::to_string(i) + " ";
  return out;
}

struct BoundCase {
  const char* name;
  std::string text;
  std::vector<SearchTerm> expected;
};

// Before the bound every term of a pasted text was read whole, so the statements built from them
// grew without end: SQLite refused them ("Expression tree is too large", "LIKE or GLOB pattern too
// complex") or ran them for minutes.
TEST(SearchTerms, ReadsAtMost64TermsOf256Characters) {
  std::vector<SearchTerm> first64;
  for (std::size_t i = 1; i <= 64; ++i)
    first64.push_back({"w" + std::to_string(i), false});
  const std::string a256 = repeated("a", 256);
  // Both limits count characters: 255 "a" and one two-byte letter make 256 characters in 257
  // bytes, and no letter is split. In the unclosed phrase, 85 times "b c" is 255 characters, so
  // one more "b" fills the term. The cut comes before the check for a letter: after 300 bytes of
  // \xFF the "z" is already gone, so the term is dropped.
  const std::vector<BoundCase> cases = {
      {"the 65th term is ignored", numbered_words(65), first64},
      {"terms without a letter do not count", repeated("-- ", 70) + numbered_words(66), first64},
      {"a phrase counts as one term", "\"w1 w2\" " + numbered_words(70),
       [&] {
         std::vector<SearchTerm> t = {{"w1 w2", true}};
         // The phrase takes one of the 64 places, so w64 no longer fits and the list ends at w63.
         t.insert(t.end(), first64.begin(), first64.end() - 1);
         return t;
       }()},
      {"the 257th character is ignored", a256 + "bcd", {{a256, false}}},
      {"a word of 256 characters is whole", a256 + " x", {{a256, false}, {"x", false}}},
      {"the rest of a cut word is skipped", a256 + "bcd next", {{a256, false}, {"next", false}}},
      {"a star past the cut is cut too", a256 + "*", {{a256, false}}},
      {"a phrase is cut",
       "\"" + repeated("b", 300) + "\" c",
       {{repeated("b", 256), true}, {"c", false}}},
      {"an unclosed phrase is cut",
       "\"" + repeated("b c", 200),
       {{repeated("b c", 85) + "b", true}}},
      {"two-byte letters are cut whole",
       repeated("a", 255) + repeated("\xC3\xA9", 3),
       {{repeated("a", 255) + "\xC3\xA9", false}}},
      {"only two-byte letters", repeated("\xC3\xA9", 300), {{repeated("\xC3\xA9", 256), false}}},
      {"four-byte characters are cut whole",
       "a" + repeated("\xF0\x9F\x98\x80", 300),
       {{"a" + repeated("\xF0\x9F\x98\x80", 255), false}}},
      {"a malformed byte is one character", repeated("\xFF", 300) + "z", std::vector<SearchTerm>{}},
      {"a cut that leaves no letter drops the term",
       repeated("-", 256) + "abc w1",
       {{"w1", false}}},
  };
  for (const auto& c : cases) {
    const std::vector<SearchTerm> got = read_search_terms(c.text);
    // The loop below indexes expected by the size of got, so a difference in size has to stop the
    // test here.
    ASSERT_EQ(got.size(), c.expected.size()) << c.name;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].text, c.expected[i].text) << c.name << ", term " << i;
      EXPECT_EQ(got[i].phrase, c.expected[i].phrase) << c.name << ", term " << i;
    }
  }
}

// Both builders read the same bounded terms: one FTS5 phrase and one LIKE test per term.
TEST(SearchTerms, BothBuildersSeeTheSameBoundedTerms) {
  const std::string text = numbered_words(10'000) + repeated("x", 50'000);
  const std::optional<std::string> expr = fts_match_expr(text);
  ASSERT_TRUE(expr);
  // Each term is enclosed in one pair of quotes, so 64 terms give 128 quote characters.
  EXPECT_EQ(std::count(expr->begin(), expr->end(), '"'), 2 * 64);
  EXPECT_NE(expr->find("\"w64\"*"), std::string::npos);
  EXPECT_EQ(expr->find("w65"), std::string::npos);
  const NameCondition name = name_like_clause(text);
  ASSERT_EQ(name.params.size(), 64u);
  EXPECT_EQ(name.params.back(), "%w64%");
  EXPECT_EQ(name_terms(text).size(), 64u);

  // One word of 100,000 bytes, of which 256 characters, or 512 bytes, are kept.
  const std::string one_word = repeated("\xC3\xA9", 50'000);
  EXPECT_EQ(fts_match_expr(one_word), "\"" + repeated("\xC3\xA9", 256) + "\"*");
  EXPECT_EQ(name_like_clause(one_word).params,
            std::vector<std::string>{"%" + repeated("\xC3\xA9", 256) + "%"});
}

// A text of more than kProbeAboveTerms terms is matched through a probe of its longest terms,
// in typed order; a shorter one through its expression alone, as the statements always read it.
TEST(SearchTerms, ALongTextIsProbedByItsLongestTerms) {
  // Eight terms are still matched directly: the SQL is a lone placeholder bound to the full
  // expression.
  const std::string eight = "tax return of the annual summary we a";
  EXPECT_EQ(fts_match(read_search_terms(eight))->sql, "?");
  EXPECT_EQ(fts_match(read_search_terms(eight))->params,
            std::vector<std::string>{*fts_match_expr(eight)});

  // Nine terms, with the phrase counted as one, which is enough to bring in the probe.
  const std::string nine = "the annual \"tax return\" of deductions summary we an in";
  const std::optional<FtsMatch> match = fts_match(read_search_terms(nine));
  ASSERT_TRUE(match);
  // FTS5 joins the terms with an implicit AND, so if the few probe terms match no row, the full
  // expression can't either. The CASE then matches with the probe, which finds nothing, and the
  // long expression is not run.
  EXPECT_EQ(match->sql, "(CASE WHEN EXISTS (SELECT 1 FROM content_fts WHERE content_fts MATCH ?) "
                        "THEN ? ELSE ? END)");
  // The four longest terms have 6, 10, 10 and 7 characters; they stay in typed order, not sorted
  // by length.
  const std::string probe = "\"annual\"* \"tax return\" \"deductions\"* \"summary\"*";
  // The probe is bound twice, first for EXISTS and last for ELSE, with the full expression between
  // them. The extra parentheses keep the macro from splitting its argument at the commas inside
  // the braces.
  EXPECT_EQ(match->params, (std::vector<std::string>{probe, *fts_match_expr(nine), probe}));
  EXPECT_FALSE(fts_match(read_search_terms("** --")));
}

} // namespace
} // namespace vemra::index
