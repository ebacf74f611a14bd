// Tables of Word 97-2003 documents. A .doc file stores a table as ordinary paragraphs: each cell
// ends with a cell mark (character 7) and each row with one more mark-7 paragraph whose
// properties (the TAP sprms) carry the row's cell boundaries, shading and borders. This header
// gives the story builder the sprm readers for those row properties and the builder that turns
// the marked paragraphs of one story into Table blocks.
//
// How the story builder uses it, per story (one Word97TableBuilder per call of the builder):
//  - paragraph properties: `apply_table_sprm` on each sprm of a grpprl fills a TableRowProps;
//  - mark 13 with in_table true: `add_to_cell` for the paragraph's anchored frames, the
//    paragraph and its anchored pictures, in this order;
//  - mark 7: when `ends_row(...)`, `end_row(...)` (the paragraph's own runs are not shown and its
//    anchored frames and pictures stay pending for the next paragraph); otherwise `end_cell(...)`
//    with the pending frames, the made paragraph and the pending pictures;
//  - every block the story appends outside a table: `close_table(blocks)` first;
//  - the end of the story: `finish_story(blocks)`.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "formats/byte_reader.h"
#include "formats/word97_sprm.h"
#include "render/model/document.h"

namespace vemra::render {

// TAP sprm opcodes read here.
inline constexpr std::uint16_t kSprmTTableBorders80 = 0xD605;
inline constexpr std::uint16_t kSprmTDefTable = formats::kSprmTDefTable; // a two-byte size
inline constexpr std::uint16_t kSprmTDefTableShd80 = 0xD609;
inline constexpr std::uint16_t kSprmTDefTableShd = 0xD612;
inline constexpr std::uint16_t kSprmTTableBorders = 0xD613;

// The row definition of a row-end paragraph.
struct TableRowProps {
  std::vector<std::int16_t> col_bounds;         // cell boundaries in twips (rgdxaCenter)
  std::vector<std::optional<Rgb>> cell_shading; // one per cell; absent = no background
  bool borders = false;                         // the row defines a visible border
};

// Reads one sprm into `row` when it is one of the five table sprms above; false (and `row`
// unchanged) for any other opcode. `operand` is the whole operand including its size byte (two
// bytes for sprmTDefTable). A later sprm replaces a list an earlier one set; borders only turn on.
bool apply_table_sprm(std::uint16_t opcode, formats::Bytes operand, TableRowProps& row);

// The row properties of a whole grpprl (the table sprms of it, through the shared sprm walk); a
// damaged grpprl keeps what its sprms before the damage gave.
TableRowProps read_table_row_props(formats::Bytes grpprl);

// The colour of an SHD80 value: icoFore when the pattern is solid (1), else icoBack; none for
// ico 0 or above 16.
std::optional<Rgb> shd80_colour(std::uint16_t shd);
// The colour of an SHD structure (cvFore, cvBack, ipat) of n bytes: solid takes cvFore, any other
// pattern (or a structure of 8 or 9 bytes) cvBack; none when that colour is automatic or n < 8.
std::optional<Rgb> shd_colour(formats::Bytes shd);

// Widths in points of the columns between neighbouring boundaries (twips, the difference
// saturated to 16 bits); fewer than two boundaries give none. Zero and negative widths stay.
std::vector<float> column_widths(std::span<const std::int16_t> bounds);

// The table being built in one story: the open cell, the open row and the pending table.
class Word97TableBuilder {
public:
  // A block of the open cell (an in-table paragraph, or its anchored frame or picture).
  void add_to_cell(Block block);

  // True when finished rows wait to become a table.
  bool pending() const { return !table_rows_.empty(); }
  // True when no cell, row or table is open: with the story's blocks empty, the story has
  // produced nothing yet.
  bool empty() const { return cell_blocks_.empty() && row_cells_.empty() && table_rows_.empty(); }

  // Whether a mark-7 paragraph ends a row: its row-end flag is set, or the document has no
  // paragraph runs at all, the paragraph has no text and the row has cells.
  bool ends_row(bool row_end, bool document_has_para_runs, bool has_text) const;

  // The row end: borders turn on with the row's flag, the first row with boundaries fixes the
  // column widths, the open row's cells get the row's shading and become a row. The open cell's
  // blocks are dropped.
  void end_row(bool borders, std::span<const std::int16_t> col_bounds,
               std::span<const std::optional<Rgb>> cell_shading);
  void end_row(const TableRowProps& row) { end_row(row.borders, row.col_bounds, row.cell_shading); }

  // A cell end: the open cell's blocks, then `frames`, then `paragraph` when it has text or the
  // cell has no block yet, then `pictures`, as one cell of the open row.
  void end_cell(std::vector<Block> frames, Paragraph paragraph, bool has_text,
                std::vector<Block> pictures);

  // Appends the pending table to `blocks` (when there are rows) and starts a new one.
  void close_table(std::vector<Block>& blocks);

  // The end of the story: an open row becomes the last row (without shading), the table is
  // closed; blocks left in the open cell are dropped.
  void finish_story(std::vector<Block>& blocks);

private:
  std::vector<Block> cell_blocks_;
  std::vector<TableCell> row_cells_;
  std::vector<std::vector<TableCell>> table_rows_;
  std::vector<float> col_widths_;
  bool table_borders_ = false;
};

} // namespace vemra::render
