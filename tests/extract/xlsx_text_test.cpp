// Excel 2007-and-later workbook text, from packages built here and one made by LibreOffice.
#include <gtest/gtest.h>

#include "extract/ooxml_text.h"
#include "extract/workbook_text.h"
#include "extract/zip_items.h"
#include "formats/fixture.h"

namespace vemra::extract {
namespace {

using testing::ZipItem;

using testing::item;

// A workbook whose sheets are given as the XML of their sheetData.
std::vector<std::uint8_t> workbook(const std::vector<std::pair<std::string, std::string>>& sheets,
                                   const std::string& shared = "") {
  std::string book = "<workbook><sheets>";
  std::string rels = "<Relationships>";
  std::vector<ZipItem> items;
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    // Numbering starts at 1, and the same number ties the sheet's r:id, its relationship and its
    // part name together: the first sheet is rId1, whose Target is worksheets/sheet1.xml.
    std::string n = std::to_string(i + 1);
    // Each sheet is marked hidden, so the expected texts also show that hidden sheets are
    // extracted.
    book += "<sheet name='" + sheets[i].first + "' sheetId='" + n + "' r:id='rId" + n +
            "' state='hidden'/>";
    rels += "<Relationship Id='rId" + n + "' Target='worksheets/sheet" + n + ".xml'/>";
    items.push_back(item("xl/worksheets/sheet" + n + ".xml",
                         "<worksheet><sheetData>" + sheets[i].second + "</sheetData></worksheet>"));
  }
  // The sheets go into the archive before the workbook part that lists them, so reading cannot
  // depend on the order of the entries.
  items.push_back(item("xl/workbook.xml", book + "</sheets></workbook>"));
  items.push_back(item("xl/_rels/workbook.xml.rels", rels + "</Relationships>"));
  // With no shared strings the part is left out altogether, not written empty.
  if (!shared.empty())
    items.push_back(item("xl/sharedStrings.xml", "<sst>" + shared + "</sst>"));
  return testing::build_zip(items);
}

TEST(XlsxText, CellsRowsAndSheets) {
  // The third row and its cells carry no r attribute, so their places follow from their order
  // alone. Sheet "Two" stores B5 before A5.
  auto text = read_xlsx(workbook(
      {{"One",
        "<row r='1'><c r='A1'><v>12</v></c><c r='B1' t='s'><v>0</v></c><c r='C1' t='b'><v>1</v>"
        "</c></row><row r='2'><c r='A2'><v>3.0</v></c><c r='B2' s='4'/><c r='C2' t='e'>"
        "<v>#DIV/0!</v></c><c r='D2' t='inlineStr'><is><t>in</t></is></c></row>"
        "<row><c><v>0.1</v></c><c t='str'><v></v></c><c t='d'><v>2024-01-01T12:00:00</v></c>"
        "</row>"},
       {"Two", "<row r='5'><c r='B5'><v>45292.5</v></c><c r='A5'><v>-1e-7</v></c></row>"}},
      "<si><t>Total</t></si>"));
  ASSERT_TRUE(text.has_value()) << text.error().message;
  // The unvalued B2 and the error in C2 add neither text nor tab, so "in" directly follows 3. The
  // empty t='str' cell does count as text, hence the two tabs after 0.1. In the second sheet A5
  // comes out before B5, sorted by column.
  EXPECT_EQ(*text, "12\tTotal\ttrue\n3\tin\n0.1\t\t2024-01-01T12:00:00\n\n-0.0000001\t45292.5\n\n");
}

TEST(XlsxText, SharedStringsSkipPhoneticRuns) {
  // The empty <si/> still takes index 0, so index 1 is the string made of two runs. Index 7 lies
  // past the table and its cell is dropped: as an empty text it would leave a tab after "world".
  auto text = read_xlsx(workbook({{"S", "<row><c t='s'><v>1</v></c><c t='s'><v>7</v></c></row>"}},
                                 "<si/><si><r><t>Hello</t></r><r><t xml:space='preserve'> world"
                                 "</t></r><rPh><t>ha</t></rPh></si>"));
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text, "Hello world\n\n");
}

// Excel's escapes of characters XML cannot hold were extracted as written ("_x00e9_").
TEST(XlsxText, EscapedCharactersInStringsAreDecoded) {
  // Decoding makes a single pass: _x005f_ becomes an underscore, and that underscore does not form
  // a new escape with the "x0041_" after it, so the result is "_x0041_" and not "A". The hex
  // digits may be of either case.
  auto text = read_xlsx(workbook({{"S", "<row><c t='s'><v>0</v></c><c t='s'><v>1</v></c>"
                                        "<c t='inlineStr'><is><t>caf_x00E9_</t></is></c></row>"}},
                                 "<si><t>na_x00ef_ve</t></si><si><t>_x005f_x0041_</t></si>"));
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text, "na\u00EFve\t_x0041_\tcaf\u00E9\n\n");
}

TEST(XlsxText, DamagedSheetAddsNothing) {
  // The stray end tag comes after a complete row, so the value 1 has been seen by the time the
  // damage shows; it must still be dropped, along with the sheet's blank line.
  auto text = read_xlsx(workbook(
      {{"Bad", "<row><c><v>1</v></c></row></oops>"}, {"Good", "<row><c><v>2</v></c></row>"}}));
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text, "2\n\n");
}

// Before, the claimed dimension laid out a dense range: a million rows by sixteen thousand
// columns of empty cells for this one-cell sheet.
TEST(XlsxText, ClaimedDimensionCostsNothing) {
  std::string cells = "<row r='3'><c r='C3'><v>7</v></c></row>";
  auto plain = read_xlsx(workbook({{"S", cells}}));
  auto claimed = read_xlsx(workbook({{"S", "<dimension ref='A1:XFD1048576'/>" + cells}}));
  ASSERT_TRUE(plain.has_value() && claimed.has_value());
  // The skipped rows 1 and 2 and columns A and B leave no blank lines or tabs.
  EXPECT_EQ(*plain, "7\n\n");
  EXPECT_EQ(*claimed, *plain);
}

// Before, each of these 50,000 cells copied the 100 kB shared string: 5 GB from a small file.
TEST(XlsxText, RepeatedHugeSharedStringKeepsOnlyTheLimit) {
  std::string rows;
  for (int r = 1; r <= 50000; ++r) {
    rows += "<row r='" + std::to_string(r) + "'><c t='s'><v>0</v></c></row>";
  }
  // The first cell alone passes the limit of 500. The text kept is one character longer than the
  // limit, 501, with no tab or line end.
  auto text =
      read_xlsx(workbook({{"S", rows}}, "<si><t>" + std::string(100000, 'q') + "</t></si>"), 500);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text, std::string(501, 'q'));
}

TEST(XlsxText, Failures) {
  const ReadError damaged =
      ReadError::corrupt("the Excel workbook is damaged and could not be opened");
  // Only the checksum is wrong and the XML itself is intact, so the error has to come from the CRC
  // check of the workbook part.
  EXPECT_EQ(read_xlsx(testing::zip_with_bad_first_entry({item("xl/workbook.xml", "<workbook/>")}))
                .error(),
            damaged);
  EXPECT_EQ(read_xlsx(std::vector<std::uint8_t>(40, 'P')).error(), damaged);
}

// LibreOffice stores these booleans as numbers and one third with the 15 digits it shows.
TEST(XlsxText, LibreOfficeWorkbookThroughTheZipReader) {
  // This goes through the general ZIP entry point instead of read_xlsx, so it also covers
  // recognising the package as a workbook.
  auto result = read_zip_document(testing::read_fixture("office/budget.xlsx"));
  ASSERT_TRUE(result.has_value()) << result.error().message;
  EXPECT_EQ(result->title, "Household Budget");
  EXPECT_EQ(result->pages, std::nullopt);
  EXPECT_EQ(result->text, "Month\tAmount\tPaid\nJanuary\t12\t1\nFebruary\t2.5\n\n"
                          "Miete\t-700\nПродукты 食品\t0.333333333333333\n\n");
}

} // namespace
} // namespace vemra::extract
