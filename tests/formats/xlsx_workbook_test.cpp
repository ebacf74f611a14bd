// The worksheet walker both the preview and text extraction read through: the row index each row
// element gets, elements that stand inside an open cell, and the bounds on row numbers and cell
// values; and the part stream telling a cut at its limit from an entry that ends there.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/byte_source.h"
#include "formats/xlsx_workbook.h"
#include "formats/zip.h"
#include "formats/zip_builder.h"

namespace vemra::formats {
namespace {

// Turns the callbacks into one list of strings, so that a test checks their order along with their
// content. Rows and columns are written from zero, and element names without their prefix. Every
// callback returns true, and the walks in these tests then run on to the end of the sheet.
struct Recorder final : XlsxSheetVisitor {
  std::vector<std::string> events;
  bool cell(const XlsxCell& c) override {
    events.push_back("c " + std::to_string(c.row) + "," + std::to_string(c.col) + " " + c.value);
    return true;
  }
  bool row(std::uint64_t index, const XmlTag&) override {
    events.push_back("row " + std::to_string(index));
    return true;
  }
  bool element(const XmlTag& tag) override {
    events.push_back(std::string(tag.local_name()));
    return true;
  }
};

std::vector<std::string> walk(const std::string& xml) {
  MemorySource source(as_bytes(xml));
  Recorder recorder;
  walk_xlsx_sheet(source, recorder);
  return recorder.events;
}

using Events = std::vector<std::string>;

TEST(XlsxSheetWalk, ReportsRowsCellsAndElements) {
  struct Case {
    const char* name;
    std::string xml;
    Events events;
  };
  // The r of a row counts from one, so r="7" is index 6 and the next row without r is 7; r="0"
  // stays at 0 and does not wrap below it. A cell is reported when it closes, hence f and
  // mergeCell come before "c 0,0 2". &#66;2 resolves to B2, which is row 1, column 1. At the top
  // the index stays at 18446744073709551615, as one more would wrap to 0.
  const Case cases[] = {
      {"rows without r follow on; r=0 is row 0",
       "<s><row/><row/><row r=\"0\"/><row r=\"7\"/><row/></s>",
       {"s", "row 0", "row 1", "row 0", "row 6", "row 7"}},
      {"elements inside an open cell are reported",
       "<s><row><c><f>1</f><mergeCell ref=\"A1:B1\"/><v>2</v></c></row></s>",
       {"s", "row 0", "f", "mergeCell", "c 0,0 2"}},
      {"attribute values with references are resolved",
       "<s><row r=\"&#51;\"><c r=\"&#66;2\" t=\"&#115;\"><v>1</v></c></row></s>",
       {"s", "row 2", "c 1,1 1"}},
      {"the last row saturates instead of wrapping to row 0",
       "<s><row r=\"18446744073709551615\"/><row/><row><c/></row></s>",
       {"s", "row 18446744073709551614", "row 18446744073709551615", "row 18446744073709551615",
        "c 18446744073709551615,0 "}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(walk(c.xml), c.events);
  }
}

// Cutting at the cap must not split a character, or the value would end in broken UTF-8.
TEST(XlsxSheetWalk, CellValuesAreCappedOnCharacterBoundaries) {
  // One value longer than any spreadsheet cell holds, made of two-byte characters.
  std::string value;
  // Goes at least 11 bytes past the cap, so the cut falls among the two-byte characters and the x
  // added below is never kept.
  while (value.size() < kMaxXlsxCellValueBytes + 11)
    value += "\xC3\xA9";
  value += "x";
  const std::string xml = "<s><row><c t=\"str\"><v>" + value + "</v></c></row></s>";
  MemorySource source(as_bytes(xml));
  struct Keep final : XlsxSheetVisitor {
    std::string value;
    bool cell(const XlsxCell& c) override {
      value = c.value;
      return true;
    }
  } keep;
  // A value that is too long is shortened, but the walk still counts as complete.
  EXPECT_EQ(walk_xlsx_sheet(source, keep), XlsxSheetEnd::Complete);
  EXPECT_LE(keep.value.size(), kMaxXlsxCellValueBytes);
  // If the cap falls in the middle of a character, the value ends one byte short of it. The even
  // length below shows that no half character was kept.
  EXPECT_GE(keep.value.size(), kMaxXlsxCellValueBytes - 1);
  EXPECT_EQ(keep.value.size() % 2, 0u);
}

TEST(XlsxSharedStrings, OneBufferHoldsWhatAStringPerEntryWould) {
  // One entry for each shape an si can take: runs that are joined, a phonetic rPh that is left
  // out, white space outside t that is ignored, no prefix, and a broken UTF-8 byte that becomes
  // U+FFFD. The empty ones must still yield an entry, because cells refer to strings by position
  // and a skipped one would shift all later ones.
  const std::string xml =
      "<x:sst xmlns:x=\"m\"><x:si><x:t>plain</x:t></x:si><x:si><x:t xml:space=\"preserve\"> "
      "a&amp;b </x:t></x:si><x:si/><x:si><x:r><x:t>ri</x:t></x:r><x:r><x:t>ch</x:t></x:r></x:si>"
      "<x:si><x:t>ph</x:t><x:rPh><x:t>PHON</x:t></x:rPh></x:si><x:si>\n <x:t>pretty</x:t>\n</x:si>"
      "<si><t>unprefixed</t></si><x:si><x:t></x:t></x:si><x:si><x:t>\xC3</x:t></x:si></x:sst>";
  const std::vector<std::string> want = {"plain",  " a&b ",      "", "rich",        "ph",
                                         "pretty", "unprefixed", "", "\xEF\xBF\xBD"};
  MemorySource for_vector(as_bytes(xml));
  EXPECT_EQ(read_xlsx_shared_strings(for_vector), want);
  // The hint may change how the table is built but not what it holds, so none and the full input
  // size must give the same strings. Each round opens a new source, since reading uses one up.
  for (std::size_t hint : {std::size_t{0}, xml.size()}) {
    MemorySource for_table(as_bytes(xml));
    const XlsxSharedStrings table = read_xlsx_shared_string_table(for_table, hint);
    ASSERT_EQ(table.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i)
      EXPECT_EQ(table[i], want[i]) << i;
  }
}

// A cell without r takes the column after the previous cell, so after B1 come columns 2, 3 and 4.
// The t="s" cell reports its index 4 as text; the walker does not look the string up.
TEST(XlsxSheetWalk, PlainCellsTakenWholeAsOthers) {
  EXPECT_EQ(walk("<x:s><x:row><x:c r=\"B1\" t=\"s\"><x:v>4</x:v></x:c><x:c><x:f>1+1</x:f>"
                 "<x:v>2</x:v></x:c><x:c><x:v>a&lt;b</x:v></x:c><c><v>u</v></c></x:row></x:s>"),
            (Events{"s", "row 0", "c 0,1 4", "f", "c 0,2 2", "c 0,3 a<b", "c 0,4 u"}));
}

// Excel's escapes of characters XML cannot hold were shown as written ("_x000D_").
TEST(XlsxStrings, EscapesAreDecoded) {
  struct Case {
    std::string text;
    std::string decoded;
  };
  // The closing underscore of one escape does not open the next, so "_x0041__x0042_" needs both in
  // the middle. Output is not scanned again: "_x005f_" becomes an underscore, and the x000D_ after
  // it stays. Two escapes holding a high and a low surrogate form one character, while a lone half
  // is U+FFFD.
  const Case cases[] = {
      {"a_x000D_b", "a\rb"},
      {"_x000d_", "\r"},
      {"_x00e9_t_x00C9_", "\u00E9t\u00C9"},
      {"_x0041__x0042_", "AB"},
      {"__x0041_", "_A"},
      {"_x005F_", "_"},
      {"_x005f_x000D_", "_x000D_"}, // an escaped underscore keeps what follows as written
      {"_xD83D__xDE00_", "\U0001F600"},
      {"_xD83D_x", "\uFFFDx"},
      {"_xDE00_", "\uFFFD"},
      {"_xD83D__x0041_", "\uFFFDA"},
      {"_X000D_", "_X000D_"},
      {"_x000G_", "_x000G_"},
      {"_x000D", "_x000D"},
      {"_x00D_", "_x00D_"},
      {"x_", "x_"},
      {"", ""},
  };
  for (const Case& c : cases) {
    // Decoding works in place, so it needs a copy of the constant case.
    std::string text = c.text;
    decode_xlsx_escapes(text);
    EXPECT_EQ(text, c.decoded) << c.text;
  }
  // Both walkers decode shared and inline strings; other cells keep their text.
  const std::string strings =
      "<sst><si><t>one_x000D_</t></si><si><r><t>_x0041_</t></r><r><t>b</t></r></si></sst>";
  MemorySource source(as_bytes(strings));
  EXPECT_EQ(read_xlsx_shared_strings(source), (std::vector<std::string>{"one\r", "Ab"}));
  MemorySource table_source(as_bytes(strings));
  EXPECT_EQ(read_xlsx_shared_string_table(table_source)[1], "Ab");
  EXPECT_EQ(walk("<s><row><c t=\"inlineStr\"><is><t>x_x0009_y</t></is></c>"
                 "<c t=\"inlineStr\"/><c><v>_x0031_</v></c></row></s>"),
            (Events{"s", "row 0", "is", "c 0,0 x\ty", "c 0,1 ", "c 0,2 _x0031_"}));
}

// A limit of 100 on an entry of 100 bytes is no cut, though the same number of bytes would come
// out of a longer entry cut there. A limit of 0 gives no bytes and still counts as a cut.
TEST(ZipPartStream, TellsACutFromAnEntryEndingAtTheLimit) {
  const auto zip = testing::build_zip({testing::ZipItem("a", std::string(100, 'x'))});
  auto archive = ZipArchive::open_memory(zip);
  ASSERT_TRUE(archive.has_value());
  struct Case {
    std::uint64_t limit;
    bool cut;
  };
  for (const Case c : {Case{99, true}, Case{100, false}, Case{1000, false}, Case{0, true}}) {
    SCOPED_TRACE(c.limit);
    auto stream = archive->open_stream(*archive->find("a"), c.limit);
    ASSERT_TRUE(stream.has_value());
    // The buffer is smaller than the entry, so the limit has to hold across several reads.
    std::vector<std::uint8_t> buffer(64);
    std::uint64_t total = 0;
    for (;;) {
      auto got = stream->read(buffer);
      ASSERT_TRUE(got.has_value());
      if (*got == 0)
        break;
      total += *got;
    }
    EXPECT_EQ(total, std::min<std::uint64_t>(c.limit, 100));
    // Asked only after read() has returned 0, when the stream has met either the limit or the end.
    EXPECT_EQ(stream->cut(), c.cut);
  }
}

} // namespace
} // namespace vemra::formats
