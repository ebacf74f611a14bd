// The sink keeps what the finishing step can use: finishing the kept text gives the same result
// as finishing the whole text, for every limit.
#include "extract/text_sink.h"

#include <gtest/gtest.h>

#include "extract/extract.h"

namespace vemra::extract {
namespace {

TEST(TextSink, FinishedResultIsTheSameAsWithTheWholeText) {
  const std::vector<std::string> texts = {
      "",           "   ",          "  abc  ",      "a b c d e f",  "\u3000\u00A0x\u2003y \n",
      "é ü ß 日本", "word    \n\n", "  \t...!!!  ", "abc      def", "x\u2028\u2029yz",
  };
  for (const std::string& text : texts) {
    for (std::size_t limit : {0, 1, 2, 3, 5, 8, 100}) {
      // Fed in one piece, and character by character.
      TextSink whole(limit);
      whole.append(text);
      TextSink pieces(limit);
      for (std::size_t i = 0; i < text.size();) {
        std::size_t n = 1;
        while (i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80)
          ++n;
        pieces.append(std::string_view(text).substr(i, n));
        i += n;
      }
      Extraction expected = finish_extraction(DocText{text, {}, {}}, limit);
      EXPECT_EQ(finish_extraction(DocText{whole.take(), {}, {}}, limit), expected)
          << "'" << text << "' limit " << limit;
      EXPECT_EQ(finish_extraction(DocText{pieces.take(), {}, {}}, limit), expected)
          << "'" << text << "' limit " << limit << " in pieces";
    }
  }
}

TEST(TextSink, StopsGrowingAtTheLimit) {
  TextSink sink(10);
  for (int i = 0; i < 100000; ++i)
    sink.append("abcdefghij");
  EXPECT_TRUE(sink.done());
  EXPECT_EQ(sink.text(), "abcdefghija");
}

} // namespace
} // namespace vemra::extract
