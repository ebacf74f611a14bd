// The RTF tokenizer's cuts: control words and parameters, escapes, \bin data and group depth.
#include "formats/rtf_lexer.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace vemra::formats {
namespace {

// A view of the characters without a copy, so the input has to outlive the lexer and the tokens
// that point into it.
std::span<const std::uint8_t> bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Renders the tokens in a compact form: {, }, \word(param), \sym, 'hh, [text], <bin:data>.
std::string tokens(std::string_view input) {
  RtfLexer lexer(bytes(input));
  std::string out;
  // The loop ends only at the End token, so each case also checks that the lexer reaches its end
  // on cut or malformed input.
  for (;;) {
    RtfToken t = lexer.next();
    switch (t.kind) {
    case RtfTokenKind::GroupStart:
      out += "{";
      break;
    case RtfTokenKind::GroupEnd:
      out += "}";
      break;
    case RtfTokenKind::ControlWord:
      out += "\\" + std::string(t.word);
      if (t.parameter)
        out += "(" + std::to_string(*t.parameter) + ")";
      // Data is printed even when empty, so a \bin that took nothing shows as "<>" and differs
      // from a word that carries no data.
      if (t.word == "bin")
        out += "<" + std::string(t.text.begin(), t.text.end()) + ">";
      break;
    case RtfTokenKind::ControlSymbol:
      out += "\\" + std::string(1, char(t.symbol));
      break;
    case RtfTokenKind::HexByte: {
      char buf[8];
      std::snprintf(buf, sizeof buf, "'%02x", t.byte);
      out += buf;
      break;
    }
    case RtfTokenKind::Text:
      out += "[" + std::string(t.text.begin(), t.text.end()) + "]";
      break;
    case RtfTokenKind::End:
      return out;
    }
  }
}

TEST(RtfLexer, CutsTheBytesAsReadersExpect) {
  struct Case {
    const char* name;
    std::string_view input;
    std::string_view expected;
  };
  // A lone minus or an overflowing number is consumed but yields no parameter. After invalid hex
  // digits the backslash and quote vanish and the rest is text, while a plus sign is accepted as
  // the first of the two characters, so "+A" gives 0a. In "\\bin3 {}\\x" the space is a delimiter,
  // and the next three bytes are data even though they are braces and a backslash.
  const Case cases[] = {
      {"word with parameter and space", "\\fs24 Hi", "\\fs(24)[Hi]"},
      {"negative parameter", "\\u-3913?", "\\u(-3913)[?]"},
      {"lone minus gives no parameter", "\\li- x", "\\li[x]"},
      {"overflowing parameter", "\\u99999999999999999999 x", "\\u[x]"},
      {"word at the end keeps no space", "\\par", "\\par"},
      {"only one space is consumed", "\\b  x", "\\b[ x]"},
      {"line breaks are not text", "a\r\nb", "[a][b]"},
      {"control symbols", "\\~\\_\\*\\\\\\{", "\\~\\_\\*\\\\\\{"},
      {"hex byte", "\\'e9t", "'e9[t]"},
      {"hex with plus sign", "\\'+Ax", "'0a[x]"},
      {"bad hex digits are text", "\\'zz", "[zz]"},
      {"hex cut at the end", "\\'4", "[4]"},
      {"backslash at the end", "ab\\", "[ab]"},
      {"bin takes its data", "\\bin3 {}\\x", "\\bin(3)<{}\\>[x]"},
      {"bin past the end ends", "\\bin9 abc", "\\bin(9)<abc>"},
      {"negative bin takes nothing", "\\bin-2 ab", "\\bin(-2)<>[ab]"},
      {"groups", "{\\rtf1{x}}", "{\\rtf(1){[x]}}"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(tokens(c.input), c.expected) << c.name;
}

TEST(RtfLexer, LongTextEndsAtTheFirstStopWhereverItFalls) {
  // Long runs of plain text are scanned several bytes at a step: a stop at any offset, early,
  // late or on a step's edge, must end the text exactly there.
  struct Stop {
    std::string_view bytes;
    std::string_view token;
  };
  // Line breaks end the text but produce no token of their own, hence the empty strings.
  const Stop stops[] = {{"{", "{"}, {"}", "}"}, {"\\~", "\\~"}, {"\r", ""}, {"\n", ""}};
  for (const Stop& stop : stops) {
    // Starts at 1 because with nothing before the stop there would be no first text token, and the
    // expected "[a...]" would not match.
    for (std::size_t before = 1; before <= 40; ++before) {
      const std::string head(before, 'a');
      // Shrinks as the head grows, keeping 41 letters in all, so the text after the stop is also
      // tried at each length from 40 down to 1.
      const std::string tail(40 - before + 1, 'b');
      EXPECT_EQ(tokens(head + std::string(stop.bytes) + tail),
                "[" + head + "]" + std::string(stop.token) + "[" + tail + "]")
          << int(stop.bytes[0]) << " after " << before;
    }
  }
}

TEST(RtfGroupStack, CountsLevelsBeyondItsCapacity) {
  RtfGroupStack<int> stack(2);
  stack.push(1);
  stack.push(2);
  stack.push(3); // beyond the cap: counted, not saved
  EXPECT_EQ(stack.depth(), 3u);
  // The level beyond the capacity has no saved value to return, but popping it still lowers the
  // depth. Without that, the next pop would not line up with the group that pushed 2.
  EXPECT_EQ(stack.pop(), std::nullopt);
  EXPECT_EQ(stack.pop(), 2);
  EXPECT_EQ(stack.pop(), 1);
  EXPECT_EQ(stack.pop(), std::nullopt); // unmatched
  // The unmatched pop leaves the depth at zero and does not wrap it around.
  EXPECT_EQ(stack.depth(), 0u);
}

} // namespace
} // namespace vemra::formats
