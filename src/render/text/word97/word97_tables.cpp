// Word 97 table rows: the TAP sprm readers and the cell and row steps of the story builder.
#include "render/text/word97/word97_tables.h"

#include <algorithm>

#include "render/text/word97/word97_doc.h"

namespace vemra::render {

namespace {

using formats::ByteReader;
using formats::Bytes;

// SHD80: bits 0-4 icoFore, 5-9 icoBack, 10-15 the pattern; pattern 1 is solid foreground.
constexpr unsigned kShdSolid = 1;
// SHD: cvFore at 0, cvBack at 4 (each r, g, b and a byte that is 0xFF for automatic), ipat at 8.
constexpr std::size_t kShdBytes = 10;
constexpr std::size_t kShdBackOnlyBytes = 8;
constexpr std::uint8_t kAutomaticColour = 0xFF;
// BRC80 (4 bytes) and BRC (8 bytes): where the line width and the line type lie.
constexpr std::size_t kBrc80Bytes = 4;
constexpr std::size_t kBrcBytes = 8;
constexpr std::size_t kBrcWidthAt = 4;
// TC80: tcgrf, wWidth, then the four BRC80s of the cell.
constexpr std::size_t kTc80Bytes = 20;
constexpr std::size_t kTc80BordersAt = 4;
constexpr std::size_t kTc80Borders = 4;
// sprmTDefTable: a two-byte size, itcMac, then rgdxaCenter.
constexpr std::size_t kDefTableCountAt = 2;

// A border of line width w and type t is visible when both are neither 0 nor 255.
bool visible_border(std::uint8_t width, std::uint8_t type) {
  return width != 0 && width != 0xFF && type != 0 && type != 0xFF;
}

// True when one of the whole border records of `size` bytes in `bytes` is visible.
bool any_visible(Bytes bytes, std::size_t size, std::size_t width_at) {
  for (std::size_t at = 0; at + size <= bytes.size(); at += size) {
    if (visible_border(bytes[at + width_at], bytes[at + width_at + 1]))
      return true;
  }
  return false;
}

void read_def_table(Bytes operand, TableRowProps& row) {
  const ByteReader reader(operand);
  const auto count = reader.u8(kDefTableCountAt);
  if (!count)
    return;
  std::vector<std::int16_t> bounds;
  std::uint64_t at = kDefTableCountAt + 1;
  for (unsigned i = 0; i <= *count; ++i, at += 2) {
    const auto bound = reader.i16(at);
    if (!bound)
      break;
    bounds.push_back(*bound);
  }
  // The cell descriptors follow all boundaries the count announces.
  const std::uint64_t cells_at = kDefTableCountAt + 1 + 2 * (std::uint64_t{*count} + 1);
  for (unsigned i = 0; i < *count; ++i) {
    const auto cell = reader.bytes(cells_at + std::uint64_t{i} * kTc80Bytes, kTc80Bytes);
    if (!cell)
      break;
    if (any_visible(cell->subspan(kTc80BordersAt, kTc80Borders * kBrc80Bytes), kBrc80Bytes, 0))
      row.borders = true;
  }
  if (!bounds.empty())
    row.col_bounds = std::move(bounds);
}

// The first row's boundaries fit the table when every width is above 0 and no row has more cells
// than there are widths; otherwise fixed widths would squeeze text into columns one letter wide,
// so the table is left to automatic layout.
bool widths_fit(std::span<const float> widths, std::span<const std::vector<TableCell>> rows) {
  if (std::ranges::any_of(widths, [](float width) { return !(width > 0.0f); }))
    return false;
  return std::ranges::all_of(rows, [&](const auto& row) { return row.size() <= widths.size(); });
}

} // namespace

std::optional<Rgb> shd80_colour(std::uint16_t shd) {
  const unsigned fore = shd & 0x1F;
  const unsigned back = (shd >> 5) & 0x1F;
  const unsigned pattern = shd >> 10;
  return ico_color(pattern == kShdSolid ? fore : back);
}

std::optional<Rgb> shd_colour(Bytes shd) {
  const ByteReader reader(shd);
  std::size_t at = 4; // cvBack
  if (shd.size() >= kShdBytes && reader.u16(8) == kShdSolid)
    at = 0;
  else if (shd.size() < kShdBackOnlyBytes)
    return std::nullopt;
  if (shd[at + 3] == kAutomaticColour)
    return std::nullopt;
  return Rgb{shd[at], shd[at + 1], shd[at + 2]};
}

bool apply_table_sprm(std::uint16_t opcode, Bytes operand, TableRowProps& row) {
  // Every table sprm here has a variable operand: its first byte (two for sprmTDefTable) is the
  // size, already used by the grpprl walk.
  const Bytes rest = operand.empty() ? operand : operand.subspan(1);
  switch (opcode) {
  case kSprmTDefTable:
    read_def_table(operand, row);
    return true;
  case kSprmTTableBorders80:
    if (any_visible(rest, kBrc80Bytes, 0))
      row.borders = true;
    return true;
  case kSprmTTableBorders:
    if (any_visible(rest, kBrcBytes, kBrcWidthAt))
      row.borders = true;
    return true;
  case kSprmTDefTableShd80: {
    std::vector<std::optional<Rgb>> shading;
    const ByteReader reader(rest);
    for (std::uint64_t at = 0; at + 2 <= rest.size(); at += 2)
      shading.push_back(shd80_colour(*reader.u16(at)));
    if (!shading.empty())
      row.cell_shading = std::move(shading);
    return true;
  }
  case kSprmTDefTableShd: {
    std::vector<std::optional<Rgb>> shading;
    for (std::size_t at = 0; at + kShdBytes <= rest.size(); at += kShdBytes)
      shading.push_back(shd_colour(rest.subspan(at, kShdBytes)));
    if (!shading.empty())
      row.cell_shading = std::move(shading);
    return true;
  }
  default:
    return false;
  }
}

TableRowProps read_table_row_props(Bytes grpprl) {
  TableRowProps row;
  formats::for_each_sprm(
      grpprl, [&](const formats::Sprm& sprm) { apply_table_sprm(sprm.opcode, sprm.operand, row); });
  return row;
}

std::vector<float> column_widths(std::span<const std::int16_t> bounds) {
  std::vector<float> widths;
  if (bounds.size() < 2)
    return widths;
  widths.reserve(bounds.size() - 1);
  for (std::size_t i = 1; i < bounds.size(); ++i) {
    // In wider arithmetic, then saturated: two far-apart boundaries must not wrap around.
    const int difference = std::clamp(int{bounds[i]} - int{bounds[i - 1]}, -32768, 32767);
    widths.push_back(static_cast<float>(difference) / 20.0f);
  }
  return widths;
}

void Word97TableBuilder::add_to_cell(Block block) {
  cell_blocks_.push_back(std::move(block));
}

bool Word97TableBuilder::ends_row(bool row_end, bool document_has_para_runs, bool has_text) const {
  return row_end || (!document_has_para_runs && !has_text && !row_cells_.empty());
}

void Word97TableBuilder::end_row(bool borders, std::span<const std::int16_t> col_bounds,
                                 std::span<const std::optional<Rgb>> cell_shading) {
  if (borders)
    table_borders_ = true;
  if (col_widths_.empty())
    col_widths_ = column_widths(col_bounds);
  if (!row_cells_.empty()) {
    const std::size_t shaded = std::min(row_cells_.size(), cell_shading.size());
    for (std::size_t i = 0; i < shaded; ++i)
      row_cells_[i].background = cell_shading[i];
    table_rows_.push_back(std::move(row_cells_));
    row_cells_.clear();
  }
  cell_blocks_.clear();
}

void Word97TableBuilder::end_cell(std::vector<Block> frames, Paragraph paragraph, bool has_text,
                                  std::vector<Block> pictures) {
  TableCell cell;
  cell.blocks = std::move(cell_blocks_);
  cell_blocks_.clear();
  for (auto& frame : frames)
    cell.blocks.push_back(std::move(frame));
  if (has_text || cell.blocks.empty())
    cell.blocks.emplace_back(std::move(paragraph));
  for (auto& picture : pictures)
    cell.blocks.push_back(std::move(picture));
  row_cells_.push_back(std::move(cell));
}

void Word97TableBuilder::close_table(std::vector<Block>& blocks) {
  if (!table_rows_.empty()) {
    Table table;
    if (!widths_fit(col_widths_, table_rows_))
      col_widths_.clear();
    table.rows = std::move(table_rows_);
    table.col_widths = std::move(col_widths_);
    table.borders = table_borders_;
    blocks.emplace_back(std::move(table));
  }
  table_rows_.clear();
  col_widths_.clear();
  table_borders_ = false;
}

void Word97TableBuilder::finish_story(std::vector<Block>& blocks) {
  if (!row_cells_.empty()) {
    table_rows_.push_back(std::move(row_cells_));
    row_cells_.clear();
  }
  close_table(blocks);
  cell_blocks_.clear();
}

} // namespace vemra::render
