// Word 97 lists: the list and override tables, and the labels and running numbers of a story.
#include <gtest/gtest.h>

#include "render/text/word97/word97_builder.h"
#include "render/text/word97/word97_story.h"

namespace vemra::render {
namespace {

using testing::ByteVector;
using testing::cat;
using testing::le16;
using testing::le32;
using namespace std::string_literals;

// Builds the bytes of a Word list table in memory, reads them back with read_doc_lists and checks
// the labels list_label makes from the result. LevelSpec values pass through level_bytes into
// list_tables, which lays lists and overrides out as one table; read hands that table and its
// offsets to the reader. The label tests depend on call order, since the counters carry the
// running numbers from one paragraph to the next.
struct LevelSpec {
  std::int32_t start = 1;
  std::uint8_t format = 0;
  std::u16string text;
  std::size_t property_bytes = 0; // level property lists, skipped by the reader
};

// The fixed part is 28 bytes, with the start number first, the format at offset 4 and the property
// length at 24. The properties, a two-byte text length in UTF-16 units and the text follow. Level
// 0 of nine_levels takes 28 + 3 + 2 + 4 = 37 bytes.
ByteVector level_bytes(const LevelSpec& l) {
  ByteVector v = le32(static_cast<std::uint32_t>(l.start));
  v.push_back(l.format);
  v.resize(24, 0);
  v.push_back(static_cast<std::uint8_t>(l.property_bytes)); // cbGrpprlChpx
  v.push_back(0);                                           // cbGrpprlPapx
  // The filler is nonzero, so a reader that did not skip three property bytes would take 0xAAAA as
  // the text length.
  v.resize(28 + l.property_bytes, 0xAA);
  testing::add_bytes(v, le16(static_cast<std::uint16_t>(l.text.size())));
  testing::add_bytes(v, testing::u16le_text(l.text));
  return v;
}

// The list table of lists (lsid, simple flag, levels) followed at once by the override table.
struct ListTables {
  ByteVector table;
  std::uint32_t fc_lst = 0, fc_lfo = 0, lcb_lfo = 0;
};

// The table stores no level count, so the simple flag must agree with the levels given: one for a
// simple list, nine otherwise.
ListTables
list_tables(const std::vector<std::tuple<std::int32_t, bool, std::vector<LevelSpec>>>& lists,
            const std::vector<std::uint32_t>& overrides) {
  ListTables t;
  t.table = ByteVector(8, 0);
  t.fc_lst = 8;
  testing::add_bytes(t.table, le16(static_cast<std::uint16_t>(lists.size())));
  for (const auto& [lsid, simple, levels] : lists) {
    ByteVector lstf = le32(static_cast<std::uint32_t>(lsid));
    lstf.resize(26, 0);
    lstf.push_back(simple ? 1 : 0);
    lstf.push_back(0);
    testing::add_bytes(t.table, lstf);
  }
  // Levels follow the records of all the lists, not their own list's record, hence the second
  // pass.
  for (const auto& [lsid, simple, levels] : lists)
    for (const LevelSpec& l : levels)
      testing::add_bytes(t.table, level_bytes(l));
  t.fc_lfo = static_cast<std::uint32_t>(t.table.size());
  testing::add_bytes(t.table, le32(static_cast<std::uint32_t>(overrides.size())));
  for (std::uint32_t lsid : overrides) {
    ByteVector lfo = le32(lsid);
    lfo.resize(16, 0);
    testing::add_bytes(t.table, lfo);
  }
  // A four-byte count plus 16 bytes an override: two overrides give 36.
  t.lcb_lfo = static_cast<std::uint32_t>(t.table.size()) - t.fc_lfo;
  return t;
}

std::vector<LevelSpec> nine_levels() {
  std::vector<LevelSpec> levels(9);
  // Code units 0 and 1 in a level text stand for the numbers of levels 0 and 1. The s suffix keeps
  // the embedded zero, which would otherwise end the string.
  levels[0] = {1, 0, u"\x0000."s, 3};
  levels[1] = {1, 4, u"\x0000.\x0001"s, 0};
  levels[2] = {1, 23, u"\u2022", 0};
  levels[3] = {1, 255, u"", 0};
  levels[4] = {1, 0, u"\t  ", 0};
  return levels;
}

// The list area has no length of its own to pass; fc_lfo marks its end.
std::optional<DocLists> read(const ListTables& t) {
  return read_doc_lists(t.table, t.fc_lst, t.fc_lfo, t.lcb_lfo);
}

TEST(Word97Lists, Tables) {
  auto lists =
      read(list_tables({{7, false, nine_levels()}, {9, true, {{5, 1, u"\x0000)"s}}}}, {9, 7}));
  ASSERT_TRUE(lists.has_value());
  ASSERT_EQ(lists->lists.size(), 2u);
  EXPECT_EQ(lists->lists[0].levels.size(), 9u);
  ASSERT_EQ(lists->lists[1].levels.size(), 1u); // a simple list has one level
  EXPECT_EQ(lists->lists[1].levels[0].start, 5);
  EXPECT_EQ(lists->lists[1].levels[0].text, (std::u16string{0, u')'}));
  EXPECT_EQ(lists->override_lsids, (std::vector<std::uint32_t>{9, 7}));
}

TEST(Word97Lists, DamagedTables) {
  ListTables ok = list_tables({{7, false, nine_levels()}}, {7});
  {
    ListTables t = ok;
    t.fc_lfo = t.fc_lst;
    EXPECT_FALSE(read(t).has_value()) << "no list area";
    t.fc_lfo = t.fc_lst + 1;
    EXPECT_FALSE(read(t).has_value()) << "a one-byte area";
  }
  {
    ListTables t = ok;
    testing::put16(t.table, t.fc_lst, 4001);
    EXPECT_FALSE(read(t).has_value()) << "cLst 4001";
  }
  {
    ListTables t = ok;
    testing::put32(t.table, t.fc_lfo, 40001);
    EXPECT_FALSE(read(t).has_value()) << "lfoMac 40001";
    testing::put32(t.table, t.fc_lfo, 0);
    auto none = read(t);
    ASSERT_TRUE(none.has_value()) << "lfoMac 0";
    EXPECT_TRUE(none->override_lsids.empty());
  }
  {
    // The last level text cut short by the end of the area.
    ListTables t = ok;
    // The ninth level has no text, so the byte erased is the second half of its length field.
    // fc_lfo moves back with it, which leaves the override table whole and the list area one byte
    // short.
    t.table.erase(t.table.begin() + t.fc_lfo - 1);
    t.fc_lfo -= 1;
    EXPECT_FALSE(read(t).has_value()) << "level text cut";
  }
  // The undamaged tables still read, so the failures above come from the damage done to the
  // copies.
  EXPECT_TRUE(read(ok).has_value());
}

TEST(Word97Lists, LabelsAndCounters) {
  const auto lists = read(list_tables({{7, false, nine_levels()}}, {7}));
  ASSERT_TRUE(lists.has_value());
  // Shared by the calls below, so each expected number depends on the calls before it.
  std::vector<ListCounters> counters;
  const auto label = [&](std::optional<std::uint16_t> ilfo, std::optional<std::uint8_t> ilvl,
                         bool mark = true) {
    ParaProps p;
    p.list_override = ilfo;
    p.list_level = ilvl;
    return list_label(p, mark, lists, counters);
  };
  // Overrides are numbered from 1, so 1 is the first entry of the table and 0 means no list.
  EXPECT_EQ(label(1, 0), ListLabel::label("1."));
  EXPECT_EQ(label(1, 0), ListLabel::label("2."));
  EXPECT_EQ(label(1, 0), ListLabel::label("3."));
  EXPECT_EQ(label(1, 1), ListLabel::label("3.a"));
  EXPECT_EQ(label(1, 1), ListLabel::label("3.b"));
  EXPECT_EQ(label(1, 0), ListLabel::label("4."));
  EXPECT_EQ(label(1, 1), ListLabel::label("4.a")); // deeper levels restart
  EXPECT_EQ(label(1, 2), ListLabel::bullet());     // format 23
  EXPECT_EQ(label(1, 3), ListLabel::not_listed()); // format 255
  EXPECT_EQ(label(1, 4), ListLabel::label(""));    // a tab and spaces
  EXPECT_EQ(label(2, 0), ListLabel::bullet());     // an override past the table
  EXPECT_EQ(label(0, 0), ListLabel::not_listed());
  EXPECT_EQ(label(std::nullopt, 0), ListLabel::not_listed());
  EXPECT_EQ(label(1, 0, false), ListLabel::bullet()); // the story ends inside the paragraph
  // The paragraph without its mark took no number: 5 follows the 4 given before it.
  EXPECT_EQ(label(1, 0), ListLabel::label("5."));
  EXPECT_EQ(label(1, 20), ListLabel::label("")); // level 20 counts as level 8 (empty text)

  ParaProps listed;
  listed.list_override = 1;
  std::vector<ListCounters> fresh;
  EXPECT_EQ(list_label(listed, true, std::nullopt, fresh), ListLabel::bullet());
}

TEST(Word97Lists, CounterAtTheLargestValueStays) {
  std::vector<LevelSpec> levels{{2147483647, 0, u"\x0000"s}};
  const auto lists = read(list_tables({{3, true, levels}}, {3}));
  ASSERT_TRUE(lists.has_value());
  std::vector<ListCounters> counters;
  ParaProps p;
  p.list_override = 1;
  // The start value is the largest a signed 32-bit number holds, so the second paragraph repeats
  // it instead of overflowing.
  EXPECT_EQ(list_label(p, true, lists, counters), ListLabel::label("2147483647"));
  EXPECT_EQ(list_label(p, true, lists, counters), ListLabel::label("2147483647"));
}

} // namespace
} // namespace vemra::render
