// The .docx reader's tables, drawings, text boxes, pictures and VML shapes, and its entry: the
// package parts, the chosen page set-up, headers and footers, and the limits that keep hostile
// documents small (picture total, nesting, non-finite lengths).
#include <gtest/gtest.h>

#include "render/html/html.h"
#include "render/render.h"
#include "render/text/docx/docx_package.h"
#include "render/text/docx/docx_reader.h"

namespace vemra::render {
namespace {

using testing::docx_header;
using testing::docx_package;
using testing::docx_rels;
using testing::docx_styles;
using testing::DocxRel;
using testing::item;
using testing::ZipItem;

// Feeds small .docx packages, assembled from XML strings, to the reader and checks the document
// model that comes back. Most tests go the same way: docx_package builds the zip, render_ok reads
// it and reports a failure without stopping, and flow gives the blocks to inspect. Where the
// outcome is an error, render_docx is called directly, and a few tests go on to to_html to check
// the finished page. The CSS helpers and read_vml_shape are also called on their own, without a
// package. Lengths are expected in points, whatever unit the XML used.
Document render_ok(const std::vector<std::uint8_t>& bytes, const RenderOptions& options = {}) {
  auto doc = render_docx(bytes, options);
  EXPECT_TRUE(doc.has_value()) << (doc ? "" : doc.error().reason);
  return doc ? std::move(*doc) : Document{};
}

// Returns a reference into the document, so callers must keep the document in a named variable.
// The fallback is static because a reference to a local would dangle; it makes a document with
// other content look like one with no blocks, so a size check fails instead of the access
// throwing.
const Flow& flow(const Document& doc) {
  static const Flow empty;
  const Flow* blocks = std::get_if<Flow>(&doc.content);
  return blocks != nullptr ? *blocks : empty;
}

// Both arguments go into the XML unescaped, so props must be complete elements and text must not
// hold markup characters.
std::string cell(const std::string& props, const std::string& text) {
  return "<w:tc><w:tcPr>" + props + "</w:tcPr><w:p><w:r><w:t>" + text + "</w:t></w:r></w:p></w:tc>";
}

// A PNG part's bytes: the reader never decodes pictures, only their names decide their type.
std::string picture_bytes(std::size_t size) {
  return std::string(size, 'p');
}

// Gives a run, not a paragraph, so callers wrap it in w:p and may put several in one. The
// relationship id must match an entry in the package's document.xml.rels. Without an extent the
// drawing states no size.
std::string inline_picture(const std::string& rel, const std::string& extent = "") {
  return "<w:r><w:drawing><wp:inline>" + extent +
         R"(<wp:docPr id="1" descr="Logo"/><a:graphic><a:graphicData><pic:pic><pic:blipFill><a:blip r:embed=")" +
         rel +
         R"("/></pic:blipFill></pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r>)";
}

// ---------------------------------------------------------------------------------------------
// Tables

TEST(DocxTables, SpansMergesAndBorders) {
  // Grid widths are in twentieths of a point. Row one starts a vertical merge two columns wide
  // with "a"; row two continues it, so "gone" adds no cell; "ends" in row three has no vMerge and
  // closes the merge; the continuation in row four then has nothing to join. The spans of 0 and
  // 5000 probe both ends of the allowed range.
  const std::string body =
      R"(<w:tbl><w:tblPr><w:tblBorders><w:top w:val="nil"/></w:tblBorders></w:tblPr>)"
      R"(<w:tblGrid><w:gridCol w:w="2000"/><w:gridCol/><w:gridCol w:w="inf"/><w:gridCol w:w="1000"/></w:tblGrid>)"
      "<w:tr>" +
      cell(R"(<w:vMerge w:val="restart"/><w:gridSpan w:val="2"/>)", "a") +
      cell(R"(<w:shd w:fill="auto"/>)", "b") +
      cell(R"(<w:shd w:fill="00FF00"/><w:gridSpan w:val="0"/>)", "c") + "</w:tr><w:tr>" +
      cell(R"(<w:vMerge/><w:gridSpan w:val="2"/>)", "gone") +
      cell(R"(<w:gridSpan w:val="5000"/>)", "wide") + "</w:tr><w:tr>" + cell("", "ends") +
      "</w:tr><w:tr>" + cell("<w:vMerge/>", "dropped") + cell("", "d") + "</w:tr></w:tbl>";
  const Document doc = render_ok(docx_package(body));
  ASSERT_EQ(flow(doc).size(), 1u);
  const auto& table = std::get<Table>(flow(doc)[0]);
  EXPECT_FALSE(table.borders) << "table borders all nil";
  // 2000 and 1000 twentieths give 100 and 50 points. The column with no width and the one with an
  // infinite width are left out, so the list can be shorter than the grid.
  EXPECT_EQ(table.col_widths, (std::vector<float>{100, 50})) << "unusable widths add nothing";
  ASSERT_EQ(table.rows.size(), 4u);
  ASSERT_EQ(table.rows[0].size(), 3u);
  // The continuation in row two is counted here, on the cell that started the merge, which is why
  // row two holds one cell instead of two.
  EXPECT_EQ(table.rows[0][0].rowspan, 2u);
  EXPECT_EQ(table.rows[0][0].colspan, 2u);
  // A fill of "auto" means no colour of its own, which must stay distinct from a real colour such
  // as the green of the next cell.
  EXPECT_EQ(table.rows[0][1].background, std::nullopt);
  EXPECT_EQ(table.rows[0][2].background, (Rgb{0, 255, 0}));
  // A span of 0 is raised to 1, since a cell has to cover at least one column.
  EXPECT_EQ(table.rows[0][2].colspan, 1u);
  ASSERT_EQ(table.rows[1].size(), 1u);
  // The requested 5000 columns are cut to 1000, which keeps a single attribute from blowing up the
  // table's width.
  EXPECT_EQ(table.rows[1][0].colspan, 1000u);
  // A cell without vMerge ends the merge of its column: the later continue there is dropped.
  ASSERT_EQ(table.rows[2].size(), 1u);
  ASSERT_EQ(table.rows[3].size(), 1u);
  EXPECT_EQ(flat_text(table.rows[3][0].blocks), "d\n");
}

TEST(DocxTables, BorderFlagAndNesting) {
  // The style sets just one inner border; that alone is enough to turn the flag on for a table
  // that uses it.
  const std::string styles = docx_styles(
      R"(<w:style w:type="table" w:styleId="Grid"><w:tblPr><w:tblBorders><w:insideV w:val="single"/>)"
      R"(</w:tblBorders></w:tblPr></w:style>)");
  struct Case {
    const char* name;
    std::string table_props;
    std::string cell_props;
    bool borders;
  };
  // The rows go from the weakest source to the strongest. A border from the style counts until the
  // table's own properties say nil, and a visible border on a cell turns the flag on again even
  // over that nil.
  const Case cases[] = {
      {"style", R"(<w:tblStyle w:val="Grid"/>)", "", true},
      {"no style", "", "", false},
      {"nil table borders over a bordered style",
       R"(<w:tblStyle w:val="Grid"/><w:tblBorders><w:top w:val="nil"/></w:tblBorders>)", "", false},
      {"visible cell border",
       R"(<w:tblStyle w:val="Grid"/><w:tblBorders><w:top w:val="nil"/></w:tblBorders>)",
       R"(<w:tcBorders><w:left w:val="single"/></w:tcBorders>)", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string body = "<w:tbl><w:tblPr>" + c.table_props + "</w:tblPr><w:tr>" +
                             cell(c.cell_props, "x") + "</w:tr></w:tbl>";
    // The package has no relationships part, so the styles are found by their fixed path.
    const Document doc = render_ok(docx_package(body, {item("word/styles.xml", styles)}));
    ASSERT_EQ(flow(doc).size(), 1u);
    EXPECT_EQ(std::get<Table>(flow(doc)[0]).borders, c.borders);
  }
  // The cell holds text, an inner table and an empty paragraph. The inner table must stay between
  // the two paragraphs, at index 1, so document order survives the nesting.
  const Document nested = render_ok(
      docx_package("<w:tbl><w:tr><w:tc><w:p><w:r><w:t>before</w:t></w:r></w:p><w:tbl><w:tr>" +
                   cell("", "inner") + "</w:tr></w:tbl><w:p/></w:tc></w:tr></w:tbl>"));
  const auto& outer = std::get<Table>(flow(nested)[0]);
  ASSERT_EQ(outer.rows[0][0].blocks.size(), 3u);
  EXPECT_TRUE(std::holds_alternative<Table>(outer.rows[0][0].blocks[1]));
}

// Before the cap, the model nested as deep as the input; now the writer's nesting bound holds
// and deeper tables and text boxes are read flat into the cell around them.
TEST(DocxTables, NestingIsCapped) {
  std::string body;
  const int depth = 60; // the XML reader allows 256 elements: 4 per table level
  // Each cell holds nothing but the next table, so every level gives a single block. The walk
  // below depends on that to tell a further level from the flattened content.
  for (int i = 0; i < depth; ++i) {
    body += "<w:tbl><w:tr><w:tc>";
  }
  body += "<w:p><w:r><w:t>deep</w:t></w:r></w:p>";
  for (int i = 0; i < depth; ++i) {
    body += "</w:tc></w:tr></w:tbl>";
  }
  const Document doc = render_ok(docx_package(body));
  std::size_t levels = 0;
  const std::vector<Block>* blocks = &flow(doc);
  // Follows the first cell of each table downwards and stops at the first block list that is not
  // exactly one table. The at calls throw on a missing row or cell instead of reading out of
  // bounds.
  while (blocks->size() == 1 && std::holds_alternative<Table>((*blocks)[0])) {
    ++levels;
    blocks = &std::get<Table>((*blocks)[0]).rows.at(0).at(0).blocks;
  }
  // Exact equality checks both directions: the model may not nest deeper than the bound, nor give
  // up levels before it.
  EXPECT_EQ(levels, kMaxBlockNesting);
  // Text from below the bound is still there, moved into the innermost table that was kept.
  EXPECT_EQ(flat_text(*blocks), "deep\n");
  EXPECT_TRUE(to_html(doc, {}).find("deep") != std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// Drawings and text boxes

std::string text_box(const std::string& anchor_attrs, const std::string& placement,
                     const std::string& shape_props, const std::string& text,
                     const std::string& extent = "") {
  // Yields a whole paragraph whose only content is the anchored box. When the reader makes a frame
  // it puts it before the emptied paragraph, which is why the tests expect two blocks and look for
  // the frame at index 0. The extent argument is left out to test the default size.
  return "<w:p><w:r><w:drawing><wp:anchor " + anchor_attrs + ">" + placement + extent +
         "<a:graphic><a:graphicData><wps:wsp><wps:spPr>" + shape_props +
         "</wps:spPr><wps:txbx><w:txbxContent><w:p><w:r><w:t>" + text +
         "</w:t></w:r></w:p></w:txbxContent></wps:txbx></wps:wsp></a:graphicData></a:graphic>"
         "</wp:anchor></w:drawing></w:r></w:p>";
}

TEST(DocxDrawings, TextBoxPlacement) {
  struct Case {
    const char* name;
    std::string anchor;
    std::string placement;
    std::string shape;
    std::string text;
    // Tied to the order of alternatives in FramePlacement: 4 has to be PlaceAbsolute, as the check
    // below fetches it by type. Reordering the alternatives means changing these numbers too.
    int placement_index; // FramePlacement alternative; -1: no frame
    float x;
  };
  const std::string square = "<wp:wrapSquare/>";
  // Offsets are in EMU, 12700 to the point, so 914400 gives 72. With square wrapping an offset is
  // not kept as a position but picks a side: 0 gives one float, 5000000 (about 394 points) the
  // same placement as an explicit right alignment. The offset 1e39 is beyond the range of a float
  // and must come out as 0, not infinity. White space alone makes no frame unless the box has a
  // fill to show.
  const Case cases[] = {
      {"square right", "",
       R"(<wp:positionH relativeFrom="column"><wp:align>right</wp:align></wp:positionH>)" + square,
       "", "t", 3, 0},
      {"square centre", "",
       R"(<wp:positionH relativeFrom="column"><wp:align> center </wp:align></wp:positionH>)" +
           square,
       "", "t", 0, 0},
      {"square offset 0", "",
       R"(<wp:positionH relativeFrom="column"><wp:posOffset>0</wp:posOffset></wp:positionH>)" +
           square,
       "", "t", 2, 0},
      {"square offset far", "",
       R"(<wp:positionH relativeFrom="column"><wp:posOffset>5000000</wp:posOffset></wp:positionH>)" +
           square,
       "", "t", 3, 0},
      {"no wrap from page", R"(behindDoc="1")",
       R"(<wp:positionH relativeFrom="page"><wp:posOffset>914400</wp:posOffset></wp:positionH><wp:wrapNone/>)",
       "", "t", 4, 72},
      {"infinite offset", "",
       R"(<wp:positionH relativeFrom="page"><wp:posOffset>1e39</wp:posOffset></wp:positionH><wp:wrapNone/>)",
       "", "t", 4, 0},
      {"blank without fill", "", "", "", "   ", -1, 0},
      {"blank with fill", "", "", R"(<a:solidFill><a:srgbClr val="FF0000"/></a:solidFill>)", " ", 4,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The extent is the same for each row: 1905000 by 635000 EMU is 150 by 50 points.
    const Document doc = render_ok(docx_package(text_box(
        c.anchor, c.placement, c.shape, c.text, R"(<wp:extent cx="1905000" cy="635000"/>)")));
    const Flow& blocks = flow(doc);
    // A box with nothing to show leaves only the paragraph that held it.
    if (c.placement_index < 0) {
      EXPECT_EQ(blocks.size(), 1u);
      continue;
    }
    ASSERT_EQ(blocks.size(), 2u) << dump_blocks(blocks);
    const auto* frame = std::get_if<Frame>(&blocks[0]);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->placement.index(), static_cast<std::size_t>(c.placement_index));
    EXPECT_FLOAT_EQ(frame->x, c.x);
    EXPECT_FLOAT_EQ(frame->width, 150);
    EXPECT_FLOAT_EQ(frame->height, 50);
    if (c.placement_index == 4) {
      const auto& absolute = std::get<PlaceAbsolute>(frame->placement);
      // Only the row with the behindDoc attribute expects true, so the other absolute rows check
      // that a box lies in front of the text by default.
      EXPECT_EQ(absolute.behind_text, c.anchor == R"(behindDoc="1")");
    }
  }
}

TEST(DocxDrawings, OutlinesDistancesAndDefaultSize) {
  struct Case {
    std::string line;
    std::optional<float> width;
  };
  // Line widths are in EMU and held between 0.25 and 12 points: 0 is raised to the lower bound,
  // and 254000, which is 20 points, is cut to the upper one. A missing or non-numeric width gives
  // 0.75, and noFill removes the border altogether.
  const Case cases[] = {
      {R"(<a:ln w="0"/>)", 0.25f},
      {R"(<a:ln w="254000"/>)", 12.0f},
      {R"(<a:ln/>)", 0.75f},
      {R"(<a:ln w="NaN"/>)", 0.75f},
      {R"(<a:ln><a:noFill/></a:ln>)", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // The distances mix one good value with two bad ones: 12700 EMU is 1 point, while "inf" and
    // "x" both become 0. No extent is passed, so the size has to come from the reader's default of
    // 150 by 50.
    const Document doc = render_ok(docx_package(
        text_box(R"(distL="12700" distT="inf" distR="x")", "<wp:wrapSquare/>", c.line, "t")));
    const auto& frame = std::get<Frame>(flow(doc)[0]);
    EXPECT_EQ(frame.border ? std::optional<float>(frame.border->width) : std::nullopt, c.width);
    EXPECT_EQ(frame.dist_left, 1);
    EXPECT_EQ(frame.dist_top, 0);
    EXPECT_EQ(frame.dist_right, 0);
    EXPECT_EQ(frame.width, 150) << "no extent anywhere";
    EXPECT_EQ(frame.height, 50);
  }
}

// Fault: only srgbClr was read in a shape's fill and outline, so a title box filled with a theme
// colour had no background and its white text was invisible on the white page.
TEST(DocxDrawings, ThemeColorsFillAndOutline) {
  // Defines only some of the slots. Accent6 is left out so that a reference to it has nothing to
  // resolve to, and dk2 and lt1 are given because the aliases tx2 and bg1 are expected to reach
  // them.
  const std::string theme =
      "<?xml version=\"1.0\"?><a:theme xmlns:a=\"a\"><a:themeElements><a:clrScheme name=\"Office\">"
      "<a:dk1><a:sysClr val=\"windowText\" lastClr=\"000000\"/></a:dk1>"
      "<a:lt1><a:sysClr val=\"window\" lastClr=\"FFFFFF\"/></a:lt1>"
      "<a:dk2><a:srgbClr val=\"44546A\"/></a:dk2><a:lt2><a:srgbClr val=\"E7E6E6\"/></a:lt2>"
      "<a:accent1><a:srgbClr val=\"4472C4\"/></a:accent1>"
      "<a:accent2><a:srgbClr val=\"FF0000\"/></a:accent2>"
      "</a:clrScheme></a:themeElements></a:theme>";
  const auto fill = [](const std::string& color) {
    return "<a:solidFill>" + color + "</a:solidFill>";
  };
  // An empty background or border means that the frame must have none, not that the value goes
  // unchecked.
  struct Case {
    const char* name;
    std::string shape;
    bool with_theme;
    std::optional<Rgb> background;
    std::optional<Rgb> border;
  };
  // Modifier values are in thousandths of a percent. Shade scales each channel towards black:
  // accent1 4472C4 at 50000 gives 223962. Tint mixes with white: at 40000 the red channel 0x44
  // becomes 68 * 0.4 + 255 * 0.6, about 180 or 0xB4. The two lum modifiers work on lightness and
  // are applied in the order written. Colours given directly, by srgbClr or the lastClr of sysClr,
  // need no theme, while a scheme colour that cannot be resolved means no fill instead of a guess.
  const Case cases[] = {
      {"scheme colour", fill(R"(<a:schemeClr val="accent1"/>)"), true, Rgb{0x44, 0x72, 0xC4}, {}},
      {"lumMod",
       fill(R"(<a:schemeClr val="accent1"><a:lumMod val="75000"/></a:schemeClr>)"),
       true,
       Rgb{0x2F, 0x55, 0x97},
       {}},
      {"lumMod then lumOff",
       fill(
           R"(<a:schemeClr val="accent1"><a:lumMod val="60000"/><a:lumOff val="40000"/></a:schemeClr>)"),
       true,
       Rgb{0x8F, 0xAB, 0xDB},
       {}},
      {"tint",
       fill(R"(<a:schemeClr val="accent1"><a:tint val="40000"/></a:schemeClr>)"),
       true,
       Rgb{0xB4, 0xC7, 0xE7},
       {}},
      {"shade",
       fill(R"(<a:schemeClr val="accent2"><a:shade val="50000"/></a:schemeClr>)"),
       true,
       Rgb{0x80, 0, 0},
       {}},
      {"other modifiers ignored",
       fill(
           R"(<a:schemeClr val="accent2"><a:alpha val="50000"/><a:satMod val="0"/></a:schemeClr>)"),
       true,
       Rgb{255, 0, 0},
       {}},
      {"aliases take their default slots",
       fill(R"(<a:schemeClr val="tx2"/>)"),
       true,
       Rgb{0x44, 0x54, 0x6A},
       {}},
      {"bg1 is the light colour",
       fill(R"(<a:schemeClr val="bg1"/>)"),
       true,
       Rgb{255, 255, 255},
       {}},
      {"system colour",
       fill(R"(<a:sysClr val="windowText" lastClr="123456"/>)"),
       false,
       Rgb{0x12, 0x34, 0x56},
       {}},
      {"srgbClr takes modifiers too",
       fill(R"(<a:srgbClr val="FF0000"><a:tint val="50000"/></a:srgbClr>)"),
       false,
       Rgb{255, 0x80, 0x80},
       {}},
      {"unknown slot: no fill", fill(R"(<a:schemeClr val="accent6"/>)"), true, {}, {}},
      {"no theme: no fill", fill(R"(<a:schemeClr val="accent1"/>)"), false, {}, {}},
      {"outline",
       R"(<a:ln w="12700">)" +
           fill(R"(<a:schemeClr val="accent1"><a:shade val="50000"/></a:schemeClr>)") + "</a:ln>",
       true,
       {},
       Rgb{0x22, 0x39, 0x62}},
      // Word keeps the fill and line a shape had before they were removed in an extension
      // list; they were read as its fill, and a hidden black line made the box black.
      {"hidden fill and line of an extension list",
       R"(<a:noFill/><a:ln><a:noFill/></a:ln><a:extLst><a:ext uri="{909E8E84}"><a14:hiddenFill>)" +
           fill(R"(<a:schemeClr val="accent1"/>)") +
           R"(</a14:hiddenFill></a:ext><a:ext uri="{91240B29}"><a14:hiddenLine w="9525">)" +
           fill(R"(<a:srgbClr val="000000"/>)") + "</a14:hiddenLine></a:ext></a:extLst>",
       true,
       {},
       {}},
      {"gradient stops are not a solid fill",
       R"(<a:gradFill><a:gsLst><a:gs pos="0"><a:schemeClr val="accent1"/></a:gs></a:gsLst></a:gradFill>)",
       true,
       {},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ZipItem> parts;
    if (c.with_theme) {
      // No relationship points to the theme here, so the reader has to find it by its path in the
      // package.
      parts.push_back(item("word/theme/theme1.xml", theme));
    }
    const Document doc =
        render_ok(docx_package(text_box("", "<wp:wrapNone/>", c.shape, "Title",
                                        R"(<wp:extent cx="1905000" cy="635000"/>)"),
                               std::move(parts)));
    // The frame and its emptied paragraph; stopping here protects the access to the first block.
    ASSERT_EQ(flow(doc).size(), 2u) << dump_blocks(flow(doc));
    const auto& frame = std::get<Frame>(flow(doc)[0]);
    EXPECT_EQ(frame.background, c.background);
    EXPECT_EQ(frame.border ? std::optional<Rgb>(frame.border->color) : std::nullopt, c.border);
  }
  // A header's shapes read the same theme.
  const std::string header_box =
      text_box("", "<wp:wrapNone/>", fill(R"(<a:schemeClr val="accent1"/>)"), "Head");
  // The box sits in a header part of its own, reached through relationship h1, so the theme has to
  // be handed on to the reading of headers as well as of the body.
  const Document with_header = render_ok(docx_package(
      R"(<w:p/><w:sectPr><w:headerReference w:type="default" r:id="h1"/></w:sectPr>)",
      {item("word/theme/theme1.xml", theme), item("word/header1.xml", docx_header(header_box)),
       item("word/_rels/document.xml.rels", docx_rels({{"h1", "header1.xml", ""}}))}));
  ASSERT_FALSE(with_header.page_setup.header.empty());
  const auto* header_frame = std::get_if<Frame>(&with_header.page_setup.header[0]);
  // The header's block could be a plain paragraph, so the type is tested before the background is
  // read.
  ASSERT_NE(header_frame, nullptr) << dump_blocks(with_header.page_setup.header);
  EXPECT_EQ(header_frame->background, (Rgb{0x44, 0x72, 0xC4}));
}

TEST(DocxDrawings, CssHelpers) {
  // A number without a unit counts as points and spaces around the text are ignored. A pixel is
  // three quarters of a point, so 8px gives 6. An unsupported unit, a unit without a number and
  // values that are not finite as a float give no length at all, which lets callers keep their
  // default.
  const std::pair<std::string, std::optional<float>> lengths[] = {
      {"2in", 144.0f},      {" 10 mm ", 28.346f},     {"12", 12.0f},         {"3em", std::nullopt},
      {"px", std::nullopt}, {"1e39pt", std::nullopt}, {"inf", std::nullopt}, {"8px", 6.0f}};
  for (const auto& [text, value] : lengths) {
    SCOPED_TRACE(text);
    const auto parsed = css_length_pt(text);
    // Compares presence first and stops the test on a difference, so the value below is read only
    // when both sides have one.
    ASSERT_EQ(parsed.has_value(), value.has_value());
    if (parsed) {
      EXPECT_NEAR(*parsed, *value, 1e-3);
    }
  }
  // Spaces around both the name and the value are dropped, and the property need not come first.
  // In the next check the name appears without a colon, which does not count as a declaration.
  EXPECT_EQ(css_style_property("width:120pt; height : 40pt", "height"), "40pt");
  EXPECT_EQ(css_style_property("nothing;width", "width"), std::nullopt);
}

// ---------------------------------------------------------------------------------------------
// Pictures and VML

std::vector<ZipItem> picture_parts(const std::string& name, const std::string& bytes,
                                   const std::string& mode = "") {
  // The target is written relative to the word folder, where the part itself is stored. The part
  // is included even when the mode is External, so such a case shows that the mode, not an absent
  // part, keeps the picture out.
  return {item("word/_rels/document.xml.rels", docx_rels({{"rId1", name, mode}})),
          item("word/" + name, bytes)};
}

TEST(DocxPictures, KindsAndLimits) {
  RenderOptions options;
  // Small enough that 1000 and 1001 bytes fall on either side of it: a picture of exactly the
  // limit is still kept.
  options.max_picture_bytes = 1000;
  struct Case {
    const char* name;
    std::string part;
    std::string bytes;
    std::string mode;
    std::string expected; // the dump of the blocks after the paragraph
  };
  // The reason for a placeholder differs by type. A PNG over the limit says that it is too large,
  // while an EMF over the limit gets the same plain placeholder as an EMF whose bytes are not a
  // real metafile. The capitals in a.EMF check that the extension is matched without regard to
  // case. An external picture leaves neither an image nor a placeholder.
  const Case cases[] = {
      {"png at the limit", "media/a.png", picture_bytes(1000), "",
       "image mime=\"image/png\" bytes=1000"},
      {"png over the limit", "media/a.png", picture_bytes(1001), "",
       "paragraph\n  run \"[picture too large to show]\" italic"},
      {"emf that is not one", "media/a.EMF", picture_bytes(10), "",
       "paragraph\n  run \"[picture]\" italic"},
      {"emf over the limit", "media/a.emf", picture_bytes(1001), "",
       "paragraph\n  run \"[picture]\" italic"},
      {"wmf", "media/a.wmf", picture_bytes(10), "", "paragraph\n  run \"[picture]\" italic"},
      {"svg", "media/a.svg", picture_bytes(10), "", "paragraph\n  run \"[picture]\" italic"},
      {"external", "media/a.png", picture_bytes(10), "External", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Document doc = render_ok(docx_package("<w:p>" + inline_picture("rId1") + "</w:p>",
                                                picture_parts(c.part, c.bytes, c.mode)),
                                   options);
    const std::string dump = dump_blocks(flow(doc));
    // The paragraph that held the picture is dumped with one empty run. Searching from that run to
    // the end of its line gives the offset where the next block starts, so the comparison skips
    // the host paragraph.
    const std::size_t after = dump.find('\n', dump.find("run \"\"")) + 1;
    EXPECT_EQ(dump.substr(after, c.expected.size()), c.expected) << dump;
    // An empty expected text would match any dump in the prefix check above, so this makes sure
    // that nothing follows the paragraph.
    if (c.expected.empty()) {
      EXPECT_EQ(dump.size(), after);
    }
  }
}

TEST(DocxPictures, InlineCentredAnchoredAndMissing) {
  // 127000 by 254000 EMU is 10 by 20 points, the size expected on the image below.
  const std::string extent = R"(<wp:extent cx="127000" cy="254000"/>)";
  const Document centred = render_ok(docx_package(R"(<w:p><w:pPr><w:jc w:val="center"/></w:pPr>)" +
                                                      inline_picture("rId1", extent) + "</w:p>",
                                                  picture_parts("media/a.png", picture_bytes(10))));
  ASSERT_EQ(flow(centred).size(), 2u);
  // An inline picture follows its paragraph, at index 1. Being an image it cannot carry the
  // paragraph's centring itself, so it is wrapped in a block frame that does.
  const auto& frame = std::get<Frame>(flow(centred)[1]);
  EXPECT_EQ(std::get<PlaceBlock>(frame.placement).align, Align::Center);
  const auto& image = std::get<Image>(frame.blocks.at(0));
  EXPECT_EQ(image.alt, "Logo");
  EXPECT_EQ(image.width, 10);
  EXPECT_EQ(image.height, 20);

  // Anchored with square wrapping and aligned right, the picture becomes a float and comes before
  // its paragraph, at index 0, unlike the inline one above.
  const Document anchored = render_ok(docx_package(
      R"(<w:p><w:r><w:drawing><wp:anchor><wp:positionH relativeFrom="column"><wp:align>right</wp:align></wp:positionH>)"
      R"(<wp:wrapSquare/><a:graphic><pic:pic><a:blip r:embed="rId1"/></pic:pic></a:graphic></wp:anchor></w:drawing></w:r></w:p>)",
      picture_parts("media/a.png", picture_bytes(10))));
  ASSERT_EQ(flow(anchored).size(), 2u);
  EXPECT_TRUE(
      std::holds_alternative<PlaceFloatRight>(std::get<Frame>(flow(anchored)[0]).placement));

  // Two ways to miss: rId1 is a known relationship whose part is absent, and rId9 is no
  // relationship at all. Both are skipped without a placeholder, leaving just the paragraph.
  const Document missing = render_ok(docx_package(
      "<w:p>" + inline_picture("rId1") + inline_picture("rId9") + "</w:p>",
      {item("word/_rels/document.xml.rels", docx_rels({{"rId1", "media/none.png", ""}}))}));
  EXPECT_EQ(flow(missing).size(), 1u);
}

// Before the fix, each reference read and kept its own copy of the part with no total, so a
// document naming one 8 MiB picture thousands of times held thousands of copies.
TEST(DocxPictures, PartsReadOnceAndTotalCapped) {
  const std::size_t size = 8u << 20;
  std::string body = "<w:p>";
  // Twenty references to one 8 MiB part claim 160 MiB between them, although the package stores
  // the part once.
  for (int i = 0; i < 20; ++i) {
    body += inline_picture("rId1");
  }
  body += "</w:p>";
  const Document doc =
      render_ok(docx_package(body, picture_parts("media/big.png", picture_bytes(size))));
  std::size_t images = 0;
  for (const Block& block : flow(doc)) {
    images += std::holds_alternative<Image>(block) ? 1 : 0;
  }
  // The total is charged for each reference, not for each distinct part, so the number kept is the
  // cap divided by the part's size even though the images share one buffer.
  EXPECT_EQ(images, kDocxMaxPictureTotal / size);
  // Every reference holds the part's one buffer, and so does a copy of the document: before,
  // each reference held a copy of the bytes and a long file held hundreds of copies.
  const Document copy = doc;
  const Image* first = nullptr;
  for (const Block& block : flow(doc)) {
    // Keeps the first image found; later blocks do not replace it. The pointer leads into doc,
    // which outlives its use below.
    first = first != nullptr ? first : std::get_if<Image>(&block);
  }
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->data.size(), size);
  for (const Document* each : {&doc, &copy}) {
    for (const Block& block : flow(*each)) {
      if (const auto* image = std::get_if<Image>(&block)) {
        // Equal bytes would not be enough here: the check is that the storage itself is shared,
        // within the document and across its copy.
        EXPECT_TRUE(image->data.shares(first->data));
      }
    }
  }
  // One note stands for the whole document, not one for each picture left out.
  ASSERT_EQ(doc.notes.size(), 1u);
  EXPECT_EQ(doc.notes[0], kDocxLongDocumentNote);
  // Using a part twice is not by itself a reason for the note; two pictures of 100 bytes stay far
  // below the cap.
  const Document few =
      render_ok(docx_package("<w:p>" + inline_picture("rId1") + inline_picture("rId1") + "</w:p>",
                             picture_parts("media/a.png", picture_bytes(100))));
  EXPECT_TRUE(few.notes.empty());
}

TEST(DocxPictures, VmlShapes) {
  // Wraps the given attributes in a shape with a picture and returns the frame by value, because
  // the document it comes from ends with the lambda. If no frame comes back, the expectation fails
  // and an empty Frame lets the caller go on without a null pointer.
  const auto shape_frame = [](const std::string& attributes) {
    const Document doc =
        render_ok(docx_package(R"(<w:p><w:r><w:pict><v:shape )" + attributes +
                                   R"(><v:imagedata r:id="rId1"/></v:shape></w:pict></w:r></w:p>)",
                               picture_parts("media/a.png", picture_bytes(10))));
    const Frame* frame = flow(doc).size() == 2 ? std::get_if<Frame>(&flow(doc)[0]) : nullptr;
    EXPECT_NE(frame, nullptr) << dump_blocks(flow(doc));
    return frame != nullptr ? *frame : Frame{};
  };
  // A negative z-index puts the shape behind the text, and the margins give its position, with 1in
  // becoming 72 points. The style names no wrap distances, so the 9 points on the left and right
  // are the reader's default.
  const Frame absolute = shape_frame(
      R"(style="position:absolute;margin-left:36pt;margin-top:1in;z-index:-5;width:20pt;height:10pt")");
  const auto* placement = std::get_if<PlaceAbsolute>(&absolute.placement);
  ASSERT_NE(placement, nullptr);
  EXPECT_TRUE(placement->behind_text);
  EXPECT_EQ(absolute.x, 36);
  EXPECT_EQ(absolute.y, 72);
  EXPECT_EQ(absolute.dist_left, 9);
  EXPECT_EQ(absolute.dist_right, 9);
  EXPECT_EQ(absolute.width, 20);

  struct Case {
    std::string attributes;
    std::optional<Rgb> fill;
    std::optional<FrameBorder> line;
  };
  // A shape has a black line of 0.75 points unless told otherwise, so the first row expects one
  // without asking for it. Colours are read in the # form; the name "red" gives no fill. Both
  // "false" and "t" are accepted values of stroked.
  const Case cases[] = {
      {R"(fillcolor="#ff0000")", Rgb{255, 0, 0}, FrameBorder{0.75f, Rgb{0, 0, 0}}},
      {R"(fillcolor="red" stroked="false")", std::nullopt, std::nullopt},
      {R"(strokecolor="#00ff00")", std::nullopt, FrameBorder{0.75f, Rgb{0, 255, 0}}},
      {R"(strokeweight="2pt" stroked="t")", std::nullopt, FrameBorder{2, Rgb{0, 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attributes);
    DocxWalker walker;
    // Sets a size beforehand, so that the style's lone width shows whether it would overwrite half
    // of it. The shape is read directly, without a package, since fill and line are kept on the
    // walker.
    walker.extent = DocxSize{5, 5};
    const std::string tag = "<v:shape style=\"width:3pt\" " + c.attributes + "/>";
    formats::XmlReader xml(tag);
    read_vml_shape(walker, xml.next().tag);
    EXPECT_EQ(walker.shape.fill, c.fill);
    EXPECT_EQ(walker.shape.line.has_value(), c.line.has_value());
    if (walker.shape.line && c.line) {
      EXPECT_EQ(walker.shape.line->width, c.line->width);
      EXPECT_EQ(walker.shape.line->color, c.line->color);
    }
    // A size is replaced only as a pair, so the 3pt width is ignored and 5 stays.
    EXPECT_EQ(walker.extent->width, 5) << "a width without a height leaves the size";
    // The style has no absolute position, so the shape must stay in line with the text.
    EXPECT_FALSE(walker.anchor.floating);
  }
}

// ---------------------------------------------------------------------------------------------
// The entry

TEST(DocxEntry, DefaultsTitleAndErrors) {
  // With no section properties at all, the page takes the defaults checked below: 612 by 792
  // points, with margins of 90 at the left and 72 at the top, and the header 36 from the edge.
  const Document bare = render_ok(docx_package("<w:p/>"));
  ASSERT_TRUE(bare.page);
  EXPECT_EQ(bare.page->width, 612);
  EXPECT_EQ(bare.page->height, 792);
  EXPECT_EQ(bare.page->margin_left, 90);
  EXPECT_EQ(bare.page->margin_top, 72);
  EXPECT_EQ(bare.page_setup.header_distance, 36);
  EXPECT_EQ(bare.title, std::nullopt);
  EXPECT_TRUE(bare.notes.empty());

  const auto core = [](const std::string& title) {
    return item("docProps/core.xml", "<cp:coreProperties xmlns:cp=\"c\" xmlns:dc=\"d\"><dc:title>" +
                                         title + "</dc:title></cp:coreProperties>");
  };
  // A title of white space counts as no title, but a real one is kept as written, with its outer
  // spaces, as the next line shows.
  EXPECT_EQ(render_ok(docx_package("<w:p/>", {core("   ")})).title, std::nullopt);
  EXPECT_EQ(render_ok(docx_package("<w:p/>", {core(" Report ")})).title, " Report ");

  // A valid zip that lacks word/document.xml. It must fail with a different reason from the two
  // bytes below, which are no zip at all.
  const auto no_body = render_docx(testing::build_zip({item("word/styles.xml", "x")}), {});
  ASSERT_FALSE(no_body);
  EXPECT_EQ(no_body.error(), RenderError::unreadable("the document body is missing"));
  const std::vector<std::uint8_t> not_zip{'n', 'o'};
  EXPECT_EQ(render_docx(not_zip, {}).error(),
            RenderError::unreadable("the file's zip container is damaged"));
}

TEST(DocxEntry, ChosenSectionAndNonFiniteSizes) {
  // Page sizes are in twentieths of a point: 11906 is 595.3 points and 12240 is 612, so the width
  // alone tells which section was chosen.
  const std::string a4 = R"(<w:pgSz w:w="11906" w:h="16838"/>)";
  const std::string letter = R"(<w:pgSz w:w="12240" w:h="15840"/>)";
  const auto paragraphs = [](int n) {
    std::string p;
    for (int i = 0; i < n; ++i) {
      p += "<w:p/>";
    }
    return p;
  };
  // Section properties inside a paragraph close the section with that paragraph, so it counts as
  // one of the section's own. The last section's properties stand directly in the body instead.
  const auto section = [](const std::string& props) {
    return "<w:p><w:pPr><w:sectPr>" + props + "</w:sectPr></w:pPr></w:p>";
  };
  // The first section has 2 + 1 paragraphs and the second has 5, so the longer second one sets the
  // page.
  const Document longer_second = render_ok(docx_package(
      paragraphs(2) + section(a4) + paragraphs(5) + "<w:sectPr>" + letter + "</w:sectPr>"));
  EXPECT_EQ(longer_second.page->width, 612);
  // Four paragraphs on each side: 3 plus the one that carries the section properties, against 4.
  // On a tie the later section wins, here the A4 one.
  const Document tie = render_ok(docx_package(paragraphs(3) + section(letter) + paragraphs(4) +
                                              "<w:sectPr>" + a4 + "</w:sectPr>"));
  EXPECT_FLOAT_EQ(tie.page->width, 595.3f);
  // Before the fix these reached the page as "infpt" and "NaNpt".
  const Document bad = render_ok(docx_package(
      R"(<w:p/><w:sectPr><w:pgSz w:w="1e39" w:h="NaN"/><w:pgMar w:top="-inf" w:left="INF"/></w:sectPr>)"));
  // Each unusable length falls back to its own default, giving the same page as a document without
  // section properties.
  EXPECT_EQ(bad.page->width, 612);
  EXPECT_EQ(bad.page->height, 792);
  EXPECT_EQ(bad.page->margin_top, 72);
  EXPECT_EQ(bad.page->margin_left, 90);
  const Document sized = render_ok(
      docx_package(R"(<w:p><w:r><w:rPr><w:sz w:val="inf"/></w:rPr><w:t>x</w:t></w:r></w:p>)"));
  // Goes on to the finished page, because a non-finite size would only show up as text there.
  const std::string page = to_html(sized, {});
  EXPECT_EQ(page.find("infpt"), std::string::npos);
  EXPECT_EQ(page.find("NaNpt"), std::string::npos);
  EXPECT_EQ(page.find("nanpt"), std::string::npos);
  // An infinite font size is dropped in the model too, and the run has the size of 10 points.
  EXPECT_EQ(std::get<Paragraph>(flow(sized)[0]).runs[0].size, 10);
}

std::vector<ZipItem> header_parts(const std::vector<DocxRel>& rels,
                                  std::vector<ZipItem> parts = {}) {
  // The relationships part is added here, so callers pass only the headers and footers themselves.
  // It is added even when a relationship points to a part that was not supplied, which the
  // missing-part case needs.
  parts.push_back(item("word/_rels/document.xml.rels", docx_rels(rels)));
  return parts;
}

std::string header_text(const std::vector<Block>& blocks) {
  return flat_text(blocks);
}

TEST(DocxEntry, HeaderReferences) {
  // The footer reference has no type, which must be read the same as "default".
  const std::string refs =
      R"(<w:sectPr><w:headerReference w:type="default" r:id="h1"/><w:footerReference r:id="f1"/></w:sectPr>)";
  const ZipItem header =
      item("word/header1.xml", docx_header("<w:p><w:r><w:t>Head</w:t></w:r></w:p>"));
  const ZipItem footer = item(
      "word/footer1.xml",
      docx_header(
          R"(<w:p><w:fldSimple w:instr=" PAGE "><w:r><w:t>3</w:t></w:r></w:fldSimple></w:p>)"));
  // The two targets are written differently on purpose: header1.xml is resolved against the word
  // folder, while the leading slash of the footer's target means the root of the package.
  const Document doc = render_ok(docx_package(
      "<w:p/>" + refs, header_parts({{"h1", "header1.xml", ""}, {"f1", "/word/footer1.xml", ""}},
                                    {header, footer})));
  EXPECT_EQ(header_text(doc.page_setup.header), "Head\n");
  // The page field becomes the private-use character U+E000, written here as its UTF-8 bytes. The
  // stored result "3" must not appear, since it would print the same number on each page.
  EXPECT_EQ(header_text(doc.page_setup.footer), "\xEE\x80\x80\n");
  // Without a title page the plain header and footer are enough, so no separate section is
  // recorded.
  EXPECT_TRUE(doc.page_setup.sections.empty());

  struct Case {
    const char* name;
    std::vector<DocxRel> rels;
  };
  // Each row breaks the link to the header in a different place. The result is a document without
  // a header, not an error.
  const Case quiet[] = {
      {"external", {{"h1", "header1.xml", "External"}}},
      {"unknown id", {{"h2", "header1.xml", ""}}},
      {"missing part", {{"h1", "header9.xml", ""}}},
  };
  for (const Case& c : quiet) {
    SCOPED_TRACE(c.name);
    const Document none = render_ok(docx_package("<w:p/>" + refs, header_parts(c.rels, {header})));
    EXPECT_TRUE(none.page_setup.header.empty());
  }
  RenderOptions small;
  // The header's 1000 spaces exceed this limit while the document part stays below it, so the
  // header alone causes the error. Unlike a missing header, an oversized one ends the whole
  // render.
  small.max_part_bytes = 900;
  const auto too_large = render_docx(
      docx_package("<w:p/>" + refs,
                   header_parts({{"h1", "header1.xml", ""}},
                                {item("word/header1.xml", docx_header(std::string(1000, ' ')))})),
      small);
  ASSERT_FALSE(too_large);
  EXPECT_EQ(too_large.error(), RenderError::too_large());
  // The relationships of a part lie in a _rels folder beside it, named after the part with .rels
  // added. The second check covers a name without a folder, where no leading slash may appear.
  EXPECT_EQ(part_rels_path("word/header1.xml"), "word/_rels/header1.xml.rels");
  EXPECT_EQ(part_rels_path("header1.xml"), "_rels/header1.xml.rels");
}

// Before the fix the first section's first-page header became the header of every page, so a
// letterhead showed on all of them; now it is the first page's alone.
TEST(DocxEntry, TitlePageHeaderOnFirstPageOnly) {
  // Needs all three elements: both references and the titlePg switch that puts the first-page
  // header to use.
  const std::string sect =
      R"(<w:headerReference w:type="default" r:id="h1"/><w:headerReference w:type="first" r:id="h2"/><w:titlePg/>)";
  const std::vector<ZipItem> parts = header_parts(
      {{"h1", "header1.xml", ""}, {"h2", "header2.xml", ""}},
      {item("word/header1.xml", docx_header("<w:p><w:r><w:t>Running</w:t></w:r></w:p>")),
       item("word/header2.xml", docx_header("<w:p><w:r><w:t>Letterhead</w:t></w:r></w:p>"))});
  // The page break makes a second page, so the running header has a page on which to appear.
  const Document doc = render_ok(docx_package(
      R"(<w:p><w:r><w:t>one</w:t><w:br w:type="page"/></w:r></w:p><w:p><w:r><w:t>two</w:t></w:r></w:p><w:sectPr>)" +
          sect + "</w:sectPr>",
      parts));
  ASSERT_EQ(doc.page_setup.sections.size(), 1u);
  const Section& section = doc.page_setup.sections[0];
  EXPECT_TRUE(section.title_page);
  EXPECT_EQ(header_text(section.first_header), "Letterhead\n");
  EXPECT_EQ(header_text(section.header), "Running\n");
  const std::string page = to_html(doc, {});
  const std::size_t first = page.find("Letterhead");
  ASSERT_NE(first, std::string::npos);
  // Searching again from just after the first hit shows that the letterhead occurs once in the
  // page, and so is not repeated on the second.
  EXPECT_EQ(page.find("Letterhead", first + 1), std::string::npos);
  EXPECT_NE(page.find("Running"), std::string::npos);

  // The same settings in a chosen second section give the default header and no title page.
  const Document second = render_ok(docx_package(
      R"(<w:p><w:pPr><w:sectPr/></w:pPr></w:p><w:p/><w:p/><w:sectPr>)" + sect + "</w:sectPr>",
      parts));
  EXPECT_TRUE(second.page_setup.sections.empty());
  EXPECT_EQ(header_text(second.page_setup.header), "Running\n");
}

TEST(DocxEntry, DamagedParts) {
  // Malformed XML ends the walk and keeps what came before it.
  const Document cut = render_ok(testing::build_zip({item(
      "word/document.xml",
      "<w:document><w:body><w:p><w:r><w:t>kept</w:t></w:r></w:p><w:p><w:r><w:t>lost</w:r>")}));
  // The second paragraph already had text when the mismatched tag came, but it never closed, so it
  // is dropped whole instead of being kept in part.
  EXPECT_EQ(flat_text(flow(cut)), "kept\n");
  // A part whose data fails its check ends the render; a damaged picture is only a placeholder.
  const auto styles =
      render_docx(testing::zip_with_bad_first_entry(
                      {item("word/styles.xml", docx_styles("")),
                       item("word/document.xml", testing::docx_document("<w:p/>"))}),
                  {});
  // The styles come first in the list because the helper damages the first entry. The document
  // part is intact, yet the render still fails.
  ASSERT_FALSE(styles);
  EXPECT_EQ(styles.error(), RenderError::unreadable("a part of the file is damaged"));
  // Here the picture comes first, so it takes the damage while the body and its relationships stay
  // readable.
  const Document picture = render_ok(testing::zip_with_bad_first_entry(
      {item("word/media/a.png", picture_bytes(100)),
       item("word/document.xml",
            testing::docx_document("<w:p>" + inline_picture("rId1") + "</w:p>")),
       item("word/_rels/document.xml.rels", docx_rels({{"rId1", "media/a.png", ""}}))}));
  ASSERT_EQ(flow(picture).size(), 2u);
  // The placeholder follows the emptied paragraph as a block of its own, just as an inline picture
  // would.
  EXPECT_EQ(flat_text(flow(picture)[1]), "[picture]\n");
}

TEST(DocxEntry, ReadsThroughTheDispatch) {
  // Goes through sniff_and_read instead of calling the .docx reader directly, so it covers both
  // the recognition of the package and the hand-over to the right reader.
  const auto doc =
      sniff_and_read(docx_package("<w:p><w:r><w:t>hi</w:t></w:r></w:p>"), "docx", RenderOptions{});
  ASSERT_TRUE(doc.has_value());
  EXPECT_EQ(flat_text(flow(*doc)), "hi\n");
}

} // namespace
} // namespace vemra::render
