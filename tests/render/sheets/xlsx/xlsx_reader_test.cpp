// The .xlsx reader on hand-zipped packages: what LibreOffice never writes (theme, indexed and rgb
// colours, rich and phonetic strings, rows and cells without r, dimension), the workbook's
// errors, the budgets, and one small package per limit that keeps a hostile file bounded.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/sheets/xlsx/xlsx_package.h"
#include "render/sheets/xlsx/xlsx_reader.h"

namespace vemra::render {
namespace {

using testing::xlsx_core;
using testing::xlsx_package;
using testing::xlsx_strings;
using testing::xlsx_styles;
using testing::XlsxTestSheet;
using testing::ZipItem;

// Reads a package that the test expects to be accepted. A refusal is recorded with its reason, and
// an empty Document comes back, so the caller carries on to its own checks instead of
// dereferencing a missing value.
Document must_read(const std::vector<std::uint8_t>& bytes, const RenderOptions& options = {}) {
  auto doc = render_xlsx(bytes, options);
  EXPECT_TRUE(doc.has_value()) << (doc ? "" : doc.error().reason);
  return doc ? std::move(*doc) : Document{};
}

// The result refers into the given document, which must outlive it. When the content is not a list
// of sheets the shared empty list is returned, so size checks fail cleanly rather than the access
// throwing.
const Sheets& sheets_of(const Document& doc) {
  static const Sheets none;
  const auto* sheets = std::get_if<Sheets>(&doc.content);
  return sheets ? *sheets : none;
}

// The sheet's texts, cells joined by "," and rows by "|".
std::string texts(const Sheet& sheet) {
  std::string out;
  for (std::size_t r = 0; r < sheet.rows.size(); ++r) {
    // Separators go before every row and cell except the first, so empty ones stay visible: a row
    // holding 1, an empty row and a row holding 3 give "1||3", and a trailing empty cell leaves a
    // trailing comma.
    if (r > 0)
      out += '|';
    for (std::size_t c = 0; c < sheet.rows[r].size(); ++c) {
      if (c > 0)
        out += ',';
      out += sheet.rows[r][c].text;
    }
  }
  return out;
}

// Wraps the body in a workbook with the single sheet "S"; a body that starts with "<worksheet" is
// used as the whole part. The sheet is returned by value because the document it comes from ends
// with this call.
Sheet one_sheet(const std::string& body, std::vector<ZipItem> extra = {},
                const RenderOptions& options = {}) {
  const Document doc = must_read(xlsx_package({{"S", body, ""}}, std::move(extra)), options);
  const Sheets& sheets = sheets_of(doc);
  return sheets.empty() ? Sheet{} : sheets[0];
}

TEST(XlsxReader, WorkbookErrors) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> package;
    std::string reason;
  };
  // The first package has no workbook part at all and gets its own message. The others do have
  // one, but no visible sheet in it leads to a worksheet part. For "worksheets/gone.xml" the
  // package builder writes the relationship but no part, because a sheet with an explicit target
  // must bring its part among the extras.
  const Case cases[] = {
      {"no workbook part", testing::build_zip({ZipItem("xl/styles.xml", "<styleSheet/>")}),
       std::string(kXlsxNoSheetList)},
      {"all sheets hidden", xlsx_package({{"A", "", "hidden"}, {"B", "", "veryHidden"}}),
       std::string(kXlsxNoSheets)},
      {"no relationships part",
       testing::build_zip(
           {ZipItem("xl/workbook.xml", "<workbook><sheets><sheet name=\"A\" r:id=\"rId1\"/>"
                                       "</sheets></workbook>"),
            ZipItem("xl/worksheets/sheet1.xml", "<worksheet/>")}),
       std::string(kXlsxNoSheets)},
      {"relationship to a missing part", xlsx_package({{"A", "", "", "worksheets/gone.xml"}}),
       std::string(kXlsxNoSheets)},
      {"a sheet without its id",
       testing::build_zip({ZipItem("xl/workbook.xml", "<workbook><sheet name=\"A\"/></workbook>")}),
       std::string(kXlsxNoSheets)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto doc = render_xlsx(c.package, RenderOptions{});
    ASSERT_FALSE(doc.has_value());
    EXPECT_EQ(doc.error(), RenderError::unreadable(c.reason));
  }
}

TEST(XlsxReader, DamagedOrOversizedPartsFailTheFile) {
  // A damaged core-properties part fails the file even though the sheets could be read.
  auto damaged = xlsx_package({{"A", "<row><c><v>1</v></c></row>"}},
                              {ZipItem("docProps/core.xml", xlsx_core("T"), true)});
  // Corrupt the deflated data of the last local entry (the core part).
  const std::string marker = "docProps/core.xml";
  // The part's name occurs twice in the zip, in its local header and in the central directory at
  // the end. The search stops at the first, the local header, where the entry's data comes after
  // the name.
  auto at = std::search(damaged.begin(), damaged.end(), marker.begin(), marker.end());
  ASSERT_NE(at, damaged.end());
  // XOR with a non-zero value changes each of the 12 bytes whatever it held, so the damage does
  // not depend on how the part was compressed.
  for (auto p = at + static_cast<std::ptrdiff_t>(marker.size());
       p < at + static_cast<std::ptrdiff_t>(marker.size()) + 12; ++p)
    *p = static_cast<std::uint8_t>(*p ^ 0x5A);
  auto doc = render_xlsx(damaged, RenderOptions{});
  ASSERT_FALSE(doc.has_value());
  EXPECT_EQ(doc.error(), RenderError::unreadable("a part of the file is damaged"));

  // A styles part over the part limit is too large.
  RenderOptions small;
  small.max_part_bytes = 64;
  auto big_styles = xlsx_package({{"A", ""}}, {ZipItem("xl/styles.xml", std::string(100, ' '))});
  doc = render_xlsx(big_styles, small);
  ASSERT_FALSE(doc.has_value());
  EXPECT_EQ(doc.error().kind, RenderErrorKind::TooLarge);
}

TEST(XlsxReader, WorkbookPartsTitleAndDateSystem) {
  struct Case {
    const char* pr;
    const char* title;
    std::optional<std::string> expected_title;
    const char* date;
  };
  // Serial 45292 is 2024-01-01 in the 1900 date system. The 1904 system starts 1,462 days later,
  // which gives 2028-01-02. "1" and "true" switch it on, while "TRUE" does not, and a later
  // workbookPr without the attribute switches it off again. A title keeps its outer spaces, but
  // one made only of white space counts as no title.
  const Case cases[] = {
      {"<workbookPr date1904=\"1\"/>", "  Report  ", "  Report  ", "2028-01-02"},
      {"<workbookPr date1904=\"true\"/>", " \t ", std::nullopt, "2028-01-02"},
      {"<workbookPr date1904=\"TRUE\"/>", "", std::nullopt, "2024-01-01"},
      {"<workbookPr date1904=\"1\"/><workbookPr/>", "x", "x", "2024-01-01"},
  };
  // The cell's s="1" picks the second xf, the one with the date format; the empty first xf only
  // takes up index 0.
  const std::string styles =
      xlsx_styles("<numFmts><numFmt numFmtId=\"164\" formatCode=\"yyyy-mm-dd\"/></numFmts>"
                  "<cellXfs><xf/><xf numFmtId=\"164\"/></cellXfs>");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pr);
    const Document doc = must_read(xlsx_package(
        {{"Dates", "<row><c s=\"1\"><v>45292</v></c></row>"}},
        {ZipItem("xl/styles.xml", styles), ZipItem("docProps/core.xml", xlsx_core(c.title))},
        c.pr));
    EXPECT_EQ(doc.title, c.expected_title);
    ASSERT_EQ(sheets_of(doc).size(), 1u);
    EXPECT_EQ(texts(sheets_of(doc)[0]), c.date);
  }
}

TEST(XlsxReader, SheetsInOrderHiddenLeftOutChartSheetEmpty) {
  // The chart sheet names its own target, so the builder adds no worksheet for it and the part
  // comes from the extra item. It keeps its place in the list as a sheet without rows. The hidden
  // sheet is left out without a note.
  const Document doc = must_read(
      xlsx_package({{"First", "<row><c t=\"inlineStr\"><is><t>a</t></is></c></row>"},
                    {"Gone", "<row><c><v>1</v></c></row>", "hidden"},
                    {"Chart", "<chartsheet xmlns=\"s\"><drawing r:id=\"x\"/></chartsheet>", "",
                     "chartsheets/sheet1.xml"},
                    {"Last &amp; final", "<row><c><v>2</v></c></row>"}},
                   {ZipItem("xl/chartsheets/sheet1.xml", "<chartsheet xmlns=\"s\"/>")}));
  const Sheets& sheets = sheets_of(doc);
  ASSERT_EQ(sheets.size(), 3u);
  EXPECT_EQ(sheets[0].name, "First");
  EXPECT_EQ(sheets[1].name, "Chart");
  EXPECT_TRUE(sheets[1].rows.empty());
  EXPECT_EQ(sheets[2].name, "Last & final");
  EXPECT_EQ(texts(sheets[2]), "2");
  EXPECT_TRUE(doc.notes.empty());
}

TEST(XlsxReader, RowsAndCellsWithoutReferences) {
  struct Case {
    const char* name;
    std::string body;
    std::string texts;
    std::uint64_t total_rows;
  };
  // The r attributes count from 1, stored rows and columns from 0. In the fourth case B2 is column
  // 1 and ABCD2 is no usable column, so its cell takes the next one, 2. In the sixth, A3 puts its
  // cell in row 2 while the running row stays 0 and the running column moves on to 1, hence
  // ",2||1". In the seventh, the second cell opens before the first has closed: the first loses
  // its value but still uses up column 0.
  const Case cases[] = {
      {"cells without r fill the row", "<row><c><v>1</v></c><c><v>2</v></c><c/></row>", "1,2,", 1},
      {"rows without r follow on", "<row><c><v>1</v></c></row><row/><row><c><v>3</v></c></row>",
       "1||3", 3},
      {"r=0 is row 0", "<row r=\"0\"><c><v>1</v></c></row>", "1", 1},
      {"a four-letter reference falls back",
       "<row r=\"2\"><c r=\"B2\"><v>1</v></c>"
       "<c r=\"ABCD2\"><v>2</v></c></row>",
       "|,1,2", 2},
      {"a reference moves the running column", "<row><c r=\"C1\"><v>1</v></c><c><v>2</v></c></row>",
       ",,1,2", 1},
      {"a cell's own row is not the running row",
       "<row r=\"1\"><c r=\"A3\"><v>1</v></c><c><v>2</v></c></row>", ",2||1", 3},
      {"an unfinished cell is dropped", "<row><c><v>1</v><c><v>2</v></c></row>", ",2", 1},
      {"empty rows count", "<row r=\"5\"/>", "", 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Sheet sheet = one_sheet(c.body);
    EXPECT_EQ(texts(sheet), c.texts);
    EXPECT_EQ(sheet.total_rows, c.total_rows);
  }
}

TEST(XlsxReader, ColumnWidths) {
  struct Case {
    const char* col;
    std::vector<float> widths;
  };
  // The range 2 to 300 is cut to the 100 kept columns. Column 0, which the range does not cover,
  // takes the default of 48 points.
  std::vector<float> wide(100, 56.25f);
  wide[0] = 48.0f;
  // The expected widths follow (characters * 7 + 5) * 0.75 points: 10 gives 56.25, 2 gives 14.25
  // and 0 gives 3.75. Columns before the first described one are filled with the default. A range
  // that starts at 0, runs backwards or starts past column 100 is ignored, as is a missing or
  // infinite width.
  const Case cases[] = {
      {"<col min=\"2\" max=\"300\" width=\"10\"/>", wide},
      {"<col min=\"1\" max=\"1\" width=\"2\"/>", {14.25f}},
      {"<col min=\"3\" max=\"3\" width=\"0\"/>", {48.0f, 48.0f, 3.75f}},
      {"<col min=\"0\" max=\"3\" width=\"10\"/>", {}},
      {"<col min=\"3\" max=\"2\" width=\"10\"/>", {}},
      {"<col min=\"1\" max=\"1\" width=\"inf\"/>", {}},
      {"<col min=\"1\" max=\"1\" width=\"1e38\"/>", {}}, // the width in points overflows
      {"<col min=\"1\" max=\"1\"/>", {}},
      {"<col min=\"101\" max=\"200\" width=\"5\"/>", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.col);
    const Sheet sheet =
        one_sheet(std::string("<worksheet><cols>") + c.col + "</cols><sheetData/></worksheet>");
    EXPECT_EQ(sheet.col_widths, c.widths);
  }
}

TEST(XlsxReader, MergesAndDimension) {
  // Rows 1 and 3 are given, so three rows are stored, the middle one empty, and the totals from
  // the cells alone are 3 by 1.
  const std::string rows = "<sheetData><row r=\"1\"><c><v>1</v></c></row>"
                           "<row r=\"3\"><c><v>3</v></c></row></sheetData>";
  struct Case {
    const char* name;
    std::string before;
    std::string after;
    std::vector<std::vector<std::uint64_t>> merges;
    std::uint64_t total_rows;
    std::uint64_t total_cols;
  };
  // Merges are listed as first row, first column, row count and column count, counted from 0. CU
  // is column 98 and ZZ column 701, so CU1:ZZ9 spans 604 columns: only the start must lie in the
  // kept area. CW is column 100, the first one not kept, and A4 starts in row 3 where only rows 0
  // to 2 are stored. A dimension can raise the totals but not lower them, and the last one counts,
  // so an unreadable one cancels the one before it.
  const Case cases[] = {
      {"a range", "", "<mergeCells><mergeCell ref=\"A1:C2\"/></mergeCells>", {{0, 0, 2, 3}}, 3, 1},
      {"one cell", "", "<mergeCell ref=\"B3\"/>", {{2, 1, 1, 1}}, 3, 1},
      {"last before first", "", "<mergeCell ref=\"B2:A1\"/>", {}, 3, 1},
      {"starting past the kept columns", "", "<mergeCell ref=\"CW1:CX2\"/>", {}, 3, 1},
      {"in a row that is not stored", "", "<mergeCell ref=\"A4:B5\"/>", {}, 3, 1},
      {"extent not cut", "", "<mergeCell ref=\"CU1:ZZ9\"/>", {{0, 98, 9, 604}}, 3, 1},
      {"dimension", "<dimension ref=\"A1:Z5000\"/>", "", {}, 5000, 26},
      {"one-cell dimension", "<dimension ref=\"A1\"/>", "", {}, 3, 1},
      {"a bad dimension is none", "<dimension ref=\"A1:Z9\"/><dimension ref=\"x\"/>", "", {}, 3, 1},
      {"a merge inside an open cell still counts",
       "",
       "<sheetData><row r=\"1\"><c><mergeCell ref=\"A1:B1\"/><dimension ref=\"A1:J20\"/>"
       "<col min=\"1\" max=\"1\" width=\"1\"/><v>9</v></c></row></sheetData>",
       {{0, 0, 1, 2}},
       20,
       10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Sheet sheet = one_sheet("<worksheet>" + c.before + rows + c.after + "</worksheet>");
    std::vector<std::vector<std::uint64_t>> merges;
    for (const Merge& m : sheet.merges)
      merges.push_back({m.row, m.col, m.rows, m.cols});
    EXPECT_EQ(merges, c.merges);
    EXPECT_EQ(sheet.total_rows, c.total_rows);
    EXPECT_EQ(sheet.total_cols, c.total_cols);
  }
}

TEST(XlsxReader, CellsPastTheKeptColumnsCountButAreNotStored) {
  // ET is the 150th column (5 * 26 + 20). Its cell raises the total, but the stored row is not
  // padded out towards it and still holds the one cell.
  const Sheet sheet = one_sheet("<row><c r=\"A1\"><v>1</v></c><c r=\"ET1\"><v>2</v></c></row>");
  EXPECT_EQ(texts(sheet), "1");
  EXPECT_EQ(sheet.total_cols, 150u);
}

TEST(XlsxReader, CellBudgetOverTwoSheets) {
  std::string body;
  // Each of these rows costs 51 of the budget, 1 for the row and 50 for its cells, so the first
  // sheet takes 51,000.
  for (int r = 1; r <= 1000; ++r) {
    body += "<row r=\"" + std::to_string(r) + "\">";
    for (int c = 0; c < 50; ++c)
      body += "<c><v>1</v></c>";
    body += "</row>";
  }
  const Document doc = must_read(
      xlsx_package({{"One", body}, {"Two", body}, {"Three", "<row><c><v>x</v></c></row>"}}));
  const Sheets& sheets = sheets_of(doc);
  ASSERT_EQ(sheets.size(), 3u);
  EXPECT_EQ(sheets[0].rows.size(), 1000u);
  // 100,000 - 51,000 = 49,000 left: 960 rows of 51 and 40 more (a row and 39 cells).
  EXPECT_EQ(sheets[1].rows.size(), 961u);
  EXPECT_EQ(sheets[1].rows.back().size(), 39u);
  // Reading stops where the budget runs out, so this total covers the rows reached and not the
  // 1,000 in the part.
  EXPECT_EQ(sheets[1].total_rows, 961u);
  // The budget belongs to the workbook, not to a sheet: nothing is left for the third sheet, so
  // even its single cell is refused and it gets a note as well.
  EXPECT_TRUE(sheets[2].rows.empty());
  EXPECT_EQ(doc.notes, (std::vector<std::string>{
                           "Sheet \"Two\" is large, so only the first part of it is shown.",
                           "Sheet \"Three\" is large, so only the first part of it is shown."}));
}

TEST(XlsxReader, StringsThemeAndStyles) {
  // The colours stand in file order, but theme indexes 0 and 1 are swapped against it: index 1
  // means dk1, although lt1 is second here. Read in plain file order, the first cell's text would
  // turn out white. From index 4 on, here accent1, the order agrees again. A system colour is
  // taken from its lastClr.
  const std::string theme =
      "<a:theme xmlns:a=\"a\"><a:themeElements><a:clrScheme name=\"x\">"
      "<a:dk1><a:sysClr val=\"windowText\" lastClr=\"000000\"/></a:dk1>"
      "<a:lt1><a:sysClr val=\"window\" lastClr=\"FFFFFF\"/></a:lt1>"
      "<a:dk2><a:srgbClr val=\"1F497D\"/></a:dk2><a:lt2><a:srgbClr val=\"EEECE1\"/></a:lt2>"
      "<a:accent1><a:srgbClr val=\"4F81BD\"/></a:accent1>"
      "</a:clrScheme></a:themeElements></a:theme>";
  // The xf entries pick fonts and fills by position. Font 3 has a b element with val="false",
  // which must not make the text bold, and its rgb value begins with an alpha byte that is
  // dropped. Fill 1 does name a red foreground, but its pattern is not solid.
  const std::string styles = xlsx_styles(
      "<fonts><font/><font><b/><color theme=\"1\"/></font><font><i/><color indexed=\"10\"/>"
      "</font><font><b val=\"false\"/><color rgb=\"FF00B050\"/></font></fonts>"
      "<fills><fill><patternFill patternType=\"none\"/></fill>"
      "<fill><patternFill patternType=\"gray125\"><fgColor rgb=\"FFFF0000\"/></patternFill></fill>"
      "<fill><patternFill patternType=\"solid\"><fgColor theme=\"4\" tint=\"0.5\"/></patternFill>"
      "</fill></fills>"
      "<cellXfs><xf/><xf fontId=\"1\" fillId=\"2\"/><xf fontId=\"2\" fillId=\"1\">"
      "<alignment horizontal=\"centerContinuous\"/></xf><xf fontId=\"3\">"
      "<alignment horizontal=\"fill\"/></xf></cellXfs>");
  // The first entry joins its two runs and leaves out the phonetic text in rPh. The empty second
  // entry must keep its index, or the cell that names index 2 would find nothing.
  const std::string strings = xlsx_strings(
      "<si><r><t>Hello</t></r><r><rPr><b/></rPr><t xml:space=\"preserve\"> world</t></r>"
      "<rPh sb=\"0\" eb=\"1\"><t>HARO</t></rPh></si><si/><si><t>third &amp; last</t></si>");
  // The index " 2 " is read despite its spaces. Index 7 lies past the three entries, and such a
  // cell shows an ellipsis instead of staying blank.
  const Sheet sheet =
      one_sheet("<row><c t=\"s\" s=\"1\"><v>0</v></c><c t=\"s\" s=\"2\"><v> 2 </v></c>"
                "<c t=\"s\" s=\"3\"><v>1</v></c><c t=\"s\"><v>7</v></c>"
                "<c t=\"inlineStr\"><is><t>in</t><rPh><t>PH</t></rPh></is></c></row>",
                {ZipItem("xl/theme/theme1.xml", theme), ZipItem("xl/styles.xml", styles),
                 ZipItem("xl/sharedStrings.xml", strings)});
  ASSERT_EQ(sheet.rows.size(), 1u);
  const auto& cells = sheet.rows[0];
  ASSERT_EQ(cells.size(), 5u);
  EXPECT_EQ(cells[0].text, "Hello world");
  EXPECT_TRUE(cells[0].bold);
  EXPECT_EQ(cells[0].color, (Rgb{0, 0, 0}));         // theme 1 is dk1
  EXPECT_EQ(cells[0].fill, (Rgb{0x4F, 0x81, 0xBD})); // accent1, its tint ignored
  EXPECT_EQ(cells[1].text, "third & last");
  EXPECT_TRUE(cells[1].italic);
  EXPECT_EQ(cells[1].color, (Rgb{0xFF, 0, 0})); // indexed 10
  EXPECT_EQ(cells[1].fill, std::nullopt);       // a gray pattern has no fill colour
  EXPECT_EQ(cells[1].align, Align::Center);
  EXPECT_EQ(cells[2].text, ""); // the empty si keeps the later indexes
  EXPECT_FALSE(cells[2].bold);
  EXPECT_EQ(cells[2].color, (Rgb{0x00, 0xB0, 0x50}));
  EXPECT_EQ(cells[2].align, Align::Left); // "fill" aligns by the kind
  EXPECT_EQ(cells[3].text, "\xE2\x80\xA6");
  EXPECT_EQ(cells[4].text, "inPH"); // inline strings keep their phonetic text
}

// Excel's escapes of characters XML cannot hold showed as written: "Line_x000D_" for a line
// that ended in a carriage return.
TEST(XlsxReader, EscapedCharactersInStringsAreDecoded) {
  // The second string checks that decoding is a single pass: _x005F_ becomes an underscore, and
  // the "x0041_" after it is left as text. Decoding the result again would turn "_x0041_" into
  // "A". The third has its hex digits in lower case.
  const std::string strings = xlsx_strings(
      "<si><t>Line_x000D_\nTwo</t></si><si><t>_x005F_x0041_</t></si><si><t>_x00e9_</t></si>");
  const Sheet sheet = one_sheet("<row><c t=\"s\"><v>0</v></c><c t=\"s\"><v>1</v></c>"
                                "<c t=\"s\"><v>2</v></c><c t=\"inlineStr\"><is><t>a_x0009_b"
                                "</t></is></c></row>",
                                {ZipItem("xl/sharedStrings.xml", strings)});
  EXPECT_EQ(texts(sheet), "Line\r\nTwo,_x0041_,\u00E9,a\tb");
}

TEST(XlsxReader, ValueKinds) {
  // The id 164 is declared twice on purpose. Style 2 names a number format and a font that do not
  // exist, and styles 3 and 4 use the built-in formats 10 and 14, which need no declaration.
  const std::string styles = xlsx_styles(
      "<numFmts><numFmt numFmtId=\"164\" formatCode=\"0.0\"/><numFmt numFmtId=\"164\" "
      "formatCode=\"0.000\"/></numFmts><cellXfs><xf/><xf numFmtId=\"164\"><alignment "
      "horizontal=\"left\"/></xf><xf numFmtId=\"300\" fontId=\"99\"/><xf numFmtId=\"10\"/>"
      "<xf numFmtId=\"14\"/></cellXfs>");
  struct Case {
    const char* cell;
    std::string text;
    Align align;
  };
  // Without an alignment in the style, numbers go right, text left, and booleans and errors to the
  // centre. A boolean is true only for "1" after trimming, so "true" reads as FALSE. An untyped
  // value that is no number is shown as text. 1e400 is too large for a double and shows #NUM!, but
  // stays right-aligned because the cell is still a number, unlike one of type "e".
  const Case cases[] = {
      {"<c t=\"b\"><v>1</v></c>", "TRUE", Align::Center},
      {"<c t=\"b\"><v> 1 </v></c>", "TRUE", Align::Center},
      {"<c t=\"b\"><v>true</v></c>", "FALSE", Align::Center},
      {"<c t=\"e\"><v>#DIV/0!</v></c>", "#DIV/0!", Align::Center},
      {"<c t=\"d\"><v>2024-02-29T10:00:00</v></c>", "2024-02-29T10:00:00", Align::Left},
      {"<c t=\"str\"><f>A1</f><v> 12 </v></c>", " 12 ", Align::Left},
      {"<c><v>abc</v></c>", "abc", Align::Left},
      {"<c t=\"n\"><v>1.5</v></c>", "1.5", Align::Right},
      {"<c t=\"S\"><v>1.5</v></c>", "1.5", Align::Right},   // types are case-sensitive
      {"<c s=\"1\"><v>2</v></c>", "2.000", Align::Left},    // the later numFmt 164 holds
      {"<c s=\"2\"><v>0.25</v></c>", "0.25", Align::Right}, // numFmt 300: General
      {"<c s=\"3\"><v>0.25</v></c>", "25.00%", Align::Right},
      {"<c s=\"4\"><v>45351</v></c>", "2/29/2024", Align::Right},
      {"<c s=\"40\"><v>0.25</v></c>", "0.25", Align::Right}, // a style past the list
      {"<c s=\"1\"/>", "", Align::Left},                     // a styled blank
      {"<c><v>1e400</v></c>", "#NUM!", Align::Right},
      {"<c><v>&#49;&#50;</v></c>", "12", Align::Right},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cell);
    const Sheet sheet =
        one_sheet(std::string("<row>") + c.cell + "</row>", {ZipItem("xl/styles.xml", styles)});
    // Even the styled blank must be stored as a cell. These two checks also guard the indexing
    // below them.
    ASSERT_EQ(sheet.rows.size(), 1u);
    ASSERT_EQ(sheet.rows[0].size(), 1u);
    EXPECT_EQ(sheet.rows[0][0].text, c.text);
    EXPECT_EQ(sheet.rows[0][0].align, c.align);
    EXPECT_FALSE(sheet.rows[0][0].bold);
  }
}

// ---------------------------------------------------------------------------------------------
// Limits that keep a hostile workbook bounded

TEST(XlsxLimits, OneLongSharedStringNamedByManyCells) {
  // 16 MiB of text named by 100,000 cells: each cell holds Excel's most, and the workbook stops
  // at its text budget with the sheet's note.
  const std::string strings = xlsx_strings("<si><t>" + std::string(16u << 20, 'x') + "</t></si>");
  // A row with one cell costs 2 of the cell budget of 100,000, which would allow 50,000 rows. The
  // row count expected below is the text budget's, so that one has to run out first.
  std::string body;
  for (int r = 0; r < 100000; ++r)
    body += "<row><c t=\"s\"><v>0</v></c></row>";
  const Document doc =
      must_read(xlsx_package({{"Big", body}}, {ZipItem("xl/sharedStrings.xml", strings)}));
  const Sheet& sheet = sheets_of(doc).at(0);
  // The division rounds down: a cell whose text no longer fits is refused whole, and its row is
  // not stored either.
  EXPECT_EQ(sheet.rows.size(), kSheetTextBudget / kMaxCellTextChars);
  EXPECT_EQ(sheet.rows[0][0].text.size(), kMaxCellTextChars);
  EXPECT_EQ(doc.notes.size(), 1u);
}

TEST(XlsxLimits, LongFormatCodesAndManyCellFormats) {
  std::string xfs;
  for (std::size_t i = 0; i < kMaxStyleEntries + 10; ++i)
    xfs += "<xf numFmtId=\"164\"/>";
  // The entry after the cap uses 0.00, so a reader that kept it would also make the list longer
  // than the cap.
  xfs += "<xf numFmtId=\"165\"/>"; // past the cap: never a style
  const std::string styles = xlsx_styles(
      "<numFmts><numFmt numFmtId=\"164\" formatCode=\"" + std::string(2000, '0') +
      "\"/><numFmt numFmtId=\"165\" formatCode=\"0.00\"/></numFmts><cellXfs>" + xfs + "</cellXfs>");
  const auto list = read_xlsx_styles(styles, {});
  ASSERT_EQ(list.size(), kMaxStyleEntries);
  EXPECT_EQ(*list[0].num_format, "General");
  // Comparing the pointers shows that the styles share one string; a copy for each would multiply
  // the memory by the number of entries.
  EXPECT_EQ(list[0].num_format.get(), list.back().num_format.get()); // one shared code
  const Sheet sheet = one_sheet("<row><c s=\"0\"><v>3</v></c><c s=\"65536\"><v>3</v></c></row>",
                                {ZipItem("xl/styles.xml", styles)});
  // With the 0.00 code a cell would show 3.00, and with the long code a run of 2,000 digits.
  EXPECT_EQ(texts(sheet), "3,3");
}

TEST(XlsxLimits, EachPartIsReadOnceAndSheetsAreCapped) {
  // The second and third targets name the first sheet's part again. The third is absolute and has
  // "." and an empty segment in it, so paths must be normalised before they are compared. The
  // fourth sheet gets sheet4.xml, a part of its own.
  std::vector<XlsxTestSheet> sheets = {{"A", "<row><c><v>1</v></c></row>"},
                                       {"Again", "", "", "worksheets/sheet1.xml"},
                                       {"Also again", "", "", "/xl/./worksheets//sheet1.xml"},
                                       {"B", "<row><c><v>2</v></c></row>"}};
  Document doc = must_read(xlsx_package(sheets));
  ASSERT_EQ(sheets_of(doc).size(), 2u);
  EXPECT_EQ(sheets_of(doc)[1].name, "B");

  std::vector<XlsxTestSheet> many;
  for (std::size_t i = 0; i < kMaxXlsxSheets + 5; ++i)
    many.push_back({"S" + std::to_string(i), ""});
  doc = must_read(xlsx_package(many));
  EXPECT_EQ(sheets_of(doc).size(), kMaxXlsxSheets);
  // Sheets past the cap are dropped without a note, unlike sheets cut by a budget.
  EXPECT_TRUE(doc.notes.empty());

  // The workbook part's list itself is bounded: entries past the cap are never read.
  std::string entries;
  // Hidden entries fill the list up to its cap, which leaves the visible sheet "V" one place past
  // it. Its relationship and part are valid, so the workbook would open if that entry were read.
  for (std::size_t i = 0; i < kMaxXlsxSheetEntries; ++i)
    entries += "<sheet name=\"h\" r:id=\"rId1\" state=\"hidden\"/>";
  const auto bounded = testing::build_zip(
      {ZipItem("xl/workbook.xml", "<workbook><sheets>" + entries +
                                      "<sheet name=\"V\" r:id=\"rId1\"/></sheets></workbook>"),
       ZipItem("xl/_rels/workbook.xml.rels",
               "<Relationships><Relationship Id=\"rId1\" Target=\"worksheets/s.xml\"/>"
               "</Relationships>"),
       ZipItem("xl/worksheets/s.xml", testing::xlsx_worksheet(""))});
  const auto none = render_xlsx(bounded, RenderOptions{});
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error(), RenderError::unreadable(std::string(kXlsxNoSheets)));
}

TEST(XlsxLimits, RowIndicesSaturateInsteadOfWrapping) {
  // The last possible row, then rows without r: none may land on row 0.
  const Document doc = must_read(
      xlsx_package({{"S", "<row r=\"18446744073709551615\"/><row><c><v>1</v></c></row><row/>"
                          "<row><c><v>2</v></c></row>"}}));
  const Sheet& sheet = sheets_of(doc).at(0);
  EXPECT_TRUE(sheet.rows.empty());
  // The first row's number is the largest 64-bit value, so its index is one less and the total is
  // already at the maximum. Adding 1 for the rows that follow would wrap round to 0 and put their
  // cells at the top of the sheet.
  EXPECT_EQ(sheet.total_rows, UINT64_MAX);
  // Rows are stored by position, so one at such an index would need all the rows before it as
  // well.
  EXPECT_EQ(doc.notes.size(), 1u); // the far row cannot be paid for
}

TEST(XlsxLimits, MergesAreBoundedLikeCells) {
  std::string merges;
  for (int i = 0; i < 50; ++i)
    merges += "<mergeCell ref=\"A1:B2\"/><mergeCell ref=\"CW1:CX2\"/>";
  RenderOptions options;
  options.cell_budget = 20;
  const std::string sheet = "<worksheet><sheetData><row><c><v>1</v></c></row></sheetData>"
                            "<mergeCells>" +
                            merges + "</mergeCells></worksheet>";
  // By the count in CellBudgetOverTwoSheets, sheet A's row and cell take 2 of the 20, yet 20
  // merges are kept: merges are counted apart from cells, up to the same number. Repeated ranges
  // count each time, and sheet B finds nothing left.
  const Document doc = must_read(xlsx_package({{"A", sheet}, {"B", sheet}}), options);
  // Those past the kept columns are dropped at once; the rest stop at the workbook's budget.
  EXPECT_EQ(sheets_of(doc).at(0).merges.size(), 20u);
  EXPECT_TRUE(sheets_of(doc).at(1).merges.empty());
}

TEST(XlsxLimits, AWorksheetCutAtThePartLimitGetsItsNote) {
  std::string body;
  for (int r = 1; r <= 200; ++r)
    body += "<row r=\"" + std::to_string(r) + "\"><c><v>" + std::to_string(r) + "</v></c></row>";
  const auto package = xlsx_package({{"Cut", body}, {"Whole", "<row><c><v>1</v></c></row>"}});
  RenderOptions options;
  // A row takes 32 to 36 bytes here, so about 57 of the 200 fit. A worksheet over the limit does
  // not fail the file: the rows before the cut are kept. The limit is per part, so "Whole" gets no
  // note.
  options.max_part_bytes = 2000;
  const Document doc = must_read(package, options);
  ASSERT_EQ(sheets_of(doc).size(), 2u);
  EXPECT_GT(sheets_of(doc)[0].rows.size(), 10u);
  EXPECT_LT(sheets_of(doc)[0].rows.size(), 200u);
  EXPECT_EQ(doc.notes, (std::vector<std::string>{
                           "Sheet \"Cut\" is large, so only the first part of it is shown."}));
  // A part that ends exactly at the limit is whole.
  const std::string rows = "<row><c><v>1</v></c></row>" + std::string(1000, ' ');
  // The 1,000 spaces keep this limit above the size of the other parts. Without them the worksheet
  // would be about 100 bytes long, less than the workbook part, which must fit as well.
  options.max_part_bytes = testing::xlsx_worksheet(rows).size();
  const Document whole = must_read(xlsx_package({{"Exact", rows}}), options);
  EXPECT_TRUE(whole.notes.empty());
}

TEST(XlsxLimits, AWorksheetCutByTheArchiveInflationBudgetGetsItsNote) {
  // The first sheet spends almost all the archive may inflate; the second is cut by what is left.
  const std::string padding(formats::kMaxArchiveInflatedBytes - 4096, ' ');
  // The padding follows the row data, so the sheet's only cell is read before it, and the sheet
  // still ends within the allowance and gets no note.
  const std::string first =
      "<worksheet><sheetData><row><c><v>1</v></c></row></sheetData>" + padding + "</worksheet>";
  std::string second;
  // These rows come to about 28,000 bytes, far more than the 4,096 left, part of which the
  // workbook, its relationships and the first sheet's own markup have already used.
  for (int r = 1; r <= 1000; ++r)
    second += "<row><c><v>" + std::to_string(r) + "</v></c></row>";
  const Document doc = must_read(xlsx_package({{"First", first}, {"Second", second}}));
  ASSERT_EQ(sheets_of(doc).size(), 2u);
  EXPECT_EQ(texts(sheets_of(doc)[0]), "1");
  EXPECT_LT(sheets_of(doc)[1].rows.size(), 1000u);
  EXPECT_EQ(doc.notes, (std::vector<std::string>{
                           "Sheet \"Second\" is large, so only the first part of it is shown."}));
}

} // namespace
} // namespace vemra::render
