// The reading of search texts into the FTS5 expression and the name condition.
#include "index/search_terms.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vemra::index {
namespace {

struct MatchCase {
  const char* name;
  std::string text;
  std::optional<std::string> expected;
};

TEST(SearchTerms, MatchExpression) {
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

struct NameCase {
  const char* name;
  std::string text;
  std::string sql;
  std::vector<std::string> params;
};

TEST(SearchTerms, NameCondition) {
  const std::string one = "(files.name LIKE ? ESCAPE '\\')";
  const std::string two = "(files.name LIKE ? ESCAPE '\\' AND files.name LIKE ? ESCAPE '\\')";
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
  const auto terms = read_search_terms("one\"two three\" four");
  ASSERT_EQ(terms.size(), 3u);
  EXPECT_EQ(terms[0].text, "one");
  EXPECT_FALSE(terms[0].phrase);
  EXPECT_EQ(terms[1].text, "two three");
  EXPECT_TRUE(terms[1].phrase);
  EXPECT_EQ(terms[2].text, "four");
  EXPECT_FALSE(terms[2].phrase);
}

} // namespace
} // namespace vemra::index
