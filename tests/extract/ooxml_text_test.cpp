// Office Open XML documents and presentations, the ZIP dispatch, and the XML text rules.
#include "extract/odf_text.h"
#include "extract/ooxml_text.h"
#include "extract/workbook_text.h"
#include "formats/xml_parts.h"

#include <gtest/gtest.h>

#include "extract/zip_items.h"
#include "formats/fixture.h"

namespace vemra::extract {
namespace {

using testing::ZipItem;

using testing::item;

// Tests the Office Open XML readers, from the XML of a single part up to whole archives. Archives
// are built in memory and given to read_zip_document, which chooses the format by the parts it
// finds, puts their texts in order and adds title and page count. Parts are often stored out of
// order on purpose, so that reading them as stored would fail. One damaged part costs only its own
// text, whereas a container that cannot be opened fails as a whole.
std::string text_of(std::string_view xml) {
  TextSink sink = TextSink::verbatim();
  ooxml_text(xml, sink);
  return sink.take();
}

// The text goes in unescaped, so it must already be valid XML content. Each call adds one line to
// the result: the text and a line feed.
std::string para(std::string_view text) {
  return "<w:p><w:r><w:t>" + std::string(text) + "</w:t></w:r></w:p>";
}

TEST(OoxmlText, PartText) {
  struct Case {
    const char* name;
    std::string_view xml;
    std::string_view text;
  };
  // References that are not understood vanish: &#X41; (capital X), &#0; and &nbsp; leave nothing
  // between the blank and "<". Breaks count only as empty elements, so the a:br with a child adds
  // nothing, and "x" is followed by w:br, w:tab, w:cr and the paragraph's own line feed. In the
  // last row the wrong end tag stops the reading before the paragraph closes, hence no line feed.
  const Case cases[] = {
      {"runs and paragraphs",
       "<w:p><w:r><w:t>a</w:t></w:r><w:r><w:t xml:space='p'> b</w:t></w:r></w:p><w:p/>", "a b\n\n"},
      {"references", "<t>a&amp;b &#169;&#xA9; &#X41;&#0;&nbsp;&lt;</t>", "a&b \u00A9\u00A9 <"},
      {"outside t is no text", "<w:p>loose<w:r><w:instrText>PAGE</w:instrText></w:r></w:p>", "\n"},
      {"deleted text left out", "<w:p><w:del><w:r><w:delText>gone</w:delText></w:r></w:del></w:p>",
       "\n"},
      {"breaks and tabs as empty elements",
       "<a:p><a:r><a:t>x</a:t></a:r><a:br><a:rPr/></a:br>"
       "<w:br/><w:tab/><w:cr/></a:p>",
       "x\n\t\n\n"},
      {"cdata inside t", "<t><![CDATA[<raw>]]></t>", "<raw>"},
      {"error keeps what came before", "<t>kept</t><p></q>", "kept"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(text_of(c.xml), c.text) << c.name;
}

TEST(OoxmlText, ElementTextAndKeys) {
  EXPECT_EQ(formats::read_core_title("<cp><dc:title>A &amp; B</dc:title></cp>", "title"), "A & B");
  // An empty title is passed over for the next one, whose text includes that of its child
  // elements.
  EXPECT_EQ(formats::read_core_title("<a><title/><title>x<b>y</b></title></a>", "title"), "xy");
  // An element that is never closed gives no title, not the part read so far.
  EXPECT_EQ(formats::read_core_title("<a><title>open", "title"), std::nullopt);
  // The number is split off so that parts can be sorted by value; compared as plain names, slide12
  // would come before slide2.
  EXPECT_EQ(formats::part_number_key("ppt/slides/slide12.xml"),
            (formats::PartNumberKey{"ppt/slides/slide", 12}));
  EXPECT_EQ(formats::part_number_key("word/footnotes.xml"),
            (formats::PartNumberKey{"word/footnotes", 0}));
  // A number too large to hold counts as 0, the same as no number.
  EXPECT_EQ(formats::part_number_key("a99999999999999999999999.xml"),
            (formats::PartNumberKey{"a", 0}));
  EXPECT_TRUE(formats::part_in_folder("ppt/slides/", "ppt/slides/slide1.xml"));
  // Only parts lying directly in the folder belong to it; those in a folder below do not, whatever
  // their extension.
  EXPECT_FALSE(formats::part_in_folder("ppt/slides/", "ppt/slides/_rels/slide1.xml.rels"));
  EXPECT_FALSE(formats::part_in_folder("ppt/slides/", "ppt/slides/_rels/slide1.xml"));
}

TEST(OoxmlText, WordDocumentParts) {
  auto zip = testing::build_zip(
      {item("word/footer1.xml", para("foot")), item("word/header10.xml", para("h10")),
       item("word/document.xml", para("body")), item("word/header2.xml", para("h2")),
       item("word/header1.xml", para("h1")), item("word/endnotes.xml", para("end")),
       item("word/footnotes.xml", para("note")),
       item("docProps/app.xml", "<Properties><Pages> 7 </Pages></Properties>"),
       item("docProps/core.xml", "<cp><dc:title>A &amp; B</dc:title></cp>"),
       item("content.xml", "<x/>")});
  auto result = read_zip_document(zip);
  ASSERT_TRUE(result.has_value());
  // Body, headers by number, footer, footnotes, endnotes, whatever their order in the archive. The
  // content.xml in the package does not turn it into an OpenDocument file.
  EXPECT_EQ(result->text, "body\nh1\nh2\nh10\nfoot\nnote\nend\n");
  EXPECT_EQ(result->title, "A & B");
  EXPECT_EQ(result->pages, 7u);
}

TEST(OoxmlText, PagesElement) {
  // Unlike the OpenDocument statistic, a 0 is kept as a count. The number must fill the element,
  // so "7 pages" gives none; a plus sign is accepted and a minus sign is not.
  for (auto [pages, expected] : std::vector<std::pair<std::string, std::optional<std::uint32_t>>>{
           {"7 pages", std::nullopt}, {"-1", std::nullopt}, {"0", 0u}, {"+3", 3u}}) {
    auto zip =
        testing::build_zip({item("word/document.xml", para("x")),
                            item("docProps/app.xml", "<P><Pages>" + pages + "</Pages></P>")});
    EXPECT_EQ(read_zip_document(zip)->pages, expected) << pages;
  }
}

TEST(OoxmlText, PresentationOrderAndCount) {
  std::vector<ZipItem> items{item("ppt/presentation.xml", "<p/>"),
                             item("ppt/slides/_rels/slide1.xml.rels", "<t>rels</t>"),
                             item("ppt/notesSlides/notesSlide1.xml", "<a:t>note one</a:t>")};
  // Slides are added from 12 down to 1, after the notes, so neither stored order nor name order
  // gives the expected text.
  for (int i = 12; i >= 1; --i) {
    items.push_back(item("ppt/slides/slide" + std::to_string(i) + ".xml",
                         "<a:p><a:t>s" + std::to_string(i) + "</a:t></a:p>"));
  }
  auto result = read_zip_document(testing::build_zip(items));
  ASSERT_TRUE(result.has_value());
  // Notes follow all the slides. "note one" has no line feed because its part holds no paragraph,
  // and the text of the .rels part is missing because that is no slide.
  EXPECT_EQ(result->text, "s1\ns2\ns3\ns4\ns5\ns6\ns7\ns8\ns9\ns10\ns11\ns12\nnote one");
  EXPECT_EQ(result->pages, 12u);
  auto empty = read_zip_document(testing::build_zip({item("ppt/presentation.xml", "<p/>")}));
  // A presentation without slides has 0 pages, not an unknown number.
  EXPECT_EQ(empty->pages, 0u);
}

TEST(OoxmlText, DamagedPartsAndArchives) {
  // The first entry is the damaged one. Its name still marks the package as a Word document, so
  // the header is read although the body is lost.
  auto zip = testing::zip_with_bad_first_entry(
      {item("word/document.xml", para("lost")), item("word/header1.xml", para("header"))});
  auto result = read_zip_document(zip);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->text, "header\n");
  EXPECT_EQ(read_zip_document(testing::build_zip({item("img.png", "x")})).error(),
            ReadError::unsupported());
  // Starts with the ZIP signature but breaks off after six bytes, so it is reported as damaged and
  // not as unsupported.
  std::vector<std::uint8_t> not_zip{'P', 'K', 3, 4, 0, 0};
  EXPECT_EQ(
      read_zip_document(not_zip).error(),
      ReadError::corrupt("the Office file is damaged (its zip container could not be opened)"));
}

// An archive that lists many names on one deflate stream is refused as damaged when it is opened,
// by every reader of ZIP packages, before anything is inflated.
TEST(OoxmlText, EntriesSharingOneStreamAreDamaged) {
  // Holds the main part of each format, so that each of the three readers below would find
  // something to read if the archive were opened.
  std::vector<std::string> names{"[Content_Types].xml", "word/document.xml", "xl/workbook.xml",
                                 "content.xml", "mimetype"};
  for (int i = 0; i < 3000; ++i)
    names.push_back("word/header" + std::to_string(i) + ".xml");
  // The shared stream inflates to 4 MiB. With 3005 names on it, inflating it once for each would
  // come to more than 11 GiB.
  const auto bytes = testing::build_shared_stream_zip(names, std::string(4 << 20, 'x'));
  EXPECT_EQ(
      read_zip_document(bytes).error(),
      ReadError::corrupt("the Office file is damaged (its zip container could not be opened)"));
  EXPECT_EQ(read_odf(bytes).error(),
            ReadError::corrupt(
                "the OpenDocument file is damaged (its zip container could not be opened)"));
  EXPECT_EQ(read_xlsx(bytes).error(), workbook_damaged());
}

TEST(OoxmlText, LibreOfficeDocuments) {
  auto docx = read_zip_document(testing::read_fixture("office/report.docx"));
  ASSERT_TRUE(docx.has_value());
  EXPECT_EQ(docx->title, "Quarterly Report");
  EXPECT_EQ(docx->pages, std::nullopt); // LibreOffice writes no Pages element
  // The first string spans two paragraphs, so it also checks that a single line feed separates
  // them.
  for (const char* part :
       {"Summary of the quarter\nSales grew", "First point about apples\n", "Region\nTotal\n",
        "Привет мир. Καλημέρα κόσμε. 日本語のテキスト.", "Header of the report"}) {
    EXPECT_NE(docx->text.find(part), std::string::npos) << part << "\n" << docx->text;
  }
  auto pptx = read_zip_document(testing::read_fixture("office/deck.pptx"));
  ASSERT_TRUE(pptx.has_value());
  EXPECT_EQ(pptx->title, "Product Launch");
  EXPECT_EQ(pptx->pages, 3u);
  for (const char* part : {"Launch plan", "Timeline", "Запуск в марте 三月", "Questions",
                           "Speaker note for the first slide"}) {
    EXPECT_NE(pptx->text.find(part), std::string::npos) << part << "\n" << pptx->text;
  }
}

} // namespace
} // namespace vemra::extract
