// The .xlsx reader: the package's parts in order, then each visible worksheet streamed into a
// Sheet against the workbook's budgets.
#include "render/sheets/xlsx/xlsx_reader.h"

#include <unordered_set>
#include <utility>

#include "base/ascii.h"
#include "base/utf8.h"
#include "formats/read_ahead.h"
#include "formats/text_decoding.h"
#include "formats/xml_parts.h"
#include "render/ooxml_values.h"
#include "render/package.h"

namespace vemra::render {
namespace {

// Excel's column width unit (characters of the default font) to points, as the preview shows it.
constexpr float kPointsPerWidthUnit = 5.25f;
constexpr float kWidthPaddingPoints = 3.75f;

std::uint64_t plus_one(std::uint64_t v) {
  return v == UINT64_MAX ? v : v + 1;
}

// A range reference "A1:C3", or one cell "B2" standing for both ends.
std::optional<
    std::pair<std::pair<std::uint64_t, std::uint64_t>, std::pair<std::uint64_t, std::uint64_t>>>
parse_range(std::string_view ref) {
  const std::size_t colon = ref.find(':');
  auto first = formats::parse_cell_ref(ref.substr(0, colon));
  auto last =
      colon == std::string_view::npos ? first : formats::parse_cell_ref(ref.substr(colon + 1));
  if (!first || !last)
    return std::nullopt;
  return std::make_pair(*first, *last);
}

// The budgets every sheet of one workbook draws on.
struct WorkbookBudget {
  SheetBudget cells;
  std::uint64_t merges = 0; // merged ranges still to keep
};

class SheetReader final : public formats::XlsxSheetVisitor {
public:
  SheetReader(Sheet& sheet, const XlsxBook& book, WorkbookBudget& budget)
      : sheet_(sheet), book_(book), budget_(budget) {}

  bool cell(const formats::XlsxCell& cell) override {
    xlsx_cell_text(sheet_, cell, book_, budget_.cells, tally_);
    return !tally_.budget_hit;
  }

  bool row(std::uint64_t index, const formats::XmlTag& /*tag*/) override {
    rows_seen_ = std::max(rows_seen_, plus_one(index));
    return true;
  }

  bool element(const formats::XmlTag& tag) override {
    const std::string_view name = tag.local_name();
    if (name == "col") {
      col(tag);
    } else if (name == "mergeCell") {
      merge(tag);
    } else if (name == "dimension") {
      auto ref = formats::xml_attr(tag, "ref");
      auto range = ref ? parse_range(*ref) : std::nullopt;
      if (range) {
        dimension_ = std::make_pair(plus_one(range->second.second), plus_one(range->second.first));
      } else {
        dimension_.reset();
      }
    }
    return true;
  }

  // Totals and merges once the stream has ended.
  void finish() {
    const std::uint64_t stored = sheet_.rows.size();
    sheet_.total_rows = std::max(stored, dimension_ ? dimension_->first : rows_seen_);
    sheet_.total_cols =
        dimension_ ? std::max(dimension_->second, tally_.max_cols) : tally_.max_cols;
    clip_merges(sheet_);
  }

  bool budget_hit() const { return tally_.budget_hit; }

private:
  void col(const formats::XmlTag& tag) {
    auto min_text = formats::xml_attr(tag, "min");
    auto max_text = formats::xml_attr(tag, "max");
    auto min = min_text ? parse_unsigned_decimal<std::uint64_t>(*min_text) : std::nullopt;
    auto max = max_text ? parse_unsigned_decimal<std::uint64_t>(*max_text) : std::nullopt;
    auto width = parse_finite_f32(formats::xml_attr(tag, "width"));
    if (!min || !max || !width || *min < 1 || *max < *min)
      return;
    const float points = *width * kPointsPerWidthUnit + kWidthPaddingPoints;
    set_col_width(sheet_.col_widths, *min - 1, *max - 1, points);
  }

  void merge(const formats::XmlTag& tag) {
    auto ref = formats::xml_attr(tag, "ref");
    auto range = ref ? parse_range(*ref) : std::nullopt;
    if (!range)
      return;
    const auto [first_col, first_row] = range->first;
    const auto [last_col, last_row] = range->second;
    if (last_row < first_row || last_col < first_col)
      return;
    // A merge past the kept columns can never be shown; the rest are bounded like cells, so a
    // few hundred KB of mergeCell elements cannot fill the page writer's maps.
    if (first_col >= kMaxSheetColumns || budget_.merges == 0)
      return;
    --budget_.merges;
    sheet_.merges.push_back(
        {first_row, first_col, last_row - first_row + 1, last_col - first_col + 1});
  }

  Sheet& sheet_;
  const XlsxBook& book_;
  WorkbookBudget& budget_;
  XlsxSheetTally tally_;
  std::uint64_t rows_seen_ = 0;
  std::optional<std::pair<std::uint64_t, std::uint64_t>> dimension_; // rows, columns
};

// The text of an optional part, or the error of reading it.
std::optional<std::string>
text_or_none(const vemra::expected<std::optional<std::string>, RenderError>& part) {
  return part && *part ? **part : std::optional<std::string>();
}

// A part's size as the archive records it, within the part limit: a hint, not trusted.
std::uint64_t recorded_size(const formats::ZipArchive& archive, std::string_view name,
                            const RenderOptions& options) {
  const formats::ZipEntry* entry = archive.find(name);
  return entry ? std::min<std::uint64_t>(entry->size, options.max_part_bytes) : 0;
}

// Runs `walk` on `stream`, inflated on a second thread meanwhile when the part is large.
template <typename Walk>
void with_read_ahead(formats::ByteSource& stream, std::uint64_t recorded, Walk walk) {
  if (recorded < formats::kReadAheadMinBytes) {
    walk(stream);
    return;
  }
  formats::ReadAheadSource ahead(stream);
  walk(ahead);
}

} // namespace

std::string xlsx_sheet_note(std::string_view sheet_name) {
  std::string note = "Sheet \"";
  note += sheet_name;
  note += "\" is large, so only the first part of it is shown.";
  return note;
}

std::optional<std::string> non_blank_title(std::optional<std::string> title) {
  if (!title || trim_white_space(*title).empty())
    return std::nullopt;
  return title;
}

vemra::expected<std::optional<std::string>, RenderError>
read_part_text(const formats::ZipArchive& archive, std::string_view name,
               const RenderOptions& options) {
  return read_zip_part_text(archive, name, options.max_part_bytes);
}

vemra::expected<Document, RenderError> render_xlsx(formats::Bytes bytes,
                                                  const RenderOptions& options) {
  auto archive = open_zip(bytes, options);
  if (!archive)
    return vemra::unexpected(archive.error());

  auto workbook_xml = read_part_text(*archive, "xl/workbook.xml", options);
  if (!workbook_xml)
    return vemra::unexpected(workbook_xml.error());
  if (!*workbook_xml)
    return vemra::unexpected(RenderError::unreadable(std::string(kXlsxNoSheetList)));
  const formats::XlsxWorkbook workbook =
      formats::read_xlsx_workbook(**workbook_xml, kMaxXlsxSheetEntries);

  auto rels_xml = read_part_text(*archive, "xl/_rels/workbook.xml.rels", options);
  if (!rels_xml)
    return vemra::unexpected(rels_xml.error());
  const formats::RelationshipMap rels =
      *rels_xml ? formats::parse_rels(**rels_xml) : formats::RelationshipMap{};

  auto theme_xml = read_part_text(*archive, "xl/theme/theme1.xml", options);
  if (!theme_xml)
    return vemra::unexpected(theme_xml.error());
  const std::vector<Rgb> theme = *theme_xml ? xlsx_theme_palette(**theme_xml) : std::vector<Rgb>{};

  XlsxBook book;
  book.date1904 = workbook.date1904;
  {
    auto styles_xml = read_part_text(*archive, "xl/styles.xml", options);
    if (!styles_xml)
      return vemra::unexpected(styles_xml.error());
    if (*styles_xml)
      book.styles = read_xlsx_styles(**styles_xml, theme);
  }
  {
    auto strings = open_zip_part(*archive, "xl/sharedStrings.xml", options.max_part_bytes);
    if (!strings)
      return vemra::unexpected(strings.error());
    if (*strings) {
      const std::uint64_t recorded = recorded_size(*archive, "xl/sharedStrings.xml", options);
      with_read_ahead(**strings, recorded, [&](formats::ByteSource& source) {
        book.strings =
            formats::read_xlsx_shared_string_table(source, static_cast<std::size_t>(recorded));
      });
    }
  }

  auto core_xml = read_part_text(*archive, "docProps/core.xml", options);
  if (!core_xml)
    return vemra::unexpected(core_xml.error());
  std::optional<std::string> title;
  if (auto core = text_or_none(core_xml))
    title = non_blank_title(formats::read_core_title(*core, "title"));

  Document document;
  Sheets sheets;
  WorkbookBudget budget{{options.cell_budget}, options.cell_budget};
  // Each part is read once: sheets naming one part again would inflate it again, until the
  // archive's inflation budget ended every later sheet.
  std::unordered_set<std::string> parts_read;
  for (const formats::XlsxSheetEntry& entry : workbook.sheets) {
    if (sheets.size() >= kMaxXlsxSheets)
      break;
    if (entry.hidden)
      continue;
    auto rel = rels.find(entry.rel_id);
    if (rel == rels.end())
      continue;
    std::string part = formats::resolve_part_path("xl", rel->second.target);
    if (!parts_read.insert(part).second)
      continue;
    auto stream = open_zip_part(*archive, part, options.max_part_bytes);
    if (!stream)
      return vemra::unexpected(stream.error());
    if (!*stream)
      continue;
    Sheet sheet;
    SheetReader reader(sheet, book, budget);
    with_read_ahead(**stream, recorded_size(*archive, part, options),
                    [&](formats::ByteSource& source) { formats::walk_xlsx_sheet(source, reader); });
    reader.finish();
    sheet.name = entry.name;
    // A part cut at the part limit, or by the archive's inflation budget, was not read whole.
    if (reader.budget_hit() || (*stream)->cut() || (*stream)->over_budget())
      document.notes.push_back(xlsx_sheet_note(entry.name));
    sheets.push_back(std::move(sheet));
  }
  if (sheets.empty())
    return vemra::unexpected(RenderError::unreadable(std::string(kXlsxNoSheets)));
  document.content = std::move(sheets);
  document.title = std::move(title);
  return document;
}

} // namespace vemra::render
