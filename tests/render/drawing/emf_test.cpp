// EMF records built byte by byte, each case with the exact SVG it must give.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "render/drawing/bitmap_decode.h"
#include "render/drawing/emf_converter.h"
#include "render/drawing/metafile.h"
#include "render/drawing/metafile_builder.h"
#include "render/drawing/svg_check.h"

namespace vemra::render {
namespace {

using test::EmfBuilder;
using test::Fields;

// The converter's own record numbers, so that a case cannot drift from what it reads.
using enum emf::RecordType;

// The start tag for a builder made without bounds. `body_of` cuts it off as a literal prefix, so a
// changed attribute, or even a changed order of attributes, makes the cases show whole documents
// instead of their bodies.
constexpr const char* kRoot =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\" "
    "viewBox=\"0 0 100 100\" preserveAspectRatio=\"none\">";
// The polygon (1,2), (3,4), (5,6) as the initial state draws it: white brush, black pen 1 wide,
// even-odd filling. Many cases expect it to prove that a record left the state alone or that a
// later record was not read.
constexpr const char* kTriangle =
    "<path d=\"M1 2L3 4L5 6Z\" fill=\"#ffffff\" fill-rule=\"evenodd\" stroke=\"#000000\" "
    "stroke-width=\"1\"/>";

// The drawing between the empty defs and the end tag, or the whole document when it has defs;
// "(nothing)" when the converter gives nothing.
std::string body_of(const EmfBuilder& b) {
  const auto svg = emf_to_svg(b.bytes());
  if (!svg)
    return "(nothing)";
  // The prefix includes the empty defs, so a drawing that defines a clip path does not match and
  // comes back whole. A test that expects definitions therefore compares the full document.
  const std::string prefix = std::string(kRoot) + "<defs></defs>";
  // Both ends must match before anything is cut. The 6 subtracted below is the length of the end
  // tag.
  if (svg->starts_with(prefix) && svg->ends_with("</svg>"))
    return svg->substr(prefix.size(), svg->size() - prefix.size() - 6);
  return *svg;
}

// The records are a `std::function` so that a case can capture the helpers of its test, and the
// body is a string so that it can be joined from several elements.
struct Case {
  const char* name;
  std::function<void(EmfBuilder&)> records;
  std::string body;
};

// Every case gets its own builder, so objects, position and mapping do not carry over to the next
// one. A mismatch is reported with the case's name and the remaining cases still run.
void run(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    EmfBuilder b;
    c.records(b);
    EXPECT_EQ(body_of(b), c.body) << c.name;
  }
}

TEST(EmfToSvg, DocumentAndHeader) {
  // Bounds (10, 20)-(109, 69) give the width 100, the height 50 and that view box.
  EmfBuilder b(10, 20, 109, 69);
  b.poly16(kPolygon16, {1, 2, 3, 4, 5, 6});
  // Both edges of the bounds belong to the picture: 109 - 10 + 1 = 100 and 69 - 20 + 1 = 50. The
  // points keep their own values, since the view box does the shifting.
  EXPECT_EQ(emf_to_svg(b.bytes()),
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"50\" viewBox=\"10 20 "
            "100 50\" preserveAspectRatio=\"none\"><defs></defs>" +
                std::string(kTriangle) + "</svg>");

  // The two cases with bad bounds also hold a polygon, so it is the header that rejects them and
  // not an empty drawing. Their widths come to 5 - 10 + 1 = -4 and 9,999,999 + 1 = 10,000,000.
  const struct {
    const char* name;
    test::ByteVector bytes;
  } rejected[] = {
      {"header only", EmfBuilder().bytes()},
      {"right below left", EmfBuilder(10, 0, 5, 10).poly16(kPolygon16, {1, 2, 3, 4}).bytes()},
      {"width of 10,000,000",
       EmfBuilder(0, 0, 9'999'999, 10).poly16(kPolygon16, {1, 2, 3, 4}).bytes()},
      {"empty", {}},
  };
  for (const auto& r : rejected)
    EXPECT_EQ(emf_to_svg(r.bytes), std::nullopt) << r.name;
  // Exactly 44 bytes that pass the check: accepted, but nothing is drawn.
  test::ByteVector short_header = EmfBuilder().bytes();
  // The signature lies in bytes 40 to 43, so 44 bytes are the fewest that still contain it.
  short_header.resize(44);
  EXPECT_EQ(emf_to_svg(short_header), std::nullopt);
  // A wrong signature or a first record that is not the header.
  test::ByteVector bad = EmfBuilder().poly16(kPolygon16, {1, 2, 3, 4}).bytes();
  // One byte of the signature changes and the polygon stays, so the missing result comes from the
  // header check.
  bad[40] = 'X';
  EXPECT_EQ(emf_to_svg(bad), std::nullopt);
}

// The cases that end the loop put a second polygon or a damaged record after the first. Reading on
// would add a second path to the expected triangle.
TEST(EmfToSvg, RecordLoopEndsOnDamageAndEof) {
  run({
      {"a record of size 4 ends the loop, what came before stays",
       [](EmfBuilder& b) {
         b.poly16(kPolygon16, {1, 2, 3, 4, 5, 6});
         // A record begins with its type and its size, 8 bytes together. A size of 4 does not even
         // cover those, and stepping on by it would take the size field for the next type.
         b.record_with_size(kPolygon16, 4, Fields());
         b.poly16(kPolygon16, {7, 7, 8, 8});
       },
       kTriangle},
      {"a record running past the data ends the loop",
       [](EmfBuilder& b) {
         b.poly16(kPolygon16, {1, 2, 3, 4, 5, 6});
         // The size is a multiple of four, so its alignment is not what is wrong. Added to a
         // 32-bit position it would wrap to 8 bytes before the record, which a check on the
         // wrapped sum would let through.
         b.record_with_size(kPolygon16, 0xFFFFFFF8, Fields().zeros(20));
       },
       kTriangle},
      {"records after EOF are not read",
       [](EmfBuilder& b) {
         b.poly16(kPolygon16, {1, 2, 3, 4, 5, 6});
         b.eof();
         b.poly16(kPolygon16, {7, 7, 8, 8});
       },
       kTriangle},
      {"a record too short for its fields is skipped",
       [](EmfBuilder& b) {
         // A rectangle needs four 32-bit fields and gets two. The record's size is still sound, so
         // the loop can step over it and go on, unlike the damaged sizes above.
         b.record(kRectangle, Fields().i32(0).i32(0));
         b.poly16(kPolygon16, {1, 2, 3, 4, 5, 6});
       },
       kTriangle},
  });
}

TEST(EmfToSvg, AtMost500000RecordsAreRead) {
  // The header is the first record read; the polygon is the 500,000th record or the 500,001st.
  for (const int fillers : {499'998, 499'999}) {
    EmfBuilder b;
    // Setting the text colour draws nothing and does not affect a polygon, so the fillers change
    // nothing but the count.
    b.repeat(kSetTextColor, Fields().u32(0), fillers);
    b.poly16(kPolygon16, {1, 2, 3, 4, 5, 6});
    EXPECT_EQ(body_of(b), fillers == 499'998 ? kTriangle : "(nothing)") << fillers;
  }
}

TEST(EmfToSvg, ShapesOutsideAPath) {
  run({
      {"polygon",
       [](EmfBuilder& b) {
         b.poly16(kPolygon16, {1, 2, 3, 4, 5, 6});
       },
       kTriangle},
      {"32-bit polygon",
       [](EmfBuilder& b) {
         b.poly32(kPolygon, {1, 2, 3, 4, 5, 6});
       },
       kTriangle},
      {"polyline of one point is stroked, not filled",
       [](EmfBuilder& b) {
         // One point gives a path with a move and no line, yet the element is written. Later tests
         // use this to read a single mapped coordinate from the output.
         b.poly16(kPolyline16, {1, 2});
       },
       "<path d=\"M1 2\" fill=\"none\" stroke=\"#000000\" stroke-width=\"1\"/>"},
      {"a count beyond the record takes the points that are there",
       [](EmfBuilder& b) {
         // After the 16 bytes of bounds the count promises 1000 points, but five 16-bit values
         // follow. They make two whole points, and the odd 9 is dropped.
         b.record(kPolyline16, Fields().zeros(16).u32(1000).i16(1).i16(2).i16(3).i16(4).i16(9));
       },
       "<path d=\"M1 2L3 4\" fill=\"none\" stroke=\"#000000\" stroke-width=\"1\"/>"},
      {"Bézier of five points: one cubic, the fifth point ignored",
       [](EmfBuilder& b) {
         // A Bézier uses one start point and then three points for a cubic, so four of the five
         // are used. The leftover point cannot form another cubic.
         b.poly16(kPolyBezier16, {0, 0, 1, 1, 2, 2, 3, 3, 4, 4});
       },
       "<path d=\"M0 0C1 1 2 2 3 3\" fill=\"none\" stroke=\"#000000\" stroke-width=\"1\"/>"},
      {"Bézier-to starts at the current position",
       [](EmfBuilder& b) {
         b.pair(kMoveToEx, 5, 5);
         // This form carries no start point of its own: all three points go into the cubic, and
         // the path's move comes from the current position (5, 5).
         b.poly16(kPolyBezierTo16, {1, 1, 2, 2, 3, 3});
       },
       "<path d=\"M5 5C1 1 2 2 3 3\" fill=\"none\" stroke=\"#000000\" stroke-width=\"1\"/>"},
      {"rectangle", [](EmfBuilder& b) { b.box(kRectangle, 0, 0, 10, 5); },
       "<path d=\"M0 0L10 0L10 5L0 5Z\" fill=\"#ffffff\" fill-rule=\"evenodd\" stroke=\"#000000\" "
       "stroke-width=\"1\"/>"},
      {"ellipse", [](EmfBuilder& b) { b.box(kEllipse, 0, 0, 100, 50); },
       "<path d=\"M100 25C100 38.81 77.61 50 50 50C22.39 50 0 38.81 0 25C0 11.19 22.39 0 50 "
       "0C77.61 0 100 11.19 100 25Z\" fill=\"#ffffff\" fill-rule=\"evenodd\" stroke=\"#000000\" "
       "stroke-width=\"1\"/>"},
      {"winding fill mode",
       [](EmfBuilder& b) {
         // Mode 2 changes the fill rule from the initial evenodd to nonzero. The rest of the
         // element is that of `kTriangle`.
         b.u32_record(kSetPolyFillMode, 2);
         b.poly16(kPolygon16, {1, 2, 3, 4, 5, 6});
       },
       "<path d=\"M1 2L3 4L5 6Z\" fill=\"#ffffff\" fill-rule=\"nonzero\" stroke=\"#000000\" "
       "stroke-width=\"1\"/>"},
  });
}

// Fault: outside a path bracket LINETO and POLYLINETO only moved the current position, so every
// line a chart drew with MOVETOEX and LINETO (its gridlines and axes) was missing.
TEST(EmfToSvg, LinesOutsideAPathAreStroked) {
  // Builds the element expected for a line-to or polyline-to, with the black pen 1 wide. `rest`
  // goes in before the end of the tag, for the clip attribute used at the end of this test.
  const auto line = [](const std::string& points, const std::string& rest = "") {
    return "<polyline points=\"" + points +
           "\" fill=\"none\" stroke=\"#000000\" stroke-width=\"1\"" + rest + "/>";
  };
  run({
      {"move, line-to and polyline-to, each from the current position",
       [](EmfBuilder& b) {
         b.pair(kMoveToEx, 1, 2);
         b.pair(kLineTo, 3, 4);
         // The polyline-to holds a single point and still draws a line, because it starts where
         // the line-to ended, at (3, 4). The two records give two elements and are not joined.
         b.poly16(kPolylineTo16, {5, 6});
       },
       line("1,2 3,4") + line("3,4 5,6")},
      {"a line-to without a move starts at the origin",
       [](EmfBuilder& b) { b.pair(kLineTo, 7, 8); }, line("0,0 7,8")},
      {"polyline-to of three points is one polyline; the 32-bit form the same",
       [](EmfBuilder& b) {
         b.pair(kMoveToEx, 0, 0);
         b.poly16(kPolylineTo16, {10, 0, 10, 10, 0, 10});
         // The first polyline-to leaves the position at its last point (0, 10), which is where
         // this one must start.
         b.poly32(kPolylineTo, {5, 5});
       },
       line("0,0 10,0 10,10 0,10") + line("0,10 5,5")},
      {"polyline-to without points draws nothing",
       [](EmfBuilder& b) {
         b.pair(kMoveToEx, 1, 1);
         b.poly16(kPolylineTo16, {});
       },
       "(nothing)"},
      {"the null pen draws nothing, and the position still moves",
       [](EmfBuilder& b) {
         // The high bit marks a stock object: 0x80000008 is the null pen and 0x80000007, selected
         // below, the black one. The visible line starts at (2, 2), so the undrawn line-to did
         // move the position.
         b.u32_record(kSelectObject, 0x80000008);
         b.pair(kMoveToEx, 1, 1);
         b.pair(kLineTo, 2, 2);
         b.u32_record(kSelectObject, 0x80000007);
         b.pair(kLineTo, 3, 3);
       },
       line("2,2 3,3")},
      {"the pen's colour and width under the mapping",
       [](EmfBuilder& b) {
         // The viewport extent scales in this mode but not in the initial one. With the window
         // extent still at 1 x 1 the factor is 2, so (1, 2) becomes (2, 4) and the pen of 3
         // becomes 6.
         b.u32_record(kSetMapMode, 8);
         b.pair(kSetViewportExtEx, 2, 2);
         // Colours keep red in the lowest byte, so 0x0000FF is written as #ff0000.
         b.create_pen(0, 0, 3, 0x0000FF);
         b.u32_record(kSelectObject, 0);
         b.pair(kMoveToEx, 1, 2);
         b.pair(kLineTo, 3, 4);
       },
       "<polyline points=\"2,4 6,8\" fill=\"none\" stroke=\"#ff0000\" stroke-width=\"6\"/>"},
      {"a polyline leaves the position where it was; a Bézier-to moves it",
       [](EmfBuilder& b) {
         // The line-to after the polyline still starts at (1, 1), while the one after the
         // Bézier-to starts at that curve's end (5, 5).
         b.pair(kMoveToEx, 1, 1);
         b.poly16(kPolyline16, {5, 5, 6, 6});
         b.pair(kLineTo, 2, 2);
         b.poly16(kPolyBezierTo16, {3, 3, 4, 4, 5, 5});
         b.pair(kLineTo, 9, 9);
       },
       "<path d=\"M5 5L6 6\" fill=\"none\" stroke=\"#000000\" stroke-width=\"1\"/>" +
           line("1,1 2,2") +
           "<path d=\"M2 2C3 3 4 4 5 5\" fill=\"none\" stroke=\"#000000\" stroke-width=\"1\"/>" +
           line("5,5 9,9")},
      {"inside a bracket the lines go to the path, not to the drawing",
       [](EmfBuilder& b) {
         b.pair(kMoveToEx, 1, 1);
         b.record(kBeginPath);
         b.pair(kLineTo, 2, 2);
         b.poly16(kPolylineTo16, {3, 3});
         b.record(kEndPath);
         // The bracket is closed, so this line is drawn at once and comes before the stroked path
         // in the output. It starts at (3, 3), which shows that lines inside the bracket moved the
         // position too.
         b.pair(kLineTo, 4, 4);
         b.record(kStrokePath, Fields().zeros(16));
       },
       line("3,3 4,4") +
           "<path d=\"L2 2L3 3\" fill=\"none\" stroke=\"#000000\" stroke-width=\"1\"/>"},
  });
  // The clip path in force applies to the lines.
  EmfBuilder b;
  // This case stands outside the table because a document with definitions is not reduced to its
  // body.
  b.record(kBeginPath);
  b.box(kRectangle, 0, 0, 10, 5);
  b.record(kEndPath);
  b.record(kSelectClipPath, Fields().u32(5));
  b.pair(kMoveToEx, 1, 1);
  b.pair(kLineTo, 3, 4);
  const auto svg = emf_to_svg(b.bytes());
  ASSERT_TRUE(svg);
  // What follows the definitions is compared, so this checks the reference to the clip. The text
  // of a definition is checked in the Clipping test.
  EXPECT_TRUE(svg->ends_with("</defs>" + line("1,1 3,4", " clip-path=\"url(#c1)\"") + "</svg>"))
      << *svg;
}

TEST(EmfToSvg, PathBracket) {
  run({
      {"move and line stroked",
       [](EmfBuilder& b) {
         b.record(kBeginPath);
         b.pair(kMoveToEx, 1, 2);
         b.pair(kLineTo, 3, 4);
         b.record(kEndPath);
         b.record(kStrokePath, Fields().zeros(16));
       },
       "<path d=\"M1 2L3 4\" fill=\"none\" stroke=\"#000000\" stroke-width=\"1\"/>"},
      {"rectangle inside a path writes nothing by itself",
       [](EmfBuilder& b) {
         b.record(kBeginPath);
         // Inside a bracket a shape only adds to the path. Nothing paints that path here, so the
         // converter has nothing to give.
         b.box(kRectangle, 0, 0, 10, 5);
         b.record(kEndPath);
       },
       "(nothing)"},
      {"rectangle and ellipse filled as one path",
       [](EmfBuilder& b) {
         b.record(kBeginPath);
         b.box(kRectangle, 0, 0, 10, 5);
         // A quarter of an ellipse is one cubic whose control points lie about 0.5523 of the
         // radius from the axis. With a radius of 1 around (1, 1) this gives 1 + 0.55 = 1.55 and 1
         // - 0.55 = 0.45.
         b.box(kEllipse, 0, 0, 2, 2);
         b.record(kEndPath);
         // Filling writes no stroke attributes, since SVG draws no stroke by default. Both figures
         // share one path element, so the fill rule applies to them together.
         b.record(kFillPath, Fields().zeros(16));
       },
       "<path d=\"M0 0L10 0L10 5L0 5ZM2 1C2 1.55 1.55 2 1 2C0.45 2 0 1.55 0 1C0 0.45 0.45 0 1 "
       "0C1.55 0 2 0.45 2 1Z\" fill=\"#ffffff\" fill-rule=\"evenodd\"/>"},
      {"stroke and fill, closed figure",
       [](EmfBuilder& b) {
         b.record(kBeginPath);
         b.poly16(kPolylineTo16, {1, 1, 2, 2});
         b.record(kCloseFigure);
         b.record(kEndPath);
         b.record(kStrokeAndFillPath, Fields().zeros(16));
       },
       "<path d=\"L1 1L2 2Z\" fill=\"#ffffff\" fill-rule=\"evenodd\" stroke=\"#000000\" "
       "stroke-width=\"1\"/>"},
      {"a painted path is taken: a second paint draws nothing",
       [](EmfBuilder& b) {
         b.record(kBeginPath);
         b.poly16(kPolygon16, {1, 2, 3, 4, 5, 6});
         b.record(kEndPath);
         b.record(kFillPath, Fields().zeros(16));
         // Painting uses the path up. If it were kept, the expected text would hold the same
         // element twice.
         b.record(kFillPath, Fields().zeros(16));
       },
       "<path d=\"M1 2L3 4L5 6Z\" fill=\"#ffffff\" fill-rule=\"evenodd\"/>"},
      {"abort path drops it",
       [](EmfBuilder& b) {
         b.record(kBeginPath);
         b.poly16(kPolygon16, {1, 2, 3, 4, 5, 6});
         b.record(kAbortPath);
         b.record(kFillPath, Fields().zeros(16));
       },
       "(nothing)"},
      {"Bézier outside a path loses what was pending in the path",
       [](EmfBuilder& b) {
         b.record(kBeginPath);
         b.pair(kMoveToEx, 9, 9);
         b.pair(kLineTo, 8, 8);
         b.record(kEndPath);
         // The curve starts at (8, 8), the position reached inside the bracket, and is drawn at
         // once. It also clears the closed path, so the stroke record after it finds nothing to
         // paint.
         b.poly16(kPolyBezierTo16, {1, 1, 2, 2, 3, 3});
         b.record(kStrokePath, Fields().zeros(16));
       },
       "<path d=\"M8 8C1 1 2 2 3 3\" fill=\"none\" stroke=\"#000000\" stroke-width=\"1\"/>"},
  });
}

TEST(EmfToSvg, ObjectsAndStockObjects) {
  run({
      {"null pen: fill, no stroke",
       [](EmfBuilder& b) {
         b.u32_record(kSelectObject, 0x80000008);
         b.poly16(kPolygon16, {1, 2, 3, 4, 5, 6});
       },
       "<path d=\"M1 2L3 4L5 6Z\" fill=\"#ffffff\" fill-rule=\"evenodd\"/>"},
      {"null brush, then the white brush again",
       [](EmfBuilder& b) {
         // A null brush must be written as fill="none", because SVG fills with black when the
         // attribute is missing. A null pen can simply leave the stroke attributes out.
         b.u32_record(kSelectObject, 0x80000005);
         b.poly16(kPolygon16, {1, 2, 3, 4, 5, 6});
         b.u32_record(kSelectObject, 0x80000000);
         b.poly16(kPolygon16, {1, 2, 3, 4, 5, 6});
       },
       "<path d=\"M1 2L3 4L5 6Z\" fill=\"none\" stroke=\"#000000\" stroke-width=\"1\"/>" +
           std::string(kTriangle)},
      {"stock grey brush and white pen",
       [](EmfBuilder& b) {
         // A brush and a pen are selected separately: taking the white pen does not undo the grey
         // brush chosen just before.
         b.u32_record(kSelectObject, 0x80000002);
         b.u32_record(kSelectObject, 0x80000006);
         b.poly16(kPolygon16, {1, 2, 3, 4, 5, 6});
       },
       "<path d=\"M1 2L3 4L5 6Z\" fill=\"#808080\" fill-rule=\"evenodd\" stroke=\"#ffffff\" "
       "stroke-width=\"1\"/>"},
      {"created pen and brush",
       [](EmfBuilder& b) {
         // The builder takes the index, the style, the width and the colour for a pen, and the
         // index, the style and the colour for a brush. Pens and brushes share one index space, so
         // they get different numbers here.
         b.create_pen(1, 0, 3, 0x0000FF);
         b.create_brush(2, 0, 0x00FF00);
         b.u32_record(kSelectObject, 1);
         b.u32_record(kSelectObject, 2);
         b.poly16(kPolygon16, {1, 2, 3, 4, 5, 6});
       },
       "<path d=\"M1 2L3 4L5 6Z\" fill=\"#00ff00\" fill-rule=\"evenodd\" stroke=\"#ff0000\" "
       "stroke-width=\"3\"/>"},
      {"extended pen, null style by its low bits",
       [](EmfBuilder& b) {
         // The style 0x10005 has the null style 5 in its low bits and a pen type above them.
         // Comparing the whole value with 5 would miss it and draw a red outline 4 wide.
         b.record(kExtCreatePen, Fields().u32(1).zeros(16).u32(0x10005).u32(4).u32(0).u32(0xFF));
         b.u32_record(kSelectObject, 1);
         b.poly16(kPolygon16, {1, 2, 3, 4, 5, 6});
       },
       "<path d=\"M1 2L3 4L5 6Z\" fill=\"#ffffff\" fill-rule=\"evenodd\"/>"},
      {"null brush object",
       [](EmfBuilder& b) {
         // Style 1 makes this a null brush, so its green colour must not show.
         b.create_brush(0, 1, 0x00FF00);
         b.u32_record(kSelectObject, 0);
         b.poly16(kPolygon16, {1, 2, 3, 4, 5, 6});
       },
       "<path d=\"M1 2L3 4L5 6Z\" fill=\"none\" stroke=\"#000000\" stroke-width=\"1\"/>"},
      {"index 4096 is never stored",
       [](EmfBuilder& b) {
         b.create_pen(4096, 0, 5, 0xFF);
         // Selecting an index that holds nothing keeps the current pen. A stored pen would show as
         // a red stroke 5 wide.
         b.u32_record(kSelectObject, 4096);
         b.poly16(kPolygon16, {1, 2, 3, 4, 5, 6});
       },
       kTriangle},
      {"a deleted object selects nothing",
       [](EmfBuilder& b) {
         b.create_pen(3, 0, 5, 0xFF);
         b.u32_record(kDeleteObject, 3);
         b.u32_record(kSelectObject, 3);
         // Deleting an index that was not created must do no harm. The selection of the deleted
         // pen before it leaves the initial black pen in force.
         b.u32_record(kDeleteObject, 99);
         b.poly16(kPolygon16, {1, 2, 3, 4, 5, 6});
       },
       kTriangle},
      {"a pen of width 0 is written 1 wide",
       [](EmfBuilder& b) {
         b.create_pen(0, 0, 0, 0);
         b.u32_record(kSelectObject, 0);
         b.poly16(kPolygon16, {1, 2, 3, 4, 5, 6});
       },
       kTriangle},
  });
}

TEST(EmfToSvg, SaveAndRestore) {
  run({
      {"restore -1 brings the earlier pen back",
       [](EmfBuilder& b) {
         b.create_pen(0, 0, 1, 0xFF);
         // The red pen is created before the save but selected after it, so the saved state still
         // has the black pen. The argument -1 goes back by one save.
         b.record(kSaveDc);
         b.u32_record(kSelectObject, 0);
         b.u32_record(kRestoreDc, static_cast<std::uint32_t>(-1));
         b.poly16(kPolygon16, {1, 2, 3, 4, 5, 6});
       },
       kTriangle},
      {"restore 0 changes nothing",
       [](EmfBuilder& b) {
         b.record(kSaveDc);
         b.u32_record(kSelectObject, 0x80000008);
         // The null pen selected after the save stays in force, so the polygon has no stroke.
         b.u32_record(kRestoreDc, 0);
         b.poly16(kPolygon16, {1, 2, 3, 4, 5, 6});
       },
       "<path d=\"M1 2L3 4L5 6Z\" fill=\"#ffffff\" fill-rule=\"evenodd\"/>"},
      {"restore 1000 pops at most 64 states",
       [](EmfBuilder& b) {
         // The loop saves 70 states with pen colours 0 to 69. Popping 64 of them ends on number 69
         // - 63 = 6, hence #060000. Index 0 is overwritten each time, so this also needs a saved
         // state to keep the pen's values and not just its index.
         for (std::uint32_t i = 0; i < 70; ++i) {
           b.create_pen(0, 0, 1, i);
           b.u32_record(kSelectObject, 0);
           b.record(kSaveDc);
         }
         b.u32_record(kRestoreDc, 1000);
         b.poly16(kPolyline16, {1, 2});
       },
       "<path d=\"M1 2\" fill=\"none\" stroke=\"#060000\" stroke-width=\"1\"/>"},
      // Saves had no cap, and each copies the state: a small file could ask for gigabytes.
      {"saves past a depth of 4096 are ignored",
       [](EmfBuilder& b) {
         b.create_pen(0, 0, 1, 0x0A);
         b.u32_record(kSelectObject, 0);
         // These saves fill the stack with the pen 0x0A. The three colours tell the outcomes
         // apart: 0x0B would mean that the extra save was stored, and 0x0C that the restore did
         // nothing.
         for (int i = 0; i < 4096; ++i)
           b.record(kSaveDc);
         b.create_pen(0, 0, 1, 0x0B);
         b.u32_record(kSelectObject, 0);
         b.record(kSaveDc); // ignored: the stack is full
         b.create_pen(0, 0, 1, 0x0C);
         b.u32_record(kSelectObject, 0);
         b.u32_record(kRestoreDc, static_cast<std::uint32_t>(-1));
         b.poly16(kPolyline16, {1, 2});
       },
       "<path d=\"M1 2\" fill=\"none\" stroke=\"#0a0000\" stroke-width=\"1\"/>"},
      {"a restore on an empty stack is ignored",
       [](EmfBuilder& b) {
         b.u32_record(kSelectObject, 0x80000008);
         b.record(kRestoreDc);
         b.poly16(kPolygon16, {1, 2, 3, 4, 5, 6});
       },
       "<path d=\"M1 2L3 4L5 6Z\" fill=\"#ffffff\" fill-rule=\"evenodd\"/>"},
  });
}

TEST(EmfToSvg, Mapping) {
  run({
      {"viewport (2, 2) over window (1, 1) doubles coordinates and pen widths",
       [](EmfBuilder& b) {
         b.u32_record(kSetMapMode, 8);
         b.pair(kSetViewportExtEx, 2, 2);
         b.create_pen(0, 0, 10, 0);
         b.u32_record(kSelectObject, 0);
         // Two logical sizes are scaled by the same factor 2: the points, such as (1, 2) to (2,
         // 4), and the pen, from 10 to 20.
         b.poly16(kPolygon16, {1, 2, 3, 4, 5, 6});
       },
       "<path d=\"M2 4L6 8L10 12Z\" fill=\"#ffffff\" fill-rule=\"evenodd\" stroke=\"#000000\" "
       "stroke-width=\"20\"/>"},
      {"a window extent of (0, 5) leaves x unscaled",
       [](EmfBuilder& b) {
         b.u32_record(kSetMapMode, 8);
         b.pair(kSetViewportExtEx, 2, 2);
         // A width of 0 cannot divide, so x keeps the factor 1 and not the viewport's 2. The
         // height still counts: 10 · 2 / 5 = 4.
         b.pair(kSetWindowExtEx, 0, 5);
         b.poly16(kPolyline16, {10, 10});
       },
       "<path d=\"M10 4\" fill=\"none\" stroke=\"#000000\" stroke-width=\"1\"/>"},
      {"origins",
       [](EmfBuilder& b) {
         // Origins apply in the initial mode as well. The window origin is subtracted and the
         // viewport origin added: 110 - 100 + 5 = 15 and 120 - 100 + 5 = 25.
         b.pair(kSetWindowOrgEx, 100, 100);
         b.pair(kSetViewportOrgEx, 5, 5);
         b.poly16(kPolyline16, {110, 120});
       },
       "<path d=\"M15 25\" fill=\"none\" stroke=\"#000000\" stroke-width=\"1\"/>"},
      {"world transform",
       [](EmfBuilder& b) {
         // The six values are the two rows of the matrix and then the translation, applied to a
         // row vector. For (1, 2), x = 0 · 1 - 1 · 2 + 10 = 8 and y = 1 · 1 + 0 · 2 + 20 = 21.
         b.record(kSetWorldTransform, Fields().f32(0).f32(1).f32(-1).f32(0).f32(10).f32(20));
         b.poly16(kPolyline16, {1, 2});
       },
       "<path d=\"M8 21\" fill=\"none\" stroke=\"#000000\" stroke-width=\"1\"/>"},
      {"modify: identity",
       [](EmfBuilder& b) {
         b.record(kSetWorldTransform, Fields().f32(2).f32(0).f32(0).f32(2).f32(0).f32(0));
         // Mode 1 resets the transform and ignores the matrix in the record. If the zeros were
         // used, the point would land on (0, 0).
         b.record(kModifyWorldTransform, Fields().zeros(24).u32(1));
         b.poly16(kPolyline16, {1, 2});
       },
       "<path d=\"M1 2\" fill=\"none\" stroke=\"#000000\" stroke-width=\"1\"/>"},
      {"modify: left then right multiply with the same scaling matrix",
       [](EmfBuilder& b) {
         // Two equal scalings give the same product from either side, so this case shows that
         // modes 2 and 3 both multiply: 2 · 2 = 4 for the points and the pen. The next case tells
         // the sides apart.
         b.record(kModifyWorldTransform, Fields().f32(2).f32(0).f32(0).f32(2).f32(0).f32(0).u32(2));
         b.record(kModifyWorldTransform, Fields().f32(2).f32(0).f32(0).f32(2).f32(0).f32(0).u32(3));
         b.poly16(kPolyline16, {1, 2});
       },
       "<path d=\"M4 8\" fill=\"none\" stroke=\"#000000\" stroke-width=\"4\"/>"},
      {"modify: left multiply puts the new translation under the old scale",
       [](EmfBuilder& b) {
         b.record(kSetWorldTransform, Fields().f32(2).f32(0).f32(0).f32(2).f32(0).f32(0));
         // With mode 2 the new matrix is applied to the point first: (0 + 5) · 2 = 10. With mode 3
         // further down it is applied last: 0 · 2 + 5 = 5.
         b.record(kModifyWorldTransform, Fields().f32(1).f32(0).f32(0).f32(1).f32(5).f32(0).u32(2));
         b.poly16(kPolyline16, {0, 0});
         // Setting the transform replaces it, so the second half starts from the plain scale again
         // and not from the product above.
         b.record(kSetWorldTransform, Fields().f32(2).f32(0).f32(0).f32(2).f32(0).f32(0));
         b.record(kModifyWorldTransform, Fields().f32(1).f32(0).f32(0).f32(1).f32(5).f32(0).u32(3));
         b.poly16(kPolyline16, {0, 0});
       },
       "<path d=\"M10 0\" fill=\"none\" stroke=\"#000000\" stroke-width=\"2\"/>"
       "<path d=\"M5 0\" fill=\"none\" stroke=\"#000000\" stroke-width=\"2\"/>"},
      {"a NaN transform writes 0 and the thinnest pen",
       [](EmfBuilder& b) {
         const float nan = std::numeric_limits<float>::quiet_NaN();
         // The NaN reaches x and the pen's scale but not y, which is 0 · 1 + 1 · 2 = 2. Neither
         // bad value may appear as text, since an SVG number cannot be NaN.
         b.record(kSetWorldTransform, Fields().f32(nan).f32(0).f32(0).f32(1).f32(0).f32(0));
         b.poly16(kPolyline16, {1, 2});
       },
       "<path d=\"M0 2\" fill=\"none\" stroke=\"#000000\" stroke-width=\"1\"/>"},
  });
}

// Fault: the extents scaled in every mapping mode, so a picture in the text mode (the initial
// one) that set a window extent of 1365 x 1024 drew its picture as a box of 1 x 1.
TEST(EmfToSvg, MappingModes) {
  const std::string pen5 = "stroke=\"#000000\" stroke-width=\"5\"/>";
  // The cases capture these helpers by reference. That holds because `run` calls them before this
  // test's scope ends.
  const auto triangle = [](EmfBuilder& b) { b.poly16(kPolygon16, {1, 2, 3, 4, 5, 6}); };
  const auto pen = [](EmfBuilder& b, std::int32_t width) {
    b.create_pen(0, 0, width, 0);
    b.u32_record(kSelectObject, 0);
  };
  run({
      {"the text mode ignores the window and viewport extents",
       [&](EmfBuilder& b) {
         // If these extents counted, x would be scaled by 2 / 1365 and the triangle would shrink
         // almost to a point.
         b.pair(kSetWindowExtEx, 1365, 1024);
         b.pair(kSetViewportExtEx, 2, 2);
         triangle(b);
       },
       kTriangle},
      {"set as the text mode, the same",
       [&](EmfBuilder& b) {
         b.u32_record(kSetMapMode, 1);
         b.pair(kSetWindowExtEx, 1365, 1024);
         triangle(b);
       },
       kTriangle},
      {"the text mode keeps the origins",
       [](EmfBuilder& b) {
         b.pair(kSetWindowExtEx, 1365, 1024);
         // The extents are set but ignored, while both origins still shift the point: 110 - 100 +
         // 5 = 15 and 120 - 100 + 5 = 25.
         b.pair(kSetWindowOrgEx, 100, 100);
         b.pair(kSetViewportOrgEx, 5, 5);
         b.poly16(kPolyline16, {110, 120});
       },
       "<path d=\"M15 25\" fill=\"none\" stroke=\"#000000\" stroke-width=\"1\"/>"},
      {"the isotropic mode scales by the extents",
       [&](EmfBuilder& b) {
         // The factor is 20 / 10 = 2 on both axes, and it applies to the initial pen as well,
         // which becomes 2 wide.
         b.u32_record(kSetMapMode, 7);
         b.pair(kSetWindowExtEx, 10, 10);
         b.pair(kSetViewportExtEx, 20, 20);
         triangle(b);
       },
       "<path d=\"M2 4L6 8L10 12Z\" fill=\"#ffffff\" fill-rule=\"evenodd\" "
       "stroke=\"#000000\" stroke-width=\"2\"/>"},
      {"back to the text mode, the extents stop scaling",
       [&](EmfBuilder& b) {
         // The extents are given while they do scale, and the mode is changed afterwards. The mode
         // in force when the polygon is drawn decides, not the one in force when the extents were
         // set.
         b.u32_record(kSetMapMode, 8);
         b.pair(kSetViewportExtEx, 2, 2);
         b.u32_record(kSetMapMode, 1);
         triangle(b);
       },
       kTriangle},
      {"modes outside 1 to 8 are refused",
       [&](EmfBuilder& b) {
         b.u32_record(kSetMapMode, 8);
         b.pair(kSetViewportExtEx, 2, 2);
         // None of the three records below may replace mode 8. The doubled point (6, 8) and the
         // pen 2 wide show that it stays.
         b.u32_record(kSetMapMode, 0);
         b.u32_record(kSetMapMode, 9);
         b.record(kSetMapMode); // too short to read
         b.poly16(kPolyline16, {3, 4});
       },
       "<path d=\"M6 8\" fill=\"none\" stroke=\"#000000\" stroke-width=\"2\"/>"},
      {"a restore brings the saved mode back",
       [&](EmfBuilder& b) {
         // The extents come before the save, so they are still there after the restore. If the
         // mode were not restored with the state, the triangle would come out doubled.
         b.pair(kSetViewportExtEx, 2, 2);
         b.record(kSaveDc);
         b.u32_record(kSetMapMode, 8);
         b.u32_record(kRestoreDc, static_cast<std::uint32_t>(-1));
         triangle(b);
       },
       kTriangle},
      // A device of 10 units per millimetre across and 5 down: units of 0.01 mm are 0.1 and
      // 0.05 device units, and y grows upwards.
      {"the 0.01 mm mode",
       [&](EmfBuilder& b) {
         b.device(1000, 500, 100, 100);
         b.u32_record(kSetMapMode, 3);
         pen(b, 100);
         // The points give 100 · 0.1 = 10 and -200 · -0.05 = 10, then 100 and 50. The pen is
         // scaled by the geometric mean of the two factors: 100 · √(0.1 · 0.05) = 7.07.
         b.poly16(kPolyline16, {100, -200, 1000, -1000});
       },
       "<path d=\"M10 10L100 50\" fill=\"none\" stroke=\"#000000\" stroke-width=\"7.07\"/>"},
      {"the 0.1 mm mode, with the window origin",
       [&](EmfBuilder& b) {
         b.device(1000, 500, 100, 100);
         b.u32_record(kSetMapMode, 2);
         // Units of 0.1 mm are 1 and 0.5 device units here. The origin is subtracted before y is
         // turned over: (80 - 100) · -0.5 = 10.
         b.pair(kSetWindowOrgEx, 0, 100);
         b.pair(kSetWindowExtEx, 7, 7); // not used by a metric mode
         b.poly16(kPolyline16, {10, 80});
       },
       "<path d=\"M10 10\" fill=\"none\" stroke=\"#000000\" stroke-width=\"1\"/>"},
      {"the 0.01 inch, 0.001 inch and twip modes",
       [&](EmfBuilder& b) {
         b.device(1000, 500, 100, 100);
         b.u32_record(kSetMapMode, 4);
         // The three polylines name the same place, one inch across and one inch down: 25.4 mm ·
         // 10 = 254 and 25.4 mm · 5 = 127. The pen of 1 scales to √(2.54 · 1.27) = 1.8 in this
         // mode, and in the two finer ones it falls below 1 and is written as 1.
         b.poly16(kPolyline16, {100, -100});
         b.u32_record(kSetMapMode, 5);
         b.poly16(kPolyline16, {1000, -1000});
         b.u32_record(kSetMapMode, 6);
         b.poly16(kPolyline16, {1440, -1440});
       },
       "<path d=\"M254 127\" fill=\"none\" stroke=\"#000000\" stroke-width=\"1.8\"/>"
       "<path d=\"M254 127\" fill=\"none\" stroke=\"#000000\" stroke-width=\"1\"/>"
       "<path d=\"M254 127\" fill=\"none\" stroke=\"#000000\" stroke-width=\"1\"/>"},
      {"a metric mode without the header's sizes draws as the text mode",
       [&](EmfBuilder& b) {
         // No `device` call comes first, so there is no size of a millimetre to work with. The
         // triangle shows that y is not turned over either, and the pen keeps its 5.
         b.u32_record(kSetMapMode, 3);
         pen(b, 5);
         triangle(b);
       },
       "<path d=\"M1 2L3 4L5 6Z\" fill=\"#ffffff\" fill-rule=\"evenodd\" " + pen5},
  });
}

TEST(EmfToSvg, Clipping) {
  EmfBuilder b;
  b.record(kBeginPath);
  // An empty path must not use up a number: the rectangle's clip further down is still c1.
  b.record(kSelectClipPath, Fields().u32(5)); // empty path: nothing defined
  // The saved state has no clip, so the restore below lifts the one set in between. The definition
  // stays in the document, and the second line just does not refer to it.
  b.record(kSaveDc);
  b.record(kBeginPath);
  b.box(kRectangle, 0, 0, 10, 5);
  b.record(kEndPath);
  b.record(kSelectClipPath, Fields().u32(5));
  b.poly16(kPolyline16, {1, 2});
  b.record(kRestoreDc, Fields().i32(-1));
  b.poly16(kPolyline16, {3, 4});
  EXPECT_EQ(emf_to_svg(b.bytes()),
            std::string(kRoot) +
                "<defs><clipPath id=\"c1\"><path d=\"M0 0L10 0L10 5L0 5Z\" "
                "clip-rule=\"evenodd\"/></clipPath></defs>"
                "<path d=\"M1 2\" fill=\"none\" stroke=\"#000000\" stroke-width=\"1\" "
                "clip-path=\"url(#c1)\"/>"
                "<path d=\"M3 4\" fill=\"none\" stroke=\"#000000\" stroke-width=\"1\"/></svg>");
}

TEST(EmfToSvg, ClipPathsOnlyDrawNothing) {
  EmfBuilder b;
  b.record(kBeginPath);
  b.box(kRectangle, 0, 0, 10, 5);
  b.record(kEndPath);
  b.record(kSelectClipPath, Fields().u32(5));
  // A definition alone is not a drawing, so the result is nullopt and not a document that shows
  // nothing.
  EXPECT_EQ(emf_to_svg(b.bytes()), std::nullopt);
}

// Clip paths are charged to the drawing's budget: a file of little more than clip paths cannot
// grow the definitions without bound.
TEST(EmfToSvg, ClipPathsShareTheDrawingsBudget) {
  EmfBuilder b;
  // The ellipses have long coordinates and differ from one another, so their definitions add up
  // quickly. Four records for each clip make about 240,000, well below the limit on records, so it
  // is the budget that stops the definitions.
  for (int i = 0; i < 60000; ++i) {
    b.record(kBeginPath);
    b.box(kEllipse, i, i, 1000000 + i, 2000000 + i);
    b.record(kEndPath);
    b.record(kSelectClipPath, Fields().u32(5));
  }
  // The line comes after the budget has refused a clip and must still be drawn. It must not refer
  // to a clip path that was not written.
  b.poly16(kPolyline16, {1, 2});
  const auto svg = emf_to_svg(b.bytes());
  ASSERT_TRUE(svg);
  EXPECT_LE(svg->size(), emf::kMaxBodyBytes + emf::kBodySlackBytes);
  // The last clip was not defined: the line is drawn unclipped.
  EXPECT_TRUE(svg->ends_with(
      "<path d=\"M1 2\" fill=\"none\" stroke=\"#000000\" stroke-width=\"1\"/></svg>"));
}

// The initial alignment places the top of the text at y, while SVG places its baseline there. The
// baseline lies 0.8 of the font size lower: 20 + 0.8 · 12 = 29.6.
constexpr const char* kHello =
    "<text x=\"10\" y=\"29.6\" font-size=\"12\" font-family=\"sans-serif\" "
    "fill=\"#000000\" text-anchor=\"start\">Hello</text>";

TEST(EmfToSvg, Text) {
  run({
      {"default font, top alignment", [](EmfBuilder& b) { b.text_w(10, 20, u"Hello"); }, kHello},
      {"baseline",
       [](EmfBuilder& b) {
         // 0x18 aligns by the baseline, as SVG does, so y stays 20.
         b.u32_record(kSetTextAlign, 0x18);
         b.text_w(10, 20, u"Hello");
       },
       "<text x=\"10\" y=\"20\" font-size=\"12\" font-family=\"sans-serif\" fill=\"#000000\" "
       "text-anchor=\"start\">Hello</text>"},
      {"bottom, right",
       [](EmfBuilder& b) {
         // With bottom alignment (8) the baseline lies 0.2 of the font size above the given point:
         // 20 - 0.2 · 12 = 17.6. The 2 aligns right, which is the anchor "end".
         b.u32_record(kSetTextAlign, 8 | 2);
         b.text_w(10, 20, u"Hello");
       },
       "<text x=\"10\" y=\"17.6\" font-size=\"12\" font-family=\"sans-serif\" fill=\"#000000\" "
       "text-anchor=\"end\">Hello</text>"},
      {"centre and colour",
       [](EmfBuilder& b) {
         // 6 centres the text across and leaves the vertical alignment at the top, so y is 29.6 as
         // in `kHello`.
         b.u32_record(kSetTextAlign, 6);
         b.u32_record(kSetTextColor, 0x0000FF);
         b.text_w(10, 20, u"Hello");
       },
       "<text x=\"10\" y=\"29.6\" font-size=\"12\" font-family=\"sans-serif\" fill=\"#ff0000\" "
       "text-anchor=\"middle\">Hello</text>"},
      {"font of height -20, bold, Arial",
       [](EmfBuilder& b) {
         // A negative height is the size of the characters themselves, so -20 is written as 20.
         // The last two arguments are italic and underline.
         b.font(1, -20, 0, 700, u"Arial", true, true);
         b.u32_record(kSelectObject, 1);
         b.u32_record(kSetTextAlign, 0x18);
         b.text_w(10, 20, u"Hi");
       },
       "<text x=\"10\" y=\"20\" font-size=\"20\" font-family=\"'Arial',sans-serif\" "
       "fill=\"#000000\" text-anchor=\"start\" font-weight=\"bold\" font-style=\"italic\" "
       "text-decoration=\"underline\">Hi</text>"},
      {"a cell height of 20 is 17.4, and other characters leave the face name",
       [](EmfBuilder& b) {
         // A positive height is that of the whole cell, of which the characters take 0.87: 20 ·
         // 0.87 = 17.4. In the name the letters, the space and the hyphen stay. A quote left in
         // would end the quoted family name early.
         b.font(1, 20, 0, 400, u"Ar\u00E9ial' Nar-row;");
         b.u32_record(kSelectObject, 1);
         b.u32_record(kSetTextAlign, 0x18);
         b.text_w(10, 20, u"Hi");
       },
       "<text x=\"10\" y=\"20\" font-size=\"17.4\" font-family=\"'Arial Nar-row',sans-serif\" "
       "fill=\"#000000\" text-anchor=\"start\">Hi</text>"},
      {"height 0 is written 1",
       [](EmfBuilder& b) {
         b.font(1, 0, 0, 400, u"");
         b.u32_record(kSelectObject, 1);
         b.u32_record(kSetTextAlign, 0x18);
         b.text_w(10, 20, u"Hi");
       },
       "<text x=\"10\" y=\"20\" font-size=\"1\" font-family=\"sans-serif\" fill=\"#000000\" "
       "text-anchor=\"start\">Hi</text>"},
      {"a face name without its terminating zero is read to the 32nd unit",
       [](EmfBuilder& b) {
         // The 26 capitals and the six letters a to f fill all 32 units, so no zero ends the name.
         // The trailing XYZ must not show up.
         b.font(1, -10, 0, 400, u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefXYZ");
         b.u32_record(kSelectObject, 1);
         b.u32_record(kSetTextAlign, 0x18);
         b.text_w(1, 2, u"Hi");
       },
       "<text x=\"1\" y=\"2\" font-size=\"10\" font-family=\"'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdef',"
       "sans-serif\" fill=\"#000000\" text-anchor=\"start\">Hi</text>"},
      {"spaces only draw nothing", [](EmfBuilder& b) { b.text_w(10, 20, u"   "); }, "(nothing)"},
      {"spaces around a letter stay", [](EmfBuilder& b) { b.text_w(10, 20, u" a "); },
       "<text x=\"10\" y=\"29.6\" font-size=\"12\" font-family=\"sans-serif\" fill=\"#000000\" "
       "text-anchor=\"start\"> a </text>"},
      // U+FFFE and U+FFFF reached the text and the whole document was ill-formed.
      {"markup escaped; controls and non-characters dropped",
       [](EmfBuilder& b) { b.text_w(10, 20, u"a<\u0007\uFFFE\uFFFF&b"); },
       "<text x=\"10\" y=\"29.6\" font-size=\"12\" font-family=\"sans-serif\" fill=\"#000000\" "
       "text-anchor=\"start\">a&lt;&amp;b</text>"},
      {"surrogate units are skipped", [](EmfBuilder& b) { b.text_w(10, 20, u"a\U0001F600b"); },
       "<text x=\"10\" y=\"29.6\" font-size=\"12\" font-family=\"sans-serif\" fill=\"#000000\" "
       "text-anchor=\"start\">ab</text>"},
      {"spacing summing to 60 gives the text length",
       [](EmfBuilder& b) {
         // The spacing holds one advance for each character, and their sum becomes the length to
         // which the text is fitted.
         b.text_w(10, 20, u"abc", 0, {20, 20, 20});
       },
       "<text x=\"10\" y=\"29.6\" font-size=\"12\" font-family=\"sans-serif\" fill=\"#000000\" "
       "text-anchor=\"start\" textLength=\"60\" lengthAdjust=\"spacingAndGlyphs\">abc</text>"},
      {"zero spacing adds nothing",
       [](EmfBuilder& b) {
         // A sum of 0 must not be written as a text length, since that would squeeze the whole
         // text into no width.
         b.text_w(10, 20, u"Hello", 0, {0, 0, 0, 0, 0});
       },
       kHello},
      {"escapement 900 rotates by -90",
       [](EmfBuilder& b) {
         // The escapement counts tenths of a degree anticlockwise, while SVG turns clockwise, so
         // 900 becomes -90. The text turns around its baseline point (10, 29.6) and not around the
         // given (10, 20).
         b.font(1, -12, 900, 400, u"");
         b.u32_record(kSelectObject, 1);
         b.text_w(10, 20, u"Hello");
       },
       "<text x=\"10\" y=\"29.6\" font-size=\"12\" font-family=\"sans-serif\" fill=\"#000000\" "
       "text-anchor=\"start\" transform=\"rotate(-90 10 29.6)\">Hello</text>"},
      {"glyph indexes draw nothing", [](EmfBuilder& b) { b.text_w(10, 20, u"Hello", 0x10); },
       "(nothing)"},
      {"8-bit text",
       [](EmfBuilder& b) {
         // The text's offset 76 counts from the start of the record: 8 bytes of type and size and
         // 68 bytes of fields. The byte 0xE9 is read as U+00E9 and written as the two UTF-8 bytes
         // C3 A9.
         b.record(kExtTextOutA, Fields()
                                    .zeros(28)
                                    .i32(10)
                                    .i32(20)
                                    .u32(2)
                                    .u32(76)
                                    .u32(0)
                                    .zeros(20)
                                    .u8('A')
                                    .u8(0xE9)
                                    .zeros(2));
       },
       "<text x=\"10\" y=\"29.6\" font-size=\"12\" font-family=\"sans-serif\" fill=\"#000000\" "
       "text-anchor=\"start\">A\xC3\xA9</text>"},
      {"8-bit text running past its record is empty",
       [](EmfBuilder& b) {
         // The count says 9 characters where one byte follows. Unlike a polyline with too large a
         // count, the text is dropped as a whole.
         b.record(kExtTextOutA,
                  Fields().zeros(28).i32(10).i32(20).u32(9).u32(76).u32(0).zeros(20).u8('A'));
       },
       "(nothing)"},
  });
}

// A bitmap info of the given header fields followed by `extra` bytes of palette.
Fields bitmap_info(std::int32_t width, std::int32_t height, std::uint16_t bits,
                   std::uint32_t compression, std::uint32_t used = 0) {
  Fields f;
  // The first field is the header's own size, and the eleven fields written here and below add up
  // to those 40 bytes. The planes are 1 and the unused sizes 0.
  f.u32(40).i32(width).i32(height).u16(1).u16(bits).u32(compression).u32(0).i32(0).i32(0);
  // With `used` at 0 the number of palette entries follows from the bit count.
  f.u32(used).u32(0);
  return f;
}

// STRETCHDIBITS at (x, y) of size (w, h) with the info right after the fixed fields.
Fields stretch_dibits(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                      const Fields& info, const test::ByteVector& bits, std::uint32_t rop) {
  // Offsets count from the start of the record: 8 bytes of type and size, then the 72 bytes of
  // fields written below. An info of 40 bytes puts the pixels at 120.
  const std::uint32_t info_at = 80;
  const std::uint32_t bits_at = info_at + static_cast<std::uint32_t>(info.size());
  Fields f;
  f.zeros(16).i32(x).i32(y).i32(0).i32(0).i32(0).i32(0);
  f.u32(info_at).u32(static_cast<std::uint32_t>(info.size())).u32(bits_at);
  f.u32(static_cast<std::uint32_t>(bits.size())).u32(0).u32(rop).i32(w).i32(h);
  f.raw(info.bytes()).raw(bits);
  return f;
}

struct Image {
  std::string attributes; // everything before href
  test::ByteVector bmp;
};

std::optional<Image> only_image(const EmfBuilder& b) {
  const std::string body = body_of(b);
  const std::string head = "<image";
  const std::string href = " href=\"data:image/bmp;base64,";
  const std::size_t at = body.find(href);
  // The body must be one element from start to end, so a picture with something before or after it
  // does not pass as the only one.
  if (!body.starts_with(head) || at == std::string::npos || !body.ends_with("\"/>"))
    return std::nullopt;
  const std::string b64 = body.substr(at + href.size(), body.size() - 3 - at - href.size());
  // If a second image followed, its markup would be part of the base64 text. `decode_base64`
  // returns nothing for a foreign character, so the checks on the bytes would fail.
  return Image{body.substr(head.size(), at - head.size()), test::decode_base64(b64)};
}

std::uint32_t le32(const test::ByteVector& v, std::size_t at) {
  // The top byte is made unsigned before the shift, because shifting a byte of 0x80 or more by 24
  // reaches the sign bit of an int. The caller must make sure that four bytes follow `at`.
  return v[at] | v[at + 1] << 8 | v[at + 2] << 16 | static_cast<std::uint32_t>(v[at + 3]) << 24;
}

TEST(EmfToSvg, Bitmaps) {
  const test::ByteVector pixels(16, 0x7F); // 2 × 2 × 3 bytes, rows padded to 8
  EmfBuilder b;
  b.record(kStretchDiBits,
           stretch_dibits(10, 20, 30, 40, bitmap_info(2, 2, 24, 0), pixels, 0xCC0020));
  const auto image = only_image(b);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->attributes,
            " x=\"10\" y=\"20\" width=\"30\" height=\"40\" preserveAspectRatio=\"none\"");
  ASSERT_EQ(image->bmp.size(), 54u + 16u);
  EXPECT_EQ(image->bmp[0], 'B');
  EXPECT_EQ(image->bmp[1], 'M');
  // A BMP file has a file header of 14 bytes with its total size at offset 2 and the start of the
  // pixels at offset 10. The info header follows at 14, so the pixels start at 14 + 40 = 54.
  EXPECT_EQ(le32(image->bmp, 2), 54u + 16u);
  EXPECT_EQ(le32(image->bmp, 10), 54u);
  EXPECT_EQ(image->bmp[14], 40);
  EXPECT_EQ(image->bmp.back(), 0x7F);

  // An 8-bit bitmap without a count of colours has a palette of 256 entries.
  EmfBuilder paletted;
  paletted.record(kStretchDiBits, stretch_dibits(0, 0, 4, 4, bitmap_info(4, 4, 8, 0),
                                                 test::ByteVector(16, 1), 0x8800C6));
  const auto p = only_image(paletted);
  ASSERT_TRUE(p);
  // The palette lies between the headers and the pixels: 14 + 40 + 256 · 4 = 1078. The raster
  // operation 0x8800C6 combines source and destination with AND, which is shown as a multiply
  // blend.
  EXPECT_EQ(le32(p->bmp, 10), 1078u);
  EXPECT_EQ(p->attributes, " x=\"0\" y=\"0\" width=\"4\" height=\"4\" preserveAspectRatio=\"none\" "
                           "style=\"mix-blend-mode:multiply\"");

  // A negative destination height places the picture at y + height.
  EmfBuilder flipped;
  flipped.record(kStretchDiBits,
                 stretch_dibits(10, 50, 30, -40, bitmap_info(2, 2, 24, 0), pixels, 0xEE0086));
  const auto f = only_image(flipped);
  ASSERT_TRUE(f);
  // The top edge is 50 - 40 = 10 and the height is written as positive. The operation 0xEE0086
  // combines with OR, shown as a screen blend.
  EXPECT_EQ(f->attributes, " x=\"10\" y=\"10\" width=\"30\" height=\"40\" "
                           "preserveAspectRatio=\"none\" style=\"mix-blend-mode:screen\"");
}

TEST(EmfToSvg, BitmapsThatDrawNothing) {
  const test::ByteVector pixels(16, 0);
  // Each info goes into an otherwise well-formed record, so the info is what rejects it. The one
  // of 16 bytes claims 40 and stops after the bit count. In the last one the wrapped offset would
  // be 54 - 4 = 50, which looks harmless.
  const struct {
    const char* name;
    Fields info;
  } cases[] = {
      {"width 20001", bitmap_info(20001, 2, 24, 0)},
      {"run-length compressed", bitmap_info(2, 2, 8, 1)},
      {"height 0", bitmap_info(2, 0, 24, 0)},
      {"bit count 0", bitmap_info(2, 2, 0, 0)},
      {"info of 16 bytes", Fields().u32(40).i32(2).i32(2).u16(1).u16(24)},
      // 14 + 40 + 4 · 0xFFFFFFFF wrapped in 32 bits to a small pixel offset.
      {"a colour count whose palette passes 32 bits", bitmap_info(2, 2, 8, 0, 0xFFFFFFFF)},
  };
  for (const auto& c : cases) {
    EmfBuilder b;
    b.record(kStretchDiBits, stretch_dibits(0, 0, 2, 2, c.info, pixels, 0xCC0020));
    EXPECT_EQ(body_of(b), "(nothing)") << c.name;
  }
  // The bits' range runs past the record.
  EmfBuilder b;
  b.record(kStretchDiBits, stretch_dibits(0, 0, 2, 2, bitmap_info(2, 2, 24, 0), pixels, 0xCC0020));
  test::ByteVector bytes = b.bytes();
  // The header record takes 88 bytes, so this is the low byte of the bits' size, which goes from
  // 16 to 255. The pixels start at offset 120 of a record of 136 bytes, and 120 + 255 is far past
  // its end.
  bytes[88 + 60] = 0xFF; // the bits' size (record offset 60): past the record's end
  EXPECT_EQ(emf_to_svg(bytes), std::nullopt);
}

TEST(EmfToSvg, BlockTransferWithoutBitmap) {
  // The four zeros at the end are the offsets and sizes of the info and the pixels, so the record
  // has no source bitmap. What is drawn then depends on whether the raster operation needs one.
  const auto bitblt = [](std::uint32_t rop) {
    return Fields()
        .zeros(16)
        .i32(10)
        .i32(20)
        .i32(30)
        .i32(40)
        .u32(rop)
        .zeros(40)
        .u32(0)
        .u32(0)
        .u32(0)
        .u32(0);
  };
  run({
      {"pattern copy fills with the brush",
       [&](EmfBuilder& b) { b.record(kBitBlt, bitblt(0xF00021)); },
       "<path d=\"M10 20L40 20L40 60L10 60Z\" fill=\"#ffffff\" fill-rule=\"evenodd\"/>"},
      {"source copy without a bitmap draws nothing",
       [&](EmfBuilder& b) { b.record(kBitBlt, bitblt(0xCC0020)); }, "(nothing)"},
  });
}

TEST(EmfToSvg, DrawingStopsGrowingPast8MB) {
  // Each picture of 1 MB of pixels writes about 1.4 MB of base64.
  const test::ByteVector pixels(1 << 20, 0x55);
  EmfBuilder b;
  // One picture gives 1,398,176 characters of base64. Five stay below the limit of 8,388,608 and
  // six come to 8,389,056, so the sixth crosses it.
  b.repeat(kStretchDiBits,
           stretch_dibits(0, 0, 10, 10, bitmap_info(512, 512, 32, 0), pixels, 0xCC0020), 7);
  // This text is tiny, but it comes after the limit has been crossed and must be left out all the
  // same.
  b.text_w(1, 2, u"late");
  const auto svg = emf_to_svg(b.bytes());
  ASSERT_TRUE(svg);
  EXPECT_GT(svg->size(), 0x800000u);
  EXPECT_LT(svg->size(), 0x800000u + 1'500'000u); // the element that crossed the limit is whole
  EXPECT_EQ(svg->find("late"), std::string::npos);
  EXPECT_EQ(test::svg_fault(*svg), "");
}

} // namespace
} // namespace vemra::render
