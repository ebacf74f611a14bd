// The RTF reader on hand-written RTF: each case is the file and the text dump of its blocks.
#include "render/text/rtf/rtf_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "formats/byte_reader.h"
#include "formats/rtf_text_cases.h"

namespace vemra::render {
namespace {

// Runs short RTF strings through the reader and compares the blocks that come out with an expected
// text dump. Most tests are tables of rows that go through check, blocks_of and read in turn, so a
// row fails on the smallest difference in text, formatting or block order. Tests that need the
// error, the notes, the title or the picture bytes call read and look at the document itself.
// text_of compares paragraph text alone. The tests share no state.
vemra::expected<Document, RenderError> read(std::string_view rtf, RenderOptions options = {}) {
  return render_rtf(formats::as_bytes(rtf), options);
}

// A failed read comes back as text too, so a table row that should give blocks fails with the
// reader's reason in the message.
std::string blocks_of(std::string_view rtf, RenderOptions options = {}) {
  auto doc = read(rtf, options);
  if (!doc)
    return "error: " + doc.error().reason;
  // Picture fingerprints are checked where the bytes matter.
  std::string dump = dump_blocks(std::get<Flow>(doc->content));
  // The search for the end starts at at + 1 because at itself is a space. When no space or newline
  // follows, the count is huge and erase stops at the end of the string.
  for (auto at = dump.find(" fnv="); at != std::string::npos; at = dump.find(" fnv=", at))
    dump.erase(at, dump.find_first_of(" \n", at + 1) - at);
  return dump;
}

struct Case {
  const char* name;
  std::string rtf;
  std::string blocks;
};

// A failed row does not stop the loop that called this, so one run reports each broken row by its
// name.
void check(const Case& c) {
  SCOPED_TRACE(c.name);
  EXPECT_EQ(blocks_of(c.rtf), c.blocks);
}

TEST(RtfReader, RefusesWhatIsNotRtf) {
  // The signature must stand at the very first byte, in lower case and complete: four of its five
  // bytes are not enough.
  for (std::string_view bytes : {"", "{\\rt", "{\\RTF1 x}", "x{\\rtf1 x}"}) {
    SCOPED_TRACE(bytes);
    auto doc = read(bytes);
    ASSERT_FALSE(doc);
    EXPECT_EQ(doc.error(), RenderError::unreadable("this is not an RTF document"));
  }
  // The five bytes of the signature suffice, with no version number, text or closing brace after
  // them.
  EXPECT_TRUE(read("{\\rtf1 x}"));
  EXPECT_TRUE(read("{\\rtf"));
}

TEST(RtfReader, GroupNesting) {
  // The document's own brace is the first group, so 199 more make 200 open at once, the deepest
  // nesting that is read.
  const std::string deep_ok = "{\\rtf1 " + std::string(199, '{') + "deep" + std::string(200, '}');
  EXPECT_EQ(blocks_of(deep_ok), "paragraph\n  run \"deep\"\n");
  // This makes 201 open groups. The whole read fails; the text before the limit is not returned.
  const std::string too_deep = "{\\rtf1 " + std::string(200, '{') + "x";
  auto doc = read(too_deep);
  ASSERT_FALSE(doc);
  EXPECT_EQ(doc.error(), RenderError::unreadable("the groups are nested too deeply"));
  // A million opening braces fail at the 201st, without building a million saved states.
  EXPECT_FALSE(read("{\\rtf1 " + std::string(1'000'000, '{')));
  // Unmatched closing braces are ignored.
  EXPECT_EQ(blocks_of("{\\rtf1 a}}}b"), "paragraph\n  run \"a\"\n  run \"b\"\n");
}

TEST(RtfReader, UnicodeAndFallbacks) {
  // Negative values gain 65536: -3913 is 61623, or U+F0B7. In the same way -10179 and -8704 are
  // the halves D83D and DE00, which join to U+1F600. 1114112 is one past U+10FFFF. Some literals
  // are split after \xBD because a hex escape would take the letter a that follows as one more
  // digit.
  const Case cases[] = {
      {"euro skips its fallback", "{\\rtf1 \\u8364?x}", "paragraph\n  run \"€x\"\n"},
      {"uc0 skips nothing", "{\\rtf1 \\uc0\\u8364?x}", "paragraph\n  run \"€?x\"\n"},
      {"uc2 skips a hex byte and a letter", "{\\rtf1 \\uc2\\u8364\\'80xy}",
       "paragraph\n  run \"€y\"\n"},
      {"negative is the signed 16-bit form", "{\\rtf1 \\u-3913?}",
       "paragraph\n  run \"\xEF\x82\xB7\"\n"},
      {"skip ends at the group", "{\\rtf1 {\\uc3\\u8364}abc}",
       "paragraph\n  run \"€\"\n  run \"abc\"\n"},
      {"above the last character", "{\\rtf1 \\u1114112?}", "paragraph\n  run \"\xEF\xBF\xBD\"\n"},
      // A surrogate pair is one character; a lone half is U+FFFD.
      {"surrogate pair", "{\\rtf1 \\u-10179?\\u-8704?!}",
       "paragraph\n  run \"\xF0\x9F\x98\x80!\"\n"},
      {"surrogate pair with hex fallbacks", "{\\rtf1 \\u55357\\'3f\\u56832\\'3f}",
       "paragraph\n  run \"\xF0\x9F\x98\x80\"\n"},
      {"lone high then text", "{\\rtf1 \\u55357?a}",
       "paragraph\n  run \"\xEF\xBF\xBD"
       "a\"\n"},
      {"lone high at the end", "{\\rtf1 a\\u55357?}", "paragraph\n  run \"a\xEF\xBF\xBD\"\n"},
      {"lone low", "{\\rtf1 \\u56832?a}",
       "paragraph\n  run \"\xEF\xBF\xBD"
       "a\"\n"},
      {"two highs then a low", "{\\rtf1 \\u55357?\\u55357?\\u56832?}",
       "paragraph\n  run \"\xEF\xBF\xBD\xF0\x9F\x98\x80\"\n"},
      {"high then a plain character", "{\\rtf1 \\u55357?\\u65?}",
       "paragraph\n  run \"\xEF\xBF\xBD"
       "A\"\n"},
      {"pair split by a format change", "{\\rtf1 \\u55357?\\b\\u56832?}",
       "paragraph\n  run \"\xEF\xBF\xBD\"\n  run \"\xEF\xBF\xBD\" bold\n"},
  };
  for (const Case& c : cases)
    check(c);
}

// The text of the paragraphs, one line each, without white space at either end.
std::string text_of(std::string_view rtf) {
  auto doc = read(rtf);
  if (!doc)
    return "error: " + doc.error().reason;
  std::string text;
  // Tables and pictures add nothing to the text; a paragraph without runs still adds its line.
  for (const Block& block : std::get<Flow>(doc->content)) {
    if (const auto* paragraph = std::get_if<Paragraph>(&block)) {
      for (const Run& run : paragraph->runs)
        text += run.text;
      text += '\n';
    }
  }
  const auto first = text.find_first_not_of(" \n");
  // Text of white space only leaves first at npos, where substr would throw. Otherwise the length
  // runs through the last kept byte: for a newline, ab and a newline, first is 1, the last is 2
  // and the length is 2.
  return first == std::string::npos ? std::string()
                                    : text.substr(first, text.find_last_not_of(" \n") - first + 1);
}

// The table that text extraction runs too: both give the same text.
TEST(RtfReader, FontsStarsAndSurrogates) {
  for (const vemra::testing::RtfTextCase& c : vemra::testing::rtf_text_cases())
    EXPECT_EQ(text_of(c.rtf), c.text) << c.name;
}

TEST(RtfReader, CodePagesAndSymbols) {
  // The dump escapes its text as well, so one backslash in the document is two in the dump and
  // four in these literals. In code page 932 the byte 82 must wait for its partner, whether that
  // comes as an escape or as a plain letter: 82 A0 is あ, and 82 followed by the letter a (61) is
  // the full-width Ｂ.
  const Case cases[] = {
      {"default code page", "{\\rtf1 caf\\'e9}", "paragraph\n  run \"café\"\n"},
      {"ansicpg 1251", "{\\rtf1\\ansi\\ansicpg1251 \\'e9}", "paragraph\n  run \"й\"\n"},
      {"bad hex digits are text", "{\\rtf1 \\'zz}", "paragraph\n  run \"zz\"\n"},
      {"plus sign is no hex digit", "{\\rtf1 \\'+9}", "paragraph\n  run \"+9\"\n"},
      {"escaped braces", "{\\rtf1 \\{a\\}\\\\}", "paragraph\n  run \"{a}\\\\\"\n"},
      {"symbols", "{\\rtf1 a\\_b\\~c\\\nd}", "paragraph\n  run \"a-b c\\nd\"\n"},
      {"words", "{\\rtf1 \\ldblquote x\\rdblquote\\tab\\emdash\\line\\bullet}",
       "paragraph\n  run \"“x”\\t—\\n•\"\n"},
      {"CR and LF are ignored", "{\\rtf1 a\r\nb}", "paragraph\n  run \"ab\"\n"},
      // Shift_JIS: plain ASCII around a double-byte character, an ASCII trail byte, and an
      // escaped backslash, which this decoder reads as the backslash.
      {"ansicpg 932", "{\\rtf1\\ansicpg932 ab\\'82\\'a0c\\par \\'82a\\par x\\\\y}",
       "paragraph\n  run \"abあc\"\nparagraph\n  run \"Ｂ\"\nparagraph\n  run \"x\\\\y\"\n"},
  };
  for (const Case& c : cases)
    check(c);
}

TEST(RtfReader, BinaryData) {
  // \bin3 skips a closing brace, a backslash and x; read as RTF, that brace would close the
  // document's group. Counts that are missing, negative or too big for 64 bits skip nothing, so b
  // stays. 9223372036854775807 does fit, and adding it to the read position must not wrap round.
  const Case cases[] = {
      {"bin skips its bytes", std::string("{\\rtf1 a\\bin3 }\\x{b}", 19),
       "paragraph\n  run \"a\"\n  run \"b\"\n"},
      {"bin without a count", "{\\rtf1 a\\bin b}", "paragraph\n  run \"ab\"\n"},
      {"negative bin", "{\\rtf1 a\\bin-5 b}", "paragraph\n  run \"ab\"\n"},
      // A count past the end stops at the end of the input, however large.
      {"huge bin", "{\\rtf1 a\\bin9223372036854775807 bcd}", "paragraph\n  run \"a\"\n"},
      {"bin beyond 64 bits", "{\\rtf1 a\\bin99999999999999999999 b}", "paragraph\n  run \"ab\"\n"},
      {"bin at the very end", "{\\rtf1 a\\bin18446744073709551615", "paragraph\n  run \"a\"\n"},
  };
  for (const Case& c : cases)
    check(c);
}

TEST(RtfReader, CharacterFormatting) {
  // \fs counts half points, so 24 gives size 12, and 0 goes back to no size. The first semicolon
  // of the colour table ends the empty entry 0, which makes red 1 and green 2; index 9 is outside
  // the table and gives no colour. Of the two spaces after \plain, the first ends the word and the
  // second is text.
  const Case cases[] = {
      {"bold group then plain", "{\\rtf1 {\\b bold}\\plain  not}",
       "paragraph\n  run \"bold\" bold\n  run \" not\"\n"},
      {"b0 turns bold off", "{\\rtf1 \\b a\\b0 b}", "paragraph\n  run \"a\" bold\n  run \"b\"\n"},
      {"sizes", "{\\rtf1 \\fs24 a\\fs0 b}", "paragraph\n  run \"a\" size=12\n  run \"b\"\n"},
      {"italic underline strike", "{\\rtf1 \\i\\ul\\strike a\\ulnone b}",
       "paragraph\n  run \"a\" italic underline strike\n  run \"b\" italic strike\n"},
      {"colours",
       "{\\rtf1{\\colortbl;\\red255\\green0\\blue0;\\green128;}\\cf1 red\\cf0 auto\\cf9 "
       "out\\cf2 g}",
       "paragraph\n  run \"red\" color=#ff0000\n  run \"auto\"\n  run \"out\"\n  run \"g\" "
       "color=#008000\n"},
  };
  for (const Case& c : cases)
    check(c);
}

TEST(RtfReader, ParagraphsAndDestinations) {
  // \par ends a paragraph even when it is empty, but the end of the file adds no empty one. In the
  // near misses, matching by prefix would turn on bold, open a picture or break the paragraph; as
  // unknown words they do not even split the run.
  const Case cases[] = {
      {"blank line survives", "{\\rtf1 text\\par\\par}", "paragraph\n  run \"text\"\nparagraph\n"},
      {"alignment", "{\\rtf1 \\qc a\\par\\pard b\\par}",
       "paragraph align=center\n  run \"a\"\nparagraph\n  run \"b\"\n"},
      {"page break", "{\\rtf1 a\\page b}",
       "paragraph\n  run \"a\"\npage_break\nparagraph\n  run \"b\"\n"},
      {"ignorable unknown destination", "{\\rtf1 a{\\*\\unknownword hidden}b}",
       "paragraph\n  run \"a\"\n  run \"b\"\n"},
      {"unknown word without star keeps its text", "{\\rtf1 a{\\unknownword shown}b}",
       "paragraph\n  run \"a\"\n  run \"shown\"\n  run \"b\"\n"},
      {"font table", "{\\rtf1{\\fonttbl{\\f0 Arial;}}x}", "paragraph\n  run \"x\"\n"},
      // Words are known by their whole name only, letter case included.
      {"near misses of known words", "{\\rtf1 \\bold a\\bx b\\B c\\pictx d\\parx e\\ulnon f}",
       "paragraph\n  run \"abcdef\"\n"},
      {"field result shown", "{\\rtf1{\\field{\\*\\fldinst PAGE}{\\fldrslt 3}}}",
       "paragraph\n  run \"3\"\n"},
  };
  for (const Case& c : cases)
    check(c);
}

// Footnotes and endnotes: the automatic mark raised in the text, the words after the body under
// a rule; a footnote group without \* is a note too, not text of its paragraph.
TEST(RtfReader, Notes) {
  // The separator is expected once before the first note's text, however many notes follow, and
  // not at all when no note has text.
  const std::string rule = "paragraph\n  run \"" + [] {
    std::string r;
    for (int i = 0; i < 12; ++i)
      r += "\u2500";
    return r;
  }() + "\" size=8 color=#888888\n";
  // The mark in front of a note's text appears once, whether or not the note repeats \chftn.
  // Footnotes count 1, 2 and endnotes i, ii. In the endnote row \chftn stands before the \ftnalt
  // that makes the note an endnote, so the mark's kind cannot be known from the text up to \chftn
  // alone. Paragraph and cell ends inside a note become spaces, and its \pard and \cell leave the
  // table around it open.
  const Case cases[] = {
      {"footnote in an ignorable group",
       "{\\rtf1 a{\\super\\chftn}{\\*\\footnote \\pard\\plain{\\super\\chftn} Foot\\par "
       "note}b\\par}",
       "paragraph\n  run \"a\"\n  run \"1\" valign=super\n  run \"b\"\n" + rule +
           "paragraph\n  run \"1 Foot note\" size=9\n"},
      {"footnote without the star", "{\\rtf1 a\\chftn{\\footnote \\chftn Plain}b}",
       "paragraph\n  run \"a\"\n  run \"1\" valign=super\n  run \"b\"\n" + rule +
           "paragraph\n  run \"1 Plain\" size=9\n"},
      {"endnotes count apart", "{\\rtf1 a\\chftn{\\footnote\\ftnalt E}\\chftn{\\footnote F}}",
       "paragraph\n  run \"a\"\n  run \"i\" valign=super\n  run \"1\" valign=super\n" + rule +
           "paragraph\n  run \"i E\" size=9\nparagraph\n  run \"1 F\" size=9\n"},
      {"custom mark: the text before the note", "{\\rtf1 a*{\\footnote Star}}",
       "paragraph\n  run \"a*\"\n" + rule + "paragraph\n  run \"Star\" size=9\n"},
      {"a note keeps the table around it",
       "{\\rtf1 \\trowd\\intbl A\\chftn{\\footnote\\pard N\\cell M}\\cell\\row}",
       "table\n  row\n    cell\n      paragraph\n        run \"A\"\n        run \"1\" "
       "valign=super\n" +
           rule + "paragraph\n  run \"1 N M\" size=9\n"},
      {"a picture in a note is not shown", "{\\rtf1 a{\\footnote N{\\pict\\pngblip 89504e47}}}",
       "paragraph\n  run \"a\"\n" + rule + "paragraph\n  run \"N\" size=9\n"},
      {"notes inside other destinations are not read", "{\\rtf1{\\info{\\footnote x}}a}",
       "paragraph\n  run \"a\"\n"},
      // The star of a skipped group carried into its child groups, and past its first word, so
      // these notes were shown.
      {"a note in a child of a skipped group is not read", "{\\rtf1{\\*\\unknown {\\footnote x}}a}",
       "paragraph\n  run \"a\"\n"},
      {"a note after the word of a skipped group is not read",
       "{\\rtf1{\\*\\unknown\\footnote x}a}", "paragraph\n  run \"a\"\n"},
      {"an empty note adds its mark only", "{\\rtf1 a\\chftn{\\footnote }}",
       "paragraph\n  run \"a\"\n  run \"1\" valign=super\n"},
  };
  for (const Case& c : cases)
    check(c);
}

// A small file that would make more blocks, cells or runs than the budget is cut there, with the
// long-document note; so are pictures past the document's total.
TEST(RtfReader, Budgets) {
  const auto repeated = [](std::string_view item, std::size_t times) {
    std::string rtf = "{\\rtf1 ";
    for (std::size_t i = 0; i < times; ++i)
      rtf += item;
    return rtf + "}";
  };
  // The second row needs no extra repeats, since each repeat makes two runs, one bold and one
  // plain.
  const struct {
    const char* name;
    std::string rtf;
  } cases[] = {
      {"paragraphs", repeated("\\par ", kRtfBlockBudget + 10)},
      {"runs of one paragraph", repeated("\\b a\\b0 b", kRtfBlockBudget)},
      {"empty cells", repeated("\\cell ", kRtfBlockBudget + 10)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = read(c.rtf);
    ASSERT_TRUE(doc);
    // Counts one for each block and one for each run of a paragraph. A table counts as one however
    // many cells it holds, so for the empty cells it is the note below that shows the cut.
    std::uint64_t held = 0;
    for (const Block& block : std::get<Flow>(doc->content)) {
      if (const auto* paragraph = std::get_if<Paragraph>(&block))
        held += 1 + paragraph->runs.size();
      else
        ++held;
    }
    EXPECT_LE(held, kRtfBlockBudget + 1);
    // The note appears once, not once for each item dropped.
    ASSERT_EQ(doc->notes.size(), 1u);
    EXPECT_EQ(doc->notes[0], kRtfLongDocumentNote);
  }
  EXPECT_TRUE(read(repeated("a\\par ", 1000))->notes.empty());

  // Pictures of the largest size each, one more than the total holds.
  RenderOptions options;
  const std::uint64_t size = options.max_picture_bytes;
  std::string picture = "{\\pict\\pngblip ";
  // Two digits make a byte, so this is exactly the largest picture allowed, and none is refused
  // for its own size.
  picture.append(2 * size, 'a');
  picture += "}";
  // The division gives how many whole pictures fit in the total, and one more is added. With a
  // total of 10 and a size of 4 there would be 3 pictures, of which 2 are kept.
  const auto doc = read(repeated(picture, kRtfMaxPictureTotal / size + 1), options);
  ASSERT_TRUE(doc);
  std::size_t images = 0;
  for (const Block& block : std::get<Flow>(doc->content))
    images += std::holds_alternative<Image>(block) ? 1 : 0;
  EXPECT_EQ(images, kRtfMaxPictureTotal / size);
  ASSERT_EQ(doc->notes.size(), 1u);
  EXPECT_EQ(doc->notes[0], kRtfLongDocumentNote);
}

TEST(RtfReader, Title) {
  auto doc = read("{\\rtf1{\\info{\\title  Report }{\\author me}}body}");
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->title, "Report");
  EXPECT_EQ(dump_blocks(std::get<Flow>(doc->content)), "paragraph\n  run \"body\"\n");
  // Neither title counts: the first is outside \info, and the second is blank once trimmed. The
  // title must then be unset, not an empty string.
  auto no_title = read("{\\rtf1{\\title x}{\\info{\\title   }}}");
  ASSERT_TRUE(no_title);
  EXPECT_EQ(no_title->title, std::nullopt);
}

TEST(RtfReader, Tables) {
  // A cell exists once \cell or \row ends it. B before \row becomes the second cell, while B
  // before the end of the file is lost and the row keeps A alone.
  const Case cases[] = {
      {"one row then a paragraph",
       "{\\rtf1 \\trowd\\cellx1000 A\\cell B\\cell\\row\\pard after\\par}",
       "table\n  row\n    cell\n      paragraph\n        run \"A\"\n    cell\n      paragraph\n"
       "        run \"B\"\nparagraph\n  run \"after\"\n"},
      {"row closes an open cell", "{\\rtf1 \\trowd A\\cell B\\row}",
       "table\n  row\n    cell\n      paragraph\n        run \"A\"\n    cell\n      paragraph\n"
       "        run \"B\"\n"},
      {"unclosed cell at the end is dropped", "{\\rtf1 \\trowd A\\cell B}",
       "table\n  row\n    cell\n      paragraph\n        run \"A\"\n"},
  };
  for (const Case& c : cases)
    check(c);
}

TEST(RtfReader, Pictures) {
  // The goal sizes are in twentieths of a point, so 400 by 200 shows as 20 by 10. A picture ends
  // the paragraph before it, and the text after it starts a new one. Formats that cannot be shown,
  // and pictures without data, leave an italic placeholder in their place.
  const Case cases[] = {
      {"png", "{\\rtf1{\\pict\\pngblip\\picwgoal400\\pichgoal200 89504e47}}",
       "image mime=\"image/png\" bytes=4 width=20 height=10\n"},
      {"odd digit dropped, junk ignored", "{\\rtf1{\\pict\\jpegblip ff d8 f}}",
       "image mime=\"image/jpeg\" bytes=2\n"},
      {"wmf", "{\\rtf1{\\pict\\wmetafile8 0100}}", "paragraph\n  run \"[picture]\" italic\n"},
      {"emf until converted", "{\\rtf1{\\pict\\emfblip 0100}}",
       "paragraph\n  run \"[picture]\" italic\n"},
      {"no data", "{\\rtf1{\\pict\\pngblip}}", "paragraph\n  run \"[picture]\" italic\n"},
      // The stand-in for old readers beside a shape picture is the same picture again.
      {"shape picture and its stand-in",
       "{\\rtf1{\\*\\shppict{\\pict\\pngblip 00}}{\\nonshppict{\\pict\\wmetafile8 0100}}}",
       "image mime=\"image/png\" bytes=1\n"},
      {"text before keeps its paragraph", "{\\rtf1 a{\\*\\shppict{\\pict\\pngblip 00}}b}",
       "paragraph\n  run \"a\"\nimage mime=\"image/png\" bytes=1\nparagraph\n  run \"b\"\n"},
  };
  for (const Case& c : cases)
    check(c);
  // The last byte is split by a line break between 4 and 7, and the two digits must still pair up.
  auto png = read("{\\rtf1{\\pict\\pngblip 89 50 4E 4\n7}}");
  ASSERT_TRUE(png);
  const auto& image = std::get<Image>(std::get<Flow>(png->content).at(0));
  EXPECT_EQ(image.data, (std::vector<std::uint8_t>{0x89, 0x50, 0x4E, 0x47}));
  // The limit is inclusive: two bytes pass a limit of two.
  RenderOptions small;
  small.max_picture_bytes = 2;
  EXPECT_EQ(blocks_of("{\\rtf1{\\pict\\pngblip 0102}}", small),
            "image mime=\"image/png\" bytes=2\n");
  // Five digits are two whole bytes and half of a third. Under a larger limit the odd digit would
  // just be dropped; here it already goes past the four digits allowed, so the picture is refused.
  EXPECT_EQ(blocks_of("{\\rtf1{\\pict\\pngblip 01020}}", small),
            "paragraph\n  run \"[picture too large to show]\" italic\n");
}

} // namespace
} // namespace vemra::render
