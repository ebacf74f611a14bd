// Word tables: rows of cells with their spans, vertical merges, shading, grid widths and the one
// border flag. Cells are walked by the ordinary walker into block lists of their own, so
// anything that stands in the body can stand in a cell, tables included.
#include <algorithm>

#include "render/ooxml_values.h"
#include "render/text/docx/docx_reader.h"

namespace vemra::render {

using formats::xml_attr;
using formats::XmlTag;

namespace {

// Column spans above this are held here, as the page writer writes them.
constexpr std::uint32_t kMaxCellSpan = 1000;

bool is_border_side(std::string_view local) {
  return local == "top" || local == "left" || local == "bottom" || local == "right" ||
         local == "start" || local == "end" || local == "insideH" || local == "insideV";
}

// The elements of a table's structure; inside a table read flat they are passed over.
bool is_table_structure(std::string_view local) {
  return local == "tr" || local == "tc" || local == "tcPr" || local == "gridCol" ||
         local == "gridSpan" || local == "vMerge" || local == "tblStyle" || local == "tblBorders" ||
         local == "tcBorders";
}

// Closes the cell that docx_table_start opened. The content list comes off the stack before
// anything else, so pushes and pops stay paired even when the cell is then merged away.
void finish_docx_cell(DocxWalker& walker) {
  std::vector<Block> content;
  // The bottom list is the body's own and must stay.
  if (walker.lists.size() > 1) {
    content = std::move(walker.lists.back());
    walker.lists.pop_back();
  }
  if (walker.tables.empty()) {
    return;
  }
  DocxTableState& table = walker.tables.back();
  // The grid column where this cell begins. The position moves on before the merge is looked at,
  // so continuation cells use up their columns too: spans of 2 and 1 begin at columns 0 and 2.
  const std::uint64_t c = table.column;
  table.column += table.cell_span;
  switch (table.cell_merge) {
  case DocxTableState::Merge::Continue: {
    // A continuation adds no cell of its own. It makes the cell that began the merge one row
    // taller, so a restart followed by two continuations ends with a rowspan of 3.
    const auto origin = table.merge_origins.find(c);
    if (origin != table.merge_origins.end()) {
      const auto [row, cell] = origin->second;
      if (row < table.rows.size() && cell < table.rows[row].size()) {
        ++table.rows[row][cell].rowspan;
      }
    }
    return;
  }
  case DocxTableState::Merge::Restart:
    // These are the places the row and cell will take once pushed. The cell index can differ from
    // the grid column when earlier cells span several columns or were merged away.
    table.merge_origins[c] = {table.rows.size(), table.row.size()};
    break;
  case DocxTableState::Merge::None:
    // An ordinary cell ends the merge in its column, so a later continuation cannot stretch a cell
    // from above it.
    table.merge_origins.erase(c);
    break;
  }
  TableCell cell;
  cell.blocks = std::move(content);
  cell.background = table.cell_shading;
  cell.colspan = table.cell_span;
  cell.rowspan = 1;
  table.row.push_back(std::move(cell));
}

void finish_docx_table(DocxWalker& walker) {
  if (walker.tables.empty()) {
    return;
  }
  DocxTableState state = std::move(walker.tables.back());
  walker.tables.pop_back();
  Table table;
  table.rows = std::move(state.rows);
  table.col_widths = std::move(state.col_widths);
  // A visible cell border decides first. Next comes the table's own tblBorders, even when it hides
  // every side, and the style counts only without one. A bordered style with tblBorders set to
  // none thus gives no borders.
  table.borders = state.cell_borders_visible ? true
                  : state.has_tbl_borders    ? state.tbl_borders_visible
                                             : state.style_borders;
  emit_docx_block(walker, Block(std::move(table)));
}

} // namespace

// Returns true when the element name is handled here, even if it changed nothing, and false to
// leave it to the caller.
bool docx_table_start(DocxWalker& walker, std::string_view local, const XmlTag& tag) {
  DocxTableState* table = walker.tables.empty() ? nullptr : &walker.tables.back();
  if (local == "tbl") {
    // Past the nesting limit a table is read flat. The counter tracks how many such tables are
    // open, so each end tag is matched, and tables inside a flat one are flat too.
    if (walker.flat_tables > 0 || docx_nesting(walker) >= kMaxBlockNesting) {
      ++walker.flat_tables;
    } else {
      walker.tables.emplace_back();
    }
    return true;
  }
  // Skipping these keeps the flat table's rows and cells from altering the enclosing table's
  // state.
  if (walker.flat_tables > 0 && is_table_structure(local)) {
    return true;
  }
  if (local == "tr") {
    if (table != nullptr) {
      table->row.clear();
      table->column = 0;
    }
  } else if (local == "tc") {
    walker.lists.emplace_back();
    // The state is shared by all cells of the table, so the previous cell's span, merge and
    // shading must be cleared.
    if (table != nullptr) {
      table->cell_span = 1;
      table->cell_merge = DocxTableState::Merge::None;
      table->cell_shading.reset();
    }
  } else if (local == "tcPr") {
    walker.in_tcpr = true;
  } else if (local == "shd") {
    // Paragraph shading uses the same element name and must not colour the cell.
    if (!walker.in_ppr && walker.in_tcpr && table != nullptr) {
      const auto fill = xml_attr(tag, "fill");
      table->cell_shading = fill && *fill != "auto" ? hex_color_owned(*fill) : std::nullopt;
    }
  } else if (local == "gridCol") {
    if (table != nullptr) {
      if (auto width = parse_finite_f32(xml_attr(tag, "w"))) {
        table->col_widths.push_back(*width / 20);
      }
    }
  } else if (local == "gridSpan") {
    if (table != nullptr) {
      const auto val = xml_attr(tag, "val");
      const std::uint32_t span = (val ? parse_u32_owned(*val) : std::nullopt).value_or(1);
      // A missing, unreadable or zero span counts as 1, and 5000 is held at 1000.
      table->cell_span = span == 0 ? 1 : std::min(span, kMaxCellSpan);
    }
  } else if (local == "vMerge") {
    if (table != nullptr) {
      // A vMerge without a value means continue.
      table->cell_merge = xml_attr(tag, "val") == "restart" ? DocxTableState::Merge::Restart
                                                            : DocxTableState::Merge::Continue;
    }
  } else if (local == "tblStyle") {
    if (table != nullptr) {
      if (auto val = xml_attr(tag, "val");
          val && docx_table_style_has_borders(*walker.styles, *val)) {
        table->style_borders = true;
      }
    }
  } else if (local == "tblBorders") {
    walker.in_borders = true;
    walker.in_cell_borders = false;
    if (table != nullptr) {
      table->has_tbl_borders = true;
    }
  } else if (local == "tcBorders") {
    walker.in_borders = true;
    walker.in_cell_borders = true;
  } else if (is_border_side(local)) {
    if (walker.in_borders && table != nullptr && border_val_visible(tag)) {
      (walker.in_cell_borders ? table->cell_borders_visible : table->tbl_borders_visible) = true;
    }
  } else {
    return false;
  }
  return true;
}

// Mirrors docx_table_start, with the same return value. Flat tables are counted down first, so an
// inner end tag does not finish the real table around them.
bool docx_table_end(DocxWalker& walker, std::string_view local) {
  if (local == "tbl") {
    if (walker.flat_tables > 0) {
      --walker.flat_tables;
    } else {
      finish_docx_table(walker);
    }
    return true;
  }
  if (walker.flat_tables > 0 && is_table_structure(local)) {
    return true;
  }
  if (local == "tc") {
    finish_docx_cell(walker);
  } else if (local == "tr") {
    if (!walker.tables.empty()) {
      DocxTableState& table = walker.tables.back();
      table.rows.push_back(std::move(table.row));
      // A moved-from vector has unspecified contents, so it is cleared before reuse.
      table.row.clear();
    }
  } else if (local == "tcPr") {
    walker.in_tcpr = false;
  } else if (local == "tblBorders" || local == "tcBorders") {
    walker.in_borders = false;
  } else {
    return false;
  }
  return true;
}

} // namespace vemra::render
