// Word 97-2003 and Word 6/95 text from compound files built byte by byte, and from a document
// made by LibreOffice.
#include "extract/word97_text.h"

#include <gtest/gtest.h>

#include "extract/office_bytes.h"
#include "formats/cfb_builder.h"
#include "formats/fixture.h"

namespace vemra::extract {
namespace {

using testing::ByteVector;

constexpr std::uint32_t kTextAt = 0x400; // where the built documents keep their text
// Set in a piece's fc for 8-bit text, whose offset is then stored doubled: text at 0x400 is
// written as 0x40000800. A 16-bit piece stores its offset unchanged.
constexpr std::uint32_t kCompressed = 0x40000000;

struct Piece {
  // Counted in stored units, not code points: a surrogate pair in 16-bit text counts as two.
  std::uint32_t chars;
  std::uint32_t fc; // as stored (bit 30 for 8-bit text)
};

// Builds the piece table as the positions first, then one 8-byte entry per piece. The positions
// are running sums, so two pieces of 5 characters give 0, 5, 10. An empty list still writes the
// single position 0, with a length of 4.
ByteVector clx_of(const std::vector<Piece>& pieces) {
  ByteVector clx;
  clx.push_back(1); // a Prc first, to be skipped
  testing::add16(clx, 2);
  testing::add16(clx, 0);
  clx.push_back(2);
  testing::add32(clx, static_cast<std::uint32_t>(4 + 12 * pieces.size()));
  std::uint32_t cp = 0;
  for (const Piece& p : pieces) {
    testing::add32(clx, cp);
    cp += p.chars;
  }
  testing::add32(clx, cp);
  for (const Piece& p : pieces) {
    testing::add16(clx, 0);
    testing::add32(clx, p.fc);
    testing::add16(clx, 0);
  }
  return clx;
}

// A Word 97 document whose "/WordDocument" holds `text` at kTextAt and whose table stream holds
// the Clx of `pieces`.
struct Word97Doc {
  std::string text;
  std::vector<Piece> pieces;
  std::uint16_t flags = 0;
  bool table_present = true;

  // Puts the text in one stream and the piece table in another, then wraps both in a compound
  // file. The header counts are filled in because the place of the table's offset depends on them.
  std::vector<std::uint8_t> bytes() const {
    ByteVector doc(kTextAt, 0);
    testing::put16(doc, 0, 0xA5EC);
    testing::put16(doc, 2, 193);
    testing::put16(doc, 10, flags);
    testing::put16(doc, 32, 14);      // csw
    testing::put16(doc, 34 + 28, 22); // cslw
    // 14 words take 28 bytes and 22 longs take 88, so base is 152 and the table's offset and size
    // land at 418 and 422. Changing either count moves both fields.
    const std::size_t base = 36 + 28 + 88;
    ByteVector clx = clx_of(pieces);
    // Must match the 16 filler bytes put before the table below; the nonzero offset shows that the
    // reader really uses this field.
    testing::put32(doc, base + 266, 16); // fcClx in the table stream
    testing::put32(doc, base + 270, static_cast<std::uint32_t>(clx.size()));
    testing::add_bytes(doc, text);
    ByteVector table(16, 0);
    testing::add_bytes(table, clx);
    std::vector<testing::CfbNode> nodes{testing::CfbNode::stream(u"WordDocument", doc)};
    if (table_present) {
      // Bit 0x200 of the flags names the table stream to use, so the builder has to follow the
      // same bit as the reader.
      nodes.push_back(testing::CfbNode::stream((flags & 0x200) ? u"1Table" : u"0Table", table));
    }
    return testing::build_cfb(nodes).bytes;
  }
};

Word97Doc w97(std::string text, std::vector<Piece> pieces, std::uint16_t flags = 0,
              bool table_present = true) {
  Word97Doc doc;
  doc.text = std::move(text);
  doc.pieces = std::move(pieces);
  doc.flags = flags;
  doc.table_present = table_present;
  return doc;
}

// Opens the bytes as a compound file and reads the legacy text from it. With the default limit the
// full text comes back; a smaller one lets a test see how much is kept.
vemra::expected<std::string, ReadError> read(const std::vector<std::uint8_t>& bytes,
                                             std::size_t max_chars = TextSink::kNoLimit) {
  auto file = formats::CompoundFile::open(bytes);
  EXPECT_TRUE(file.has_value());
  return read_legacy_doc(*file, max_chars);
}

TEST(Word97Text, Pieces) {
  const std::string wide = testing::utf16le(u"H\u00E9llo\r");
  struct Case {
    const char* name;
    Word97Doc doc;
    std::string_view text;
  };
  // The emoji row asks for 3 units, two for the pair and one for "!". An empty piece table gives
  // empty text even though the stream holds "abc". In 8-bit pieces, bytes are read as
  // windows-1252, so 0x93 becomes a curly quote.
  const Case cases[] = {
      {"one 16-bit piece", w97(wide, {{6, kTextAt}}), "H\u00E9llo\n"},
      {"compressed piece at half its fc", w97("abc\x93", {{4, kCompressed | (kTextAt * 2)}}),
       "abc\u201C"},
      {"pieces in table order",
       w97("worldhello",
           {{5, kCompressed | ((kTextAt + 5) * 2)}, {5, kCompressed | (kTextAt * 2)}}),
       "helloworld"},
      {"no pieces", w97("abc", {}), ""},
      {"surrogate pair", w97(testing::utf16le(u"\xD83D\xDE00!"), {{3, kTextAt}}), "\U0001F600!"},
      {"lone surrogate", w97(testing::utf16le(u"\xDC00"), {{1, kTextAt}}), "\uFFFD"},
  };
  for (const Case& c : cases) {
    auto text = read(c.doc.bytes());
    ASSERT_TRUE(text.has_value()) << c.name << ": " << text.error().message;
    EXPECT_EQ(*text, c.text) << c.name;
  }
}

TEST(Word97Text, Failures) {
  struct Case {
    const char* name;
    Word97Doc doc;
    ReadError error;
  };
  // The second row asks for 4 characters where only 3 bytes follow, which is an error and not a
  // shortened text. The last sets 0x0200 but leaves out the table stream.
  const Case cases[] = {
      {"encrypted", w97("abc", {{3, kCompressed | (kTextAt * 2)}}, 0x0100), ReadError::encrypted()},
      {"piece past the stream", w97("abc", {{4, kCompressed | (kTextAt * 2)}}),
       ReadError::corrupt("the Word document's text is cut short")},
      {"missing 1Table", w97("abc", {{3, kCompressed | (kTextAt * 2)}}, 0x0200, false),
       ReadError::corrupt("a part of the Office file is missing or damaged")},
  };
  for (const Case& c : cases) {
    auto text = read(c.doc.bytes());
    ASSERT_FALSE(text.has_value()) << c.name;
    EXPECT_EQ(text.error(), c.error) << c.name;
  }
}

TEST(Word97Text, HeaderChecks) {
  // Only the main stream is built, as these documents must be refused for their header before a
  // table stream is looked up.
  auto with_stream = [](ByteVector doc) {
    return testing::build_cfb({testing::CfbNode::stream(u"WordDocument", doc)}).bytes;
  };
  ByteVector wrong(64, 0);
  testing::put16(wrong, 0, 0x1234);
  EXPECT_EQ(read(with_stream(wrong)).error(),
            ReadError::corrupt("this is not a Word document Vemra can read"));
  // Eleven bytes hold the signature but only half of the flags word at offset 10.
  ByteVector short_fib(11, 0);
  testing::put16(short_fib, 0, 0xA5EC);
  EXPECT_EQ(read(with_stream(short_fib)).error(),
            ReadError::corrupt("the Word document's header is damaged"));
  // Both header counts are 0 here, which would still put the table's offset at 36 + 266 = 302,
  // past the end of the 200 bytes.
  ByteVector no_clx(200, 0);
  testing::put16(no_clx, 0, 0xA5EC);
  testing::put16(no_clx, 2, 193);
  EXPECT_EQ(read(with_stream(no_clx)).error(),
            ReadError::corrupt("the Word document's header is damaged"));
}

TEST(Word97Text, Word6AndWord95) {
  // Builds the older layout: everything sits in the main stream, and the text range is given by
  // two offsets at 24 and 28. A piece table, when passed, follows the text, and its offset must be
  // taken before it is appended.
  auto word6 = [](std::uint16_t flags, std::uint32_t fc_min, std::uint32_t fc_mac,
                  std::string_view text, const ByteVector& clx) {
    ByteVector doc(kTextAt, 0);
    testing::put16(doc, 0, 0xA5DC);
    testing::put16(doc, 2, 101);
    testing::put16(doc, 10, flags);
    testing::put32(doc, 24, fc_min);
    testing::put32(doc, 28, fc_mac);
    testing::add_bytes(doc, text);
    if (!clx.empty()) {
      testing::put32(doc, 352, static_cast<std::uint32_t>(doc.size()));
      testing::put32(doc, 356, static_cast<std::uint32_t>(clx.size()));
      testing::add_bytes(doc, clx);
    }
    return testing::build_cfb({testing::CfbNode::stream(u"WordDocument", doc)}).bytes;
  };
  EXPECT_EQ(*read(word6(0, kTextAt, kTextAt + 6, "caf\xe9\r!", {})), "caf\u00E9\n!");
  // An end before the start reads as empty text here, whereas the Word 2 reader reports a damaged
  // header.
  EXPECT_EQ(*read(word6(0, kTextAt + 4, kTextAt, "abcd", {})), "");
  EXPECT_EQ(read(word6(0, kTextAt, kTextAt + 99, "ab", {})).error(),
            ReadError::corrupt("the Word document's text is cut short"));
  // Fast-saved: pieces as 8-bit text at their fc as stored.
  EXPECT_EQ(*read(word6(0x0004, 0, 0, "tailhead", clx_of({{4, kTextAt + 4}, {4, kTextAt}}))),
            "headtail");
}

// Before the sink, every piece was decoded into one list first: a table of many pieces over the
// same stretch of a small file multiplied that stretch in memory.
TEST(Word97Text, OverlappingPiecesKeepOnlyTheLimit) {
  Word97Doc doc = w97(std::string(60000, 'a'), {});
  // 2000 pieces over the same 60000 bytes would decode to 120 million characters from a small
  // file.
  for (int i = 0; i < 2000; ++i)
    doc.pieces.push_back({60000, kCompressed | (kTextAt * 2)});
  auto text = read(doc.bytes(), 100);
  ASSERT_TRUE(text.has_value());
  // The limit of 100 plus one further non-blank character, as the sink keeps it.
  EXPECT_EQ(text->size(), 101u);
  // A later piece past the end is still found.
  doc.pieces.push_back({60001, kCompressed | (kTextAt * 2)});
  EXPECT_EQ(read(doc.bytes(), 100).error(),
            ReadError::corrupt("the Word document's text is cut short"));
}

TEST(CleanWordText, FieldsAndControls) {
  struct Case {
    const char* name;
    std::u32string_view chars;
    std::string_view text;
  };
  // In the nested row, y is the inner field's result but lies inside the outer instruction, so it
  // stays hidden; only r is shown. An end mark without a begin is ignored, while a begin without
  // an end hides the rest. A lone 0x07 becomes a tab here, though the Word 2 reader drops it.
  const Case cases[] = {
      {"field result kept",
       U"a\x13PAGE\x14"
       U"7\x15"
       U"b",
       "a7b"},
      {"nested field in instruction", U"\x13X \x13Y\x14y\x15\x14r\x15", "r"},
      {"end without begin",
       U"a\x15"
       U"b",
       "ab"},
      {"begin without end", U"a\x13hidden", "a"},
      {"cells and paragraphs", U"x\x07y\x07\r\x0b\x0c\x0e", "x\ty\t\n\n\n\n"},
      {"special characters",
       U"a\x1e"
       U"b\xa0"
       U"c\x1f\x0a\x01",
       "a-b c"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(clean_word_text(c.chars), c.text) << c.name;
}

TEST(Word97Text, LibreOfficeDocument) {
  auto bytes = testing::read_fixture("office/report.doc");
  auto text = read(bytes);
  ASSERT_TRUE(text.has_value()) << text.error().message;
  for (const char* part : {"Summary of the quarter", "Second point about pears", "Region\tTotal",
                           "Привет мир. Καλημέρα κόσμε. 日本語のテキスト."}) {
    EXPECT_NE(text->find(part), std::string::npos) << part << "\n" << *text;
  }
}

} // namespace
} // namespace vemra::extract
