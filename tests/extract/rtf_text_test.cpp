// RTF text: destinations, \u fallbacks, code pages and fonts, hidden groups, and the group-depth
// cap.
#include "extract/rtf_text.h"

#include <gtest/gtest.h>

#include "base/utf8.h"
#include "extract/office_bytes.h"
#include "formats/fixture.h"
#include "formats/rtf_text_cases.h"

namespace vemra::extract {
namespace {

using testing::span_of;

// Runs small whole documents through rtf_to_text and checks body, title and page count together.
// The title is compared as an optional, so a document without one must give nullopt, not an empty
// string. A page count is never expected from RTF here.
TEST(RtfText, BodyAndTitle) {
  struct Case {
    const char* name;
    std::string_view input;
    std::string_view body;
    std::optional<std::string_view> title;
  };
  const Case cases[] = {
      {"info title and author", "{\\rtf1{\\info{\\title  Report }{\\author Ann}}Body\\par}",
       "Body\n", "Report"},
      {"title outside hidden group stays text", "{\\rtf1{\\title Plain}x}", "Plainx", std::nullopt},
      {"euro then fallback dropped", "{\\rtf1\\u8364?x}", "\u20ACx", std::nullopt},
      {"uc0 keeps the next character", "{\\rtf1\\uc0\\u8364?}", "\u20AC?", std::nullopt},
      {"hex fallback dropped too", "{\\rtf1\\u8364\\'80x}", "\u20ACx", std::nullopt},
      {"negative u parameter", "{\\rtf1\\u-3913?}", "\uF0B7", std::nullopt},
      {"surrogate code becomes replacement", "{\\rtf1\\u55357?}", "\uFFFD", std::nullopt},
      {"uc restored at group end", "{\\rtf1{\\uc2 a}\\u8364?b}", "a\u20ACb", std::nullopt},
      {"skip reset by a group", "{\\rtf1\\uc3\\u8364{x}y}", "\u20ACxy", std::nullopt},
      {"hex digit at the end stays text", "{\\rtf1 a\\'4", "a4", std::nullopt},
      {"star group hidden", "{\\rtf1{\\*\\unknown hidden}shown}", "shown", std::nullopt},
      {"unknown word keeps its text", "{\\rtf1{\\unknown kept}}", "kept", std::nullopt},
      {"field result stays", "{\\rtf1{\\field{\\*\\fldinst PAGE}{\\fldrslt 3}}}", "3",
       std::nullopt},
      {"picture data hidden", "{\\rtf1{\\pict\\pngblip 89504e47}after}", "after", std::nullopt},
      {"bin data never text", "{\\rtf1 a\\bin4 {xy}b}", "ab", std::nullopt},
      {"extra closing braces", "{\\rtf1 a}}}b{\\*c}d", "abd", std::nullopt},
      {"symbols and words", "{\\rtf1 a\\tab b\\emdash\\~\\_\\lquote q\\rdblquote\\line}",
       "a\tb\u2014 -\u2018q\u201D\n", std::nullopt},
      {"escaped braces", "{\\rtf1 \\{x\\}\\\\}", "{x}\\", std::nullopt},
      {"default code page", "{\\rtf1 caf\\'e9}", "caf\u00E9", std::nullopt},
      {"cyrillic code page after its word", "{\\rtf1\\'e9\\ansi\\ansicpg1251 \\'cf\\'f0\\'e8}",
       "\u00E9\u041F\u0440\u0438", std::nullopt},
      {"font table hidden", "{\\rtf1{\\fonttbl{\\f0 Arial;}}Hi}", "Hi", std::nullopt},
      {"backslash line break", "{\\rtf1 a\\\nb}", "a\nb", std::nullopt},
  };
  for (const Case& c : cases) {
    DocText text = rtf_to_text(span_of(c.input));
    EXPECT_EQ(text.text, c.body) << c.name;
    if (c.title) {
      EXPECT_EQ(text.title, std::string(*c.title)) << c.name;
    } else {
      EXPECT_EQ(text.title, std::nullopt) << c.name;
    }
    EXPECT_EQ(text.pages, std::nullopt) << c.name;
  }
}

// The table the preview's reader runs too: both give the same text.
TEST(RtfText, FontsStarsAndSurrogates) {
  for (const testing::RtfTextCase& c : testing::rtf_text_cases()) {
    // Both ends are trimmed first, so the shared table fixes the text but not the blanks or line
    // ends around it.
    EXPECT_EQ(vemra::trim_white_space(rtf_to_text(span_of(c.rtf)).text), c.text) << c.name;
    // A row may differ from LibreOffice's result only if it sets why_not; without that, the two
    // expected texts in the table must agree.
    if (!c.why_not) {
      EXPECT_EQ(c.text, c.libreoffice) << c.name;
    }
  }
}

// Before the cap, every "{" saved a state: a file of a million braces held a million entries,
// and a few hundred megabytes of braces could exhaust memory.
TEST(RtfText, AMillionOpenGroupsStayBounded) {
  std::string input = "{\\rtf1 start";
  input.append(1'000'000, '{');
  input += "deep";
  // Groups beyond the cap still have to be counted: if their closing braces popped saved levels,
  // the document's own group would end before " end" is reached.
  input.append(1'000'000, '}');
  input += " end}";
  DocText text = rtf_to_text(span_of(input));
  EXPECT_EQ(text.text, "startdeep end");
}

// The document's own group takes one saved level, so the last of the braces added here is already
// unsaved. The star group then hides text with nothing stored to undo it, and c is lost with b.
// The closing run gets back to levels saved while text was visible, so d is shown again.
TEST(RtfText, StateChangedBeyondTheCapLastsToTheSavedLevel) {
  std::string input = "{\\rtf1 a";
  input.append(kRtfMaxSavedGroups, '{');
  input += "{\\*{b}}c"; // beyond the cap: the hidden state is not restored by its "}"
  input.append(kRtfMaxSavedGroups, '}');
  input += "d}";
  EXPECT_EQ(rtf_to_text(span_of(input)).text, "ad");
}

TEST(RtfText, GroupsUpToTheCapReadAsBefore) {
  // The document's own group and the ones below fill the saved levels exactly.
  std::string input = "{\\rtf1 a";
  input.append(kRtfMaxSavedGroups - 2, '{');
  // The star group lands on the last saved level: 1 + (cap - 2) + 1. Only {b} goes past the cap,
  // and it changes no state, so the star group's own brace makes text visible again before c.
  input += "{\\*{b}}c";
  input.append(kRtfMaxSavedGroups - 2, '}');
  input += "d}";
  EXPECT_EQ(rtf_to_text(span_of(input)).text, "acd");
}

TEST(RtfText, KeepsOnlyWhatTheCharacterLimitCanUse) {
  // The first of the four spaces only ends the control word; the other three are text and count as
  // leading blanks.
  std::string input = "{\\rtf1    ";
  for (int i = 0; i < 1000; ++i)
    input += "word ";
  input += "}";
  DocText text = rtf_to_text(span_of(input), 7);
  // Leading blanks dropped, seven characters kept, then the next non-blank character.
  EXPECT_EQ(text.text, "word wor");
}

TEST(RtfText, LibreOfficeDocument) {
  auto bytes = testing::read_fixture("office/report.rtf");
  ASSERT_FALSE(bytes.empty());
  DocText text = rtf_to_text(bytes);
  EXPECT_EQ(text.title, "Quarterly Report");
  for (const char* part :
       {"Summary of the quarter", "First point about apples", "Region\tTotal",
        "Привет мир. Καλημέρα κόσμε. 日本語のテキスト.", "Closing words of the report."}) {
    EXPECT_NE(text.text.find(part), std::string::npos) << part << "\n" << text.text;
  }
}

} // namespace
} // namespace vemra::extract
