// The number, colour and text formatting every metafile element goes through.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "render/drawing/svg_format.h"

namespace vemra::render {
namespace {

TEST(PushNumber, TwoDecimalsWithoutTrailingZeros) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {100, "100"},
      {2.5, "2.5"},
      {1.005, "1"}, // stored slightly below 1.005
      {12.3456, "12.35"},
      {-0.004, "-0"},
      {0.125, "0.12"}, // an exact tie goes to the even digit
      {0.375, "0.38"},
      {0.1 + 0.2, "0.3"},
      {7.0, "7"},
      {0.001, "0"},
      {1.0 / 3, "0.33"},
      {-17.5, "-17.5"},
      {29.6, "29.6"},
      {1e20, "100000000000000000000"},
      {std::numeric_limits<double>::infinity(), "0"},
      {-std::numeric_limits<double>::infinity(), "0"},
      {std::nan(""), "0"},
  };
  // A case name would add nothing here, so the value itself is streamed. Infinities and NaN give
  // "0" because SVG has no text for them and one such attribute would spoil the element.
  for (const auto& c : cases)
    EXPECT_EQ(push_number(c.value), c.text) << c.value;
  // The largest double, about 1.8e308, has 309 digits before the point. Its zero decimals go
  // together with the point, so the length also shows that no digit was cut.
  EXPECT_EQ(push_number(std::numeric_limits<double>::max()).size(), 309u);
}

TEST(ColorrefHex, RedIsTheLowByteAndTheTopByteIsIgnored) {
  EXPECT_EQ(colorref_hex(0x0000FF), "#ff0000");
  EXPECT_EQ(colorref_hex(0xFF0000), "#0000ff");
  EXPECT_EQ(colorref_hex(0xFFFFFF), "#ffffff");
  // 0x78 is red, 0x56 green and 0x34 blue, while 0x12 is dropped. The next check changes the top
  // byte alone and must give the same text.
  EXPECT_EQ(colorref_hex(0x12345678), "#785634");
  EXPECT_EQ(colorref_hex(0xAB345678), "#785634");
}

TEST(SvgEscapeText, DropsWhatXmlCannotHoldAndEscapesMarkup) {
  const struct {
    const char* name;
    // A std::string, since the NUL case needs its explicit length of 3; a plain C string would end
    // after the "a".
    std::string in;
    std::string out;
  } cases[] = {
      {"controls dropped", "\ta<b\nc", "a&lt;bc"},
      {"markup", "\"x\" & <y> 'z'", "&quot;x&quot; &amp; &lt;y&gt; 'z'"},
      {"C1 controls",
       "a\xC2\x85\xC2\x9F"
       "b\x7F",
       "ab"},
      {"latin kept", "caf\xC3\xA9 \xC2\xA0", "caf\xC3\xA9 \xC2\xA0"},
      // U+FFFE and U+FFFF made the whole document ill-formed, so the picture disappeared.
      {"non-characters",
       "a\xEF\xBF\xBE"
       "b\xEF\xBF\xBF"
       "c\xEF\xB7\x90"
       "d\xF0\x9F\xBF\xBE",
       "abcd"},
      {"astral kept", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"NUL", std::string("a\0b", 3), "ab"},
      {"malformed UTF-8 re-encoded", "a\xC1\x81\xFF", "aA\xEF\xBF\xBD"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(svg_escape_text(c.in), c.out) << c.name;
}

TEST(CollectLatin1, EachByteIsOneCharacter) {
  // 0xE9 and 0x80 each become two UTF-8 bytes and the NUL is kept, hence the six bytes expected;
  // dropping NUL is left to the escaping.
  const std::uint8_t bytes[] = {0x41, 0xE9, 0x00, 0x80};
  EXPECT_EQ(collect_latin1(bytes), std::string("A\xC3\xA9\0\xC2\x80", 6));
}

TEST(ConcatMatrix, AppliesTheFirstThenTheSecond) {
  const Matrix translate{1, 0, 0, 1, 5, 0};
  const Matrix scale{2, 0, 0, 2, 0, 0};
  // (0 + 5) · 2 = 10 when the translation comes first; the other way round the 5 is added after
  // scaling and stays 5.
  EXPECT_EQ(concat_matrix(translate, scale).dx, 10);
  EXPECT_EQ(concat_matrix(scale, translate).dx, 5);
  const Matrix a{1, 2, 3, 4, 5, 6}, b{7, 8, 9, 10, 11, 12};
  // Six distinct values catch a swapped factor: 1 · 7 + 2 · 9 = 25, and the last row adds the
  // second translation, 5 · 7 + 6 · 9 + 11 = 100.
  EXPECT_EQ(concat_matrix(a, b), (Matrix{25, 28, 57, 64, 100, 112}));
}

} // namespace
} // namespace vemra::render
