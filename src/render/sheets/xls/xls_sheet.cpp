// One .xls worksheet into a Sheet: each cell record's value formatted by its XF's style, stored
// through the workbook's budget; column widths, merged ranges and the sheet's true extent.
#include "render/sheets/xls/xls_sheet.h"

#include <algorithm>
#include <string_view>

#include "render/sheets/format/number_format.h"

namespace vemra::render {

namespace {

using formats::XlsCell;
using formats::XlsValueKind;

// Shown for a shared-string index the table does not reach.
constexpr std::string_view kMissingSharedString = "\u2026";
// The code of a number whose XF index is out of range: it shows in General.
const std::string kNoCode;

// A COLINFO width is in 1/256 of a character; this turns it into points as Excel's default
// font (a character 5.25 points wide, 3.75 points of padding) lays it out.
constexpr float kCharWidthPt = 5.25f;
constexpr float kColumnPaddingPt = 3.75f;

std::string_view error_text(std::uint8_t code) {
  switch (code) {
  case 0x00:
    return "#NULL!";
  case 0x07:
    return "#DIV/0!";
  case 0x0F:
    return "#VALUE!";
  case 0x17:
    return "#REF!";
  case 0x1D:
    return "#NAME?";
  case 0x24:
    return "#NUM!";
  case 0x2A:
    return "#N/A";
  default:
    return "#ERROR!";
  }
}

Align value_align(XlsValueKind kind) {
  switch (kind) {
  case XlsValueKind::Number:
    return Align::Right;
  case XlsValueKind::Bool:
  case XlsValueKind::Error:
    return Align::Center;
  default:
    return Align::Left;
  }
}

class XlsSheetReader : public formats::XlsSheetVisitor {
public:
  XlsSheetReader(XlsBookState& state, XlsSheetResult& out) : state_(state), out_(out) {}

  bool cell(const XlsCell& cell) override {
    rows_seen_ = std::max<std::uint64_t>(rows_seen_, std::uint64_t{cell.row} + 1);
    cols_seen_ = std::max<std::uint64_t>(cols_seen_, std::uint64_t{cell.col} + 1);
    // Every cell of a record is counted even after a refusal; the walk ends at the record's end.
    if (cell.col >= kMaxSheetColumns || out_.budget_hit)
      return true;
    const CellStyle* style = cell.xf < state_.styles.size() ? &state_.styles[cell.xf] : nullptr;
    SheetCell shown;
    shown.text = cell_text(cell, style);
    if (style) {
      shown.color = style->font_color;
      shown.fill = style->fill;
      shown.bold = style->bold;
      shown.italic = style->italic;
    }
    const std::uint8_t align = style ? style->align : 4;
    shown.align = align < 4 ? static_cast<Align>(align) : value_align(cell.kind);
    shown.numeric = cell.kind == XlsValueKind::Number;
    if (!set_cell(out_.sheet, cell.row, cell.col, std::move(shown), state_.budget))
      out_.budget_hit = true;
    return true;
  }

  bool record_end() override { return !out_.budget_hit; }

  bool dimensions(std::uint64_t rows, std::uint64_t cols) override {
    dims_rows_ = rows;
    dims_cols_ = cols;
    has_dims_ = true;
    return true;
  }

  bool column_info(std::uint16_t first, std::uint16_t last, std::uint16_t width) override {
    set_col_width(out_.sheet.col_widths, first, last,
                  static_cast<float>(width) / 256.0f * kCharWidthPt + kColumnPaddingPt);
    return true;
  }

  bool merged(std::uint16_t first_row, std::uint16_t last_row, std::uint16_t first_col,
              std::uint16_t last_col) override {
    // A range that starts past the kept columns never shows; the rest are bounded per workbook
    // (a MERGEDCELLS record holds thousands, and any number of them may follow).
    if (first_col >= kMaxSheetColumns || state_.merges_left == 0)
      return true;
    --state_.merges_left;
    out_.sheet.merges.push_back(Merge{first_row, first_col, std::uint64_t{last_row} - first_row + 1,
                                      std::uint64_t{last_col} - first_col + 1});
    return true;
  }

  void finish() {
    Sheet& sheet = out_.sheet;
    const std::uint64_t stored = sheet.rows.size();
    sheet.total_rows = std::max(stored, has_dims_ ? dims_rows_ : rows_seen_);
    sheet.total_cols = has_dims_ ? std::max(dims_cols_, cols_seen_) : cols_seen_;
    clip_merges(sheet);
  }

private:
  std::string cell_text(const XlsCell& cell, const CellStyle* style) const {
    switch (cell.kind) {
    case XlsValueKind::Number:
      return format_number(cell.number, state_.formats.of(style ? *style->num_format : kNoCode),
                           state_.book->date1904);
    case XlsValueKind::Text:
      return cell.text;
    case XlsValueKind::SharedString: {
      const auto& strings = state_.book->shared_strings;
      if (cell.sst_index_missing || cell.sst_index >= strings.size())
        return std::string(kMissingSharedString);
      // Only what a cell can show is copied: one long string may be named by every cell.
      const std::string& text = strings[cell.sst_index];
      return text.substr(0, capped_text_length(text));
    }
    case XlsValueKind::Bool:
      return cell.boolean ? "TRUE" : "FALSE";
    case XlsValueKind::Error:
      return std::string(error_text(cell.error));
    case XlsValueKind::Blank:
      break;
    }
    return {};
  }

  XlsBookState& state_;
  XlsSheetResult& out_;
  std::uint64_t rows_seen_ = 0;
  std::uint64_t cols_seen_ = 0;
  bool has_dims_ = false;
  std::uint64_t dims_rows_ = 0;
  std::uint64_t dims_cols_ = 0;
};

} // namespace

std::vector<CellStyle> xls_styles(const formats::XlsWorkbook& book) {
  XlsStyleTables tables;
  for (const auto& [id, code] : book.formats)
    tables.formats.emplace(id, make_format_code(code));
  tables.fonts.reserve(book.fonts.size());
  for (const formats::XlsFont& font : book.fonts) {
    tables.fonts.push_back(XlsFontEntry{font.color_index, static_cast<std::uint8_t>(font.bold),
                                        static_cast<std::uint8_t>(font.italic)});
  }
  for (const auto& rgb : book.palette)
    tables.palette.push_back(Rgb{rgb[0], rgb[1], rgb[2]});
  std::vector<CellStyle> styles;
  const std::size_t count = std::min(book.xfs.size(), kMaxStyleEntries);
  styles.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const formats::XlsXf& xf = book.xfs[i];
    styles.push_back(xls_cell_style(XlsCellFormat{xf.font, xf.format, xf.fill_color, xf.align,
                                                  xf.solid ? std::uint8_t{1} : std::uint8_t{0}},
                                    tables));
  }
  return styles;
}

XlsSheetResult read_xls_sheet(formats::Bytes stream, std::uint64_t position, std::string name,
                              XlsBookState& state) {
  XlsSheetResult out;
  out.sheet.name = std::move(name);
  XlsSheetReader reader(state, out);
  // A cut sheet keeps what was read before the cut, as a sheet without a BOF at its position
  // keeps whatever the walk finds (often nothing).
  formats::walk_xls_sheet(stream, *state.book, position, reader, state.bytes_left);
  reader.finish();
  return out;
}

} // namespace vemra::render
