// XLSX workbook part, shared strings and worksheet cells.
#include "formats/xlsx_workbook.h"

#include <algorithm>
#include <charconv>

#include "base/ascii.h"
#include "base/deadline.h"
#include "base/fresh_pages.h"
#include "base/utf8.h"
#include "formats/text_decoding.h"
#include "formats/xml_parts.h"

namespace vemra::formats {

namespace {

bool is_tag(const XmlEvent& event) {
  return event.kind == XmlEventKind::Start || event.kind == XmlEventKind::Empty;
}

// Text of an event as UTF-8, invalid sequences as U+FFFD.
void append_text(std::string& out, std::string_view text) {
  if (is_valid_utf8(as_bytes(text))) {
    out += text;
  } else {
    out += decode(Encoding::Utf8, as_bytes(text));
  }
}

// As append_text, up to kMaxXlsxCellValueBytes in all, never cutting a character.
void append_value(std::string& out, std::string_view text) {
  if (out.size() >= kMaxXlsxCellValueBytes)
    return;
  const std::size_t room = kMaxXlsxCellValueBytes - out.size();
  if (text.size() > room) {
    std::size_t end = room;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
      --end;
    text = text.substr(0, end);
  }
  append_text(out, text);
}

// An attribute's value as xml_attr gives it, without a copy when the value needs no normalising
// (the r, t and s of every cell; a worksheet holds millions).
std::optional<std::string_view> value_view(const XmlAttribute& a, std::string& scratch) {
  // A plain loop: find_first_of searches the set once per byte of the value.
  bool plain = true;
  for (char c : a.raw_value) {
    if (c == '&' || c == '<' || c == '\t' || c == '\n' || c == '\r') {
      plain = false;
      break;
    }
  }
  if (plain)
    return a.raw_value;
  auto value = normalize_attribute_value(a.raw_value);
  if (!value)
    return std::nullopt;
  scratch = std::move(*value);
  return std::string_view(scratch);
}

// The first well-formed attribute named `local`, as xml_attr finds it.
std::optional<std::string_view> attr_view(const XmlTag& tag, std::string_view local,
                                          std::string& scratch) {
  for (const XmlAttribute& a : tag.attributes) {
    if (a.malformed || local_name(a.name) != local)
      continue;
    return value_view(a, scratch);
  }
  return std::nullopt;
}

// The first well-formed r, t and s attributes of a cell, found in one pass over its attributes.
struct CellAttributes {
  const XmlAttribute* r = nullptr;
  const XmlAttribute* t = nullptr;
  const XmlAttribute* s = nullptr;
};

CellAttributes cell_attributes(const XmlTag& tag) {
  CellAttributes found;
  for (const XmlAttribute& a : tag.attributes) {
    if (a.malformed)
      continue;
    const std::string_view local = local_name(a.name);
    if (local.size() != 1)
      continue;
    const XmlAttribute** slot = local[0] == 'r'   ? &found.r
                                : local[0] == 't' ? &found.t
                                : local[0] == 's' ? &found.s
                                                  : nullptr;
    if (slot && !*slot)
      *slot = &a;
  }
  return found;
}

void append_reference(std::string& out, std::string_view name) {
  if (auto c = resolve_xml_entity(name))
    append_utf8(out, *c);
}

// "_xHHHH_".
constexpr std::size_t kEscapeBytes = 7;

// The code unit of the escape "_xHHHH_" at text[i], if one stands there.
std::optional<char32_t> escaped_unit(std::string_view text, std::size_t i) {
  if (text.size() - i < kEscapeBytes || text[i] != '_' || text[i + 1] != 'x' ||
      text[i + kEscapeBytes - 1] != '_')
    return std::nullopt;
  char32_t unit = 0;
  for (std::size_t k = i + 2; k < i + kEscapeBytes - 1; ++k) {
    const char c = text[k];
    const int digit = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : -1;
    if (digit < 0)
      return std::nullopt;
    unit = unit * 16 + static_cast<char32_t>(digit);
  }
  return unit;
}

} // namespace

void decode_xlsx_escapes(std::string& text) {
  std::size_t i = text.find("_x");
  if (i == std::string::npos)
    return; // the common case: nothing to decode, nothing copied
  std::string out(text, 0, i);
  while (i < text.size()) {
    auto unit = text[i] == '_' ? escaped_unit(text, i) : std::nullopt;
    if (!unit) {
      out += text[i++];
      continue;
    }
    i += kEscapeBytes;
    char32_t c = *unit;
    if (is_high_surrogate(c)) {
      auto low = escaped_unit(text, i);
      if (low && is_low_surrogate(*low)) {
        c = combine_surrogates(c, *low);
        i += kEscapeBytes;
      }
    }
    append_utf8(out, c); // an unpaired surrogate becomes U+FFFD
  }
  text = std::move(out);
}

XlsxWorkbook read_xlsx_workbook(std::string_view xml, std::size_t max_sheets) {
  XlsxWorkbook book;
  XmlReader reader(xml);
  DeadlinePoll deadline;
  for (;;) {
    const XmlEvent& event = reader.next();
    if (event.kind == XmlEventKind::EndOfDocument || event.kind == XmlEventKind::Error)
      break;
    if (deadline.passed())
      break;
    if (!is_tag(event))
      continue;
    std::string_view name = event.tag.local_name();
    if (name == "workbookPr") {
      auto value = xml_attr(event.tag, "date1904");
      book.date1904 = value && (*value == "true" || *value == "1");
    } else if (name == "sheet") {
      auto sheet_name = xml_attr(event.tag, "name");
      auto id = xml_attr(event.tag, "id");
      if (!sheet_name || !id || book.sheets.size() >= max_sheets)
        continue;
      auto state = xml_attr(event.tag, "state");
      book.sheets.push_back({std::move(*sheet_name), std::move(*id),
                             state && (*state == "hidden" || *state == "veryHidden")});
    }
  }
  return book;
}

namespace {

// The shared-string walk, each entry's text handed to `add` as it closes.
template <typename Add> void walk_shared_strings(ByteSource& source, Add add) {
  std::size_t count = 0;
  XmlReader reader(source);
  bool in_si = false;
  bool collect = false;
  std::uint32_t phonetic_depth = 0;
  std::string current; // reused from entry to entry
  // The names of the usual entry, <si><t>text</t></si>, with the prefix of the last si met.
  std::string si_name = "si";
  std::string t_name = "t";
  XmlTag tag;
  DeadlinePoll deadline;
  while (count < kMaxXlsxSharedStrings) {
    if (deadline.passed())
      return;
    if (!in_si && phonetic_depth == 0) {
      if (auto text = reader.next_text_pair(si_name, t_name, tag)) {
        current.clear();
        append_text(current, *text);
        decode_xlsx_escapes(current);
        add(std::string_view(current));
        ++count;
        continue;
      }
    }
    const XmlEvent& event = reader.next();
    switch (event.kind) {
    case XmlEventKind::Start: {
      std::string_view name = event.tag.local_name();
      if (name == "si") {
        current.clear();
        in_si = true;
        if (event.tag.name != si_name) {
          si_name = std::string(event.tag.name);
          t_name = si_name.substr(0, si_name.size() - 2) + "t";
        }
      } else if (name == "rPh") {
        ++phonetic_depth;
      } else if (name == "t" && in_si && phonetic_depth == 0) {
        collect = true;
      }
      break;
    }
    case XmlEventKind::Empty:
      if (event.tag.local_name() == "si") {
        add(std::string_view());
        ++count;
      }
      break;
    case XmlEventKind::End: {
      std::string_view name = event.tag.local_name();
      if (name == "rPh" && phonetic_depth > 0)
        --phonetic_depth;
      if (name == "t")
        collect = false;
      if (name == "si") {
        decode_xlsx_escapes(current);
        add(std::string_view(current));
        ++count;
        in_si = false;
      }
      break;
    }
    case XmlEventKind::Text:
      if (collect)
        append_text(current, event.text);
      break;
    case XmlEventKind::Reference:
      if (collect)
        append_reference(current, event.text);
      break;
    case XmlEventKind::CData:
      break;
    case XmlEventKind::EndOfDocument:
    case XmlEventKind::Error:
      return;
    }
  }
}

} // namespace

std::vector<std::string> read_xlsx_shared_strings(ByteSource& source) {
  std::vector<std::string> strings;
  walk_shared_strings(source, [&](std::string_view text) { strings.emplace_back(text); });
  return strings;
}

void XlsxSharedStrings::reserve_for_part(std::size_t part_bytes) {
  // The shortest entry with text, <si><t>x</t></si>, is 17 bytes.
  constexpr std::size_t kEntryBytes = 16;
  text_.reserve(part_bytes);
  // Pages are taken as the texts fill them, two megabytes at a time where the system can.
  prefer_huge_pages(text_.data(), text_.capacity());
  ends_.reserve(std::min(part_bytes / kEntryBytes, kMaxXlsxSharedStrings));
}

XlsxSharedStrings read_xlsx_shared_string_table(ByteSource& source, std::size_t part_bytes) {
  XlsxSharedStrings table;
  table.reserve_for_part(part_bytes);
  walk_shared_strings(source, [&](std::string_view text) { table.push_back(text); });
  return table;
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> parse_cell_ref(std::string_view text) {
  std::size_t letters = 0;
  std::uint64_t column = 0;
  while (letters < text.size()) {
    char c = text[letters];
    int v = (c >= 'A' && c <= 'Z') ? c - 'A' + 1 : (c >= 'a' && c <= 'z') ? c - 'a' + 1 : 0;
    if (v == 0)
      break;
    column = column * 26 + static_cast<std::uint64_t>(v);
    ++letters;
  }
  if (letters < 1 || letters > 3)
    return std::nullopt;
  auto row = parse_unsigned_decimal<std::uint64_t>(text.substr(letters));
  if (!row || *row == 0)
    return std::nullopt;
  return std::make_pair(column - 1, *row - 1);
}

XlsxSheetEnd walk_xlsx_sheet(ByteSource& source, XlsxSheetVisitor& visitor) {
  XmlReader reader(source);
  std::uint64_t current_row = 0;
  std::uint64_t next_col = 0;
  std::uint64_t rows_seen = 0;
  bool in_v = false;
  bool in_t = false;
  // The open cell, reused from cell to cell so that its strings keep their room.
  XlsxCell pending;
  bool open = false;
  std::string scratch; // an attribute value that needed normalising
  // A cell's own attributes, as its start tag opens it.
  const auto start_cell = [&](const XmlTag& tag) {
    XlsxCell& cell = pending;
    const CellAttributes attrs = cell_attributes(tag);
    auto r = attrs.r ? value_view(*attrs.r, scratch) : std::nullopt;
    auto at = r ? parse_cell_ref(*r) : std::nullopt;
    cell.row = at ? at->second : current_row;
    cell.col = at ? at->first : next_col;
    cell.type.assign((attrs.t ? value_view(*attrs.t, scratch) : std::nullopt).value_or(""));
    auto s = attrs.s ? value_view(*attrs.s, scratch) : std::nullopt;
    cell.style = s ? parse_unsigned_decimal<std::uint64_t>(*s).value_or(0) : 0;
    next_col = cell.col == UINT64_MAX ? UINT64_MAX : cell.col + 1;
    in_v = in_t = false;
    cell.value.clear();
    cell.has_value = false;
  };
  // A closed cell to the visitor; an inline string's text with its escapes decoded.
  const auto deliver = [&] {
    if (pending.type == "inlineStr")
      decode_xlsx_escapes(pending.value);
    return visitor.cell(pending);
  };
  // The names of the usual cell, <c><v>text</v></c>, with the prefix of the last c met.
  std::string c_name = "c";
  std::string v_name = "v";
  XmlTag tag;
  DeadlinePoll deadline;
  for (;;) {
    if (deadline.passed())
      return XlsxSheetEnd::Stopped;
    if (!open) {
      if (auto text = reader.next_text_pair(c_name, v_name, tag)) {
        start_cell(tag);
        append_value(pending.value, *text);
        pending.has_value = true;
        if (!deliver())
          return XlsxSheetEnd::Stopped;
        continue;
      }
    }
    const XmlEvent& event = reader.next();
    switch (event.kind) {
    case XmlEventKind::Start:
    case XmlEventKind::Empty: {
      std::string_view name = event.tag.local_name();
      bool empty = event.kind == XmlEventKind::Empty;
      if (name == "row") {
        auto r = attr_view(event.tag, "r", scratch);
        auto number = r ? parse_unsigned_decimal<std::uint64_t>(*r) : std::nullopt;
        if (number) {
          current_row = *number == 0 ? 0 : *number - 1;
        } else if (rows_seen > 0 && current_row < UINT64_MAX) {
          ++current_row;
        }
        next_col = 0;
        // The last row index stays the last: a wrap would move later rows onto row 0.
        const std::uint64_t after = current_row == UINT64_MAX ? UINT64_MAX : current_row + 1;
        if (after > rows_seen)
          rows_seen = after;
        if (!visitor.row(current_row, event.tag))
          return XlsxSheetEnd::Stopped;
      } else if (name == "c") {
        if (event.tag.name != c_name) {
          c_name = std::string(event.tag.name);
          v_name = c_name.substr(0, c_name.size() - 1) + "v";
        }
        start_cell(event.tag);
        open = !empty;
        if (empty && !deliver())
          return XlsxSheetEnd::Stopped;
      } else if ((name == "v" || name == "t") && open) {
        (name == "v" ? in_v : in_t) = !empty;
        pending.has_value = true;
      } else {
        if (!visitor.element(event.tag))
          return XlsxSheetEnd::Stopped;
      }
      break;
    }
    case XmlEventKind::End: {
      std::string_view name = event.tag.local_name();
      if (name == "v")
        in_v = false;
      if (name == "t")
        in_t = false;
      if (name == "c" && open) {
        open = false;
        if (!deliver())
          return XlsxSheetEnd::Stopped;
      }
      break;
    }
    case XmlEventKind::Text:
      if (open && (in_v || in_t))
        append_value(pending.value, event.text);
      break;
    case XmlEventKind::Reference:
      if (open && (in_v || in_t) && pending.value.size() < kMaxXlsxCellValueBytes)
        append_reference(pending.value, event.text);
      break;
    case XmlEventKind::CData:
      break;
    case XmlEventKind::EndOfDocument:
      return XlsxSheetEnd::Complete;
    case XmlEventKind::Error:
      return XlsxSheetEnd::Damaged;
    }
  }
}

} // namespace vemra::formats
