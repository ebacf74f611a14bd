// OpenDocument text, spreadsheets and presentations, built and made by LibreOffice.
#include "extract/odf_text.h"

#include <gtest/gtest.h>

#include "extract/ooxml_text.h"
#include "extract/zip_items.h"
#include "formats/fixture.h"

namespace vemra::extract {
namespace {

using testing::ZipItem;

using testing::item;

// Tests the OpenDocument reader at three levels. Bare XML goes through odf_text, which writes to a
// sink and returns the page count; packages built in memory go to read_odf, which adds metadata
// and errors; LibreOffice files go through read_zip_document, which must recognise the format
// itself. Expected texts spell out the line feeds, because the end of a paragraph is part of what
// is checked.
std::string text_of(std::string_view xml, std::uint32_t* pages = nullptr) {
  TextSink sink = TextSink::verbatim();
  std::uint32_t n = odf_text(xml, sink);
  if (pages)
    *pages = n;
  return sink.take();
}

TEST(OdfText, PartText) {
  struct Case {
    const char* name;
    std::string_view xml;
    std::string_view text;
  };
  // Each paragraph, even an empty one, ends with a line feed, and a nested one ends its own line
  // inside the outer: "x", "n", line feed, "y", line feed. A space count of 0 gives no space,
  // while an unusable one such as -2 or x gives one. Alternative text is dropped together with its
  // child elements, but text:title is a field in the running text and stays.
  const Case cases[] = {
      {"three paragraphs and an empty one",
       "<text:p>a</text:p><text:h>b</text:h><text:p/><text:p>c</text:p>", "a\nb\n\nc\n"},
      {"spaces", "<text:p>a<text:s text:c='3'/>b<text:s/>c<text:s text:c='0'/>d</text:p>",
       "a   b cd\n"},
      {"bad space counts are one", "<text:p>a<text:s text:c='-2'/>b<text:s text:c='x'/>c</text:p>",
       "a b c\n"},
      {"no spaces outside paragraphs", "<x><text:s text:c='3'/></x>", ""},
      {"tabs and line breaks", "<text:p>a<text:tab/>b<text:line-break/>c</text:p><text:tab/>",
       "a\tb\nc\n"},
      {"nested paragraph", "<text:p>x<text:note><text:p>n</text:p></text:note>y</text:p>",
       "xn\ny\n"},
      {"text outside paragraphs", "<draw:frame><svg:title>t</svg:title></draw:frame>", ""},
      // A shape or frame anchored in a paragraph gave its title and description as text ("aTDR").
      {"a shape's alternative text in a paragraph",
       "<text:p>a<draw:rect><svg:title>T</svg:title><svg:desc>D<text:span>s</text:span></svg:desc>"
       "<text:p>R</text:p></draw:rect>b</text:p>",
       "aR\nb\n"},
      {"a frame's alternative text in a paragraph",
       "<text:p>a<draw:frame><svg:title>T</svg:title><draw:text-box><text:p>x</text:p>"
       "</draw:text-box></draw:frame>b</text:p>",
       "ax\nb\n"},
      {"the title field stays text", "<text:p>a<text:title>Report</text:title>b</text:p>",
       "aReportb\n"},
      {"references", "<text:p>A &amp; B&#x263A;</text:p>", "A & B\u263A\n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(text_of(c.xml), c.text) << c.name;
  // One element yields at most 1000 spaces, whatever count it claims: here 5000 are asked for.
  EXPECT_EQ(text_of("<text:p><text:s text:c='5000'/></text:p>"), std::string(1000, ' ') + "\n");
}

TEST(OdfText, PackageMetadataAndPages) {
  auto package = [](std::vector<ZipItem> items) { return read_odf(testing::build_zip(items)); };
  auto pres = package(
      {item("content.xml", "<draw:page/><draw:page><text:p>s</text:p></draw:page><draw:page/>"
                           "<draw:page/>"),
       item("styles.xml",
            "<style:master-page><draw:page/><text:p>footer</text:p></style:master-page>"),
       item("meta.xml", "<m><dc:title>A &amp; B</dc:title><meta:document-statistic "
                        "meta:page-count='9'/></m>")});
  // An ASSERT, because the lines below dereference the result, which is not allowed when it holds
  // an error.
  ASSERT_TRUE(pres.has_value());
  // The text of content.xml comes first, then that of styles.xml.
  EXPECT_EQ(pres->text, "s\nfooter\n");
  // The four draw:page elements of content.xml are counted, with or without text. Neither the one
  // inside the master page nor the 9 in meta.xml has a say.
  EXPECT_EQ(pres->pages, 4u);
  EXPECT_EQ(pres->title, "A & B");

  // Without any draw:page to count, the number of pages comes from the statistic in meta.xml.
  auto text_doc = [&](std::string stat) {
    return package({item("content.xml", "<text:p>x</text:p>"),
                    item("meta.xml", "<m><meta:document-statistic " + stat + "/></m>")});
  };
  EXPECT_EQ(text_doc("meta:page-count='12'")->pages, 12u);
  // Zero means no page count here, and a leading blank spoils the number.
  EXPECT_EQ(text_doc("meta:page-count='0'")->pages, std::nullopt);
  EXPECT_EQ(text_doc("meta:page-count=' 3'")->pages, std::nullopt);
  EXPECT_EQ(package({item("content.xml", "<text:p>x</text:p>")})->pages, std::nullopt);

  // The manifest's encryption mark decides, even though content.xml is present and readable in
  // this package.
  EXPECT_EQ(package({item("META-INF/manifest.xml", "<manifest:encryption-data/>"),
                     item("content.xml", "<text:p>x</text:p>")})
                .error(),
            ReadError::encrypted());
  EXPECT_EQ(package({item("styles.xml", "<text:p>x</text:p>")}).error(),
            ReadError::corrupt("the OpenDocument file has no content"));
  // A content.xml that is listed but cannot be read gives the same error as one that is absent.
  EXPECT_EQ(read_odf(testing::zip_with_bad_first_entry({item("content.xml", "<text:p>x</text:p>")}))
                .error(),
            ReadError::corrupt("the OpenDocument file has no content"));
}

// The body is read as it is inflated; a body that is not UTF-8 or whose XML breaks off reads as
// when it is decoded whole first.
TEST(OdfText, BodyReadAsItIsInflated) {
  struct Case {
    const char* name;
    std::string content;
    std::string text;
  };
  const std::string many(200000, 'x'); // longer than one piece of inflated data
  // The literal with FF is split because the "b" after it would otherwise be taken as a further
  // hex digit. The cut sequence E2 82 lies outside any paragraph and so leaves no trace. In the
  // last row "b" is kept but gets no line feed, since its paragraph is never closed.
  const Case cases[] = {
      {"long paragraphs", "<text:p>" + many + "</text:p><text:p>\u00E9</text:p>",
       many + "\n\u00E9\n"},
      {"a byte that is not UTF-8",
       "<text:p>a\xFF"
       "b</text:p>",
       "a\uFFFD"
       "b\n"},
      {"a sequence cut at the end", "<text:p>a</text:p>\xE2\x82", "a\n"},
      {"XML that breaks off", "<text:p>a</text:p><text:p>b<", "a\nb"},
  };
  for (const Case& c : cases) {
    auto doc = read_odf(testing::build_zip({item("content.xml", c.content)}));
    ASSERT_TRUE(doc.has_value()) << c.name;
    EXPECT_EQ(doc->text, c.text) << c.name;
  }
}

TEST(OdfText, LibreOfficePackages) {
  struct Case {
    const char* file;
    std::optional<std::uint32_t> pages;
    std::string title;
    // Each part is looked for by itself anywhere in the text, so the order of the parts is not
    // checked.
    std::vector<std::string> parts;
  };
  // Table cells hold paragraphs of their own, so they come out one to a line and not separated by
  // tabs.
  const std::vector<std::string> report = {
      "Summary of the quarter\n", "First point about apples\n", "Region\nTotal\nNorth\n1200\n",
      "Привет мир. Καλημέρα κόσμε. 日本語のテキスト.\n", "Header of the report\n"};
  // LibreOffice shows these booleans as 1, and keeps the 15 digits it displays.
  const std::vector<std::string> budget = {"Month\nAmount\nPaid\nJanuary\n12\n1\n",
                                           "Продукты 食品\n"};
  const std::vector<std::string> deck = {"Launch plan\n", "Build the product\n",
                                         "Speaker note for the first slide\n",
                                         "Запуск в марте 三月\n", "Questions\n"};
  // The templates (.ott, .ots, .otp) must read exactly like the documents they belong to.
  // Spreadsheets have no page count, and the deck's 3 is its number of slides.
  const Case cases[] = {
      {"report.odt", 1, "Quarterly Report", report},
      {"report.ott", 1, "Quarterly Report", report},
      {"budget.ods", std::nullopt, "Household Budget", budget},
      {"budget.ots", std::nullopt, "Household Budget", budget},
      {"deck.odp", 3, "Product Launch", deck},
      {"deck.otp", 3, "Product Launch", deck},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    auto result = read_zip_document(testing::read_fixture(std::string("office/") + c.file));
    ASSERT_TRUE(result.has_value()) << result.error().message;
    EXPECT_EQ(result->pages, c.pages);
    EXPECT_EQ(result->title, c.title);
    for (const std::string& part : c.parts) {
      EXPECT_NE(result->text.find(part), std::string::npos) << part << "\n" << result->text;
    }
  }
}

} // namespace
} // namespace vemra::extract
