/*
 * Checks the conversions from UTF-16 and damaged UTF-8 to well-formed UTF-8, and the trimming of
 * white space. Expected texts are spelled as bytes, so a wrong encoding step cannot hide behind
 * the compiler's own handling of characters. Each test feeds literals straight to the functions,
 * with no state shared between them.
 */
#include "formats/unicode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vemra::formats::as_bytes;

std::string utf16le(std::initializer_list<std::uint8_t> bytes) {
  std::vector<std::uint8_t> v(bytes);
  return vemra::formats::utf16le_to_utf8(v);
}

TEST(Unicode, Utf16LittleEndian) {
  struct Case {
    const char* name;
    std::string got, want;
  };
  // An odd last byte is dropped here without a U+FFFD, while an unpaired surrogate half does give
  // one. 3D D8 41 00 is a lone high half and then A, and the A must survive.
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
  const std::vector<std::uint8_t> be = {0x04, 0x1F, 0x00, 0x41};
  EXPECT_EQ(vemra::formats::utf16be_to_utf8(be), "\xD0\x9F"
                                                 "A");
}

TEST(Unicode, Utf8ReplacesEachMaximalBadSubpart) {
  struct Case {
    const char* name;
    std::string in, want;
  };
  const std::string r = "\xEF\xBF\xBD";
  for (const Case& c :
       {Case{"valid", "a\xC3\xA9\xE2\x82\xAC", "a\xC3\xA9\xE2\x82\xAC"},
        Case{"lone continuation", "\x80x", r + "x"},
        Case{"truncated three-byte", "\xE2\x82x", r + "x"}, Case{"overlong", "\xC0\xAF", r + r},
        Case{"surrogate", "\xED\xA0\x80", r + r + r},
        Case{"above U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r},
        Case{"cut at end", "a\xF0\x9F\x98", "a" + r}}) {
    EXPECT_EQ(vemra::formats::utf8_lossy(as_bytes(c.in)), c.want) << c.name;
    // Text is valid exactly when the lossy conversion leaves it unchanged. This comparison works
    // because no input contains U+FFFD itself.
    EXPECT_EQ(vemra::formats::is_valid_utf8(as_bytes(c.in)), c.in == c.want) << c.name;
  }
}

TEST(Unicode, TrimsUnicodeWhiteSpace) {
  // White space goes by code point, not by byte: C2 A0 is the no-break space and E3 80 80 the
  // ideographic one.
  EXPECT_EQ(vemra::formats::trim_white_space(" \t\xC2\xA0Report\xE3\x80\x80\n"), "Report");
  EXPECT_EQ(vemra::formats::trim_white_space("\xE2\x80\x83"), "");
  EXPECT_EQ(vemra::formats::trim_white_space("a b"), "a b");
  EXPECT_EQ(vemra::formats::trim_white_space("\xC3\xA9"), "\xC3\xA9");
}

} // namespace
