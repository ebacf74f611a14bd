// The Clx walk of both layouts, and the record lister of Office streams.
#include "formats/piece_table.h"

#include <gtest/gtest.h>

#include <vector>

#include "formats/office_records.h"

namespace vemra::formats {
namespace {

using Body = std::vector<std::uint8_t>;

Body bytes(std::initializer_list<int> list) {
  Body b;
  for (int x : list)
    b.push_back(static_cast<std::uint8_t>(x));
  return b;
}

TEST(PieceTable, Word97Layout) {
  // Prc of two bytes, then a Pcdt with one piece: CPs 0 and 5, fc 0x40000800.
  Body clx =
      bytes({1, 2, 0, 9, 9, 2, 16, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 8, 0, 0x40, 0, 0});
  auto table = find_piece_table(clx, ClxLayout::Word97);
  ASSERT_TRUE(table.has_value());
  ASSERT_EQ(table->size(), 1u);
  EXPECT_EQ(table->piece(0).cp_start, 0u);
  EXPECT_EQ(table->piece(0).cp_end, 5u);
  EXPECT_EQ(table->piece(0).fc, 0x40000800u);

  struct Case {
    const char* name;
    Body clx;
  };
  const Case damaged[] = {
      {"empty", {}},
      {"Prc runs past", bytes({1, 9, 0, 1})},
      {"unknown type", bytes({3, 0, 0})},
      {"lcb 15", bytes({2, 15, 0, 0, 0})},
      {"Pcdt past the Clx", bytes({2, 16, 0, 0, 0, 1, 2, 3})},
  };
  for (const Case& c : damaged) {
    EXPECT_FALSE(find_piece_table(c.clx, ClxLayout::Word97).has_value()) << c.name;
  }
  auto empty = find_piece_table(bytes({2, 4, 0, 0, 0, 0, 0, 0, 0}), ClxLayout::Word97);
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(empty->size(), 0u);
}

TEST(PieceTable, Word2LayoutRoundsDown) {
  // A 16-bit Pcdt length of 17: one piece and a stray byte.
  Body clx = bytes({2, 17, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0x80, 1, 0, 0, 0, 0, 0, 0xAA});
  auto table = find_piece_table(clx, ClxLayout::Word2);
  ASSERT_TRUE(table.has_value());
  ASSERT_EQ(table->size(), 1u);
  EXPECT_EQ(table->piece(0).cp_end, 3u);
  EXPECT_EQ(table->piece(0).fc, 0x180u);
}

TEST(OfficeRecords, ChildListerCutsAtTheParentsEnd) {
  // Two atoms; the second claims more than is left.
  Body stream = bytes({0x0F, 0, 0xEE, 3, 20, 0, 0,    0,    0x10, 0, 0xA0, 0x0F, 2,  0,
                       0,    0, 'a',  0, 0,  0, 0xA8, 0x0F, 50,   0, 0,    0,    'x'});
  ByteReader reader(stream);
  auto parent = read_office_record_header(reader, 0);
  ASSERT_TRUE(parent.has_value());
  EXPECT_TRUE(parent->container());
  std::vector<OfficeRecord> children;
  for_each_office_record(reader, 8, 8 + parent->length, [&](const OfficeRecord& r) {
    children.push_back(r);
    return true;
  });
  ASSERT_EQ(children.size(), 2u);
  EXPECT_EQ(children[0].header.instance, 1);
  EXPECT_EQ(children[0].header.type, 0x0FA0);
  EXPECT_EQ(children[0].body_end - children[0].body_start, 2u);
  EXPECT_EQ(children[1].body_start, 26u);
  EXPECT_EQ(children[1].body_end, 27u);
}

} // namespace
} // namespace vemra::formats
