// RTF picture data: the hex digits decoded as they arrive must give the same bytes, digit count
// and too-large flag however the text is cut into pieces, wherever the junk and the limit fall.
#include "render/text/rtf/rtf_state.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/ascii.h"
#include "formats/byte_reader.h"
#include "render/text/rtf/rtf_reader.h"

namespace vemra::render {
namespace {

// The plain reading: the digits in order, those past the limit dropped, two to a byte.
struct Decoded {
  std::vector<std::uint8_t> bytes;
  std::uint64_t digits = 0;
  bool too_large = false;
};
Decoded decode_plainly(std::string_view text, std::uint64_t max_digits) {
  Decoded out;
  int high = -1;
  for (char c : text) {
    const int value = hex_digit_value(c);
    if (value < 0)
      continue;
    if (out.digits >= max_digits) {
      out.too_large = true;
      continue;
    }
    ++out.digits;
    if (high < 0) {
      high = value;
    } else {
      out.bytes.push_back(static_cast<std::uint8_t>(high * 16 + value));
      high = -1;
    }
  }
  return out;
}

// Picture text as writers lay it out, with the breaks and stray bytes readers meet.
std::string picture_text() {
  std::string text;
  const std::string_view digits = "0123456789abcdefABCDEF";
  for (std::size_t i = 0; i < 300; ++i) {
    text += digits[(i * 7) % digits.size()];
    if (i % 53 == 52)
      text += ' ';
    if (i % 97 == 96)
      text += "zz";
    if (i % 89 == 88)
      text += "/:@G`g"; // each next to a range of digits or letters
    if (i == 150)
      text += 'f'; // an odd digit: the pairs after it shift by one
  }
  return text;
}

TEST(RtfPictures, PiecesDecodeAsTheWholeDoes) {
  const std::string text = picture_text();
  const std::uint64_t limits[] = {0, 1, 2, 15, 16, 17, 33, 200, 301, 10000};
  for (std::uint64_t limit : limits) {
    const Decoded expected = decode_plainly(text, limit);
    for (std::size_t piece = 1; piece <= 40; ++piece) {
      SCOPED_TRACE("limit " + std::to_string(limit) + ", pieces of " + std::to_string(piece));
      rtf::Picture picture;
      const auto bytes = formats::as_bytes(text);
      for (std::size_t at = 0; at < bytes.size(); at += piece)
        rtf::collect_rtf_chunks(picture, bytes.subspan(at, std::min(piece, bytes.size() - at)),
                                limit);
      EXPECT_EQ(picture.bytes, expected.bytes);
      EXPECT_EQ(picture.digits, expected.digits);
      EXPECT_EQ(picture.too_large, expected.too_large);
    }
  }
}

TEST(RtfPictures, ReservedRoomDoesNotChangeTheData) {
  // The room reserved ends at the first closing brace; data beyond it still arrives.
  const std::string text = "0a0b}0c0d0e0f";
  rtf::Picture picture;
  rtf::reserve_picture(picture, formats::as_bytes(text), 2);
  EXPECT_LE(picture.bytes.capacity(), 3u);
  rtf::collect_rtf_chunks(picture, formats::as_bytes(text), 100);
  EXPECT_EQ(picture.bytes, (std::vector<std::uint8_t>{0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f}));
}

TEST(RtfPictures, LinesOfAnyLengthReadAlike) {
  // The reader takes each line of picture text as one piece of plain text.
  std::string hex;
  std::vector<std::uint8_t> expected;
  for (int i = 0; i < 200; ++i) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    const auto byte = static_cast<std::uint8_t>(i * 37 + 11);
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 15];
    expected.push_back(byte);
  }
  for (std::size_t line : {1, 15, 16, 17, 31, 32, 33, 64, 128, 400}) {
    SCOPED_TRACE("lines of " + std::to_string(line));
    std::string rtf = "{\\rtf1{\\pict\\pngblip ";
    for (std::size_t at = 0; at < hex.size(); at += line)
      rtf += hex.substr(at, line) + "\r\n";
    rtf += "}}";
    const auto doc = render_rtf(formats::as_bytes(rtf), RenderOptions{});
    ASSERT_TRUE(doc);
    const auto& blocks = std::get<Flow>(doc->content);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(std::get<Image>(blocks[0]).data, expected);
  }
}

TEST(RtfPictures, LargePicturesKeepEveryByte) {
  // Pictures of many pages and windows of digits, in lines as writers lay them out: the data
  // alone, or followed by stray bytes that the room reserved for the data also covers.
  std::vector<std::uint8_t> expected;
  std::string hex;
  std::uint32_t state = 1;
  for (std::size_t i = 0; i < 150'001; ++i) {
    state = state * 1103515245u + 12345u;
    const auto byte = static_cast<std::uint8_t>(state >> 23);
    static constexpr char kDigits[] = "0123456789abcdef";
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 15];
    if (i % 64 == 63)
      hex += '\n';
    expected.push_back(byte);
  }
  std::string stray;
  while (stray.size() < 40'000)
    stray += " zq"; // no digits, but room was reserved for them
  for (const std::string& after : {std::string(), stray}) {
    SCOPED_TRACE("stray bytes " + std::to_string(after.size()));
    const std::string rtf = "{\\rtf1{\\pict\\pngblip\n" + hex + after + "}}";
    const auto doc = render_rtf(formats::as_bytes(rtf), RenderOptions{});
    ASSERT_TRUE(doc);
    const auto& blocks = std::get<Flow>(doc->content);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(std::get<Image>(blocks[0]).data, expected);
  }
}

// The picture of a one-picture document: its bytes, or the text of the paragraph in its place.
std::variant<std::vector<std::uint8_t>, std::string> picture_of(const Document& doc) {
  const auto& blocks = std::get<Flow>(doc.content);
  if (blocks.empty())
    return std::string("no block");
  if (const auto* image = std::get_if<Image>(&blocks[0]))
    return std::vector<std::uint8_t>(image->data.begin(), image->data.end());
  std::string text;
  for (const Run& run : std::get<Paragraph>(blocks[0]).runs)
    text += run.text;
  return text;
}

TEST(RtfPictures, DataBrokenByControlsAndGroups) {
  // The data of a picture is read to the next control or brace in one go; what stands between
  // its pieces must not change the bytes, and the reading must go on after it.
  using Bytes = std::vector<std::uint8_t>;
  struct Case {
    const char* name;
    std::string rtf;
    std::uint64_t max_picture_bytes;
    std::variant<Bytes, std::string> picture;
    std::string after; // the text of the block after the picture
  };
  const Case cases[] = {
      {"a control word", R"({\rtf1{\pict\pngblip 0102\picscalex100 0304}after})", 100,
       Bytes{1, 2, 3, 4}, "after"},
      {"a skipped group", R"({\rtf1{\pict\pngblip 01{\*\blipuid 0a0b}02}after})", 100, Bytes{1, 2},
       "after"},
      {"an odd digit before breaks", "{\\rtf1{\\pict\\pngblip 0\r\n1 2{\\*\\x}3}after}", 100,
       Bytes{0x01, 0x23}, "after"},
      {"escaped bytes and braces", R"({\rtf1{\pict\pngblip 01\'41\}02}after})", 100, Bytes{1, 2},
       "after"},
      {"too large in its first piece", R"({\rtf1{\pict\pngblip 01020304 05}after})", 1,
       std::string("[picture too large to show]"), "after"},
      {"too large in a later piece", R"({\rtf1{\pict\pngblip 01\picscalex1 0203{\*\x}04}after})", 2,
       std::string("[picture too large to show]"), "after"},
      {"data to the end of the file", R"({\rtf1 before{\pict\pngblip 0102)", 100,
       std::string("before"), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RenderOptions options;
    options.max_picture_bytes = c.max_picture_bytes;
    const auto doc = render_rtf(formats::as_bytes(c.rtf), options);
    ASSERT_TRUE(doc);
    EXPECT_EQ(picture_of(*doc), c.picture);
    const auto& blocks = std::get<Flow>(doc->content);
    if (c.after.empty()) {
      EXPECT_EQ(blocks.size(), 1u);
      continue;
    }
    ASSERT_EQ(blocks.size(), 2u);
    const auto& runs = std::get<Paragraph>(blocks[1]).runs;
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].text, c.after);
  }
}

} // namespace
} // namespace vemra::render
