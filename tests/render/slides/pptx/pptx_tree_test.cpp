// The shape-tree walker over small parts: shapes, groups, geometry, text, colours and tables as
// the part writes them, before any inheritance.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "render/ooxml_values.h"
#include "render/slides/pptx/pptx_reader.h"

namespace vemra::render {
namespace {

// Theme shared by the tests below. It holds a handful of slots and leaves out lt2 and accent2 on
// purpose of lookups that must fail: a table style built on accent2 has to come out as None.
// Adding a slot here changes what those lookups return, so a test that needs another theme builds
// its own.
const formats::ThemeColors kColors{{"dk1", {0, 0, 0}},
                                   {"lt1", {255, 255, 255}},
                                   {"accent1", {0x44, 0x72, 0xC4}},
                                   {"hlink", {0x05, 0x63, 0xC1}},
                                   {"dk2", {0x44, 0x54, 0x6A}}};
// The first name is the heading font and the second the body font: a typeface of "+mj-ea" resolves
// to "Calibri Light" and "+mn-lt" to "Calibri".
const formats::ThemeFonts kFonts{"Calibri Light", "Calibri"};
// Colours are looked up in two steps, from the name in the part through this map to a theme slot,
// so tx1 becomes dk1 and then black. bg2 points at lt2, which kColors does not hold; the
// background test that needs bg2 passes a map of its own.
const ColorMap kMap{{"bg1", "lt1"}, {"tx1", "dk1"}, {"bg2", "lt2"}, {"tx2", "dk2"}};

// Prefix declarations for a well-formed root element. The walker matches without them too, as
// several tests below leave them out and still get their shapes, colours and r:embed ids.
const std::string kNs = "xmlns:a=\"a\" xmlns:p=\"p\" xmlns:r=\"r\"";

// A new state is built for each call, so nothing the walker remembers while reading, such as the
// symbol-font decision for bullets, can pass from one walk to the next. Tests that set limits
// build the state themselves, because this helper gives no access to it.
PptxTreeResult walk(const std::string& xml, const ColorMap& map = kMap) {
  return pptx_shape_tree(new_pptx_tree_state(kColors, kFonts, map), xml);
}

// A slide whose tree holds the shapes.
PptxTreeResult walk_shapes(const std::string& shapes) {
  return walk("<p:sld " + kNs + "><p:cSld><p:spTree>" + shapes + "</p:spTree></p:cSld></p:sld>");
}

// Lengths are in EMU, 12700 to the point, so this frame sits at (1, 2) points and measures 10 by
// 20 points. Expected values elsewhere are derived from these numbers.
const std::string kXfrm = "<a:xfrm><a:off x=\"12700\" y=\"25400\"/><a:ext cx=\"127000\" "
                          "cy=\"254000\"/></a:xfrm>";

// One shape with spPr content and text body content.
PptxRawShape one_shape(const std::string& sp_pr, const std::string& body = "") {
  // The shape properties come before the text body, as in a real part. With an empty body the
  // txBody element is still there, so the walker passes through it in geometry and fill tests as
  // well.
  const auto result =
      walk_shapes("<p:sp><p:spPr>" + sp_pr + "</p:spPr><p:txBody>" + body + "</p:txBody></p:sp>");
  // A fatal ASSERT cannot be used in a function that returns a value, so the count is checked
  // without stopping, and the next line returns a default shape instead of indexing an empty
  // vector.
  EXPECT_EQ(result.shapes.size(), 1u);
  return result.shapes.empty() ? PptxRawShape{} : result.shapes[0];
}

// Joins the runs in order with no separator, so a paragraph split over several runs compares as
// one string. A paragraph without runs gives an empty string.
std::string text_of(const PptxRawParagraph& p) {
  std::string text;
  for (const Run& run : p.runs) {
    text += run.text;
  }
  return text;
}

// Input that is empty or not XML gives an empty result, not an error, so a damaged part costs its
// own shapes and nothing more.
TEST(PptxTree, PartsAndShapeElements) {
  EXPECT_TRUE(walk("").shapes.empty());
  EXPECT_TRUE(walk("not xml at all").shapes.empty());
  EXPECT_FALSE(walk("").hide_master_shapes);
  EXPECT_TRUE(walk("<p:sld showMasterSp=\"0\"/>").hide_master_shapes);
  // The word "false" leaves the master's shapes visible, while "0" above hides them. This differs
  // from the flip attributes, where "true" is accepted beside "1".
  EXPECT_FALSE(walk("<p:sld showMasterSp=\"false\"/>").hide_master_shapes);

  // A truncated file keeps the shapes closed before the cut.
  const auto cut = walk_shapes("<p:sp><p:spPr>" + kXfrm + "</p:spPr></p:sp><sp><p:spPr>");
  // The second shape never gets its own end tag, although the closing tags of the tree follow it,
  // so it is not delivered. The first was complete before the cut and stays.
  EXPECT_EQ(cut.shapes.size(), 1u);
  // Prefixed and unprefixed alike; a picture inside a frame replaces it.
  const auto mixed = walk_shapes("<sp/><x:sp/><p:graphicFrame><p:pic><p:nvPicPr><p:cNvPr "
                                 "descr=\"inner\"/></p:nvPicPr></p:pic></p:graphicFrame>");
  // Two plain shapes and one for the frame with its picture. A count of four would mean that the
  // frame was delivered beside the picture it holds.
  ASSERT_EQ(mixed.shapes.size(), 3u);
  EXPECT_EQ(mixed.shapes[2].extras->alt, "inner");
  // Both branches of a markup-compatibility block are walked: the shape comes twice.
  const auto both = walk_shapes("<mc:AlternateContent><mc:Choice><p:sp/></mc:Choice>"
                                "<mc:Fallback><p:sp/></mc:Fallback></mc:AlternateContent>");
  EXPECT_EQ(both.shapes.size(), 2u);
}

// A background can be written as a fill, a picture or a theme reference. Colour and picture id are
// separate results, so a caller can tell which of them the part gave.
TEST(PptxTree, Backgrounds) {
  const auto gradient =
      walk("<p:sld " + kNs +
           "><p:cSld><p:bg><p:bgPr><a:gradFill><a:gsLst><a:gs pos=\"0\"><a:srgbClr val=\"FF0000\"/>"
           "</a:gs><a:gs pos=\"100000\"><a:srgbClr val=\"00FF00\"/></a:gs></a:gsLst></a:gradFill>"
           "</p:bgPr></p:bg></p:cSld></p:sld>");
  // A gradient is reduced to one flat colour, and with two stops it is the later one, green, that
  // stands.
  EXPECT_EQ(gradient.background, (Rgb{0, 255, 0}));
  const auto picture = walk("<p:sld><p:cSld><p:bg><p:bgPr><a:blipFill><a:blip r:embed=\"rId4\"/>"
                            "</a:blipFill></p:bgPr></p:bg></p:cSld></p:sld>");
  EXPECT_EQ(picture.background_embed, "rId4");
  // A picture leaves the colour unset, not black, so it is not mistaken for a written background
  // colour.
  EXPECT_FALSE(picture.background);
  // The colour inside the reference goes through the map given to the walk: bg2 leads to accent1
  // here, where kMap would lead to lt2, which the theme lacks. A result of accent1 shows that the
  // map passed in was used.
  const auto reference = walk("<p:sld><p:cSld><p:bg><p:bgRef idx=\"1001\"><a:schemeClr "
                              "val=\"bg2\"/></p:bgRef></p:bg></p:cSld></p:sld>",
                              ColorMap{{"bg2", "accent1"}});
  EXPECT_EQ(reference.background, (Rgb{0x44, 0x72, 0xC4}));
}

// Each group maps its child box onto its own box, and nested groups compose, so a shape's frame
// must be carried outwards through all open groups. A group's mapping must also end with the
// group, or later siblings would be moved by it.
TEST(PptxTree, FramesThroughGroups) {
  // Outer group: child box (0, 0, 100, 100) onto (1000, 1000, 200, 200); inner identity.
  const auto nested = walk_shapes(
      "<p:grpSp><p:grpSpPr><a:xfrm><a:off x=\"1000\" y=\"1000\"/><a:ext cx=\"200\" cy=\"200\"/>"
      "<a:chOff x=\"0\" y=\"0\"/><a:chExt cx=\"100\" cy=\"100\"/></a:xfrm></p:grpSpPr>"
      "<p:grpSp><p:grpSpPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"10\" cy=\"10\"/>"
      "<a:chOff x=\"0\" y=\"0\"/><a:chExt cx=\"10\" cy=\"10\"/></a:xfrm></p:grpSpPr>"
      "<p:sp><p:spPr><a:xfrm><a:off x=\"30\" y=\"40\"/><a:ext cx=\"50\" cy=\"60\"/></a:xfrm>"
      "</p:spPr></p:sp></p:grpSp></p:grpSp>"
      // No group any more; a group with a zero child extent keeps scale 1.
      "<p:sp><p:spPr><a:xfrm><a:off x=\"12700\" y=\"0\"/></a:xfrm></p:spPr></p:sp>"
      "<p:grpSp><p:grpSpPr><a:xfrm><a:off x=\"12700\" y=\"0\"/><a:ext cx=\"5\" cy=\"5\"/>"
      "<a:chOff x=\"0\" y=\"0\"/><a:chExt cx=\"0\" cy=\"0\"/></a:xfrm></p:grpSpPr>"
      "<p:sp><p:spPr>" +
      kXfrm + "</p:spPr></p:sp></p:grpSp>");
  ASSERT_EQ(nested.shapes.size(), 3u);
  ASSERT_TRUE(nested.shapes[0].extras->frame);
  // The inner group changes nothing, since 10 over 10 is a scale of 1. The outer scale is 200 /
  // 100 = 2 and its offset 1000, so x = 1000 + 2 * 30 = 1060 EMU, divided by 12700 for points.
  // Sizes take the scale without the offset, which gives 100 EMU for the width below.
  EXPECT_FLOAT_EQ(nested.shapes[0].extras->frame->x, (1000 + 2 * 30) / 12700.0f);
  EXPECT_FLOAT_EQ(nested.shapes[0].extras->frame->width, 2 * 50 / 12700.0f);
  EXPECT_FALSE(nested.shapes[1].extras->frame); // off without ext
  ASSERT_TRUE(nested.shapes[2].extras->frame);
  // The zero child extent would make the scale a division by zero, so it counts as 1 and the
  // offsets simply add: 12700 + 12700 = 25400 EMU, which is 2 points. The width stays at its own
  // 10 points.
  EXPECT_FLOAT_EQ(nested.shapes[2].extras->frame->x, 2);
  EXPECT_FLOAT_EQ(nested.shapes[2].extras->frame->width, 10);

  // Fault: a frame too large for single precision was kept as infinities.
  const std::string huge = "<p:grpSp><p:grpSpPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext "
                           "cx=\"9000000000000000000\" cy=\"1\"/><a:chOff x=\"0\" y=\"0\"/>"
                           "<a:chExt cx=\"1\" cy=\"1\"/></a:xfrm></p:grpSpPr>";
  // Each group scales x by 9e18, so the shape's own 9e18 grows to about 7e56. A double still holds
  // that, but a float ends near 3.4e38, so the limit must be tested on the value after the groups
  // are applied, not on the attributes as read.
  const auto overflow = walk_shapes(huge + huge +
                                    "<p:sp><p:spPr><a:xfrm><a:off x=\"9000000000000000000\" "
                                    "y=\"0\"/><a:ext cx=\"1\" cy=\"1\"/></a:xfrm></p:spPr></p:sp>"
                                    "</p:grpSp></p:grpSp>");
  ASSERT_EQ(overflow.shapes.size(), 1u);
  // The shape itself is kept and loses just its frame, the same outcome as for an offset without
  // an extent.
  EXPECT_FALSE(overflow.shapes[0].extras->frame);
}

// Covers attributes and presets that are missing, malformed or unknown. They fall back to a
// default and the shape is kept.
TEST(PptxTree, RotationFlipsAndPresets) {
  struct Case {
    std::string xfrm;
    float rotation;
    bool flip_h;
    bool flip_v;
  };
  // Rotation is written in 60000ths of a degree, so 5400000 is 90 degrees. "nan" is no number, and
  // "1e39" is finite as a double but not as a float, so both leave the rotation at 0. A flip is
  // set by "1" or "true"; "yes" does not count.
  const Case cases[] = {{"<a:xfrm rot=\"5400000\" flipH=\"1\" flipV=\"true\"/>", 90, true, true},
                        {"<a:xfrm/>", 0, false, false},
                        {"<a:xfrm rot=\"nan\"/>", 0, false, false},
                        {"<a:xfrm rot=\"1e39\" flipH=\"yes\"/>", 0, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xfrm);
    const auto shape = one_shape(c.xfrm);
    EXPECT_EQ(shape.rotation, c.rotation);
    EXPECT_EQ(shape.flip_h, c.flip_h);
    EXPECT_EQ(shape.flip_v, c.flip_v);
  }
  struct Geometry {
    std::string prst;
    ShapeGeometry geometry;
  };
  // A preset without a drawing of its own, such as triangle, and one with no name become a
  // rectangle, and a straight connector becomes a line. The corner factor of a rounded rectangle
  // is adj / 100000: 25000 gives 0.25, while 80000 would give 0.8 and is held at 0.5. Without a
  // readable adj the factor is one sixth.
  const Geometry presets[] = {
      {"<a:prstGeom prst=\"rect\"/>", ShapeRect{}},
      {"<a:prstGeom prst=\"triangle\"/>", ShapeRect{}},
      {"<a:prstGeom/>", ShapeRect{}},
      {"<a:prstGeom prst=\"line\"/>", ShapeLine{}},
      {"<a:prstGeom prst=\"straightConnector1\"/>", ShapeLine{}},
      {"<a:prstGeom prst=\"ellipse\"/>", ShapeEllipse{}},
      {"<a:prstGeom prst=\"roundRect\"/>", ShapeRoundRect{0.16666667f}},
      {"<a:prstGeom prst=\"roundRect\"><a:avLst><a:gd name=\"adj\" fmla=\"val 25000\"/>"
       "</a:avLst></a:prstGeom>",
       ShapeRoundRect{0.25f}},
      {"<a:prstGeom prst=\"roundRect\"><a:avLst><a:gd name=\"adj\" fmla=\"val 80000\"/>"
       "</a:avLst></a:prstGeom>",
       ShapeRoundRect{0.5f}},
      {"<a:prstGeom prst=\"roundRect\"><a:avLst><a:gd name=\"adj\" fmla=\"val nan\"/>"
       "</a:avLst></a:prstGeom>",
       ShapeRoundRect{0.16666667f}},
  };
  for (const Geometry& g : presets) {
    SCOPED_TRACE(g.prst);
    const auto shape = one_shape(g.prst);
    // The kind is compared first and stops the test on a mismatch, because std::get below throws
    // if the variant holds another alternative. Among these shapes the rounded rectangle is the
    // one with a value to compare.
    ASSERT_EQ(shape.extras->geometry.index(), g.geometry.index());
    if (const auto* round = std::get_if<ShapeRoundRect>(&g.geometry)) {
      EXPECT_FLOAT_EQ(std::get<ShapeRoundRect>(shape.extras->geometry).factor, round->factor);
    }
  }
}

TEST(PptxTree, CustomGeometry) {
  // Flattens the result into one string, path data, then "|", then the view box, so a case can
  // state everything in one literal. std::to_string writes six decimals, which is why the boxes
  // read as 200.000000. "none" means that the geometry did not become a path at all.
  const auto path = [](const std::string& paths) {
    const auto shape = one_shape("<a:custGeom><a:pathLst>" + paths + "</a:pathLst></a:custGeom>");
    const auto* p = std::get_if<ShapePath>(&shape.extras->geometry);
    return p == nullptr
               ? std::string("none")
               : p->d + "|" + std::to_string(p->view_width) + "x" + std::to_string(p->view_height);
  };
  // The arguments of each command are followed by a space, and so is Z, which explains the blank
  // before "|" in the expected strings.
  const std::string triangle =
      "<a:path w=\"200\" h=\"100\"><a:moveTo><a:pt x=\"0\" y=\"0\"/></a:moveTo><a:lnTo><a:pt "
      "x=\"200\" y=\"0\"/></a:lnTo><a:lnTo><a:pt x=\"200\" y=\"100\"/></a:lnTo><a:close/>"
      "</a:path>";
  struct Case {
    std::string paths;
    std::string expected;
  };
  // Several paths share one view box, that of the first, and later ones are scaled into it. The
  // second case has a box of 400 by 200 against 200 by 100, a factor of 0.5 on each axis, so (1,
  // 401) becomes (0.5, 200.5). A path without a size gives no box and no geometry. A dropped
  // command leaves its neighbours intact: the curve with three points stays, while the quadratic
  // with three points, the line to a guide and the arc go.
  const Case cases[] = {
      {triangle, "M0 0 L200 0 L200 100 Z |200.000000x100.000000"},
      {triangle + "<a:path w=\"400\" h=\"200\"><a:moveTo><a:pt x=\"1\" y=\"401\"/></a:moveTo>"
                  "</a:path>",
       "M0 0 L200 0 L200 100 Z M0.5 200.5 |200.000000x100.000000"},
      {"<a:path><a:moveTo><a:pt x=\"0\" y=\"0\"/></a:moveTo></a:path>", "none"},
      // A command with the wrong number of points, or a point that names a guide, is dropped.
      {"<a:path w=\"10\" h=\"10\"><a:moveTo><a:pt x=\"1\" y=\"1\"/></a:moveTo><a:quadBezTo><a:pt "
       "x=\"1\" y=\"1\"/><a:pt x=\"2\" y=\"2\"/><a:pt x=\"3\" y=\"3\"/></a:quadBezTo><a:lnTo>"
       "<a:pt x=\"r\" y=\"2\"/></a:lnTo><a:cubicBezTo><a:pt x=\"1\" y=\"2\"/><a:pt x=\"3\" "
       "y=\"4\"/><a:pt x=\"5\" y=\"6\"/></a:cubicBezTo><a:arcTo wR=\"1\" hR=\"1\"/></a:path>",
       "M1 1 C1 2 3 4 5 6 |10.000000x10.000000"},
      {"<a:path w=\"3\" h=\"3\"><a:moveTo><a:pt x=\"1\" y=\"2\"/></a:moveTo></a:path>",
       "M1 2 |3.000000x3.000000"},
      // Fault: a tiny path size made the scale infinite and "inf" reached the path data.
      {"<a:path w=\"10\" h=\"10\"><a:moveTo><a:pt x=\"1\" y=\"1\"/></a:moveTo></a:path>"
       "<a:path w=\"1e-300\" h=\"1\"><a:lnTo><a:pt x=\"5\" y=\"1\"/></a:lnTo></a:path>",
       "M1 1 |10.000000x10.000000"},
      // A box that single precision cannot hold is no box.
      {"<a:path w=\"1e300\" h=\"1\"><a:moveTo><a:pt x=\"1\" y=\"1\"/></a:moveTo></a:path>", "none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.paths);
    EXPECT_EQ(path(c.paths), c.expected);
  }
}

// Fills, outlines and effects use the same colour elements, so the walker has to know from the
// enclosing element where a colour belongs.
TEST(PptxTree, LinesFillsAndPictures) {
  auto shape = one_shape("<a:ln w=\"25400\"><a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill>"
                         "<a:tailEnd type=\"triangle\"/><a:headEnd type=\"none\"/></a:ln>"
                         "<a:solidFill><a:srgbClr val=\"00FF00\"/></a:solidFill>"
                         "<a:effectLst><a:outerShdw><a:srgbClr val=\"0000FF\"/></a:outerShdw>"
                         "</a:effectLst>");
  // The width is 25400 / 12700 = 2 points. Red is inside the outline and green directly in the
  // shape properties. The blue of the shadow comes last and must not replace the fill, which would
  // happen if the latest colour simply won.
  EXPECT_EQ(shape.line_width, 2);
  EXPECT_EQ(shape.line_color, (Rgb{255, 0, 0}));
  EXPECT_EQ(shape.fill, (Rgb{0, 255, 0}));
  EXPECT_TRUE(shape.tail_arrow);
  EXPECT_FALSE(shape.head_arrow);
  // The same noFill element means no fill in the shape properties and no line inside the outline,
  // and each sets its own flag. An end mark without a type gives no arrow.
  shape = one_shape("<a:noFill/><a:ln><a:noFill/><a:tailEnd/></a:ln>");
  EXPECT_TRUE(shape.fill_none);
  EXPECT_TRUE(shape.line_none);
  EXPECT_FALSE(shape.tail_arrow);

  // Style references are kept apart from the colours a shape writes itself, as style_line and
  // style_fill, so that later inheritance can rank them. An index of 0 refers to no style fill, so
  // its colour 222222 is dropped, while index 1 keeps its accent colour.
  const auto styled =
      walk_shapes("<p:sp><p:style><a:lnRef idx=\"2\"><a:srgbClr val=\"111111\"/></a:lnRef>"
                  "<a:fillRef idx=\"0\"><a:srgbClr val=\"222222\"/></a:fillRef></p:style></p:sp>"
                  "<p:sp><p:style><a:fillRef idx=\"1\"><a:schemeClr val=\"accent1\"/></a:fillRef>"
                  "</p:style></p:sp>");
  ASSERT_EQ(styled.shapes.size(), 2u);
  EXPECT_EQ(styled.shapes[0].extras->line_ref, 2u);
  EXPECT_EQ(styled.shapes[0].extras->style_line, (Rgb{0x11, 0x11, 0x11}));
  EXPECT_FALSE(styled.shapes[0].extras->style_fill);
  EXPECT_EQ(styled.shapes[1].extras->style_fill, (Rgb{0x44, 0x72, 0xC4}));

  const auto pictures = walk_shapes(
      "<p:pic><p:blipFill><a:blip r:embed=\"rId2\"/><a:srcRect l=\"-5000\" r=\"120000\" "
      "t=\"nan\" b=\"10000\"/></p:blipFill></p:pic>");
  ASSERT_EQ(pictures.shapes.size(), 1u);
  const PptxRawShape& pic = pictures.shapes[0];
  // The picture's id is the relationship id as written; the walk does not follow it.
  EXPECT_EQ(pic.extras->embed, "rId2");
  EXPECT_TRUE(pic.extras->cropped);
  // Crop values are in 100000ths of the picture's side and are held between 0 and 0.95. So -5000
  // becomes 0 and 120000, which is 1.2, becomes 0.95, leaving some of the picture to draw. An edge
  // of "nan" counts as uncropped, and 10000 is 0.1.
  EXPECT_EQ(pic.extras->crop.left, 0);
  EXPECT_FLOAT_EQ(pic.extras->crop.right, 0.95f);
  EXPECT_EQ(pic.extras->crop.top, 0);
  EXPECT_FLOAT_EQ(pic.extras->crop.bottom, 0.1f);
}

TEST(PptxTree, Colours) {
  struct Case {
    std::string color;
    // No value means that the shape ends with no fill colour written, which is not the same as
    // black: inheritance may still supply one.
    std::optional<Rgb> fill;
  };
  // Puts a colour in the element that makes it a fill. Cases without this wrapper check that a
  // colour outside a fill is ignored.
  const auto solid = [](const std::string& inner) {
    return "<a:solidFill>" + inner + "</a:solidFill>";
  };
  // Modifier values are in 100000ths. Tint mixes with white: at 40000 the channel 0x44 = 68 gives
  // 68 * 0.4 + 255 * 0.6 = 180.2, which is 0xB4. Shade scales towards black: 255 * 0.5 = 127.5
  // rounds to 128. A tint of 3e38 still fits a float and drives these channels far below zero, so
  // they are held at 0. Without a value, lumMod changes nothing and lumOff adds full lightness. An
  // unreadable second fill does not erase the first, and a fill inside an extension is ignored.
  const Case cases[] = {
      {solid("<a:schemeClr val=\"tx1\"/>"), Rgb{0, 0, 0}},
      {solid("<a:schemeClr val=\"nothing\"/>"), std::nullopt},
      {solid("<a:srgbClr val=\"FF0000\"><a:lumMod val=\"50000\"/></a:srgbClr>"), Rgb{128, 0, 0}},
      {solid("<a:srgbClr val=\"000000\"><a:lumOff val=\"50000\"/></a:srgbClr>"),
       Rgb{128, 128, 128}},
      {solid("<a:srgbClr val=\"4472C4\"><a:lumMod val=\"75000\"/></a:srgbClr>"),
       Rgb{0x2F, 0x55, 0x97}},
      {solid("<a:srgbClr val=\"4472C4\"><a:lumMod val=\"60000\"/><a:lumOff val=\"40000\"/>"
             "</a:srgbClr>"),
       Rgb{0x8F, 0xAB, 0xDB}},
      {solid("<a:srgbClr val=\"FF0000\"><a:tint val=\"50000\"/></a:srgbClr>"), Rgb{255, 128, 128}},
      {solid("<a:srgbClr val=\"FF0000\"><a:shade val=\"50000\"/></a:srgbClr>"), Rgb{128, 0, 0}},
      {solid("<a:srgbClr val=\"4472C4\"><a:tint val=\"40000\"/></a:srgbClr>"),
       Rgb{0xB4, 0xC7, 0xE7}},
      {solid("<a:srgbClr val=\"4472C4\"><a:lumMod/></a:srgbClr>"), Rgb{0x44, 0x72, 0xC4}},
      {solid("<a:srgbClr val=\"4472C4\"><a:lumOff/></a:srgbClr>"), Rgb{255, 255, 255}},
      // Fault: a modifier of NaN or beyond single precision made the channels undefined.
      {solid("<a:srgbClr val=\"4472C4\"><a:lumMod val=\"nan\"/><a:tint val=\"1e39\"/>"
             "<a:shade val=\"inf\"/></a:srgbClr>"),
       Rgb{0x44, 0x72, 0xC4}},
      {solid("<a:srgbClr val=\"4472C4\"><a:tint val=\"3e38\"/></a:srgbClr>"), Rgb{0, 0, 0}},
      {solid("<a:srgbClr val=\"FFF\"/>"), std::nullopt},
      {solid("<a:srgbClr val=\"00FF00\"/>") + solid("<a:srgbClr val=\"FFF\"/>"), Rgb{0, 255, 0}},
      {"<a:extLst><a:ext>" + solid("<a:srgbClr val=\"00FF00\"/>") + "</a:ext></a:extLst>",
       std::nullopt},
      {"<a:srgbClr val=\"00FF00\"/>", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.color);
    EXPECT_EQ(one_shape(c.color).fill, c.fill);
  }
  // The map decides before the theme does, so the same name can give white or black. With an empty
  // map tx1 still reaches dk1, so a missing mapping does not lose the colour.
  EXPECT_EQ(pptx_scheme_color(kColors, ColorMap{{"tx1", "lt1"}}, "tx1"), (Rgb{255, 255, 255}));
  EXPECT_EQ(pptx_scheme_color(kColors, ColorMap{}, "tx1"), (Rgb{0, 0, 0}));
}

// Follows text from markup to runs. A break and a field become runs of their own, so the order of
// the runs is the reading order of the paragraph.
TEST(PptxTree, RunsAndParagraphs) {
  const auto shape = one_shape(
      "",
      "<a:p><a:r><a:t>Hello </a:t></a:r><a:r><a:t></a:t></a:r><a:r><a:rPr sz=\"1800\" b=\"0\" "
      "u=\"sng\"/><a:t>World</a:t></a:r><a:br/><a:fld type=\"slidenum\"><a:t>3</a:t></a:fld>"
      "<a:fld type=\"datetime1\"><a:t>today</a:t></a:fld><a:r><a:rPr sz=\"nan\"/><a:t>&amp;&#x263A;"
      "</a:t></a:r></a:p>"
      "<a:p><a:pPr lvl=\"2\" algn=\"dist\" marL=\"12700\"/><a:endParaRPr sz=\"2400\"/></a:p>");
  ASSERT_EQ(shape.paragraphs.size(), 2u);
  const PptxRawParagraph& p = shape.paragraphs[0];
  // The markup writes seven pieces and the one with empty text is dropped. Properties are held in
  // a parallel vector, so index i must name the same run in both; dropping a run without its
  // properties would shift the formatting of all later ones.
  ASSERT_EQ(p.runs.size(), 6u);
  ASSERT_EQ(p.run_props.size(), 6u);
  EXPECT_EQ(p.runs[0].text, "Hello ");
  EXPECT_EQ(p.runs[1].text, "World");
  // Sizes are written in hundredths of a point, so 1800 is 18 points.
  EXPECT_EQ(p.run_props[1]->size, 18);
  // The written b="0" is kept as false, which can override an inherited bold. The first run wrote
  // nothing and its value stays unset, so it can inherit.
  EXPECT_EQ(p.run_props[1]->bold, false);
  EXPECT_EQ(p.run_props[1]->underline, true);
  EXPECT_FALSE(p.run_props[0]->bold);
  EXPECT_EQ(p.runs[2].text, "\n");
  // The slide number field gives up its stored text "3" for a two-byte marker, as the number
  // depends on the slide being drawn. The length is passed because the marker starts with a zero
  // byte, which would end an ordinary literal. Other fields, like the date below, keep their
  // stored text.
  EXPECT_EQ(p.runs[3].text, std::string("\0#", 2));
  EXPECT_EQ(p.runs[4].text, "today");
  // Both the named entity and the numeric reference are decoded before the text is stored.
  EXPECT_EQ(p.runs[5].text, "&\u263A");
  EXPECT_FALSE(p.run_props[5]->size);
  EXPECT_EQ(shape.paragraphs[1].level, 2);
  // Distributed alignment has no value of its own and is treated as justified.
  EXPECT_EQ(shape.paragraphs[1].props->align, Align::Justify);
  EXPECT_EQ(shape.paragraphs[1].props->margin_left, 1);
  // A paragraph without runs has no run size to set its height, so the size of its end mark is
  // kept in points.
  EXPECT_EQ(shape.paragraphs[1].end_size, 24);
}

TEST(PptxTree, FontsAlignmentAndSpacing) {
  struct Case {
    std::string paragraph;
    // Each case looks at a different property, so it carries its own check instead of one expected
    // value.
    std::function<void(const PptxRawParagraph&)> check;
  };
  // The group covers theme font references, links, alignment, spacing, symbol text and bullets. A
  // font reference that starts with "+" but names no known theme font leaves the font unset, so
  // that "+abc" is never taken as a family name. Alignment "word" falls back to left.
  const Case cases[] = {
      {"<a:r><a:rPr><a:latin typeface=\"+mn-lt\"/></a:rPr><a:t>x</a:t></a:r>",
       [](const auto& p) { EXPECT_EQ(p.run_props[0]->font, "Calibri"); }},
      {"<a:r><a:rPr><a:latin typeface=\"+mj-ea\"/></a:rPr><a:t>x</a:t></a:r>",
       [](const auto& p) { EXPECT_EQ(p.run_props[0]->font, "Calibri Light"); }},
      {"<a:r><a:rPr><a:latin typeface=\"+abc\"/></a:rPr><a:t>x</a:t></a:r>",
       [](const auto& p) { EXPECT_FALSE(p.run_props[0]->font); }},
      {"<a:r><a:rPr><a:latin typeface=\"\"/></a:rPr><a:t>x</a:t></a:r>",
       [](const auto& p) { EXPECT_EQ(p.run_props[0]->font, ""); }},
      {"<a:r><a:rPr><a:hlinkClick r:id=\"h\"/></a:rPr><a:t>x</a:t></a:r>",
       [](const auto& p) {
         // The run writes neither u nor a fill, so both values come from the link itself, the
         // colour being the theme's hlink slot.
         EXPECT_EQ(p.run_props[0]->underline, true);
         EXPECT_EQ(p.run_props[0]->color, (Rgb{0x05, 0x63, 0xC1}));
       }},
      {"<a:pPr algn=\"l\"/>", [](const auto& p) { EXPECT_EQ(p.props->align, Align::Left); }},
      {"<a:pPr algn=\"word\"/>", [](const auto& p) { EXPECT_EQ(p.props->align, Align::Left); }},
      {"<a:pPr algn=\"ctr\"/>", [](const auto& p) { EXPECT_EQ(p.props->align, Align::Center); }},
      {"<a:pPr><a:spcBef><a:spcPts val=\"600\"/></a:spcBef><a:spcAft><a:spcPts val=\"600\"/>"
       "</a:spcAft><a:lnSpc><a:spcPct val=\"150000\"/></a:lnSpc></a:pPr>",
       [](const auto& p) {
         // Points are in hundredths, so 600 is 6, and percentages in 100000ths, so 150000 is 1.5.
         // The two forms of space before are separate fields, and writing one leaves the other
         // unset.
         EXPECT_EQ(p.props->space_before_pts, 6);
         EXPECT_FLOAT_EQ(*p.props->line_spacing, 1.5f);
         EXPECT_FALSE(p.props->space_before_pct);
       }},
      {"<a:pPr><a:spcBef><a:spcPct val=\"50000\"/></a:spcBef><a:lnSpc><a:spcPts val=\"600\"/>"
       "</a:lnSpc></a:pPr>",
       [](const auto& p) {
         EXPECT_FLOAT_EQ(*p.props->space_before_pct, 0.5f);
         // Line spacing is a factor here, so a spacing given in points leaves it unset and is not
         // turned into a factor.
         EXPECT_FALSE(p.props->line_spacing);
       }},
      {"<a:r><a:rPr><a:sym typeface=\"WINGDINGS\"/></a:rPr><a:t>\xEF\x83\xBCl</a:t></a:r>",
       [](const auto& p) { EXPECT_EQ(p.runs[0].text, "\u2713\u25CF"); }},
      {"<a:r><a:rPr><a:sym typeface=\"Symbol\"/></a:rPr><a:t>l</a:t></a:r>",
       [](const auto& p) { EXPECT_EQ(p.runs[0].text, "l"); }},
      {"<a:pPr><a:buClr><a:srgbClr val=\"FF0000\"/></a:buClr><a:buAutoNum type=\"arabicPeriod\"/>"
       "</a:pPr>",
       [](const auto& p) {
         EXPECT_EQ(p.props->bullet_color, (Rgb{255, 0, 0}));
         // Automatic numbering is drawn as an ordinary bullet, so the paragraph is still marked as
         // a list item.
         EXPECT_EQ(p.props->bullet, std::optional<char32_t>(U'\u2022'));
       }},
      {"<a:pPr><a:buNone/></a:pPr>",
       [](const auto& p) {
         // "No bullet" is stored as a present value of zero. An empty optional would mean that
         // nothing was written, and a bullet could then be inherited against what the paragraph
         // asks for.
         ASSERT_TRUE(p.props->bullet);
         EXPECT_FALSE(*p.props->bullet);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.paragraph);
    const auto shape = one_shape("", "<a:p>" + c.paragraph + "</a:p>");
    ASSERT_EQ(shape.paragraphs.size(), 1u);
    c.check(shape.paragraphs[0]);
  }
}

// Fault: the colour inside a run's underline fill became the run's text colour, so white text on
// a dark table cell with a coloured underline turned the underline's colour (or white on pale).
TEST(PptxTree, UnderlineColourIsNotTheTextColour) {
  struct Case {
    std::string run_props;
    std::optional<Rgb> color;
  };
  // White stands for the text colour in both orders below, so an answer that depends on which fill
  // was read last is caught.
  const std::string white = "<a:solidFill><a:srgbClr val=\"FFFFFF\"/></a:solidFill>";
  const std::string red_fill =
      "<a:uFill><a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill></a:uFill>";
  const std::string red_line =
      "<a:uLn w=\"12700\"><a:solidFill><a:schemeClr val=\"accent1\"/></a:solidFill></a:uLn>";
  // The third case has an underline colour and no text colour. It must stay unset, because the
  // underline's colour would otherwise block the inherited one.
  const Case cases[] = {
      {white + red_fill, Rgb{255, 255, 255}},
      {red_fill + white, Rgb{255, 255, 255}},
      {red_fill, std::nullopt},
      {red_line + white, Rgb{255, 255, 255}},
      {"<a:uFillTx/>" + white, Rgb{255, 255, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.run_props);
    const auto shape = one_shape("", "<a:p><a:r><a:rPr u=\"sng\">" + c.run_props +
                                         "</a:rPr><a:t>x</a:t></a:r></a:p>");
    ASSERT_EQ(shape.paragraphs.size(), 1u);
    ASSERT_EQ(shape.paragraphs[0].run_props.size(), 1u);
    EXPECT_EQ(shape.paragraphs[0].run_props[0]->color, c.color);
    // Ignoring the underline's colour must not lose the underline itself.
    EXPECT_EQ(shape.paragraphs[0].run_props[0]->underline, true);
  }
  // The same holds for a level's run defaults.
  const auto levels = one_shape("", "<a:lstStyle><a:lvl1pPr><a:defRPr>" + red_fill + white +
                                        "</a:defRPr></a:lvl1pPr></a:lstStyle>");
  // Levels are keyed from zero, so lvl1pPr is stored under 0.
  ASSERT_TRUE(levels.extras->list_levels.contains(0));
  EXPECT_EQ(levels.extras->list_levels.at(0).color, (Rgb{255, 255, 255}));
}

// The symbol-font decision of the last buFont holds for every later buChar, across paragraphs.
TEST(PptxTree, BulletSymbolFontIsSticky) {
  // Under Wingdings the letter "l" becomes a bullet, and so does the "-" of the next paragraph,
  // which names no font. Naming Arial ends this: "-" stays as written and so does the "*" after
  // it. The decision therefore has to live longer than one paragraph's properties.
  const auto shape = one_shape(
      "", "<a:p><a:pPr><a:buFont typeface=\"Wingdings\"/><a:buChar char=\"l\"/></a:pPr></a:p>"
          "<a:p><a:pPr><a:buChar char=\"-\"/></a:pPr></a:p>"
          "<a:p><a:pPr><a:buFont typeface=\"Arial\"/><a:buChar char=\"-\"/></a:pPr></a:p>"
          "<a:p><a:pPr><a:buChar char=\"*\"/></a:pPr></a:p>");
  ASSERT_EQ(shape.paragraphs.size(), 4u);
  EXPECT_EQ(shape.paragraphs[0].props->bullet, std::optional<char32_t>(U'\u2022'));
  // The translated bullet is an ordinary Unicode character, so the symbol font is not kept;
  // drawing it in that font would give another glyph.
  EXPECT_FALSE(shape.paragraphs[0].props->bullet_font);
  EXPECT_EQ(shape.paragraphs[1].props->bullet, std::optional<char32_t>(U'\u2022'));
  EXPECT_EQ(shape.paragraphs[2].props->bullet, std::optional<char32_t>(U'-'));
  EXPECT_EQ(shape.paragraphs[2].props->bullet_font, "Arial");
  EXPECT_EQ(shape.paragraphs[3].props->bullet, std::optional<char32_t>(U'*'));
}

TEST(PptxTree, LevelStyles) {
  // List levels and body properties are read from the text body without any paragraph being
  // present, so a placeholder that holds nothing but styles still passes them on.
  const auto shape = one_shape(
      "", "<a:bodyPr anchor=\"ctr\" lIns=\"0\" tIns=\"127000\" rIns=\"x\"><a:normAutofit "
          "fontScale=\"90000\"/></a:bodyPr><a:lstStyle><a:lvl3pPr marL=\"25400\"><a:defRPr "
          "sz=\"2000\" b=\"1\"><a:solidFill><a:srgbClr val=\"00FF00\"/></a:solidFill></a:defRPr>"
          "</a:lvl3pPr></a:lstStyle>");
  ASSERT_TRUE(shape.extras->list_levels.contains(2));
  EXPECT_EQ(shape.extras->list_levels.at(2).size, 20);
  EXPECT_EQ(shape.extras->list_levels.at(2).bold, true);
  EXPECT_EQ(shape.extras->list_levels.at(2).margin_left, 2);
  EXPECT_EQ(shape.extras->list_levels.at(2).color, (Rgb{0, 255, 0}));
  // Levels are made when they are written. The two before the third are not filled in, so a caller
  // has to test for a level before reading it.
  EXPECT_EQ(shape.extras->list_levels.size(), 1u);
  EXPECT_EQ(shape.anchor, 1);
  // A written inset of 0 is a value and removes the margin. The unreadable right inset stays
  // unset, which leaves the default or inherited one in force. The top inset is 127000 / 12700 =
  // 10 points.
  EXPECT_EQ(shape.extras->inset_left, 0);
  EXPECT_EQ(shape.extras->inset_top, 10);
  EXPECT_FALSE(shape.extras->inset_right);
  EXPECT_FLOAT_EQ(*shape.extras->font_scale, 0.9f);
  EXPECT_TRUE(shape.paragraphs.empty());
  EXPECT_FALSE(
      one_shape("", "<a:bodyPr><a:normAutofit fontScale=\"nan\"/></a:bodyPr>").extras->font_scale);

  // A master sorts its text styles into three sets, and each element fills just its own. A set it
  // does not write stays empty. The body style comes before the title style here, so the result
  // does not rest on their order.
  const auto master = walk("<p:sldMaster><p:txStyles><p:bodyStyle><a:lvl3pPr><a:defRPr "
                           "sz=\"2400\"/></a:lvl3pPr></p:bodyStyle><p:titleStyle><a:lvl1pPr "
                           "algn=\"ctr\"/></p:titleStyle></p:txStyles></p:sldMaster>");
  EXPECT_EQ(master.body_levels.at(2).size, 24);
  EXPECT_EQ(master.title_levels.at(0).align, Align::Center);
  EXPECT_TRUE(master.other_levels.empty());
}

TEST(PptxTree, Tables) {
  // The table is returned by value, since the walk result that owns it ends with this function.
  // The default tblPr matters: without that element no table is made, as the first check shows.
  const auto table = [](const std::string& inner, const std::string& props = "<a:tblPr/>") {
    const auto result =
        walk_shapes("<p:graphicFrame><a:graphic><a:graphicData><a:tbl>" + props + inner +
                    "</a:tbl></a:graphicData></a:graphic></p:graphicFrame>");
    EXPECT_EQ(result.shapes.size(), 1u);
    return result.shapes.empty() ? std::optional<PptxRawTable>() : result.shapes[0].extras->table;
  };
  EXPECT_FALSE(table("<a:tr><a:tc/></a:tr>", ""));
  // One table with many odd values. The style id has lower-case letters and surrounding whitespace
  // and must still match. A cell outside a row has no place in the table and is lost with its
  // text. The second column has no readable width.
  auto t =
      table("<a:tableStyleId>\n {5c22544a-7ee6-4342-b048-85bdc9fd1c3a}\n</a:tableStyleId>"
            "<a:tblGrid><a:gridCol w=\"127000\"/><a:gridCol w=\"x\"/></a:tblGrid>"
            "<a:tc><a:txBody><a:p><a:r><a:t>lost</a:t></a:r></a:p></a:txBody></a:tc>"
            "<a:tr h=\"254000\"><a:tc gridSpan=\"0\" rowSpan=\"3\" hMerge=\"1\"><a:txBody><a:p>"
            "<a:r><a:t>kept</a:t></a:r></a:p></a:txBody><a:tcPr marL=\"0\" anchor=\"ctr\">"
            "<a:lnL><a:noFill/></a:lnL><a:lnT w=\"12700\"><a:solidFill><a:srgbClr "
            "val=\"FF0000\"/></a:solidFill></a:lnT><a:lnR><a:solidFill><a:srgbClr "
            "val=\"00FF00\"/></a:solidFill></a:lnR><a:noFill/><a:solidFill><a:srgbClr "
            "val=\"0000FF\"/></a:solidFill></a:tcPr></a:tc><a:tc gridSpan=\"x\"/></a:tr>",
            "<a:tblPr firstRow=\"1\" bandRow=\"true\" lastCol=\"0\"/>");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->style.kind, PptxTableStyle::Kind::Accent);
  EXPECT_EQ(t->style.main, (Rgb{0x44, 0x72, 0xC4}));
  // The light colour of the style is taken through the map, from bg1 to lt1, and is not fixed in
  // the style.
  EXPECT_EQ(t->style.light, (Rgb{255, 255, 255}));
  EXPECT_TRUE(t->first_row && t->band_row && !t->last_col);
  // The unreadable column adds no entry, so the grid can be shorter than the columns the part
  // lists, and code that indexes it by column must check its size.
  EXPECT_EQ(t->grid, std::vector<float>{10});
  ASSERT_EQ(t->rows.size(), 1u);
  EXPECT_EQ(t->rows[0].height, 20);
  ASSERT_EQ(t->rows[0].cells.size(), 2u);
  const PptxRawCell& cell = t->rows[0].cells[0];
  ASSERT_EQ(cell.paragraphs.size(), 1u);
  EXPECT_EQ(text_of(cell.paragraphs[0]), "kept");
  // A span covers at least one column, so a written 0 is raised to 1. The unreadable span of the
  // next cell gives 1 as well, which keeps a column counter moving forward.
  EXPECT_EQ(cell.grid_span, 1u);
  EXPECT_EQ(cell.row_span, 3u);
  EXPECT_TRUE(cell.h_merge);
  EXPECT_EQ(cell.margin_left, 0);
  EXPECT_EQ(cell.anchor, 1);
  // The borders are held in the order left, top, right, bottom. None means the part removes the
  // line, while Unset leaves the choice to the table style, so the two must not be merged.
  EXPECT_EQ(cell.borders[0].state, PptxCellBorder::State::None);
  EXPECT_EQ(cell.borders[1].state, PptxCellBorder::State::Line);
  EXPECT_EQ(cell.borders[1].width, 1);
  EXPECT_EQ(cell.borders[1].color, (Rgb{255, 0, 0}));
  // This border writes a colour without a width and gets 1 point.
  EXPECT_EQ(cell.borders[2].width, 1);
  EXPECT_EQ(cell.borders[2].color, (Rgb{0, 255, 0}));
  EXPECT_EQ(cell.borders[3].state, PptxCellBorder::State::Unset);
  // Both the flag and the colour are recorded when a cell writes both. The walk does not choose
  // between them.
  EXPECT_TRUE(cell.no_fill);
  EXPECT_EQ(cell.fill, (Rgb{0, 0, 255}));
  const PptxRawCell& bare = t->rows[0].cells[1];
  // A cell with nothing inside still takes its place in the row with default values, and its
  // anchor of 3 differs from the 1 of a centred cell.
  EXPECT_EQ(bare.grid_span, 1u);
  EXPECT_EQ(bare.anchor, 3);
  EXPECT_FALSE(bare.fill);

  struct Style {
    std::string id;
    PptxTableStyle::Kind kind;
  };
  // The kind depends on the theme as well as on the id: a known style whose accent slot is missing
  // becomes None, the same as an unknown id.
  const Style styles[] = {
      {"{5940675A-B579-460E-94D1-54222C63F5DA}", PptxTableStyle::Kind::Plain},
      {"{21E4AEA4-8DFA-4A89-87EB-49C32662AFE0}", PptxTableStyle::Kind::None}, // no accent2
      {"{00000000-0000-0000-0000-000000000000}", PptxTableStyle::Kind::None},
      {"", PptxTableStyle::Kind::None},
  };
  for (const Style& s : styles) {
    EXPECT_EQ(pptx_table_style(kColors, kMap, s.id).kind, s.kind) << s.id;
  }
  // Without bg1 in the theme the light colour is white.
  const formats::ThemeColors accent_only{{"accent1", {1, 2, 3}}};
  // The id is given without braces here and the map is empty. Missing theme colours fall back to
  // white for light and black for dark, so a style can be built from its accent alone.
  const auto light = pptx_table_style(accent_only, {}, "5C22544A-7EE6-4342-B048-85BDC9FD1C3A");
  EXPECT_EQ(light.light, (Rgb{255, 255, 255}));
  EXPECT_EQ(light.dark, (Rgb{0, 0, 0}));
}

// Fault: every raw shape carried its table, placeholder identity, picture reference, list levels,
// insets, crop and style colours inline, and every paragraph its properties, so a part of a
// million empty shapes held 560 MB. What most shapes and paragraphs do not write is kept out of
// line and made only when written.
TEST(PptxTree, EmptyShapesAndParagraphsAreSmall) {
  // These sizes apply to each shape and paragraph of a part, so a new inline field raises the cost
  // of all of them. A property that is seldom written belongs in the out-of-line block.
  EXPECT_LE(sizeof(PptxRawShape), 64u);
  EXPECT_LE(sizeof(PptxRawParagraph), 72u);
  const auto plain = walk_shapes(
      "<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"s\"/></p:nvSpPr><p:txBody><a:bodyPr/><a:p/><a:p>"
      "<a:pPr lvl=\"1\"/><a:r><a:rPr lang=\"en-US\"/><a:t>x</a:t></a:r></a:p></p:txBody></p:sp>");
  ASSERT_EQ(plain.shapes.size(), 1u);
  const PptxRawShape& shape = plain.shapes[0];
  // An id, a name and an empty bodyPr are nothing the walk keeps, so they must not cause the block
  // to be made.
  EXPECT_FALSE(shape.extras.written());
  ASSERT_EQ(shape.paragraphs.size(), 2u);
  // The level is stored in the paragraph itself. Writing it therefore makes no properties block,
  // and the value can still be read below.
  EXPECT_FALSE(shape.paragraphs[1].props.written());
  EXPECT_EQ(shape.paragraphs[1].level, 1);
  ASSERT_EQ(shape.paragraphs[1].run_props.size(), 1u);
  // The run writes a language, which is not kept. An entry still exists for it, so runs and
  // properties stay in step, but the entry holds no block.
  EXPECT_FALSE(shape.paragraphs[1].run_props[0].written());
}

// Fault: a walk cut at its limits went on reading the rest of its part for nothing, so a layout
// walked when the held total was spent read all of its million shapes. It stops at the cut, and
// the shape being read keeps what it had read.
TEST(PptxTree, ACutWalkStopsReading) {
  std::string shapes = "<p:sp><p:txBody><a:p><a:r><a:t>a</a:t></a:r></a:p><a:p><a:r><a:t>b</a:t>"
                       "</a:r></a:p></p:txBody></p:sp>";
  // The empty shapes stand behind the one with text, and the limits below are met before them. If
  // the walk read on, the number of tags would show it.
  for (int i = 0; i < 1000; ++i) {
    shapes += "<p:sp/>";
  }
  struct Case {
    std::uint64_t records;
    std::uint64_t text_bytes;
    std::vector<std::string> paragraphs; // of the one shape kept; none kept when empty
  };
  // The expected counts follow from the order in which records are taken: the shape, then a run,
  // then the paragraph that holds it once it is complete. With a limit of 3 these use up the limit
  // and the second run is refused. Text has its own limit in bytes: with 1, "a" fits and "b" does
  // not, so the second paragraph is kept empty.
  const Case cases[] = {
      {0, 100, {}},         // the held total was spent before the part
      {2, 100, {}},         // the first paragraph is refused
      {3, 100, {"a"}},      // the second run is refused, and its paragraph with it
      {1000, 1, {"a", ""}}, // the second run's text is refused, its paragraph is not
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.records) + " " + std::to_string(c.text_bytes));
    PptxTreeState state = new_pptx_tree_state(kColors, kFonts, kMap);
    // The limits are part of the state and must be set before it is moved into the walk.
    state.record_limit = c.records;
    state.text_limit = c.text_bytes;
    const auto result =
        pptx_shape_tree(std::move(state), "<p:sld " + kNs + "><p:cSld><p:spTree>" + shapes +
                                              "</p:spTree></p:cSld></p:sld>");
    EXPECT_TRUE(result.cut);
    // The part has more than a thousand tags, so this small bound can hold just when reading ends
    // at the cut and the rest is not scanned.
    EXPECT_LE(result.tags_read, 12u);
    std::vector<std::string> texts;
    for (const PptxRawShape& shape : result.shapes) {
      for (const PptxRawParagraph& p : shape.paragraphs) {
        texts.push_back(text_of(p));
      }
    }
    // With no records left even the shape cannot be counted. In the other cases it was counted
    // first and survives whatever was refused inside it.
    EXPECT_EQ(result.shapes.size(), c.records == 0 ? 0u : 1u);
    EXPECT_EQ(texts, c.paragraphs);
  }
}

// Fault: every record counted as one whatever it held, so a layout of a little under a million
// shapes that each wrote a position held 600 MB, and so did a million runs that each wrote one
// property. A block made out of line is charged by its size, and the part is cut where that
// memory reaches the limit, keeping what was read.
TEST(PptxTree, RecordsAreChargedByWhatTheyHold) {
  constexpr std::uint64_t kLimit = 100;
  // A shape costs one record plus the size of its out-of-line block, if it writes one. Both
  // charges are taken from the types, so the expected counts follow when a field is added.
  constexpr std::uint64_t kShape = 1 + kPptxBlockRecords<PptxShapeExtras>;
  constexpr std::uint64_t kProps = kPptxBlockRecords<PptxTextProps>;
  // If a block cost no more than a single record, charging by size would give the same totals as
  // plain counting and the cases below would prove nothing.
  static_assert(kShape > 2 && kProps > 1);
  // A thousand pieces go past the limit in each case, even where a piece costs a single record.
  const auto repeat = [](const std::string& piece) {
    std::string out;
    for (int i = 0; i < 1000; ++i) {
      out += piece;
    }
    return out;
  };
  const auto in_body = [&](const std::string& paragraph) {
    return "<p:sp><p:txBody>" + repeat(paragraph) + "</p:txBody></p:sp>";
  };
  struct Case {
    std::string name;
    std::string shapes;
    std::uint64_t shapes_kept;
    std::uint64_t runs_kept;
  };
  // For shapes with a block the division rounds up. If kShape were 8, twelve shapes would cost 96,
  // the thirteenth would be counted as 97 and its block refused, yet it stays, so 13 are kept.
  // Runs round down, since a refused paragraph takes its run with it: (100 - 1) / 2 = 49. If
  // kProps were 4, a bold run and its paragraph would cost 6, which leaves 99 / 6 = 16.
  const Case cases[] = {
      {"empty shapes", repeat("<p:sp/>"), kLimit, 0},
      // The shape being read when its position is refused is kept, with what it had read.
      {"positioned shapes", repeat("<p:sp><p:spPr>" + kXfrm + "</p:spPr></p:sp>"),
       (kLimit + kShape - 1) / kShape, 0},
      {"described shapes",
       repeat("<p:sp><p:nvSpPr><p:cNvPr id=\"1\" name=\"\" descr=\"x\"/></p:nvSpPr></p:sp>"),
       (kLimit + kShape - 1) / kShape, 0},
      // One record for the shape, then a paragraph and its run each.
      {"plain runs", in_body("<a:p><a:r><a:t>x</a:t></a:r></a:p>"), 1, (kLimit - 1) / 2},
      {"bold runs", in_body("<a:p><a:r><a:rPr b=\"1\"/><a:t>x</a:t></a:r></a:p>"), 1,
       (kLimit - 1) / (2 + kProps)},
      {"aligned paragraphs", in_body("<a:p><a:pPr algn=\"ctr\"/><a:r><a:t>x</a:t></a:r></a:p>"), 1,
       (kLimit - 1) / (2 + kProps)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PptxTreeState state = new_pptx_tree_state(kColors, kFonts, kMap);
    state.record_limit = kLimit;
    const auto result =
        pptx_shape_tree(std::move(state), "<p:sld " + kNs + "><p:cSld><p:spTree>" + c.shapes +
                                              "</p:spTree></p:cSld></p:sld>");
    EXPECT_TRUE(result.cut);
    // A record that would pass the limit is refused before it is added, so the total can end below
    // the limit but not above it.
    EXPECT_LE(result.records, kLimit);
    std::uint64_t runs = 0;
    for (const PptxRawShape& shape : result.shapes) {
      for (const PptxRawParagraph& p : shape.paragraphs) {
        runs += p.runs.size();
      }
    }
    EXPECT_EQ(result.shapes.size(), c.shapes_kept);
    EXPECT_EQ(runs, c.runs_kept);
  }
}

// These readers take the theme and master as text and fall back to standard values when they find
// nothing usable.
TEST(PptxTheme, LineWidthsAndColourMaps) {
  const auto widths = [](const std::string& lines) {
    return theme_line_widths("<a:theme><a:lnStyleLst>" + lines + "</a:lnStyleLst></a:theme>");
  };
  const std::vector<float> defaults{0.5f, 1.0f, 1.5f};
  // Widths are converted from EMU to points: 9525 / 12700 = 0.75.
  EXPECT_EQ(widths("<a:ln w=\"9525\"/><a:ln w=\"25400\"/><a:ln w=\"38100\"/>"),
            (std::vector<float>{0.75f, 2.0f, 3.0f}));
  // Two widths are too few, so the whole default set is used instead of being mixed with what was
  // read.
  EXPECT_EQ(widths("<a:ln w=\"9525\"/><a:ln w=\"25400\"/>"), defaults);
  // A line without a width is passed over and takes no place, so the widths after it move up by
  // one. Three are kept.
  EXPECT_EQ(widths("<a:ln w=\"9525\"/><a:ln cap=\"flat\"/><a:ln w=\"25400\"/><a:ln w=\"38100\"/>"),
            (std::vector<float>{0.75f, 2.0f, 3.0f}));
  // The search is for the prefix PowerPoint writes.
  EXPECT_EQ(theme_line_widths("<lnStyleLst><ln w=\"9525\"/><ln w=\"25400\"/><ln w=\"38100\"/>"
                              "</lnStyleLst>"),
            defaults);
  EXPECT_EQ(theme_line_widths(""), defaults);
  // This function reads the attribute text of one line and returns the number as written. The
  // conversion to points is done elsewhere, so 12 stays 12.
  EXPECT_EQ(theme_line_width(" w=\"12\" cap=\"x\""), 12);
  EXPECT_FALSE(theme_line_width(" w=\"1e39\""));

  // The override element comes first and its name begins with the same letters, so a search by
  // bare prefix would stop at the wrong element.
  const ColorMap flipped = read_color_map(
      "<p:sldMaster xmlns:p=\"p\"><p:clrMapOvr/><p:clrMap xmlns:x=\"y\" tx1=\"lt1\" bg1=\"dk1\"/>"
      "</p:sldMaster>");
  EXPECT_EQ(flipped.at("tx1"), "lt1");
  EXPECT_EQ(flipped.at("bg1"), "dk1");
  // Attributes are stored under their names without the prefix, so a namespace declaration becomes
  // an entry as well. It does no harm to lookups of the colour names.
  EXPECT_EQ(flipped.at("x"), "y");
  EXPECT_EQ(pptx_scheme_color(kColors, flipped, "tx1"), (Rgb{255, 255, 255}));
  const ColorMap plain = read_color_map("<p:sldMaster/>");
  EXPECT_EQ(plain, (ColorMap{{"bg1", "lt1"}, {"tx1", "dk1"}, {"bg2", "lt2"}, {"tx2", "dk2"}}));
  // accent1 is not in the map and is then looked up in the theme under its own name.
  EXPECT_EQ(pptx_scheme_color(kColors, plain, "accent1"), (Rgb{0x44, 0x72, 0xC4}));
}

// The integers and numbers the walker reads: a non-finite value is no number.
TEST(PptxNumbers, IntegersAndFiniteNumbers) {
  struct Int {
    const char* text;
    std::optional<std::int64_t> value;
  };
  // The whole text must be a number, so a space, a fraction or an exponent refuses it. A single
  // leading plus is accepted, but not one followed by a minus. Both ends of the range are
  // readable, and one beyond the upper end gives no value instead of being held at the limit.
  const Int ints[] = {{"12", 12},
                      {"+12", 12},
                      {"-12", -12},
                      {"-9223372036854775808", INT64_MIN},
                      {"9223372036854775807", INT64_MAX},
                      {"9223372036854775808", std::nullopt},
                      {"", std::nullopt},
                      {"-", std::nullopt},
                      {"+-1", std::nullopt},
                      {"1.5", std::nullopt},
                      {" 1", std::nullopt},
                      {"1e3", std::nullopt}};
  for (const Int& c : ints) {
    EXPECT_EQ(parse_i64_owned(c.text), c.value) << c.text;
  }
  struct Number {
    const char* text;
    std::optional<double> value;
  };
  // 1e300 is accepted since a double can hold it, while 1e400 would overflow to infinity and is
  // refused like a written "inf".
  const Number numbers[] = {
      {"1.5", 1.5},          {"-2e3", -2000},       {"1e300", 1e300},   {"1e400", std::nullopt},
      {"nan", std::nullopt}, {"inf", std::nullopt}, {"x", std::nullopt}};
  for (const Number& c : numbers) {
    EXPECT_EQ(parse_finite_f64(c.text), c.value) << c.text;
  }
  // Finite as a double but not as a float: no number where a float is read.
  EXPECT_FALSE(parse_finite_f32(std::string("1e39")));
  // The unsigned reader covers the full 64-bit range, about twice what the signed one accepts.
  EXPECT_EQ(parse_u64_owned("18446744073709551615"), UINT64_MAX);
}

} // namespace
} // namespace vemra::render
