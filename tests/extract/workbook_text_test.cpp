// Workbook text: values, rows and sheets, from BIFF workbooks built record by record and from
// workbooks made by LibreOffice.
#include "extract/workbook_text.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "extract/biff_builder.h"
#include "formats/cfb_builder.h"
#include "formats/code_pages.h"
#include "formats/fixture.h"

namespace vemra::extract {
namespace {

using testing::ByteVector;

std::vector<std::uint8_t> xls_file(const ByteVector& workbook) {
  return testing::build_cfb({testing::CfbNode::stream(u"Workbook", workbook)}).bytes;
}

TEST(WorkbookText, NumberText) {
  struct Case {
    double value;
    std::string_view text;
  };
  const Case cases[] = {
      {3.0, "3"},
      {2.5, "2.5"},
      {0.0000001, "0.0000001"},
      {1.0 / 3.0, "0.3333333333333333"},
      {45292.0, "45292"},
      {45292.5, "45292.5"},
      {-700.0, "-700"},
      {1e21, "1000000000000000000000"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(number_text(c.value), c.text) << c.text;
}

// Values of few decimals take a quicker way than the general shortest form; both must agree,
// also next to where the quicker way gives up.
TEST(WorkbookText, NumberTextIsTheShortestFixedForm) {
  auto shortest_fixed = [](double v) {
    char buffer[400];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed);
    return std::string(buffer, result.ptr);
  };
  std::mt19937_64 random(11);
  std::vector<double> values = {0.1,
                                0.3,
                                1e-11,
                                123456.789,
                                9007199254740991.0,
                                0.07,
                                -0.5,
                                1e11,
                                0.1 + 0.2,
                                4503599627370495.5,
                                999.99,
                                1e-12,
                                5e-324,
                                1.7976931348623157e308,
                                -0.0};
  for (int i = 0; i < 20000; ++i) {
    const std::uint64_t bits = random();
    const double scale = std::pow(10.0, static_cast<double>(bits % 13));
    values.push_back(static_cast<double>(static_cast<std::int64_t>(bits >> 20) % 100000000) /
                     scale);
    values.push_back(std::ldexp(static_cast<double>(bits >> 11), static_cast<int>(bits % 90) - 80));
  }
  for (double v : values) {
    const double neighbours[] = {v, std::nextafter(v, INFINITY), std::nextafter(v, -INFINITY)};
    for (double n : neighbours)
      ASSERT_EQ(number_text(n), shortest_fixed(n)) << std::hexfloat << n;
  }
}

TEST(WorkbookText, RowCellsText) {
  std::vector<CellValue> row{std::int64_t{12}, CellEmpty{}, CellText{nullptr, "Total"},
                             CellError{},      true,        CellText{nullptr, ""}};
  EXPECT_EQ(row_cells_text(row), (std::vector<std::string>{"12", "Total", "true", ""}));
}

TEST(WorkbookText, XlsSheetsAndCells) {
  using namespace testing;
  auto workbook = biff_workbook(
      {{"First",
        {number_cell(0, 0, 12), sst_cell(0, 1, 0), bool_cell(0, 2, 1, 0), rk_cell(1, 0, 14),
         blank_cell(1, 1), label_cell(1, 2, "x"), bool_cell(2, 0, 7, 1), blank_cell(2, 1)}},
       {"Second", {string_formula(0, 1, "formula"), rk_cell(0, 0, 0x3FF00001)}}},
      sst_records({"Total"}));
  auto text = read_xls(xls_file(workbook));
  ASSERT_TRUE(text.has_value()) << text.error().message;
  EXPECT_EQ(*text, "12\tTotal\ttrue\n3\tx\n\n0.01\tformula\n\n");
}

// Sheets stored row by row are written as they are walked, others sorted first; a later cell at
// the same position replaces an earlier one either way.
TEST(WorkbookText, XlsCellOrder) {
  using namespace testing;
  struct Case {
    const char* name;
    std::vector<ByteVector> cells;
    std::string text;
  };
  const Case cases[] = {
      {"in order",
       {number_cell(0, 0, 1), label_cell(0, 2, "c"), number_cell(3, 1, 2)},
       "1\tc\n2\n\n"},
      {"out of order",
       {number_cell(3, 1, 2), label_cell(0, 2, "c"), number_cell(0, 0, 1)},
       "1\tc\n2\n\n"},
      {"repeated in order",
       {label_cell(0, 0, "old"), label_cell(0, 0, "new"), bool_cell(0, 1, 1, 0)},
       "new\ttrue\n\n"},
      {"repeated out of order",
       {label_cell(1, 0, "b"), label_cell(0, 0, "old"), label_cell(0, 0, "new")},
       "new\nb\n\n"},
      {"an error replaces",
       {label_cell(0, 0, "a"), bool_cell(0, 0, 7, 1), label_cell(0, 1, "b")},
       "b\n\n"},
  };
  for (const Case& c : cases) {
    auto text = read_xls(xls_file(biff_workbook({{"S", c.cells}}, {})));
    ASSERT_TRUE(text.has_value()) << c.name;
    EXPECT_EQ(*text, c.text) << c.name;
  }
}

TEST(WorkbookText, XlsSharedStringsAcrossContinueRecords) {
  using namespace testing;
  std::vector<std::string> strings{"alpha", std::string(20000, 'b'), "gamma"};
  auto workbook = biff_workbook({{"S", {sst_cell(0, 0, 2), sst_cell(0, 1, 1), sst_cell(1, 0, 0)}}},
                                sst_records(strings, 300));
  auto text = read_xls(xls_file(workbook));
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text, "gamma\t" + strings[1] + "\nalpha\n\n");
}

// Before, a sheet's whole claimed range was laid out as rows of cells: this DIMENSIONS record
// asked for sixteen billion of them.
TEST(WorkbookText, ClaimedDimensionCostsNothing) {
  using namespace testing;
  auto cells = std::vector<ByteVector>{label_cell(5, 3, "far"), number_cell(0, 0, 1)};
  auto plain = read_xls(xls_file(biff_workbook({{"S", cells}}, {})));
  cells.insert(cells.begin(), dimensions(1'048'576, 16'384));
  auto claimed = read_xls(xls_file(biff_workbook({{"S", cells}}, {})));
  ASSERT_TRUE(plain.has_value() && claimed.has_value());
  EXPECT_EQ(*plain, "1\nfar\n\n");
  EXPECT_EQ(*claimed, *plain);
}

// Before, every cell copied its shared string into the text: a 60 kB string in 40,000 cells made
// a small file produce 2.4 GB of text before it was cut.
TEST(WorkbookText, RepeatedHugeSharedStringKeepsOnlyTheLimit) {
  using namespace testing;
  std::vector<ByteVector> cells;
  for (std::uint16_t r = 0; r < 40000; ++r)
    cells.push_back(sst_cell(r, 0, 0));
  auto workbook = biff_workbook({{"S", cells}}, sst_records({std::string(60000, 'z')}));
  auto text = read_xls(xls_file(workbook), 1000);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text, std::string(1001, 'z'));
}

// A sheet whose records are cut off cannot be read: it adds nothing, neither the rows read before
// the damage nor its blank line, as a damaged .xlsx sheet does; the other sheets are read.
TEST(WorkbookText, XlsSheetCutOffAddsNothing) {
  using namespace testing;
  const std::vector<ByteVector> in_order{label_cell(0, 0, "b1"), label_cell(1, 0, "b2"),
                                         label_cell(2, 0, "b3")};
  const std::vector<ByteVector> out_of_order{label_cell(2, 0, "b3"), label_cell(0, 0, "b1"),
                                             label_cell(1, 0, "b2")};
  ByteVector swallowing; // a record claiming more bytes than the stream holds after it
  add16(swallowing, 0x0204);
  add16(swallowing, 0xFFFF);
  add_bytes(swallowing, cell_head(3, 0));

  struct Case {
    const char* name;
    ByteVector workbook;
    std::string text;
  };
  auto cut = [](ByteVector v, std::size_t drop) {
    v.resize(v.size() - drop);
    return v;
  };
  const BiffSheet a{"A", {label_cell(0, 0, "a")}};
  const std::size_t eof = 4;
  const Case cases[] = {
      {"whole", biff_workbook({a, {"B", in_order}}, {}), "a\n\nb1\nb2\nb3\n\n"},
      {"cut inside a record", cut(biff_workbook({a, {"B", in_order}}, {}), eof + 3), "a\n\n"},
      {"cut before its end record", cut(biff_workbook({a, {"B", in_order}}, {}), eof), "a\n\n"},
      {"cut out of order", cut(biff_workbook({a, {"B", out_of_order}}, {}), eof + 3), "a\n\n"},
      {"a middle sheet's record passes the end",
       biff_workbook(
           {a, {"B", {label_cell(0, 0, "b1"), swallowing}}, {"C", {label_cell(0, 0, "c")}}}, {}),
       "a\n\nc\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto text = read_xls(xls_file(c.workbook));
    ASSERT_TRUE(text.has_value()) << text.error().message;
    EXPECT_EQ(*text, c.text);
  }
}

// Extraction walked a sheet once per entry naming it, and entries pointing into the globals
// walked the whole globals each: hidden entries all at one place made the time grow with the
// square of their number (a 254 KB workbook took 19 s), each adding a blank sheet to the text.
TEST(WorkbookText, XlsEachSheetReadOnceAndNeverTheGlobals) {
  using namespace testing;
  std::vector<BiffSheet> sheets{{"A", {label_cell(0, 0, "a")}}};
  for (int i = 0; i < 6; ++i)
    sheets.push_back({"H", {label_cell(0, 0, "h")}, 1});
  ByteVector workbook = biff_workbook(sheets, {});
  // Each BOUNDSHEET of a one-letter name is 13 bytes, the first body at 24.
  auto position = [&](std::size_t i) {
    return static_cast<std::uint32_t>(workbook[24 + 13 * i] | (workbook[25 + 13 * i] << 8) |
                                      (workbook[26 + 13 * i] << 16) |
                                      (workbook[27 + 13 * i] << 24));
  };
  const std::uint32_t a = position(0);
  const std::uint32_t last = position(6);
  put32(workbook, 24 + 13 * 1, 0);     // the globals' own BOF
  put32(workbook, 24 + 13 * 2, 20);    // the first BOUNDSHEET, inside the globals
  put32(workbook, 24 + 13 * 3, a);     // the first sheet again
  put32(workbook, 24 + 13 * 4, 0);
  put32(workbook, 24 + 13 * 5, last);  // the last sheet, twice
  auto text = read_xls(xls_file(workbook));
  ASSERT_TRUE(text.has_value()) << text.error().message;
  EXPECT_EQ(*text, "a\n\nh\n\n");
}

TEST(WorkbookText, XlsFailures) {
  using namespace testing;
  const ReadError damaged =
      ReadError::corrupt("the Excel workbook is damaged and could not be opened");
  auto encrypted =
      biff_workbook({{"S", {number_cell(0, 0, 1)}}}, {}, {biff_record(0x002F, ByteVector(6, 0))});
  EXPECT_EQ(read_xls(xls_file(encrypted)).error(), ReadError::encrypted());
  EXPECT_EQ(read_xls(xls_file(ByteVector{1, 2})).error(), damaged);
  EXPECT_EQ(read_xls(xls_file(biff_record(0x0204, ByteVector(8, 0)))).error(), damaged);
  EXPECT_EQ(read_xls(ByteVector(600, 7)).error(), damaged);
}

// LibreOffice stores the booleans of this sheet as numbers with a boolean format.
// Excel 95 strings are 8-bit text in the workbook's code page, read by extraction's own table, as
// a Word or RTF document of the same page is: KOI8-R (20866) is one of the pages that the
// preview's table sends to windows-1252 instead.
TEST(WorkbookText, XlsEightBitStringsUseExtractionsCodePages) {
  using namespace testing;
  const std::string koi8_privet = "\xF0\xD2\xC9\xD7\xC5\xD4"; // "Привет" in KOI8-R
  struct Case {
    std::uint16_t code_page;
    std::string want;
  };
  for (const Case& c : {
           Case{20866, "\u041F\u0440\u0438\u0432\u0435\u0442\tok\n\n"},
           Case{1251, "\u0440\u0422\u0419\u0427\u0415\u0424\tok\n\n"},
           Case{1252, "\u00F0\u00D2\u00C9\u00D7\u00C5\u00D4\tok\n\n"},
       }) {
    auto text = read_xls(xls_file(biff5_workbook(c.code_page, "S", {koi8_privet, "ok"})));
    ASSERT_TRUE(text.has_value()) << c.code_page << ": " << text.error().message;
    EXPECT_EQ(*text, c.want) << c.code_page;
    const auto bytes = formats::as_bytes(koi8_privet);
    EXPECT_EQ(text->substr(0, text->find('\t')),
              formats::decode_by_extraction_code_page(bytes, c.code_page))
        << c.code_page;
  }
}

TEST(WorkbookText, LibreOfficeXls) {
  auto text = read_xls(testing::read_fixture("office/budget.xls"));
  ASSERT_TRUE(text.has_value()) << text.error().message;
  EXPECT_EQ(*text, "Month\tAmount\tPaid\nJanuary\t12\t1\nFebruary\t2.5\n\n"
                   "Miete\t-700\nПродукты 食品\t0.3333333333333333\n\n");
}

} // namespace
} // namespace vemra::extract
