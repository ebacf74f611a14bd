// OpenDocument spreadsheet tables into Sheets. Repetition is expanded only where it carries
// content: empty rows and cells are counts until content follows them, so a table repeated down
// to its last row costs nothing, and every row and cell stored (fillers and copies included) is
// paid from the document's budget, as the other spreadsheet readers pay.
#include "render/sheets/ods/odf_calc.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/deadline.h"
#include "base/utf8.h"
#include "formats/xml_parts.h"
#include "render/model/sheet_grid.h"
#include "render/text/odf/odf_reader.h"

namespace vemra::render {

using formats::xml_attr;
using formats::XmlEventKind;
using formats::XmlReader;
using formats::XmlTag;

namespace {

// A cell's text is collected only up to the bytes its character cap can take.
constexpr std::size_t kMaxCellTextBytes = 4 * kMaxCellTextChars;

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

// What one call may still store, across all its tables.
struct OdsBudget {
  SheetBudget sheet;
  std::uint64_t merges_left = 0;

  bool pay(std::uint64_t cells, std::uint64_t bytes) {
    if (cells > sheet.cells || bytes > sheet.text_bytes)
      return false;
    sheet.cells -= cells;
    sheet.text_bytes -= bytes;
    return true;
  }
  void refund(std::uint64_t cells, std::uint64_t bytes) {
    sheet.cells += cells;
    sheet.text_bytes += bytes;
  }
};

struct OdsSpan {
  std::uint64_t col = 0;
  std::uint64_t cols = 1;
  std::uint64_t rows = 1;
};

// The attributes of a cell's start tag, copied before its content is read. One is kept for the
// whole table, so that its strings are allocated once rather than for every cell.
struct OdsCellTag {
  bool covered = false;
  bool numeric = false; // a value type shown right-aligned
  bool has_style = false;
  bool has_value = false;
  std::string style;
  std::string value;
  std::uint64_t repeat = 1;
  std::uint64_t cols = 1;
  std::uint64_t rows = 1;
};

// A count attribute's value: an unsigned decimal with an optional '+'; 1 for anything else.
std::uint64_t count_text(std::string_view text) {
  if (!text.empty() && text[0] == '+')
    text.remove_prefix(1);
  std::uint64_t count = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), count);
  if (text.empty() || text[0] == '-' || text[0] == '+' || ec != std::errc() ||
      end != text.data() + text.size() || count == 0)
    return 1;
  return count;
}

std::uint64_t count_value(const std::optional<std::string>& value) {
  return value ? count_text(*value) : 1;
}

// The normalised value of a raw attribute into `out`, reusing its storage; false when a
// reference in it cannot be decoded. Most values hold nothing to normalise and are copied.
bool normalize_into(std::string_view raw, std::string& out) {
  const bool plain = std::none_of(raw.begin(), raw.end(), [](char c) {
    return c == '&' || c == '\t' || c == '\n' || c == '\r';
  });
  if (plain) {
    out.assign(raw);
    return true;
  }
  std::optional<std::string> value = formats::normalize_attribute_value(raw);
  if (!value)
    return false;
  out = std::move(*value);
  return true;
}

// A count attribute's value, or 1 when it is missing or cannot be normalised.
std::uint64_t count_of(const std::optional<std::string_view>& raw, std::string& scratch) {
  return raw && normalize_into(*raw, scratch) ? count_text(scratch) : 1;
}

// The attributes of a cell in one pass over its tag, each the first of its local name (as
// xml_attr gives it): cells are most of a spreadsheet's tags.
void read_cell_tag(const XmlTag& tag, OdsCellTag& cell, std::string& scratch) {
  cell.covered = tag.local_name() == "covered-table-cell";
  std::optional<std::string_view> raw[8];
  for (const formats::XmlAttribute& a : tag.attributes) {
    if (a.malformed)
      continue;
    const std::string_view local = formats::local_name(a.name);
    int i = -1;
    if (local == "style-name")
      i = 0;
    else if (local == "value-type")
      i = 1;
    else if (local == "value")
      i = 2;
    else if (local == "date-value")
      i = 3;
    else if (local == "time-value")
      i = 4;
    else if (local == "number-columns-repeated")
      i = 5;
    else if (local == "number-columns-spanned")
      i = 6;
    else if (local == "number-rows-spanned")
      i = 7;
    if (i >= 0 && !raw[i])
      raw[i] = a.raw_value;
  }
  cell.has_style = raw[0] && normalize_into(*raw[0], cell.style);
  cell.numeric = false;
  if (raw[1] && normalize_into(*raw[1], scratch)) {
    cell.numeric = scratch == "float" || scratch == "percentage" || scratch == "currency" ||
                   scratch == "date" || scratch == "time";
  }
  // The value, else the date value, else the time value: the first of them that reads.
  cell.has_value = false;
  for (int i = 2; i <= 4 && !cell.has_value; ++i)
    cell.has_value = raw[i] && normalize_into(*raw[i], cell.value);
  cell.repeat = count_of(raw[5], scratch);
  cell.cols = count_of(raw[6], scratch);
  cell.rows = count_of(raw[7], scratch);
}

// What a cell shows of its style.
struct OdsCellLook {
  std::optional<Rgb> color;
  std::optional<Rgb> fill;
  bool bold = false;
  bool italic = false;
  std::optional<Align> align;
};

OdsCellLook cell_look(const OdfProps& props) {
  return OdsCellLook{props.color, props.background, props.bold.value_or(false),
                     props.italic.value_or(false), props.align};
}

// Style names kept resolved: a table's cells use few styles, each resolved once.
constexpr std::size_t kOdsMaxCachedStyles = 4096;

struct StringHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const {
    return std::hash<std::string_view>{}(text);
  }
};

class OdsTable {
public:
  OdsTable(XmlReader& xml, OdfReader& reader, OdsBudget& budget)
      : xml_(xml), reader_(reader), budget_(budget) {}

  Sheet read(const XmlTag& start) {
    sheet_.name = xml_attr(start, "name").value_or(std::string());
    DeadlinePoll deadline(256);
    for (;;) {
      if (deadline.passed())
        break;
      const formats::XmlEvent& event = xml_.next();
      if (event.kind == XmlEventKind::EndOfDocument || event.kind == XmlEventKind::Error)
        break;
      const std::string_view local = event.tag.local_name();
      if (event.kind == XmlEventKind::End) {
        if (local == "table")
          break;
        if (local == "table-row")
          row_end();
        continue;
      }
      if (event.kind != XmlEventKind::Start && event.kind != XmlEventKind::Empty)
        continue;
      const bool start = event.kind == XmlEventKind::Start;
      if (start && is_passed_over(local)) {
        xml_.skip_subtree();
      } else if (local == "table-column") {
        column(event.tag);
      } else if (local == "table-row") {
        row_start(event.tag, start);
      } else if (local == "table-cell" || local == "covered-table-cell") {
        cell(event.tag, start);
      }
      // Anything else (row groups, header rows, column groups) is looked into.
    }
    return finish();
  }

private:
  static bool is_passed_over(std::string_view local) {
    return local == "forms" || local == "shapes" || local == "scenario" ||
           local == "database-ranges" || local == "named-expressions" ||
           local == "content-validations" || local == "conditional-formats";
  }

  void column(const XmlTag& tag) {
    const OdfProps props = odf_resolved_props(reader_, xml_attr(tag, "style-name"));
    const float width = props.column_width.value_or(0.0f);
    const std::uint64_t repeat = odf_count_attr(tag, "number-columns-repeated");
    const std::uint64_t room = kMaxSheetColumns - std::min(widths_.size(), kMaxSheetColumns);
    widths_.insert(widths_.end(), std::min(repeat, room), width);
  }

  void row_start(const XmlTag& tag, bool start) {
    row_repeat_ = odf_count_attr(tag, "number-rows-repeated");
    clear_row();
    if (!start)
      pending_rows_ = saturating_add(pending_rows_, row_repeat_);
  }

  void clear_row() {
    row_.clear();
    spans_.clear();
    pending_cells_ = 0;
    row_cost_cells_ = 0;
    row_cost_bytes_ = 0;
  }

  void cut() { reader_.truncated = true; }

  void cell(const XmlTag& tag, bool start) {
    read_cell_tag(tag, tag_, scratch_);
    text_.clear();
    if (start)
      content_text(text_);
    if (text_.empty() && tag_.has_value)
      text_ = tag_.value;
    cap_cell_text(text_);
    if (tag_.covered || text_.empty()) {
      pending_cells_ = saturating_add(pending_cells_, tag_.repeat);
      return;
    }
    store(tag_, text_);
  }

  void store(const OdsCellTag& cell, const std::string& text) {
    const std::uint64_t col = saturating_add(row_.size(), pending_cells_);
    const std::uint64_t copies = std::min(cell.repeat, kOdsMaxCellCopies);
    cols_seen_ = std::max(cols_seen_, saturating_add(col, copies));
    // The page keeps the first columns only, as the other spreadsheet readers do.
    if (col >= kMaxSheetColumns) {
      // Past the kept columns the cell still takes its place, for the sheet's column total.
      pending_cells_ = saturating_add(pending_cells_, cell.repeat);
      cut();
      return;
    }
    if (budget_.sheet.cells == 0) {
      cut();
      return;
    }
    // The row itself is paid with its first cell, so that cells never take what the row then
    // lacks; blank fillers before a cell are stored cells too.
    const std::uint64_t row_cost = row_.empty() ? 1 : 0;
    if (!budget_.pay(row_cost + pending_cells_, 0)) {
      cut();
      return;
    }
    row_cost_cells_ += row_cost + pending_cells_;
    if (row_.empty())
      row_.reserve(std::min<std::size_t>(last_row_size_, kMaxSheetColumns));
    row_.resize(row_.size() + pending_cells_);
    pending_cells_ = 0;

    const OdsCellLook& look = cell_look_of(cell);
    const std::uint64_t first = row_.size();
    const std::uint64_t room = kMaxSheetColumns - row_.size();
    if (copies > room)
      cut();
    const std::uint64_t bytes = text.size();
    for (std::uint64_t i = 0; i < std::min(copies, room); ++i) {
      if (!budget_.pay(1, bytes)) {
        cut();
        break;
      }
      row_cost_cells_ += 1;
      row_cost_bytes_ += bytes;
      SheetCell& shown = row_.emplace_back();
      shown.color = look.color;
      shown.fill = look.fill;
      shown.bold = look.bold;
      shown.italic = look.italic;
      shown.align = look.align.value_or(cell.numeric ? Align::Right : Align::Left);
      shown.numeric = cell.numeric;
      shown.text = text;
    }
    // A merge starts at a stored cell only: a first copy the budget refused leaves none.
    if ((cell.cols > 1 || cell.rows > 1) && row_.size() > first)
      spans_.push_back(OdsSpan{first, cell.cols, cell.rows});
  }

  // Neighbouring cells mostly share a style: the last one looked up is kept, and every style
  // name is resolved once.
  const OdsCellLook& cell_look_of(const OdsCellTag& cell) {
    if (!cell.has_style)
      return no_style_;
    if (last_look_ && last_style_ == cell.style)
      return *last_look_;
    auto found = looks_.find(std::string_view(cell.style));
    if (found == looks_.end()) {
      OdsCellLook look = cell_look(odf_resolved_props(reader_, cell.style));
      if (looks_.size() >= kOdsMaxCachedStyles) {
        uncached_look_ = look;
        last_look_ = nullptr;
        return uncached_look_;
      }
      found = looks_.emplace(cell.style, look).first;
    }
    last_style_ = cell.style;
    last_look_ = &found->second;
    return found->second;
  }

  // The text of the cell whose start tag was just read, up to its end tag.
  void content_text(std::string& text) {
    std::uint32_t paragraphs = 0;
    std::uint32_t nesting = 0;
    const auto add = [&](std::string_view piece) {
      if (text.size() < kMaxCellTextBytes)
        text.append(piece.substr(0, kMaxCellTextBytes - text.size()));
    };
    for (;;) {
      const formats::XmlEvent& event = xml_.next();
      switch (event.kind) {
      case XmlEventKind::EndOfDocument:
      case XmlEventKind::Error:
        return;
      case XmlEventKind::Start: {
        const std::string_view local = event.tag.local_name();
        if (local == "p" || local == "h") {
          if (!text.empty() && paragraphs == 0)
            add("\n");
          ++paragraphs;
        } else if (local == "frame" || local == "shapes" || local == "annotation") {
          if (!xml_.skip_subtree())
            return;
        } else {
          if (local == "tab" && paragraphs > 0)
            add("\t");
          ++nesting;
        }
        break;
      }
      case XmlEventKind::End: {
        const std::string_view local = event.tag.local_name();
        if (local == "p" || local == "h") {
          if (paragraphs > 0)
            --paragraphs;
        } else if (nesting == 0) {
          return;
        } else {
          --nesting;
        }
        break;
      }
      case XmlEventKind::Empty: {
        if (paragraphs == 0 || text.size() >= kMaxCellTextBytes)
          break;
        const std::string_view local = event.tag.local_name();
        if (local == "s") {
          const std::uint64_t spaces = std::min(odf_count_attr(event.tag, "c"), kOdsMaxSpaces);
          text.append(std::min<std::size_t>(spaces, kMaxCellTextBytes - text.size()), ' ');
        } else if (local == "line-break") {
          add("\n");
        } else if (local == "tab") {
          add("\t");
        }
        break;
      }
      case XmlEventKind::Text:
        if (paragraphs > 0)
          add(event.text);
        break;
      case XmlEventKind::Reference:
        if (paragraphs > 0) {
          if (auto c = formats::resolve_xml_entity(event.text)) {
            std::string one;
            append_utf8(one, *c);
            add(one);
          }
        }
        break;
      case XmlEventKind::CData:
        break;
      }
    }
  }

  void row_end() {
    if (row_.empty()) {
      budget_.refund(row_cost_cells_, row_cost_bytes_); // a row whose cells were all refused
      pending_rows_ = saturating_add(pending_rows_, row_repeat_);
      clear_row();
      return;
    }
    const std::uint64_t stored = sheet_.rows.size();
    // The pending empty rows cost one each, as any stored row does.
    if (saturating_add(stored, pending_rows_) >= kOdsMaxRows || !budget_.pay(pending_rows_, 0)) {
      budget_.refund(row_cost_cells_, row_cost_bytes_);
      cut();
      clear_row();
      return;
    }
    sheet_.rows.resize(stored + pending_rows_);
    const std::uint64_t index = sheet_.rows.size();
    for (const OdsSpan& span : spans_) {
      if (budget_.merges_left == 0)
        break;
      --budget_.merges_left;
      sheet_.merges.push_back(Merge{index, span.col, span.rows, span.cols});
    }
    const std::uint64_t copies = std::min(row_repeat_, kOdsMaxRowCopies);
    const std::uint64_t cells = row_.size();
    last_row_size_ = row_.size();
    sheet_.rows.push_back(std::move(row_));
    for (std::uint64_t i = 1; i < copies; ++i) {
      if (!budget_.pay(1 + cells, row_cost_bytes_)) {
        cut();
        break;
      }
      std::vector<SheetCell> copy = sheet_.rows[index];
      sheet_.rows.push_back(std::move(copy));
    }
    pending_rows_ = 0;
    clear_row();
  }

  Sheet finish() {
    // Cells of a row left open are dropped, and give their budget back.
    budget_.refund(row_cost_cells_, row_cost_bytes_);
    clear_row();
    sheet_.total_rows = sheet_.rows.size();
    std::uint64_t longest = 0;
    for (const auto& row : sheet_.rows)
      longest = std::max<std::uint64_t>(longest, row.size());
    sheet_.total_cols = std::max(longest, cols_seen_);
    if (widths_.size() > sheet_.total_cols)
      widths_.resize(sheet_.total_cols);
    if (std::all_of(widths_.begin(), widths_.end(), [](float w) { return w > 0.0f; }))
      sheet_.col_widths = std::move(widths_);
    return std::move(sheet_);
  }

  XmlReader& xml_;
  OdfReader& reader_;
  OdsBudget& budget_;
  Sheet sheet_;
  std::vector<float> widths_;
  std::vector<SheetCell> row_;
  std::vector<OdsSpan> spans_;
  std::uint64_t row_repeat_ = 1;
  std::uint64_t pending_rows_ = 0;
  std::uint64_t pending_cells_ = 0;
  // What the open row's cells took from the budget, given back when the row is dropped.
  std::uint64_t row_cost_cells_ = 0;
  std::uint64_t row_cost_bytes_ = 0;
  std::uint64_t cols_seen_ = 0;
  std::size_t last_row_size_ = 0; // the last stored row's cells, what the next one reserves
  // The open cell's tag and text, and a buffer for attribute values, kept across cells.
  OdsCellTag tag_;
  std::string text_;
  std::string scratch_;
  const OdsCellLook no_style_;
  std::unordered_map<std::string, OdsCellLook, StringHash, std::equal_to<>> looks_;
  std::string last_style_;
  const OdsCellLook* last_look_ = nullptr;
  OdsCellLook uncached_look_;
};

} // namespace

std::uint64_t odf_count_attr(const XmlTag& tag, std::string_view local) {
  return count_value(xml_attr(tag, local));
}

Document odf_calc_sheets(XmlReader& xml, OdfReader& reader) {
  OdsBudget budget;
  budget.sheet.cells = reader.options.cell_budget;
  budget.merges_left = reader.options.cell_budget;
  Sheets sheets;
  for (;;) {
    const formats::XmlEvent& event = xml.next();
    if (event.kind == XmlEventKind::EndOfDocument || event.kind == XmlEventKind::Error ||
        event.kind == XmlEventKind::End)
      break;
    if (event.kind != XmlEventKind::Start)
      continue;
    if (event.tag.local_name() != "table") {
      xml.skip_subtree();
      continue;
    }
    if (sheets.size() >= kOdsMaxSheets) {
      reader.truncated = true;
      break;
    }
    OdsTable table(xml, reader, budget);
    sheets.push_back(table.read(event.tag));
  }
  Document document;
  document.content = std::move(sheets);
  return document;
}

} // namespace vemra::render
