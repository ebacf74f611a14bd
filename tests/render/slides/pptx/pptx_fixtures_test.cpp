// The committed LibreOffice-made .pptx fixtures (tests/fixtures/pptx, made by make_fixtures.py)
// read as whole presentations: their golden model dumps (*.pptx.dump) and a page per slide.
// VEMRA_UPDATE_GOLDENS=1 rewrites the dumps; VEMRA_PAGES_DIR=<folder> also writes the pages there.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <variant>

#include "formats/fixture.h"
#include "render/drawing/metafile_builder.h"
#include "render/golden_fixtures.h"
#include "render/html/html.h"
#include "render/slides/pptx/pptx_package.h"
#include "render/slides/pptx/pptx_reader.h"

namespace vemra::render {
namespace {

// Drives the .pptx reader from package bytes to a document, then checks that document in two
// forms: its text dump against a golden, and the HTML of one slide at a time. The committed
// fixtures are read from disk, while the built package comes from PptxDeck and build_pptx, so that
// its master, layout and relationships can be chosen exactly. The last test looks for known
// strings in the HTML, so text lost between reader and page fails there even if the goldens were
// rewritten. The tests share no state, and each document is rendered anew.
TEST(PptxFixtures, GoldenDumpsAndPages) {
  const auto files = vemra::testing::fixture_files("pptx", {".pptx"});
  // Without this floor an empty or misplaced fixture folder would give zero turns of the loop and
  // a passing test.
  EXPECT_GE(files.size(), 4u);
  for (const auto& path : files) {
    const std::string name = path.filename().string();
    SCOPED_TRACE(name);
    const auto doc = render_pptx(vemra::testing::read_fixture("pptx/" + name), RenderOptions{});
    // Fatal, since the lines below dereference doc; one unreadable fixture therefore ends the test
    // before the later ones are looked at.
    ASSERT_TRUE(doc.has_value());
    vemra::testing::expect_golden(vemra::testing::golden_of(path, ".dump"), dump_document(*doc));
    const auto& slides = std::get<Slides>(doc->content);
    for (std::size_t unit = 0; unit < slides.size(); ++unit) {
      const std::string page = to_html(*doc, {.terms = {}, .unit = unit});
      EXPECT_TRUE(page.starts_with("<!doctype html>"));
      // Units count from 0 but page names from 1, so unit 0 of text.pptx is kept as
      // text.slide1.html.
      vemra::testing::keep_page(
          path.stem().string() + ".slide" + std::to_string(unit + 1) + ".html", page);
    }
  }
}

// A package built in code with what LibreOffice never writes: a master with text styles, a
// colour map and a logo, a layout whose placeholders the slide's take their frames and levels
// from (by kind and by index alone), a metafile, an accent table named by its style id, colour
// modifiers, autofit and a background picture. Its dump is golden (built_master.dump).
TEST(PptxFixtures, BuiltPackageGolden) {
  using namespace vemra::testing;
  // A one-pixel PNG, for the logo and the background.
  const std::string pixel("\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00"
                          "\x00\x01\x00\x00\x00\x01\x08\x06\x00\x00\x00\x1f\x15\xc4\x89\x00\x00\x00"
                          "\x0d\x49\x44\x41\x54\x78\xda\x63\xfc\xcf\xc0\x50\x0f\x00\x04\x85\x01\x80"
                          "\x84\xa9\x8c\x21\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
                          70);
  const auto emf = vemra::test::EmfBuilder(0, 0, 200, 100)
                       .create_brush(1, 0, 0x0000C000)
                       .u32_record(37, 1)
                       .box(42, 10, 10, 190, 90)
                       .eof()
                       .bytes();
  // The theme is left at its default, where accent1 is 4472C4 and the major font is Calibri Light;
  // the title style below refers to both.
  PptxDeck deck;
  // The layout has no title placeholder, so the slide's title, which gives no frame itself, can
  // find one only here. Margins are in EMU: level 1 has 228600 / 12700 = 18 points with an equal
  // negative indent, so its bullet hangs at 0; level 2 has 54 points and its dash hangs at 36.
  deck.master = pptx_part(
      "sldMaster",
      pptx_sp(pptx_xfrm(40, 20, 640, 60), "", "<p:ph type=\"title\"/>") +
          pptx_sp(pptx_xfrm(40, 100, 640, 380), "", "<p:ph type=\"body\" idx=\"1\"/>") +
          pptx_pic("rIdLogo", 650, 480, 50, 40),
      "", "<p:bg><p:bgPr>" + pptx_fill("F4F7FB") + "</p:bgPr></p:bg>",
      "<p:clrMap bg1=\"lt1\" tx1=\"dk1\" bg2=\"lt2\" tx2=\"dk2\" accent1=\"accent1\" "
      "hlink=\"hlink\"/><p:txStyles><p:titleStyle><a:lvl1pPr algn=\"ctr\"><a:defRPr sz=\"3600\" "
      "b=\"1\"><a:solidFill><a:schemeClr val=\"accent1\"><a:lumMod val=\"75000\"/></a:schemeClr>"
      "</a:solidFill><a:latin typeface=\"+mj-lt\"/></a:defRPr></a:lvl1pPr></p:titleStyle>"
      "<p:bodyStyle><a:lvl1pPr marL=\"228600\" indent=\"-228600\"><a:buFont typeface=\"Arial\"/>"
      "<a:buChar char=\"&#8226;\"/><a:defRPr sz=\"2400\"/></a:lvl1pPr><a:lvl2pPr "
      "marL=\"685800\" indent=\"-228600\"><a:buChar char=\"-\"/><a:defRPr sz=\"2000\"/>"
      "</a:lvl2pPr></p:bodyStyle></p:txStyles>");
  // The id must match the one given to pptx_pic above, and the target is relative to
  // ppt/slideMasters, so it resolves to ppt/media/logo.png in deck.extra.
  deck.master_rels = {{"rIdLogo", "../media/logo.png", ""}};
  // The first shape lends its frame to the slide's idx 13 placeholder and is not drawn itself; the
  // second is no placeholder, so it is drawn on slide 1.
  deck.layout =
      pptx_part("sldLayout", pptx_sp(pptx_xfrm(40, 120, 320, 360), "", "<p:ph idx=\"13\"/>") +
                                 pptx_sp(pptx_xfrm(380, 120, 300, 140) + pptx_fill("DDEBF7"),
                                         pptx_p("layout note")));
  // In points the frame is at 380, 270 and measures 300 by 80. The two columns of 150 fill its
  // width, but the three rows of 20 add up to 60, less than its height. The package holds no table
  // styles part, so the style id is all the reader has to go on.
  const std::string table =
      "<p:graphicFrame><p:xfrm><a:off x=\"4826000\" y=\"3429000\"/><a:ext cx=\"3810000\" "
      "cy=\"1016000\"/></p:xfrm><a:graphic><a:graphicData><a:tbl><a:tblPr firstRow=\"1\" "
      "bandRow=\"1\"><a:tableStyleId>{5C22544A-7EE6-4342-B048-85BDC9FD1C3A}</a:tableStyleId>"
      "</a:tblPr><a:tblGrid><a:gridCol w=\"1905000\"/><a:gridCol w=\"1905000\"/></a:tblGrid>"
      "<a:tr h=\"254000\"><a:tc><a:txBody><a:p><a:r><a:t>Item</a:t></a:r></a:p></a:txBody>"
      "<a:tcPr/></a:tc><a:tc><a:txBody><a:p><a:r><a:t>Count</a:t></a:r></a:p></a:txBody><a:tcPr/>"
      "</a:tc></a:tr><a:tr h=\"254000\"><a:tc><a:txBody><a:p><a:r><a:t>Apples</a:t></a:r></a:p>"
      "</a:txBody><a:tcPr/></a:tc><a:tc><a:txBody><a:p><a:r><a:t>12</a:t></a:r></a:p></a:txBody>"
      "<a:tcPr/></a:tc></a:tr><a:tr h=\"254000\"><a:tc><a:txBody><a:p><a:r><a:t>Pears</a:t>"
      "</a:r></a:p></a:txBody><a:tcPr/></a:tc><a:tc><a:txBody><a:p><a:r><a:t>7</a:t></a:r></a:p>"
      "</a:txBody><a:tcPr/></a:tc></a:tr></a:tbl></a:graphicData></a:graphic></p:graphicFrame>";
  // The body shape is spelled out because pptx_sp writes an empty bodyPr, which leaves no place
  // for the autofit. Levels count from 0, so lvl 1 selects lvl2pPr. The "Tinted" run passes markup
  // as run properties: it closes the rPr that pptx_p opened, adds the fill, then opens a second
  // rPr for the helper's own "/>" to close.
  deck.slides = {
      pptx_slide(pptx_sp("", pptx_p("Built in code"), "<p:ph type=\"title\"/>") +
                 "<p:sp><p:nvSpPr><p:cNvPr id=\"3\" name=\"b\"/><p:cNvSpPr/><p:nvPr><p:ph "
                 "idx=\"13\"/></p:nvPr></p:nvSpPr><p:spPr/><p:txBody><a:bodyPr><a:normAutofit "
                 "fontScale=\"85000\"/></a:bodyPr>" +
                 pptx_p("From the layout by index") +
                 pptx_p("A second level", "", "<a:pPr lvl=\"1\"/>") +
                 pptx_p("Tinted", "><a:solidFill><a:srgbClr val=\"C00000\"><a:tint "
                                  "val=\"60000\"/></a:srgbClr></a:solidFill></a:rPr><a:rPr") +
                 "</p:txBody></p:sp>" + pptx_pic("rIdEmf", 380, 370, 200, 100) + table),
      pptx_slide(pptx_text_box(40, 200, 640, 60, pptx_p("No master shapes here")),
                 " showMasterSp=\"0\"",
                 "<p:bg><p:bgPr><a:blipFill><a:blip r:embed=\"rIdBg\"/></a:blipFill></p:bgPr>"
                 "</p:bg>")};
  // Matched to the slides by position: the metafile belongs to slide 1, the background to slide 2.
  // build_pptx adds the layout relationship itself.
  deck.slide_rels = {{{"rIdEmf", "../media/drawing.emf", ""}},
                     {{"rIdBg", "../media/background.png", ""}}};
  deck.extra = {item("ppt/media/logo.png", pixel), item("ppt/media/background.png", pixel),
                item("ppt/media/drawing.emf", std::string(emf.begin(), emf.end())),
                item("docProps/core.xml", "<cp:coreProperties xmlns:cp=\"c\" xmlns:dc=\"d\">"
                                          "<dc:title>Built deck</dc:title></cp:coreProperties>")};
  const auto doc = render_pptx(build_pptx(deck), RenderOptions{});
  ASSERT_TRUE(doc.has_value());
  const std::string dump = dump_document(*doc);
  // No .pptx on disk stands behind this dump, so its path is put together here instead of by
  // golden_of.
  expect_golden(std::filesystem::path(VEMRA_FIXTURES_DIR) / "pptx" / "built_master.dump", dump);
  for (std::size_t unit = 0; unit < 2; ++unit) {
    keep_page("built_master.slide" + std::to_string(unit + 1) + ".html",
              to_html(*doc, {.terms = {}, .unit = unit}));
  }
}

// What a reader finds in the fixtures shows on the page.
TEST(PptxFixtures, TextReachesThePage) {
  // The slide index counts from 0, as RenderOptions-independent units do in to_html.
  struct Case {
    const char* file;
    std::size_t slide;
    const char* text;
  };
  // Each text is searched for as one unbroken piece of HTML, so it must not span runs that are
  // formatted differently.
  const Case cases[] = {
      {"text.pptx", 0, "Vemra slide fixtures"}, {"text.pptx", 0, "bold red"},
      {"text.pptx", 1, "Third level deep"},     {"text.pptx", 2, "Slide number: "},
      {"table.pptx", 0, "Quarterly figures"},   {"table.pptx", 0, "South"},
      {"shapes.pptx", 0, "Grouped B"},          {"pictures.pptx", 0, "Pictures"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.text);
    const auto doc =
        render_pptx(vemra::testing::read_fixture(std::string("pptx/") + c.file), RenderOptions{});
    ASSERT_TRUE(doc.has_value());
    const std::string page = to_html(*doc, {.terms = {}, .unit = c.slide});
    EXPECT_NE(page.find(c.text), std::string::npos);
  }
}

} // namespace
} // namespace vemra::render
