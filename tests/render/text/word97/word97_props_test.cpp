// Word 97 character and paragraph properties: the honoured sprms, the FKP pages and their
// mapping through the pieces, and how records are laid over each other.
#include <gtest/gtest.h>

#include <functional>

#include "render/text/word97/word97_builder.h"
#include "render/text/word97/word97_doc.h"

namespace vemra::render {
namespace {

using testing::ByteVector;
using testing::cat;
using testing::le16;
using testing::le32;
using testing::sprm;
using testing::sprm16;
using testing::sprm8;

// Feeds hand-built property bytes to the sprm parsers and checks the properties they yield, then
// puts such bytes into whole documents made by DocBuilder and checks the runs read_doc97 finds.
// Parsing and applying are separate steps: parse_char_sprms gives a record and apply_char_props
// lays it over a RunFormat, while merge_para_props lays one paragraph record over another. The
// document tests write byte ranges and expect character positions back.
constexpr Rgb kRed{0xFF, 0, 0};

TEST(Word97Props, CharacterSprms) {
  RunFormat base;
  struct Case {
    const char* name;
    ByteVector grpprl;
    bool parses;
    RunFormat expected;
  };
  // Starts from a default RunFormat and changes the named fields, so comparing whole formats also
  // catches a property that touches a field it should leave alone.
  const auto with = [](auto change) {
    RunFormat f;
    change(f);
    return f;
  };
  const Case cases[] = {
      {"empty", {}, true, {}},
      {"one stray byte", {0x35}, true, {}},
      {"bold on", sprm8(0x0835, 1), true, with([](RunFormat& f) { f.bold = true; })},
      {"italic and strike", cat({sprm8(0x0836, 1), sprm8(0x0837, 1)}), true,
       with([](RunFormat& f) { f.italic = f.strike = true; })},
      {"underline", sprm8(0x2A3E, 3), true, with([](RunFormat& f) { f.underline = true; })},
      {"half-points", sprm16(0x4A43, 21), true, with([](RunFormat& f) { f.size = 10.5f; })},
      {"Ico red", sprm8(0x2A42, 6), true, with([](RunFormat& f) { f.color = kRed; })},
      {"Ico 0 after a COLORREF is automatic",
       cat({sprm(0x6870, {1, 2, 3, 0}), sprm8(0x2A42, 0)}),
       true,
       {}},
      {"COLORREF", sprm(0x6870, {0x1F, 0x4E, 0x79, 0}), true, with([](RunFormat& f) {
         // The operand holds red, green and blue in that order; a fourth byte of 0xFF instead of 0
         // makes the colour automatic, which leaves the format without one.
         f.color = Rgb{0x1F, 0x4E, 0x79};
       })},
      {"automatic COLORREF", sprm(0x6870, {1, 2, 3, 0xFF}), true, {}},
      {"superscript", sprm8(0x2A48, 1), true, with([](RunFormat& f) { f.valign = VAlign::Super; })},
      {"subscript", sprm8(0x2A48, 2), true, with([](RunFormat& f) { f.valign = VAlign::Sub; })},
      {"font by index", sprm16(0x4A4F, 1), true, with([](RunFormat& f) { f.font = "Arial"; })},
      {"font past the table", sprm16(0x4A4F, 9), true, {}},
      {"4-byte operand with 3 bytes",
       cat({sprm8(0x0835, 1), le16(0x6870), ByteVector{1, 2, 3}}),
       false,
       {}},
  };
  // The font operand is a zero-based index into this table: 1 gives Arial, while 9 lies past the
  // end and leaves the font unset.
  const std::vector<std::string> fonts{"Times New Roman", "Arial"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto props = parse_char_sprms(c.grpprl);
    // A lone trailing byte is too short for an opcode and is ignored, but an operand cut short
    // fails the whole list, even with a complete bold property before it.
    ASSERT_EQ(props.has_value(), c.parses);
    if (!props)
      continue;
    RunFormat format = base;
    apply_char_props(*props, format, fonts);
    EXPECT_EQ(format, c.expected);
  }
}

TEST(Word97Props, Toggles) {
  // Over a bold style: 0x81 inverts, 0x80 keeps, 0 and 1 set.
  for (auto [operand, bold] : {std::pair{0x81, false}, {0x80, true}, {0, false}, {1, true}}) {
    RunFormat format;
    format.bold = true;
    // The parser sees no format, so the record has to carry the raw toggle operand until
    // apply_char_props can set it against the bold already there.
    apply_char_props(*parse_char_sprms(sprm8(0x0835, static_cast<std::uint8_t>(operand))), format,
                     {});
    EXPECT_EQ(format.bold, bold) << operand;
  }
}

TEST(Word97Props, ObjectAndPictureFields) {
  // The operands are 1, 4, 4 and 2 bytes long, each after a two-byte opcode. A wrong length for
  // one of them would shift the reading of those that follow.
  auto props = parse_char_sprms(cat(
      {sprm8(0x0806, 1), sprm(0x6A03, le32(0x1234)), sprm(0x680E, le32(7)), sprm16(0x4A30, 12)}));
  ASSERT_TRUE(props.has_value());
  EXPECT_TRUE(props->data);
  EXPECT_EQ(props->picture_location, 0x1234u);
  EXPECT_EQ(props->object_location, 7u);
  EXPECT_EQ(props->style, 12);
}

TEST(Word97Props, ParagraphSprms) {
  struct Case {
    const char* name;
    ByteVector grpprl;
    std::function<void(const ParaProps&)> check;
  };
  // A multiple of 1 means dya counts 240ths of a line: 360 gives 1.5, 2400 gives 10 and is capped
  // at 5, and 60 gives 0.25 and is raised to 0.5. The casts let a negative dya keep its bit
  // pattern.
  const auto line = [](std::int16_t dya, std::int16_t mult) {
    return sprm(0x6412, cat({le16(static_cast<std::uint16_t>(dya)),
                             le16(static_cast<std::uint16_t>(mult))}));
  };
  const Case cases[] =
      {
          {"justify 4", sprm8(0x2461, 4), [](auto& p) { EXPECT_EQ(p.align, Align::Justify); }},
          {"jc 7 is left", sprm8(0x2403, 7), [](auto& p) { EXPECT_EQ(p.align, Align::Left); }},
          {"centre", sprm8(0x2461, 1), [](auto& p) { EXPECT_EQ(p.align, Align::Center); }},
          {"1.5 lines", line(360, 1), [](auto& p) { EXPECT_EQ(p.line_height, 1.5f); }},
          {"10 lines capped at 5", line(2400, 1), [](auto& p) { EXPECT_EQ(p.line_height, 5.0f); }},
          {"a quarter line is 0.5", line(60, 1), [](auto& p) { EXPECT_EQ(p.line_height, 0.5f); }},
          {"exact spacing is ignored", line(360, 0),
           [](auto& p) { EXPECT_FALSE(p.line_height.has_value()); }},
          {"negative multiple", line(-240, 1),
           [](auto& p) { EXPECT_FALSE(p.line_height.has_value()); }},
          {"SHD80 solid fore red", sprm16(0x442D, 0x0406),
           [](auto& p) { EXPECT_EQ(p.background, kRed); }},
          {"SHD80 back red", sprm16(0x442D, 0x00C0),
           [](auto& p) { EXPECT_EQ(p.background, kRed); }},
          {"SHD80 solid without colour", sprm16(0x442D, 0x0400),
           [](auto& p) { EXPECT_FALSE(p.background.has_value()); }},
          {"SHD solid", sprm(0xC64D, {10, 0x11, 0x22, 0x33, 0, 9, 9, 9, 0, 1, 0}),
           [](auto& p) {
             // After the length byte come the fore colour, the back colour and a pattern of 1 for
             // solid, so the fore colour wins over 9, 9, 9.
             EXPECT_EQ(p.background, (Rgb{0x11, 0x22, 0x33}));
           }},
          {"thin border 80", sprm(0x6424, {2, 1, 6, 4}),
           [](auto& p) {
             // border_top is an optional inside an optional: the outer one says the paragraph sets
             // a top border, the inner one whether there is a line. Both must be checked before
             // the width is read.
             ASSERT_TRUE(p.border_top && *p.border_top);
             // Widths are in eighths of a point, so 2 would be 0.25 and is raised to the minimum
             // of 0.5.
             EXPECT_EQ((*p.border_top)->width, 0.5f);
             EXPECT_EQ((*p.border_top)->color, kRed);
             EXPECT_EQ((*p.border_top)->space, 4);
           }},
          {"border 80 of 12 eighths", sprm(0x6424, {12, 1, 0, 0}),
           [](auto& p) {
             ASSERT_TRUE(p.border_top && *p.border_top);
             EXPECT_EQ((*p.border_top)->width, 1.5f);
             // Colour index 0 gives black for a border, whereas for text it leaves the colour
             // unset.
             EXPECT_EQ((*p.border_top)->color, (Rgb{0, 0, 0}));
           }},
          {"border type 255 is none", sprm(0x6424, {12, 255, 0, 0}),
           [](auto& p) { EXPECT_TRUE(p.border_top && !*p.border_top); }},
          {"BRC border", sprm(0xC64E, {8, 0, 0x80, 0, 0, 8, 1, 2, 0}),
           [](auto& p) {
             ASSERT_TRUE(p.border_top && *p.border_top);
             // Here the four colour bytes come first and the width after them: 8 eighths make 1
             // point.
             EXPECT_EQ((*p.border_top)->width, 1.0f);
             EXPECT_EQ((*p.border_top)->color, (Rgb{0, 0x80, 0}));
             EXPECT_EQ((*p.border_top)->space, 2);
           }},
          {"indents", cat({sprm16(0x845E, 720), sprm16(0x845D, 360), sprm16(0x8460, 0xFF10)}),
           [](auto& p) {
             EXPECT_EQ(p.indent_left, 720);
             EXPECT_EQ(p.indent_right, 360);
             // First-line indents are signed: 0xFF10 is 65296, and 65296 - 65536 = -240.
             EXPECT_EQ(p.indent_first, -240);
           }},
          {"spacing", cat({sprm16(0xA413, 240), sprm16(0xA414, 120)}),
           [](auto& p) {
             EXPECT_EQ(p.space_before, 240);
             EXPECT_EQ(p.space_after, 120);
           }},
          {"list", cat({sprm16(0x460B, 2), sprm8(0x260A, 1)}),
           [](auto& p) {
             EXPECT_EQ(p.list_override, 2);
             EXPECT_EQ(p.list_level, 1);
           }},
          {"right tab with a leader, one deleted",
           sprm(0xC60D, {7, 1, 0x10, 0x00, 1, 0x20, 0x1C, 0x0A}),
           [](auto& p) {
             // The deleted stops come first and must be skipped to reach the added one. Its last
             // byte, 0x0A, holds alignment 2 (right) in the low three bits and leader 1 (dots) in
             // the next three.
             EXPECT_TRUE(p.right_tab);
             EXPECT_TRUE(p.dot_leader);
           }},
          {"a left tab", sprm(0xC60D, {5, 0, 1, 0x20, 0x1C, 0x00}),
           [](auto& p) {
             EXPECT_FALSE(p.right_tab);
             EXPECT_FALSE(p.dot_leader);
           }},
          {"tab stops that do not fit", sprm(0xC60D, {3, 0, 2, 0x20, 0x1C}),
           [](auto& p) { EXPECT_FALSE(p.right_tab); }},
          {"table flags", cat({sprm8(0x2416, 1), sprm8(0x2417, 1)}),
           [](auto& p) {
             EXPECT_EQ(p.in_table, true);
             EXPECT_TRUE(p.row_end);
           }},
          {"table definition",
           sprm(0xD608, cat({le16(3 + 6 + 40 - 1), ByteVector{2}, le16(0),
                             le16(1440), le16(4320), ByteVector(4, 0), ByteVector{8, 1, 0, 0},
                             ByteVector(12, 0), ByteVector(20, 0)})),
           [](auto& p) {
             // Two cells have three edges. The length field counts all the bytes after itself plus
             // one: 1 for the cell count, 6 for the edges and 40 for two 20-byte cell records make
             // 47, stored as 48.
             EXPECT_EQ(p.col_bounds, (std::vector<std::int16_t>{0, 1440, 4320}));
             EXPECT_TRUE(p.table_borders);
           }},
          {"cell shading 80", sprm(0xD609, cat({ByteVector{4}, le16(0x0406), le16(0)})),
           [](auto& p) {
             // The length byte 4 covers two 16-bit shadings. The second is zero, yet it keeps its
             // place as an empty entry so that indexes still match the cells.
             ASSERT_EQ(p.cell_shading.size(), 2u);
             EXPECT_EQ(p.cell_shading[0], kRed);
             EXPECT_FALSE(p.cell_shading[1].has_value());
           }},
      };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto props = parse_para_sprms(c.grpprl);
    ASSERT_TRUE(props.has_value());
    c.check(*props);
  }
  EXPECT_FALSE(parse_para_sprms(cat({le16(0x6412), ByteVector{1, 2, 3}})).has_value());
}

TEST(Word97Props, ColorOperands) {
  // Ten bytes: the fore colour, the back colour and a two-byte pattern, where 1 picks the fore
  // colour and 0 the back colour.
  const ByteVector fore_solid{1, 2, 3, 0, 4, 5, 6, 0, 1, 0};
  EXPECT_EQ(doc_color_operand(fore_solid), (Rgb{1, 2, 3}));
  ByteVector automatic_fore = fore_solid;
  automatic_fore[3] = 0xFF;
  // A solid pattern with an automatic fore colour gives no colour at all; the back colour is not
  // used in its place.
  EXPECT_FALSE(doc_color_operand(automatic_fore).has_value());
  ByteVector clear = fore_solid;
  clear[8] = 0;
  EXPECT_EQ(doc_color_operand(clear), (Rgb{4, 5, 6}));
  // Eight bytes hold both colours but no pattern, which reads like pattern 0 and gives the back
  // colour. Seven bytes cannot hold both and give nothing.
  EXPECT_EQ(doc_color_operand(ByteVector(fore_solid.begin(), fore_solid.begin() + 8)),
            (Rgb{4, 5, 6}));
  EXPECT_FALSE(doc_color_operand(ByteVector(7, 0)).has_value());
}

TEST(Word97Props, MergeRules) {
  ParaProps base;
  base.border_top.emplace(TopBorder{1, kRed, 0});
  base.background = kRed;
  base.right_tab = true;
  base.col_bounds = {0, 10};
  ParaProps overlay;
  // emplace sets the outer optional and leaves the inner one empty. Plain assignment of nullopt
  // would clear the outer one, which means "not stated" and would keep the base border.
  overlay.border_top.emplace(std::nullopt); // none removes the border
  overlay.align = Align::Right;
  merge_para_props(base, overlay);
  EXPECT_TRUE(base.border_top && !*base.border_top);
  EXPECT_EQ(base.background, kRed); // an overlay without colour keeps it
  EXPECT_TRUE(base.right_tab);      // flags are OR-ed
  // The overlay has no column bounds, and an empty list does not replace the one in the base.
  EXPECT_EQ(base.col_bounds.size(), 2u);
  EXPECT_EQ(base.align, Align::Right);
}

// The formatting runs of a document: an FKP page mapped through the pieces.
TEST(Word97Props, FkpRunsThroughThePieces) {
  testing::DocBuilder b;
  b.text8("abcd").text16(u"efgh\r");
  const std::uint32_t a = b.fc_of(0);
  const std::uint32_t e = b.fc_of(4);
  // One run across both pieces: the 8-bit one counts bytes, the UTF-16 one pairs of bytes.
  b.char_runs({{a + 2, e + 4, sprm8(0x0835, 1)}});
  // Covers both pieces up to the paragraph mark: 4 one-byte characters, then 5 two-byte ones in 10
  // bytes. The last value is the paragraph style.
  b.para_runs({{a, e + 10, sprm8(0x2461, 1), 3}});
  const auto bytes = b.bytes();
  auto file = formats::CompoundFile::open(bytes);
  ASSERT_TRUE(file.has_value());
  const auto word = *file->read_stream("/WordDocument");
  auto reader = read_doc97(word, 0, *file);
  ASSERT_TRUE(reader.has_value());
  // The run is split where the pieces meet. In the first piece bytes 2 to 4 are characters 2 to 4;
  // in the second, 4 bytes from e are 2 characters, so the run ends at 4 + 2 = 6.
  ASSERT_EQ(reader->char_runs.size(), 2u);
  EXPECT_EQ(reader->char_runs[0].start, 2u);
  EXPECT_EQ(reader->char_runs[0].end, 4u);
  EXPECT_EQ(reader->char_runs[1].start, 4u);
  EXPECT_EQ(reader->char_runs[1].end, 6u);
  ASSERT_EQ(reader->para_runs.size(), 2u);
  // The second half of a split paragraph run keeps both the style and the properties.
  EXPECT_EQ(reader->para_runs[1].props.style, 3);
  EXPECT_EQ(reader->para_runs[1].props.align, Align::Center);
}

TEST(Word97Props, DamagedPages) {
  std::vector<std::uint8_t> bytes;
  const auto runs_of = [&bytes](const testing::DocBuilder& b) {
    // Stored in the outer vector, so the container's bytes outlive the call, until the next call
    // replaces them.
    bytes = b.bytes();
    auto file = formats::CompoundFile::open(bytes);
    const auto word = *file->read_stream("/WordDocument");
    return read_doc97(word, 0, *file);
  };
  testing::DocBuilder b;
  b.text8("abcdef\r");
  const std::uint32_t a = b.fc_of(0);
  {
    // A run count of 102 drops every character run.
    testing::DocBuilder d = b;
    // The second argument overrides the run count written to the page, although the page holds two
    // runs. The document itself still opens.
    d.char_runs({{a, a + 3, sprm8(0x0835, 1)}, {a + 3, a + 7, sprm8(0x0836, 1)}}, 102);
    auto reader = runs_of(d);
    ASSERT_TRUE(reader.has_value());
    EXPECT_TRUE(reader->char_runs.empty());
  }
  {
    // rgb 0 gives no run; a cut grpprl drops only its run.
    testing::DocBuilder d = b;
    // The last flag of the first run writes a zero offset in place of its properties. The second
    // run has one byte where its opcode needs four.
    d.char_runs({{a, a + 2, {}, 0, true},
                 {a + 2, a + 4, cat({le16(0x6870), ByteVector{1}})},
                 {a + 4, a + 7, sprm8(0x0836, 1)}});
    auto reader = runs_of(d);
    ASSERT_TRUE(reader.has_value());
    ASSERT_EQ(reader->char_runs.size(), 1u);
    // Only the third run is left, and it starts at character 4 because this text is stored one
    // byte a character.
    EXPECT_EQ(reader->char_runs[0].start, 4u);
  }
  {
    // bOffset 0 still gives a paragraph run covering its range.
    testing::DocBuilder d = b;
    d.para_runs({{a, a + 7, {}, 0, true}});
    auto reader = runs_of(d);
    ASSERT_TRUE(reader.has_value());
    ASSERT_EQ(reader->para_runs.size(), 1u);
    // Six letters and the paragraph mark make 7 characters, so a paragraph without properties
    // still has its full range.
    EXPECT_EQ(reader->para_runs[0].end, 7u);
  }
  {
    // A bin table naming a page past the stream drops all paragraph runs.
    testing::DocBuilder d = b;
    // Replaces the paragraph bin table with one whose single range, bounded by two positions,
    // names page 999. With 512-byte pages that would start at byte 511488, far beyond this small
    // stream.
    d.pair(13, cat({le32(a), le32(a + 7), le32(999)}));
    auto reader = runs_of(d);
    ASSERT_TRUE(reader.has_value());
    EXPECT_TRUE(reader->para_runs.empty());
  }
}

} // namespace
} // namespace vemra::render
