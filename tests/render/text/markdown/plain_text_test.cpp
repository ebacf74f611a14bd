// The plain-text reading: decoding, the text cut, one monospace paragraph per line, and the
// block limit with its note.
#include <gtest/gtest.h>

#include "render/text/text_reader.h"

namespace vemra::render {
namespace {

// Feeds strings to read_text with the Markdown flag off and checks lines, decoding and limits; the
// last test goes through render_plain_text and render_markdown instead. bytes_of makes the byte
// vector that the readers take, plain and markdown differ only in the flag, and lines_of folds a
// document back into one string per paragraph so that a table can state the expected lines.
std::vector<std::uint8_t> bytes_of(std::string_view text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

Document plain(std::string_view text) {
  return read_text(bytes_of(text), false);
}
Document markdown(std::string_view text) {
  return read_text(bytes_of(text), true);
}

// The run texts of each paragraph; "-" for a paragraph with no runs.
std::vector<std::string> lines_of(const Document& doc) {
  std::vector<std::string> lines;
  for (const Block& block : std::get<Flow>(doc.content)) {
    // std::get throws if a block is not a paragraph, so lines_of also holds plain text to
    // paragraphs only.
    const auto& p = std::get<Paragraph>(block);
    if (p.runs.empty()) {
      lines.push_back("-");
      continue;
    }
    std::string line;
    for (const auto& run : p.runs) {
      // The font check sits in the helper, so a case that compares lines also proves its runs
      // monospace.
      EXPECT_EQ(run.font, std::optional<std::string>("monospace"));
      line += run.text;
    }
    lines.push_back(line);
  }
  return lines;
}

TEST(PlainText, Lines) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> lines;
  };
  // The UTF-16 strings pass their length because they hold zero bytes, where a plain literal would
  // end. The little-endian one has 5 bytes: the mark, one full unit for "a", then a lone byte that
  // must read as U+FFFD. Its literal is split after \xFE, since the "a" would otherwise count as a
  // further hex digit.
  const Case cases[] = {
      {"three CR LF lines", "abc\r\n\r\ndef\r\n", {"abc", "-", "def"}},
      {"a lone carriage return stays", "a\rb", {"a\rb"}},
      {"trailing carriage returns go", "abc\r\r\n", {"abc"}},
      {"no final line feed", "a\nb", {"a", "b"}},
      {"empty text is one empty paragraph", "", {"-"}},
      {"only a byte-order mark", "\xEF\xBB\xBF", {"-"}},
      {"a single line feed", "\n", {"-"}},
      {"no mark and not UTF-8 reads windows-1252", "\x80 caf\xe9", {"\u20ac caf\u00e9"}},
      {"UTF-16LE with an odd last byte",
       std::string("\xFF\xFE"
                   "a\0b",
                   5),
       {"a\uFFFD"}},
      {"UTF-16BE", std::string("\xFE\xFF\0h\0i", 6), {"hi"}},
      {"tabs and markup stay text", "\t<b>&</b>", {"\t<b>&</b>"}},
  };
  for (const auto& c : cases) {
    const Document doc = plain(c.text);
    EXPECT_EQ(lines_of(doc), c.lines) << c.name;
    EXPECT_TRUE(doc.notes.empty()) << c.name;
    EXPECT_FALSE(doc.title) << c.name;
    EXPECT_FALSE(doc.page) << c.name;
  }
}

TEST(PlainText, BlockLimit) {
  std::string exact;
  for (std::size_t i = 0; i < kMaxTextBlocks; ++i) {
    // The last line gets no line feed, so the text has exactly kMaxTextBlocks lines and must pass
    // without a note.
    exact += i + 1 < kMaxTextBlocks ? "x\n" : "x";
  }
  Document doc = plain(exact);
  EXPECT_EQ(std::get<Flow>(doc.content).size(), kMaxTextBlocks);
  EXPECT_TRUE(doc.notes.empty());

  // The empty piece after a final line feed is checked too: this stops at the limit.
  doc = plain(exact + "\n");
  EXPECT_EQ(std::get<Flow>(doc.content).size(), kMaxTextBlocks);
  EXPECT_EQ(doc.notes, std::vector<std::string>{std::string(kLongFileNote)});

  // Here the piece past the limit has text: it is dropped, and there is still one note.
  doc = plain(exact + "\nx");
  EXPECT_EQ(std::get<Flow>(doc.content).size(), kMaxTextBlocks);
  EXPECT_EQ(doc.notes.size(), 1u);
}

TEST(PlainText, TextCutOnACharacterBoundary) {
  // 4,194,305 bytes whose last character is two bytes long and starts at 4,194,303.
  std::string text(kMaxTextBytes - 1, 'a');
  // A cut at exactly kMaxTextBytes would keep the first byte of this character and lose the
  // second. The reader has to step back to 4,194,303 bytes, which is the size expected below.
  text += "\u00e9";
  ASSERT_EQ(text.size(), kMaxTextBytes + 1);
  const Document doc = plain(text);
  const auto& runs = std::get<Paragraph>(std::get<Flow>(doc.content).front()).runs;
  EXPECT_EQ(runs.front().text.size(), kMaxTextBytes - 1);
  EXPECT_EQ(doc.notes.size(), 1u);

  // Text of exactly the limit is not cut, so it brings no note.
  std::string fits(kMaxTextBytes, 'a');
  EXPECT_TRUE(plain(fits).notes.empty());
}

TEST(PlainText, EntriesOfTheDispatch) {
  const auto text = render_plain_text(bytes_of("# not a heading"));
  ASSERT_TRUE(text.has_value());
  EXPECT_FALSE(std::get<Paragraph>(std::get<Flow>(text->content)[0]).heading);
  const auto md = render_markdown(bytes_of("# a heading"));
  ASSERT_TRUE(md.has_value());
  EXPECT_EQ(std::get<Paragraph>(std::get<Flow>(md->content)[0]).heading, 1);
  // Empty Markdown gives an empty flow, while empty plain text gives one empty paragraph. A
  // byte-order mark alone counts as empty in both.
  EXPECT_TRUE(std::get<Flow>(markdown("").content).empty());
  EXPECT_TRUE(std::get<Flow>(markdown("\xEF\xBB\xBF").content).empty());
}

} // namespace
} // namespace vemra::render
