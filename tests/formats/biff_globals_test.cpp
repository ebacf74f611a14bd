// The globals records the preview reads (FONT, XF, FORMAT, PALETTE, BOUNDSHEET, CODEPAGE,
// DATEMODE), short bodies included, and the worksheet walk as the preview uses it: the record
// end, a position without a BOF, and a shared allowance of bytes.
#include <gtest/gtest.h>

#include <map>
#include <span>
#include <string>
#include <vector>

#include "extract/biff_builder.h"
#include "formats/biff.h"

namespace vemra::formats {
namespace {

using testing::biff_record;
using testing::ByteVector;

ByteVector body_of(std::initializer_list<int> list) {
  ByteVector b;
  for (int x : list)
    b.push_back(static_cast<std::uint8_t>(x));
  return b;
}

// The globals of a BIFF8 (or BIFF5) stream of the given records after the BOF.
XlsWorkbook globals(const std::vector<ByteVector>& records, bool biff8 = true) {
  ByteVector stream = testing::bof_record(biff8 ? 0x0600 : 0x0500, 0x0005);
  for (const ByteVector& r : records)
    testing::add_bytes(stream, r);
  testing::add_bytes(stream, testing::eof_record());
  auto book = read_xls_workbook(stream, decode_by_preview_code_page);
  EXPECT_TRUE(book.has_value());
  return book ? std::move(*book) : XlsWorkbook{};
}

TEST(BiffGlobals, Fonts) {
  struct Case {
    const char* name;
    ByteVector body;
    std::uint16_t color;
    bool bold, italic;
  };
  const Case cases[] = {
      {"whole", body_of({200, 0, 0x02, 0, 10, 0, 0xBC, 0x02, 0, 0}), 10, true, true},
      {"weight 699", body_of({200, 0, 0, 0, 10, 0, 0xBB, 0x02}), 10, false, false},
      {"7 bytes: no weight", body_of({200, 0, 0x02, 0, 12, 0, 0xBC}), 12, false, true},
      {"6 bytes: colour", body_of({200, 0, 0, 0, 12, 0}), 12, false, false},
      {"5 bytes: no colour", body_of({200, 0, 0x02, 0, 12}), 0x7FFF, false, true},
      {"3 bytes: nothing", body_of({200, 0, 0x02}), 0x7FFF, false, false},
      {"empty", {}, 0x7FFF, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const XlsWorkbook book = globals({biff_record(0x0031, c.body)});
    ASSERT_EQ(book.fonts.size(), 1u);
    EXPECT_EQ(book.fonts[0].color_index, c.color);
    EXPECT_EQ(book.fonts[0].bold, c.bold);
    EXPECT_EQ(book.fonts[0].italic, c.italic);
  }
}

TEST(BiffGlobals, CellFormats) {
  struct Case {
    const char* name;
    ByteVector record;
    bool biff8;
    XlsXf expected;
  };
  // Alignment codes 0..7 map to by-value, left, centre, right, by-value, justify, centre, justify.
  ByteVector short_biff8 = body_of({3, 0, 164, 0, 0, 0, 2});
  const Case cases[] = {
      {"BIFF8 solid fill", testing::xf_record(3, 164, 2, true, 10), true, {3, 164, 10, 1, true}},
      {"BIFF8 pattern 2 is no solid fill",
       [] {
         ByteVector r = testing::xf_record(0, 0, 5, false, 10);
         r[4 + 14 + 3] = 2 << 2; // fill pattern 2 in the top six bits
         return r;
       }(),
       true,
       {0, 0, 10, 3, false}},
      {"BIFF8 of 18 bytes: default fill colour",
       [] {
         ByteVector r = testing::xf_record(1, 2, 6, true, 10);
         r.resize(4 + 18);
         r[2] = 18;
         return r;
       }(),
       true,
       {1, 2, 64, 1, true}},
      {"BIFF8 too short for fills", biff_record(0x00E0, short_biff8), true, {3, 164, 64, 1, false}},
      {"general and fill alignment",
       testing::xf_record(0, 0, 4, false, 0),
       true,
       {0, 0, 0, 4, false}},
      {"distributed", testing::xf_record(0, 0, 7, false, 0), true, {0, 0, 0, 3, false}},
      {"BIFF5 fills are not read",
       testing::xf_record(2, 7, 1, true, 10),
       false,
       {2, 7, 64, 0, false}},
      {"3 bytes", biff_record(0x00E0, body_of({5, 0, 9})), true, {5, 0, 64, 4, false}},
      {"empty", biff_record(0x00E0, {}), true, {0, 0, 64, 4, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const XlsWorkbook book = globals({c.record}, c.biff8);
    ASSERT_EQ(book.xfs.size(), 1u);
    EXPECT_EQ(book.xfs[0].font, c.expected.font);
    EXPECT_EQ(book.xfs[0].format, c.expected.format);
    EXPECT_EQ(book.xfs[0].fill_color, c.expected.fill_color);
    EXPECT_EQ(book.xfs[0].align, c.expected.align);
    EXPECT_EQ(book.xfs[0].solid, c.expected.solid);
  }
}

TEST(BiffGlobals, NumberFormats) {
  struct Case {
    const char* name;
    ByteVector record;
    bool biff8;
    std::map<std::uint16_t, std::string> expected;
  };
  const Case cases[] = {
      {"BIFF8", testing::format_record(164, "0.00"), true, {{164, "0.00"}}},
      {"BIFF8 code cut", biff_record(0x041E, body_of({164, 0, 9, 0, 0, '0'})), true, {}},
      {"no id", biff_record(0x041E, body_of({7})), true, {}},
      {"BIFF5", testing::format5_record(170, "#,##0"), false, {{170, "#,##0"}}},
      {"BIFF5 without a length byte", biff_record(0x041E, body_of({171, 0})), false, {{171, ""}}},
      {"BIFF5 code cut", biff_record(0x041E, body_of({172, 0, 5, '0'})), false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(globals({c.record}, c.biff8).formats, c.expected);
  }
  // A later record of the same id replaces the code.
  EXPECT_EQ(globals({testing::format_record(164, "0"), testing::format_record(164, "0.0")}).formats,
            (std::map<std::uint16_t, std::string>{{164, "0.0"}}));
}

TEST(BiffGlobals, Palettes) {
  using Colors = std::vector<std::array<std::uint8_t, 3>>;
  struct Case {
    const char* name;
    std::vector<ByteVector> records;
    Colors expected;
  };
  const Case cases[] = {
      {"two", {testing::palette_record({{1, 2, 3}, {4, 5, 6}})}, {{1, 2, 3}, {4, 5, 6}}},
      {"last one wins",
       {testing::palette_record({{1, 2, 3}}), testing::palette_record({{7, 8, 9}})},
       {{7, 8, 9}}},
      {"count beyond the body",
       {biff_record(0x0092, body_of({3, 0, 1, 2, 3, 0, 4, 5}))},
       {{1, 2, 3}}},
      {"entry without its fourth byte",
       {biff_record(0x0092, body_of({1, 0, 1, 2, 3}))},
       {{1, 2, 3}}},
      {"no count", {biff_record(0x0092, body_of({1}))}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(globals(c.records).palette, c.expected);
  }
}

TEST(BiffGlobals, SheetsCodePageAndDates) {
  const XlsWorkbook book =
      globals({biff_record(0x0022, body_of({1, 0})), biff_record(0x0042, body_of({0xE3, 0x04})),
               biff_record(0x0085, body_of({0x10, 0, 0, 0, 2, 0, 1, 0, 'C'})),
               biff_record(0x0085, body_of({0x20, 0, 0, 0, 0, 2, 1, 0, 'D'})), // a chart
               biff_record(0x0085, body_of({0, 0, 0, 0, 0, 0})),             // no name
               biff_record(0x0085, body_of({0, 0, 0, 0, 0, 0, 5, 0, 'a'}))}, // name cut
              true);
  EXPECT_TRUE(book.date1904);
  EXPECT_EQ(book.code_page, 1251);
  ASSERT_EQ(book.sheets.size(), 1u);
  EXPECT_EQ(book.sheets[0].name, "C");
  EXPECT_EQ(book.sheets[0].position, 0x10u);
  EXPECT_TRUE(book.sheets[0].hidden);
  EXPECT_EQ(globals({biff_record(0x0042, body_of({1}))}).code_page, 1252);
}

// Every BOUNDSHEET was kept: 12 bytes of stream each held about 50 of memory, with no cap (a
// 48 MB stream held 244 MB). The list keeps the worksheets the readers can use: the first
// kMaxXlsSheets visible ones (the preview's) and as many hidden ones (extraction's), no charts.
TEST(BiffGlobals, SheetListKeepsWhatTheReadersUse) {
  std::vector<ByteVector> records;
  for (int visibility : {1, 0}) {
    for (std::size_t i = 0; i < kMaxXlsSheets + 500; ++i) {
      records.push_back(biff_record(0x0085, body_of({0, 0, 1, 0, visibility, 0, 1, 0, 'S'})));
      records.push_back(biff_record(0x0085, body_of({0, 0, 1, 0, visibility, 2, 1, 0, 'C'})));
    }
  }
  const XlsWorkbook book = globals(records);
  ASSERT_EQ(book.sheets.size(), 2 * kMaxXlsSheets);
  for (std::size_t i = 0; i < book.sheets.size(); ++i) {
    EXPECT_EQ(book.sheets[i].hidden, i < kMaxXlsSheets) << i;
    EXPECT_EQ(book.sheets[i].name, "S") << i;
  }
  // The globals end after their EOF record: the BOF, the records and the EOF.
  std::uint64_t bytes = testing::bof_record(0x0600, 0x0005).size() + testing::eof_record().size();
  for (const ByteVector& r : records)
    bytes += r.size();
  EXPECT_EQ(book.globals_end, bytes);
}

// Reports what the walk gives, record ends marked "|".
class Trace : public XlsSheetVisitor {
public:
  bool cell(const XlsCell& cell) override {
    out += std::to_string(cell.row) + "," + std::to_string(cell.col) + " ";
    return true;
  }
  bool record_end() override {
    out += "| ";
    return --records_left > 0;
  }
  std::string out;
  int records_left = 1000;
};

TEST(BiffWalk, RecordEndsAndPositions) {
  using testing::number_cell;
  ByteVector stream = testing::biff_workbook(
      {{"S", {testing::mulrk_record(0, 0, {{0, 2}, {0, 2}}), number_cell(1, 0, 1)}}}, {});
  const XlsWorkbook book = *read_xls_workbook(stream, decode_by_preview_code_page);
  const std::uint64_t sheet = book.sheets.at(0).position;
  {
    Trace trace;
    EXPECT_EQ(walk_xls_sheet(stream, book, sheet, trace), XlsSheetEnd::Complete);
    EXPECT_EQ(trace.out, "0,0 0,1 | 1,0 | ");
  }
  {
    // false from the record end stops the walk after the whole MULRK.
    Trace trace;
    trace.records_left = 1;
    EXPECT_EQ(walk_xls_sheet(stream, book, sheet, trace), XlsSheetEnd::Stopped);
    EXPECT_EQ(trace.out, "0,0 0,1 | ");
  }
  {
    // From the sheet's first cell record, past its BOF, records are outside any sheet until a
    // BOF comes; the sheet's own EOF at depth 0 ends the walk.
    Trace trace;
    EXPECT_EQ(walk_xls_sheet(stream, book, sheet + 20, trace), XlsSheetEnd::Complete);
    EXPECT_EQ(trace.out, "");
  }
  {
    // An allowance smaller than the sheet stops the walk at the first record it cannot pay for
    // (the NUMBER after the BOF and the MULRK); what is left stays.
    Trace trace;
    std::uint64_t allowance = 20 + 22 + 4;
    EXPECT_EQ(walk_xls_sheet(stream, book, sheet, trace, allowance), XlsSheetEnd::Stopped);
    EXPECT_EQ(trace.out, "0,0 0,1 | ");
    EXPECT_EQ(allowance, 4u);
    Trace again;
    EXPECT_EQ(walk_xls_sheet(stream, book, sheet, again, allowance), XlsSheetEnd::Stopped);
    EXPECT_EQ(again.out, "");
  }
}

} // namespace
} // namespace vemra::formats
