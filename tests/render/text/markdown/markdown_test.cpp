// The Markdown reading: CommonMark events folded into the flow, as golden dumps per case.
#include <gtest/gtest.h>

#include "render/text/text_reader.h"

namespace vemra::render {
namespace {

// Feeds Markdown strings to read_text with its Markdown flag on and checks the flow that comes
// back. dump_markdown copies the text into bytes, takes the Flow out of the document (std::get
// throws if the content holds another type) and returns only the dump of its blocks, so the case
// table says nothing about notes. Events compares such dumps word for word. BlockLimit calls
// read_text itself, because it needs the notes as well as the block count.
std::string dump_markdown(std::string_view text) {
  const Document doc = read_text(std::vector<std::uint8_t>(text.begin(), text.end()), true);
  return dump_blocks(std::get<Flow>(doc.content));
}

TEST(Markdown, Events) {
  struct Case {
    const char* name;
    const char* markdown;
    const char* dump;
  };
  // The dumps pin the run boundaries too, not only the text. "a\nb  \nc" must give five runs: the
  // soft break is a run holding one space and the hard break a run holding a line feed. A change
  // that merges neighbouring runs breaks these cases even if the page would look the same.
  const Case cases[] = {
      {"task item, with a nested item one level deeper", "- [x] done\n  - inner\n",
       "paragraph list=bulleted\n  run \"[x] \"\n  run \"done\"\n"
       "paragraph list=bulleted list_level=1\n  run \"inner\"\n"},
      {"unchecked task", "- [ ] todo\n",
       "paragraph list=bulleted\n  run \"[ ] \"\n  run \"todo\"\n"},
      {"ordered list from 3 keeps no start", "3. a\n4. b\n",
       "paragraph list=numbered\n  run \"a\"\nparagraph list=numbered\n  run \"b\"\n"},
      {"empty heading then a paragraph", "#\n\ntext\n", "paragraph\n  run \"text\"\n"},
      {"heading levels", "# one\n###### six\n",
       "paragraph heading=1\n  run \"one\"\nparagraph heading=6\n  run \"six\"\n"},
      {"table head bold, empty cell holds an empty paragraph", "| a | b |\n|---|---|\n| 1 |   |\n",
       "table borders\n  row\n    cell\n      paragraph\n        run \"a\" bold\n    cell\n"
       "      paragraph\n        run \"b\" bold\n  row\n    cell\n      paragraph\n"
       "        run \"1\"\n    cell\n      paragraph\n"},
      {"thematic break and HTML block add nothing", "a\n\n***\n\n<div>x</div>\n\nb\n",
       "paragraph\n  run \"a\"\nparagraph\n  run \"b\"\n"},
      {"code block in a list item is three plain monospace lines",
       "- item\n\n  ```\n  one\n\n  three\n  ```\n",
       "paragraph list=bulleted\n  run \"item\"\nparagraph\n  run \"one\" font=\"monospace\"\n"
       "paragraph\n  run \"\" font=\"monospace\"\nparagraph\n  run \"three\" font=\"monospace\"\n"},
      {"indented code block", "    a\r\n    b\r\n",
       "paragraph\n  run \"a\" font=\"monospace\"\nparagraph\n  run \"b\" font=\"monospace\"\n"},
      {"emphasis, strong, strike with one or two tildes, inline code", "*i* **b** ~s~ ~~t~~ `c`",
       "paragraph\n  run \"i\" italic\n  run \" \"\n  run \"b\" bold\n  run \" \"\n"
       "  run \"s\" strike\n  run \" \"\n  run \"t\" strike\n  run \" \"\n"
       "  run \"c\" font=\"monospace\"\n"},
      {"soft and hard breaks", "a\nb  \nc",
       "paragraph\n  run \"a\"\n  run \" \"\n  run \"b\"\n  run \"\\n\"\n  run \"c\"\n"},
      {"links and images leave their text; inline HTML nothing",
       "[link](x) ![alt](y.png) <b>bold</b>",
       "paragraph\n  run \"link\"\n  run \" \"\n  run \"alt\"\n  run \" \"\n  run \"bold\"\n"},
      {"entities decoded, unknown names kept", "&copy; &amp; &#65; &#x20AC; &#0; &nosuch;",
       "paragraph\n  run \"©\"\n  run \" \"\n  run \"&\"\n  run \" \"\n  run \"A\"\n  run \" \"\n"
       "  run \"€\"\n  run \" \"\n  run \"\xEF\xBF\xBD\"\n  run \" \"\n  run \"&nosuch;\"\n"},
      {"block quote keeps its text", "> quoted\n", "paragraph\n  run \"quoted\"\n"},
      {"no footnotes or math: the definition is a link reference", "a[^1] $x$\n\n[^1]: note\n",
       "paragraph\n  run \"a\"\n  run \"^1\"\n  run \" $x$\"\n"},
  };
  // EXPECT_EQ lets the loop go on after a mismatch, and the case name tells which entry failed.
  for (const auto& c : cases) {
    EXPECT_EQ(dump_markdown(c.markdown), c.dump) << c.name;
  }
}

TEST(Markdown, BlockLimit) {
  std::string many;
  // Ten paragraphs more than the limit. The blank line after each "p" matters: with a single line
  // feed they would join into one paragraph with soft breaks and never reach the limit.
  for (std::size_t i = 0; i < kMaxTextBlocks + 10; ++i) {
    many += "p\n\n";
  }
  const Document doc = read_text(std::vector<std::uint8_t>(many.begin(), many.end()), true);
  EXPECT_EQ(std::get<Flow>(doc.content).size(), kMaxTextBlocks);
  // Comparing with a one-element vector also proves that the note is added once, not once for each
  // dropped paragraph.
  EXPECT_EQ(doc.notes, std::vector<std::string>{std::string(kLongFileNote)});

  // A code block of many lines is checked piece by piece, not added whole.
  std::string code = "```\n" + std::string(3 * kMaxTextBlocks, '\n') + "```\n";
  // Each line of a code block becomes a paragraph of its own, so this block alone would give about
  // three times the limit.
  const Document long_code = read_text(std::vector<std::uint8_t>(code.begin(), code.end()), true);
  // The bound leaves two blocks of slack: it pins that reading stops early inside the block, not
  // the exact line where it stops.
  EXPECT_LE(std::get<Flow>(long_code.content).size(), kMaxTextBlocks + 2);
  EXPECT_EQ(long_code.notes.size(), 1u);
}

} // namespace
} // namespace vemra::render
