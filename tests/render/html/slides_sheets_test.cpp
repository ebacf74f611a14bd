// Slides and sheets: exact pieces of the HTML per case.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <optional>

#include "render/allocated_bytes.h"
#include "render/html/model_builders.h"
#include "render/model/sheet_grid.h"

namespace vemra::render {
namespace {

using testing::body_of;
using testing::paragraph_of;

std::string slide_html(const Slide& slide) {
  std::string out;
  html::write_slide(out, slide, {});
  return out;
}

std::string shape_html(const Shape& shape, std::size_t index = 0) {
  Slide slide;
  slide.width = 10;
  slide.height = 10;
  for (std::size_t i = 0; i < index; ++i) {
    slide.shapes.emplace_back().content = ShapeEmpty{};
  }
  slide.shapes.push_back(shape);
  std::string html = slide_html(slide);
  const std::string open =
      "<div class=\"slide\" style=\"width:10pt;height:10pt;background-color:#ffffff\">";
  html = html.substr(open.size(), html.size() - open.size() - 6);
  for (std::size_t i = 0; i < index; ++i) {
    html = html.substr(html.find("</div>") + 6);
  }
  return html;
}

Shape box(float width, float height) {
  Shape shape;
  shape.content = ShapeEmpty{};
  shape.width = width;
  shape.height = height;
  return shape;
}

TEST(Slides, ShapesExactHtml) {
  struct Case {
    const char* name;
    Shape shape;
    std::size_t index;
    std::string html;
  };
  Shape filled = box(100, 50);
  filled.fill = Rgb{0x44, 0x72, 0xc4};
  Shape ellipse = box(10, 10);
  ellipse.geometry = ShapeEllipse{};
  ellipse.outline = ShapeOutline{2, {0, 0, 0}};
  Shape round = box(200, 100);
  round.geometry = ShapeRoundRect{0.1667f};
  Shape text = box(10, 10);
  text.content = ShapeText{paragraph_of("t")};
  Shape rotated_picture = box(10, 10);
  Image png;
  png.mime = "image/png";
  png.data = {1};
  rotated_picture.content = png;
  rotated_picture.rotation = 90;
  rotated_picture.flip_h = true;
  Shape rotated_text = text;
  rotated_text.rotation = 90;
  rotated_text.flip_h = true;
  rotated_text.wrap = true;
  Shape arrow = box(10, 10);
  arrow.geometry = ShapeLine{};
  arrow.arrow_end = true;
  Shape path = box(10, 10);
  path.geometry = ShapePath{" M0 0L1 1 ", 2, 3};
  Shape cropped = rotated_picture;
  cropped.rotation = 0;
  cropped.flip_h = false;
  cropped.crop = Crop{0.1f, 0, 0.25f, 0};
  const Case cases[] = {
      {"filled rectangle", filled, 0,
       R"~(<div class="shape" style="left:0pt;top:0pt;width:100pt;height:50pt;background:#4472c4;"></div>)~"},
      {"ellipse with outline", ellipse, 0,
       R"~(<div class="shape" style="left:0pt;top:0pt;width:10pt;height:10pt;border-radius:50%;border:2pt solid #000000;"></div>)~"},
      {"rounded rectangle", round, 0,
       R"~(<div class="shape" style="left:0pt;top:0pt;width:200pt;height:100pt;border-radius:16.67pt;"></div>)~"},
      {"text box without insets", text, 0,
       R"~(<div class="shape" style="left:0pt;top:0pt;width:10pt;height:10pt;display:flex;flex-direction:column;justify-content:flex-start;padding:3.6pt 7.2pt 3.6pt 7.2pt;overflow:visible;white-space:nowrap;"><p style="">t</p></div>)~"},
      {"rotated and flipped picture", rotated_picture, 0,
       R"~(<div class="shape" style="left:0pt;top:0pt;width:10pt;height:10pt;transform:rotate(90deg) scale(-1,1);"><img src="data:image/png;base64,AQ==" alt="" style=""></div>)~"},
      {"text is never mirrored", rotated_text, 0,
       R"~(<div class="shape" style="left:0pt;top:0pt;width:10pt;height:10pt;display:flex;flex-direction:column;justify-content:flex-start;padding:3.6pt 7.2pt 3.6pt 7.2pt;overflow:visible;transform:rotate(90deg);"><p style="">t</p></div>)~"},
      {"line with an end arrow as shape 3", arrow, 3,
       R"~(<div class="shape" style="left:0pt;top:0pt;width:10pt;height:10pt;overflow:visible;"><svg style="position:absolute;left:0;top:0;width:100%;height:100%;overflow:visible"><defs><marker id="ar3" viewBox="0 0 10 10" refX="7" refY="5" markerWidth="4" markerHeight="4" orient="auto-start-reverse" markerUnits="strokeWidth"><path d="M0 0L10 5L0 10z" fill="#000"/></marker></defs><line x1="0" y1="0" x2="100%" y2="100%" marker-end="url(#ar3)"/></svg></div>)~"},
      {"path without fill", path, 0,
       R"~(<div class="shape" style="left:0pt;top:0pt;width:10pt;height:10pt;overflow:visible;"><svg viewBox="0 0 2 3" preserveAspectRatio="none" style="position:absolute;left:0;top:0;width:100%;height:100%;overflow:visible"><path d="M0 0L1 1" fill="none" fill-rule="evenodd"/></svg></div>)~"},
      {"cropped picture", cropped, 0,
       R"~(<div class="shape" style="left:0pt;top:0pt;width:10pt;height:10pt;"><div style="position:absolute;left:0;top:0;width:100%;height:100%;overflow:hidden"><img src="data:image/png;base64,AQ==" alt="" style="position:absolute;left:0%;top:-15.38%;width:100%;height:153.85%;max-width:none;max-height:none"></div></div>)~"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shape_html(c.shape, c.index), c.html) << c.name;
  }
}

TEST(Slides, PathTextCannotLeaveItsAttribute) {
  // The path text comes from the file; before it was escaped a quote ended the attribute.
  Shape path = box(10, 10);
  path.geometry = ShapePath{"M0 0\"/><script>alert(1)</script><path d=\"&", 1, 1};
  const std::string html = shape_html(path);
  EXPECT_NE(
      html.find(
          R"~(<path d="M0 0&quot;/&gt;&lt;script&gt;alert(1)&lt;/script&gt;&lt;path d=&quot;&amp;" fill="none")~"),
      std::string::npos)
      << html;
  EXPECT_EQ(html.find("<script"), std::string::npos);
}

TEST(Slides, CropShowsInEveryEngine) {
  // object-view-box is ignored by WebKitGTK, which showed the whole picture: the crop is a
  // clipping box holding the picture scaled and shifted by the crop fractions.
  Shape picture = box(10, 10);
  Image png;
  png.mime = "image/png";
  png.data = {1};
  picture.content = png;
  struct Case {
    const char* name;
    Crop crop;
    const char* style;
  };
  const Case cases[] = {
      {"bottom-right quarter", {0.5f, 0, 0, 0.5f}, "left:-100%;top:-100%;width:200%;height:200%;"},
      {"nothing left",
       {0.6f, 0.5f, 0.6f, 0.5f},
       "left:-50000%;top:-60000%;width:99999.99%;height:99999.99%;"},
      {"not a number", {std::nanf(""), 0, 0, 0}, "left:0%;top:0%;width:100%;height:99999.99%;"},
  };
  for (const auto& c : cases) {
    picture.crop = c.crop;
    const std::string html = shape_html(picture);
    EXPECT_NE(html.find(std::string("style=\"position:absolute;") + c.style), std::string::npos)
        << c.name << ": " << html;
    EXPECT_EQ(html.find("object-view-box"), std::string::npos) << c.name;
  }
}

// A line is drawn in an SVG of its shape's box, and an SVG of height or width 0 paints nothing:
// horizontal and vertical lines (rules, connectors) were invisible in both engines. The SVG is
// now at least the stroke's width across, centred on the line; a box wide enough is unchanged.
TEST(Slides, FlatLinesKeepTheirStroke) {
  struct Case {
    const char* name;
    float width, height;
    std::optional<ShapeOutline> outline;
    std::string svg;
  };
  const ShapeOutline two{2, {0, 0, 0}};
  const std::string stroke =
      R"~( stroke="#000000" stroke-width="2" vector-effect="non-scaling-stroke" stroke-linejoin="round")~";
  const Case cases[] = {
      {"horizontal", 100, 0, two,
       R"~(<svg style="position:absolute;left:0;top:-1pt;width:100%;height:2pt;overflow:visible"><line x1="0" y1="1pt" x2="100%" y2="1pt")~" +
           stroke + "/></svg>"},
      {"vertical without outline", 0, 50, std::nullopt,
       R"~(<svg style="position:absolute;left:-0.5pt;top:0;width:1pt;height:100%;overflow:visible"><line x1="0.5pt" y1="0" x2="0.5pt" y2="100%"/></svg>)~"},
      {"nearly flat", 100, 0.5f, two,
       R"~(<svg style="position:absolute;left:0;top:-0.75pt;width:100%;height:2pt;overflow:visible"><line x1="0" y1="0.75pt" x2="100%" y2="1.25pt")~" +
           stroke + "/></svg>"},
      {"a point", 0, 0, two,
       R"~(<svg style="position:absolute;left:-1pt;top:-1pt;width:2pt;height:2pt;overflow:visible"><line x1="1pt" y1="1pt" x2="1pt" y2="1pt")~" +
           stroke + "/></svg>"},
      {"diagonal", 100, 50, two,
       R"~(<svg style="position:absolute;left:0;top:0;width:100%;height:100%;overflow:visible"><line x1="0" y1="0" x2="100%" y2="100%")~" +
           stroke + "/></svg>"},
  };
  for (const auto& c : cases) {
    Shape line = box(c.width, c.height);
    line.geometry = ShapeLine{};
    line.outline = c.outline;
    EXPECT_EQ(shape_html(line), "<div class=\"shape\" style=\"left:0pt;top:0pt;width:" +
                                    css_number(c.width) + "pt;height:" + css_number(c.height) +
                                    "pt;overflow:visible;\">" + c.svg + "</div>")
        << c.name;
  }
}

// The drawn geometry is a positioned SVG and the text flows after it, so the SVG painted over
// the text: a filled cloud with a caption showed as an empty cloud. The shape is now its own
// stacking layer with its geometry below everything else inside it.
TEST(Slides, DrawnGeometryPaintsBelowItsText) {
  Shape cloud = box(100, 50);
  cloud.geometry = ShapePath{"M0 0L10 0L10 10Z", 10, 10};
  cloud.fill = Rgb{0x44, 0x72, 0xc4};
  cloud.content = ShapeText{paragraph_of("Cloud")};
  cloud.wrap = true;
  Shape arrow = box(100, 50);
  arrow.geometry = ShapeLine{};
  arrow.content = ShapeText{paragraph_of("Arrow")};
  arrow.wrap = true;
  const std::string text_box =
      "display:flex;flex-direction:column;justify-content:flex-start;padding:3.6pt 7.2pt 3.6pt "
      "7.2pt;overflow:visible;";
  EXPECT_EQ(
      shape_html(cloud),
      R"~(<div class="shape" style="left:0pt;top:0pt;width:100pt;height:50pt;)~" + text_box +
          R"~(z-index:0;"><svg viewBox="0 0 10 10" preserveAspectRatio="none" style="position:absolute;left:0;top:0;width:100%;height:100%;overflow:visible;z-index:-1"><path d="M0 0L10 0L10 10Z" fill="#4472c4" fill-rule="evenodd"/></svg><p style="">Cloud</p></div>)~");
  EXPECT_EQ(
      shape_html(arrow),
      R"~(<div class="shape" style="left:0pt;top:0pt;width:100pt;height:50pt;)~" + text_box +
          R"~(z-index:0;"><svg style="position:absolute;left:0;top:0;width:100%;height:100%;overflow:visible;z-index:-1"><line x1="0" y1="0" x2="100%" y2="100%"/></svg><p style="">Arrow</p></div>)~");
}

// A cropped picture wrote its whole data address at every use, and the closing pass folded the
// repeats only after the page held them all: 400 cropped uses of one 8 MiB picture ran the page
// writer out of memory. Its uses after the first are now references, as uncropped ones are.
TEST(Slides, CroppedPictureUsesShareOneAddress) {
  constexpr std::size_t kUses = 400;
  Image picture;
  picture.mime = "image/png";
  picture.data.assign(30000, 7);
  Slide slide;
  slide.width = 720;
  slide.height = 540;
  for (std::size_t k = 0; k < kUses; ++k) {
    Shape shape = box(10, 10);
    shape.content = picture; // the same bytes, as a reader shares one picture part
    shape.crop = Crop{0.1f, 0, 0.25f, 0};
    slide.shapes.push_back(shape);
  }
  // Kept as the background: written once with the page, not shared with the shapes.
  slide.background_image = picture;
  std::size_t addresses = 0;
  std::size_t written = 0;
  {
    html::PagePictures pictures;
    std::string out;
    html::write_slide(out, slide, {});
    written = out.size();
    for (std::size_t at = out.find(" src=\"data:"); at != std::string::npos;
         at = out.find(" src=\"data:", at + 1)) {
      ++addresses;
    }
  }
  EXPECT_EQ(addresses, 1u);
  const std::size_t address = std::string_view("\"data:image/png;base64,\"").size() + 40000;
  // The background's copy, the first use's, and each shape's markup with its short reference.
  EXPECT_LT(written, 2 * address + kUses * 400);

  // The page itself is the one that copies of the picture in every shape make.
  slide.shapes.resize(20);
  Document shared;
  shared.content = Slides{slide};
  Slide copies = slide;
  for (auto& shape : copies.shapes) {
    std::get<Image>(shape.content).data.assign(30000, 7);
  }
  Document copied;
  copied.content = Slides{copies};
  const std::string page = to_html(shared, {});
  EXPECT_EQ(page, to_html(copied, {}));
  EXPECT_NE(page.find("<img class=\"shared-0\" alt=\"\" style=\"position:absolute;"),
            std::string::npos);
}

// Fault: a slide's page started from 4 KiB and doubled as its pictures were written, copying all
// it held at every step: a slide of 16 distinct 4 MiB pictures spent most of its seconds in those
// copies and their fresh pages. The page is now reserved once for its pictures' base64.
TEST(Slides, PageOfLargePicturesIsRoomTakenOnce) {
  if (!test::AllocatedBytes::available())
    GTEST_SKIP() << "counts allocations through the sanitizer's hook";
  Slide slide;
  slide.width = 720;
  slide.height = 540;
  for (std::uint8_t k = 0; k < 8; ++k) {
    Image picture;
    picture.mime = "image/png";
    // A buffer of its own: every picture is written whole.
    picture.data = std::vector<std::uint8_t>(256 << 10, k);
    Shape shape = box(100, 100);
    shape.content = picture;
    slide.shapes.push_back(shape);
  }
  Document document;
  document.content = Slides{slide};
  std::string page;
  std::size_t allocated = 0;
  {
    test::AllocatedBytes counter;
    page = to_html(document, {});
    allocated = counter.bytes();
  }
  EXPECT_GT(page.size(), 8u * (256 << 10) / 3 * 4);
  EXPECT_LT(allocated, page.size() * 3 / 2);
}

TEST(Slides, BackgroundAndTable) {
  Slide plain;
  plain.width = 720;
  plain.height = 540;
  EXPECT_EQ(
      slide_html(plain),
      R"~(<div class="slide" style="width:720pt;height:540pt;background-color:#ffffff"></div>)~");
  Slide gradient = plain;
  gradient.gradient = Gradient{{{0, {255, 0, 0}}, {1, {0, 0, 255}}}, 90};
  EXPECT_EQ(
      slide_html(gradient),
      R"~(<div class="slide" style="width:720pt;height:540pt;background-color:#ffffff;background-image:linear-gradient(90deg,#ff0000 0%,#0000ff 100%)"></div>)~");
  EXPECT_EQ(
      html::gradient_stop_texts({{0.333f, {255, 0, 16}}, {-0.5f, {0, 0, 0}}, {1.7f, {0, 0, 0}}}),
      (std::vector<std::string>{"#ff0010 33%", "#000000 0%", "#000000 100%"}));

  SlideTable table;
  table.col_widths = {50, 60};
  SlideTableCell cell;
  cell.padding_left = 7.2f;
  cell.borders[0] = CellBorder{1, {0, 0, 0}};
  cell.paragraphs = {paragraph_of("c")};
  SlideTableCell covered;
  covered.covered = true;
  table.rows.push_back({{cell, covered}, 20});
  Shape shape = box(110, 20);
  shape.content = table;
  EXPECT_EQ(
      shape_html(shape),
      R"~(<div class="shape" style="left:0pt;top:0pt;width:110pt;height:20pt;overflow:visible;"><table style="table-layout:fixed;border-collapse:collapse;width:110pt"><colgroup><col style="width:50pt"><col style="width:60pt"></colgroup><tr style="height:20pt"><td style="vertical-align:top;padding:0pt 0pt 0pt 6.7pt;overflow-wrap:anywhere;border-left:1pt solid #000000;border-top:none;border-right:none;border-bottom:none;"><p style="">c</p></td></tr></table></div>)~");
}

std::string sheet_html(const Sheet& sheet, const std::vector<std::string>& terms = {}) {
  std::string out;
  html::write_sheet(out, sheet, html::prepare_terms(terms));
  return out;
}

SheetCell cell_of(std::string text) {
  SheetCell cell;
  cell.text = std::move(text);
  return cell;
}

TEST(Sheets, ExactHtml) {
  Sheet empty;
  empty.name = "Empty";
  EXPECT_EQ(
      sheet_html(empty),
      R"~(<div class="sheet"><h2>Empty</h2><table class="s"><colgroup><col></colgroup><tr><th class="r"></th></tr></table></div>)~");

  Sheet ragged;
  ragged.name = "R";
  ragged.rows = {{cell_of("a"), cell_of("b"), cell_of("c")},
                 {cell_of("1"), cell_of("2"), cell_of("3"), cell_of("4"), cell_of("a\nb")}};
  ragged.rows[0][0].bold = true;
  ragged.rows[0][0].align = Align::Right;
  ragged.rows[0][1].fill = Rgb{255, 255, 0};
  ragged.col_widths = {30};
  ragged.total_rows = 2;
  EXPECT_EQ(
      sheet_html(ragged),
      R"~(<div class="sheet"><h2>R</h2><table class="s f" style="width:241pt"><colgroup><col style="width:19pt"><col style="width:30pt"><col style="width:48pt"><col style="width:48pt"><col style="width:48pt"><col style="width:48pt"></colgroup><tr><th class="r"></th><th>A</th><th>B</th><th>C</th><th>D</th><th>E</th></tr><tr><th class="r">1</th><td style="font-weight:bold;text-align:right;">a</td><td style="background:#ffff00;">b</td><td class="o">c</td><td></td><td></td></tr><tr><th class="r">2</th><td>1</td><td>2</td><td>3</td><td>4</td><td>a<br>b</td></tr></table></div>)~");

  Sheet merged;
  merged.name = "M";
  merged.rows = {{cell_of("x"), cell_of(""), cell_of(""), cell_of("y")},
                 {cell_of(""), cell_of(""), cell_of(""), cell_of("z")}};
  merged.merges = {{0, 0, 2, 3}};
  merged.total_rows = 1048576;
  const std::string html = sheet_html(merged);
  EXPECT_NE(
      html.find(
          R"~(<tr><th class="r">1</th><td colspan="3" rowspan="2">x</td><td>y</td></tr><tr><th class="r">2</th><td>z</td></tr>)~"),
      std::string::npos)
      << html;
  EXPECT_NE(html.find(R"~(<div class="cap">Showing the first 2 of 1,048,576 rows</div>)~"),
            std::string::npos);

  Sheet capped;
  capped.rows.resize(100000);
  capped.total_rows = 1048576;
  EXPECT_NE(sheet_html(capped).find(
                R"~(<div class="cap">Showing the first 100,000 of 1,048,576 rows</div>)~"),
            std::string::npos);

  // A merge whose first cell lies past its row's end: before, its empty first cell had no
  // spans while the covered cells were skipped, so row 2 shifted left.
  Sheet beyond;
  beyond.rows = {{cell_of("a")}, {cell_of("b"), cell_of("c"), cell_of("d")}};
  beyond.merges = {{0, 1, 2, 2}};
  EXPECT_NE(
      sheet_html(beyond).find(
          R"~(<tr><th class="r">1</th><td>a</td><td colspan="2" rowspan="2"></td></tr><tr><th class="r">2</th><td>b</td></tr>)~"),
      std::string::npos)
      << sheet_html(beyond);

  Sheet wide;
  wide.rows = {std::vector<SheetCell>(12)};
  wide.merges = {{0, 8, 1, 10}};
  EXPECT_NE(sheet_html(wide).find(R"~(<td colspan="4">)~"), std::string::npos);
  Sheet marked;
  marked.rows = {{cell_of("1 < 2 total")}};
  EXPECT_NE(sheet_html(marked, {"TOTAL"}).find("<td>1 &lt; 2 <mark>total</mark></td>"),
            std::string::npos);
}

TEST(Sheets, Helpers) {
  EXPECT_EQ(html::column_letters(0), "A");
  EXPECT_EQ(html::column_letters(25), "Z");
  EXPECT_EQ(html::column_letters(26), "AA");
  EXPECT_EQ(html::column_letters(27), "AB");
  EXPECT_EQ(html::column_letters(701), "ZZ");
  EXPECT_EQ(html::column_letters(702), "AAA");
  EXPECT_EQ(html::group_thousands(999), "999");
  EXPECT_EQ(html::group_thousands(1000), "1,000");
  EXPECT_EQ(html::group_thousands(1234567), "1,234,567");
  // A row of 150 cells shows 150 columns; 300 widths make no column of their own.
  Sheet widths;
  widths.col_widths.assign(300, 10);
  widths.rows = {std::vector<SheetCell>(150)};
  const std::string html = sheet_html(widths);
  EXPECT_NE(html.find("<th>ET</th></tr>"), std::string::npos);
  EXPECT_EQ(html.find("<th>EU</th>"), std::string::npos);
}

// A sheet wider than the view lost its column widths: the table was laid out automatically, so
// the browser shrank the columns toward their content (dates broken over two lines in every
// .xls LibreOffice writes, whose widths run to the hundredth column). The grid is laid out with
// the widths it is given; a sheet without widths keeps the browser's layout.
TEST(Sheets, LaidOutWithTheWidthsGiven) {
  Sheet wide;
  wide.name = "People";
  wide.col_widths = {60, 90.5f, 90.5f, 75};
  wide.col_widths.resize(kMaxSheetColumns, kDefaultColumnWidth);
  wide.rows.assign(12, {cell_of("2026-01-15"), cell_of("Bartholomew")});
  wide.rows.push_back({cell_of("total"), cell_of(""), cell_of(""), cell_of("4")});
  const std::string html = sheet_html(wide);
  const std::string head =
      R"~(<div class="sheet"><h2>People</h2><table class="s f" style="width:342pt"><colgroup>)~"
      R"~(<col style="width:26pt"><col style="width:60pt"><col style="width:90.5pt">)~"
      R"~(<col style="width:90.5pt"><col style="width:75pt">)~"
      R"~(</colgroup><tr><th class="r"></th><th>A</th><th>B</th><th>C</th><th>D</th></tr>)~";
  EXPECT_EQ(html.substr(0, head.size()), head);
  EXPECT_NE(
      html.find(
          R"~(<tr><th class="r">12</th><td>2026-01-15</td><td class="o">Bartholomew</td><td></td><td></td></tr>)~"),
      std::string::npos);

  // Columns past the given widths get the default width; the row numbers room for their digits.
  Sheet tall;
  tall.col_widths = {-5};
  tall.rows.assign(1000, {cell_of("x"), cell_of("y")});
  const std::string tall_head =
      R"~(<div class="sheet"><h2></h2><table class="s f" style="width:88pt">)~"
      R"~(<colgroup><col style="width:40pt"><col style="width:-5pt"><col style="width:48pt">)~"
      R"~(</colgroup><tr>)~";
  EXPECT_EQ(sheet_html(tall).substr(0, tall_head.size()), tall_head);

  Sheet plain;
  plain.rows = {{cell_of("a"), cell_of("b")}};
  EXPECT_EQ(
      sheet_html(plain),
      R"~(<div class="sheet"><h2></h2><table class="s"><colgroup><col><col><col></colgroup><tr><th class="r"></th><th>A</th><th>B</th></tr><tr><th class="r">1</th><td>a</td><td>b</td></tr></table></div>)~");
}

SheetCell number_of(std::string text) {
  SheetCell cell = cell_of(std::move(text));
  cell.numeric = true;
  cell.align = Align::Right;
  return cell;
}

// The rows of a grid laid out with widths, after its header row.
std::string grid_rows(const std::vector<std::vector<SheetCell>>& rows,
                      const std::vector<Merge>& merges = {}) {
  Sheet sheet;
  sheet.rows = rows;
  sheet.merges = merges;
  sheet.col_widths.assign(kMaxSheetColumns, 30);
  const std::string html = sheet_html(sheet);
  const std::size_t body = html.find("</tr>") + 5;
  return html.substr(body, html.size() - body - std::string("</table></div>").size());
}

// Cells of a sheet laid out with its widths split numbers and words over two lines ("1689" over
// "9", "spreadshee" over "t"): the cells' own wrapping beat the table's, and the table let a line
// break between any two characters. Now a cell breaks only where its text may wrap; what is
// wider than its column is cut at the cell's edge unless the cell beside it is empty ("o": it
// runs on there), and a number, date or time that could wrap stays on one line ("n").
TEST(Sheets, CellsKeepNumbersAndWordsWhole) {
  struct Case {
    const char* what;
    std::vector<std::vector<SheetCell>> rows;
    std::vector<Merge> merges;
    const char* cells;
  };
  const Case cases[] = {
      {"beside full cells, and in the last column",
       {{number_of("16899"), cell_of("spreadsheet"), cell_of("long words here")}},
       {},
       R"~(<tr><th class="r">1</th><td style="text-align:right;">16899</td><td>spreadsheet</td><td>long words here</td></tr>)~"},
      {"beside an empty cell, or past the row's end",
       {{cell_of("spreadsheet"), cell_of(""), cell_of("x")}, {cell_of("a"), cell_of("word")}},
       {},
       R"~(<tr><th class="r">1</th><td class="o">spreadsheet</td><td></td><td>x</td></tr>)~"
       R"~(<tr><th class="r">2</th><td>a</td><td class="o">word</td><td></td></tr>)~"},
      {"numbers that cannot wrap, and numbers, dates and times that could",
       {{number_of("1,234.50"), number_of("12.5%"), number_of("$40"), number_of("(7)"),
         number_of("1.2E+05"), number_of("10:30 AM"), number_of("15-Jan-26"),
         number_of("2026/01/15"), number_of("-5"), number_of("1 234"), cell_of("x")}},
       {},
       R"~(<tr><th class="r">1</th><td style="text-align:right;">1,234.50</td>)~"
       R"~(<td style="text-align:right;">12.5%</td><td style="text-align:right;">$40</td>)~"
       R"~(<td style="text-align:right;">(7)</td><td style="text-align:right;">1.2E+05</td>)~"
       R"~(<td class="n" style="text-align:right;">10:30 AM</td>)~"
       R"~(<td class="n" style="text-align:right;">15-Jan-26</td>)~"
       R"~(<td class="n" style="text-align:right;">2026/01/15</td>)~"
       R"~(<td class="n" style="text-align:right;">-5</td>)~"
       R"~(<td class="n" style="text-align:right;">1 234</td><td>x</td></tr>)~"},
      {"a date that could wrap beside an empty cell",
       {{number_of("15 January 2026"), cell_of("")}, {cell_of("a"), cell_of("b"), cell_of("c")}},
       {},
       R"~(<tr><th class="r">1</th><td class="o n" style="text-align:right;">15 January 2026</td><td></td><td></td></tr>)~"
       R"~(<tr><th class="r">2</th><td>a</td><td>b</td><td>c</td></tr>)~"},
      {"a merged cell looks past its span; a cell beside a merge does not run into it",
       {{cell_of("title"), cell_of(""), cell_of(""), cell_of("")},
        {cell_of("text"), cell_of(""), cell_of("next"), cell_of("")},
        {cell_of("beside"), cell_of(""), cell_of(""), cell_of("")}},
       {{0, 0, 1, 2}, {1, 0, 1, 2}, {2, 1, 1, 2}},
       R"~(<tr><th class="r">1</th><td colspan="2" class="o">title</td><td></td><td></td></tr>)~"
       R"~(<tr><th class="r">2</th><td colspan="2">text</td><td class="o">next</td><td></td></tr>)~"
       R"~(<tr><th class="r">3</th><td>beside</td><td colspan="2"></td><td></td></tr>)~"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(grid_rows(c.rows, c.merges), c.cells) << c.what;
  }
  // A sheet without widths keeps the browser's layout and its cells as they were.
  Sheet plain;
  plain.rows = {{cell_of("spreadsheet"), cell_of("")}, {number_of("10:30 AM")}};
  const std::string html = sheet_html(plain);
  EXPECT_NE(html.find(R"~(<table class="s"><colgroup><col><col><col></colgroup>)~"),
            std::string::npos);
  EXPECT_NE(html.find(R"~(<td>spreadsheet</td><td></td>)~"), std::string::npos);
  EXPECT_NE(html.find(R"~(<td style="text-align:right;">10:30 AM</td>)~"), std::string::npos);
}

// A sheet's page holds the grid's rules after the page's own; other pages do not. Before, the
// white of a sheet ended at the view's edge and a wide grid scrolled over the grey page.
TEST(Sheets, PageHoldsTheGridRules) {
  Document sheets;
  sheets.content = Sheets(1);
  const std::string page = to_html(sheets, {});
  EXPECT_NE(page.find(std::string(kPageStyleSheet) + std::string(html::kSheetRules) + "</style>"),
            std::string::npos);
  EXPECT_TRUE(html::kSheetRules.starts_with(".sheet{width:fit-content;min-width:100%}"));
  EXPECT_EQ(to_html(Document{}, {}).find(".sheet{width"), std::string::npos);
}

// A LibreOffice-made .xls showed 85 empty columns after its 15th: its width records, one for
// every column, each made a column. The grid draws the columns up to the last one that holds a
// cell, or on a sheet laid out with its widths that a merge reaches; never past the columns kept.
TEST(Sheets, DrawsTheUsedColumns) {
  struct Case {
    const char* what;
    std::size_t widths;
    std::vector<std::size_t> row_lengths;
    std::vector<Merge> merges;
    const char* last; // the last column letter drawn, or "" for none
  };
  const Case cases[] = {
      {"width records past the cells", 100, {15, 3}, {}, "O"},
      {"a merge past the cells", 100, {3}, {{0, 2, 1, 5}}, "G"},
      {"a merge past the columns kept", 100, {3}, {{0, 98, 1, 10}}, "CV"},
      {"a merge below the rows held", 100, {3}, {{1, 2, 1, 9}}, "C"},
      {"widths without cells", 300, {0}, {}, ""},
      {"no widths, a merge past the cells", 0, {3}, {{0, 2, 1, 5}}, "C"},
  };
  for (const Case& c : cases) {
    Sheet sheet;
    sheet.col_widths.assign(c.widths, 40);
    for (std::size_t length : c.row_lengths)
      sheet.rows.emplace_back(length, cell_of("v"));
    sheet.merges = c.merges;
    const std::string html = sheet_html(sheet);
    const std::string header = html.substr(0, html.find("</tr>"));
    const std::string end = *c.last ? std::string("<th>") + c.last + "</th>"
                                    : std::string(R"~(<tr><th class="r"></th>)~");
    EXPECT_TRUE(header.ends_with(end)) << c.what << ": " << header;
  }
  // The table is as wide as the columns drawn and the row numbers.
  Sheet fifteen;
  fifteen.col_widths.assign(kMaxSheetColumns, 40);
  fifteen.rows = {std::vector<SheetCell>(15, cell_of("v"))};
  EXPECT_NE(sheet_html(fifteen).find(R"~(<table class="s f" style="width:619pt">)~"),
            std::string::npos);
}

// Overlapping merges shifted a row's cells to the left: a merge whose first cell lay under an
// earlier one wrote no span but still left its other cells out, and a merge running into an
// earlier one spanned cells that one already covered. The first merge covering a cell wins it.
TEST(Sheets, OverlappingMergesKeepEveryColumn) {
  struct Case {
    const char* what;
    std::vector<Merge> merges;
    const char* rows;
  };
  const Case cases[] = {
      {"first cell under an earlier merge",
       {{0, 0, 2, 2}, {1, 1, 2, 2}},
       R"~(<tr><th class="r">1</th><td colspan="2" rowspan="2">a1</td><td>c1</td><td>d1</td></tr>)~"
       R"~(<tr><th class="r">2</th><td>c2</td><td>d2</td></tr>)~"
       R"~(<tr><th class="r">3</th><td>a3</td><td>b3</td><td>c3</td><td>d3</td></tr>)~"},
      {"two merges from one first cell",
       {{0, 0, 1, 3}, {0, 0, 2, 2}},
       R"~(<tr><th class="r">1</th><td colspan="3">a1</td><td>d1</td></tr>)~"
       R"~(<tr><th class="r">2</th><td>a2</td><td>b2</td><td>c2</td><td>d2</td></tr>)~"
       R"~(<tr><th class="r">3</th><td>a3</td><td>b3</td><td>c3</td><td>d3</td></tr>)~"},
      {"running into an earlier merge",
       {{0, 1, 2, 1}, {1, 0, 1, 3}},
       R"~(<tr><th class="r">1</th><td>a1</td><td rowspan="2">b1</td><td>c1</td><td>d1</td></tr>)~"
       R"~(<tr><th class="r">2</th><td colspan="1">a2</td><td>c2</td><td>d2</td></tr>)~"
       R"~(<tr><th class="r">3</th><td>a3</td><td>b3</td><td>c3</td><td>d3</td></tr>)~"},
      {"cut short below by an earlier merge",
       {{2, 1, 1, 2}, {0, 0, 3, 3}},
       R"~(<tr><th class="r">1</th><td colspan="3" rowspan="2">a1</td><td>d1</td></tr>)~"
       R"~(<tr><th class="r">2</th><td>d2</td></tr>)~"
       R"~(<tr><th class="r">3</th><td>a3</td><td colspan="2">b3</td><td>d3</td></tr>)~"},
  };
  for (const Case& c : cases) {
    Sheet sheet;
    for (int r = 1; r <= 3; ++r) {
      std::vector<SheetCell> row;
      for (char col = 'a'; col <= 'd'; ++col)
        row.push_back(cell_of(std::string(1, col) + std::to_string(r)));
      sheet.rows.push_back(row);
    }
    sheet.merges = c.merges;
    const std::string html = sheet_html(sheet);
    const std::size_t body = html.find("</tr>") + 5; // after the header row
    EXPECT_EQ(html.substr(body), std::string(c.rows) + "</table></div>") << c.what;
  }
}

TEST(Sheets, ManyLargeMergesStayCheap) {
  // Overlapping merges over a whole sheet: marked in constant time each.
  Sheet sheet;
  sheet.rows.assign(200, std::vector<SheetCell>(100));
  sheet.merges.assign(100000, Merge{0, 0, 1u << 30, 1u << 30});
  sheet.merges.push_back({UINT64_MAX, UINT64_MAX, UINT64_MAX, UINT64_MAX});
  const std::string html = sheet_html(sheet);
  EXPECT_NE(html.find(R"~(<td colspan="100" rowspan="200">)~"), std::string::npos);
  EXPECT_EQ(html.find("<td></td>"), std::string::npos);
}

} // namespace
} // namespace vemra::render
