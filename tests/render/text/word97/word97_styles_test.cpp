// The Word 97 font table and style sheet, read from tables built field by field.
#include <gtest/gtest.h>

#include "render/text/word97/word97_builder.h"
#include "render/text/word97/word97_doc.h"

namespace vemra::render {
namespace {

using testing::ByteVector;
using testing::cat;
using testing::le16;
using testing::sprm16;
using testing::sprm8;
using testing::StyleSpec;

TEST(Word97Fonts, Names) {
  const ByteVector table = testing::font_table({u"Times New Roman", u"Arial", u"\u660E\u671D"});
  auto fonts = read_doc_fonts(table, 0, static_cast<std::uint32_t>(table.size()));
  ASSERT_TRUE(fonts.has_value());
  EXPECT_EQ(*fonts, (std::vector<std::string>{"Times New Roman", "Arial", "\u660E\u671D"}));
  // The fc and lcb must lie inside the stream.
  EXPECT_FALSE(read_doc_fonts(table, 1, static_cast<std::uint32_t>(table.size())).has_value());
  EXPECT_FALSE(read_doc_fonts(table, 0, 1).has_value());
}

TEST(Word97Fonts, Limits) {
  // cData 2000 reads 1024 names.
  std::vector<std::u16string> many(2000, u"F");
  ByteVector table = testing::font_table(many);
  auto fonts = read_doc_fonts(table, 0, static_cast<std::uint32_t>(table.size()));
  ASSERT_TRUE(fonts.has_value());
  EXPECT_EQ(fonts->size(), 1024u);

  // An FFN of cbFfnM1 38 makes the whole list empty.
  ByteVector short_entry = testing::font_table({u"A", u"B"});
  short_entry[4] = 38;
  EXPECT_FALSE(
      read_doc_fonts(short_entry, 0, static_cast<std::uint32_t>(short_entry.size())).has_value());

  // A name without its 0 unit ends at the entry's end.
  ByteVector unended =
      cat({le16(1), le16(0), ByteVector{39 + 6}, ByteVector(39, 0), testing::u16le_text(u"Abc")});
  auto names = read_doc_fonts(unended, 0, static_cast<std::uint32_t>(unended.size()));
  ASSERT_TRUE(names.has_value());
  EXPECT_EQ(*names, (std::vector<std::string>{"Abc"}));
}

TEST(Word97Styles, Sheet) {
  const ByteVector table = testing::style_sheet(
      {
          {u"Normal", 1, 0xFFF, sprm16(0xA414, 200), sprm16(0x4A43, 24)},
          {u"heading 1", 1, 0, sprm8(0x2461, 1), sprm8(0x0835, 1)},
          {u"", 0},
          {u"Emphasis", 2, 0xFFF, {}, sprm8(0x0836, 1)},
      },
      3);
  auto sheet = read_doc_styles(table, 0, static_cast<std::uint32_t>(table.size()));
  ASSERT_TRUE(sheet.has_value());
  EXPECT_EQ(sheet->default_font, 3);
  ASSERT_EQ(sheet->styles.size(), 4u);
  const DocStyle& normal = sheet->styles[0];
  EXPECT_TRUE(normal.present);
  EXPECT_EQ(normal.name, "Normal");
  EXPECT_FALSE(normal.base.has_value());
  EXPECT_EQ(normal.para.space_after, 200);
  EXPECT_EQ(normal.chars.size, 12.0f);
  const DocStyle& heading = sheet->styles[1];
  EXPECT_EQ(heading.base, 0);
  EXPECT_EQ(heading.para.align, Align::Center);
  EXPECT_EQ(heading.chars.bold, 1);
  EXPECT_FALSE(sheet->styles[2].present);
  EXPECT_EQ(sheet->styles[3].name, "Emphasis");
  EXPECT_EQ(sheet->styles[3].chars.italic, 1);
}

TEST(Word97Styles, OddUpxAndShortStshi) {
  // A paragraph UPX of odd length (istd and a 1-byte sprm is 5 bytes): the character UPX starts
  // after one padding byte.
  ByteVector table = testing::style_sheet({{u"P", 1, 0xFFF, sprm8(0x2461, 2), sprm8(0x0835, 1)}});
  auto sheet = read_doc_styles(table, 0, static_cast<std::uint32_t>(table.size()));
  ASSERT_TRUE(sheet.has_value());
  EXPECT_EQ(sheet->styles[0].para.align, Align::Right);
  EXPECT_EQ(sheet->styles[0].chars.bold, 1);

  // cbStshi 12: no default font is read.
  ByteVector short_stshi = cat({le16(12), le16(0), le16(10), ByteVector(8, 0), le16(7)});
  auto empty = read_doc_styles(short_stshi, 0, static_cast<std::uint32_t>(short_stshi.size()));
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(empty->default_font, 0);
  EXPECT_TRUE(empty->styles.empty());

  // cbStshi below 4 or past the table: none.
  EXPECT_FALSE(read_doc_styles(cat({le16(2), le16(0)}), 0, 4).has_value());
  EXPECT_FALSE(read_doc_styles(cat({le16(40), le16(0)}), 0, 4).has_value());
}

TEST(Word97Styles, DamagedSlots) {
  // A name length past the STD empties its slot; the next keeps its index.
  ByteVector table = testing::style_sheet({{u"First", 1}, {u"Second", 2}, {u"Third", 1}});
  // The second STD's cch lies after its cbStd, 18 + 2 + the first slot.
  const std::size_t first_slot = 2 + table[20] + (table[20] % 2);
  const std::size_t second_std = 20 + first_slot + 2;
  table[second_std + 10] = 200;
  auto sheet = read_doc_styles(table, 0, static_cast<std::uint32_t>(table.size()));
  ASSERT_TRUE(sheet.has_value());
  ASSERT_EQ(sheet->styles.size(), 3u);
  EXPECT_TRUE(sheet->styles[0].present);
  EXPECT_FALSE(sheet->styles[1].present);
  EXPECT_EQ(sheet->styles[2].name, "Third");

  // A character style without UPX has a name and no properties.
  ByteVector bare = testing::style_sheet({{u"Char", 2}});
  auto chars = read_doc_styles(bare, 0, static_cast<std::uint32_t>(bare.size()));
  ASSERT_TRUE(chars.has_value());
  EXPECT_EQ(chars->styles[0].name, "Char");
}

TEST(Word97Styles, SlotCountCap) {
  ByteVector table = testing::style_sheet({});
  table[2] = 0x88; // cstd 5000
  table[3] = 0x13;
  for (int i = 0; i < 5000; ++i)
    testing::add_bytes(table, le16(0));
  auto sheet = read_doc_styles(table, 0, static_cast<std::uint32_t>(table.size()));
  ASSERT_TRUE(sheet.has_value());
  EXPECT_EQ(sheet->styles.size(), 4096u);
}

} // namespace
} // namespace vemra::render
