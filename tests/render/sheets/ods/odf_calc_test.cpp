// OpenDocument spreadsheet tables over hand-written content.xml: repetition, fillers and spans,
// cell text, styles and widths, and the limits that keep a few hundred kilobytes of XML from
// becoming millions of cells.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "extract/zip_items.h"
#include "render/model/sheet_grid.h"
#include "render/sheets/ods/odf_calc.h"
#include "render/text/odf/odf_reader.h"

namespace vemra::render {
namespace {

using testing::item;

// Wraps table markup in a whole content.xml, with the automatic styles before the body. The tests
// build their input from the inside out with text_cell, row and table, pass it through content to
// render, which zips it and calls render_odf, and then read the Sheets by way of sheets_of, cells
// and stored_slots. The namespaces are bound to made-up short names, and draw is not bound at all,
// so these tests need a reader that goes by the prefixed names.
std::string content(const std::string& tables, const std::string& automatic = "") {
  return "<?xml version=\"1.0\"?><office:document-content xmlns:office=\"o\" xmlns:text=\"t\" "
         "xmlns:style=\"s\" xmlns:table=\"tb\" xmlns:fo=\"f\"><office:automatic-styles>" +
         automatic + "</office:automatic-styles><office:body><office:spreadsheet>" + tables +
         "</office:spreadsheet></office:body></office:document-content>";
}

// Packs just the mimetype and content.xml entries. A failure comes back in the expected value, so
// callers assert has_value() before they look at the document.
vemra::expected<Document, RenderError> render(const std::string& xml, RenderOptions options = {}) {
  const auto bytes =
      testing::build_zip({item("mimetype", "application/vnd.oasis.opendocument.spreadsheet"),
                          item("content.xml", xml)});
  return render_odf(bytes, options);
}

// The name and the rows go in unescaped; a test needs its own name only when it has several
// tables.
std::string table(const std::string& rows, const std::string& name = "T") {
  return "<table:table table:name=\"" + name + "\">" + rows + "</table:table>";
}
// The attributes follow the tag name directly, so a non-empty string must begin with a space. The
// text is not escaped either, which lets a test pass markup such as <text:s/> as cell content.
std::string text_cell(const std::string& text, const std::string& attributes = "") {
  return "<table:table-cell" + attributes + "><text:p>" + text + "</text:p></table:table-cell>";
}
// As in text_cell, non-empty attributes must begin with a space.
std::string row(const std::string& cells, const std::string& attributes = "") {
  return "<table:table-row" + attributes + ">" + cells + "</table:table-row>";
}

// The stored cells as "row,col=text" ("/align" when not left), blank fillers left out.
std::string cells(const Sheet& sheet) {
  std::string out;
  for (std::size_t r = 0; r < sheet.rows.size(); ++r) {
    for (std::size_t c = 0; c < sheet.rows[r].size(); ++c) {
      const SheetCell& cell = sheet.rows[r][c];
      // Blank cells and empty rows leave no trace in the result, so tests that care about stored
      // fillers check the row sizes or stored_slots as well.
      if (cell.text.empty())
        continue;
      if (!out.empty())
        out += ";";
      out += std::to_string(r) + "," + std::to_string(c) + "=" + cell.text;
      // The suffix is the enumerator's number: a float cell of 3.5 without text reads "0,0=3.5/2".
      if (cell.align != Align::Left)
        out += "/" + std::to_string(static_cast<int>(cell.align));
    }
  }
  return out;
}

// The reference points into doc, so doc must outlive it and must not be reassigned while it is in
// use. std::get throws if the content is not a workbook.
const Sheets& sheets_of(const vemra::expected<Document, RenderError>& doc) {
  return std::get<Sheets>(doc->content);
}

bool has_long_note(const Document& doc) {
  return std::find(doc.notes.begin(), doc.notes.end(), kOdfLongDocumentNote) != doc.notes.end();
}

// Counts in the unit of the cell budget: one for each stored row and one for each cell in it,
// blank fillers included. A row of two cells counts 3.
std::uint64_t stored_slots(const Sheets& sheets) {
  std::uint64_t n = 0;
  for (const Sheet& sheet : sheets) {
    n += sheet.rows.size();
    for (const auto& r : sheet.rows)
      n += r.size();
  }
  return n;
}

TEST(OdsTables, Cells) {
  const std::string x = text_cell("x");
  struct Case {
    const char* name;
    std::string rows;
    const char* expected;
    // No case sets this, so each one also checks that nothing was reported as cut.
    bool long_note = false;
  };
  // Blank cells only move later content: one plus a run of two puts "a" in column 3, and a covered
  // cell fills column 1 so that "b" lands in column 2. Blank rows with nothing after them are
  // dropped, however large their count. A spaces element with a missing or zero count gives one
  // space, and an unknown reference adds nothing. In the last case the second row is never closed
  // before its table ends, and its cell is not kept.
  const Case cases[] = {
      {"repeated row", row(x, " table:number-rows-repeated=\"3\"") + row(text_cell("y")),
       "0,0=x;1,0=x;2,0=x;3,0=y"},
      {"empty cells before content",
       row("<table:table-cell/><table:table-cell "
           "table:number-columns-repeated=\"2\"/>" +
           text_cell("a")),
       "0,3=a"},
      {"empty rows before content",
       row("<table:table-cell/>", " table:number-rows-repeated=\"2\"") + "<table:table-row/>" +
           row(x),
       "3,0=x"},
      {"trailing empty rows add nothing",
       row(x) + row("<table:table-cell table:number-columns-repeated=\"1024\"/>",
                    " table:number-rows-repeated=\"1048575\""),
       "0,0=x"},
      {"covered cell keeps its place",
       row(text_cell("a", " table:number-columns-spanned=\"2\"") + "<table:covered-table-cell/>" +
           text_cell("b")),
       "0,0=a;0,2=b"},
      {"two paragraphs",
       row("<table:table-cell><text:p>a</text:p><text:p>b</text:p>"
           "</table:table-cell>"),
       "0,0=a\nb"},
      {"empty first paragraph",
       row("<table:table-cell><text:p/><text:p>b</text:p>"
           "</table:table-cell>"),
       "0,0=b"},
      {"spaces",
       row(text_cell("a<text:s text:c=\"3\"/>b") + text_cell("a<text:s/>b") +
           text_cell("a<text:s text:c=\"0\"/>b") + text_cell("<text:s text:c=\"+2\"/>")),
       "0,0=a   b;0,1=a b;0,2=a b;0,3=  "},
      {"tab, line break and references",
       row(text_cell("a<text:tab/>b<text:line-break/>&lt;&#x41;&unknown;")), "0,0=a\tb\n<A"},
      {"annotation and frame are not text",
       row("<table:table-cell><office:annotation><text:p>note</text:p></office:annotation>"
           "<text:p>shown</text:p><draw:frame><text:p>in frame</text:p></draw:frame>"
           "</table:table-cell>"),
       "0,0=shown"},
      {"float value", row("<table:table-cell office:value-type=\"float\" office:value=\"3.5\"/>"),
       "0,0=3.5/2"},
      {"date value as written",
       row("<table:table-cell office:value-type=\"date\" office:date-value=\"2024-01-02\"/>"),
       "0,0=2024-01-02/2"},
      {"string cell", row(text_cell("s", " office:value-type=\"string\"")), "0,0=s"},
      {"text outside paragraphs",
       row("<table:table-cell>loose<text:p>kept</text:p>"
           "</table:table-cell>"),
       "0,0=kept"},
      {"row groups are looked into",
       "<table:table-row-group><table:table-header-rows>" + row(x) +
           "</table:table-header-rows></table:table-row-group>",
       "0,0=x"},
      {"passed-over subtrees", "<table:shapes>" + row(x) + "</table:shapes>" + row(text_cell("y")),
       "0,0=y"},
      {"cell left open at the table's end", row(x) + "<table:table-row>" + text_cell("lost"),
       "0,0=x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto doc = render(content(table(c.rows)));
    // An ASSERT leaves the whole test, so a case that does not render also stops the cases after
    // it.
    ASSERT_TRUE(doc.has_value()) << doc.error().reason;
    ASSERT_EQ(sheets_of(doc).size(), 1u);
    EXPECT_EQ(cells(sheets_of(doc)[0]), c.expected);
    EXPECT_EQ(has_long_note(*doc), c.long_note);
  }
}

TEST(OdsTables, RepetitionLimits) {
  // A row repeated 1000 times gives 50 rows, and the next follows directly.
  auto doc = render(content(
      table(row(text_cell("x"), " table:number-rows-repeated=\"1000\"") + row(text_cell("y")))));
  ASSERT_TRUE(doc.has_value());
  // The 51 rows are the 50 copies and the "y" row, which directly follows the last copy instead of
  // keeping its place at 1000.
  EXPECT_EQ(sheets_of(doc)[0].rows.size(), kOdsMaxRowCopies + 1);
  EXPECT_EQ(sheets_of(doc)[0].rows.back()[0].text, "y");
  // A cell repeated 100 times is written 64 times; the next cell lands after the copies.
  doc = render(content(
      table(row(text_cell("x", " table:number-columns-repeated=\"100\"") + text_cell("y")))));
  ASSERT_TRUE(doc.has_value());
  ASSERT_EQ(sheets_of(doc)[0].rows[0].size(), kOdsMaxCellCopies + 1);
  EXPECT_EQ(sheets_of(doc)[0].rows[0].back().text, "y");
  // Cutting a run at these copy limits is silent; the note is kept for content that is lost.
  EXPECT_FALSE(has_long_note(*doc));
  // 60,000 empty rows before content: the content row is cut, and the note says so.
  doc = render(content(
      table("<table:table-row table:number-rows-repeated=\"60000\"/>" + row(text_cell("x")))));
  ASSERT_TRUE(doc.has_value());
  // The blank rows are not stored either, since they would only have held the place of the row
  // that was cut.
  EXPECT_TRUE(sheets_of(doc)[0].rows.empty());
  EXPECT_TRUE(has_long_note(*doc));
}

TEST(OdsTables, SpansBecomeMerges) {
  std::string rows;
  // Four plain rows come first, so that a merge recorded with a wrong row number would show.
  for (int i = 0; i < 4; ++i)
    rows += row(text_cell("r"));
  rows +=
      row(text_cell("a") + text_cell("b") +
          text_cell("m", " table:number-columns-spanned=\"2\" table:number-rows-spanned=\"3\"") +
          "<table:covered-table-cell/>");
  const auto doc = render(content(table(rows)));
  ASSERT_TRUE(doc.has_value());
  const Sheet& sheet = sheets_of(doc)[0];
  ASSERT_EQ(sheet.merges.size(), 1u);
  EXPECT_EQ(sheet.merges[0].row, 4u);
  EXPECT_EQ(sheet.merges[0].col, 2u);
  // The merge keeps the span as declared, rows 4 to 6, though the table ends at row 4.
  EXPECT_EQ(sheet.merges[0].rows, 3u);
  EXPECT_EQ(sheet.merges[0].cols, 2u);
}

TEST(OdsTables, StylesAndWidths) {
  const std::string automatic =
      "<style:style style:name=\"c1\" style:family=\"table-column\"><style:table-column-properties "
      "style:column-width=\"2cm\"/></style:style>"
      "<style:style style:name=\"bare\" style:family=\"table-column\"/>"
      "<style:style style:name=\"b\" style:family=\"table-cell\"><style:text-properties "
      "fo:font-weight=\"bold\" fo:font-style=\"italic\" fo:color=\"#112233\"/>"
      "<style:table-cell-properties fo:background-color=\"#445566\"/>"
      "<style:paragraph-properties fo:text-align=\"center\"/></style:style>";
  // Columns 0 and 1 get a width of 2 cm; column 2 has a style that gives no width.
  const std::string cols = "<table:table-column table:style-name=\"c1\" "
                           "table:number-columns-repeated=\"2\"/>"
                           "<table:table-column table:style-name=\"bare\"/>";
  auto doc = render(content(
      table(cols + row(text_cell("s", " table:style-name=\"b\"") + text_cell("t"))), automatic));
  ASSERT_TRUE(doc.has_value());
  // This reference and the next point into doc, so neither may be used after doc is rendered again
  // below.
  const Sheet& sheet = sheets_of(doc)[0];
  const SheetCell& styled = sheet.rows[0][0];
  EXPECT_TRUE(styled.bold);
  EXPECT_TRUE(styled.italic);
  EXPECT_EQ(styled.color, (Rgb{0x11, 0x22, 0x33}));
  EXPECT_EQ(styled.fill, (Rgb{0x44, 0x55, 0x66}));
  EXPECT_EQ(styled.align, Align::Center);
  // The column without a width lies past the longest row: the widths stay.
  ASSERT_EQ(sheet.col_widths.size(), 2u);
  // The width is in points: 2 cm / 2.54 * 72 = 56.69.
  EXPECT_NEAR(sheet.col_widths[0], 56.69f, 0.01f);
  // Within the longest row it takes all the widths away.
  doc = render(
      content(table(cols + row(text_cell("a") + text_cell("b") + text_cell("c"))), automatic));
  ASSERT_TRUE(doc.has_value());
  // The row now has three cells, so column 2 is in use and its missing width counts. The widths
  // are given for all used columns or for none.
  EXPECT_TRUE(sheets_of(doc)[0].col_widths.empty());
}

TEST(OdsTables, BudgetAcrossTables) {
  RenderOptions options;
  // Table One takes three slots, its row and two cells. Table Two takes two for its first row and
  // "c", and the one slot left cannot hold a second row with its cell. Nothing remains for table
  // Three.
  options.cell_budget = 6;
  const auto doc = render(content(table(row(text_cell("a") + text_cell("b")), "One") +
                                  table(row(text_cell("c")) + row(text_cell("d")), "Two") +
                                  table(row(text_cell("e")), "Three")),
                          options);
  ASSERT_TRUE(doc.has_value());
  const auto& sheets = sheets_of(doc);
  // A table that gets nothing from the budget still appears as a sheet, so the list of sheets
  // stays complete.
  ASSERT_EQ(sheets.size(), 3u);
  EXPECT_EQ(cells(sheets[0]), "0,0=a;0,1=b");
  EXPECT_EQ(cells(sheets[1]), "0,0=c");
  EXPECT_EQ(cells(sheets[2]), "");
  // Two tables were cut, but the note belongs to the document and is added once.
  EXPECT_EQ(std::count(doc->notes.begin(), doc->notes.end(), kOdfLongDocumentNote), 1);
}

// content.xml keeps its styles before the body; a style element inside the body is no style (the
// styles pass used to read all of content.xml, a second full parse of a large spreadsheet).
TEST(OdsTables, StylesAreReadBeforeTheBodyOnly) {
  // The style named "late" stands inside the spreadsheet body, after the table that uses it; the
  // one in the automatic styles has another name.
  const auto doc = render(content(table(row(text_cell("x", " table:style-name=\"late\"")) +
                                        "<style:style style:name=\"late\"><style:text-properties "
                                        "fo:font-weight=\"bold\"/></style:style>"),
                                  "<style:style style:name=\"early\"/>"));
  ASSERT_TRUE(doc.has_value());
  // A style name that leads nowhere leaves the cell with plain formatting and is no error.
  EXPECT_FALSE(sheets_of(doc)[0].rows[0][0].bold);
}

TEST(OdsTables, EmptySpreadsheetIsAnEmptyWorkbook) {
  // Written out by hand because content() always adds a styles block and separate start and end
  // tags; here the styles are absent and the spreadsheet element closes itself.
  const auto bytes = testing::build_zip(
      {item("mimetype", "application/vnd.oasis.opendocument.spreadsheet"),
       item("content.xml", "<office:document-content xmlns:office=\"o\"><office:body>"
                           "<office:spreadsheet/></office:body></office:document-content>")});
  const auto doc = render_odf(bytes, {});
  ASSERT_TRUE(doc.has_value());
  EXPECT_TRUE(sheets_of(doc).empty());
}

TEST(OdsTables, CountAttribute) {
  struct Case {
    const char* value;
    std::uint64_t expected;
  };
  // The whole value must be digits after at most one plus sign; anything else counts as 1, and so
  // does zero, so a repeated element appears at least once. The largest 64-bit number is accepted
  // as it is, while one more overflows and falls back to 1 instead of staying at the maximum.
  const Case cases[] = {{"", 1},
                        {"0", 1},
                        {"7", 7},
                        {"+7", 7},
                        {"-7", 1},
                        {"7x", 1},
                        {" 7", 1},
                        {"++7", 1},
                        {"18446744073709551615", UINT64_MAX},
                        {"18446744073709551616", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const std::string xml = std::string("<a n=\"") + c.value + "\"/>";
    formats::XmlReader reader(xml);
    // The element has a single attribute and closes itself, so the first event already carries the
    // tag to test.
    const formats::XmlEvent& event = reader.next();
    EXPECT_EQ(odf_count_attr(event.tag, "n"), c.expected);
  }
}

// Faults of the table reader before these limits, one case each.

// Text grew without bound before the cell's cap was looked at: 1,000 spaces elements of 500.
TEST(OdsFaults, CellTextStopsAtTheCap) {
  std::string spaces;
  for (int i = 0; i < 1000; ++i)
    spaces += "<text:s text:c=\"500\"/>";
  const auto doc = render(content(table(row(text_cell(spaces)))));
  ASSERT_TRUE(doc.has_value());
  // The 500,000 spaces asked for are cut to exactly the cap: the cell is filled up to it, not
  // dropped.
  EXPECT_EQ(sheets_of(doc)[0].rows[0][0].text.size(), kMaxCellTextChars);
}

// Copies of long text paid nothing: 50 rows of 64 copies of a full cell are 100 MB of page.
TEST(OdsFaults, CopiesPayTheTextBudget) {
  // With each cell at the cap, 50 rows of 64 copies ask for 3,200 full texts, and both counts are
  // within the copy limits, so those limits do not cut anything here.
  const std::string long_text(kMaxCellTextChars, 'x');
  const auto doc =
      render(content(table(row(text_cell(long_text, " table:number-columns-repeated=\"64\""),
                               " table:number-rows-repeated=\"50\""))));
  ASSERT_TRUE(doc.has_value());
  std::uint64_t bytes = 0;
  for (const auto& r : sheets_of(doc)[0].rows)
    for (const SheetCell& c : r)
      bytes += c.text.size();
  EXPECT_LE(bytes, kSheetTextBudget);
  // The lower bound shows that copies were stored until the budget ran out. It allows a shortfall
  // of less than one row of 64 full cells.
  EXPECT_GT(bytes, kSheetTextBudget - 64 * kMaxCellTextChars);
  EXPECT_TRUE(has_long_note(*doc));
}

// Fillers and row copies were free: a few hundred kilobytes made 10^8 cells.
TEST(OdsFaults, FillersAndCopiesPayTheCellBudget) {
  // Each row has 90 fillers and 9 copies, 99 cells, which stays within the columns kept. With the
  // row itself that is 100 slots, so 2,000 rows of 50 copies ask for 10 million, and only the cell
  // budget can stop them.
  std::string rows;
  for (int i = 0; i < 2000; ++i)
    rows += row("<table:table-cell table:number-columns-repeated=\"90\"/>" +
                    text_cell("x", " table:number-columns-repeated=\"9\""),
                " table:number-rows-repeated=\"50\"");
  RenderOptions options;
  const auto doc = render(content(table(rows)), options);
  ASSERT_TRUE(doc.has_value());
  EXPECT_LE(stored_slots(sheets_of(doc)), options.cell_budget);
  // At 100 slots a row, the result may fall short of the budget by less than two rows.
  EXPECT_GT(stored_slots(sheets_of(doc)), options.cell_budget - 200);
  EXPECT_TRUE(has_long_note(*doc));
}

// Rows reached 1,024 cells (and the page padded every row to the widest).
TEST(OdsFaults, FirstHundredColumnsOnly) {
  auto doc = render(content(
      table(row("<table:table-cell table:number-columns-repeated=\"150\"/>" + text_cell("far")) +
            row(text_cell("near")))));
  ASSERT_TRUE(doc.has_value());
  EXPECT_EQ(cells(sheets_of(doc)[0]), "1,0=near"); // the cut row stays, empty
  // The column count includes the cell that was cut: "far" is at column 150, counted from 0. This
  // tells how wide the sheet really is, though nothing of that row is stored.
  EXPECT_EQ(sheets_of(doc)[0].total_cols, 151u);
  EXPECT_TRUE(has_long_note(*doc));
  // 60 fillers and 64 copies would reach 124 columns, so the run of copies is cut partway, after
  // 40 of them.
  doc = render(content(table(row("<table:table-cell table:number-columns-repeated=\"60\"/>" +
                                 text_cell("x", " table:number-columns-repeated=\"64\"")))));
  ASSERT_TRUE(doc.has_value());
  EXPECT_EQ(sheets_of(doc)[0].rows[0].size(), kMaxSheetColumns);
  EXPECT_TRUE(has_long_note(*doc));
}

// Pending counts wrapped at 2^64 and put content at the wrong place.
TEST(OdsFaults, PendingCountsSaturate) {
  // The largest 64-bit count. Adding the next 2 to it would wrap round to 1 and put "x" in row 1,
  // or in column 1, as if it were near the start.
  const std::string huge = "18446744073709551615";
  auto doc = render(content(table("<table:table-row table:number-rows-repeated=\"" + huge +
                                  "\"/><table:table-row table:number-rows-repeated=\"2\"/>" +
                                  row(text_cell("x")))));
  ASSERT_TRUE(doc.has_value());
  EXPECT_TRUE(sheets_of(doc)[0].rows.empty());
  EXPECT_TRUE(has_long_note(*doc));
  doc = render(content(
      table(row("<table:covered-table-cell table:number-columns-repeated=\"" + huge +
                "\"/><table:table-cell table:number-columns-repeated=\"2\"/>" + text_cell("x")))));
  ASSERT_TRUE(doc.has_value());
  EXPECT_EQ(cells(sheets_of(doc)[0]), "");
  // Counting the cell itself would add one more and wrap to 0, so the total stays at the maximum
  // too.
  EXPECT_EQ(sheets_of(doc)[0].total_cols, UINT64_MAX);
}

// Copies cut by the budget went unnoted.
TEST(OdsFaults, CopiesCutByTheBudgetAreNoted) {
  RenderOptions options;
  options.cell_budget = 10;
  // 20 copies are fewer than the limit for one cell, so only the budget can cut them.
  const auto doc =
      render(content(table(row(text_cell("x", " table:number-columns-repeated=\"20\"")))), options);
  ASSERT_TRUE(doc.has_value());
  EXPECT_EQ(sheets_of(doc)[0].rows[0].size(), 9u); // the row itself took one
  EXPECT_TRUE(has_long_note(*doc));
}

// A merge was recorded before its cell's copies paid the budget: when the first copy was refused,
// the merge started at a cell that was never stored.
TEST(OdsFaults, RefusedCellLeavesNoMerge) {
  RenderOptions options;
  options.cell_budget = 3; // the row and "a", then the blank filler; nothing for "m"
  const std::string spanned =
      text_cell("m", " table:number-columns-spanned=\"2\" table:number-rows-spanned=\"2\"");
  auto doc = render(content(table(row(text_cell("a") + "<table:table-cell/>" + spanned))),
                    options);
  ASSERT_TRUE(doc.has_value());
  // The blank filler stays stored although the cell it made room for was refused.
  EXPECT_EQ(sheets_of(doc)[0].rows.at(0).size(), 2u);
  EXPECT_TRUE(sheets_of(doc)[0].merges.empty());
  EXPECT_TRUE(has_long_note(*doc));
  // With room for it, the same cell is stored and merged.
  options.cell_budget = 4;
  doc = render(content(table(row(text_cell("a") + "<table:table-cell/>" + spanned))), options);
  ASSERT_TRUE(doc.has_value());
  ASSERT_EQ(sheets_of(doc)[0].merges.size(), 1u);
  // The fourth slot pays for "m", which lands in column 2, after "a" and the filler.
  EXPECT_EQ(sheets_of(doc)[0].merges[0].col, 2u);
}

// Tiny tables made millions of sheets.
TEST(OdsFaults, AtMostTwoThousandTables) {
  // An empty table stores no rows or cells, so the cell budget cannot hold back their number; the
  // sheets need a limit of their own. Each round adds two tables, one self-closed and one with an
  // end tag, 5,000 in all.
  std::string tables;
  for (int i = 0; i < 2500; ++i)
    tables += "<table:table/>" + table("");
  const auto doc = render(content(tables));
  ASSERT_TRUE(doc.has_value());
  EXPECT_EQ(sheets_of(doc).size(), kOdsMaxSheets);
  EXPECT_TRUE(has_long_note(*doc));
}

} // namespace
} // namespace vemra::render
