// The walker's table handlers: a graphic frame's table properties, style id, grid, rows and
// cells with their spans, merges, margins, anchor, fill and four borders.
#include "render/ooxml_values.h"
#include "render/slides/pptx/pptx_reader.h"

namespace vemra::render {
namespace {

// Gives a span of at least 1: an absent, unreadable or zero value all count as 1, so gridSpan="0"
// covers one column and gridSpan="3" covers three.
std::uint32_t span_attr(const formats::XmlTag& tag, std::string_view name) {
  auto text = formats::xml_attr(tag, name);
  const auto value = text ? parse_u32_owned(std::move(*text)) : std::nullopt;
  return value && *value > 0 ? *value : 1;
}

// The number is the slot in a cell's borders array: left 0, top 1, right 2, bottom 3. A name
// without a slot gives no value, so both handlers also use this as their test for a border
// element.
std::optional<std::uint8_t> border_side(std::string_view local) {
  if (local == "lnL") {
    return 0;
  }
  if (local == "lnT") {
    return 1;
  }
  if (local == "lnR") {
    return 2;
  }
  if (local == "lnB") {
    return 3;
  }
  return std::nullopt;
}

// Checks for the table before going through pptx_edit, so a mere lookup never makes a record
// writable or starts a table; only tblPr does that.
PptxRawTable* open_table(PptxTreeState& state) {
  return state.shape && state.shape->extras->table ? &*pptx_edit(state, state.shape->extras).table
                                                   : nullptr;
}

} // namespace

// Current means the last cell of the last row, which holds because rows and cells are appended in
// document order. The pointer reaches into growing containers, so fetch it again for each element
// instead of keeping it.
PptxRawCell* pptx_current_cell(PptxTreeState& state) {
  PptxRawTable* table = open_table(state);
  if (table == nullptr || table->rows.empty() || table->rows.back().cells.empty()) {
    return nullptr;
  }
  return &table->rows.back().cells.back();
}

// True means the name belongs to tables, not that something was stored: a gridCol outside an open
// table still returns true.
bool pptx_table_open(PptxTreeState& state, std::string_view local, const formats::XmlTag& tag) {
  if (local == "tblPr") {
    if (state.shape) {
      std::optional<PptxRawTable>& open = pptx_edit(state, state.shape->extras).table;
      // A repeated tblPr rewrites the flags below but keeps the grid and rows already gathered.
      if (!open) {
        open.emplace();
      }
      PptxRawTable& table = *open;
      table.first_row = pptx_bool_attr(tag, "firstRow");
      table.last_row = pptx_bool_attr(tag, "lastRow");
      table.first_col = pptx_bool_attr(tag, "firstCol");
      table.last_col = pptx_bool_attr(tag, "lastCol");
      table.band_row = pptx_bool_attr(tag, "bandRow");
      table.band_col = pptx_bool_attr(tag, "bandCol");
    }
    return true;
  }
  if (local == "tableStyleId") {
    state.in_table_style_id = true;
    return true;
  }
  if (local == "gridCol") {
    if (PptxRawTable* table = open_table(state)) {
      // The width is tested first, so a column without a readable one never reaches
      // pptx_keep_record.
      if (const auto width = pptx_emu_points_attr(tag, "w"); width && pptx_keep_record(state)) {
        table->grid.push_back(*width);
      }
    }
    return true;
  }
  if (local == "tr") {
    if (PptxRawTable* table = open_table(state); table && pptx_keep_record(state)) {
      PptxRawRow row;
      row.height = pptx_emu_points_attr(tag, "h").value_or(0);
      table->rows.push_back(std::move(row));
    }
    return true;
  }
  if (local == "tc") {
    PptxRawTable* table = open_table(state);
    // A cell needs a row to live in, so the empty check must come before rows.back() is used.
    if (table && !table->rows.empty() && pptx_keep_record(state)) {
      PptxRawCell cell;
      cell.grid_span = span_attr(tag, "gridSpan");
      cell.row_span = span_attr(tag, "rowSpan");
      cell.h_merge = pptx_bool_attr(tag, "hMerge");
      cell.v_merge = pptx_bool_attr(tag, "vMerge");
      table->rows.back().cells.push_back(std::move(cell));
    }
    return true;
  }
  if (local == "tcPr") {
    state.in_cell_props = true;
    if (PptxRawCell* cell = pptx_current_cell(state)) {
      cell->margin_left = pptx_emu_points_attr(tag, "marL");
      cell->margin_top = pptx_emu_points_attr(tag, "marT");
      cell->margin_right = pptx_emu_points_attr(tag, "marR");
      cell->margin_bottom = pptx_emu_points_attr(tag, "marB");
      const auto anchor = formats::xml_attr(tag, "anchor");
      // An absent anchor is 3, which keeps it apart from an explicit top: "ctr" is 1, "b" is 2 and
      // other values are 0.
      cell->anchor = !anchor ? 3 : *anchor == "ctr" ? 1 : *anchor == "b" ? 2 : 0;
    }
    return true;
  }
  if (const auto side = border_side(local)) {
    if (state.in_cell_props) {
      state.border_side = side;
      if (PptxRawCell* cell = pptx_current_cell(state)) {
        PptxCellBorder& border = cell->borders[*side];
        // The element alone makes a line of 1 point in black; a w attribute replaces just the
        // width. The side stays in state until the closing tag.
        border.state = PptxCellBorder::State::Line;
        border.width = pptx_emu_points_attr(tag, "w").value_or(1.0f);
        border.color = Rgb{0, 0, 0};
      }
    }
    return true;
  }
  return false;
}

// Resets need no check of what the opening did, since clearing an unset flag or side changes
// nothing.
bool pptx_table_close(PptxTreeState& state, std::string_view local) {
  if (local == "tableStyleId") {
    state.in_table_style_id = false;
    return true;
  }
  if (local == "tcPr") {
    state.in_cell_props = false;
    return true;
  }
  if (border_side(local)) {
    state.border_side.reset();
    return true;
  }
  return false;
}

} // namespace vemra::render
