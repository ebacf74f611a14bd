// Raw shapes into model shapes: placeholder and level-style inheritance, paragraph and run
// mapping, outlines, pictures and the built-in table styles.
#include <gtest/gtest.h>

#include "render/package.h"
#include "render/slides/pptx/pptx_package.h"
#include "render/slides/pptx/pptx_reader.h"

namespace vemra::render {
namespace {

// Each test writes small pieces of slide XML, walks them into raw shapes and converts those, then
// checks the resulting model. Converter holds what the conversion of one slide shape needs: the
// layout and master it inherits from, and a ZIP with its relationships for pictures. A test fills
// the layout and master before it converts a slide shape, because they are read at that moment.
// The table tests skip the XML and fill the raw table by hand. These constants are the theme that
// the walks and conversions share.
const formats::ThemeColors kColors{{"dk1", {0, 0, 0}}, {"lt1", {255, 255, 255}}};
const formats::ThemeFonts kFonts{"Calibri Light", "Calibri"};
const ColorMap kMap{{"bg1", "lt1"}, {"tx1", "dk1"}};
// An lnRef idx counts from 1 in this list: idx 2 gives 2.0, idx 0 gives no outline, and idx 4 lies
// past the end.
const std::vector<float> kWidths{0.75f, 2.0f, 3.0f};

// Every call starts from a new state, so nothing carries over from one part to the next. The text
// in after follows the shapes, which is where a master's txStyles go.
PptxTreeResult walk(const std::string& root, const std::string& shapes,
                    const std::string& after = "") {
  return pptx_shape_tree(new_pptx_tree_state(kColors, kFonts, kMap),
                         testing::pptx_part(root, shapes, "", "", after));
}

// A layout, a master and a slide, and the pictures their shapes may name.
class Converter {
public:
  // The initialisers run in the order of the member declarations, and archive_ needs options_ and
  // zip_ to exist first, so keep that order. An empty picture list is replaced by one dummy item,
  // so the archive has an entry. The package then points at this object's own members, so a copied
  // or moved Converter would still point into the old one.
  explicit Converter(std::vector<testing::ZipItem> pictures = {})
      : zip_(testing::build_zip(
            pictures.empty() ? std::vector<testing::ZipItem>{testing::item("x", "x")} : pictures)),
        archive_(*open_zip(zip_, options_)) {
    package_.archive = &archive_;
    package_.options = &options_;
    // Targets are relative to the layer's folder: ../media/p.png from ppt/slides is the ZIP item
    // ppt/media/p.png. The flag marks a target outside the package. An id may be listed here while
    // its item is not in the ZIP, as in the tests that pass no pictures.
    rels_.map = {{"rIdP", {"../media/p.png", false}},
                 {"rIdBig", {"../media/big.png", false}},
                 {"rIdOut", {"http://example.com/p.png", true}}};
  }

  // Left empty unless a test assigns them, and then a shape has nothing to inherit.
  PptxTreeResult layout;
  PptxTreeResult master;

  std::optional<Shape> convert(const PptxRawShape& raw, bool from_master = false,
                               std::uint64_t slide_number = 1) {
    // A master's own shape has no layout above it, so the layout is null then; the flag is also
    // passed on, since pictures are treated differently there.
    const PptxInherit inherit{&kWidths, from_master ? nullptr : &layout, &master};
    const PptxLayer layer{"ppt/slides", nullptr, &rels_};
    return convert_pptx_shape(package_, raw, layer, inherit, slide_number, kFonts, from_master);
  }

  // The one shape of a slide holding these shapes.
  std::optional<Shape> slide_shape(const std::string& shapes, bool from_master = false) {
    const auto slide = walk("sld", shapes);
    // An ASSERT cannot be used in a function that returns a value, so the count is only expected
    // and the empty case is caught by hand before shapes[0] is read.
    EXPECT_EQ(slide.shapes.size(), 1u);
    return slide.shapes.empty() ? std::nullopt : convert(slide.shapes[0], from_master);
  }

private:
  RenderOptions options_;
  std::vector<std::uint8_t> zip_;
  formats::ZipArchive archive_;
  PptxPackage package_;
  PptxRels rels_;
};

std::string xfrm(long x, long y, long w, long h) {
  return testing::pptx_xfrm(x, y, w, h);
}

// Empty arguments leave their attribute out, so an idx-only placeholder has no type at all, which
// is not the same XML as type="".
std::string ph(const std::string& type, const std::string& idx = "") {
  std::string xml = "<p:ph";
  if (!type.empty()) {
    xml += " type=\"" + type + "\"";
  }
  if (!idx.empty()) {
    xml += " idx=\"" + idx + "\"";
  }
  return xml + "/>";
}

// The shape must have a value, and std::get throws if it holds something other than text. The
// reference points into the shape, so it must not be used after the shape is reassigned or gone.
const ShapeText& text_of(const std::optional<Shape>& shape) {
  return std::get<ShapeText>(shape->content);
}

// Each property is looked up separately along slide, layout, master. The frame can therefore come
// from one part while the anchor or a single inset comes from another.
TEST(PptxPlaceholders, FramesInsetsAndAnchors) {
  Converter c;
  c.master = walk("sldMaster", testing::pptx_sp(xfrm(1, 2, 3, 4), "", ph("title")) +
                                   "<p:sp><p:nvSpPr><p:nvPr>" + ph("body") +
                                   "</p:nvPr></p:nvSpPr><p:spPr>" + xfrm(5, 6, 7, 8) +
                                   "</p:spPr><p:txBody><a:bodyPr lIns=\"0\"/></p:txBody></p:sp>");
  c.layout = walk("sldLayout", testing::pptx_sp(xfrm(10, 20, 30, 40), "", ph("ctrTitle")) +
                                   "<p:sp><p:nvSpPr><p:nvPr>" + ph("", "7") +
                                   "</p:nvPr></p:nvSpPr><p:spPr/><p:txBody><a:bodyPr "
                                   "anchor=\"ctr\"/></p:txBody></p:sp>");
  const std::string text = testing::pptx_p("x");
  // The title takes the layout's ctrTitle frame.
  auto shape = c.slide_shape(testing::pptx_sp("", text, ph("title")));
  ASSERT_TRUE(shape);
  EXPECT_EQ(shape->x, 10);
  // An idx-only placeholder finds the layout's idx 7, which has no frame: the master's body.
  shape = c.slide_shape("<p:sp><p:nvSpPr><p:nvPr>" + ph("", "7") +
                        "</p:nvPr></p:nvSpPr><p:spPr/><p:txBody><a:bodyPr tIns=\"127000\"/>" +
                        text + "</p:txBody></p:sp>");
  ASSERT_TRUE(shape);
  EXPECT_EQ(shape->x, 5);
  // The layout's anchor="ctr" applies although its placeholder had no frame to give.
  EXPECT_EQ(shape->anchor, 1);
  // Master left 0, layout nothing, the shape top 10.
  EXPECT_EQ(shape->insets->left, 0);
  // 127000 EMU at 12700 to the point is 10. Right and bottom are set nowhere, so they get the
  // defaults 7.2 and 3.6 (91440 and 45720 EMU).
  EXPECT_EQ(shape->insets->top, 10);
  EXPECT_FLOAT_EQ(shape->insets->right, 7.2f);
  EXPECT_FLOAT_EQ(shape->insets->bottom, 3.6f);
  // No frame anywhere: the shape disappears; so does a text box without xfrm.
  EXPECT_FALSE(c.slide_shape(testing::pptx_sp("", text, ph("dt"))));
  EXPECT_FALSE(c.slide_shape(testing::pptx_sp("", text)));
  // shape is still the idx 7 placeholder. Nothing in its chain sets wrap, so wrapping stays on.
  EXPECT_TRUE(shape->wrap);
}

// The x of each layout frame, 1 to 5, tells which placeholder was found.
TEST(PptxPlaceholders, MatchingByIndexThenKind) {
  const auto layout = walk("sldLayout", testing::pptx_sp(xfrm(1, 0, 1, 1), "", ph("body", "3")) +
                                            testing::pptx_sp(xfrm(2, 0, 1, 1), "", ph("obj", "4")) +
                                            testing::pptx_sp(xfrm(3, 0, 1, 1), "", ph("subTitle")) +
                                            testing::pptx_sp(xfrm(4, 0, 1, 1), "", ph("dt")) +
                                            testing::pptx_sp(xfrm(5, 0, 1, 1), "", ph("ctrTitle")));
  struct Case {
    std::string ph;
    bool by_index;
    float x; // of the match, 0 for none
  };
  // With by_index, an equal idx wins even over a different type: title with idx 3 finds the body
  // at x 1. If no idx matches, the kind decides: idx 9 without a type falls back to the first
  // body, and title with idx 99 reaches ctrTitle. Without by_index, idx 4 is ignored and the body
  // at x 1 is found again. A shape that is no placeholder matches nothing.
  const Case cases[] = {
      {ph("", "4"), true, 2},       {ph("", "9"), true, 1},  {ph("", "4"), false, 1},
      {ph("dt"), true, 4},          {ph("sldNum"), true, 0}, {ph("title", "3"), true, 1},
      {ph("title", "99"), true, 5}, {"", true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ph);
    const auto slide = walk("sld", testing::pptx_sp("", "", c.ph));
    const PptxRawShape* found = find_placeholder(layout, slide.shapes[0], c.by_index);
    // The frames start at x 1, so 0 cannot be mistaken for a match.
    EXPECT_EQ(found == nullptr ? 0.0f : found->extras->frame->x, c.x);
  }
  // Kinds fold related types together, so a slide's title can match a layout's ctrTitle; types
  // without such a partner keep their name.
  EXPECT_EQ(placeholder_kind(""), "body");
  EXPECT_EQ(placeholder_kind("subTitle"), "body");
  EXPECT_EQ(placeholder_kind("ctrTitle"), "title");
  EXPECT_EQ(placeholder_kind("pic"), "pic");
}

TEST(PptxPlaceholders, LevelProperties) {
  Converter c;
  // The frames matter here too: the slide's placeholders bring none, and without these they would
  // convert to nothing. The three styles have different sizes, so a size shows which style was
  // used.
  c.master = walk("sldMaster",
                  testing::pptx_sp(xfrm(0, 0, 100, 100), "", ph("body")) +
                      testing::pptx_sp(xfrm(0, 0, 100, 100), "", ph("title")),
                  "<p:txStyles><p:titleStyle><a:lvl1pPr algn=\"ctr\"><a:defRPr sz=\"4400\"/>"
                  "</a:lvl1pPr></p:titleStyle><p:bodyStyle><a:lvl1pPr><a:buChar char=\"o\"/>"
                  "<a:defRPr sz=\"3200\" b=\"1\"/></a:lvl1pPr></p:bodyStyle><p:otherStyle>"
                  "<a:lvl1pPr><a:defRPr sz=\"1000\"/></a:lvl1pPr></p:otherStyle></p:txStyles>");
  c.layout = walk("sldLayout", "<p:sp><p:nvSpPr><p:nvPr>" + ph("body") +
                                   "</p:nvPr></p:nvSpPr><p:spPr/><p:txBody><a:lstStyle><a:lvl1pPr>"
                                   "<a:buNone/><a:defRPr sz=\"2800\"/></a:lvl1pPr></a:lstStyle>"
                                   "</p:txBody></p:sp>");
  auto body = c.slide_shape(testing::pptx_sp("", testing::pptx_p("x"), ph("body")));
  ASSERT_TRUE(body);
  const Paragraph& p = text_of(body)[0];
  // sz is in hundredths of a point. The layout's 2800 beats the master's 3200, but it says nothing
  // about bold, so the master's b="1" still holds.
  EXPECT_EQ(p.runs[0].size, 28);
  EXPECT_TRUE(p.runs[0].bold);
  EXPECT_FALSE(p.bullet); // the layout's buNone removes the master's bullet
  auto title = c.slide_shape(testing::pptx_sp("", testing::pptx_p("x"), ph("title")));
  // The layout has no title, so the master's titleStyle gives size and alignment directly.
  EXPECT_EQ(text_of(title)[0].runs[0].size, 44);
  EXPECT_EQ(text_of(title)[0].align, Align::Center);
  auto box = c.slide_shape(testing::pptx_text_box(0, 0, 10, 10, testing::pptx_p("x")));
  // A text box is no placeholder and takes otherStyle, 1000 or 10 pt.
  EXPECT_EQ(text_of(box)[0].runs[0].size, 10);
}

TEST(PptxParagraphs, Mapping) {
  Converter c;
  const auto shape = [&](const std::string& body, const std::string& body_pr = "") {
    return c.slide_shape("<p:sp><p:spPr>" + xfrm(0, 0, 10, 10) + "</p:spPr><p:txBody><a:bodyPr>" +
                         body_pr + "</a:bodyPr>" + body + "</p:txBody></p:sp>");
  };
  auto s = shape(testing::pptx_p("a") +
                     "<a:p><a:pPr><a:spcBef><a:spcPts val=\"600\"/></a:spcBef><a:buFont "
                     "typeface=\"ARIAL\"/><a:buChar char=\"-\"/></a:pPr><a:r><a:t>b</a:t></a:r>"
                     "</a:p><a:p><a:pPr><a:spcBef><a:spcPct val=\"50000\"/></a:spcBef><a:buFont "
                     "typeface=\"Arial Narrow\"/><a:buChar char=\"-\"/></a:pPr><a:r><a:rPr "
                     "sz=\"2000\"/><a:t>c</a:t></a:r></a:p><a:p><a:pPr><a:buChar char=\"-\"/>"
                     "</a:pPr><a:r><a:t> </a:t></a:r><a:endParaRPr sz=\"2400\"/></a:p>",
                 "<a:normAutofit fontScale=\"50000\"/>");
  ASSERT_TRUE(s);
  const ShapeText& text = text_of(s);
  ASSERT_EQ(text.size(), 4u);
  // Without a size of its own the run is 18 pt, halved by the 50 % fontScale.
  EXPECT_EQ(text[0].runs[0].size, 9);
  EXPECT_EQ(text[0].runs[0].font, "Calibri");
  EXPECT_FALSE(text[0].space_before);
  // Spacing given in points is not scaled: 600 hundredths stay 6, not 3.
  EXPECT_EQ(text[1].space_before, 6);
  // The font name is compared without regard to case but as a whole, so ARIAL counts and Arial
  // Narrow does not.
  EXPECT_TRUE(text[1].bullet_arial);
  EXPECT_EQ(text[1].bullet, U'-');
  // 50 % of the paragraph's 18 pt, scaled by one half (the run's own size does not count).
  EXPECT_FLOAT_EQ(*text[2].space_before, 4.5f);
  EXPECT_FALSE(text[2].bullet_arial);
  // The size for the paragraph mark comes from endParaRPr, 24 pt, and is halved like run sizes.
  // The paragraph's text is blank, so its bullet is dropped.
  EXPECT_EQ(text[3].mark_size, 12);
  EXPECT_FALSE(text[3].bullet);

  // This assignment ends the life of what text refers to; below, the new shape is read through
  // text_of again.
  s = shape("<a:p><a:pPr><a:spcBef><a:spcPct val=\"50000\"/></a:spcBef></a:pPr><a:r><a:t>a</a:t>"
            "</a:r></a:p><a:p><a:pPr><a:spcBef><a:spcPct val=\"50000\"/></a:spcBef><a:lnSpc>"
            "<a:spcPct val=\"100000\"/></a:lnSpc><a:defRPr/></a:pPr><a:r><a:t>a</a:t></a:r></a:p>",
            "<a:normAutofit fontScale=\"90000\"/>");
  // 18 pt times 0.9; the empty defRPr changes nothing.
  EXPECT_FLOAT_EQ(*text_of(s)[1].runs[0].size, 16.2f);
  // 100 % line spacing is stored as 1.2, and the fontScale of 90 % does not reduce it.
  EXPECT_FLOAT_EQ(*text_of(s)[1].line_height, 1.2f);

  // The slide-number marker becomes the slide's number.
  const auto slide = walk("sld", testing::pptx_text_box(0, 0, 10, 10,
                                                        "<a:p><a:fld type=\"slidenum\"><a:t>1"
                                                        "</a:t></a:fld></a:p>"));
  // The field's stored text "1" is replaced by the number passed in, whatever its length, so the
  // same raw shape can be converted for different slides.
  EXPECT_EQ(text_of(c.convert(slide.shapes[0], false, 12))[0].runs[0].text, "12");
  EXPECT_EQ(text_of(c.convert(slide.shapes[0], false, 1000))[0].runs[0].text, "1000");

  const ShapeContent placeholder = text_only_content(kPptxPictureText);
  const render::Run& run = std::get<ShapeText>(placeholder)[0].runs[0];
  EXPECT_EQ(run.text, "[picture]");
  EXPECT_TRUE(run.italic);
  // No size is set on the note's run, so none is forced on it here.
  EXPECT_FALSE(run.size);
}

TEST(PptxShapes, OutlinesFillsAndContent) {
  // The second picture is 8388609 bytes, one more than 8 MiB, and is turned down for its size.
  Converter c({testing::item("ppt/media/p.png", "\x89PNG...."),
               testing::item("ppt/media/big.png", std::string(8388609, 'b'))});
  const std::string box = xfrm(0, 0, 10, 10);
  const std::string line = "<a:ln><a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill></a:ln>";
  // Returns -1 both for a shape that vanished and for one without an outline; no real width is
  // negative.
  const auto outline = [&](const std::string& sp_pr, const std::string& style = "") {
    const auto shape =
        c.slide_shape("<p:sp><p:spPr>" + box + sp_pr + "</p:spPr>" + style + "</p:sp>");
    return shape && shape->outline ? shape->outline->width : -1.0f;
  };
  const auto ln_ref = [](const std::string& idx) {
    return "<p:style><a:lnRef idx=\"" + idx + "\"><a:srgbClr val=\"00FF00\"/></a:lnRef></p:style>";
  };
  EXPECT_EQ(outline("", ln_ref("2")), 2);
  EXPECT_EQ(outline("", ln_ref("0")), -1); // index 0: the colour goes nowhere
  // An a:ln without w gets 0.75, and a reference past the end of kWidths does not change that.
  EXPECT_EQ(outline(line), 0.75f);
  EXPECT_EQ(outline(line, ln_ref("4")), 0.75f);
  // Outlines are never drawn thinner than half a point.
  EXPECT_EQ(outline("<a:ln w=\"3175\"><a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill>"
                    "</a:ln>"),
            0.5f);
  // noFill wins even when a solidFill follows it, so no outline is left.
  EXPECT_EQ(outline("<a:ln w=\"3175\"><a:noFill/><a:solidFill><a:srgbClr val=\"FF0000\"/>"
                    "</a:solidFill></a:ln>"),
            -1);

  // Nothing to draw: nothing. Blank text with a fill: an empty frame.
  EXPECT_FALSE(c.slide_shape("<p:sp><p:spPr>" + box + "</p:spPr></p:sp>"));
  auto blank = c.slide_shape("<p:sp><p:spPr>" + box + testing::pptx_fill("00FF00") +
                             "</p:spPr><p:txBody>" + testing::pptx_p("  ") + "</p:txBody></p:sp>");
  ASSERT_TRUE(blank);
  EXPECT_TRUE(std::holds_alternative<ShapeEmpty>(blank->content));

  // Pictures: shown with the shape's alt text and size; too large on a slide, a text; on a
  // master, left out; external or missing, an empty frame or nothing.
  auto pic = c.slide_shape(testing::pptx_pic("rIdP", 0, 0, 20, 10));
  ASSERT_TRUE(pic);
  const Image& image = std::get<Image>(pic->content);
  EXPECT_EQ(image.alt, "a picture");
  EXPECT_EQ(image.width, 20);
  EXPECT_EQ(image.mime, "image/png");
  auto big = c.slide_shape(testing::pptx_pic("rIdBig", 0, 0, 20, 10));
  ASSERT_TRUE(big);
  EXPECT_EQ(text_of(big)[0].runs[0].text, kPptxPictureTooLarge);
  EXPECT_TRUE(text_of(big)[0].runs[0].italic);
  // The same picture that becomes a note on a slide yields no shape when converted as a master's.
  EXPECT_FALSE(c.slide_shape(testing::pptx_pic("rIdBig", 0, 0, 20, 10), true));
  EXPECT_FALSE(c.slide_shape(testing::pptx_pic("rIdOut", 0, 0, 20, 10)));
  // The picture cannot be loaded, but the outline is still something to draw, so the frame
  // survives.
  auto framed = c.slide_shape("<p:pic><p:blipFill><a:blip r:embed=\"rIdOut\"/></p:blipFill>"
                              "<p:spPr>" +
                              box + line + "</p:spPr></p:pic>");
  ASSERT_TRUE(framed);
  EXPECT_TRUE(std::holds_alternative<ShapeEmpty>(framed->content));
}

// The accent table of the theme's accent 4472C4, light FFFFFF, dark 000000.
SlideTable accent_table(const std::string& props, std::size_t rows, std::size_t cells = 3,
                        Rgb accent = {0x44, 0x72, 0xC4}) {
  PptxRawTable table;
  table.style = {PptxTableStyle::Kind::Accent, accent, {0, 0, 0}, {255, 255, 255}};
  // Flags are found as substrings of props, so a test can name several in one string, in any
  // order.
  table.first_row = props.find("first_row") != std::string::npos;
  table.last_row = props.find("last_row") != std::string::npos;
  table.first_col = props.find("first_col") != std::string::npos;
  table.last_col = props.find("last_col") != std::string::npos;
  table.band_row = props.find("band_row") != std::string::npos;
  table.band_col = props.find("band_col") != std::string::npos;
  table.grid.assign(3, 50);
  for (std::size_t r = 0; r < rows; ++r) {
    PptxRawRow row;
    // Only the last row takes the cells count; a smaller number makes it shorter than the
    // three-column grid.
    row.cells.resize(r == rows - 1 ? cells : 3);
    for (PptxRawCell& cell : row.cells) {
      PptxRawParagraph p;
      render::Run run;
      run.text = "v";
      p.runs.push_back(run);
      // run_props gets one entry for each run, keeping both lists the same length.
      p.run_props.emplace_back();
      cell.paragraphs.push_back(p);
    }
    table.rows.push_back(std::move(row));
  }
  const PptxInherit inherit{&kWidths, nullptr, nullptr};
  return convert_pptx_table(table, inherit, 1, kFonts);
}

// Three channels of two digits and the terminator take 7 of the 8 characters. The word none cannot
// equal a colour.
std::string fill_hex(const SlideTableCell& cell) {
  if (!cell.fill) {
    return "none";
  }
  char text[8];
  std::snprintf(text, sizeof text, "%02X%02X%02X", cell.fill->r, cell.fill->g, cell.fill->b);
  return text;
}

// In borders, index 3 is the bottom edge and index 1 the top one. The header has the full accent
// fill, bold light text and a 3 pt rule beneath.
TEST(PptxTables, AccentStyles) {
  auto t = accent_table("first_row band_row", 4);
  EXPECT_EQ(fill_hex(t.rows[0].cells[0]), "4472C4");
  EXPECT_TRUE(t.rows[0].cells[0].paragraphs[0].runs[0].bold);
  EXPECT_EQ(t.rows[0].cells[0].paragraphs[0].runs[0].color, (Rgb{255, 255, 255}));
  EXPECT_EQ(t.rows[0].cells[0].borders[3]->width, 3);
  EXPECT_EQ(t.rows[0].cells[0].borders[1]->width, 1);
  // Banding starts after the header, so row 1 has the stronger tint, row 2 the weaker and row 3
  // the stronger again.
  EXPECT_EQ(fill_hex(t.rows[1].cells[0]), "CFD5EA");
  EXPECT_EQ(fill_hex(t.rows[2].cells[0]), "E9EBF5");
  EXPECT_EQ(fill_hex(t.rows[3].cells[0]), "CFD5EA");
  EXPECT_FALSE(t.rows[1].cells[0].paragraphs[0].runs[0].bold);
  EXPECT_EQ(t.rows[1].cells[0].paragraphs[0].runs[0].color, (Rgb{0, 0, 0}));

  t = accent_table("first_row", 3);
  // Without banding, every body row gets the weaker tint.
  EXPECT_EQ(fill_hex(t.rows[1].cells[0]), "E9EBF5");
  EXPECT_EQ(fill_hex(t.rows[2].cells[0]), "E9EBF5");

  t = accent_table("band_row", 2, 3, Rgb{255, 0, 0});
  // The tints are 40 % and 20 % of the accent mixed with white in linear light. Red's zero
  // channels become 0.6 and 0.8, which encode to 203 (CB) and 231 (E7); mixing the sRGB bytes
  // directly would give 153 and 204.
  EXPECT_EQ(fill_hex(t.rows[0].cells[0]), "FFCBCB");
  EXPECT_EQ(fill_hex(t.rows[1].cells[0]), "FFE7E7");

  t = accent_table("last_row", 2);
  EXPECT_EQ(fill_hex(t.rows[1].cells[0]), "4472C4");
  // The last row's thick rule is on its top edge. When one row is both first and last, as next, it
  // gets both rules.
  EXPECT_EQ(t.rows[1].cells[0].borders[1]->width, 3);
  t = accent_table("first_row last_row", 1);
  EXPECT_EQ(t.rows[0].cells[0].borders[1]->width, 3);
  EXPECT_EQ(t.rows[0].cells[0].borders[3]->width, 3);

  // Column emphasis wins over banding, and the last column is told by the grid, not by the last
  // cell of a short row.
  t = accent_table("first_col last_col band_row", 2, 2);
  EXPECT_EQ(fill_hex(t.rows[0].cells[0]), "4472C4");
  EXPECT_EQ(fill_hex(t.rows[0].cells[2]), "4472C4");
  EXPECT_EQ(fill_hex(t.rows[1].cells[0]), "4472C4");
  EXPECT_NE(fill_hex(t.rows[1].cells[1]), "4472C4"); // index 1 of 3 columns is not the last

  t = accent_table("band_col", 1);
  // Column bands alternate from the first column, stronger tint first.
  EXPECT_EQ(fill_hex(t.rows[0].cells[0]), "CFD5EA");
  EXPECT_EQ(fill_hex(t.rows[0].cells[1]), "E9EBF5");
  EXPECT_EQ(fill_hex(t.rows[0].cells[2]), "CFD5EA");
}

TEST(PptxTables, PlainNoneAndCellOverrides) {
  PptxRawTable table;
  table.grid = {10, 20};
  table.rows.resize(1);
  table.rows[0].height = 5;
  table.rows[0].cells.resize(2);
  // A reference into the vector that is used again before the last conversion, so the cells must
  // not be resized after this.
  PptxRawCell& own = table.rows[0].cells[1];
  // Both are set on purpose: an explicit colour beats no_fill.
  own.no_fill = true;
  own.fill = Rgb{1, 2, 3};
  // None removes the style's border, while a Line replaces it. Edges 1 and 2 stay untouched and
  // are left to the style.
  own.borders[3].state = PptxCellBorder::State::None;
  own.borders[0] = {PptxCellBorder::State::Line, 2, {9, 9, 9}};
  own.grid_span = 2;
  own.v_merge = true;
  own.anchor = 2;
  // Zero is a set value and must not fall back to the 7.2 that the first cell gets.
  own.margin_left = 0;
  const PptxInherit inherit{&kWidths, nullptr, nullptr};

  // The plain style draws 1 pt lines in its colour and fills nothing.
  table.style = {PptxTableStyle::Kind::Plain, {0x10, 0x20, 0x30}, {}, {}};
  SlideTable t = convert_pptx_table(table, inherit, 1, kFonts);
  EXPECT_EQ(t.col_widths, (std::vector<float>{10, 20}));
  EXPECT_EQ(t.rows[0].height, 5);
  const SlideTableCell& plain = t.rows[0].cells[0];
  EXPECT_EQ(plain.borders[2]->color, (Rgb{0x10, 0x20, 0x30}));
  EXPECT_EQ(plain.borders[2]->width, 1);
  EXPECT_FALSE(plain.fill);
  EXPECT_FLOAT_EQ(plain.padding_left, 7.2f);
  EXPECT_EQ(plain.anchor, 0);
  const SlideTableCell& cell = t.rows[0].cells[1];
  EXPECT_EQ(cell.fill, (Rgb{1, 2, 3}));
  EXPECT_FALSE(cell.borders[3]);
  EXPECT_EQ(cell.borders[0]->width, 2);
  EXPECT_EQ(cell.colspan, 2u);
  EXPECT_TRUE(cell.covered);
  EXPECT_EQ(cell.anchor, 2);
  EXPECT_EQ(cell.padding_left, 0);

  // A default style adds neither fill nor borders.
  table.style = {};
  t = convert_pptx_table(table, inherit, 1, kFonts);
  EXPECT_FALSE(t.rows[0].cells[0].fill);
  EXPECT_FALSE(t.rows[0].cells[0].borders[0]);

  // Only no_fill in an accent table: no fill, the style's borders stay; lnB none removes the
  // header's rule.
  table.style = {PptxTableStyle::Kind::Accent, {0x44, 0x72, 0xC4}, {0, 0, 0}, {255, 255, 255}};
  table.first_row = true;
  // With the colour gone, no_fill stands alone and must hold back the header's accent fill.
  own.fill.reset();
  t = convert_pptx_table(table, inherit, 1, kFonts);
  EXPECT_FALSE(t.rows[0].cells[1].fill);
  EXPECT_TRUE(t.rows[0].cells[1].borders[1]);
  EXPECT_FALSE(t.rows[0].cells[1].borders[3]);
  // The neighbour has no override and keeps the header's 3 pt rule, so the removal applies to one
  // cell.
  EXPECT_EQ(t.rows[0].cells[0].borders[3]->width, 3);
}

} // namespace
} // namespace vemra::render
