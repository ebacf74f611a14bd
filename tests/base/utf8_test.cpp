/*
 * Checks the text helpers on input where bytes and characters differ: decoding UTF-16, trimming
 * white space, cutting to a number of characters and judging validity. The tests share no state,
 * and each runs a table or a few direct calls against exact bytes.
 */
#include "base/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string utf16le(std::initializer_list<std::uint8_t> bytes) {
  std::vector<std::uint8_t> v(bytes);
  return vemra::utf16le_to_utf8(v);
}

TEST(Unicode, Utf16LittleEndian) {
  struct Case {
    const char* name;
    std::string got, want;
  };
  // Units are read low byte first: 3D D8 00 DE is the pair D83D DE00, which makes U+1F600. Half a
  // pair becomes one replacement character, and the unit after a lone high half is still decoded,
  // so the A remains. The NUL case gives its length, as the literal would otherwise end at the
  // NUL.
  for (const Case& c : {
           Case{"odd last byte dropped", utf16le({0x41, 0, 0x42, 0, 0x43}), "AB"},
           Case{"pair", utf16le({0x3D, 0xD8, 0x00, 0xDE}), "\xF0\x9F\x98\x80"},
           Case{"lone high", utf16le({0x3D, 0xD8, 0x41, 0}),
                "\xEF\xBF\xBD"
                "A"},
           Case{"lone low", utf16le({0x00, 0xDE}), "\xEF\xBF\xBD"},
           Case{"high at end", utf16le({0x41, 0, 0x3D, 0xD8}), "A\xEF\xBF\xBD"},
           Case{"NUL kept", utf16le({0x41, 0, 0, 0}), std::string("A\0", 2)},
           Case{"cyrillic", utf16le({0x1F, 0x04}), "\xD0\x9F"},
       }) {
    EXPECT_EQ(c.got, c.want) << c.name;
  }
}

TEST(Unicode, TrimsUnicodeWhiteSpace) {
  EXPECT_EQ(vemra::trim_white_space(" \t\xC2\xA0Report\xE3\x80\x80\n"), "Report");
  EXPECT_EQ(vemra::trim_white_space("\xE2\x80\x83"), "");
  EXPECT_EQ(vemra::trim_white_space("a b"), "a b");
  EXPECT_EQ(vemra::trim_white_space("\xC3\xA9"), "\xC3\xA9");
}

TEST(Unicode, CutsTextToCharactersWithAnEllipsis) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t max;
    std::string want;
  };
  // The ellipsis counts towards the bound: "abcd" cut to 3 keeps two characters and adds it. Text
  // that fits is returned whole. A bound of 0 acts as 1, so cut text is at least the ellipsis.
  for (const Case& c : {
           Case{"empty", "", 3, ""},
           Case{"exactly the bound", "abc", 3, "abc"},
           Case{"one over", "abcd", 3, "ab\u2026"},
           Case{"two-byte characters", "\u00e9\u00e9\u00e9\u00e9", 3, "\u00e9\u00e9\u2026"},
           Case{"never inside a character", "a\U0001D11E\U0001D11Eb", 3, "a\U0001D11E\u2026"},
           Case{"a stray byte counts as one",
                "\xFF\xFF"
                "abc",
                4,
                "\xFF\xFF"
                "a\u2026"},
           Case{"a bound of one", "ab", 1, "\u2026"},
           Case{"a bound of none is one", "ab", 0, "\u2026"},
       }) {
    EXPECT_EQ(vemra::cut_to_characters(c.text, c.max), c.want) << c.name;
  }
}

TEST(Unicode, ValidityHoldsAtEveryOffsetInAsciiText) {
  // Long ASCII runs are checked a word at a time: a sequence must be judged alike wherever it
  // falls against those words, the text's end included.
  struct Case {
    const char* name;
    std::string sequence;
    bool valid;
  };
  for (const Case& c : {
           Case{"two-byte", "\xC3\xA9", true},
           Case{"four-byte", "\xF0\x9F\x98\x80", true},
           Case{"lone continuation", "\x80", false},
           Case{"cut three-byte", "\xE2\x82", false},
           Case{"overlong", "\xC0\xAF", false},
           Case{"surrogate", "\xED\xA0\x80", false},
           Case{"lead byte FF", "\xFF", false},
       }) {
    // Starts 0 to 20 move the sequence across several word boundaries. The tails put it at the
    // very end, close to it, and with more than two eight-byte words of ASCII after it.
    for (std::size_t at = 0; at <= 20; ++at) {
      for (std::size_t after : {std::size_t{0}, std::size_t{3}, std::size_t{17}}) {
        const std::string text = std::string(at, 'a') + c.sequence + std::string(after, 'b');
        EXPECT_EQ(vemra::is_valid_utf8(text), c.valid) << c.name << " at " << at << "+" << after;
      }
    }
  }
  EXPECT_TRUE(vemra::is_valid_utf8(std::string(1000, 'x')));
  EXPECT_TRUE(vemra::is_valid_utf8(""));
}

} // namespace
