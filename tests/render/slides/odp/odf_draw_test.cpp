// The OpenDocument presentation reader over small packages zipped in the test: pages, sizes,
// backgrounds, declarations and master pages; the shape walker, frames and tables; basic shapes
// and text flattening; and the limits that keep a hostile presentation bounded.
#include <gtest/gtest.h>

#include <cmath>

#include "base/utf8.h"
#include "render/html/html.h"
#include "render/render.h"
#include "render/slides/odp/odf_draw.h"
#include "render/slides/odp/odf_draw_package.h"
#include "render/text/odf/odf_package.h"

namespace vemra::render {
namespace {

using vemra::testing::item;
using vemra::testing::odp_content;
using vemra::testing::odp_layout;
using vemra::testing::odp_package;
using vemra::testing::odp_styles;

// A failed read is recorded with EXPECT, which does not stop the calling test, and a default
// Document is handed back in its place. That is why tests assert the number of slides before they
// index into the list.
Document render_ok(const std::vector<std::uint8_t>& bytes,
                   const RenderOptions& options = RenderOptions{}) {
  auto doc = render_odf(bytes, options);
  EXPECT_TRUE(doc.has_value());
  return doc ? std::move(*doc) : Document{};
}

// An empty styles_xml means that the package has no styles part at all, not that it has an empty
// one, because it is turned into nullopt here. Tests of the built-in defaults depend on that
// difference. The automatic styles go into the content part next to the pages.
Document render_pages(const std::string& body, const std::string& styles_xml = "",
                      const std::string& automatic = "") {
  return render_ok(
      odp_package(odp_content(body, automatic),
                  styles_xml.empty() ? std::nullopt : std::optional<std::string>(styles_xml)));
}

// The result refers into the document passed in, so that document must outlive it. Calling this on
// a temporary works only within the same full expression, as in slides(render_pages("")).empty();
// a test that keeps the reference must keep the Document in a variable first.
const Slides& slides(const Document& doc) {
  // Static, so that the reference returned for a document of another kind stays valid after the
  // call. The test has already been marked as failed by then, and the caller sees an empty list.
  static const Slides none;
  const Slides* found = std::get_if<Slides>(&doc.content);
  EXPECT_NE(found, nullptr);
  return found != nullptr ? *found : none;
}

// Joins the runs of a paragraph directly and puts '|' between paragraphs. The separator is added
// only once some text has been collected, so empty paragraphs at the start leave no trace: "" and
// "a" give "a", while "a" and "" give "a|".
std::string text_of(const std::vector<Paragraph>& paragraphs) {
  std::string text;
  for (const Paragraph& p : paragraphs) {
    if (!text.empty()) {
      text += '|';
    }
    for (const Run& r : p.runs) {
      text += r.text;
    }
  }
  return text;
}

// A picture, a table and an empty shape all give the same empty string as a text shape without
// letters. Tests that must tell these apart look at the content variant itself.
std::string text_of(const Shape& shape) {
  const auto* text = std::get_if<ShapeText>(&shape.content);
  return text != nullptr ? text_of(*text) : std::string();
}

// The brackets keep shapes without text visible in the result: a slide with one picture gives
// "[]", a slide with no shapes gives "". Shapes appear in slide order, so comparing this string
// checks which shapes exist and also the order they are drawn in.
std::string all_text(const Slide& slide) {
  std::string text;
  for (const Shape& shape : slide.shapes) {
    text += "[" + text_of(shape) + "]";
  }
  return text;
}

// The tolerance is in points. It is needed because centimetres do not convert to round numbers: 28
// cm is 28 / 2.54 * 72 = 793.7008 points, which the tests write as 793.7.
bool near(float a, float b) {
  return std::fabs(a - b) < 0.05f;
}

// Both arguments are pasted in as raw XML. The attributes must begin with a space, since they
// follow the closing quote of svg:height directly, and the text may hold elements such as a footer
// or page-number field. The fixed box matters too, because a frame without a full size gives no
// shape.
std::string frame(const std::string& attrs, const std::string& text) {
  return "<draw:frame svg:x=\"1cm\" svg:y=\"1cm\" svg:width=\"5cm\" svg:height=\"2cm\"" + attrs +
         "><draw:text-box><text:p>" + text + "</text:p></draw:text-box></draw:frame>";
}

// Several styles are incomplete on purpose. "thin" has a stroke finer than the outlines the reader
// makes, "stroked" names a colour but no width, and "middle" sets nothing but the text anchor, so
// tests can see what is filled in from defaults or from a second style. The drawing-page styles
// serve pages and masters: "dpnone" states that there is no fill, which differs from saying
// nothing.
const std::string kGraphics =
    "<style:style style:name=\"red\" style:family=\"graphic\"><style:graphic-properties "
    "draw:fill=\"solid\" draw:fill-color=\"#ff0000\" draw:stroke=\"none\"/></style:style>"
    "<style:style style:name=\"plain\" style:family=\"graphic\"><style:graphic-properties "
    "draw:fill=\"none\" draw:stroke=\"none\"/></style:style>"
    "<style:style style:name=\"thin\" style:family=\"graphic\"><style:graphic-properties "
    "draw:stroke=\"solid\" svg:stroke-color=\"#0000ff\" svg:stroke-width=\"0.1pt\"/></style:style>"
    "<style:style style:name=\"stroked\" style:family=\"graphic\"><style:graphic-properties "
    "draw:stroke=\"solid\" svg:stroke-color=\"#00ff00\"/></style:style>"
    "<style:style style:name=\"middle\" style:family=\"graphic\"><style:graphic-properties "
    "draw:textarea-vertical-align=\"middle\"/></style:style>"
    "<style:style style:name=\"dpfill\" "
    "style:family=\"drawing-page\"><style:drawing-page-properties "
    "draw:fill=\"solid\" draw:fill-color=\"#3a5f8c\"/></style:style>"
    "<style:style style:name=\"dpnone\" "
    "style:family=\"drawing-page\"><style:drawing-page-properties "
    "draw:fill=\"none\"/></style:style>"
    "<style:style style:name=\"dpshow\" "
    "style:family=\"drawing-page\"><style:drawing-page-properties "
    "presentation:display-footer=\"true\" presentation:display-page-number=\"true\" "
    "presentation:display-date-time=\"true\"/></style:style>";

// Two master pages: "M1" (28 by 21 cm, filled, with placeholders and a plain shape) and "M2".
std::string two_masters(const std::string& m1_extra = "") {
  // M1 must stay first, since pages with a missing or unknown master name take their size from the
  // first master page. The order of its frames fixes the order in the expected texts: footer, page
  // number, date, title, logo, then m1_extra. PM2 gets an empty height so that the default height
  // can be tested apart from the width.
  return odp_styles(
      kGraphics, odp_layout("PM1", "28cm", "21cm") + odp_layout("PM2", "8in", ""),
      "<style:master-page style:name=\"M1\" style:page-layout-name=\"PM1\" "
      "draw:style-name=\"dpfill\">" +
          frame(" presentation:class=\"footer\"", "<presentation:footer/>") +
          frame(" presentation:class=\"page-number\"", "<text:page-number>x</text:page-number>") +
          frame(" presentation:class=\"date-time\"", "<presentation:date-time/>") +
          frame(" presentation:class=\"title\"", "master title") + frame("", "logo text") +
          m1_extra + "</style:master-page>" +
          "<style:master-page style:name=\"M2\" style:page-layout-name=\"PM2\">" +
          frame("", "second master") + "</style:master-page>");
}

TEST(OdfDrawPages, PageCountsAndNumbers) {
  // No pages: an empty slide list, not an error.
  EXPECT_TRUE(slides(render_pages("")).empty());
  // An empty-element page gives no slide; the next page takes its number.
  const Document doc =
      render_pages("<draw:page/><draw:page>" +
                   frame("", "n<text:page-number>9</text:page-number>") + "</draw:page>");
  // The field was written with the text 9, and the result must show 1. This proves both that the
  // stored field text is replaced by the real page number and that the empty-element page before
  // it did not use up a number.
  ASSERT_EQ(slides(doc).size(), 1u);
  EXPECT_EQ(all_text(slides(doc)[0]), "[n1]");
  // Other elements of the body are skipped with their content.
  const Document other = render_pages("<presentation:settings><draw:page>" + frame("", "hidden") +
                                      "</draw:page></presentation:settings><draw:page/>");
  // The page inside the settings element must not leak out as a slide, and the page after it is an
  // empty element, so nothing is left.
  EXPECT_TRUE(slides(other).empty());
}

TEST(OdfDrawPages, PagesPastTwoThousandAreSkippedSilently) {
  std::string body;
  // One page more than the limit. Each page prints its own number through the field, so the text
  // of the last slide shows that the pages kept are the first 2000 and that it is page 2001 that
  // was left out.
  for (int i = 0; i < 2001; ++i) {
    body += "<draw:page>" + frame("", "<text:page-number>9</text:page-number>") + "</draw:page>";
  }
  const Document doc = render_pages(body);
  ASSERT_EQ(slides(doc).size(), 2000u);
  EXPECT_EQ(all_text(slides(doc).back()), "[2000]");
  // Reaching the page limit adds no note, unlike the item and master-text limits tested further
  // down, which leave kOdfLongDocumentNote.
  EXPECT_TRUE(doc.notes.empty());
}

TEST(OdfDrawPages, SizesFromTheMasterPageLayout) {
  struct Case {
    const char* name;
    std::string page;
    float width, height;
  };
  // Expected sizes are in points: 28 cm by 21 cm is 793.7 by 595.3, and 8 inches is 8 * 72 = 576.
  // The height of 405 in the second case is the default, taken alone while the width from the
  // layout is kept.
  const Case cases[] = {
      {"named master", "<draw:page draw:master-page-name=\"M1\"/>", 793.7f, 595.3f},
      // Only a width: the height falls back on its own.
      {"width only", "<draw:page draw:master-page-name=\"M2\"/>", 576, 405},
      // No name, or an unknown one: the first master page's size.
      {"no name", "<draw:page/>", 793.7f, 595.3f},
      {"unknown name", "<draw:page draw:master-page-name=\"M9\"/>", 793.7f, 595.3f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An element inside each page keeps it from being an empty-element page.
    std::string page = c.page;
    // Turns the empty element into a start and end tag by replacing its last two characters, so
    // each page in the table has to end in "/>".
    page.replace(page.size() - 2, 2, "><x/></draw:page>");
    const Document doc = render_pages(page, two_masters());
    ASSERT_EQ(slides(doc).size(), 1u);
    EXPECT_TRUE(near(slides(doc)[0].width, c.width)) << slides(doc)[0].width;
    EXPECT_TRUE(near(slides(doc)[0].height, c.height)) << slides(doc)[0].height;
  }
  // No styles part: the default 720 by 405, no master shapes.
  const Document bare = render_pages("<draw:page draw:master-page-name=\"M1\"><x/></draw:page>");
  ASSERT_EQ(slides(bare).size(), 1u);
  // Compared exactly, because the defaults are not converted from another unit.
  EXPECT_EQ(slides(bare)[0].width, 720);
  EXPECT_EQ(slides(bare)[0].height, 405);
  EXPECT_TRUE(slides(bare)[0].shapes.empty());
}

TEST(OdfDrawPages, Backgrounds) {
  struct Case {
    const char* name;
    std::string attrs;
    std::optional<Rgb> background;
  };
  // The page's own style is asked first, and a fill of none there is a full answer that keeps the
  // master's colour away. A page whose style is not given takes the fill of the master it names.
  // The expected colour is the #3a5f8c of "dpfill", one byte for each pair of digits.
  const Case cases[] = {
      {"master's fill", " draw:master-page-name=\"M1\"", Rgb{0x3a, 0x5f, 0x8c}},
      {"page fill none wins", " draw:master-page-name=\"M1\" draw:style-name=\"dpnone\"",
       std::nullopt},
      {"page fill", " draw:master-page-name=\"M2\" draw:style-name=\"dpfill\"",
       Rgb{0x3a, 0x5f, 0x8c}},
      {"master without style", " draw:master-page-name=\"M2\"", std::nullopt},
      // The size falls back to the first master page, the background does not.
      {"no master name", "", std::nullopt},
      {"unknown master", " draw:master-page-name=\"M9\"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Document doc = render_pages("<draw:page" + c.attrs + "><x/></draw:page>", two_masters());
    ASSERT_EQ(slides(doc).size(), 1u);
    EXPECT_EQ(slides(doc)[0].background, c.background);
  }
}

TEST(OdfDrawPages, MasterPlaceholdersFollowThePageStyleAndDeclarations) {
  // The name ftr1 is declared twice, and the cases expect the second text, so a later declaration
  // replaces an earlier one. Its text is also decoded and trimmed: " A &amp; B " becomes "A & B".
  const std::string decls =
      "<presentation:footer-decl presentation:name=\"ftr1\">first</presentation:footer-decl>"
      "<presentation:footer-decl presentation:name=\"ftr1\"> A &amp; B </presentation:footer-decl>"
      "<presentation:footer-decl presentation:name=\"blank\">   </presentation:footer-decl>"
      "<presentation:footer-decl presentation:name=\"empty\"/>"
      "<presentation:date-time-decl presentation:name=\"dtd1\">17.12.2026"
      "</presentation:date-time-decl>";
  struct Case {
    const char* name;
    std::string attrs;
    std::string text;
  };
  const Case cases[] = {
      // The page-number, date-time and footer frames only when the page style asks; the title
      // placeholder never; a frame without a class always.
      {"all shown",
       " draw:style-name=\"dpshow\" presentation:use-footer-name=\"ftr1\" "
       "presentation:use-date-time-name=\"dtd1\"",
       "[A & B][1][17.12.2026][logo text][own]"},
      {"page style without flags", " presentation:use-footer-name=\"ftr1\"", "[logo text][own]"},
      // A footer of white space only, or a declaration written empty, hides the footer.
      {"blank footer", " draw:style-name=\"dpshow\" presentation:use-footer-name=\"blank\"",
       "[1][logo text][own]"},
      {"empty-element declaration",
       " draw:style-name=\"dpshow\" presentation:use-footer-name=\"empty\"", "[1][logo text][own]"},
      {"unknown declaration", " draw:style-name=\"dpshow\" presentation:use-footer-name=\"zz\"",
       "[1][logo text][own]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The declarations come ahead of the page because they count from where they stand. The page's
    // own frame is expected last in each text, which shows that master shapes lie beneath the
    // page's shapes.
    const Document doc = render_pages(decls + "<draw:page draw:master-page-name=\"M1\"" + c.attrs +
                                          ">" + frame("", "own") + "</draw:page>",
                                      two_masters());
    ASSERT_EQ(slides(doc).size(), 1u);
    EXPECT_EQ(all_text(slides(doc)[0]), c.text);
  }
  // A declaration counts only for the pages after it.
  const Document late = render_pages(
      "<draw:page draw:master-page-name=\"M1\" draw:style-name=\"dpshow\" "
      "presentation:use-footer-name=\"f\"><x/></draw:page>"
      "<presentation:footer-decl presentation:name=\"f\">later</presentation:footer-decl>"
      "<draw:page draw:master-page-name=\"M1\" draw:style-name=\"dpshow\" "
      "presentation:use-footer-name=\"f\"><x/></draw:page>",
      two_masters());
  // Both pages use the same attributes, so the declaration between them is the one thing that can
  // make their footers differ. The page number shows on both, since the page style asks for it and
  // it needs no declaration.
  ASSERT_EQ(slides(late).size(), 2u);
  EXPECT_EQ(all_text(slides(late)[0]), "[1][logo text]");
  EXPECT_EQ(all_text(slides(late)[1]), "[later][2][logo text]");
}

TEST(OdfDrawPages, MasterPlaceholdersWithTheirOwnTextShowUnlessThePageHidesThem) {
  // Before, a master's footer frame holding literal text ("Master footer is here") was kept only
  // when the page declared a footer, so it showed on no page at all.
  const std::string styles_xml = odp_styles(
      kGraphics, "",
      "<style:master-page style:name=\"L\">" +
          frame(" presentation:class=\"header\"", "own header") +
          frame(" presentation:class=\"date-time\"", "Spring 2026") +
          frame(" presentation:class=\"footer\"", "Master footer is here") +
          frame(" presentation:class=\"footer\"", "Field <presentation:footer/>") +
          frame(" presentation:class=\"page-number\"", "page") +
          frame(" presentation:class=\"title\"", "master title") + "</style:master-page>");
  // The props are pasted as whole attributes into the properties element. The styles built here
  // travel in the content part, while the master page they act on is in the styles part.
  const auto page_style = [](const std::string& name, const std::string& props) {
    return "<style:style style:name=\"" + name +
           "\" style:family=\"drawing-page\"><style:drawing-page-properties " + props +
           "/></style:style>";
  };
  // Each style leaves some flags unset on purpose: "shown" does not mention the header and
  // "nofooter" mentions nothing but the footer, so the cases can tell an unset flag from a false
  // one. None of them sets the page-number flag, and the page-number frame stays out of every
  // expected text even though it holds a literal word.
  const std::string automatic = page_style("shown", "presentation:display-footer=\"true\" "
                                                    "presentation:display-date-time=\"true\"") +
                                page_style("nofooter", "presentation:display-footer=\"false\"") +
                                page_style("none", "presentation:display-header=\"false\" "
                                                   "presentation:display-footer=\"false\" "
                                                   "presentation:display-date-time=\"false\"");
  const std::string decl =
      "<presentation:footer-decl presentation:name=\"f\">declared</presentation:footer-decl>";
  struct Case {
    const char* name;
    std::string attrs;
    std::string text;
  };
  // The master has two footer frames. The literal one shows as long as the page does not hide
  // footers, while the one with the field also needs a declared text, which is then put in the
  // field's place: "Field " and "declared" give "Field declared". Hiding the footer removes both,
  // even when the page names a declaration.
  const Case cases[] = {
      // A page style that says nothing hides nothing; the field frame still needs a declaration.
      {"no page style", "", "[own header][Spring 2026][Master footer is here]"},
      {"shown with a declaration", " draw:style-name=\"shown\" presentation:use-footer-name=\"f\"",
       "[own header][Spring 2026][Master footer is here][Field declared]"},
      {"footer hidden", " draw:style-name=\"nofooter\" presentation:use-footer-name=\"f\"",
       "[own header][Spring 2026]"},
      {"all hidden", " draw:style-name=\"none\"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Document doc = render_pages(decl + "<draw:page draw:master-page-name=\"L\"" + c.attrs +
                                          "><x/></draw:page>",
                                      styles_xml, automatic);
    ASSERT_EQ(slides(doc).size(), 1u);
    EXPECT_EQ(all_text(slides(doc)[0]), c.text);
  }
}

TEST(OdfDrawPages, MasterPageSearchIsLiteral) {
  // A master page written as an empty element takes the content up to the next master page's
  // end tag: the next master's shapes are drawn.
  const std::string styles_xml = odp_styles("", "",
                                            "<style:master-page style:name=\"Empty\"/>"
                                            "<style:master-page style:name=\"Next\">" +
                                                frame("", "next master") + "</style:master-page>");
  const Document doc = render_pages("<draw:page draw:master-page-name=\"Empty\"><x/></draw:page>"
                                    "<draw:page draw:master-page-name=\"Next\"><x/></draw:page>"
                                    "<draw:page draw:master-page-name=\"None\"><x/></draw:page>",
                                    styles_xml);
  // The third page names a master that does not exist. It still becomes a slide, but gets no
  // master shapes: unlike the page size, shapes do not fall back to the first master page.
  ASSERT_EQ(slides(doc).size(), 3u);
  EXPECT_EQ(all_text(slides(doc)[0]), "[next master]");
  EXPECT_EQ(all_text(slides(doc)[1]), "[next master]");
  EXPECT_EQ(all_text(slides(doc)[2]), "");

  // The first occurrence of the name's text wins, even on an element that is no master page;
  // the master page start before it is then the one taken.
  const std::string decoy =
      odp_styles("<style:style style:name=\"B\" style:family=\"graphic\"/>", "",
                 "<style:master-page style:name=\"A\">" + frame("", "from A") +
                     "</style:master-page><style:master-page style:name=\"B\">" +
                     frame("", "from B") + "</style:master-page>");
  const Document found =
      render_pages("<draw:page draw:master-page-name=\"B\"><x/></draw:page>", decoy);
  // The graphic style named B stands ahead of both master pages, so looking back from its name
  // meets no master page start. The page therefore gets no master shapes at all, rather than those
  // of A or of the real B.
  ASSERT_EQ(slides(found).size(), 1u);
  EXPECT_EQ(all_text(slides(found)[0]), "");
}

TEST(OdfDrawPages, NotesInSlideTextBecomeDocumentNotes) {
  const Document doc = render_pages(
      "<draw:page>" +
      frame("", "cited<text:note><text:note-citation>1</text:note-citation><text:note-body>"
                "<text:p>the note</text:p></text:note-body></text:note>") +
      "</draw:page>");
  ASSERT_EQ(slides(doc).size(), 1u);
  // The citation mark stays in the slide text where the note stood, while the note's body leaves
  // the shape. The document note then joins the two with a space, as "1 the note".
  EXPECT_EQ(all_text(slides(doc)[0]), "[cited1]");
  ASSERT_EQ(doc.notes.size(), 1u);
  EXPECT_EQ(doc.notes[0], "1 the note");
}

// The shapes of one page without master pages.
std::vector<Shape> page_shapes(const std::string& page, const std::string& automatic = "") {
  // The styles part holds kGraphics and no master page, so the shapes returned are the page's own
  // and can be indexed from zero without allowing for master shapes.
  const Document doc = render_pages("<draw:page>" + page + "<x/></draw:page>",
                                    odp_styles(kGraphics, "", ""), automatic);
  const Slides& list = slides(doc);
  // Returns a copy of the shapes, because the list refers into a Document that ends with this
  // function.
  return list.empty() ? std::vector<Shape>{} : list[0].shapes;
}

TEST(OdfDrawShapes, WalkerFindsShapesAtAnyDepth) {
  const auto shapes = page_shapes(
      "<draw:g><draw:rect svg:x=\"1pt\" svg:y=\"2pt\" svg:width=\"3pt\" svg:height=\"4pt\"/>"
      "<draw:a><draw:rect svg:x=\"5pt\" svg:y=\"6pt\" svg:width=\"7pt\" svg:height=\"8pt\"/>"
      "</draw:a></draw:g>"
      "<presentation:notes><draw:rect svg:width=\"1pt\" svg:height=\"1pt\"/></presentation:notes>"
      "<draw:polygon svg:width=\"1pt\" svg:height=\"1pt\"/>"
      "<draw:frame svg:width=\"1pt\" svg:height=\"1pt\"/>");
  // Five candidates, two shapes. The walker goes down through the group and the link, but the
  // notes are skipped with their content, a polygon is not a shape it draws, and a frame written
  // as an empty element gives nothing. The positions come out as written, with nothing added for
  // the nesting.
  ASSERT_EQ(shapes.size(), 2u);
  EXPECT_EQ(shapes[0].x, 1);
  EXPECT_EQ(shapes[0].height, 4);
  EXPECT_EQ(shapes[1].x, 5);
  EXPECT_EQ(shapes[1].y, 6);
}

TEST(OdfDrawShapes, Frames) {
  struct Case {
    const char* name;
    std::string xml;
    std::size_t count;
    std::string text;
  };
  const std::string image = "<draw:image xlink:href=\"Pictures/p.png\"/>";
  // A frame needs a full size and something to show. Blank text alone is not enough, but a fill
  // keeps the shape, which is why the case with spaces expects one. When a frame holds both a text
  // box and a picture, the later of the two becomes the content: text then picture gives no text,
  // picture then text gives "t".
  const Case cases[] = {
      {"empty placeholder",
       "<draw:frame presentation:class=\"title\" svg:width=\"1cm\" "
       "svg:height=\"1cm\"><draw:text-box/></draw:frame>",
       0, ""},
      {"no size",
       "<draw:frame svg:width=\"1cm\"><draw:text-box><text:p>a</text:p>"
       "</draw:text-box></draw:frame>",
       0, ""},
      {"spaces with a fill",
       "<draw:frame draw:style-name=\"red\" svg:width=\"1cm\" svg:height=\"1cm\">"
       "<draw:text-box><text:p>   </text:p></draw:text-box></draw:frame>",
       1, ""},
      {"text then picture",
       "<draw:frame svg:width=\"1cm\" svg:height=\"1cm\"><draw:text-box><text:p>t</text:p>"
       "</draw:text-box>" +
           image + "</draw:frame>",
       1, ""},
      {"picture then text",
       "<draw:frame svg:width=\"1cm\" svg:height=\"1cm\">" + image +
           "<draw:text-box><text:p>t</text:p></draw:text-box></draw:frame>",
       1, "t"},
      {"class on a page does not matter", frame(" presentation:class=\"title\"", "Title"), 1,
       "Title"},
      // A frame in the text box gives its paragraphs where it stands; a table there, nothing.
      {"frame inside the text box",
       "<draw:frame svg:width=\"1cm\" svg:height=\"1cm\"><draw:text-box><text:p>a<draw:frame "
       "svg:width=\"1cm\" svg:height=\"1cm\"><draw:text-box><text:p>b</text:p></draw:text-box>"
       "</draw:frame></text:p><table:table><table:table-row><table:table-cell><text:p>t</text:p>"
       "</table:table-cell></table:table-row></table:table><text:p>c</text:p></draw:text-box>"
       "</draw:frame>",
       1, "a|b|c"},
      {"embedded object skipped",
       "<draw:frame svg:width=\"1cm\" svg:height=\"1cm\"><draw:object><draw:text-box><text:p>o"
       "</text:p></draw:text-box></draw:object></draw:frame>",
       0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The picture bytes are no real PNG, yet the frame with the picture still counts as a shape,
    // so its presence does not depend on the image being decodable.
    const Document doc = render_ok(odp_package(odp_content("<draw:page>" + c.xml + "</draw:page>"),
                                               odp_styles(kGraphics, "", ""),
                                               {item("Pictures/p.png", "not really a png")}));
    const auto& list = slides(doc);
    ASSERT_EQ(list.size(), 1u);
    ASSERT_EQ(list[0].shapes.size(), c.count);
    // Cases that expect no shape have nothing to index, so the text is compared for the others
    // alone.
    if (c.count == 1) {
      EXPECT_EQ(text_of(list[0].shapes[0]), c.text);
      EXPECT_TRUE(list[0].shapes[0].wrap);
    }
  }
}

TEST(OdfDrawShapes, FrameBoxOutlineAndAnchor) {
  const auto shapes = page_shapes(
      "<draw:frame svg:width=\"10cm\" svg:height=\"5cm\" draw:style-name=\"thin\" "
      "draw:transform=\"rotate (1.5) translate (3cm 3cm)\"><draw:text-box><text:p>a</text:p>"
      "</draw:text-box></draw:frame>"
      "<draw:frame svg:width=\"1cm\" svg:height=\"1cm\" draw:style-name=\"stroked\"/>"
      "<draw:frame svg:width=\"1cm\" svg:height=\"1cm\" draw:style-name=\"stroked\"></draw:frame>"
      "<draw:frame svg:width=\"1cm\" svg:height=\"1cm\" presentation:style-name=\"middle\" "
      "draw:style-name=\"red\"><draw:text-box><text:p>m</text:p></draw:text-box></draw:frame>");
  // Four frames are written but three come back, so the indexes below skip the third frame, which
  // is an empty element.
  ASSERT_EQ(shapes.size(), 3u);
  // No svg:x and svg:y: at the origin; draw:transform is not read.
  EXPECT_EQ(shapes[0].x, 0);
  EXPECT_EQ(shapes[0].y, 0);
  EXPECT_EQ(shapes[0].rotation, 0);
  // 10 cm is 10 / 2.54 * 72 = 283.46 points, and the height of 5 cm is half of that.
  EXPECT_TRUE(near(shapes[0].width, 283.46f));
  EXPECT_TRUE(near(shapes[0].height, 141.73f));
  ASSERT_TRUE(shapes[0].outline.has_value());
  // The style asks for 0.1 points and gets 0.25: very thin strokes are widened to a minimum.
  EXPECT_EQ(shapes[0].outline->width, 0.25f);
  EXPECT_EQ(shapes[0].outline->color, (Rgb{0, 0, 0xff}));
  EXPECT_EQ(shapes[0].anchor, 0);
  // An empty frame with a stroke colour is drawn; the empty-element one is not read at all.
  ASSERT_TRUE(shapes[1].outline.has_value());
  // The style "stroked" has a colour and no width, so the outline takes the default width of 0.75
  // points.
  EXPECT_EQ(shapes[1].outline->width, 0.75f);
  EXPECT_TRUE(std::holds_alternative<ShapeEmpty>(shapes[1].content));
  // The presentation style fills what the graphic style leaves unset.
  EXPECT_EQ(shapes[2].anchor, 1);
  // The fill comes from the graphic style "red", which says nothing about the anchor, while the
  // anchor comes from the presentation style "middle", which says nothing about fill. The missing
  // outline follows from the stroke of none in "red".
  EXPECT_EQ(shapes[2].fill, (Rgb{0xff, 0, 0}));
  EXPECT_FALSE(shapes[2].outline.has_value());
}

TEST(OdfDrawShapes, TablesInFrames) {
  const auto shapes = page_shapes(
      "<draw:frame svg:width=\"400pt\" svg:height=\"90pt\"><table:table>"
      "<table:table-column table:style-name=\"c\"/><table:table-column table:style-name=\"c\"/>"
      "<table:table-column table:style-name=\"c\"/>"
      "<table:table-row><table:table-cell><text:p>a</text:p></table:table-cell>"
      "<table:table-cell/><table:table-cell/><table:table-cell><text:p>d</text:p>"
      "</table:table-cell></table:table-row>"
      "<table:table-row><table:table-cell/></table:table-row>"
      "<table:table-row><table:table-cell/></table:table-row></table:table></draw:frame>"
      "<draw:frame svg:width=\"50pt\" svg:height=\"20pt\"><table:table></table:table></draw:frame>"
      "<draw:frame svg:width=\"50pt\"><table:table><table:table-row><table:table-cell>"
      "<text:p>no box</text:p></table:table-cell></table:table-row></table:table></draw:frame>",
      "<style:style style:name=\"c\" style:family=\"table-column\"><style:table-column-properties "
      "style:column-width=\"1in\"/></style:style>");
  // The last frame has a width but no height, so it is dropped together with its table, even
  // though the table has text.
  ASSERT_EQ(shapes.size(), 2u);
  const auto* table = std::get_if<SlideTable>(&shapes[0].content);
  ASSERT_NE(table, nullptr);
  // Three widths for four columns: four equal columns instead.
  EXPECT_EQ(table->col_widths, (std::vector<float>{100, 100, 100, 100}));
  // The first row has four cells and the other two have one each, so the widest row sets the
  // number of columns. Since three declared widths cannot cover four columns, the one-inch widths
  // are dropped and the frame's 400 points are shared out as 400 / 4 = 100 each.
  ASSERT_EQ(table->rows.size(), 3u);
  // The rows name no height, so the height of the frame is split evenly: 90 / 3 = 30 points.
  EXPECT_EQ(table->rows[0].height, 30);
  EXPECT_EQ(text_of(table->rows[0].cells[3].paragraphs), "d");
  // No cell style is given here, so these are the default paddings in points, a wider one at the
  // sides than at the top.
  EXPECT_EQ(table->rows[0].cells[0].padding_left, 3.6f);
  EXPECT_EQ(table->rows[0].cells[0].padding_top, 2.0f);
  const auto* empty = std::get_if<SlideTable>(&shapes[1].content);
  ASSERT_NE(empty, nullptr);
  // A table without rows is still kept as a table, with a single column as wide as its frame.
  EXPECT_EQ(empty->col_widths, (std::vector<float>{50}));
  EXPECT_TRUE(empty->rows.empty());
}

TEST(OdfDrawShapes, BasicShapeGeometry) {
  struct Case {
    const char* name;
    std::string xml;
    // The numbers in the table rest on the order of the alternatives in ShapeGeometry: as the
    // cases show, 0 is the plain rectangle, 1 the ellipse and 2 the round rectangle. Reordering
    // the variant means changing them here.
    std::size_t geometry; // index of ShapeGeometry
  };
  const std::string size = " svg:width=\"200pt\" svg:height=\"100pt\"";
  const auto custom = [&](const std::string& geometry) {
    return "<draw:custom-shape" + size + ">" + geometry + "</draw:custom-shape>";
  };
  // Geometry types that the reader does not know, such as star5, fall back to the plain rectangle,
  // and so does a custom shape with no geometry inside. A corner radius on draw:rect does not make
  // a round rectangle; that comes from the custom type alone.
  const Case cases[] = {
      {"rect", "<draw:rect" + size + "/>", 0},
      {"rect with corner radius", "<draw:rect draw:corner-radius=\"1cm\"" + size + "/>", 0},
      {"ellipse", "<draw:ellipse" + size + "/>", 1},
      {"circle", "<draw:circle" + size + "/>", 1},
      {"round rectangle", custom("<draw:enhanced-geometry draw:type=\"round-rectangle\"/>"), 2},
      {"custom ellipse", custom("<draw:enhanced-geometry draw:type=\"ellipse\"/>"), 1},
      {"custom star", custom("<draw:enhanced-geometry draw:type=\"star5\"/>"), 0},
      {"custom rectangle", custom("<draw:enhanced-geometry draw:type=\"rectangle\"/>"), 0},
      {"custom without geometry", custom(""), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto shapes = page_shapes(c.xml);
    ASSERT_EQ(shapes.size(), 1u);
    EXPECT_EQ(shapes[0].geometry.index(), c.geometry);
    if (const auto* round = std::get_if<ShapeRoundRect>(&shapes[0].geometry)) {
      // The corner factor is a fixed value, since the geometry in this case gives no radius or
      // modifiers to work it out from.
      EXPECT_EQ(round->factor, 0.17f);
    }
  }
  // An empty-element custom shape and a circle given by its centre give nothing.
  EXPECT_TRUE(page_shapes("<draw:custom-shape" + size + "/>").empty());
  EXPECT_TRUE(page_shapes("<draw:circle svg:cx=\"1cm\" svg:cy=\"1cm\" svg:r=\"1cm\"/>").empty());
}

TEST(OdfDrawShapes, LinesAndConnectors) {
  const auto shapes = page_shapes(
      "<draw:line svg:x1=\"5cm\" svg:y1=\"3cm\" svg:x2=\"1cm\" svg:y2=\"1cm\" "
      "draw:style-name=\"plain\" draw:marker-end=\"Arrow\"><text:p>gone</text:p></draw:line>"
      "<draw:connector svg:x1=\"0pt\" svg:y1=\"0pt\" svg:x2=\"10pt\" svg:y2=\"20pt\" "
      "draw:style-name=\"stroked\"><text:p>not shown</text:p></draw:connector>"
      "<draw:line svg:x1=\"0pt\" svg:y1=\"0pt\" svg:x2=\"10pt\"/>");
  // The third line has no svg:y2, and a line missing one of its four coordinates gives no shape.
  ASSERT_EQ(shapes.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<ShapeLine>(shapes[0].geometry));
  // A line is stored as a box plus flips. From (5 cm, 3 cm) to (1 cm, 1 cm) the box starts at the
  // smaller values, 1 cm = 28.35 points both ways, and is 4 cm = 113.39 wide and 2 cm = 56.69
  // high. Because the line starts at the right and at the bottom, both flips are set; without them
  // it would look the same as a line drawn the other way.
  EXPECT_TRUE(near(shapes[0].x, 28.35f));
  EXPECT_TRUE(near(shapes[0].y, 28.35f));
  EXPECT_TRUE(near(shapes[0].width, 113.39f));
  EXPECT_TRUE(near(shapes[0].height, 56.69f));
  EXPECT_TRUE(shapes[0].flip_h);
  EXPECT_TRUE(shapes[0].flip_v);
  // The style marker on the line is given, but draw:marker-end is not turned into an arrow head.
  EXPECT_FALSE(shapes[0].arrow_end);
  // Stroke none still draws a thin black line.
  ASSERT_TRUE(shapes[0].outline.has_value());
  EXPECT_EQ(shapes[0].outline->width, 0.75f);
  EXPECT_EQ(shapes[0].outline->color, (Rgb{0, 0, 0}));
  // Text written inside lines and connectors is dropped, so both contents are empty.
  EXPECT_TRUE(std::holds_alternative<ShapeEmpty>(shapes[0].content));
  EXPECT_TRUE(std::holds_alternative<ShapeEmpty>(shapes[1].content));
  // The colour comes from the connector's own stroke style, so black is the fallback for lines
  // whose style gives no stroke.
  EXPECT_EQ(shapes[1].outline->color, (Rgb{0, 0xff, 0}));
  EXPECT_FALSE(shapes[1].flip_h);
}

TEST(OdfDrawShapes, InvisibleShapesAreKept) {
  const auto shapes = page_shapes(
      "<draw:rect draw:style-name=\"plain\" svg:width=\"1cm\" svg:height=\"1cm\"/>"
      "<draw:rect svg:width=\"1cm\" svg:height=\"1cm\"><text:p><text:page-count/></text:p>"
      "</draw:rect>");
  // A drawn rectangle is kept even with no fill, no outline and no text, whereas a frame with
  // nothing to show is left out.
  ASSERT_EQ(shapes.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<ShapeEmpty>(shapes[0].content));
  EXPECT_FALSE(shapes[0].fill.has_value());
  EXPECT_FALSE(shapes[0].outline.has_value());
  // A page-count placeholder is removed and counts as no text.
  EXPECT_TRUE(std::holds_alternative<ShapeEmpty>(shapes[1].content));
}

// The blocks are built by hand rather than read from a package, so that the flattening can be
// checked alone and on block kinds that one slide text would hardly hold together.
TEST(OdfDrawShapes, FlattenParagraphs) {
  Paragraph marked;
  render::Run run;
  // The marker is a single code point, so it is appended as UTF-8 to the run, in the form in which
  // the flattening has to find and remove it.
  vemra::append_utf8(run.text, kPageCountChar);
  marked.runs.push_back(run);
  Paragraph inner;
  render::Run word;
  word.text = "inner";
  inner.runs.push_back(word);
  Frame frame_block;
  frame_block.blocks.push_back(Block(inner));
  std::vector<Block> blocks;
  blocks.push_back(Block(marked));
  blocks.push_back(Block(Table{}));
  blocks.push_back(Block(std::move(frame_block)));
  blocks.push_back(Block(PageBreak{}));
  const auto paragraphs = flatten_paragraphs(std::move(blocks));
  // Four blocks go in and two paragraphs come out: the marked one, and the one taken out of the
  // frame. The table and the page break leave nothing, not even an empty paragraph.
  ASSERT_EQ(paragraphs.size(), 2u);
  // Removing the marker empties the run's text but leaves the run in place, so code that wants to
  // know whether a paragraph shows anything must ask has_visible_text and not count the runs.
  ASSERT_EQ(paragraphs[0].runs.size(), 1u);
  EXPECT_EQ(paragraphs[0].runs[0].text, "");
  EXPECT_FALSE(has_visible_text({paragraphs[0]}));
  EXPECT_EQ(text_of(paragraphs[1].runs.empty() ? std::vector<Paragraph>{}
                                               : std::vector<Paragraph>{paragraphs[1]}),
            "inner");
}

TEST(OdfDrawShapes, AttributeByQualifiedName) {
  const std::string xml =
      "<a bad draw:name=\"x&amp;y\" name=\"plain\" other:name=\"o\" e:e=\"&nbsp;\"/>";
  formats::XmlReader reader(xml);
  const formats::XmlEvent& event = reader.next();
  // A tag closed with "/>" is reported as one Empty event, and its attributes are read from that
  // event's tag.
  ASSERT_EQ(event.kind, formats::XmlEventKind::Empty);
  // The attribute "bad" with no value comes first and must not stop the search. The value found is
  // decoded, so "x&amp;y" is returned as "x&y".
  EXPECT_EQ(odf_attr_qname(event.tag, "draw:name"), "x&y");
  EXPECT_EQ(odf_attr_qname(event.tag, "name"), "plain");
  // The whole qualified name has to match: two other prefixes carry an attribute called name here,
  // and neither may answer for svg:name.
  EXPECT_EQ(odf_attr_qname(event.tag, "svg:name"), std::nullopt);
  // XML itself defines no nbsp entity, so the value cannot be decoded. The answer is nullopt, the
  // same as for an attribute that is absent, not the raw text.
  EXPECT_EQ(odf_attr_qname(event.tag, "e:e"), std::nullopt);
}

// A master page holding `count` rectangles, used by every page.
std::string rect_master(int count) {
  // The rectangles have no style and no text, so each costs a single item of the slide budget and
  // shape counts can be compared with the budget directly.
  std::string rects;
  for (int i = 0; i < count; ++i) {
    rects += "<draw:rect svg:width=\"1pt\" svg:height=\"1pt\"/>";
  }
  return odp_styles("", "",
                    "<style:master-page style:name=\"M\">" + rects + "</style:master-page>");
}

std::string master_pages(int count) {
  std::string body;
  for (int i = 0; i < count; ++i) {
    // The name has to match the one written by the master builders of these tests; a page with
    // another name would get no shapes and the limits would not be reached.
    body += "<draw:page draw:master-page-name=\"M\"><x/></draw:page>";
  }
  return body;
}

TEST(OdfDrawLimits, MasterPageTextParsedAtMostOnePartPerDocument) {
  // Before, a master page was searched for in all of styles.xml and parsed for every page with
  // no bound; a master page of unknown elements (no shapes, no budget) cost 2000 parses.
  RenderOptions options;
  // Fifty rectangles make the master's content large compared with the rest of the styles part.
  // That matters for the exact count below: with a much smaller master, each parse would cost far
  // less than the whole part and a sixth one could fit within the limit.
  const std::string styles_xml = rect_master(50);
  options.max_part_bytes = styles_xml.size() * 5;
  const Document doc = render_ok(odp_package(odp_content(master_pages(40)), styles_xml), options);
  const auto& list = slides(doc);
  ASSERT_EQ(list.size(), 40u);
  std::size_t with_master = 0;
  for (const Slide& slide : list) {
    with_master += slide.shapes.size();
  }
  // Each parse of the master costs a little less than the whole styles part.
  EXPECT_EQ(with_master, 5u * 50u);
  // The limit works in page order: the first pages get the full master, and later ones are still
  // slides, just without its shapes.
  EXPECT_EQ(list.front().shapes.size(), 50u);
  EXPECT_TRUE(list.back().shapes.empty());
  // Thirty-five of the forty pages go without their master, yet the document carries one note and
  // not one for each page.
  ASSERT_EQ(doc.notes.size(), 1u);
  EXPECT_EQ(doc.notes[0], kOdfLongDocumentNote);
}

TEST(OdfDrawLimits, SlideBudgetCountsMasterShapeCopies) {
  // Before, master shapes were made again for every page without any count: a master of a
  // million rectangles gave 2 x 10^9 shapes.
  const Document doc = render_ok(odp_package(odp_content(master_pages(250)), rect_master(1000)));
  const auto& list = slides(doc);
  ASSERT_EQ(list.size(), 250u);
  std::uint64_t total = 0;
  for (const Slide& slide : list) {
    total += slide.shapes.size();
  }
  // The total has to equal the budget, not just stay below it, which shows that each master
  // rectangle is charged as one item and that nothing else on these pages is charged.
  EXPECT_EQ(total, kSlideItemBudget);
  EXPECT_EQ(list.front().shapes.size(), 1000u);
  EXPECT_TRUE(list.back().shapes.empty());
  ASSERT_EQ(doc.notes.size(), 1u);
  EXPECT_EQ(doc.notes[0], kOdfLongDocumentNote);
}

// Fault: paragraphs and runs cost nothing in the slide budget, so a master text frame was copied
// onto every page for the price of one shape, however much text it held. Each copy now pays for
// the frame, each paragraph and each run: 201 items for a frame of 100 one-letter paragraphs.
TEST(OdfDrawLimits, SlideBudgetCountsParagraphsAndRunsOfMasterCopies) {
  std::string paragraphs;
  for (int i = 0; i < 100; ++i) {
    paragraphs += "<text:p>x</text:p>";
  }
  const std::string styles_xml =
      odp_styles("", "",
                 "<style:master-page style:name=\"M\"><draw:frame svg:width=\"1cm\" "
                 "svg:height=\"1cm\"><draw:text-box>" +
                     paragraphs + "</draw:text-box></draw:frame></style:master-page>");
  // A thousand pages at 201 items each ask for 201,000 items. The budget must stay below that, or
  // no copy would be refused and no note added.
  const Document doc = render_ok(odp_package(odp_content(master_pages(1000)), styles_xml));
  const auto& list = slides(doc);
  ASSERT_EQ(list.size(), 1000u);
  std::size_t with_master = 0;
  std::uint64_t items = 0;
  for (const Slide& slide : list) {
    with_master += slide.shapes.size();
    for (const Shape& shape : slide.shapes) {
      // std::get throws when the shape holds something else. The text frame of the master is the
      // one shape these pages can have, so a throw here would mean that the frame was read
      // wrongly.
      const auto& text = std::get<ShapeText>(shape.content);
      // Counts in the same way as the budget: one for the frame, one for each paragraph, then one
      // for each run, so 1 + 100 + 100 = 201 for a full copy.
      items += 1 + text.size();
      for (const Paragraph& p : text) {
        items += p.runs.size();
      }
    }
  }
  // The division rounds down because a copy that does not fit whole is left out. Up to 200 items
  // of the budget may stay unused, which is why the next check allows fewer items rather than
  // asking for equality.
  EXPECT_EQ(with_master, kSlideItemBudget / 201);
  EXPECT_LE(items, kSlideItemBudget);
  ASSERT_EQ(doc.notes.size(), 1u);
  EXPECT_EQ(doc.notes[0], kOdfLongDocumentNote);
}

TEST(OdfDrawLimits, RepeatedPicturesAreReadAndChargedOnce) {
  // Before, every page read its master's logo again and added it to the picture total: after
  // 64 MiB of repeats every later picture, the pages' own too, was refused.
  const std::string logo(1 << 20, 'L');
  // Both frames point at the same package entry, one of them with a leading "./", so the two
  // spellings have to lead to the same picture. The second frame is a title placeholder and is not
  // drawn on pages, which leaves the logo as the master's one shape.
  const std::string styles_xml = odp_styles(
      "", "",
      "<style:master-page style:name=\"M\"><draw:frame svg:width=\"1cm\" "
      "svg:height=\"1cm\"><draw:image xlink:href=\"Pictures/logo.png\"/></draw:frame>"
      "<draw:frame presentation:class=\"title\" svg:width=\"1cm\" svg:height=\"1cm\">"
      "<draw:image xlink:href=\"./Pictures/logo.png\"/></draw:frame></style:master-page>");
  // With the page added next there are 100 uses of a 1 MiB logo. Charged for each use, that would
  // be 100 MiB, well past the 64 MiB total, before the last page's own picture is reached.
  std::string body = master_pages(99);
  body += "<draw:page draw:master-page-name=\"M\"><draw:frame svg:width=\"1cm\" "
          "svg:height=\"1cm\"><draw:image xlink:href=\"Pictures/own.png\"/></draw:frame>"
          "</draw:page>";
  const Document doc = render_ok(
      odp_package(odp_content(body), styles_xml,
                  {item("Pictures/logo.png", logo), item("Pictures/own.png", "own picture")}));
  const auto& list = slides(doc);
  ASSERT_EQ(list.size(), 100u);
  const Image* first = nullptr;
  for (const Slide& slide : list) {
    ASSERT_FALSE(slide.shapes.empty());
    const auto* image = std::get_if<Image>(&slide.shapes[0].content);
    ASSERT_NE(image, nullptr);
    if (first == nullptr) {
      first = image;
    }
    // Asks whether both images hold the same storage, not whether their bytes are equal. Separate
    // copies would pass a comparison of bytes and still take up a hundred times the memory.
    EXPECT_TRUE(image->data.shares(first->data));
  }
  // The master's logo comes first and the page's own picture second, so index 1 below is the
  // picture that has to survive all the repeats before it.
  ASSERT_EQ(list.back().shapes.size(), 2u);
  const auto* own = std::get_if<Image>(&list.back().shapes[1].content);
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(std::string(own->data.begin(), own->data.end()), "own picture");
  EXPECT_TRUE(doc.notes.empty());
}

TEST(OdfDrawLimits, TextDocumentsShareRepeatedPicturesToo) {
  const std::string picture = "<draw:frame svg:width=\"1cm\" svg:height=\"1cm\"><draw:image "
                              "xlink:href=\"Pictures/p.png\"/></draw:frame>";
  std::string body;
  // Eighty uses of one 1 MiB picture would be 80 MiB if each were charged, more than the 64 MiB
  // total, so the later ones would go missing from the count below.
  for (int i = 0; i < 80; ++i) {
    body += "<text:p>" + picture + "</text:p>";
  }
  const Document doc = render_ok(
      vemra::testing::odf_package(vemra::testing::odf_content(body), std::nullopt, std::nullopt,
                                  {item("Pictures/p.png", std::string(1 << 20, 'p'))}));
  // A text document is held as a Flow of blocks and not as Slides, so the slides helper cannot be
  // used here.
  const Flow* flow = std::get_if<Flow>(&doc.content);
  ASSERT_NE(flow, nullptr);
  std::size_t pictures = 0;
  for (const Block& block : *flow) {
    // A paragraph holding just a picture frame shows up as an Image block of the flow, so counting
    // those blocks shows that no picture was refused.
    pictures += std::holds_alternative<Image>(block.variant()) ? 1 : 0;
  }
  EXPECT_EQ(pictures, 80u);
}

TEST(OdfDrawPages, EmptyElementPresentationBodyIsAnEmptyPresentation) {
  // Before, the body was answered Unsupported: only start tags were looked at.
  const auto doc =
      render_odf(odp_package("<?xml version=\"1.0\"?><office:document-content><office:body>"
                             "<office:presentation/></office:body></office:document-content>"),
                 RenderOptions{});
  ASSERT_TRUE(doc.has_value());
  EXPECT_TRUE(slides(*doc).empty());
  // An empty presentation must also get through the HTML writer and give a whole page, not an
  // empty string.
  EXPECT_TRUE(to_html(*doc, {}).starts_with("<!doctype html>"));
}

TEST(OdfDrawPages, SniffedPresentationsPreviewAsSlides) {
  // Until this reader existed, OpenDocument presentations were answered Unsupported here.
  const auto bytes = odp_package(odp_content("<draw:page>" + frame("", "hello") + "</draw:page>"));
  // Goes in through the sniffing entry point with the file extension, unlike the other tests,
  // which call render_odf directly. It checks that the format is recognised and passed on to this
  // reader.
  const auto doc = sniff_and_read(bytes, "odp", RenderOptions{});
  ASSERT_TRUE(doc.has_value());
  ASSERT_EQ(slides(*doc).size(), 1u);
  EXPECT_EQ(all_text(slides(*doc)[0]), "[hello]");
}

// The master page a literal search of styles.xml finds, step by step as written out for pages.
std::optional<std::string> searched_master(std::string_view xml, const std::string& name) {
  // The name goes into the pattern as it is, without escaping, and the first hit counts wherever
  // it stands in the part. The closing quote belongs to the pattern, so "A" does not match a
  // longer name such as "AB".
  const std::size_t at = xml.find("style:name=\"" + name + "\"");
  if (at == std::string_view::npos) {
    return std::nullopt;
  }
  // Looks back from the name to the nearest master page start. This is a plain prefix, so a longer
  // tag name such as style:master-pages matches as well.
  const std::size_t open = xml.substr(0, at).rfind("<style:master-page");
  if (open == std::string_view::npos) {
    return std::nullopt;
  }
  // Takes the first '>' after the tag start. For an empty element this is the end of "/>", so the
  // content then runs on into whatever follows.
  const std::size_t gt = xml.find('>', open);
  if (gt == std::string_view::npos) {
    return std::nullopt;
  }
  const std::size_t close = xml.find("</style:master-page>", gt);
  if (close == std::string_view::npos) {
    return std::nullopt;
  }
  // The content lies between the two tags and includes neither; the 1 steps over the '>' of the
  // start tag.
  return std::string(xml.substr(gt + 1, close - gt - 1));
}

TEST(OdfDrawPages, MasterIndexFindsWhatTheLiteralSearchFinds) {
  struct Case {
    const char* name;
    std::string xml;
  };
  // Worked examples: with "empty element first", A gives the whole start tag of B followed by
  // <b/>. With "name before any master", A gives nothing, since the first hit has no master page
  // before it. With "quote in the name", both A and A"B lead to <q/>, because the text of the
  // second contains the pattern of the first. With "repeated names", A gives <one/>.
  const Case cases[] = {
      {"plain", "<style:master-page style:name=\"A\"><a/></style:master-page>"
                "<style:master-page style:name=\"B\"><b/></style:master-page>"},
      {"empty element first", "<style:master-page style:name=\"A\"/>"
                              "<style:master-page style:name=\"B\"><b/></style:master-page>"},
      {"name before any master", "<s style:name=\"A\"/><style:master-page style:name=\"A\">"
                                 "<a/></style:master-page>"},
      {"name inside another value",
       "<style:master-page x=\"style:name=&quot;A\" style:name=\"A\"><a/></style:master-page>"},
      {"no end tag", "<style:master-page style:name=\"A\"><a/>"},
      {"no closing bracket", "<style:master-page style:name=\"A\""},
      {"quote in the name", "<style:master-page style:name=\"A\"B\"><q/></style:master-page>"},
      {"repeated names", "<style:master-page style:name=\"A\"><one/></style:master-page>"
                         "<style:master-page style:name=\"A\"><two/></style:master-page>"},
      {"start tag name longer", "<style:master-pages style:name=\"A\"><a/></style:master-page>"},
      {"empty", ""},
  };
  // Every name is tried on every text, so names that are absent and the empty name are checked as
  // well, not just those each case was written for.
  const std::string names[] = {"A", "B", "A\"B", "C", ""};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One index answers for all the names in turn, so an answer that depended on earlier questions
    // would show up as a mismatch.
    OdfMasterIndex index(c.xml);
    for (const std::string& name : names) {
      SCOPED_TRACE(name);
      const auto found = index.content(name);
      // The index is compared with the step-by-step search rather than with written results, so
      // both must agree on finding nothing as well as on the content. The copy into std::string
      // gives both sides the same type.
      EXPECT_EQ(found ? std::optional<std::string>(std::string(*found)) : std::nullopt,
                searched_master(c.xml, name));
      // Asked again, the same answer.
      EXPECT_EQ(index.content(name), found);
    }
  }
}

} // namespace
} // namespace vemra::render
