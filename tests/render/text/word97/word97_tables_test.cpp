// Word 97 table rows: the TAP sprm readers on operands built byte by byte, and the table builder
// driven with the marks a story walk would feed it, checked on the model dump.
#include <gtest/gtest.h>

#include <string>

#include "render/drawing/metafile_builder.h"
#include "render/model/document.h"
#include "render/text/word97/word97_tables.h"

namespace vemra::render {
namespace {

using test::ByteVector;
using test::Fields;

Paragraph text_paragraph(std::string text) {
  Paragraph p;
  Run run;
  run.text = std::move(text);
  p.runs.push_back(std::move(run));
  return p;
}

// A cell mark ending a paragraph of `text` (empty: a paragraph with one empty run).
void cell(Word97TableBuilder& b, const std::string& text) {
  b.end_cell({}, text_paragraph(text), !text.empty(), {});
}

std::string dump_of(Word97TableBuilder& b) {
  std::vector<Block> blocks;
  b.finish_story(blocks);
  return dump_blocks(blocks);
}

std::string dump_one(Block block) {
  std::vector<Block> blocks;
  blocks.push_back(std::move(block));
  return dump_blocks(blocks);
}

TEST(Word97ColumnWidths, NeighbouringBoundaries) {
  const std::int16_t three[] = {0, 1440, 4320};
  EXPECT_EQ(column_widths(three), (std::vector<float>{72, 144}));
  const std::int16_t one[] = {5};
  EXPECT_TRUE(column_widths(one).empty());
  // Backwards and equal boundaries keep their negative and zero widths.
  const std::int16_t odd[] = {100, 100, 80};
  EXPECT_EQ(column_widths(odd), (std::vector<float>{0, -1}));
  // The difference saturates at 16 bits instead of wrapping.
  const std::int16_t extreme[] = {-32768, 32767, -32768};
  EXPECT_EQ(column_widths(extreme), (std::vector<float>{32767 / 20.0f, -32768 / 20.0f}));
}

TEST(Word97TableBuilder, RowsWidthsAndShading) {
  Word97TableBuilder b;
  cell(b, "a");
  cell(b, "b");
  ASSERT_TRUE(b.ends_row(true, true, false));
  const std::int16_t first[] = {0, 1440, 4320};
  const std::optional<Rgb> shading[] = {Rgb{255, 0, 0}, Rgb{0, 0, 255}, Rgb{0, 255, 0}};
  b.end_row(false, first, shading);
  EXPECT_TRUE(b.pending());
  // A second row with other boundaries and one shading: the widths stay, cell 2 is plain.
  cell(b, "c");
  cell(b, "d");
  const std::int16_t second[] = {0, 500, 600};
  const std::optional<Rgb> one[] = {Rgb{1, 2, 3}};
  b.end_row(true, second, one);
  std::vector<Block> blocks;
  b.close_table(blocks);
  ASSERT_EQ(blocks.size(), 1u);
  const auto* table = std::get_if<Table>(&blocks[0]);
  ASSERT_TRUE(table);
  EXPECT_EQ(table->col_widths, (std::vector<float>{72, 144}));
  EXPECT_TRUE(table->borders);
  ASSERT_EQ(table->rows.size(), 2u);
  ASSERT_EQ(table->rows[0].size(), 2u);
  EXPECT_EQ(table->rows[0][0].background, (Rgb{255, 0, 0}));
  EXPECT_EQ(table->rows[0][1].background, (Rgb{0, 0, 255}));
  EXPECT_EQ(table->rows[1][0].background, (Rgb{1, 2, 3}));
  EXPECT_FALSE(table->rows[1][1].background);
  EXPECT_EQ(flat_text(table->rows[1][1].blocks), "d\n");
  EXPECT_FALSE(b.pending());
  EXPECT_TRUE(b.empty());
}

// The first row's boundaries are kept only when they fit every row: a later row with more cells,
// or a width that is not above 0, leaves the table to automatic layout.
TEST(Word97TableBuilder, WidthsThatDoNotFit) {
  const struct {
    const char* name;
    std::vector<std::int16_t> first;
    std::size_t second_row_cells;
    std::vector<float> widths;
  } cases[] = {
      {"fits", {0, 1440, 4320}, 2, {72, 144}},
      {"fewer cells later", {0, 1440, 4320}, 1, {72, 144}},
      {"more cells later", {0, 1440, 4320}, 3, {}},
      {"zero width", {0, 0, 1440}, 2, {}},
      {"negative width", {0, 1440, 1000}, 2, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Word97TableBuilder b;
    cell(b, "a");
    cell(b, "b");
    b.end_row(false, c.first, {});
    for (std::size_t i = 0; i < c.second_row_cells; ++i)
      cell(b, "c");
    b.end_row(false, {}, {});
    std::vector<Block> blocks;
    b.close_table(blocks);
    ASSERT_EQ(blocks.size(), 1u);
    const auto& table = std::get<Table>(blocks[0]);
    EXPECT_EQ(table.col_widths, c.widths);
    EXPECT_EQ(table.rows.size(), 2u);
  }
}

TEST(Word97TableBuilder, CellContent) {
  Word97TableBuilder b;
  // Two in-table paragraphs and an empty cell mark: no empty paragraph is added.
  b.add_to_cell(text_paragraph("one"));
  b.add_to_cell(text_paragraph("two"));
  cell(b, "");
  // A cell mark with nothing before it: one empty paragraph.
  cell(b, "");
  // Frames before the paragraph, pictures after it.
  Frame frame;
  frame.blocks.emplace_back(text_paragraph("framed"));
  Image picture;
  picture.mime = "image/png";
  std::vector<Block> frames, pictures;
  frames.emplace_back(std::move(frame));
  pictures.emplace_back(std::move(picture));
  b.end_cell(std::move(frames), text_paragraph("x"), true, std::move(pictures));
  b.end_row(false, {}, {});
  std::vector<Block> blocks;
  b.close_table(blocks);
  const auto& row = std::get<Table>(blocks[0]).rows[0];
  ASSERT_EQ(row.size(), 3u);
  EXPECT_EQ(row[0].blocks.size(), 2u);
  EXPECT_EQ(flat_text(row[0].blocks), "one\ntwo\n");
  ASSERT_EQ(row[1].blocks.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<Paragraph>(row[1].blocks[0]));
  ASSERT_EQ(row[2].blocks.size(), 3u);
  EXPECT_TRUE(std::holds_alternative<Frame>(row[2].blocks[0]));
  EXPECT_TRUE(std::holds_alternative<Paragraph>(row[2].blocks[1]));
  EXPECT_TRUE(std::holds_alternative<Image>(row[2].blocks[2]));
  // No boundaries on any row: automatic widths.
  EXPECT_TRUE(std::get<Table>(blocks[0]).col_widths.empty());
}

TEST(Word97TableBuilder, RowEnds) {
  Word97TableBuilder b;
  // Without a row-end flag, a row ends only in a document with no paragraph runs, at an empty
  // paragraph, after cells.
  EXPECT_FALSE(b.ends_row(false, false, false)); // no cells yet
  cell(b, "a");
  EXPECT_TRUE(b.ends_row(false, false, false));
  EXPECT_FALSE(b.ends_row(false, false, true));
  EXPECT_FALSE(b.ends_row(false, true, false));
  // A row end with no cells adds no row, and drops the open cell's blocks.
  Word97TableBuilder empty;
  empty.add_to_cell(text_paragraph("lost"));
  empty.end_row(true, {}, {});
  EXPECT_FALSE(empty.pending());
  EXPECT_TRUE(empty.empty());
}

TEST(Word97TableBuilder, StoryEnd) {
  // Cell marks without a row end still give a table, their cells as its last row.
  Word97TableBuilder b;
  cell(b, "a");
  cell(b, "b");
  b.add_to_cell(text_paragraph("dropped"));
  EXPECT_EQ(dump_of(b), dump_one(Block([] {
              Table t;
              t.rows.emplace_back();
              TableCell a, c;
              a.blocks.emplace_back(text_paragraph("a"));
              c.blocks.emplace_back(text_paragraph("b"));
              t.rows[0].push_back(std::move(a));
              t.rows[0].push_back(std::move(c));
              return t;
            }())));
  // Nothing open: nothing added.
  Word97TableBuilder none;
  EXPECT_EQ(dump_of(none), "");
}

// sprm operands as the grpprl walk hands them over: the size byte(s) first.
TEST(Word97TableSprms, DefTable) {
  // Two boundaries each for two cells, the first cell with a visible bottom border.
  Fields f;
  f.u16(0).u8(2).i16(0).i16(1440).i16(4320);
  f.u16(0).u16(0).u32(0).u32(0).u8(4).u8(1).u16(0).u32(0); // TC80: brcBottom 4/8 pt, single
  f.u16(0).u16(0).u32(0).u32(0).u32(0).u32(0);
  TableRowProps row;
  EXPECT_TRUE(apply_table_sprm(kSprmTDefTable, f.bytes(), row));
  EXPECT_EQ(row.col_bounds, (std::vector<std::int16_t>{0, 1440, 4320}));
  EXPECT_TRUE(row.borders);

  // Borders of width or type 0 or 255 are not visible; boundaries past the operand are cut.
  Fields hidden;
  hidden.u16(0).u8(3).i16(10).i16(20);
  TableRowProps cut;
  apply_table_sprm(kSprmTDefTable, hidden.bytes(), cut);
  EXPECT_EQ(cut.col_bounds, (std::vector<std::int16_t>{10, 20}));
  EXPECT_FALSE(cut.borders);
  Fields invisible;
  invisible.u16(0).u8(1).i16(0).i16(10);
  invisible.u16(0).u16(0).u8(0xFF).u8(1).u16(0).u8(4).u8(0).u16(0).u8(4).u8(0xFF).u16(0).u32(0);
  TableRowProps none;
  apply_table_sprm(kSprmTDefTable, invisible.bytes(), none);
  EXPECT_FALSE(none.borders);
}

TEST(Word97TableSprms, BordersAndShading) {
  const struct {
    const char* name;
    std::uint16_t opcode;
    ByteVector operand;
    bool borders;
  } borders[] = {
      {"BRC80 visible", kSprmTTableBorders80, {8, 0, 0, 0, 0, 4, 1, 0, 0}, true},
      {"BRC80 none", kSprmTTableBorders80, {8, 4, 0, 0, 0, 0xFF, 1, 0, 0}, false},
      {"BRC visible", kSprmTTableBorders, {8, 0, 0, 0, 0, 6, 1, 0, 0}, true},
      {"BRC type 0", kSprmTTableBorders, {8, 0, 0, 0, 0, 6, 0, 0, 0}, false},
      {"BRC cut short", kSprmTTableBorders, {5, 0, 0, 0, 0, 6}, false},
  };
  for (const auto& c : borders) {
    TableRowProps row;
    EXPECT_TRUE(apply_table_sprm(c.opcode, c.operand, row)) << c.name;
    EXPECT_EQ(row.borders, c.borders) << c.name;
  }

  // SHD80: solid takes icoFore, else icoBack; 0 and above 16 are no colour.
  TableRowProps row;
  apply_table_sprm(kSprmTDefTableShd80, ByteVector{6, 0x06, 0x04, 0xC0, 0x00, 0x00, 0x04}, row);
  ASSERT_EQ(row.cell_shading.size(), 3u);
  EXPECT_EQ(row.cell_shading[0], (Rgb{255, 0, 0}));
  EXPECT_EQ(row.cell_shading[1], (Rgb{255, 0, 0}));
  EXPECT_FALSE(row.cell_shading[2]);
  // SHD: one colour per whole 10 bytes; automatic colours are none.
  Fields shd;
  shd.u8(25).u8(1).u8(2).u8(3).u8(0).u8(9).u8(9).u8(9).u8(0).u16(1);
  shd.u8(1).u8(2).u8(3).u8(0).u8(4).u8(5).u8(6).u8(0).u16(0);
  shd.u8(0).u8(0).u8(0).u8(0).u8(4).u8(5).u8(6).u8(0xFF).u16(0).u8(0).u8(0).u8(0).u8(0).u8(0);
  apply_table_sprm(kSprmTDefTableShd, shd.bytes(), row);
  ASSERT_EQ(row.cell_shading.size(), 3u);
  EXPECT_EQ(row.cell_shading[0], (Rgb{1, 2, 3}));
  EXPECT_EQ(row.cell_shading[1], (Rgb{4, 5, 6}));
  EXPECT_FALSE(row.cell_shading[2]);
  // Through the grpprl walk: the table sprms among others, a later list replacing an earlier.
  Fields grpprl;
  grpprl.u16(0x2416).u8(1);                          // sprmPFInTable, not a table sprm
  grpprl.u16(kSprmTDefTableShd80).u8(2).u16(0x0406); // red
  grpprl.u16(kSprmTDefTable).u16(6).u8(1).i16(0).i16(720);
  grpprl.u16(kSprmTDefTableShd80).u8(4).u16(0x0402).u16(0); // blue, none
  grpprl.u16(kSprmTTableBorders80).u8(4).u8(2).u8(1).u16(0);
  const TableRowProps walked = read_table_row_props(grpprl.bytes());
  EXPECT_EQ(walked.col_bounds, (std::vector<std::int16_t>{0, 720}));
  EXPECT_EQ(walked.cell_shading, (std::vector<std::optional<Rgb>>{Rgb{0, 0, 255}, std::nullopt}));
  EXPECT_TRUE(walked.borders);
  // Other sprms are not table sprms.
  EXPECT_FALSE(apply_table_sprm(0x2416, ByteVector{1}, row));
}

} // namespace
} // namespace vemra::render
