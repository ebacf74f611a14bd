// The Word for Windows 2 preview reader, on files built byte by byte (LibreOffice cannot write
// them): each case is a file and the text dump of its blocks.
#include "render/text/word2/word2_reader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "extract/office_bytes.h"
#include "render/html/html.h"

namespace vemra::render {
namespace {

using vemra::testing::ByteVector;

// Builds small Word 2 files in memory and checks what the reader makes of them. A Word2File holds
// the text of a case and, if wanted, its formatting runs and pieces; bytes() appends these parts
// one after another and writes their positions into the header. blocks_of renders the result and
// dumps it, while kRun and para supply the dump expected for plain text. The remaining tests
// damage the header by hand, or look at the notes and the HTML page.
constexpr std::uint32_t kTextStart = 0x180; // text after the 384-byte header

// Character formatting of the text bytes [start, end): the CHP bytes as stored (byte 0 the flags,
// byte 6 the half-point size).
struct Format {
  // Offsets into the text, not the file. Runs must follow each other without gaps, because bytes()
  // stores each start and only the last end.
  std::uint32_t start = 0, end = 0;
  // Empty means that no CHP is stored and the run has the default formatting.
  std::string chp;
};

struct Word2File {
  std::string text;
  std::uint16_t nfib = 45;
  std::uint16_t flags = 0;
  std::vector<Format> formats;
  std::optional<std::uint8_t> crun; // overrides the page's run count
  struct Piece {
    // Characters [cp_start, cp_end) of the document lie at fc, which counts from the start of the
    // file, so the cases add kTextStart. Each piece must start where the one before it ends.
    std::uint32_t cp_start, cp_end, fc;
  };
  std::vector<Piece> pieces;

  ByteVector bytes() const {
    ByteVector v(kTextStart, 0);
    testing::put16(v, 0, 0xA59B);
    testing::put16(v, 2, nfib);
    testing::put16(v, 10, flags);
    testing::put32(v, 24, kTextStart);
    testing::put32(v, 28, static_cast<std::uint32_t>(kTextStart + text.size()));
    testing::add_bytes(v, text);
    if (!formats.empty()) {
      // One formatting page holding every run, and a bin table pointing at it.
      v.resize((v.size() + 511) / 512 * 512, 0);
      // The bin table names the page by its number, so it must start on a multiple of 512. With 25
      // bytes of text the file ends at 409, and the page lands at 512 as number 1.
      const std::size_t page = v.size();
      v.resize(page + 512, 0);
      const std::size_t n = formats.size();
      for (std::size_t k = 0; k < n; ++k)
        testing::put32(v, page + 4 * k, kTextStart + formats[k].start);
      testing::put32(v, page + 4 * n, kTextStart + formats.back().end);
      // After the n + 1 offsets comes one byte for each run, then the CHPs, at even places because
      // that byte counts in twos. With six runs this is 34, stored as 17. The CHPs must end before
      // byte 511, which holds the run count.
      std::size_t chpx = (page + 4 * (n + 1) + n + 1) & ~std::size_t{1};
      for (std::size_t k = 0; k < n; ++k) {
        // The run's byte stays 0, which stands for no CHP.
        if (formats[k].chp.empty())
          continue;
        v[page + 4 * (n + 1) + k] = static_cast<std::uint8_t>((chpx - page) / 2);
        v[chpx] = static_cast<std::uint8_t>(formats[k].chp.size());
        testing::put_bytes(v, chpx + 1, formats[k].chp);
        // Steps over the length byte and the CHP, then rounds up to even: 34 + 1 + 7 gives 42.
        chpx = (chpx + 1 + formats[k].chp.size() + 1) & ~std::size_t{1};
      }
      v[page + 511] = crun.value_or(static_cast<std::uint8_t>(n));
      // Taken before the table is appended, so it is the table's own position. Its 10 bytes are
      // two 4-byte offsets and a 2-byte page number.
      testing::put32(v, 160, static_cast<std::uint32_t>(v.size()));
      testing::put16(v, 164, 10);
      testing::add32(v, kTextStart);
      testing::add32(v, static_cast<std::uint32_t>(kTextStart + text.size()));
      testing::add16(v, static_cast<std::uint16_t>(page / 512));
    }
    if (!pieces.empty()) {
      ByteVector clx;
      clx.push_back(2);
      // n + 1 character positions of 4 bytes and n entries of 8 make 4 + 12n, so 28 for two
      // pieces.
      testing::add16(clx, static_cast<std::uint16_t>(4 + 12 * pieces.size()));
      for (const Piece& p : pieces)
        testing::add32(clx, p.cp_start);
      testing::add32(clx, pieces.back().cp_end);
      for (const Piece& p : pieces) {
        testing::add16(clx, 0);
        testing::add32(clx, p.fc);
        testing::add16(clx, 0);
      }
      // Writes the flags again with the bit that marks a file with pieces.
      testing::put16(v, 10, static_cast<std::uint16_t>(flags | 0x0004));
      testing::put32(v, 286, static_cast<std::uint32_t>(v.size()));
      testing::put16(v, 290, static_cast<std::uint16_t>(clx.size()));
      testing::add_bytes(v, clx);
    }
    return v;
  }
};

Word2File w2(std::string text, std::vector<Word2File::Piece> pieces = {}) {
  Word2File file;
  file.text = std::move(text);
  file.pieces = std::move(pieces);
  return file;
}

// Seven bytes are just enough to reach the size at byte 6. A size of 0 shows as the default 12
// points.
std::string chp(std::uint8_t flags, std::uint8_t half_points = 0) {
  std::string bytes(7, '\0');
  bytes[0] = static_cast<char>(flags);
  bytes[6] = static_cast<char>(half_points);
  return bytes;
}

std::string blocks_of(const Word2File& file) {
  auto doc = render_word2(file.bytes(), RenderOptions{});
  if (!doc)
    return "error: " + doc.error().reason;
  EXPECT_EQ(doc->notes.at(0), kWord2Note);
  return dump_blocks(std::get<Flow>(doc->content));
}

const std::string kRun = " font=\"Times New Roman\" size=12";

// The text must be given as the dump escapes it, with a tab written as a backslash and t.
std::string para(std::string_view text, const std::string& props = kRun) {
  return "paragraph\n  run \"" + std::string(text) + "\"" + props + "\n";
}

TEST(Word2Reader, Text) {
  struct Case {
    const char* name;
    Word2File file;
    std::string blocks;
  };
  const std::uint32_t t = kTextStart;
  // A bell ends a cell, and a return with a bell ends the row. A field's code is hidden up to 14
  // and its result shown up to 15; the inner result x is part of the outer code, so it is hidden
  // too. In the piece table row, hello is stored at 9 and world at 3, and the pieces put them in
  // order. When a piece is ignored, the text is read straight from the header's range.
  const Case cases[] = {
      {"line feed after a mark adds nothing", w2("a\r\nb\r"), para("a") + para("b")},
      {"windows-1252", w2("caf\xE9 \x80\x81\r"), para("café €\xC2\x81")},
      {"table then paragraph", w2("x\ay\a\r\az\r"),
       "table borders\n  row\n    cell\n" + std::string("      paragraph\n        run \"x\"") +
           kRun + "\n    cell\n      paragraph\n        run \"y\"" + kRun + "\n" + para("z")},
      {"bare cell mark adds an empty cell", w2("x\a\a\r\a"),
       "table borders\n  row\n    cell\n      paragraph\n        run \"x\"" + kRun +
           "\n    cell\n      paragraph\n"},
      {"field code hidden, result shown",
       w2("p \x13PAGE\x14"
          "3\x15\r"),
       para("p 3")},
      {"nested field codes", w2("\x13 a \x13 b \x14x\x15 \x14r\x15\r"), para("r")},
      {"picture, hyphens, page break",
       w2("a\x01-\x1e\x1f"
          "b\x0c"
          "c"),
       para("a\u25A1-\u2011b") + "page_break\n" + para("c")},
      // Text after a closed row and a page break comes after the table.
      {"page break after a table", w2("x\a\r\az\x0c"),
       "table borders\n  row\n    cell\n      paragraph\n        run \"x\"" + kRun + "\n" +
           para("z") + "page_break\n"},
      {"open row at the end comes before the text", w2("x\ay"),
       "table borders\n  row\n    cell\n      paragraph\n        run \"x\"" + kRun + "\n" +
           para("y")},
      {"piece table", w2("...world hello ", {{0, 6, t + 9}, {6, 11, t + 3}}), para("hello world")},
      {"piece past the character limit is ignored", w2("abc", {{0, 0x400001, t}}), para("abc")},
      {"piece past the file end is ignored", w2("abc", {{0, 100, t}}), para("abc")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(blocks_of(c.file), c.blocks);
  }
}

TEST(Word2Reader, CharacterFormatting) {
  Word2File file = w2("Bold italic\tsmall\tHid\tx\xDF\r");
  // Hidden text loses its letters but keeps its tab, hence the two tabs before x. Capitals turn ß
  // into SS, so a run can grow. Neighbours that end up with the same look join into one run.
  file.formats = {{0, 4, chp(0x01, 24)}, {4, 11, chp(0x02 | 0x04)},
                  {11, 17, chp(0x20)},   {17, 21, chp(0x80)},
                  {21, 23, ""},          {23, 24, chp(0x40)}};
  EXPECT_EQ(blocks_of(file), "paragraph\n"
                             "  run \"Bold\" font=\"Times New Roman\" size=12 bold\n"
                             "  run \" italic\" font=\"Times New Roman\" size=12 italic strike\n"
                             "  run \"\\tSMALL\\t\\txSS\" font=\"Times New Roman\" size=12\n");
  // Word 1.x files show no formatting, whatever their pages hold.
  file.nfib = 33;
  EXPECT_EQ(blocks_of(file), para("Bold italic\\tsmall\\tHid\\tx\xC3\x9F"));
  // A page claiming more than 101 runs adds none.
  file.nfib = 45;
  // 102 runs cannot fit: 103 offsets of 4 bytes, 102 single bytes and the count need 515 of the
  // 512 bytes, while 101 runs need 510.
  file.crun = 102;
  EXPECT_EQ(blocks_of(file), para("Bold italic\\tsmall\\tHid\\tx\xC3\x9F"));
}

TEST(Word2Reader, HeaderChecks) {
  EXPECT_EQ(render_word2(ByteVector(11, 0), {}).error(),
            RenderError::unreadable("the Word document header is damaged"));
  ByteVector encrypted(60, 0);
  // Byte 11 is the high half of the flags word at 10. The password error comes first, though the
  // rest of this header is zero.
  encrypted[11] = 1;
  EXPECT_EQ(render_word2(encrypted, {}).error(), RenderError::password_protected());
  EXPECT_EQ(render_word2(ByteVector(55, 0), {}).error(),
            RenderError::unreadable("the Word document header is damaged"));
  ByteVector bad_range = w2("abc").bytes();
  // The text would end at 100000, far past the 387 bytes of the file.
  testing::put32(bad_range, 28, 100000);
  EXPECT_EQ(render_word2(bad_range, {}).error(),
            RenderError::unreadable("the Word document header is damaged"));
}

TEST(Word2Reader, LongTextCarriesTheNote) {
  for (std::size_t length : {kWord2MaxChars - 1, kWord2MaxChars, kWord2MaxChars + 5}) {
    SCOPED_TRACE(length);
    auto doc = render_word2(w2(std::string(length, 'a')).bytes(), {});
    ASSERT_TRUE(doc);
    // The note appears at exactly the limit too, although nothing has been cut there.
    EXPECT_EQ(doc->notes.size(), length >= kWord2MaxChars ? 2u : 1u);
    const auto& runs = std::get<Paragraph>(std::get<Flow>(doc->content).at(0)).runs;
    EXPECT_EQ(runs.at(0).text.size(), std::min(length, kWord2MaxChars));
  }
}

// The page of a small document with a table, formatting and a page break; with
// VEMRA_PAGES_DIR=<folder> it is written there for a look in a browser.
TEST(Word2Reader, Page) {
  Word2File file = w2("Report\rName\aCount\a\r\aApples\a12\a\r\aBold and Caps\x0cNext page\r");
  // The offsets follow the text: the heading is 0 to 6, the table ends at 32, Bold is 32 to 36 and
  // Caps 41 to 45. A change to the text must move them.
  file.formats = {{0, 6, chp(0x01, 32)}, {6, 32, ""},         {32, 36, chp(0x01)},
                  {36, 41, ""},          {41, 45, chp(0x40)}, {45, 56, ""}};
  auto doc = render_word2(file.bytes(), {});
  ASSERT_TRUE(doc);
  const std::string page = to_html(*doc, {});
  EXPECT_NE(page.find("This is an old Word for Windows document"), std::string::npos);
  // The text itself says Caps, so this is found only if the capitals flag was applied.
  EXPECT_NE(page.find("CAPS"), std::string::npos);
  if (const char* pages = std::getenv("VEMRA_PAGES_DIR"))
    std::ofstream(std::filesystem::path(pages) / "word2.html", std::ios::binary) << page;
}

} // namespace
} // namespace vemra::render
