// The finishing step: trim, cut to the character limit, the no-text rule, reader errors.
#include <gtest/gtest.h>

#include "extract/extract.h"
#include "extract/extraction_printer.h"

namespace vemra::extract {
namespace {

// Checks finish_extraction, which turns what a reader returned, a DocText or a ReadError, into the
// Extraction a caller gets. Text is trimmed at both ends and cut to max_chars; if no letter or
// number is left, the outcome is NoText, but title and pages are kept. A reader's error becomes
// the failed outcome of the same kind.
TEST(FinishExtraction, TrimCutAndNoText) {
  struct Case {
    const char* name;
    DocText doc;
    std::size_t max_chars;
    Extraction expected;
  };
  // Trimming is not repeated after the cut: "ab cd" with a limit of 3 gives "ab " with its blank.
  // A limit of 0 leaves nothing of "abc", which therefore counts as no text.
  const Case cases[] = {
      {"blanks and line breaks at both ends go, inner ones stay",
       {" \n\tone  two\r\n ", std::nullopt, std::nullopt},
       100,
       {"one  two", std::nullopt, Outcome::ok(), std::nullopt}},
      {"unicode white space is trimmed too",
       {"\u3000\u00A0word\u2029", std::nullopt, std::nullopt},
       100,
       {"word", std::nullopt, Outcome::ok(), std::nullopt}},
      {"cut counts characters, not bytes",
       {"\u00E9\u00E9\u00E9\u00E9", std::nullopt, std::nullopt},
       3,
       {"\u00E9\u00E9\u00E9", std::nullopt, Outcome::ok(), std::nullopt}},
      {"the cut text is not trimmed again",
       {"ab cd", std::nullopt, std::nullopt},
       3,
       {"ab ", std::nullopt, Outcome::ok(), std::nullopt}},
      {"no characters at all", {"abc", "Title", 4}, 0, {"", "Title", Outcome::no_text(), 4}},
      {"punctuation keeps title and pages",
       {"-- !? ... ***", "  Report ", 2},
       100,
       {"", "Report", Outcome::no_text(), 2}},
      {"a title of blanks is none",
       {"text", " \t ", 1},
       100,
       {"text", std::nullopt, Outcome::ok(), 1}},
      {"a digit is enough",
       {"(7)", std::nullopt, std::nullopt},
       100,
       {"(7)", {}, Outcome::ok(), {}}},
      {"a letter number is enough", {"\u2163", {}, {}}, 100, {"\u2163", {}, Outcome::ok(), {}}},
      {"a non-latin letter is enough", {"\u05D0", {}, {}}, 100, {"\u05D0", {}, Outcome::ok(), {}}},
      {"malformed utf-8 from a reader is replaced",
       {"ab\xFF", {}, {}},
       100,
       {"ab\uFFFD", {}, Outcome::ok(), {}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(finish_extraction(c.doc, c.max_chars), c.expected) << c.name;
  }
}

TEST(FinishExtraction, TwoMillionAndOneCharacters) {
  std::string text;
  // Even positions get the two-byte letter and odd ones "x", so the last index, 2,000,000, adds a
  // two-byte letter.
  for (int i = 0; i < 2'000'001; ++i)
    text += (i % 2 == 0) ? "\u00E9" : "x";
  Extraction out = finish_extraction(DocText{text, {}, {}}, 2'000'000);
  EXPECT_EQ(out.status, Outcome::ok());
  EXPECT_EQ(out.text.size(), 3'000'000u); // a million two-byte and a million one-byte
  // The cut removes just that last letter, which leaves the "x" of index 1,999,999 at the end.
  EXPECT_EQ(out.text.substr(out.text.size() - 1), "x");
}

TEST(FinishExtraction, ReaderErrorsBecomeTheirOutcome) {
  struct Case {
    ReadError error;
    Outcome expected;
  };
  const Case cases[] = {
      {ReadError::encrypted(), Outcome::encrypted()},
      {ReadError::no_text(), Outcome::no_text()},
      {ReadError::unsupported(), Outcome::unsupported()},
      {ReadError::corrupt("the file is empty"), Outcome::corrupt("the file is empty")},
  };
  for (const auto& c : cases) {
    // The limit of 100 has nothing to act on, since an error brings no text.
    Extraction out = finish_extraction(vemra::unexpected(c.error), 100);
    EXPECT_EQ(out, Extraction::failed(c.expected)) << c.expected.message;
  }
}

} // namespace
} // namespace vemra::extract
