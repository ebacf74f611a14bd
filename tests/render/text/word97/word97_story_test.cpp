// The Word 97 story builder on documents built byte by byte: styles and headings, runs, fields,
// special characters, breaks, list labels, pictures and text boxes.
#include <gtest/gtest.h>

#include <string>

#include "render/text/word97/word97_builder.h"
#include "render/text/word97/word97_doc.h"
#include "render/text/word97/word97_reader.h"
#include "render/text/word97/word97_story.h"

namespace vemra::render {
namespace {

using testing::ByteVector;
using testing::cat;
using testing::DocBuilder;
using testing::FkpRun;
using testing::le16;
using testing::le32;
using testing::sprm;
using testing::sprm16;
using testing::sprm8;
using testing::StyleSpec;

// Failure is turned into text, so a document that does not render fails the comparison with its
// reason shown. std::get throws if the content holds something other than a Flow, which gtest also
// reports as a failure.
std::string flow_of(const DocBuilder& builder) {
  auto doc = render_legacy_doc(builder.bytes(), {});
  if (!doc)
    return "error: " + doc.error().reason;
  return dump_blocks(std::get<Flow>(doc->content));
}

// Paragraph runs giving each paragraph (by its text's end, marks included) a style.
std::vector<FkpRun>
paragraph_styles(const DocBuilder& b,
                 const std::vector<std::pair<std::uint32_t, std::uint16_t>>& ends,
                 ByteVector grpprl = {}) {
  std::vector<FkpRun> runs;
  std::uint32_t start = 0;
  // Each run begins where the one before it ended, so the ends must ascend. {6, 2} and {9, 3} give
  // characters 0 to 5 style 2 and 6 to 8 style 3. The same grpprl goes to each run.
  for (auto [end, istd] : ends) {
    runs.push_back({b.fc_of(start), b.fc_of(end), grpprl, istd});
    start = end;
  }
  return runs;
}

// A style's place in this list is the number that runs and bases refer to, so inserting or moving
// an entry changes the tests that use it. The third field is the base style, 0xFFF meaning none.
// Title is based on entry 1, heading 1, and takes its heading level, bold and space before from
// there, while setting its own size.
const std::vector<StyleSpec> kStyles = {
    {u"Normal", 1, 0xFFF, {}, sprm16(0x4A43, 24)},
    {u"heading 1", 1, 0, sprm16(0xA413, 240), sprm8(0x0835, 1)},
    {u"Title", 1, 1, {}, sprm16(0x4A43, 40)},
    {u"HEADING 3", 1, 0},
    {u"heading 9", 1, 0},
    {u"heading x", 1, 0},
    {u"Strong", 2, 0xFFF, {}, sprm8(0x0835, 1)},
};

TEST(Word97Story, StylesAndHeadings) {
  DocBuilder b;
  // The paragraphs end at 6, 9, 12, 15, 20 and 21, marks included; the runs below are cut at these
  // offsets. The last paragraph is empty and still has to appear.
  const std::string text = "Title\rH3\rH9\rHx\rBody\r\r";
  b.text8(text);
  // The order of the names matters: sprm 0x4A4F picks a font by its index here, so 1 is Arial.
  // Text without that sprm falls back to font 0, the default passed to the style sheet.
  b.pair(15, testing::font_table({u"Liberation Serif", u"Arial"}));
  b.pair(1, testing::style_sheet(kStyles, 0));
  b.para_runs(paragraph_styles(b, {{6, 2}, {9, 3}, {12, 4}, {15, 5}, {20, 0}, {21, 0}}));
  // "Body" in Arial, the "dy" in the character style Strong.
  b.char_runs({{b.fc_of(0), b.fc_of(15), {}},
               {b.fc_of(15), b.fc_of(17), sprm16(0x4A4F, 1)},
               {b.fc_of(17), b.fc_of(19), cat({sprm16(0x4A4F, 1), sprm16(0x4A30, 6)})},
               {b.fc_of(19), b.fc_of(21), {}}});
  // Sizes are stored in half points and spacing in twips: 40 gives size 20, and 240 gives 12
  // points before. Heading 9 is shown as level 6, the upper-case name still counts as a heading,
  // and "heading x" gives an ordinary paragraph. "Body" splits in two where Strong adds bold.
  EXPECT_EQ(flow_of(b), "paragraph heading=1 space_before=12 space_after=0\n"
                        "  run \"Title\" font=\"Liberation Serif\" size=20 bold\n"
                        "paragraph heading=3 space_before=0 space_after=0\n"
                        "  run \"H3\" font=\"Liberation Serif\" size=12\n"
                        "paragraph heading=6 space_before=0 space_after=0\n"
                        "  run \"H9\" font=\"Liberation Serif\" size=12\n"
                        "paragraph space_before=0 space_after=0\n"
                        "  run \"Hx\" font=\"Liberation Serif\" size=12\n"
                        "paragraph space_before=0 space_after=0\n"
                        "  run \"Bo\" font=\"Arial\" size=12\n"
                        "  run \"dy\" font=\"Arial\" size=12 bold\n"
                        "paragraph space_before=0 space_after=0\n"
                        "  run \"\" font=\"Liberation Serif\" size=12\n");
}

TEST(Word97Story, FieldsAndSpecialCharacters) {
  struct Case {
    const char* name;
    std::string text;
    std::string flow;
  };
  // Literals are split after an escape when the next character is a hex digit, because \x takes as
  // many hex digits as follow: "\x14" and "12" written together would be one escape. 0x13 begins a
  // field, 0x14 separates its instruction from its stored result and 0x15 ends it. PAGE and
  // NUMPAGES become the placeholders U+E000 and U+E001, replacing the stored result.
  const Case cases[] = {
      {"page field",
       "Page \x13 PAGE \x14"
       "12\x15.\r",
       "paragraph\n  run \"Page \\u{e000}.\"\n"},
      {"numpages in lower case with a switch",
       "of \x13  numpages \\* MERGEFORMAT\x14"
       "3\x15\r",
       "paragraph\n  run \"of \\u{e001}\"\n"},
      {"a field without separator shows nothing",
       "a\x13 AUTHOR \x15"
       "b\r",
       "paragraph\n  run \"ab\"\n"},
      {"an unknown field shows its result", "\x13 AUTHOR \x14Me\x15\r",
       "paragraph\n  run \"Me\"\n"},
      {"nested fields",
       "\x13 IF \x13 PAGE \x14"
       "1\x15 = 1 \x14yes\x15\r",
       "paragraph\n  run \"yes\"\n"},
      {"special characters",
       "a\xA0"
       "b\x1E"
       "c\x1F"
       "d\ne\tf\x0Bg\x02\r",
       "paragraph\n  run \"a b-cde\\tf\\ng\"\n"},
      {"a page break splits the paragraph", "one\x0Ctwo\r",
       "paragraph\n  run \"one\"\npage_break\nparagraph\n  run \"two\"\n"},
      {"an empty paragraph keeps its mark", "\r", "paragraph\n  run \"\"\n"},
      {"a story without a mark", "tail", "paragraph\n  run \"tail\"\n"},
      {"a story ending in an empty run", "x\r", "paragraph\n  run \"x\"\n"},
  };
  // A new builder for each case keeps text from carrying over. These documents have no fonts,
  // styles or runs, so the expected dumps show bare text without attributes.
  for (const Case& c : cases) {
    DocBuilder b;
    b.text8(c.text);
    EXPECT_EQ(flow_of(b), c.flow) << c.name;
  }
}

TEST(Word97Story, PageFieldTakesTheFormatOfItsFirstResultCharacter) {
  DocBuilder b;
  const std::string text = "\x13PAGE\x14"
                           "12\x15\r";
  b.text8(text);
  // The field starts at 0 and its separator is at 5, so the result "12" lies at 6 and 7. Giving
  // the two digits different formats shows which one is used: italic from the "1", with no trace
  // of the bold from the "2".
  b.char_runs({{b.fc_of(0), b.fc_of(6), {}},
               {b.fc_of(6), b.fc_of(7), sprm8(0x0836, 1)},
               {b.fc_of(7), b.fc_of(9), sprm8(0x0835, 1)}});
  EXPECT_EQ(flow_of(b), "paragraph\n  run \"\\u{e000}\" italic\n");
}

TEST(Word97Story, TableOfContentsEntriesLoseColourAndUnderline) {
  DocBuilder b;
  const std::string text = "\x13 TOC \\o \x14"
                           "Entry\x15\r";
  b.text8(text);
  // Colour, underline and bold cover the field's code and result alike. Only bold survives in the
  // dump, so the removal is limited to the first two and does not reset the whole format.
  const ByteVector look = cat({sprm8(0x2A42, 2), sprm8(0x2A3E, 1), sprm8(0x0835, 1)});
  b.char_runs({{b.fc_of(0), b.fc_of(static_cast<std::uint32_t>(text.size())), look}});
  EXPECT_EQ(flow_of(b), "paragraph\n  run \"Entry\" bold\n");
}

// White text is seen only on the highlight, shading or relief that the page does not show: with
// one of them the white is dropped.
TEST(Word97Story, WhiteOnWhatThePageLeavesOut) {
  DocBuilder b;
  b.text8("abcdefg\r");
  // The colour operand is an index, and 8 comes out as #ffffff. Run "f" gives the same white as
  // direct RGB bytes instead, so both ways of setting it are covered.
  const ByteVector white = sprm8(0x2A42, 8);
  // The leading 10 counts the bytes after it: four for the fore colour, four for the back colour
  // and two for the pattern. Colour bytes run red, green, blue.
  const ByteVector shd = {10, 0, 0, 0, 0xFF, 0x33, 0x22, 0x11, 0, 0, 0}; // back #332211, clear
  // One run per letter, each with a single reason to keep or drop the white. "c" has its relief
  // before the white and "d" after it, so the outcome must not depend on the order of the sprms.
  b.char_runs(
      {{b.fc_of(0), b.fc_of(1), white},
       {b.fc_of(1), b.fc_of(2), cat({white, sprm8(0x2A0C, 7)})},       // highlighted
       {b.fc_of(2), b.fc_of(3), cat({sprm8(0x0858, 1), white})},       // embossed
       {b.fc_of(3), b.fc_of(4), cat({white, sprm8(0x0854, 1)})},       // engraved
       {b.fc_of(4), b.fc_of(5), cat({white, sprm16(0x4866, 0x0402)})}, // shaded blue
       {b.fc_of(5), b.fc_of(6), cat({sprm(0x6870, {0xFF, 0xFF, 0xFF, 0}), sprm(0xCA71, shd)})},
       {b.fc_of(6), b.fc_of(7), cat({white, sprm8(0x2A0C, 0)})}}); // no highlight
  // Once the white is gone, "b" to "f" have equal formats and join into one run. "g" stays white
  // because highlight 0 means none, which leaves it in the same position as "a".
  EXPECT_EQ(flow_of(b), "paragraph\n  run \"a\" color=#ffffff\n  run \"bcdef\"\n"
                        "  run \"g\" color=#ffffff\n");
}

TEST(Word97Story, ParagraphProperties) {
  DocBuilder b;
  const std::string text = "Indented\rRight\r";
  b.text8(text);
  // Indents are signed twips: 720 is 36 points, and 0xFEE0 is -288, or -14.4 points. Line spacing
  // of 480 with the multiple flag is 480 / 240 = 2 lines. The border's width of 4 is in eighths of
  // a point, hence 0.5. The second paragraph adds one tab stop at 0x1C20, or 7200 twips, whose
  // last byte makes it right-aligned with a dot leader.
  b.para_runs({{b.fc_of(0), b.fc_of(9),
                cat({sprm16(0x845E, 720), sprm16(0x8460, 0xFEE0), sprm16(0x845D, 360),
                     sprm8(0x2461, 3), sprm(0x6412, cat({le16(480), le16(1)})),
                     sprm(0x6424, {4, 1, 6, 2}), sprm16(0x442D, 0x0407)})},
               {b.fc_of(9), b.fc_of(15),
                cat({sprm8(0x2461, 2), sprm(0xC60D, {5, 0, 1, 0x20, 0x1C, 0x0A})})}});
  EXPECT_EQ(flow_of(b), "paragraph align=justify margin_left=36 margin_right=18 text_indent=-14.4 "
                        "line_height=2 border_top=0.5/#ff0000/2 background=#ffff00\n"
                        "  run \"Indented\"\n"
                        "paragraph align=right tab_layout dot_leader\n"
                        "  run \"Right\"\n");
}

TEST(Word97Story, ListParagraphs) {
  // Without list tables a listed paragraph is a bullet; with them a number becomes a label. A
  // bullet's hanging first line is where its bullet hangs, so it keeps only its left margin.
  DocBuilder b;
  const std::string text = "Bullet\rNested\rPlain\r";
  b.text8(text);
  // The cast stores -340 as its 16-bit two's complement. In points the indents are 34 on the left
  // and -17 for the first line.
  const ByteVector hanging = cat(
      {sprm16(0x460B, 1), sprm16(0x840F, 680), sprm16(0x8411, static_cast<std::uint16_t>(-340))});
  // Both listed paragraphs refer to list 1. The level of 12 is above the highest and comes out as
  // 8.
  b.para_runs({{b.fc_of(0), b.fc_of(7), hanging},
               {b.fc_of(7), b.fc_of(14), cat({sprm16(0x460B, 1), sprm8(0x260A, 12)})},
               {b.fc_of(14), b.fc_of(20), {}}});
  EXPECT_EQ(flow_of(b), "paragraph list=bulleted margin_left=34\n  run \"Bullet\"\n"
                        "paragraph list=bulleted list_level=8\n  run \"Nested\"\n"
                        "paragraph\n  run \"Plain\"\n");

  // A numbered list: level 0 "n." from 1.
  ByteVector lst = cat({le16(1), le32(5), ByteVector(22, 0), ByteVector{1, 0}});
  // The level starts at 1 with number format 0, decimal. Its text is two characters long: the 0
  // unit marks where the number of level 0 goes, and the full stop follows it. The list record's
  // flag byte of 1 makes it a simple list, so one level record is enough.
  ByteVector lvl = cat({le32(1), ByteVector{0}, ByteVector(19, 0), ByteVector{0, 0, 0, 0}});
  testing::add_bytes(lvl, cat({le16(2), le16(0), le16('.')}));
  // The override names the list by its id, 5, which must equal the id in the list record.
  // Paragraphs refer to the override by its position counted from 1, not by this id.
  ByteVector lfo = cat({le32(1), le32(5), ByteVector(12, 0)});
  // The copy has the same text and paragraph runs, so the added list tables are the only
  // difference between the two dumps.
  DocBuilder n = b;
  const std::uint32_t fc_lst = n.table_size();
  n.pair(73, cat({lst, lvl}));
  n.pair(74, lfo);
  // Checks the layout the tables rely on: the level data directly follows the list record, and the
  // override table comes straight after with no padding between.
  EXPECT_EQ(fc_lst + lst.size() + lvl.size(), n.table_size() - lfo.size());
  // With a number the label is text of its own, so the hanging indent of -17 stays, unlike for the
  // bullet. "Nested" continues with 2 although its level is 12, because the list has a single
  // level.
  EXPECT_EQ(flow_of(n), "paragraph margin_left=34 text_indent=-17\n  run \"1.\u00A0\u00A0\"\n"
                        "  run \"Bullet\"\n"
                        "paragraph\n  run \"2.\u00A0\u00A0\"\n  run \"Nested\"\n"
                        "paragraph\n  run \"Plain\"\n");
}

TEST(Word97Story, PicturesAndCells) {
  DocBuilder b;
  // A picture character with a picture location shows its placeholder; one with sprmCFData
  // does not. The two cell marks and the row-end mark make a one-row table.
  const std::string text = "a\x01"
                           "b\x01\r"
                           "c1\x07"
                           "c2\x07\x07";
  b.text8(text);
  // The two 0x01 characters are at 1 and 3. Both have a picture location, so the data flag on the
  // second is what decides that it shows nothing.
  b.char_runs({{b.fc_of(0), b.fc_of(1), {}},
               {b.fc_of(1), b.fc_of(2), sprm(0x6A03, le32(0))},
               {b.fc_of(2), b.fc_of(3), {}},
               {b.fc_of(3), b.fc_of(4), cat({sprm(0x6A03, le32(0)), sprm8(0x0806, 1)})},
               {b.fc_of(4), b.fc_of(static_cast<std::uint32_t>(text.size())), {}}});
  // The row-end mark at 11 is the same character as the cell marks at 7 and 10. Only its paragraph
  // property 0x2417 sets it apart, so it needs a run of its own.
  b.para_runs({{b.fc_of(0), b.fc_of(5), {}},
               {b.fc_of(5), b.fc_of(11), sprm8(0x2416, 1)},
               {b.fc_of(11), b.fc_of(12), cat({sprm8(0x2416, 1), sprm8(0x2417, 1)})}});
  EXPECT_EQ(flow_of(b), "paragraph\n  run \"a\"\n  run \"[picture]\" italic\n  run \"b\"\n"
                        "table\n  row\n    cell\n      paragraph\n        run \"c1\"\n"
                        "    cell\n      paragraph\n        run \"c2\"\n");
}

// sprmTDefTable for the boundaries (twips); the first cell has a visible top border.
ByteVector table_definition(std::vector<std::int16_t> bounds) {
  // There is one boundary more than there are cells, so bounds must not be empty: the subtraction
  // would wrap. The count is stored in one byte.
  const auto cells = static_cast<std::uint8_t>(bounds.size() - 1);
  ByteVector operand{cells};
  for (std::int16_t bound : bounds)
    operand = cat({operand, le16(static_cast<std::uint16_t>(bound))});
  // Each cell adds a 20-byte record with its top border at offset 4. Width 8 makes the first
  // cell's border visible; the others keep type 1 but have width 0, which does not count as
  // visible.
  for (std::uint8_t i = 0; i < cells; ++i)
    operand =
        cat({operand, ByteVector(4, 0),
             ByteVector{i == 0 ? std::uint8_t{8} : std::uint8_t{0}, 1, 0, 0}, ByteVector(12, 0)});
  // The stored size is one more than the bytes that follow it. Two cells give 1 + 3 * 2 + 2 * 20 =
  // 47 bytes, and 48 is written.
  return sprm(0xD608, cat({le16(static_cast<std::uint16_t>(operand.size() + 1)), operand}));
}

TEST(Word97Story, TableRowsFromCellAndRowMarks) {
  DocBuilder b;
  // Row 1: cells a and b. Row 2: a cell of two paragraphs closed by an empty cell mark, and an
  // empty cell. Then a paragraph outside the table.
  const std::string text = "a\x07"
                           "b\x07\x07"
                           "p1\rp2\r\x07\x07\x07"
                           "after\r";
  b.text8(text);
  // Cell marks and row ends are both 0x07, so these two property lists are what tells them apart.
  // A row end is also in the table and needs both flags.
  const ByteVector in_table = sprm8(0x2416, 1);
  const ByteVector row_end = cat({in_table, sprm8(0x2417, 1)});
  // Three shadings for two cells: red, none, red.
  const ByteVector three_shadings =
      sprm(0xD609, cat({ByteVector{6}, le16(0x0406), le16(0), le16(0x0406)}));
  const ByteVector one_shading = sprm(0xD609, cat({ByteVector{2}, le16(0x0406)}));
  // The row ends are at 4 and 13, each in a one-character run that also holds the row's definition
  // and shading. The second row's boundaries differ from the first's on purpose.
  b.para_runs(
      {{b.fc_of(0), b.fc_of(4), in_table},
       {b.fc_of(4), b.fc_of(5), cat({row_end, table_definition({0, 1440, 4320}), three_shadings})},
       {b.fc_of(5), b.fc_of(13), in_table},
       {b.fc_of(13), b.fc_of(14), cat({row_end, table_definition({0, 720, 1440}), one_shading})},
       {b.fc_of(14), b.fc_of(static_cast<std::uint32_t>(text.size())), {}}});
  // Column widths come from the first row, 1440 / 20 = 72 and 2880 / 20 = 144, and not from the
  // second. The third shading has no cell and is ignored, and a cell without a shading stays
  // plain. The empty mark after "p2" adds no paragraph, while a cell holding nothing else gets one
  // empty paragraph.
  EXPECT_EQ(flow_of(b), "table borders col_widths=72,144\n"
                        "  row\n"
                        "    cell background=#ff0000\n      paragraph\n        run \"a\"\n"
                        "    cell\n      paragraph\n        run \"b\"\n"
                        "  row\n"
                        "    cell background=#ff0000\n      paragraph\n        run \"p1\"\n"
                        "      paragraph\n        run \"p2\"\n"
                        "    cell\n      paragraph\n        run \"\"\n"
                        "paragraph\n  run \"after\"\n");
}

TEST(Word97Story, TextBoxesWithoutShapesStandAtTheEnd) {
  DocBuilder b;
  const std::string main = "Body\r";
  const std::string boxes = "In a box\r  \r";
  b.text8(main + boxes);
  // The main text ends after these 5 characters. Without this length the box text could not be
  // told from the body.
  b.lw(3, static_cast<std::uint32_t>(main.size()));
  // Two text-box stories: one with text, one of white space.
  ByteVector plc = cat({le32(0), le32(9), le32(12)});
  // Three boundaries enclose two stories, so two records of 22 bytes follow. They are all zero and
  // name no shape. The boundaries count from the start of the box text, not of the document.
  plc.resize(plc.size() + 2 * 22, 0);
  b.pair(56, plc);
  auto doc = render_legacy_doc(b.bytes(), {});
  // ASSERT leaves the test here on failure, since reading the content of an empty result below
  // would be undefined.
  ASSERT_TRUE(doc.has_value());
  EXPECT_EQ(dump_blocks(std::get<Flow>(doc->content)),
            "paragraph\n  run \"Body\"\nframe placement=inline dist=0,0,6,6\n  paragraph\n"
            "    run \"In a box\"\n");
}

TEST(Word97Story, ShapeShowsItsTextBoxWhereItIsAnchored) {
  DocBuilder b;
  const std::string main = "A\x08"
                           "B\r";
  b.text8(main + "Box\r");
  b.lw(3, static_cast<std::uint32_t>(main.size()));
  b.pair(56, cat({le32(0), le32(4), ByteVector(22, 0)}));
  // One anchor at CP 1: 1440, 720 to 4320, 2160 twips from the page, no wrapping, text box 1.
  const std::uint16_t flags = (1 << 1) | (1 << 3) | (3 << 5);
  // CP 1 must be the 0x08 character in the main text. The first two values are the positions, then
  // come the shape id, the rectangle, the flags and the text box number. The rectangle is left,
  // top, right, bottom, so the width is (4320 - 1440) / 20 = 144 and the height (2160 - 720) / 20
  // = 72.
  b.pair(40, cat({le32(1), le32(4), le32(0), le32(1440), le32(720), le32(4320), le32(2160),
                  le16(flags), le32(1)}));
  auto doc = render_legacy_doc(b.bytes(), {});
  ASSERT_TRUE(doc.has_value());
  // The text box is shown by its shape, so it is not repeated at the end of the flow.
  EXPECT_EQ(dump_blocks(std::get<Flow>(doc->content)),
            "frame placement=absolute x_from_page y_from_page x=72 y=36 width=144 height=72\n"
            "  paragraph\n    run \"Box\"\nparagraph\n  run \"A\"\n  run \"B\"\n");
}

// Word writes cTxbx 0 in a text box's anchor: the story is the one whose FTXBXS names the
// anchor's shape (its lid, 14 bytes into the record).
TEST(Word97Story, AnchorWithoutNumberFindsItsTextBoxByShape) {
  DocBuilder b;
  const std::string main = "A\x08"
                           "B\r";
  b.text8(main + "First\rSecond\r");
  b.lw(3, static_cast<std::uint32_t>(main.size()));
  // The fields before lid take 4 + 4 + 2 + 4 = 14 bytes, and the whole record takes 22. Changing
  // any of their sizes would move the id away from where it is looked up.
  const auto record = [](std::int32_t lid) {
    return cat({le32(1), le32(0), le16(0), le32(0xFFFFFFFF), le32(static_cast<std::uint32_t>(lid)),
                le32(0)});
  };
  // The stories cover 0 to 6 and 6 to 13. The anchor below names shape 1026, the second record, so
  // taking the first story by default would fail the test.
  b.pair(56, cat({le32(0), le32(6), le32(13), record(1025), record(1026)}));
  const std::uint16_t flags = (1 << 1) | (1 << 3) | (3 << 5);
  b.pair(40, cat({le32(1), le32(4), le32(1026), le32(1440), le32(720), le32(4320), le32(2160),
                  le16(flags), le32(0)}));
  auto doc = render_legacy_doc(b.bytes(), {});
  ASSERT_TRUE(doc.has_value());
  // The second story is shown at the anchor; the first, which no shape shows, ends the flow.
  EXPECT_EQ(dump_blocks(std::get<Flow>(doc->content)),
            "frame placement=absolute x_from_page y_from_page x=72 y=36 width=144 height=72\n"
            "  paragraph\n    run \"Second\"\nparagraph\n  run \"A\"\n  run \"B\"\n"
            "frame placement=inline dist=0,0,6,6\n  paragraph\n    run \"First\"\n");
}

// Footnote references show their marks, raised, and their notes follow the body under a rule; a
// reference with a custom mark (nAuto 0) shows only the text after it, its note without a number.
TEST(Word97Story, FootnotesFollowTheBody) {
  DocBuilder b;
  const std::string main = "A\x02"
                           "B\x02*\r";
  // The first note has two paragraphs and ends at 33, the second ends at 42, and a closing mark
  // brings the text to 43. These are the boundaries given to pair 3 below.
  const std::string notes = "\x02 First \x13 PAGE \x14"
                            "1\x15 note\rline two\r*Starred\r\r";
  b.text8(main + notes);
  b.lw(3, static_cast<std::uint32_t>(main.size()));
  b.lw(4, static_cast<std::uint32_t>(notes.size()));
  // The references are at 1 and 3 in the main text, followed by its end, 6. The values after that
  // are their nAuto flags: the first is numbered, the second has its own mark, "*".
  b.pair(2, cat({le32(1), le32(3), le32(6), le16(1), le16(0)}));
  b.pair(3, cat({le32(0), le32(33), le32(42), le32(43)}));
  // The two paragraphs of the first note are joined by a space. Its PAGE field shows the stored
  // "1", not the U+E000 placeholder that the body would use.
  EXPECT_EQ(flow_of(b),
            "paragraph\n  run \"A\"\n  run \"1\" valign=super\n  run \"B*\"\n"
            "paragraph\n  run "
            "\"\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\" size=8 "
            "color=#888888\nparagraph\n  run \"1 First 1 note line two\" size=9\n"
            "paragraph\n  run \"*Starred\" size=9\n");
}

TEST(Word97Story, PageBreakBefore) {
  struct Case {
    std::string_view name;
    std::string text;
    std::uint32_t break_from; // the paragraphs from here to the end break before
    std::string_view flow;
  };
  const std::vector<Case> cases = {
      {"a later paragraph", "One\rTwo\r", 4,
       "paragraph\n  run \"One\"\npage_break\nparagraph\n  run \"Two\"\n"},
      {"the first paragraph", "One\r", 0, "paragraph\n  run \"One\"\n"},
      {"right after a table", "a\x07\x07Two\r", 3,
       "table\n  row\n    cell\n      paragraph\n        run \"a\"\npage_break\n"
       "paragraph\n  run \"Two\"\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DocBuilder b;
    b.text8(c.text);
    const auto end = static_cast<std::uint32_t>(c.text.size());
    std::vector<FkpRun> runs;
    // The table case is picked by its name, so this string must match the entry above. Its cell
    // ends at 2 and its row at 3, which is where the break begins.
    if (c.name == "right after a table") {
      runs.push_back({b.fc_of(0), b.fc_of(2), sprm8(0x2416, 1)});
      runs.push_back({b.fc_of(2), b.fc_of(3), cat({sprm8(0x2416, 1), sprm8(0x2417, 1)})});
    } else if (c.break_from > 0) {
      runs.push_back({b.fc_of(0), b.fc_of(c.break_from), {}});
    }
    // In the case starting at 0 this is the only run. The expected flow has no page_break there,
    // as nothing comes before the paragraph.
    runs.push_back({b.fc_of(c.break_from), b.fc_of(end), sprm8(0x2407, 1)});
    b.para_runs(runs);
    EXPECT_EQ(flow_of(b), c.flow);
  }
}

TEST(Word97Story, HeadingNames) {
  struct Case {
    std::string_view name;
    std::optional<std::uint32_t> level;
  };
  // Case, extra spaces and a plus sign are accepted. A number too large for 32 bits, a negative
  // one, or a longer word such as "headings" gives no level. "heading 0" gives level 0, which is
  // different from having none.
  const Case cases[] = {{"heading 1", 1},   {"HEADING 3", 3}, {"Heading  +2 ", 2},
                        {"heading x", {}},  {"heading", {}},  {"heading 99999999999", {}},
                        {"headings 1", {}}, {"heading 0", 0}, {"heading -1", {}}};
  for (const Case& c : cases)
    EXPECT_EQ(heading_level(c.name), c.level) << c.name;
}

} // namespace
} // namespace vemra::render
