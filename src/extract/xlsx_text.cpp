// Excel 2007-and-later workbook text: sheet list, relationships, shared strings, worksheets.
#include <charconv>
#include <cmath>

#include "base/ascii.h"
#include "base/utf8.h"
#include "extract/ooxml_text.h"
#include "extract/workbook_text.h"
#include "formats/xlsx_workbook.h"
#include "formats/xml_parts.h"
#include "formats/zip.h"

namespace vemra::extract {

namespace {

// A number as the workbook writes it: optional sign, digits with an optional point, an optional
// exponent; also inf, infinity and nan in any case.
std::optional<double> parse_number(std::string_view text) {
  if (text.empty())
    return std::nullopt;
  std::string_view body = text[0] == '+' || text[0] == '-' ? text.substr(1) : text;
  bool negative = text[0] == '-';
  auto lower_is = [&](std::string_view word) {
    if (body.size() != word.size())
      return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
      if (ascii_lower(body[i]) != word[i])
        return false;
    }
    return true;
  };
  if (lower_is("inf") || lower_is("infinity"))
    return negative ? -INFINITY : INFINITY;
  if (lower_is("nan"))
    return NAN;
  if (body.empty() || body[0] == '+' || body[0] == '-')
    return std::nullopt;
  double value = 0;
  auto [end, error] =
      std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::general);
  if (end != body.data() + body.size())
    return std::nullopt;
  if (error == std::errc::result_out_of_range)
    return std::nullopt;
  if (error != std::errc())
    return std::nullopt;
  return negative ? -value : value;
}

class XlsxCells : public formats::XlsxSheetVisitor {
public:
  XlsxCells(const std::vector<std::string>& strings, std::vector<SheetCell>& cells)
      : strings_(strings), cells_(cells) {}

  bool cell(const formats::XlsxCell& cell) override {
    if (!cell.has_value)
      return true; // a styled blank
    SheetCell out;
    out.row = cell.row;
    out.col = cell.col;
    std::string_view trimmed = vemra::trim_white_space(cell.value);
    if (cell.type == "s") {
      auto index = parse_unsigned_decimal<std::uint32_t>(trimmed);
      if (!index || *index >= strings_.size())
        return true;
      out.value = CellText{&strings_[*index], {}};
    } else if (cell.type == "str" || cell.type == "inlineStr" || cell.type == "d") {
      out.value = CellText{nullptr, cell.value};
    } else if (cell.type == "b") {
      if (trimmed == "1") {
        out.value = true;
      } else if (trimmed == "0") {
        out.value = false;
      } else {
        return true;
      }
    } else if (cell.type == "e") {
      return true;
    } else {
      auto number = parse_number(trimmed);
      if (!number)
        return true;
      out.value = *number;
    }
    cells_.push_back(std::move(out));
    return true;
  }

private:
  const std::vector<std::string>& strings_;
  std::vector<SheetCell>& cells_;
};

std::vector<std::string> shared_strings(const formats::ZipArchive& archive) {
  const formats::ZipEntry* entry = archive.find("xl/sharedStrings.xml");
  if (!entry)
    return {};
  auto stream = archive.open_stream(*entry, formats::kMaxZipPartBytes);
  if (!stream)
    return {};
  return formats::read_xlsx_shared_strings(*stream);
}

} // namespace

vemra::expected<std::string, ReadError> read_xlsx(FileBytes content, std::size_t max_chars) {
  auto archive = formats::ZipArchive::open_memory(content);
  if (!archive)
    return vemra::unexpected(workbook_damaged());
  auto workbook_xml = formats::read_zip_part(*archive, "xl/workbook.xml");
  if (!workbook_xml)
    return vemra::unexpected(workbook_damaged());
  formats::XlsxWorkbook book = formats::read_xlsx_workbook(*workbook_xml);
  formats::RelationshipMap rels;
  if (auto rels_xml = formats::read_zip_part(*archive, "xl/_rels/workbook.xml.rels")) {
    rels = formats::parse_rels(*rels_xml);
  }
  std::vector<std::string> strings = shared_strings(*archive);
  TextSink sink(max_chars);
  for (const formats::XlsxSheetEntry& sheet : book.sheets) {
    if (sink.done())
      break;
    auto rel = rels.find(sheet.rel_id);
    if (rel == rels.end())
      continue;
    std::string part = formats::resolve_part_path("xl", rel->second.target);
    const formats::ZipEntry* entry = archive->find(part);
    if (!entry)
      continue;
    auto stream = archive->open_stream(*entry, formats::kMaxZipPartBytes);
    if (!stream)
      continue;
    std::vector<SheetCell> cells;
    XlsxCells visitor(strings, cells);
    // A sheet whose XML is damaged cannot be read and adds nothing.
    if (formats::walk_xlsx_sheet(*stream, visitor) == formats::XlsxSheetEnd::Damaged)
      continue;
    append_sheet_text(cells, sink);
  }
  return sink.take();
}

} // namespace vemra::extract
