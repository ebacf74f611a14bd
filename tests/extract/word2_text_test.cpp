// Word for Windows 2 text, from files built byte by byte (LibreOffice cannot write them).
#include "extract/word2_text.h"

#include <gtest/gtest.h>

#include "extract/office_bytes.h"

namespace vemra::extract {
namespace {

using testing::ByteVector;

constexpr std::size_t kTextStart = 0x180; // text after the 384-byte header

// A Word for Windows 2 file holding `text` from fcMin, optionally described by one piece table
// entry per element of `pieces` (cp_start, cp_end, fc).
struct Word2File {
  std::string text;
  // Length of the main text in characters; 0 sets no cut, so everything up to the end offset is
  // read.
  std::uint32_t ccp_text = 0;
  // Not derived from the other fields: a case with pieces must also pass 0x0004 itself, and 0x0100
  // marks the file as encrypted.
  std::uint16_t flags = 0;
  struct Piece {
    std::uint32_t cp_start, cp_end, fc;
  };
  std::vector<Piece> pieces;
  // Overrides the end-of-text offset so that a test can make it disagree with the real text; when
  // unset, it is the start plus the text's size.
  std::optional<std::uint32_t> fc_mac;

  // Lays out a zeroed 384-byte header, then the text, then the piece table if there is one. Header
  // fields are patched at fixed offsets, so those offsets must stay inside the first 384 bytes.
  ByteVector bytes() const {
    ByteVector v(kTextStart, 0);
    testing::put16(v, 0, 0xA59B);
    testing::put16(v, 2, 0x002D);
    testing::put16(v, 10, flags);
    testing::put32(v, 24, kTextStart);
    testing::put32(v, 28, fc_mac.value_or(static_cast<std::uint32_t>(kTextStart + text.size())));
    testing::put32(v, 52, ccp_text);
    testing::add_bytes(v, text);
    if (!pieces.empty()) {
      ByteVector clx;
      clx.push_back(2);
      // n pieces need n + 1 positions of 4 bytes and n entries of 8 bytes, which is 4 + 12n: 16
      // for one piece, 28 for two. The length is 16 bits wide here, unlike the 32-bit one in Word
      // 97 files.
      testing::add16(clx, static_cast<std::uint16_t>(4 + 12 * pieces.size()));
      for (const Piece& p : pieces)
        testing::add32(clx, p.cp_start);
      // Positions are shared between neighbours, so only the last piece's cp_end is written; an
      // earlier cp_end that differs from the next cp_start would be lost.
      testing::add32(clx, pieces.back().cp_end);
      for (const Piece& p : pieces) {
        testing::add16(clx, 0);
        testing::add32(clx, p.fc);
        testing::add16(clx, 0);
      }
      // The table's offset is the current size of the file, so it has to be stored before the
      // table is appended.
      testing::put32(v, 286, static_cast<std::uint32_t>(v.size()));
      testing::put16(v, 290, static_cast<std::uint16_t>(clx.size()));
      testing::add_bytes(v, clx);
    }
    return v;
  }
};

Word2File w2(std::string text, std::uint32_t ccp_text = 0, std::uint16_t flags = 0,
             std::vector<Word2File::Piece> pieces = {}) {
  Word2File file;
  file.text = std::move(text);
  file.ccp_text = ccp_text;
  file.flags = flags;
  file.pieces = std::move(pieces);
  return file;
}

ReadResult read(const Word2File& file) {
  return read_word2(file.bytes());
}

TEST(Word2Text, Text) {
  struct Case {
    const char* name;
    Word2File file;
    std::string_view text;
  };
  const std::uint32_t t = kTextStart;
  // In the piece order row, the first piece points at t + 5 and yields "hello", the second at t
  // and yields "world". A broken table is no error: the text is then read straight from its start.
  // Some literals are split because a hex escape swallows any hex digits that follow it.
  const Case cases[] = {
      {"paragraphs", w2("one\r\ntwo\r"), "one\ntwo\n"},
      {"cells and rows",
       w2("A\r\x07"
          "B\r\x07\r\x07"),
       "A\tB\n"},
      {"field code hidden, result kept",
       w2("p \x13PAGE\x14"
          "3\x15."),
       "p 3."},
      {"windows-1252 quotes", w2("\x93q\x94"), "\u201Cq\u201D"},
      {"bare control bytes dropped",
       w2("a\x07\x0a"
          "b\x01"),
       "ab"},
      {"line and page breaks",
       w2("a\x0b"
          "b\x0c"
          "c"),
       "a\nb\nc"},
      {"ccpText cuts to the main text", w2("mainfoot", 4), "main"},
      {"ccpText 0 reads it all", w2("mainfoot", 0), "mainfoot"},
      {"piece table order", w2("worldhello", 0, 0x0004, {{0, 5, t + 5}, {5, 10, t}}), "helloworld"},
      {"piece past the end falls back", w2("abc", 0, 0x0004, {{0, 3, t}, {3, 9, t + 1000}}), "abc"},
      {"decreasing positions fall back", w2("abc", 0, 0x0004, {{2, 1, t}}), "abc"},
  };
  for (const Case& c : cases) {
    ReadResult result = read(c.file);
    ASSERT_TRUE(result.has_value()) << c.name;
    EXPECT_EQ(result->text, c.text) << c.name;
    EXPECT_EQ(result->title, std::nullopt) << c.name;
    EXPECT_EQ(result->pages, std::nullopt) << c.name;
  }
}

TEST(Word2Text, Failures) {
  const std::string damaged = "the Word document header is damaged";
  Word2File encrypted = w2("secret", 0, 0x0100);
  EXPECT_EQ(read_word2(encrypted.bytes()).error(), ReadError::encrypted());

  ByteVector eleven = w2("x").bytes();
  // The flags are the two bytes at offsets 10 and 11, so 11 bytes cut them in half.
  eleven.resize(11);
  EXPECT_EQ(read_word2(eleven).error(), ReadError::corrupt(damaged));

  // The encryption flag is read from a file of 12 bytes already.
  ByteVector twelve = encrypted.bytes();
  twelve.resize(12);
  EXPECT_EQ(read_word2(twelve).error(), ReadError::encrypted());
  ByteVector short_header = w2("x").bytes();
  // The text length occupies bytes 52 to 55, so a header needs at least 56 bytes; this one loses
  // the last.
  short_header.resize(55);
  EXPECT_EQ(read_word2(short_header).error(), ReadError::corrupt(damaged));

  Word2File past_end = w2("abc");
  past_end.fc_mac = kTextStart + 100;
  EXPECT_EQ(read(past_end).error(), ReadError::corrupt(damaged));
  Word2File reversed = w2("abc");
  reversed.fc_mac = kTextStart - 1;
  EXPECT_EQ(read(reversed).error(), ReadError::corrupt(damaged));
}

TEST(Word2Text, GathersAtMostItsByteBudget) {
  // Ten bytes over the budget are cut without an error. Each 'a' is one byte in UTF-8 too, so the
  // output size equals the number of bytes gathered.
  Word2File big = w2(std::string(kWord2MaxTextBytes + 10, 'a'));
  ReadResult result = read(big);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->text.size(), kWord2MaxTextBytes);
}

} // namespace
} // namespace vemra::extract
