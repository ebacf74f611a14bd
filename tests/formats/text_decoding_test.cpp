// Text decoding: plain-text files, the WHATWG decoders with their error handling, the label
// table and the two code-page tables.
#include "formats/text_decoding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/deadline.h"
#include "formats/code_pages.h"

namespace vemra::formats {
namespace {

// Each char is converted to std::uint8_t, so the escape \xC3 arrives as 0xC3 even where char is
// signed. The view carries its length, so zero bytes inside the input are kept.
std::vector<std::uint8_t> bytes(std::string_view s) {
  return {s.begin(), s.end()};
}

// The input is a std::string because UTF-16 cases hold zero bytes. Those are built with an
// explicit length, since a bare literal would end at its first zero.
struct DecodeCase {
  const char* name;
  std::string input;
  std::string expected;
};

// A mark settles the encoding even when what follows is broken: EF BB BF 61 C3 gives a and U+FFFD,
// not a Windows-1252 reading. Without a mark the whole text has to be valid UTF-8, or else the
// whole of it is read as Windows-1252. ED A0 80 would be the surrogate U+D800 in UTF-8 form, which
// is ill-formed, so its three bytes become three Windows-1252 characters.
TEST(DecodePlainText, ByteOrderMarkUtf8OrWindows1252) {
  // Some literals are split because a \x escape takes every hex digit after it: \x9F followed
  // directly by e would be one escape. The surrogate pair 3D D8 00 DE is the units D83D and DE00,
  // which give 10000 + (3D << 10) + 200 = 1F600 in hex.
  const DecodeCase cases[] = {
      {"empty file", "", ""},
      {"utf-8 mark alone", "\xEF\xBB\xBF", ""},
      {"utf-8 mark and text",
       "\xEF\xBB\xBFGr\xC3\xBC\xC3\x9F"
       "e",
       "Gr\u00FC\u00DFe"},
      {"broken utf-8 after the mark",
       "\xEF\xBB\xBF"
       "a\xC3",
       "a\uFFFD"},
      {"utf-16le mark alone", "\xFF\xFE", ""},
      {"utf-16le text", std::string("\xFF\xFEh\0i\0", 6), "hi"},
      {"utf-16le odd last byte", std::string("\xFF\xFEh\0i", 5), "h\uFFFD"},
      {"utf-16le surrogate pair", std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), "\U0001F600"},
      {"utf-16le unpaired lead surrogate", std::string("\xFF\xFE\x3D\xD8x\0", 6), "\uFFFDx"},
      {"utf-16le lone trail surrogate", std::string("\xFF\xFE\x00\xDEx\0", 6), "\uFFFDx"},
      {"utf-16le dangling lead at the end", std::string("\xFF\xFEx\0\x3D\xD8", 6), "x\uFFFD"},
      {"utf-16be text", std::string("\xFE\xFF\0h\0i", 6), "hi"},
      {"utf-16be mark in the middle stays", std::string("\xFE\xFF\xFE\xFF", 4), "\uFEFF"},
      {"valid utf-8 without a mark", "caf\xC3\xA9", "caf\u00E9"},
      {"single E9 is windows-1252", "\xE9", "\u00E9"},
      {"windows-1252 euro and quotes", "\x80 \x93x\x94", "\u20AC \u201Cx\u201D"},
      {"windows-1252 undefined bytes are C1 controls", "\x81\x8D\x8F\x90\x9D",
       "\u0081\u008D\u008F\u0090\u009D"},
      {"utf-8 with a surrogate is not utf-8", "\xED\xA0\x80", "\u00ED\u00A0\u20AC"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decode_plain_text(bytes(c.input)), c.expected) << c.name;
  }
}

// Each maximal ill-formed subsequence is one U+FFFD; the byte that breaks a sequence is read
// again on its own.
TEST(DecodeUtf8, MalformedSequences) {
  // After F0 the second byte must be 90 to BF, so in F0 80 80 the F0 fails alone and each 80 is a
  // lone continuation byte: three marks. F4 allows only 80 to 8F next, so F4 90 80 80 gives four.
  // E2 82 is a good start that merely lacks its end, so both bytes share one mark.
  const DecodeCase cases[] = {
      {"overlong start byte", "\xC0\xAF", "\uFFFD\uFFFD"},
      {"truncated at the end", "a\xE2\x82", "a\uFFFD"},
      {"truncated before ascii", "\xE2\x82z", "\uFFFDz"},
      {"f0 needs 90 or more", "\xF0\x80\x80", "\uFFFD\uFFFD\uFFFD"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"four-byte character", "\xF0\x9F\x98\x80", "\U0001F600"},
      {"lone continuation", "\x80x", "\uFFFDx"},
  };
  for (const auto& c : cases) {
    // The encoding is named here, so broken input is marked with U+FFFD and does not fall back to
    // Windows-1252 as in decode_plain_text.
    EXPECT_EQ(decode(Encoding::Utf8, bytes(c.input)), c.expected) << c.name;
  }
}

// Each case names its encoding, because decode is told what to read and detects nothing for these
// bytes.
struct LegacyCase {
  const char* name;
  Encoding encoding;
  std::string input;
  std::string expected;
};

// Where ICU's tables and the WHATWG indexes disagree, the WHATWG mapping is the one decoded.
TEST(DecodeLegacy, FollowsTheWhatwgIndexes) {
  // Four GB18030 bytes form one pointer, counted in steps of 12600, 1260, 10 and 1 from 81 30 81
  // 30. 81 35 F4 37 is 5 * 1260 + 115 * 10 + 7 = 7457, the pointer mapped by itself to U+E7C7. 90
  // 30 81 30 is 15 * 12600 = 189000, where U+10000 begins. 84 31 FE 30 is 40310, between the last
  // pointer of the first range, 39419, and 189000, so it has no character. Big5 88 62 is 7 * 157 +
  // 34 = 1133, one of the few pointers that stand for two code points.
  const LegacyCase cases[] = {
      {"windows-1252 0x81", Encoding::Windows1252, "\x81", "\u0081"},
      {"koi8-u 0xAE", Encoding::Koi8U, "\xAE\xBE", "\u045E\u040E"},
      {"windows-1253 0xAA has no mapping", Encoding::Windows1253, "\xAA", "\uFFFD"},
      {"windows-1255 0xCA", Encoding::Windows1255, "\xCA", "\u05BA"},
      {"windows-874 0xDB has no mapping", Encoding::Windows874, "\xDB\xFC", "\uFFFD\uFFFD"},
      {"iso-8859-16, which ICU lacks", Encoding::Iso8859_16, "\xA4\xAA", "\u20AC\u0218"},
      {"windows-1251", Encoding::Windows1251, "\xCF\xF0\xE8", "\u041F\u0440\u0438"},
      {"macintosh", Encoding::Macintosh, "\x8A\xA5", "\u00E4\u2022"},
      {"gbk two bytes", Encoding::Gbk, "\xC4\xE3\xBA\xC3", "\u4F60\u597D"},
      {"gbk A3A0 is the ideographic space", Encoding::Gbk, "\xA3\xA0", "\u3000"},
      {"gbk 0x80 is the euro sign", Encoding::Gbk, "\x80", "\u20AC"},
      {"gb18030 four bytes", Encoding::Gb18030, "\x81\x30\x81\x30", "\u0080"},
      {"gb18030 four bytes, the one exception", Encoding::Gb18030, "\x81\x35\xF4\x37", "\uE7C7"},
      {"gb18030 supplementary plane", Encoding::Gb18030, "\x90\x30\x81\x30", "\U00010000"},
      {"gb18030 pointer in the gap", Encoding::Gb18030, "\x84\x31\xFE\x30", "\uFFFD"},
      {"gb18030 broken four bytes give back the rest", Encoding::Gb18030, "\x81\x30\x41\x42",
       "\uFFFD0AB"},
      {"big5", Encoding::Big5, "\xA4\xA4\xA4\xE5", "\u4E2D\u6587"},
      {"big5 pointer of two code points", Encoding::Big5, "\x88\x62", "\u00CA\u0304"},
      {"big5 hkscs", Encoding::Big5, "\x87\x40", "\u43F0"},
      {"big5 ascii trail is given back", Encoding::Big5, "\x81\x41", "\uFFFDA"},
      {"shift_jis", Encoding::ShiftJis, "\x82\xA0\x93\xFA", "\u3042\u65E5"},
      {"shift_jis half-width katakana", Encoding::ShiftJis, "\xB1", "\uFF71"},
      {"shift_jis 0x5C and 0x80", Encoding::ShiftJis, "\x5C\x80", "\\\u0080"},
      {"shift_jis user-defined area", Encoding::ShiftJis, "\xF0\x40", "\uE000"},
      {"shift_jis bad trail", Encoding::ShiftJis, "\x82 ", "\uFFFD "},
      {"shift_jis lead at the end", Encoding::ShiftJis, "a\x82", "a\uFFFD"},
      {"euc-kr", Encoding::EucKr, "\xB0\xA1", "\uAC00"},
      {"euc-kr user-defined area has no mapping", Encoding::EucKr, "\xC9\xA1", "\uFFFD"},
      {"euc-kr extended hangul", Encoding::EucKr, "\x81\x41", "\uAC02"},
      {"x-user-defined", Encoding::XUserDefined, "a\x80\xFF", "a\uF780\uF7FF"},
      {"replacement", Encoding::Replacement, "abc", "\uFFFD"},
      {"replacement of nothing", Encoding::Replacement, "", ""},
  };
  for (const auto& c : cases) {
    // An ASCII byte that fails as a trail is decoded again by itself, so Big5 81 41 keeps its A
    // and a damaged pair cannot swallow markup or a line break. The EUC-KR pair C9 A1 has a trail
    // outside ASCII, so both bytes go into one U+FFFD.
    EXPECT_EQ(decode(c.encoding, bytes(c.input)), c.expected) << c.name;
  }
}

TEST(DecodeLegacy, StopsOnceTheReaderDeadlineHasPassed) {
  // Every a would decode to one byte of output, so an output shorter than the input can only mean
  // that decoding stopped early. A megabyte leaves room for a decoder that checks the clock only
  // now and then.
  std::vector<std::uint8_t> input(1 << 20, 'a');
  // The deadline is already a second old when decoding starts. It must be a named object: a
  // temporary would be gone before the decode calls below.
  ScopedReaderDeadline deadline(std::chrono::steady_clock::now() - std::chrono::seconds(1));
  EXPECT_LT(decode(Encoding::Windows1252, input).size(), input.size());
  EXPECT_LT(decode(Encoding::Utf8, input).size(), input.size());
}

// Labels match without regard to case or surrounding white space. Several name a wider encoding
// than they say: iso-8859-1 and US-ASCII give Windows-1252, and gb2312 gives GBK. A label without
// an encoding gives nullopt, not a default, so the fallback is left to the caller.
TEST(EncodingForLabel, WhatwgLabels) {
  struct Case {
    const char* label;
    std::optional<Encoding> expected;
  };
  const Case cases[] = {
      {"utf-8", Encoding::Utf8},
      {"  UTF8\t", Encoding::Utf8},
      {"iso-8859-1", Encoding::Windows1252},
      {"latin1", Encoding::Windows1252},
      {"US-ASCII", Encoding::Windows1252},
      {"iso-8859-9", Encoding::Windows1254},
      {"gbk", Encoding::Gbk},
      {"gb2312", Encoding::Gbk},
      {"gb18030", Encoding::Gb18030},
      {"shift_jis", Encoding::ShiftJis},
      {"windows-949", Encoding::EucKr},
      {"tis-620", Encoding::Windows874},
      {"unicode", Encoding::Utf16Le},
      {"utf-16", Encoding::Utf16Le},
      {"iso-2022-kr", Encoding::Replacement},
      {"x-mac-ukrainian", Encoding::XMacCyrillic},
      {"iso-8859-8-i", Encoding::Iso8859_8I},
      {"euc-jp", std::nullopt},
      {"replacement", std::nullopt},
      {"utf-7", std::nullopt},
      {"", std::nullopt},
      {"a label far longer than any the standard knows", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(encoding_for_label(c.label), c.expected) << c.label;
  }
  // A name is not the label that led to it: latin1 gives Windows1252, whose name is windows-1252,
  // and the name Shift_JIS has capitals that the label shift_jis lacks.
  EXPECT_EQ(encoding_name(Encoding::ShiftJis), "Shift_JIS");
  EXPECT_EQ(encoding_name(Encoding::Windows1252), "windows-1252");
}

// Extraction and preview have a table each, and the cases pin where they part: 20866 is KOI8-R for
// extraction but Windows-1252 for the preview. A change to one table must not be assumed to reach
// the other.
TEST(CodePages, EachCallersTable) {
  struct Case {
    std::uint16_t code_page;
    Encoding extraction;
    Encoding rendering;
  };
  // 1249 and 1259 stand just outside the run 1250 to 1258 and catch a range check that is off by
  // one. They, 0, 437 and 28591 fall back to Windows-1252 in both tables.
  const Case cases[] = {
      {1252, Encoding::Windows1252, Encoding::Windows1252},
      {0, Encoding::Windows1252, Encoding::Windows1252},
      {1259, Encoding::Windows1252, Encoding::Windows1252},
      {1249, Encoding::Windows1252, Encoding::Windows1252},
      {1250, Encoding::Windows1250, Encoding::Windows1250},
      {1251, Encoding::Windows1251, Encoding::Windows1251},
      {1258, Encoding::Windows1258, Encoding::Windows1258},
      {874, Encoding::Windows874, Encoding::Windows874},
      {932, Encoding::ShiftJis, Encoding::ShiftJis},
      {936, Encoding::Gbk, Encoding::Gbk},
      {949, Encoding::EucKr, Encoding::EucKr},
      {950, Encoding::Big5, Encoding::Big5},
      {10000, Encoding::Macintosh, Encoding::Macintosh},
      {65001, Encoding::Utf8, Encoding::Utf8},
      {20866, Encoding::Koi8R, Encoding::Windows1252},
      {28591, Encoding::Windows1252, Encoding::Windows1252},
      {437, Encoding::Windows1252, Encoding::Windows1252},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(extraction_code_page_encoding(c.code_page), c.extraction) << c.code_page;
    EXPECT_EQ(preview_code_page_encoding(c.code_page), c.rendering) << c.code_page;
  }
}

} // namespace
} // namespace vemra::formats
