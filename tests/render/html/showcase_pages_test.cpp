// A slide with every shape kind and a sheet with merges, as whole pages. With
// VEMRA_PAGES_DIR=<folder> the pages are also written there, for the screenshots of
// tests/render/screenshots/take.sh in both browser engines.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "render/html/html.h"
#include "render/html/model_builders.h"

namespace vemra::render {
namespace {

using testing::paragraph_of;

// A 40 by 40 PNG of four quadrants: red, green / yellow, blue.
const std::vector<std::uint8_t> kQuadrants = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52,
    0x00, 0x00, 0x00, 0x28, 0x00, 0x00, 0x00, 0x28, 0x08, 0x02, 0x00, 0x00, 0x00, 0x03, 0x9c, 0x2f,
    0x3a, 0x00, 0x00, 0x00, 0x37, 0x49, 0x44, 0x41, 0x54, 0x78, 0xda, 0xed, 0xce, 0x31, 0x11, 0x00,
    0x30, 0x08, 0x04, 0xc1, 0xf7, 0xaf, 0x02, 0x39, 0xb8, 0x4a, 0x3c, 0x40, 0xc9, 0xce, 0x5c, 0xbf,
    0x97, 0x97, 0x8c, 0x4b, 0x2d, 0x02, 0x83, 0xc1, 0x60, 0x30, 0x18, 0x0c, 0xbe, 0x04, 0xf7, 0xbc,
    0xd5, 0x36, 0x18, 0x0c, 0x06, 0x83, 0xc1, 0x60, 0xf0, 0x1d, 0xf8, 0x03, 0x22, 0xc7, 0xde, 0x2b,
    0x7c, 0x60, 0x61, 0xe2, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

Image quadrants() {
  Image image;
  image.mime = "image/png";
  image.data = kQuadrants;
  image.alt = "quadrants";
  return image;
}

// Gives the shape an explicit empty content, so a caller sets only what sets its shape apart.
// Shapes that hold text, a picture or a table replace it.
Shape shape_at(float x, float y, float w, float h) {
  Shape shape;
  shape.content = ShapeEmpty{};
  shape.x = x;
  shape.y = y;
  shape.width = w;
  shape.height = h;
  return shape;
}

// The shapes stand on a grid without overlaps, so each can be judged by itself in a screenshot.
// Boxes are 120 wide with gaps of 20, which puts them at x 20, 160, 300, 440 and 580; the last
// ends at 700 on a slide of 720.
Slide showcase_slide() {
  Slide slide;
  slide.width = 720;
  slide.height = 405;
  slide.gradient = Gradient{{{0, {240, 244, 255}}, {1, {255, 255, 255}}}, 90};
  Shape rect = shape_at(20, 20, 120, 60);
  rect.fill = Rgb{0x44, 0x72, 0xc4};
  rect.content = ShapeText{paragraph_of("Rectangle")};
  Shape ellipse = shape_at(160, 20, 120, 60);
  ellipse.geometry = ShapeEllipse{};
  ellipse.outline = ShapeOutline{2, {0xc0, 0, 0}};
  ellipse.fill = Rgb{255, 230, 200};
  Shape round = shape_at(300, 20, 120, 60);
  round.geometry = ShapeRoundRect{0.1667f};
  round.gradient = Gradient{{{0, {255, 0, 0}}, {1, {0, 0, 255}}}, 0};
  Shape line = shape_at(440, 20, 120, 60);
  line.geometry = ShapeLine{};
  line.outline = ShapeOutline{2, {0, 0, 0}};
  line.arrow_end = true;
  Shape path = shape_at(580, 20, 120, 60);
  // The points are given in a space of 100 by 100 that belongs to the path, not in the slide's
  // points; the box is 120 by 60.
  path.geometry = ShapePath{"M0 100L50 0L100 100Z", 100, 100};
  path.fill = Rgb{0, 160, 0};
  Shape whole = shape_at(20, 120, 120, 120);
  whole.content = quadrants();
  Shape cropped = shape_at(160, 120, 120, 120);
  cropped.content = quadrants();
  cropped.crop = Crop{0.5f, 0, 0, 0.5f}; // only the blue quadrant
  Shape rotated = shape_at(300, 120, 120, 120);
  rotated.content = quadrants();
  // A quarter turn and a mirroring give different pictures depending on which comes first, and
  // four different quadrants make that visible. Mirrored first and then turned clockwise, blue
  // ends up top left; the other way round, red does.
  rotated.rotation = 90;
  rotated.flip_h = true;
  Shape table = shape_at(440, 120, 260, 80);
  // Two columns of 130 and two rows of 40 add up to the shape's 260 by 80, so the table fills its
  // box exactly.
  SlideTable grid;
  grid.col_widths = {130, 130};
  for (int r = 0; r < 2; ++r) {
    SlideTableRow row;
    row.height = 40;
    for (int c = 0; c < 2; ++c) {
      SlideTableCell cell;
      cell.paragraphs = {paragraph_of("cell " + std::to_string(r) + std::to_string(c))};
      cell.padding_left = cell.padding_right = 7.2f;
      cell.borders = {CellBorder{1, {0, 0, 0}}, CellBorder{1, {0, 0, 0}}, CellBorder{1, {0, 0, 0}},
                      CellBorder{1, {0, 0, 0}}};
      // Only the top row is filled. The explicit optional is needed because a bare Rgb and nullopt
      // have no common type for the conditional.
      cell.fill = r == 0 ? std::optional<Rgb>(Rgb{220, 220, 220}) : std::nullopt;
      row.cells.push_back(cell);
    }
    grid.rows.push_back(row);
  }
  table.content = grid;
  // The list copies the shapes, so a change to one of them after this line would not reach the
  // slide.
  slide.shapes = {rect, ellipse, round, line, path, whole, cropped, rotated, table};
  return slide;
}

SheetCell cell(std::string text) {
  SheetCell c;
  c.text = std::move(text);
  return c;
}

Sheet showcase_sheet() {
  Sheet sheet;
  sheet.name = "Merges";
  sheet.rows = {{cell("A1:B2 merged"), cell(""), cell("C1")},
                {cell(""), cell(""), cell("C2")},
                {cell("A3"), cell("B3"), cell("C3"), cell("D3:E4 merged, starts past row 3's end")},
                {cell("A4")},
                {cell("A5"), cell("B5"), cell("C5"), cell("D5"), cell("E5")}};
  // The second merge starts at column index 3, but the row now ends at index 2, so its first cell
  // is not stored at all.
  sheet.rows[2].resize(3); // D3 lies beyond its row
  // Each merge is first row, first column, number of rows and number of columns, counted from 0:
  // {2, 3, 2, 2} is D3:E4.
  sheet.merges = {{0, 0, 2, 2}, {2, 3, 2, 2}};
  // Far more than the five rows held here, as for a sheet of which only the beginning was read.
  sheet.total_rows = 1048576;
  return sheet;
}

// Does nothing unless the variable is set, so an ordinary test run leaves no files behind. Binary
// mode keeps line feeds as they are on every platform.
void write_page(const char* name, const std::string& page) {
  if (const char* dir = std::getenv("VEMRA_PAGES_DIR")) {
    std::ofstream(std::filesystem::path(dir) / name, std::ios::binary) << page;
  }
}

TEST(ShowcasePages, SlideWithEveryShapeKind) {
  Document doc;
  doc.content = Slides{showcase_slide()};
  const std::string page = to_html(doc, {});
  // Position 0 means the slide is the first thing in the body, with nothing written before it. How
  // the shapes look is left to the screenshots.
  EXPECT_EQ(testing::body_of(page).find("<div class=\"slide\""), 0u) << page;
  write_page("showcase-slide.html", page);
}

// Row 4 stores a single cell, so B and C have to be filled up with empty ones. D and E must get
// none: the merge from row 3 already covers them, and extra cells would be pushed out to its
// right.
TEST(ShowcasePages, SheetWithMerges) {
  Document doc;
  doc.content = Sheets{showcase_sheet()};
  const std::string page = to_html(doc, {});
  // Row 4 keeps its cells under columns A to C beside the merge of D3:E4.
  EXPECT_NE(page.find("<tr><th class=\"r\">4</th><td>A4</td><td></td><td></td></tr>"),
            std::string::npos)
      << page;
  write_page("showcase-sheet.html", page);
}

} // namespace
} // namespace vemra::render
