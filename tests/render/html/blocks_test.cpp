// Block lists, tables, pictures and frames: exact HTML per case.
#include <gtest/gtest.h>

#include "render/html/model_builders.h"

namespace vemra::render {
namespace {

using testing::blocks_html;
using testing::paragraph_of;

// Takes the blocks by value and moves them in. Spans and background keep their defaults, so each
// case sets only the properties whose HTML it checks; an empty list gives a cell with nothing
// between its tags.
TableCell cell_of(std::vector<Block> blocks) {
  TableCell cell;
  cell.blocks = std::move(blocks);
  return cell;
}

// Sets only placement and content. Size, distances, offsets, background and border stay at their
// defaults until a case assigns them, which is why the shortest expected strings carry no such
// styles.
Frame frame_of(FramePlacement placement, std::vector<Block> blocks) {
  Frame frame;
  frame.placement = placement;
  frame.blocks = std::move(blocks);
  return frame;
}

// The bytes need not form a real PNG: the expected HTML holds nothing but their base64, so one or
// two bytes are enough. Width and height stay unset, which gives an empty style attribute.
Image png(std::vector<std::uint8_t> data) {
  Image image;
  image.mime = "image/png";
  image.data = std::move(data);
  return image;
}

TEST(Tables, ExactHtml) {
  struct Case {
    const char* name;
    Table table;
    std::string html;
  };
  Table bordered;
  bordered.borders = true;
  // The table's own width is the sum of its columns, 100 + 200 = 300pt, and comes with fixed
  // layout. The other tables set no widths and so expect neither a colgroup nor a style.
  bordered.col_widths = {100, 200};
  bordered.rows.push_back({cell_of({paragraph_of("a")}), cell_of({paragraph_of("b")})});
  Table spans;
  TableCell wide = cell_of({});
  // One cell covers both limits: a colspan of 5000 comes out as 1000, and a rowspan of 1 leaves no
  // attribute. The cell beside it shows that a rowspan of 3 is written.
  wide.colspan = 5000;
  wide.rowspan = 1;
  wide.background = Rgb{0xee, 0xee, 0xee};
  TableCell tall = cell_of({});
  tall.rowspan = 3;
  spans.rows.push_back({wide, tall});
  Table breaks;
  // A page break between paragraphs and a section break at the end of a cell expect the same rule
  // element, and neither splits the table.
  breaks.rows.push_back({cell_of({paragraph_of("a"), PageBreak{}, paragraph_of("b")}),
                         cell_of({paragraph_of("c"), SectionBreak{}})});
  const Case cases[] = {
      {"bordered table with widths", bordered,
       R"~(<table class="t" style="table-layout:fixed;width:300pt"><colgroup><col style="width:100pt"><col style="width:200pt"></colgroup><tr><td><p style="">a</p></td><td><p style="">b</p></td></tr></table>)~"},
      {"spans are capped at 1000 and 1 is not written", spans,
       R"~(<table class="t nb"><tr><td colspan="1000" style="background:#eeeeee"></td><td rowspan="3"></td></tr></table>)~"},
      {"breaks in cells are dashed rules", breaks,
       R"~(<table class="t nb"><tr><td><p style="">a</p><hr class="pb"><p style="">b</p></td><td><p style="">c</p><hr class="pb"></td></tr></table>)~"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(blocks_html({c.table}), c.html) << c.name;
  }
}

TEST(Images, ExactHtml) {
  // Four bytes leave one over after a group of three, so the base64 ends in two padding
  // characters; the two-byte picture below ends in one.
  Image sized = png({'a', 'b', 'c', 'd'});
  sized.width = 10;
  sized.height = 20.5f;
  sized.alt = "a \"logo\"";
  EXPECT_EQ(blocks_html({png({0xff, 0x00})}),
            R"~(<img src="data:image/png;base64,/wA=" alt="" style="">)~");
  EXPECT_EQ(
      blocks_html({sized}),
      R"~(<img src="data:image/png;base64,YWJjZA==" alt="a &quot;logo&quot;" style="width:10pt;height:20.5pt;">)~");
  // Only the picture types of the model become data: addresses.
  Image html_picture = png({'<', 'b', '>'});
  // Only the type changes here, so the placeholder text depends on the mime string and not on the
  // bytes.
  html_picture.mime = "text/html";
  EXPECT_EQ(blocks_html({html_picture}), R"~(<span style="font-style:italic">[picture]</span>)~");
}

TEST(Frames, Placements) {
  struct Case {
    const char* name;
    Frame frame;
    std::optional<PageGeometry> geometry;
    std::string html;
  };
  // Page width and height, then four equal margins of 72. Being equal, they cannot show which
  // margin an offset uses.
  const std::optional<PageGeometry> page = PageGeometry{612, 792, 72, 72, 72, 72};
  Frame inline_box = frame_of(PlaceInline{}, {paragraph_of("x")});
  inline_box.width = 100;
  inline_box.height = 50;
  inline_box.background = Rgb{255, 255, 0};
  inline_box.border = FrameBorder{1, {0, 0, 0}};
  Frame float_right = frame_of(PlaceFloatRight{}, {png({1})});
  // Only the left distance is set, yet the expected margin has 6pt on the right. The margin order
  // is top, right, bottom, left.
  float_right.dist_left = 9;
  Frame float_left = frame_of(PlaceFloatLeft{}, {paragraph_of("x")});
  // Four different distances, so a swapped side would show in the margin 1pt 12pt 2pt 3pt.
  float_left.dist_right = 12;
  float_left.dist_top = 1;
  float_left.dist_bottom = 2;
  float_left.dist_left = 3;
  Frame page_anchored = frame_of(PlaceAbsolute{false, true, false}, {png({1})});
  page_anchored.x = 50;
  page_anchored.y = 10;
  // Copied after x and y are set, so the two frames differ only in where x is measured from.
  // Without geometry both expect left:50pt; with it, the margin-based one expects 50 + 72 = 122pt.
  Frame page_anchored_from_page = page_anchored;
  std::get<PlaceAbsolute>(page_anchored_from_page.placement).x_from_page = true;
  // The flags are x from page, y from page, behind the text. The wrapper sits at the margin, so x
  // becomes 100 - 72 = 28pt, and the last flag gives z-index -1.
  Frame paragraph_anchored = frame_of(PlaceAbsolute{true, false, true}, {png({1})});
  paragraph_anchored.x = 100;
  paragraph_anchored.y = 20;
  const Case cases[] = {
      {"inline box with every box style", inline_box, std::nullopt,
       R"~(<div style="display:inline-block;vertical-align:top;box-sizing:border-box;max-width:100%;width:100pt;min-height:50pt;background:#ffff00;border:1pt solid #000000;"><div style="padding:3.6pt 7.2pt;overflow:hidden"><p style="">x</p></div></div>)~"},
      {"block placement writes only its alignment", frame_of(PlaceBlock{Align::Center}, {png({1})}),
       std::nullopt,
       R"~(<div style="text-align:center;"><img src="data:image/png;base64,AQ==" alt="" style=""></div>)~"},
      {"float right keeps 6 pt on the right", float_right, std::nullopt,
       R"~(<div style="float:right;box-sizing:border-box;max-width:100%;margin:0pt 6pt 0pt 9pt"><img src="data:image/png;base64,AQ==" alt="" style=""></div>)~"},
      {"float left", float_left, std::nullopt,
       R"~(<div style="float:left;box-sizing:border-box;max-width:100%;margin:1pt 12pt 2pt 3pt"><div style="padding:3.6pt 7.2pt;overflow:hidden"><p style="">x</p></div></div>)~"},
      {"page-anchored without geometry ignores x_from_page", page_anchored, std::nullopt,
       R"~(<div style="position:absolute;left:50pt;top:10pt;z-index:2;box-sizing:border-box;max-width:100%;"><img src="data:image/png;base64,AQ==" alt="" style=""></div>)~"},
      {"page-anchored x from page without geometry", page_anchored_from_page, std::nullopt,
       R"~(<div style="position:absolute;left:50pt;top:10pt;z-index:2;box-sizing:border-box;max-width:100%;"><img src="data:image/png;base64,AQ==" alt="" style=""></div>)~"},
      {"page-anchored x from the margin", page_anchored, page,
       R"~(<div style="position:absolute;left:122pt;top:10pt;z-index:2;box-sizing:border-box;max-width:100%;"><img src="data:image/png;base64,AQ==" alt="" style=""></div>)~"},
      {"paragraph-anchored, x from the page, behind the text", paragraph_anchored, page,
       R"~(<div style="min-height:20pt"><div style="position:relative;height:0;z-index:-1;"><div style="position:absolute;left:28pt;top:20pt;box-sizing:border-box;max-width:100%;"><img src="data:image/png;base64,AQ==" alt="" style=""></div></div></div>)~"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(blocks_html({c.frame}, c.geometry), c.html) << c.name;
  }
}

TEST(Frames, ParagraphAnchoredFramesReserveRoom) {
  // Neither offset is measured from the page, so the frame hangs from its place in the text and
  // needs room kept for it.
  Frame anchored = frame_of(PlaceAbsolute{false, false, false}, {paragraph_of("x")});
  anchored.y = 20;
  anchored.height = 100;
  Frame lower = anchored;
  lower.y = 50;
  // The room is the lowest bottom edge, not a sum: 20 + 100 = 120 and 50 + 100 = 150 give 150pt.
  // One wrapper opens before the first anchored frame and also holds the paragraph between the
  // two.
  const std::string html =
      blocks_html({paragraph_of("before"), anchored, paragraph_of("after"), lower});
  EXPECT_TRUE(html.starts_with(R"~(<p style="">before</p><div style="min-height:150pt">)~"))
      << html;
  EXPECT_TRUE(html.ends_with("</div></div></div></div>")) << html;

  Frame on_page = anchored;
  // With y measured from the page, the same offset and height reserve nothing in the text flow.
  std::get<PlaceAbsolute>(on_page.placement).y_from_page = true;
  EXPECT_FALSE(blocks_html({on_page}).starts_with("<div style=\"min-height:"));
  // A frame that ends above its paragraph takes no room.
  Frame above = anchored;
  // The bottom edge is -200 + 100 = -100, so there is no height to reserve.
  above.y = -200;
  EXPECT_FALSE(blocks_html({above}).starts_with("<div style=\"min-height:"));
}

TEST(Frames, PiecesBetweenBreaks) {
  // The break comes first, with no text before it; the rule and the paragraph are expected inside
  // a single padded box.
  Frame frame = frame_of(PlaceInline{}, {PageBreak{}, paragraph_of("x")});
  EXPECT_EQ(
      blocks_html({frame}),
      R"~(<div style="display:inline-block;vertical-align:top;box-sizing:border-box;max-width:100%;"><div style="padding:3.6pt 7.2pt;overflow:hidden"><hr class="pb"><p style="">x</p></div></div>)~");
}

} // namespace
} // namespace vemra::render
