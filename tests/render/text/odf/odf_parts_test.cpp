// OpenDocument styles, tables, master pages, frames and drawing shapes: the value readers and style
// resolution directly, the rest through small packages zipped in the test.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "render/text/odf/odf_package.h"
#include "render/text/odf/odf_reader.h"

namespace vemra::render {
namespace {

using vemra::testing::item;
using vemra::testing::odf_content;
using vemra::testing::odf_package;
using vemra::testing::odf_styles;

// Checks the OpenDocument reader at two levels. Some tests call the value readers, read_odf_styles
// and the style lookup directly; the others build a package with odf_package, render it through
// render_ok or render_frame and look at the blocks with flow and block_at. These two helpers
// report a failed reading as a test failure and hand back an empty document, so the caller can go
// on to its own checks without dereferencing an empty result.
Document render_ok(const std::vector<std::uint8_t>& bytes) {
  auto doc = render_odf(bytes, RenderOptions{});
  EXPECT_TRUE(doc.has_value());
  return doc ? std::move(*doc) : Document{};
}

// Content of another type gives a shared empty flow instead of an exception, so the caller's size
// or pointer check fails in a readable way. The reference points into the document, which must
// outlive it.
const Flow& flow(const Document& doc) {
  static const Flow empty;
  const Flow* blocks = std::get_if<Flow>(&doc.content);
  return blocks != nullptr ? *blocks : empty;
}

// Returns null both for an index past the end and for a block of another type. The pointer belongs
// to the document and must not be kept after it is gone.
template <typename T> const T* block_at(const Document& doc, std::size_t index) {
  const Flow& blocks = flow(doc);
  return index < blocks.size() ? std::get_if<T>(&blocks[index].variant()) : nullptr;
}

TEST(OdfStyles, Lengths) {
  // Lengths come out in points: an inch is 72, so 0.5in is 36 and 1cm is 72 / 2.54 = 28.346; a
  // pica is 12 and a pixel 0.75. White space around the whole value is accepted, but not between
  // number and unit. A percentage, a missing or unknown unit, a capital unit, a second sign and a
  // number out of range give no value.
  const std::pair<const char*, std::optional<float>> cases[] = {
      {"12pt", 12.0f}, {"0.5in", 36.0f}, {"1cm", 28.346457f}, {" 2mm ", 5.6692914f},
      {"+3pc", 36.0f}, {"4px", 3.0f},    {"120%", {}},        {"12", {}},
      {"12 pt", {}},   {"1em", {}},      {"pt", {}},          {"1e400pt", {}},
      {"1PT", {}},     {"--1pt", {}},
  };
  for (const auto& [text, points] : cases) {
    SCOPED_TRACE(text);
    const auto value = odf_length_pt(text);
    // An ASSERT, because the check below reads both optionals and may do so only if they agree on
    // having a value.
    ASSERT_EQ(value.has_value(), points.has_value());
    if (value) {
      EXPECT_NEAR(*value, *points, 1e-4);
    }
  }
}

TEST(OdfStyles, WholeNumbers) {
  // A leading plus is accepted, a minus is not. The largest accepted value is 2^64 - 1; one more
  // overflows and gives no value instead of wrapping to 0.
  EXPECT_EQ(parse_int_owned("+7"), 7u);
  EXPECT_EQ(parse_int_owned("18446744073709551615"), 18446744073709551615u);
  for (const char* bad : {"-7", "", "+", "18446744073709551616", " 1", "1x"}) {
    EXPECT_FALSE(parse_int_owned(bad).has_value()) << bad;
  }
  // The two bytes C3 A4 decode to one character and the "x" after it is ignored. Empty text has no
  // first character.
  EXPECT_EQ(first_char_owned("\xc3\xa4x"), U'\u00e4');
  EXPECT_FALSE(first_char_owned("").has_value());
}

OdfProps resolve(const std::string& styles_xml, const std::string& name,
                 const std::string& content_xml = "") {
  // The styles are static and cleared on each call, so they stay alive after the return while no
  // style leaks from one case into the next.
  static OdfStyles styles;
  styles = {};
  // The order matters: styles.xml is read first and content.xml second, so that a style of the
  // same name in content.xml is the one that stays.
  read_odf_styles(styles_xml, styles);
  read_odf_styles(content_xml, styles);
  OdfReader reader;
  // The reader only points at the styles; the lookup by name needs nothing else set on it here.
  reader.styles = &styles;
  return odf_resolved_props(reader, name);
}

// The parent attribute is left out when no parent is given, since an empty name is not the same as
// none. props is pasted in as ready attributes, quotes included.
std::string text_style(const std::string& name, const std::string& props,
                       const std::string& parent = "") {
  return "<style:style style:name=\"" + name + "\"" +
         (parent.empty() ? "" : " style:parent-style-name=\"" + parent + "\"") +
         "><style:text-properties " + props + "/></style:style>";
}

TEST(OdfStyles, ResolutionFollowsParents) {
  const std::string styles =
      odf_styles(text_style("Base", "style:font-name=\"Base Font\" fo:font-size=\"10pt\"") +
                 text_style("Child", "fo:font-weight=\"bold\" fo:font-size=\"14pt\"", "Base") +
                 text_style("Loop1", "fo:font-style=\"italic\"", "Loop2") +
                 text_style("Loop2", "fo:font-weight=\"600\"", "Loop1"));
  // Child's own 14pt wins over the 10pt of Base, while the font, which Child does not set, comes
  // from Base. The result no longer names a parent, as the chain has been worked in.
  const OdfProps child = resolve(styles, "Child");
  EXPECT_EQ(child.font, "Base Font");
  EXPECT_EQ(child.size, 14.0f);
  EXPECT_EQ(child.bold, true);
  EXPECT_FALSE(child.parent.has_value());
  // Loop1 and Loop2 name each other as parent. The walk must end, and must still gather the italic
  // of the first and the weight 600 of the second.
  const OdfProps loop = resolve(styles, "Loop1");
  EXPECT_EQ(loop.italic, true);
  EXPECT_EQ(loop.bold, true);
  // content.xml's style of the same name replaces the one from styles.xml.
  const OdfProps replaced = resolve(styles, "Base", text_style("Base", "fo:font-size=\"20pt\""));
  EXPECT_EQ(replaced.size, 20.0f);
  EXPECT_FALSE(replaced.font.has_value());
}

TEST(OdfStyles, TextProperties) {
  struct Case {
    std::string attrs;
    OdfProps expected;
  };
  // Builds the expected value from empty properties with one change. Whole OdfProps are compared,
  // so a property set by mistake fails the case as well.
  const auto with = [](auto set) {
    OdfProps p;
    set(p);
    return p;
  };
  // A numeric weight is bold from 600 on, so 599 gives an explicit false, which is not the same as
  // unset. A sign decides the text position: -33% is Sub and 0% is Baseline. A colour without "#",
  // a font size in percent and a font name of bare quotes leave the properties untouched. Spaces
  // and quotes around a font family are stripped.
  const Case cases[] = {
      {"fo:font-weight=\"600\"", with([](OdfProps& p) { p.bold = true; })},
      {"fo:font-weight=\"599\"", with([](OdfProps& p) { p.bold = false; })},
      {"fo:font-weight=\"+700\"", with([](OdfProps& p) { p.bold = true; })},
      {"fo:font-weight=\"normal\"", with([](OdfProps& p) { p.bold = false; })},
      {"style:text-position=\"super 58%\"", with([](OdfProps& p) { p.valign = VAlign::Super; })},
      {"style:text-position=\"-33% 58%\"", with([](OdfProps& p) { p.valign = VAlign::Sub; })},
      {"style:text-position=\"0% 100%\"", with([](OdfProps& p) { p.valign = VAlign::Baseline; })},
      {"style:text-line-through-style=\"solid\"", with([](OdfProps& p) { p.strike = true; })},
      {"style:text-line-through-style=\"none\"", with([](OdfProps& p) { p.strike = false; })},
      {"fo:color=\"#1a2B3c\"", with([](OdfProps& p) {
         p.color = Rgb{0x1a, 0x2b, 0x3c};
       })},
      {"fo:color=\"1a2b3c\"", {}},
      {"fo:font-size=\"120%\"", {}},
      {"style:font-family=\" '&quot;Quoted&quot;' \"",
       with([](OdfProps& p) { p.font = "Quoted"; })},
      {"style:font-name=\"''\"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attrs);
    EXPECT_EQ(resolve(odf_styles(text_style("S", c.attrs)), "S"), c.expected);
  }
  // Only the outer quotes go; the space inside the name stays.
  EXPECT_EQ(resolve(odf_styles(text_style("S", "style:font-family=\"'Times New'\"")), "S").font,
            "Times New");
}

TEST(OdfStyles, ParagraphCellAndGraphicProperties) {
  // Puts a single property element on the style S, so each check below sees the effect of that
  // element alone.
  const auto props = [](const std::string& element, const std::string& attrs) {
    return resolve(odf_styles("<style:style style:name=\"S\"><style:" + element + " " + attrs +
                              "/></style:style>"),
                   "S");
  };
  EXPECT_EQ(props("paragraph-properties", "fo:text-align=\"start\"").align, Align::Left);
  EXPECT_EQ(props("paragraph-properties", "fo:text-align=\"end\"").align, Align::Right);
  EXPECT_EQ(props("paragraph-properties", "fo:text-align=\"justify\"").align, Align::Justify);
  EXPECT_FALSE(
      props("paragraph-properties", "fo:background-color=\"transparent\"").background.has_value());
  EXPECT_EQ(props("table-cell-properties", "fo:border=\"0.5pt solid #000000\"").border, true);
  // "none" leaves the border unset rather than false. One drawn side, as in the next check, is
  // enough to make it true.
  EXPECT_FALSE(props("table-cell-properties", "fo:border=\"none\"").border.has_value());
  EXPECT_EQ(props("table-cell-properties", "fo:border-left=\"1pt dashed #000\"").border, true);
  const OdfProps none =
      props("graphic-properties", "draw:fill=\"none\" draw:fill-color=\"#ff0000\"");
  // A fill of "none" beats the colour given beside it: the paint is recorded but has no colour.
  // For a stroke the counterpart is "solid" without a colour, which must come out black.
  EXPECT_EQ(none.fill, (OdfPaint{true, std::nullopt}));
  const OdfProps stroke = props("graphic-properties", "draw:stroke=\"solid\"");
  EXPECT_EQ(stroke.stroke, (OdfPaint{true, Rgb{0, 0, 0}}));
}

TEST(OdfStyles, ListLevelsAndPageLayouts) {
  OdfStyles styles;
  read_odf_styles(
      odf_styles("<text:list-style style:name=\"L\"><text:list-level-style-bullet "
                 "text:level=\"3\" text:bullet-char=\"-\"/><text:list-level-style-number "
                 "text:level=\"1\" style:num-format=\"\"/><text:list-level-style-number "
                 "text:level=\"25\" style:num-format=\"1\"/><text:list-level-style-bullet "
                 "text:level=\"-1\"/></text:list-style>",
                 "",
                 "<style:page-layout style:name=\"pm\"><style:page-layout-properties "
                 "fo:page-width=\"10cm\" fo:margin-top=\"1cm\"/><style:page-layout-properties "
                 "fo:page-width=\"20cm\"/></style:page-layout>"),
      styles);
  const std::vector<char32_t>& levels = styles.list_styles.at("L");
  // Levels count from 1 and the vector from 0, so level 3 is at index 2. Level 25 is pulled down
  // to the last index, 20. Level 2 is never given and shows the default bullet. Level -1 comes
  // last in the XML and must not overwrite index 0, where the empty number format left
  // kOdfNoMarker.
  ASSERT_EQ(levels.size(), 21u);
  EXPECT_EQ(levels[0], kOdfNoMarker);
  EXPECT_EQ(levels[1], U'\u2022');
  EXPECT_EQ(levels[2], U'-');
  EXPECT_EQ(levels[20], kOdfNumberedLevel);
  const OdfPageLayout& layout = styles.page_layouts.at("pm");
  // The second properties element replaces the first one whole: the width is 20cm, or 566.93
  // points, and the margin of the first is gone.
  EXPECT_NEAR(*layout.width, 566.93, 0.01);
  EXPECT_FALSE(layout.margin_top.has_value());
}

Document render_table(const std::string& table, const std::string& automatic = "") {
  return render_ok(odf_package(odf_content(table, automatic)));
}

TEST(OdfTable, RowsWidthsSpansAndBorders) {
  const std::string automatic =
      "<style:style style:name=\"W\"><style:table-column-properties style:column-width=\"2cm\"/>"
      "</style:style><style:style style:name=\"C\"><style:table-cell-properties "
      "fo:border=\"0.5pt solid #000000\" fo:background-color=\"#ffee00\"/></style:style>";
  const auto doc = render_table(
      "<table:table><table:table-column table:style-name=\"W\" "
      "table:number-columns-repeated=\"2\"/><table:table-row><table:table-cell "
      "table:number-columns-spanned=\"5000\"><text:p>a</text:p></table:table-cell>"
      "<table:covered-table-cell/></table:table-row><table:table-row><table:table-cell "
      "table:style-name=\"C\" table:number-rows-spanned=\"-2\"><text:p>b</text:p>"
      "</table:table-cell><table:table-cell table:number-columns-repeated=\"3\"><text:p>c"
      "</text:p></table:table-cell></table:table-row><table:table-row><table:covered-table-cell/>"
      "</table:table-row></table:table>",
      automatic);
  const Table* table = block_at<Table>(doc, 0);
  ASSERT_NE(table, nullptr);
  // Three row elements give two rows, because the last holds nothing but a covered cell and
  // covered cells add none of their own.
  ASSERT_EQ(table->rows.size(), 2u);
  EXPECT_EQ(table->rows[0].size(), 1u);
  // Spans are brought into range: 5000 columns become 1000, and the row span of -2 further down
  // becomes 1.
  EXPECT_EQ(table->rows[0][0].colspan, 1000u);
  // The cell with text "c" is repeated three times but appears once, so the row has "b" and "c".
  // Only empty cells are multiplied, as the next test shows.
  ASSERT_EQ(table->rows[1].size(), 2u);
  EXPECT_EQ(table->rows[1][0].rowspan, 1u);
  EXPECT_EQ(table->rows[1][0].background, (Rgb{0xff, 0xee, 0x00}));
  // One column element repeated twice gives two widths of 2cm, or 56.69 points. The border of the
  // single cell style C turns on borders for the whole table.
  ASSERT_EQ(table->col_widths.size(), 2u);
  EXPECT_NEAR(table->col_widths[0], 56.69, 0.01);
  EXPECT_TRUE(table->borders);
}

TEST(OdfTable, RepeatedEmptyCells) {
  // A repeat of 1000 is held to 64 cells, 0 gives none, and a value that is no number counts as 1.
  const std::pair<std::string, std::size_t> cases[] = {
      {"1000", 64}, {"0", 0}, {"abc", 1}, {"+2", 2}};
  for (const auto& [repeat, cells] : cases) {
    SCOPED_TRACE(repeat);
    const auto doc = render_table("<table:table><table:table-row><table:table-cell "
                                  "table:number-columns-repeated=\"" +
                                  repeat +
                                  "\"/><table:table-cell><text:p>x</text:p></table:table-cell>"
                                  "</table:table-row></table:table>");
    const Table* table = block_at<Table>(doc, 0);
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->rows.size(), 1u);
    // The extra one is the cell with "x" that follows the repeated ones. It also keeps the row
    // from being empty when the repeat is 0.
    EXPECT_EQ(table->rows[0].size(), cells + 1);
    EXPECT_TRUE(table->col_widths.empty());
  }
}

TEST(OdfTable, UnfinishedTableKeepsItsCompletedRows) {
  // This XML is written out by hand because odf_content would close the open elements. The second
  // row never ends, so only the first one counts.
  const auto doc = render_ok(odf_package(
      "<office:document-content xmlns:office=\"o\"><office:body><office:text><table:table>"
      "<table:table-row><table:table-cell><text:p>a</text:p></table:table-cell></table:table-row>"
      "<table:table-row><table:table-cell><text:p>b</text:p></table:table-cell>"));
  const Table* table = block_at<Table>(doc, 0);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->rows.size(), 1u);
}

// Repeated empty cells and repeated columns are charged to the block budget, and one table holds
// at most kOdfMaxTableCells cells, so a small content part cannot ask for a billion cells.
TEST(OdfTable, RepeatsAreChargedAndTablesCapped) {
  std::string rows;
  // At 64 cells for each repeat, 2000 rows ask for 128,000 cells, enough to run into the cap.
  for (int i = 0; i < 2000; ++i) {
    rows += "<table:table-row><table:table-cell table:number-columns-repeated=\"1000000\"/>"
            "</table:table-row>";
  }
  const auto capped = render_table("<table:table>" + rows + "</table:table><text:p>after</text:p>");
  const Table* table = block_at<Table>(capped, 0);
  ASSERT_NE(table, nullptr);
  std::size_t cells = 0;
  for (const auto& row : table->rows) {
    cells += row.size();
  }
  EXPECT_EQ(cells, kOdfMaxTableCells);
  // An ASSERT, since back() on an empty vector is undefined.
  ASSERT_FALSE(capped.notes.empty());
  EXPECT_EQ(capped.notes.back(), kOdfLongDocumentNote);
  // Reaching the cap ends the table, not the document: the paragraph after it is still read.
  EXPECT_NE(block_at<Paragraph>(capped, 1), nullptr);

  // Many tables draw on one budget.
  std::string tables;
  for (int i = 0; i < 4; ++i) {
    tables += "<table:table><table:table-column table:number-columns-repeated=\"999999\"/>" + rows +
              "</table:table>";
  }
  const auto budgeted = render_table(tables);
  std::size_t total = 0;
  for (const Block& block : flow(budgeted)) {
    // std::get throws if anything but a table is in this flow, so the sum covers the whole
    // document.
    const Table& t = std::get<Table>(block.variant());
    // Counts one for the table itself and one for each column width, then the cells below. The sum
    // may not pass the budget that the four tables share.
    total += t.col_widths.size() + 1;
    for (const auto& row : t.rows) {
      total += row.size();
    }
  }
  EXPECT_LE(total, kOdfBlockBudget);
  EXPECT_EQ(budgeted.notes.back(), kOdfLongDocumentNote);
}

// The page layout goes into the automatic styles and the master page refers to it by the name
// "pm". It gives no bottom margin on purpose of the default checked in the geometry test.
std::string master(const std::string& inside) {
  return odf_styles("",
                    "<style:master-page style:name=\"Standard\" style:page-layout-name=\"pm\">" +
                        inside + "</style:master-page>",
                    "<style:page-layout style:name=\"pm\"><style:page-layout-properties "
                    "fo:page-width=\"21cm\" fo:page-height=\"29.7cm\" fo:margin-left=\"2cm\" "
                    "fo:margin-right=\"2cm\" fo:margin-top=\"2cm\"/></style:page-layout>");
}

TEST(OdfMasterPages, GeometryHeaderAndFooter) {
  const auto doc = render_ok(odf_package(
      odf_content("<text:p>x</text:p>"),
      master("<style:header-left><text:p>left</text:p></style:header-left><style:header>"
             "<text:p>plain</text:p></style:header><style:footer><text:p>p <text:page-number>"
             "1</text:page-number></text:p></style:footer>")));
  ASSERT_TRUE(doc.page.has_value());
  // 21cm / 2.54 * 72 is 595.28 points, and 29.7cm is 841.89. The layout names no bottom margin, so
  // that one falls back to 72.
  EXPECT_NEAR(doc.page->width, 595.28, 0.01);
  EXPECT_NEAR(doc.page->height, 841.89, 0.01);
  EXPECT_NEAR(doc.page->margin_left, 56.69, 0.01);
  EXPECT_EQ(doc.page->margin_bottom, 72.0f);
  ASSERT_EQ(doc.page_setup.header.size(), 1u);
  // The header for left pages comes first in the XML but must not be taken for the plain one.
  // flat_text ends the paragraph with a line feed.
  EXPECT_EQ(flat_text(doc.page_setup.header), "plain\n");
  // The "1" stored in the page number field is not kept. Its place is taken by the private-use
  // character U+E000, whose UTF-8 bytes are EE 80 80.
  EXPECT_EQ(flat_text(doc.page_setup.footer), "p \xee\x80\x80\n");
  EXPECT_EQ(doc.page_setup.header_distance, 36.0f);
}

TEST(OdfMasterPages, HeadersThatAreNotRead) {
  // Three ways to end up without a header: an empty first header wins over a later one with text,
  // an element with another prefix does not count, and a header that is never closed is dropped.
  for (const std::string inside :
       {"<style:header /><style:header><text:p>later</text:p></style:header>",
        "<s:header><text:p>other prefix</text:p></s:header>", "<style:header><text:p>open"}) {
    SCOPED_TRACE(inside);
    const auto doc = render_ok(odf_package(odf_content("<text:p>x</text:p>"), master(inside)));
    EXPECT_TRUE(doc.page_setup.header.empty());
  }
}

TEST(OdfMasterPages, LayoutByName) {
  OdfStyles styles;
  // With no layout read at all the lookup gives an empty one. Once a layout exists, an unknown
  // name falls back to it instead.
  EXPECT_EQ(odf_style_by_name(styles, "x"), OdfPageLayout{});
  read_odf_styles(master(""), styles);
  EXPECT_TRUE(odf_style_by_name(styles, "nope").width.has_value());
  // Page geometry needs the height; without it there is no page at all rather than a page with a
  // guessed size.
  styles.page_layouts["pm"].height.reset();
  EXPECT_FALSE(odf_first_page_geometry(styles).has_value());
}

// The eight signature bytes followed by plain text. It is no decodable picture, yet the cases
// below expect it to be accepted, so reading a picture must not depend on decoding it.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "not really";

Document render_frame(const std::string& frame, std::vector<testing::ZipItem> parts,
                      RenderOptions options = {}) {
  auto doc = render_odf(odf_package(odf_content(frame), {}, {}, std::move(parts)), options);
  EXPECT_TRUE(doc.has_value());
  return doc ? std::move(*doc) : Document{};
}

TEST(OdfFrames, Pictures) {
  struct Case {
    std::string frame;
    bool picture;
    std::string alt;
  };
  // A leading "./" is dropped, even twice, and the file extension matches in any case. An image of
  // an unsupported type is passed over for the next one in the same frame. A web address is
  // refused although its end matches a part. Title and description are joined without a space,
  // "Tit" and "le" giving "Title", but only if they stand before the image.
  const Case cases[] = {
      {"<draw:frame svg:width=\"2cm\"><draw:image xlink:href=\"././Pictures/a.PNG\"/></draw:frame>",
       true, ""},
      {"<draw:frame><draw:image xlink:href=\"Pictures/v.svg\"/><draw:image "
       "xlink:href=\"Pictures/a.PNG\"/></draw:frame>",
       true, ""},
      {"<draw:frame><draw:image xlink:href=\"http://host/Pictures/a.PNG\"/></draw:frame>", false,
       ""},
      {"<draw:frame><draw:image xlink:href=\"Pictures/b.bmp\"/></draw:frame>", false, ""},
      {"<draw:frame><draw:image xlink:href=\"Pictures/missing.png\"/></draw:frame>", false, ""},
      {"<draw:frame><svg:title>Tit</svg:title><svg:desc>le</svg:desc><draw:image "
       "xlink:href=\"Pictures/a.PNG\"/></draw:frame>",
       true, "Title"},
      {"<draw:frame><draw:image xlink:href=\"Pictures/a.PNG\"/><svg:title>late</svg:title>"
       "</draw:frame>",
       true, ""},
      {"<draw:frame><draw:object xlink:href=\"Obj\"/><draw:image xlink:href=\"Obj2\"/>"
       "</draw:frame>",
       false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frame);
    const auto doc = render_frame("<text:p>" + c.frame + "</text:p>",
                                  {item("Pictures/a.PNG", kPng), item("Pictures/b.bmp", kPng),
                                   item("Pictures/v.svg", "<svg/>")});
    const Image* image = block_at<Image>(doc, 0);
    ASSERT_EQ(image != nullptr, c.picture);
    if (image) {
      EXPECT_EQ(image->mime, "image/png");
      EXPECT_EQ(image->alt, c.alt);
      EXPECT_EQ(std::string(image->data.begin(), image->data.end()), kPng);
      EXPECT_EQ(flow(doc).size(), 1u); // no empty paragraph after an anchored picture
    }
  }
}

TEST(OdfFrames, PictureLimits) {
  RenderOptions options;
  // The picture has 18 bytes, so a limit of 4 refuses it.
  options.max_picture_bytes = 4;
  EXPECT_EQ(block_at<Image>(render_frame("<draw:frame><draw:image xlink:href=\"a.png\"/>"
                                         "</draw:frame>",
                                         {item("a.png", kPng)}, options),
                            0),
            nullptr);
  OdfReader reader;
  // The running total is set past its cap directly, which saves building pictures of that size.
  reader.picture_total = kOdfMaxPictureTotal + 1;
  EXPECT_FALSE(odf_image(reader, "a.png", {}, {}, "").has_value());
}

TEST(OdfFrames, TextBoxesAndTextAroundThem) {
  const auto doc = render_frame(
      "<text:p>before <draw:frame svg:width=\"5cm\"><draw:text-box><text:p>inside</text:p>"
      "</draw:text-box></draw:frame> after</text:p><draw:frame><draw:text-box/></draw:frame>"
      "<text:p/>",
      {});
  // The frame splits its paragraph, giving the text before, the frame and the text after. The
  // second frame has an empty text box and adds nothing, so the empty paragraph is the fourth
  // block.
  ASSERT_EQ(flow(doc).size(), 4u);
  EXPECT_EQ(flat_text(flow(doc)[0]), "before \n");
  const Frame* frame = block_at<Frame>(doc, 1);
  ASSERT_NE(frame, nullptr);
  EXPECT_NEAR(frame->width, 141.73, 0.01);
  EXPECT_TRUE(std::holds_alternative<PlaceInline>(frame->placement));
  EXPECT_EQ(flat_text(frame->blocks), "inside\n");
  EXPECT_EQ(flat_text(flow(doc)[2]), "after\n");   // white space after the frame collapses
  EXPECT_NE(block_at<Paragraph>(doc, 3), nullptr); // an empty paragraph element is kept
}

// The flow in brief: [paragraph text], {look|text of a frame}, with a frame's look as its fill,
// its border and its size in whole points.
std::string flow_outline(const std::vector<Block>& blocks) {
  const auto hex = [](const Rgb& c) {
    // Six hex digits and the closing zero need seven bytes.
    char text[8];
    std::snprintf(text, sizeof text, "%02x%02x%02x", c.r, c.g, c.b);
    return std::string(text);
  };
  std::string out;
  for (const Block& block : blocks) {
    if (const auto* frame = std::get_if<Frame>(&block.variant())) {
      std::string look;
      if (frame->background) {
        look += "fill " + hex(*frame->background) + " ";
      }
      if (frame->border) {
        // The line width is shown in hundredths of a point: 0.05cm is 1.417 points and prints as
        // 142.
        look += "line " + std::to_string(std::lround(frame->border->width * 100)) + " " +
                hex(frame->border->color) + " ";
      }
      look += std::to_string(std::lround(frame->width)) + "x" +
              std::to_string(std::lround(frame->height));
      std::string text = flat_text(frame->blocks);
      // Dropping line feeds keeps an outline on one line, but several paragraphs in one frame run
      // together, and a box inside a box shows only as text.
      std::erase(text, '\n');
      out += "{" + look + "|" + text + "}";
    } else {
      std::string text = flat_text(block);
      std::erase(text, '\n');
      out += "[" + text + "]";
    }
  }
  return out;
}

TEST(OdfShapes, DrawingShapesInTheTextBecomeBoxesOfTheirOwn) {
  // Before, a shape in a paragraph fell to the walker's "any other element": its title, its
  // description and its text ran on as runs of the paragraph ("beforeRectangle TitleThis is a
  // rectangleA rectangleafter"), and its fill was lost, so white text on it was invisible.
  const std::string styles =
      "<style:style style:name=\"blue\" style:family=\"graphic\"><style:graphic-properties "
      "draw:fill=\"solid\" draw:fill-color=\"#729fcf\" draw:stroke=\"solid\" "
      "svg:stroke-color=\"#1c3a5e\" svg:stroke-width=\"0.05cm\"/></style:style>"
      "<style:style style:name=\"gold\" style:family=\"graphic\"><style:graphic-properties "
      "draw:fill=\"solid\" draw:fill-color=\"#ffd966\" draw:stroke=\"none\"/></style:style>"
      "<style:style style:name=\"red\" style:family=\"graphic\"><style:graphic-properties "
      "draw:stroke=\"solid\" svg:stroke-color=\"#c0392b\"/></style:style>"
      "<style:style style:name=\"C\" style:family=\"paragraph\"><style:paragraph-properties "
      "fo:text-align=\"center\"/></style:style>";
  // In an outline this size reads 170x71, from 170.08 and 70.87 points.
  const std::string size = " svg:width=\"6cm\" svg:height=\"2.5cm\"";
  struct Case {
    const char* name;
    std::string body;
    std::string outline;
  };
  // The first case shows the full path: the paragraph is cut at the shape, the shape becomes a
  // frame with its fill, line and size, and its title and description appear nowhere in the text.
  const Case cases[] = {
      {"rectangle after text",
       "<text:p>before<draw:rect draw:style-name=\"blue\"" + size +
           "><svg:title>Rectangle Title</svg:title><svg:desc>This is a rectangle</svg:desc>"
           "<text:p text:style-name=\"C\">A rectangle</text:p></draw:rect>after</text:p>",
       "[before]{fill 729fcf line 142 1c3a5e 170x71|A rectangle}[after]"},
      // A paragraph that only anchors a shape leaves no empty paragraph behind.
      {"custom shape alone",
       "<text:p><draw:custom-shape draw:style-name=\"gold\"" + size +
           "><svg:title>T</svg:title><text:p>Rounded</text:p><draw:enhanced-geometry "
           "draw:type=\"round-rectangle\"/></draw:custom-shape></text:p><text:p>next</text:p>",
       "{fill ffd966 170x71|Rounded}[next]"},
      {"ellipse and circle drawn in their box",
       "<text:p><draw:ellipse draw:style-name=\"gold\"" + size +
           "><text:p>E</text:p></draw:ellipse><draw:circle draw:style-name=\"red\"" + size +
           "/></text:p>",
       "{fill ffd966 170x71|E}{line 75 c0392b 170x71|}"},
      // A line (or any shape without text and look) leaves its paragraph whole.
      {"line in a paragraph",
       "<text:p>A line <draw:line draw:style-name=\"red\" svg:x1=\"0cm\" svg:y1=\"0cm\" "
       "svg:x2=\"6cm\" svg:y2=\"0cm\"><svg:desc>A red line</svg:desc><text:p/></draw:line>"
       "follows.<draw:rect" +
           size + "/></text:p>",
       "[A line follows.]"},
      // Shapes a box does not outline keep their text, without the fill.
      {"polygon with text",
       "<text:p>x<draw:polygon draw:style-name=\"gold\" svg:width=\"4cm\" svg:height=\"2cm\" "
       "draw:points=\"0,2000 2000,0 4000,2000\"><svg:title>Triangle</svg:title><text:p>A "
       "triangle</text:p></draw:polygon></text:p>",
       "[x]{113x57|A triangle}"},
      // A group has no look of its own: its members stand each in its own box.
      {"group",
       "<text:p><draw:g><svg:title>Group</svg:title><draw:rect draw:style-name=\"gold\"" + size +
           "><text:p>A</text:p></draw:rect><draw:rect draw:style-name=\"blue\"" + size +
           "/></draw:g></text:p>",
       "{fill ffd966 170x71|A}{fill 729fcf line 142 1c3a5e 170x71|}"},
      // Anchored to the page, outside every paragraph.
      {"shape in the body",
       "<draw:custom-shape draw:style-name=\"blue\"" + size +
           "><svg:desc>D</svg:desc><text:p>On the page</text:p></draw:custom-shape>",
       "{fill 729fcf line 142 1c3a5e 170x71|On the page}"},
      {"shape in a text box",
       "<draw:frame><draw:text-box><text:p>in <draw:rect" + size +
           "><svg:title>T</svg:title><text:p>R</text:p></draw:rect></text:p></draw:text-box>"
           "</draw:frame>",
       "{0x0|in R}"},
      // The document-title field shares the local name of a shape's title: it stays text.
      {"title field", "<text:p>Title: <text:title>Doc</text:title></text:p>", "[Title: Doc]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The styles travel as automatic styles of content.xml, so these packages need no styles.xml.
    const auto doc = render_ok(odf_package(odf_content(c.body, styles)));
    EXPECT_EQ(flow_outline(flow(doc)), c.outline);
  }
  // The shape's own paragraphs keep their style.
  const auto doc = render_ok(odf_package(odf_content(cases[0].body, styles)));
  // Index 1, because the text "before" is block 0 of the first case.
  const Frame* frame = block_at<Frame>(doc, 1);
  ASSERT_NE(frame, nullptr);
  ASSERT_EQ(frame->blocks.size(), 1u);
  EXPECT_EQ(std::get<Paragraph>(frame->blocks[0].variant()).align, Align::Center);
  EXPECT_TRUE(std::holds_alternative<PlaceInline>(frame->placement));
}

} // namespace
} // namespace vemra::render
