// OpenDocument tables in a text: rows of cells with spans and backgrounds, column widths, and a
// borders flag. Cell content is walked by the text-body walker, so tables nest. Every cell and
// every column width is charged to the block budget and one table holds at most
// kOdfMaxTableCells cells, so repeat counts cannot inflate the model.
#include <charconv>

#include "formats/xml_parts.h"
#include "render/text/odf/odf_reader.h"

namespace vemra::render {

using formats::xml_attr;
using formats::XmlEventKind;
using formats::XmlReader;
using formats::XmlTag;

namespace {

constexpr std::uint32_t kMaxSpan = 1000;
constexpr std::uint64_t kMaxRepeatedCells = 64;
constexpr std::uint64_t kMaxRepeatedColumns = 200;

// A row under construction stays here, outside the table, until its end tag moves it into
// `table.rows`.
struct TableState {
  Table table;
  std::vector<TableCell> row;
  std::uint64_t cells = 0; // cells kept so far, the current row's included
};

// A missing or unparsable count means one. The value comes back uncapped, so each caller applies
// its own limit.
std::uint64_t repeat_count(const XmlTag& tag, std::string_view name) {
  auto value = xml_attr(tag, name);
  return value ? parse_int_owned(std::move(*value)).value_or(1) : 1;
}

// Room for one more cell: the table's cap and the document's budget both allow it.
bool take_cell(TableState& state, OdfReader& reader) {
  // The cap is tested before the budget is charged, so a cell refused here costs the document
  // nothing.
  if (state.cells >= kOdfMaxTableCells) {
    reader.truncated = true;
    return false;
  }
  if (!odf_charge_budget(reader)) {
    return false;
  }
  ++state.cells;
  return true;
}

// A style without a width records 0, which makes odf_table drop all the widths at its end. A
// repeat of 1000 adds 200 entries at most, fewer if the budget runs out first.
void table_column(const XmlTag& tag, OdfReader& reader, TableState& state) {
  const OdfProps props = odf_resolved_props(reader, xml_attr(tag, "style-name"));
  const float width = props.column_width.value_or(0);
  const std::uint64_t count =
      std::min(repeat_count(tag, "number-columns-repeated"), kMaxRepeatedColumns);
  for (std::uint64_t i = 0; i < count; ++i) {
    if (!odf_charge_budget(reader)) {
      return;
    }
    state.table.col_widths.push_back(width);
  }
}

} // namespace

// The result lies between 1 and kMaxSpan: "+3" gives 3 and "5000" gives 1000, while "0", "2x", an
// empty value or a number too large for 32 bits gives 1.
std::uint32_t odf_span_attr(const XmlTag& tag, std::string_view local) {
  const auto value = xml_attr(tag, local);
  if (!value) {
    return 1;
  }
  std::string_view text = *value;
  // std::from_chars accepts no leading plus, so one is removed first; "++3" still fails and gives
  // 1.
  if (!text.empty() && text[0] == '+') {
    text.remove_prefix(1);
  }
  std::uint32_t span = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), span);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || span == 0) {
    return 1;
  }
  return std::min(span, kMaxSpan);
}

void skip_element(XmlReader& xml) {
  xml.skip_subtree();
}

Table odf_table(XmlReader& xml, const XmlTag& /*start*/, OdfReader& reader, const Run& base) {
  const OdfNested nested(reader);
  TableState state;
  for (bool open = true; open;) {
    const formats::XmlEvent& event = xml.next();
    switch (event.kind) {
    case XmlEventKind::Start: {
      const std::string_view local = event.tag.local_name();
      // Row and column wrappers are entered, not skipped: their children arrive as later events of
      // this same loop, so header rows join the other rows in document order.
      if (local == "table-row" || local == "table-rows" || local == "table-row-group" ||
          local == "table-header-rows" || local == "table-columns" ||
          local == "table-header-columns") {
        break;
      }
      if (local == "table-cell") {
        const OdfProps props = odf_resolved_props(reader, xml_attr(event.tag, "style-name"));
        // One bordered cell sets the flag for the whole table, even if that cell is then refused
        // for lack of room.
        if (props.border.value_or(false)) {
          state.table.borders = true;
        }
        TableCell cell;
        cell.background = props.background;
        cell.colspan = odf_span_attr(event.tag, "number-columns-spanned");
        cell.rowspan = odf_span_attr(event.tag, "number-rows-spanned");
        if (!take_cell(state, reader)) {
          // The refused cell's content must still be consumed, or the end tag of a table nested in
          // it would close this one.
          skip_element(xml);
          break;
        }
        odf_body(xml, reader, std::nullopt, base, cell.blocks);
        state.row.push_back(std::move(cell));
      } else if (local == "table-column") {
        table_column(event.tag, reader, state);
        skip_element(xml);
      } else {
        // Covered cells, column groups, titles and shapes leave no cell.
        skip_element(xml);
      }
      break;
    }
    case XmlEventKind::Empty: {
      const std::string_view local = event.tag.local_name();
      if (local == "table-column") {
        table_column(event.tag, reader, state);
      } else if (local == "table-cell") {
        const OdfProps props = odf_resolved_props(reader, xml_attr(event.tag, "style-name"));
        if (props.border.value_or(false)) {
          state.table.borders = true;
        }
        const std::uint64_t count =
            std::min(repeat_count(event.tag, "number-columns-repeated"), kMaxRepeatedCells);
        // Each copy is charged separately and the first refusal ends the run; a repeat of 500
        // yields at most 64 cells.
        for (std::uint64_t i = 0; i < count && take_cell(state, reader); ++i) {
          TableCell cell;
          cell.background = props.background;
          cell.colspan = odf_span_attr(event.tag, "number-columns-spanned");
          cell.rowspan = odf_span_attr(event.tag, "number-rows-spanned");
          state.row.push_back(std::move(cell));
        }
      }
      break;
    }
    case XmlEventKind::End: {
      const std::string_view local = event.tag.local_name();
      // A row that gathered no cells is dropped.
      if (local == "table-row" && !state.row.empty()) {
        state.table.rows.push_back(std::move(state.row));
        // A moved-from vector has no guaranteed content, so it is emptied before the next row.
        state.row.clear();
      } else if (local == "table") {
        open = false;
      }
      break;
    }
    case XmlEventKind::EndOfDocument:
    // Rows already closed are kept; the cells of an unfinished row are lost.
    case XmlEventKind::Error:
      open = false;
      break;
    default:
      break;
    }
  }
  for (float width : state.table.col_widths) {
    // Written as a negation so that NaN fails too. Widths are kept all or none: 72, 0, 72 leaves
    // an empty list. The loop must stop after clear(), which invalidates its iterators.
    if (!(width > 0)) {
      state.table.col_widths.clear();
      break;
    }
  }
  // Returning a member of a local would copy it without the explicit move.
  return std::move(state.table);
}

} // namespace vemra::render
