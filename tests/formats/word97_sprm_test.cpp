// The grpprl walk: operand sizes of every spra, the two variable forms, and where a damaged
// grpprl stops.
#include "formats/word97_sprm.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace vemra::formats {
namespace {

using Body = std::vector<std::uint8_t>;

// The list holds ints so that cases can mix hex and decimal without casts; each value must fit in
// a byte.
Body bytes(std::initializer_list<int> list) {
  Body b;
  for (int x : list)
    b.push_back(static_cast<std::uint8_t>(x));
  return b;
}

// The walk written out as "opcode:operand-length" items, with "!" when it ended damaged.
std::string walk(const Body& grpprl) {
  std::string out;
  // Sprms before the damage have already been handed over when the walk returns false, which is
  // why a case can expect "0835:1 !".
  const bool complete = for_each_sprm(grpprl, [&](const Sprm& sprm) {
    char item[32];
    // The longest item is 4 hex digits, a colon, 20 digits, a space and the final zero: 27
    // characters, within the 32.
    std::snprintf(item, sizeof item, "%04X:%zu ", sprm.opcode, sprm.operand.size());
    out += item;
  });
  if (!complete)
    out += "!";
  return out;
}

TEST(SprmWalk, OperandSizes) {
  struct Case {
    const char* name;
    Body grpprl;
    std::string expected;
  };
  // Opcodes are little-endian and their top three bits are the spra: 0D C6 is C60D, and C60D >> 13
  // is 6. Its operand includes the size byte, so size 3 gives length 4. D608 has a 16-bit size
  // that is one less than the operand, so 3 also gives 4. A single byte left over cannot hold an
  // opcode and ends the walk without counting as damage.
  const Case cases[] = {
      {"empty", {}, ""},
      {"one stray byte", bytes({0x35}), ""},
      {"spra 0 toggle", bytes({0x35, 0x08, 0x81}), "0835:1 "},
      {"spra 1", bytes({0x03, 0x24, 0x01}), "2403:1 "},
      {"spra 2", bytes({0x43, 0x4A, 0x15, 0x00}), "4A43:2 "},
      {"spra 3", bytes({0x70, 0x68, 1, 2, 3, 4}), "6870:4 "},
      {"spra 4", bytes({0x0F, 0x84, 0x40, 0x01}), "840F:2 "},
      {"spra 5", bytes({0x13, 0xA4, 0x00, 0x01}), "A413:2 "},
      {"spra 6 size byte counts", bytes({0x0D, 0xC6, 3, 0, 1, 0xAA}), "C60D:4 "},
      {"spra 6 empty", bytes({0x0D, 0xC6, 0}), "C60D:1 "},
      {"spra 7", bytes({0x00, 0xE0, 1, 2, 3}), "E000:3 "},
      {"sprmTDefTable 16-bit size", bytes({0x08, 0xD6, 3, 0, 9, 9}), "D608:4 "},
      {"several, then a stray byte", bytes({0x35, 0x08, 1, 0x43, 0x4A, 0x18, 0x00, 0x36}),
       "0835:1 4A43:2 "},
      {"4-byte operand with 3 left", bytes({0x35, 0x08, 1, 0x70, 0x68, 1, 2, 3}), "0835:1 !"},
      {"size byte missing", bytes({0x0D, 0xC6}), "!"},
      {"variable operand past the end", bytes({0x0D, 0xC6, 5, 1, 2}), "!"},
      {"sprmTDefTable size field cut", bytes({0x08, 0xD6, 3}), "!"},
      {"sprmTDefTable 0xFFFF", bytes({0x08, 0xD6, 0xFF, 0xFF, 0}), "!"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(walk(c.grpprl), c.expected) << c.name;
  }
}

TEST(SprmWalk, OperandBytesAndNumbers) {
  const Body grpprl = bytes({0x12, 0x64, 0x68, 0x01, 0x01, 0x00, 0x0D, 0xC6, 2, 7, 8});
  SprmWalker walker(grpprl);
  auto line = walker.next();
  ASSERT_TRUE(line.has_value());
  EXPECT_EQ(line->opcode, 0x6412);
  // 68 01 is 0x0168, which is 360.
  EXPECT_EQ(line->i16(0), 360);
  EXPECT_EQ(line->u16(2), 1);
  EXPECT_FALSE(line->u32(2).has_value()); // past the 4-byte operand
  auto tabs = walker.next();
  ASSERT_TRUE(tabs.has_value());
  EXPECT_EQ(tabs->u8(0), 2); // the size byte is the operand's first byte
  EXPECT_EQ(tabs->u8(2), 8);
  EXPECT_FALSE(walker.next().has_value());
  // next() returns nothing both at the end and at damage; damaged() tells the two apart.
  EXPECT_FALSE(walker.damaged());
}

TEST(SprmWalk, DamageEndsTheWalkForGood) {
  // Size 9 claims more than the three bytes left. Those three would make a good sprm, but with the
  // length wrong there is no known place to resume.
  const Body grpprl = bytes({0x0D, 0xC6, 9, 0x35, 0x08, 1});
  SprmWalker walker(grpprl);
  EXPECT_FALSE(walker.next().has_value());
  EXPECT_TRUE(walker.damaged());
  EXPECT_FALSE(walker.next().has_value());
}

TEST(SprmWalk, SizeOfAnOpcode) {
  EXPECT_EQ(sprm_spra(0xD608), 6);
  // A fixed size follows from the opcode alone, so no further bytes are needed.
  EXPECT_EQ(sprm_operand_size(0x2A3E, {}), 1u);
  EXPECT_EQ(sprm_operand_size(0x6A03, {}), 4u);
  EXPECT_FALSE(sprm_operand_size(0xC60D, {}).has_value());
  const Body rest = bytes({0x10, 0x00});
  // 16 + 1 = 17 is returned though only two bytes are given, so the caller has to check it against
  // what is left.
  EXPECT_EQ(sprm_operand_size(0xD608, rest), 17u);
  EXPECT_EQ(sprm_operand_size(0xC60D, rest), 17u);
}

} // namespace
} // namespace vemra::formats
