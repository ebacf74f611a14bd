// WMF records built byte by byte, each case with the exact SVG it must give.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "render/drawing/bitmap.h"
#include "render/drawing/bitmap_decode.h"
#include "render/drawing/metafile.h"
#include "render/drawing/metafile_builder.h"
#include "render/drawing/svg_check.h"

namespace vemra::render {
namespace {

using test::Fields;
using test::WmfBuilder;

// The function numbers as the records carry them. Rectangle (0x041B) and text out (0x0521) have
// builder methods, so the few tests that need them malformed write the number directly.
enum : std::uint16_t {
  kSaveDc = 0x001E,
  kSetPolyFillMode = 0x0106,
  kRestoreDc = 0x0127,
  kSelectObject = 0x012D,
  kSetTextAlign = 0x012E,
  kDeleteObject = 0x01F0,
  kSetTextColor = 0x0209,
  kLineTo = 0x0213,
  kMoveTo = 0x0214,
  kCreatePalette = 0x00F7,
  kPolygon = 0x0324,
  kPolyline = 0x0325,
  kEllipse = 0x0418,
  kPolyPolygon = 0x0538,
  kRoundRect = 0x061C,
  kDibBitBlt = 0x0940,
  kExtTextOut = 0x0A32,
  kDibStretchBlt = 0x0B41,
  kStretchDib = 0x0F43,
};

// body_of() compares this text exactly, so a change to the root's attributes or their order makes
// nearly every case fail with the whole document shown.
constexpr const char* kRoot =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1000\" "
    "height=\"500\" viewBox=\"0 0 1000 500\" preserveAspectRatio=\"none\">";
// What the pen gives before any object is selected. The leading space lets it follow another
// attribute directly.
constexpr const char* kStroke = " stroke=\"#000000\" stroke-width=\"1\"";
// rectangle(10, 20, 110, 70) under the default state: edges become a size, 110 - 10 = 100 by 70 -
// 20 = 50, with a white fill, a black pen and the alternate fill mode.
constexpr const char* kRect =
    "<rect x=\"10\" y=\"20\" width=\"100\" height=\"50\" fill=\"#ffffff\" "
    "fill-rule=\"evenodd\" stroke=\"#000000\" stroke-width=\"1\"/>";

// The drawing inside the root of a 1000 × 500 frame at 0, 0, the whole document for any other
// root, or "(nothing)".
std::string body_of(const WmfBuilder& b) {
  const auto svg = wmf_to_svg(b.bytes());
  if (!svg)
    return "(nothing)";
  // Both ends are checked before cutting, because the lengths taken off below assume them; the 6
  // is the length of the closing tag.
  if (svg->starts_with(kRoot) && svg->ends_with("</svg>"))
    return svg->substr(std::string_view(kRoot).size(),
                       svg->size() - std::string_view(kRoot).size() - 6);
  // A root with another size or a transform is returned uncut, so a wrong frame shows up in the
  // failure text and is not hidden.
  return *svg;
}

// One row of a table: the records to add after the window has been set, and the exact elements
// they must draw, or "(nothing)" when the converter gives no document.
struct Case {
  const char* name;
  std::function<void(WmfBuilder&)> records;
  std::string body;
};

// Each case starts in a 1000 × 500 window at the origin.
void run(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    // A fresh builder for each case, so objects, saved states and the current position cannot leak
    // from one case into the next.
    WmfBuilder b;
    // The window has to come first: the frame is taken when the first shape is drawn, and without
    // an extent by then the converter gives nothing.
    b.window_org(0, 0).window_ext(1000, 500);
    c.records(b);
    EXPECT_EQ(body_of(b), c.body) << c.name;
  }
}

TEST(WmfToSvg, DocumentAndFrame) {
  WmfBuilder b;
  b.window_org(0, 0).window_ext(1000, 500).rectangle(10, 20, 110, 70);
  EXPECT_EQ(wmf_to_svg(b.bytes()), std::string(kRoot) + kRect + "</svg>");

  WmfBuilder flipped;
  // The frame runs from y = 0 down to -500, so the view box starts at -500. The transform maps y
  // to -500 - y, which mirrors that range onto itself: 0 goes to -500 and -500 to 0. The shape
  // inside keeps its recorded coordinates.
  flipped.window_org(0, 0).window_ext(1000, -500).rectangle(10, 20, 110, 70);
  EXPECT_EQ(wmf_to_svg(flipped.bytes()),
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1000\" height=\"500\" viewBox=\"0 "
            "-500 1000 500\" preserveAspectRatio=\"none\"><g transform=\"translate(0 -500) "
            "scale(1 -1)\">" +
                std::string(kRect) + "</g></svg>");

  WmfBuilder both;
  // The box starts at origin plus extent, 10 - 100 = -90 and 20 - 50 = -30. Each translation is
  // twice the origin plus the extent, 20 - 100 = -80 and 40 - 50 = -10, so that x = 10 lands on
  // -90 and x = -90 on 10.
  both.window_org(10, 20).window_ext(-100, -50).rectangle(0, 0, 5, 5);
  EXPECT_EQ(wmf_to_svg(both.bytes()),
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"50\" viewBox=\"-90 "
            "-30 100 50\" preserveAspectRatio=\"none\"><g transform=\"translate(-80 -10) scale(-1 "
            "-1)\"><rect x=\"0\" y=\"0\" width=\"5\" height=\"5\" fill=\"#ffffff\" "
            "fill-rule=\"evenodd\" stroke=\"#000000\" stroke-width=\"1\"/></g></svg>");

  // Without a placeable header the records start right after the metafile header.
  WmfBuilder bare(false);
  bare.window_org(0, 0).window_ext(1000, 500).rectangle(10, 20, 110, 70);
  EXPECT_EQ(wmf_to_svg(bare.bytes()), std::string(kRoot) + kRect + "</svg>");
}

TEST(WmfToSvg, WhatGivesNothing) {
  const struct {
    const char* name;
    test::ByteVector bytes;
  } cases[] = {
      {"no window extent before the first shape", WmfBuilder().rectangle(10, 20, 110, 70).bytes()},
      {"the extent set after the first shape",
       WmfBuilder().rectangle(1, 1, 2, 2).window_ext(100, 100).rectangle(10, 20, 110, 70).bytes()},
      {"nothing drawn", WmfBuilder().window_ext(100, 100).bytes()},
      {"empty", {}},
      {"three bytes", {0xD7, 0xCD, 0xC6}},
      {"header size other than 9",
       [] {
         test::ByteVector v = WmfBuilder().window_ext(100, 100).rectangle(1, 1, 2, 2).bytes();
         // The placeable header takes the first 22 bytes and the size word is the second word of
         // the metafile header, so this changes the low byte of its 9. The window and rectangle
         // are valid, which leaves the size as the only reason to fail.
         v[22 + 2] = 8;
         return v;
       }()},
  };
  // The result must be an absent value and not an empty document, so that callers can tell that
  // there is no picture.
  for (const auto& c : cases)
    EXPECT_EQ(wmf_to_svg(c.bytes), std::nullopt) << c.name;
}

TEST(WmfToSvg, RecordLoop) {
  // The cases that end the loop put a second rectangle after the bad record, and it must not
  // appear. The skipping case puts the good rectangle after it, and it must.
  run({
      {"a record smaller than 3 words ends the loop",
       [](WmfBuilder& b) {
         b.rectangle(10, 20, 110, 70);
         // The size counts 16-bit words and covers its own two words and the function word, so 3
         // is the least a record can have. A smaller size would not move the reader past the
         // record's own header.
         b.record_with_size(2, 0x041B, Fields().zeros(8));
         b.rectangle(1, 1, 2, 2);
       },
       kRect},
      {"a record running past the data ends the loop",
       [](WmfBuilder& b) {
         b.rectangle(10, 20, 110, 70);
         // Twice this size is 0x100000000 bytes, which wraps to 0 in 32 bits. The bounds check
         // must therefore hold for the full value and not for a wrapped one.
         b.record_with_size(0x80000000, 0x041B, Fields().zeros(8));
       },
       kRect},
      {"end of file",
       [](WmfBuilder& b) {
         b.rectangle(10, 20, 110, 70);
         b.eof();
         b.rectangle(1, 1, 2, 2);
       },
       kRect},
      {"a record too short for its parameters is skipped",
       [](WmfBuilder& b) {
         // A rectangle needs four words and this has two. The record's size is still sound, so the
         // reader can step over it and go on.
         b.record(0x041B, Fields().i16(1).i16(2));
         b.rectangle(10, 20, 110, 70);
       },
       kRect},
  });
}

TEST(WmfToSvg, AtMost500000RecordsAreRead) {
  // The two window records count; the rectangle is the 500,000th record or the 500,001st.
  for (const int fillers : {499'997, 499'998}) {
    WmfBuilder b;
    b.window_org(0, 0).window_ext(1000, 500);
    // Setting the alignment draws nothing, so the outcome rests on the rectangle alone: 2 +
    // 499,997 + 1 = 500,000 is read, and with one filler more the document has no shape and is
    // absent.
    b.repeat(kSetTextAlign, Fields().u16(0), fillers);
    b.rectangle(10, 20, 110, 70);
    EXPECT_EQ(body_of(b), fillers == 499'997 ? kRect : "(nothing)") << fillers;
  }
}

TEST(WmfToSvg, DrawingStopsGrowingPast16MB) {
  // Each bitmap of 1 MB writes about 1.4 MB of base64.
  Fields dib;
  // 512 · 512 pixels of 4 bytes are 1 MiB. The padding includes the 40-byte header, so the whole
  // DIB is 1 MiB.
  dib.u32(40).i32(512).i32(512).u16(1).u16(32).u32(0).pad_to(1 << 20);
  Fields bitblt;
  // The raster operation and the two source fields come first, then the box as height, width, y
  // and x, and the DIB after it.
  bitblt.u32(0xCC0020).zeros(4).i16(10).i16(10).i16(0).i16(0).raw(dib.bytes());
  WmfBuilder b;
  b.window_org(0, 0).window_ext(1000, 500);
  // With its 14-byte file header each bitmap becomes 1,398,120 base64 characters. Twelve make
  // 16,777,440, just over 0xFFFFFF, so thirteen are enough to pass the limit before the text is
  // reached.
  b.repeat(kDibBitBlt, bitblt, 13);
  b.textout(1, 2, "late");
  const auto svg = wmf_to_svg(b.bytes());
  ASSERT_TRUE(svg);
  EXPECT_GT(svg->size(), 0xFFFFFFu);
  EXPECT_LT(svg->size(), 0xFFFFFFu + 1'500'000u); // the element that crossed the limit is whole
  EXPECT_EQ(svg->find("late"), std::string::npos);
  // Stopping early must still close every open element, or the document would be unreadable
  // despite its size being right.
  EXPECT_EQ(test::svg_fault(*svg), "");
}

TEST(WmfToSvg, Shapes) {
  run({
      {"a window of twice the frame's extent draws at half size",
       [](WmfBuilder& b) {
         b.rectangle(0, 0, 100, 100);
         // The frame was fixed by the first rectangle, so this changes the scale only: 1000 / 2000
         // = 0.5 turns 100 into 50 and the pen width of 1 into 0.5.
         b.window_ext(2000, 1000).rectangle(0, 0, 100, 100);
       },
       "<rect x=\"0\" y=\"0\" width=\"100\" height=\"100\" fill=\"#ffffff\" "
       "fill-rule=\"evenodd\" stroke=\"#000000\" stroke-width=\"1\"/><rect x=\"0\" y=\"0\" "
       "width=\"50\" height=\"50\" fill=\"#ffffff\" fill-rule=\"evenodd\" stroke=\"#000000\" "
       "stroke-width=\"0.5\"/>"},
      {"polygon and polyline",
       [](WmfBuilder& b) {
         b.poly(kPolygon, {0, 0, 10, 5, 20, 0});
         b.poly(kPolyline, {0, 0, 10, 5});
       },
       "<polygon points=\"0,0 10,5 20,0\" fill=\"#ffffff\" fill-rule=\"evenodd\"" +
           std::string(kStroke) + "/><polyline points=\"0,0 10,5\" fill=\"none\" " +
           "fill-rule=\"evenodd\"" + kStroke + "/>"},
      {"a polygon of one point draws nothing",
       [](WmfBuilder& b) {
         // A single point has no edge to draw. As it is the only record after the window, the
         // whole document is absent.
         b.poly(kPolygon, {1, 1});
       },
       "(nothing)"},
      {"a polygon counting more points than it holds takes what is there",
       [](WmfBuilder& b) { b.record(kPolygon, Fields().u16(50).i16(1).i16(2).i16(3).i16(4)); },
       "<polygon points=\"1,2 3,4\" fill=\"#ffffff\" fill-rule=\"evenodd\"" + std::string(kStroke) +
           "/>"},
      {"line from the current position",
       [](WmfBuilder& b) {
         // Moving only sets the position. Each line starts there and then leaves the position at
         // its own end, which is why the second one begins at 7,8.
         b.point(kMoveTo, 5, 6);
         b.point(kLineTo, 7, 8);
         b.point(kLineTo, 9, 9);
       },
       "<polyline points=\"5,6 7,8\" fill=\"none\" fill-rule=\"evenodd\"" + std::string(kStroke) +
           "/><polyline points=\"7,8 9,9\" fill=\"none\" fill-rule=\"evenodd\"" + kStroke + "/>"},
      {"polypolygon",
       [](WmfBuilder& b) {
         // The number of polygons comes first, then all their point counts (3, 1, 2), then all the
         // points in one run. The polygon of one point is left out of the path, yet its 99, 99
         // must be consumed or the last polygon would start there.
         b.record(kPolyPolygon, Fields()
                                    .u16(3)
                                    .u16(3)
                                    .u16(1)
                                    .u16(2)
                                    .i16(0)
                                    .i16(0)
                                    .i16(10)
                                    .i16(0)
                                    .i16(10)
                                    .i16(5)
                                    .i16(99)
                                    .i16(99)
                                    .i16(1)
                                    .i16(1)
                                    .i16(2)
                                    .i16(2));
       },
       "<path d=\"M0 0L10 0L10 5ZM1 1L2 2Z\" fill=\"#ffffff\" fill-rule=\"evenodd\"" +
           std::string(kStroke) + "/>"},
      {"polypolygon whose polygons have one point each",
       [](WmfBuilder& b) {
         // Unlike a lone polygon of one point, this still writes its element, with an empty path,
         // so the document exists.
         b.record(kPolyPolygon, Fields().u16(2).u16(1).u16(1).i16(0).i16(0).i16(1).i16(1));
       },
       "<path d=\"\" fill=\"#ffffff\" fill-rule=\"evenodd\"" + std::string(kStroke) + "/>"},
      {"ellipse",
       [](WmfBuilder& b) { b.record(kEllipse, Fields().i16(70).i16(110).i16(20).i16(10)); },
       "<ellipse cx=\"60\" cy=\"45\" rx=\"50\" ry=\"25\" fill=\"#ffffff\" fill-rule=\"evenodd\"" +
           std::string(kStroke) + "/>"},
      {"round rectangle with the corners as recorded",
       [](WmfBuilder& b) {
         // The corner's height and width come first, then bottom, right, top and left. The radii
         // are half the size without its sign: 8 / 2 = 4 across and 6 / 2 = 3 down.
         b.record(kRoundRect, Fields().i16(-6).i16(8).i16(70).i16(110).i16(20).i16(10));
       },
       "<rect x=\"10\" y=\"20\" width=\"100\" height=\"50\" rx=\"4\" ry=\"3\" fill=\"#ffffff\" "
       "fill-rule=\"evenodd\"" +
           std::string(kStroke) + "/>"},
      {"corners given in either order", [](WmfBuilder& b) { b.rectangle(110, 70, 10, 20); }, kRect},
  });
}

TEST(WmfToSvg, AttributesAndObjects) {
  run({
      {"winding mode has no fill rule",
       [](WmfBuilder& b) {
         // Mode 2 is winding, which is SVG's own default (nonzero), so the attribute can be left
         // out.
         b.u16_record(kSetPolyFillMode, 2);
         b.rectangle(10, 20, 110, 70);
       },
       "<rect x=\"10\" y=\"20\" width=\"100\" height=\"50\" fill=\"#ffffff\"" +
           std::string(kStroke) + "/>"},
      {"dashed pen",
       [](WmfBuilder& b) {
         // Creating a pen only fills the first free entry, here 0; it draws once selected. The
         // colour's low byte is red, so 0x0000FF gives #ff0000.
         b.pen(1, 2, 0x0000FF);
         b.u16_record(kSelectObject, 0);
         b.poly(kPolyline, {0, 0, 1, 1});
       },
       "<polyline points=\"0,0 1,1\" fill=\"none\" fill-rule=\"evenodd\" stroke=\"#ff0000\" "
       "stroke-width=\"2\" stroke-dasharray=\"6 3\"/>"},
      {"dash-dot-dot pen",
       [](WmfBuilder& b) {
         // The pattern alternates drawn and blank lengths: a dash of 6, then two dots of 1, each
         // followed by a gap of 2.
         b.pen(4, 1, 0);
         b.u16_record(kSelectObject, 0);
         b.poly(kPolyline, {0, 0, 1, 1});
       },
       "<polyline points=\"0,0 1,1\" fill=\"none\" fill-rule=\"evenodd\" stroke=\"#000000\" "
       "stroke-width=\"1\" stroke-dasharray=\"6 2 1 2 1 2\"/>"},
      {"null pen",
       [](WmfBuilder& b) {
         // Style 5 draws no outline, so the width of 1 is dropped along with the colour.
         b.pen(5, 1, 0);
         b.u16_record(kSelectObject, 0);
         b.rectangle(10, 20, 110, 70);
       },
       "<rect x=\"10\" y=\"20\" width=\"100\" height=\"50\" fill=\"#ffffff\" fill-rule=\"evenodd\" "
       "stroke=\"none\"/>"},
      {"a deleted entry is taken again by the next object",
       [](WmfBuilder& b) {
         b.pen(0, 1, 0x0000FF);
         b.brush(0, 0x00FF00);
         b.u16_record(kDeleteObject, 0);
         // The red pen held entry 0 and the brush entry 1. Deleting 0 frees it, and this pen takes
         // it and not entry 2, so selecting 0 gives the blue stroke 3 wide while 1 is still the
         // green brush.
         b.pen(0, 3, 0xFF0000);
         b.u16_record(kSelectObject, 0);
         b.u16_record(kSelectObject, 1);
         b.rectangle(10, 20, 110, 70);
       },
       "<rect x=\"10\" y=\"20\" width=\"100\" height=\"50\" fill=\"#00ff00\" fill-rule=\"evenodd\" "
       "stroke=\"#0000ff\" stroke-width=\"3\"/>"},
      {"a palette takes no entry",
       [](WmfBuilder& b) {
         b.pen(0, 1, 0);
         // If the palette were given entry 1, the brush would land in entry 2 and selecting 1
         // would not turn the fill green.
         b.record(kCreatePalette, Fields().u16(0x300).u16(0));
         b.brush(0, 0x00FF00);
         b.u16_record(kSelectObject, 1);
         b.rectangle(10, 20, 110, 70);
       },
       "<rect x=\"10\" y=\"20\" width=\"100\" height=\"50\" fill=\"#00ff00\" "
       "fill-rule=\"evenodd\"" +
           std::string(kStroke) + "/>"},
      {"hollow brush; hatched brush fills with its colour",
       [](WmfBuilder& b) {
         b.brush(1, 0x00FF00);
         // The hatch is not drawn as a pattern: style 2 gives a plain fill in the brush's colour,
         // while style 1 above gives no fill whatever its colour.
         b.brush(2, 0x0000FF);
         b.u16_record(kSelectObject, 0);
         b.rectangle(10, 20, 110, 70);
         b.u16_record(kSelectObject, 1);
         b.rectangle(10, 20, 110, 70);
       },
       "<rect x=\"10\" y=\"20\" width=\"100\" height=\"50\" fill=\"none\" fill-rule=\"evenodd\"" +
           std::string(kStroke) +
           "/><rect x=\"10\" y=\"20\" width=\"100\" height=\"50\" fill=\"#ff0000\" "
           "fill-rule=\"evenodd\"" +
           kStroke + "/>"},
      {"a pen of width 1 under a ratio of 0.1 is 0.2 wide",
       [](WmfBuilder& b) {
         b.poly(kPolyline, {0, 0, 1, 1});
         // The ratio is 1000 / 10000 = 0.1, so the points at 10 fall on 1. The pen would be 0.1
         // wide and is raised to 0.2, so that it does not vanish.
         b.window_ext(10000, 5000).poly(kPolyline, {0, 0, 10, 10});
       },
       "<polyline points=\"0,0 1,1\" fill=\"none\" fill-rule=\"evenodd\"" + std::string(kStroke) +
           "/><polyline points=\"0,0 1,1\" fill=\"none\" fill-rule=\"evenodd\" stroke=\"#000000\" "
           "stroke-width=\"0.2\"/>"},
      {"restore 3 on a depth of 2 pops one; -5 pops the other",
       [](WmfBuilder& b) {
         // The brushes become entries 0 to 2 and differ only in red, so the fill colour tells
         // which saved state is current.
         b.brush(0, 0x0A).brush(0, 0x0B).brush(0, 0x0C);
         b.u16_record(kSelectObject, 0).record(kSaveDc);
         b.u16_record(kSelectObject, 1).record(kSaveDc);
         b.u16_record(kSelectObject, 2);
         // The saved states are 0x0A and 0x0B, with 0x0C current. A count of 3 exceeds the depth
         // of 2, so it takes back just the newest state, and the first polygon is filled with
         // 0x0B.
         b.u16_record(kRestoreDc, 3);
         b.poly(kPolygon, {0, 0, 1, 1});
         // The parameter is a signed word, so the cast keeps the bits of -5. It also reaches past
         // the one state left, and that state, 0x0A, is restored.
         b.u16_record(kRestoreDc, static_cast<std::uint16_t>(-5));
         b.poly(kPolygon, {0, 0, 1, 1});
       },
       "<polygon points=\"0,0 1,1\" fill=\"#0b0000\" fill-rule=\"evenodd\"" + std::string(kStroke) +
           "/><polygon points=\"0,0 1,1\" fill=\"#0a0000\" fill-rule=\"evenodd\"" + kStroke + "/>"},
      // Saves had no cap and each copied the state with its font: a small file could ask for
      // terabytes.
      {"saves past a depth of 4096 are ignored",
       [](WmfBuilder& b) {
         b.brush(0, 0x0A).brush(0, 0x0B).brush(0, 0x0C);
         b.u16_record(kSelectObject, 0);
         for (int i = 0; i < 4096; ++i)
           b.record(kSaveDc);
         // The stack is full of states with brush 0, so this save must leave no trace. If it were
         // kept, the restore below would bring back 0x0B and not 0x0A.
         b.u16_record(kSelectObject, 1).record(kSaveDc);
         b.u16_record(kSelectObject, 2);
         b.record(kRestoreDc);
         b.poly(kPolygon, {0, 0, 1, 1});
       },
       "<polygon points=\"0,0 1,1\" fill=\"#0a0000\" fill-rule=\"evenodd\"" + std::string(kStroke) +
           "/>"},
  });
}

// Wraps the usual case, where the attribute that keeps spaces comes last. Rotated text writes a
// transform after it, so that case spells out its element.
std::string text(const std::string& attrs, const std::string& content) {
  return "<text" + attrs + " xml:space=\"preserve\">" + content + "</text>";
}

TEST(WmfToSvg, Text) {
  // Text before any font, colour or alignment is set: 12 pixels, black, anchored at the start. The
  // default alignment puts the point at the top of the text, so the baseline lies 0.8 of the size
  // lower: 20 + 0.8 · 12 = 29.6.
  const std::string plain = " text-anchor=\"start\" fill=\"#000000\" "
                            "style=\"font-family:sans-serif;font-size:12px;\"";
  run({
      {"textout reads its position after the fill byte",
       [](WmfBuilder& b) { b.textout(10, 20, "abc"); },
       text(" x=\"10\" y=\"29.6\"" + plain, "abc")},
      {"extended text with a rectangle reads the string from offset 22",
       [](WmfBuilder& b) {
         // Position, length and options take 8 bytes after the 6-byte record header, and option 4
         // adds a rectangle of 8, which makes 22. The two words after the string are character
         // spacings and leave no mark in the output.
         b.record(kExtTextOut,
                  Fields().i16(20).i16(10).u16(2).u16(4).zeros(8).raw("Hi").i16(5).i16(5));
       },
       text(" x=\"10\" y=\"29.6\"" + plain, "Hi")},
      {"extended text without a rectangle",
       [](WmfBuilder& b) {
         // Without the option there is no rectangle, so the string follows the options directly,
         // at offset 14.
         b.record(kExtTextOut, Fields().i16(20).i16(10).u16(2).u16(0).raw("Hi"));
       },
       text(" x=\"10\" y=\"29.6\"" + plain, "Hi")},
      {"latin-1 bytes; NUL dropped; spaces kept",
       [](WmfBuilder& b) { b.textout(10, 20, std::string(" \xE9\0<b ", 6)); },
       text(" x=\"10\" y=\"29.6\"" + plain, " \xC3\xA9&lt;b ")},
      {"spaces only", [](WmfBuilder& b) { b.textout(10, 20, "   "); }, "(nothing)"},
      {"a string past the record is skipped",
       [](WmfBuilder& b) { b.record(0x0521, Fields().u16(40).raw("abc").u8(0)); }, "(nothing)"},
      {"alignment and colour",
       [](WmfBuilder& b) {
         // 0x18 puts the point on the baseline, so y stays 20, and 6 centres the text on it.
         b.u16_record(kSetTextAlign, 0x18 | 6);
         b.record(kSetTextColor, Fields().u32(0x0000FF));
         b.textout(10, 20, "a");
         // 8 puts the point at the bottom, so the baseline rises by 0.2 of the size, 20 - 0.2 · 12
         // = 17.6, and 2 anchors the text at its end. The colour set earlier still holds.
         b.u16_record(kSetTextAlign, 8 | 2);
         b.textout(10, 20, "b");
       },
       text(" x=\"10\" y=\"20\" text-anchor=\"middle\" fill=\"#ff0000\" "
            "style=\"font-family:sans-serif;font-size:12px;\"",
            "a") +
           text(" x=\"10\" y=\"17.6\" text-anchor=\"end\" fill=\"#ff0000\" "
                "style=\"font-family:sans-serif;font-size:12px;\"",
                "b")},
      {"cell height 20 is 17.39, bold italic underlined Arial",
       [](WmfBuilder& b) {
         // A positive height is that of the cell, including its leading, and is divided by 1.15:
         // 20 / 1.15 = 17.39. Baseline alignment keeps the size out of y.
         b.font(20, 0, 700, "Arial", true, true);
         b.u16_record(kSelectObject, 0);
         b.u16_record(kSetTextAlign, 0x18);
         b.textout(10, 20, "a");
       },
       text(" x=\"10\" y=\"20\" text-anchor=\"start\" fill=\"#000000\" "
            "style=\"font-family:'Arial', sans-serif;font-size:17.39px;font-weight:bold;"
            "font-style:italic;text-decoration:underline;\"",
            "a")},
      {"character height -20 and escapement 450",
       [](WmfBuilder& b) {
         // A negative height is the character height and is used as it is, without its sign. The
         // escapement is in tenths of a degree counter-clockwise, while SVG turns clockwise, so
         // 450 becomes -45 about the text's own point. An empty face leaves only the generic
         // family.
         b.font(-20, 450, 400, "");
         b.u16_record(kSelectObject, 0);
         b.u16_record(kSetTextAlign, 0x18);
         b.textout(10, 20, "a");
       },
       "<text x=\"10\" y=\"20\" text-anchor=\"start\" fill=\"#000000\" "
       "style=\"font-family:sans-serif;font-size:20px;\" xml:space=\"preserve\" "
       "transform=\"rotate(-45 10 20)\">a</text>"},
      // A backslash escaped the closing apostrophe of the CSS string.
      {"apostrophes and backslashes leave the face; markup is escaped",
       [](WmfBuilder& b) {
         // The name passes through two syntaxes, a CSS string inside an XML attribute: the quote
         // and backslashes are removed for the first, and the markup is escaped for the second.
         b.font(-10, 0, 400, "Bad\\' Face<&>\\");
         b.u16_record(kSelectObject, 0);
         b.u16_record(kSetTextAlign, 0x18);
         b.textout(1, 2, "a");
       },
       text(" x=\"1\" y=\"2\" text-anchor=\"start\" fill=\"#000000\" "
            "style=\"font-family:'Bad Face&lt;&amp;&gt;', sans-serif;font-size:10px;\"",
            "a")},
      // The face name had no cap and was copied by every save and selection.
      {"a face name is cut at 32 characters",
       [](WmfBuilder& b) {
         b.font(-10, 0, 400, std::string(40, 'x') + "tail");
         b.u16_record(kSelectObject, 0);
         b.u16_record(kSetTextAlign, 0x18);
         b.textout(1, 2, "a");
       },
       text(" x=\"1\" y=\"2\" text-anchor=\"start\" fill=\"#000000\" "
            "style=\"font-family:'" +
                std::string(32, 'x') + "', sans-serif;font-size:10px;\"",
            "a")},
      {"font size follows the window ratio taken before the frame is fixed",
       [](WmfBuilder& b) {
         b.rectangle(10, 20, 110, 70);
         // The rectangle has fixed the frame at 1000 × 500, so from here on the ratio is 0.5: the
         // position 100 becomes 50 and the default size 12 becomes 6.
         b.window_ext(2000, 1000);
         b.u16_record(kSetTextAlign, 0x18);
         b.textout(100, 100, "a");
       },
       kRect + text(" x=\"50\" y=\"50\" text-anchor=\"start\" fill=\"#000000\" "
                    "style=\"font-family:sans-serif;font-size:6px;\"",
                    "a")},
  });
}

// A DIB of the given header size: 2 × 2 pixels at 24 bits.
test::ByteVector dib(std::uint32_t header_size) {
  Fields f;
  f.u32(header_size).i32(2).i32(2).u16(1).u16(24).u32(0).pad_to(40);
  // A row of two pixels takes 6 bytes and is padded to 8, so two rows are 16 and the DIB is 56
  // bytes. The size given changes only the first field, never the layout.
  f.zeros(16);
  return f.bytes();
}

TEST(WmfToSvg, Bitmaps) {
  // Builds one bitmap record of the given kind. The kinds differ in how many bytes precede the
  // box; after those, each has height, width, y and x and then the DIB.
  const auto image = [](std::uint16_t function, std::size_t before, const test::ByteVector& d) {
    WmfBuilder b;
    b.window_org(0, 0).window_ext(1000, 500);
    // Everything before the box (raster operation, source fields) is zero.
    b.record(function, Fields().zeros(before).i16(40).i16(30).i16(20).i16(10).raw(d));
    return body_of(b);
  };
  const struct {
    const char* name;
    std::uint16_t function;
    std::size_t before;
  } cases[] = {
      {"DIBBITBLT", kDibBitBlt, 8},
      {"DIBSTRETCHBLT", kDibStretchBlt, 12},
      {"STRETCHDIB", kStretchDib, 14},
  };
  for (const auto& c : cases) {
    const std::string body = image(c.function, c.before, dib(40));
    const std::string head = "<image x=\"10\" y=\"20\" width=\"30\" height=\"40\" "
                             "preserveAspectRatio=\"none\" href=\"data:image/bmp;base64,";
    ASSERT_TRUE(body.starts_with(head)) << c.name << ": " << body;
    // The 3 taken off are the quote and the two characters that close the element, leaving the
    // base64 alone.
    const auto bmp = test::decode_base64(body.substr(head.size(), body.size() - head.size() - 3));
    ASSERT_EQ(bmp.size(), 14u + 56u) << c.name;
    EXPECT_EQ(bmp[10], 54) << c.name; // 14 + 40, no palette at 24 bits
    // The same bytes announcing a 12-byte header are not drawn, and with no other shape the
    // document is absent.
    EXPECT_EQ(image(c.function, c.before, dib(12)), "(nothing)") << c.name;
  }
}

TEST(DibToBmp, PixelOffsetCountsThePalette) {
  const auto offset = [](const test::ByteVector& d) -> std::optional<std::uint32_t> {
    const auto bmp = dib_to_bmp(d);
    if (!bmp)
      return std::nullopt;
    EXPECT_EQ(bmp->size(), 14 + d.size());
    // The pixel offset stands at byte 10 of the BMP file header, lowest byte first.
    return (*bmp)[10] | (*bmp)[11] << 8 | (*bmp)[12] << 16 | (*bmp)[13] << 24;
  };
  const auto header = [](std::uint32_t size, std::uint16_t bits, std::uint32_t compression,
                         std::uint32_t used) {
    Fields f;
    // The number of colours used stands at byte 32 of the header, so the fields between are filled
    // with zeros up to it.
    f.u32(size).i32(1).i32(1).u16(1).u16(bits).u32(compression).pad_to(32).u32(used).pad_to(40);
    return f.bytes();
  };
  EXPECT_EQ(offset(header(40, 24, 0, 0)), 54u);
  // With no count given, 8 bits mean a full palette of 256 entries of 4 bytes, 1024. The next line
  // gives a count of 16, which takes its place: 64 bytes.
  EXPECT_EQ(offset(header(40, 8, 0, 0)), 54u + 1024u);
  EXPECT_EQ(offset(header(40, 8, 0, 16)), 54u + 64u);
  EXPECT_EQ(offset(header(40, 1, 0, 0)), 54u + 8u);
  // Bit fields put three 4-byte masks after a 40-byte header. The 124-byte header in the next
  // check has room for the masks, so nothing is added there.
  EXPECT_EQ(offset(header(40, 32, 3, 0)), 54u + 12u); // bit-field masks
  EXPECT_EQ(offset(header(124, 32, 3, 0)), 14u + 124u);
  EXPECT_EQ(offset({1, 2}), 54u);        // too short for a header size: 40
  // The four bytes are just the header size, 12, so the offset is 14 + 12 = 26 with no colour
  // count to read.
  EXPECT_EQ(offset({12, 0, 0, 0}), 26u); // too short for a palette
  // 14 + 40 + 4 · 0xFFFFFFFF does not fit the 32-bit offset: damage, not a wrapped offset.
  EXPECT_EQ(offset(header(40, 8, 0, 0xFFFFFFFF)), std::nullopt);
  // Here the header size alone is enough: adding the 14 bytes of the file header already passes 32
  // bits.
  EXPECT_EQ(offset(header(0xFFFFFFF8, 24, 0, 0)), std::nullopt);
}

TEST(BmpDataUri, StandardBase64WithPadding) {
  EXPECT_EQ(bmp_data_uri({'B', 'M'}), "data:image/bmp;base64,Qk0=");
  EXPECT_EQ(bmp_data_uri({'B', 'M', 'x'}), "data:image/bmp;base64,Qk14");
  // These bytes give both "+" and "/", the two characters in which the URL-safe alphabet differs
  // from the standard one.
  EXPECT_EQ(bmp_data_uri({0xFB, 0xFF}), "data:image/bmp;base64,+/8=");
  // Past one chunk of the encoder.
  std::vector<std::uint8_t> big((3 << 20) + 5);
  // The 5 bytes past 3 MiB make the last group incomplete, so padding is covered after a chunk
  // boundary too. Varying bytes make a lost or misplaced piece visible.
  for (std::size_t i = 0; i < big.size(); ++i)
    big[i] = static_cast<std::uint8_t>(i * 7);
  const std::string uri = bmp_data_uri(big);
  // 22 is the length of the prefix before the base64. Decoding the rest must return the input
  // exactly, which fails if padding is written between chunks.
  EXPECT_EQ(test::decode_base64(std::string_view(uri).substr(22)), big);
}

} // namespace
} // namespace vemra::render
