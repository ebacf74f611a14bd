// Word 97 drawings: shape-anchor tables and PLC positions built byte by byte, and the shapes and
// inline pictures the story builder gets at characters 8 and 1, over synthetic drawing groups.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "formats/buffer_source.h"
#include "render/drawing/metafile.h"
#include "render/drawing/officeart_builder.h"
#include "render/model/document.h"
#include "render/text/word97/word97_drawings.h"

namespace vemra::render {
namespace {

using test::ByteVector;
using test::Fields;

constexpr std::uint64_t kLimit = 8 << 20;

// FSPA flags: bx and by, the wrapping, behind the text.
constexpr std::uint16_t flags(unsigned bx, unsigned by, unsigned wr, bool below = false) {
  return static_cast<std::uint16_t>((bx << 1) | (by << 3) | (wr << 5) | (below ? 0x4000 : 0));
}

ShapeAnchor anchor(std::uint32_t cp, std::int32_t spid, std::int32_t left, std::int32_t top,
                   std::int32_t right, std::int32_t bottom, std::uint16_t f,
                   std::int32_t text_box = 0) {
  return ShapeAnchor{cp, spid, left, top, right, bottom, f, text_box};
}

// A drawing group with one PNG picture (pib 1) for shape 1025, a fill for shape 1026, a picture
// and a fill for shape 1027, and shape 1028 naming an oversized picture (pib 2).
struct Group {
  ByteVector bytes;
  DrawingGroup group;
  Group() {
    const ByteVector png = test::raster_blip(kBlipPng, 0x6E0, 1, {1, 2, 3});
    const ByteVector huge = test::raster_blip(kBlipPng, 0x6E0, 1, ByteVector(kLimit, 0));
    bytes = test::dgg_info(
        {test::fbse(0, 0, png), test::fbse(0, 0, huge)},
        {test::join({test::shape(1025, {{0x4104, 1}}), test::shape(1026, {{0x181, 0x00FF8000}}),
                     test::shape(1027, {{0x4104, 1}, {0x181, 0x0000FF}}),
                     test::shape(1028, {{0x4104, 2}, {0x181, 0x0000FF}})})});
    group = read_drawing_group(bytes, {}, kWordBlipCopyLimit);
  }
};

std::string dump_one(const std::optional<Block>& block) {
  if (!block)
    return "(nothing)";
  std::vector<Block> blocks{*block};
  return dump_blocks(blocks);
}

Image png_image(float width, float height) {
  Image image;
  image.data = {1, 2, 3};
  image.width = width;
  image.height = height;
  image.mime = "image/png";
  return image;
}

Frame frame_at(float x, float y, float width, float height, FramePlacement placement) {
  Frame frame;
  frame.x = x;
  frame.y = y;
  frame.width = width;
  frame.height = height;
  frame.placement = placement;
  return frame;
}

TEST(Word97ShapeAnchors, ReadsTheTable) {
  // lcb 64 holds two anchors: three CPs, then the FSPAs 12 bytes after fc.
  Fields table;
  table.zeros(10); // fc = 10
  table.u32(5).u32(9).u32(100);
  table.i32(1025).i32(1).i32(2).i32(3).i32(4).u16(0x0A).i32(0);
  table.i32(1026).i32(5).i32(6).i32(7).i32(8).u16(0x4000).i32(2);
  const ByteVector bytes = table.bytes();
  const auto anchors = read_shape_anchors(bytes, 10, 64);
  ASSERT_TRUE(anchors);
  ASSERT_EQ(anchors->size(), 2u);
  EXPECT_EQ((*anchors)[0].cp, 5u);
  EXPECT_EQ((*anchors)[0].spid, 1025);
  EXPECT_EQ((*anchors)[0].bottom, 4);
  EXPECT_EQ((*anchors)[0].flags, 0x0A);
  EXPECT_EQ((*anchors)[1].cp, 9u);
  EXPECT_EQ((*anchors)[1].left, 5);
  EXPECT_EQ((*anchors)[1].text_box, 2);
  // Beyond the stream, or overflowing: none; below 4 bytes: no anchors.
  EXPECT_FALSE(read_shape_anchors(bytes, 10, 65));
  EXPECT_FALSE(read_shape_anchors(bytes, UINT64_MAX, 2));
  EXPECT_TRUE(read_shape_anchors(bytes, 10, 3)->empty());
  // A large table: at most 5000 anchors.
  const ByteVector big(200'000, 0);
  EXPECT_EQ(read_shape_anchors(big, 0, 200'000)->size(), kMaxShapeAnchors);
}

TEST(Word97PlcPositions, CpsInOrder) {
  EXPECT_EQ(read_plc_positions(Fields().u32(0).u32(10).zeros(22).bytes(), 22),
            (std::vector<std::uint32_t>{0, 10}));
  EXPECT_EQ(read_plc_positions(Fields().u32(0).u32(10).u32(10).bytes(), 0),
            (std::vector<std::uint32_t>{0, 10, 10}));
  EXPECT_FALSE(read_plc_positions(Fields().u32(10).u32(0).bytes(), 0));
  EXPECT_FALSE(read_plc_positions(ByteVector{1, 2, 3}, 0));
  EXPECT_EQ(read_plc_positions(Fields().u32(7).bytes(), 22), (std::vector<std::uint32_t>{7}));
}

TEST(Word97Drawings, ShapesAtAnchors) {
  const Group g;
  std::vector<std::vector<Block>> boxes(1);
  Paragraph box_text;
  box_text.runs.emplace_back().text = "boxed";
  boxes[0].emplace_back(box_text);

  const struct {
    const char* name;
    ShapeAnchor anchor;
    std::optional<Block> expected;
  } cases[] = {
      {"absolute picture from the page", anchor(0, 1025, 1440, 720, 4320, 2160, flags(1, 1, 3)),
       Block([] {
         Frame f = frame_at(72, 36, 144, 72, PlaceAbsolute{true, true, false});
         f.blocks.emplace_back(png_image(144, 72));
         return f;
       }())},
      {"bare picture in the flow", anchor(0, 1025, 0, 0, 2880, 1440, flags(2, 2, 2)),
       Block(png_image(144, 72))},
      {"square wrapping: a centred block", anchor(0, 1025, 20, 0, 2900, 1440, flags(2, 2, 2)),
       Block([] {
         Frame f = frame_at(1, 0, 144, 72, PlaceBlock{Align::Center});
         f.blocks.emplace_back(png_image(144, 72));
         return f;
       }())},
      {"through wrapping, behind the text", anchor(0, 1025, 0, 0, 20, 10, flags(0, 2, 5, true)),
       Block([] {
         Frame f = frame_at(0, 0, 1, 1, PlaceAbsolute{false, false, true});
         f.blocks.emplace_back(png_image(1, 1));
         return f;
       }())},
      {"filled shape", anchor(0, 1026, 200, 400, 600, 800, flags(0, 1, 3)), Block([] {
         Frame f = frame_at(10, 20, 20, 20, PlaceAbsolute{false, true, false});
         f.background = Rgb{0x00, 0x80, 0xFF};
         return f;
       }())},
      {"picture and fill: the picture", anchor(0, 1027, 0, 0, 20, 20, flags(2, 2, 0)),
       Block(png_image(1, 1))},
      {"picture too large: nothing, not the fill", anchor(0, 1028, 0, 0, 20, 20, flags(2, 2, 0)),
       std::nullopt},
      {"unknown shape", anchor(0, 999, 0, 0, 20, 20, 0), std::nullopt},
      {"text box", anchor(0, 999, 40, 60, 440, 260, flags(1, 0, 0), 1), Block([&] {
         Frame f = frame_at(2, 3, 20, 10, PlaceAbsolute{true, false, false});
         f.blocks = clone_blocks(boxes[0]);
         return f;
       }())},
      {"text box past the stories", anchor(0, 1025, 0, 0, 20, 20, 0, 2), std::nullopt},
      // Before, right - left was taken in 32 bits and wrapped to a small width; the 64-bit
      // difference past 32 bits is damage now.
      {"width past 32 bits", anchor(0, 1025, INT32_MIN, 0, INT32_MAX, 20, flags(1, 1, 3)),
       std::nullopt},
      {"height past 32 bits", anchor(0, 1026, 0, INT32_MAX, 20, -10, flags(1, 1, 3)), std::nullopt},
  };
  for (const auto& c : cases) {
    Word97Drawings drawings({c.anchor}, g.group, {}, {}, kLimit);
    drawings.set_textbox_blocks(&boxes);
    EXPECT_EQ(dump_one(drawings.shape_at(0)), dump_one(c.expected)) << c.name;
  }
}

TEST(Word97Drawings, FirstAnchorOfACpDecides) {
  const Group g;
  Word97Drawings drawings({anchor(5, 999, 0, 0, 20, 20, 0), anchor(3, 1026, 0, 0, 20, 20, 0),
                           anchor(5, 1026, 0, 0, 20, 20, 0)},
                          g.group, {}, {}, kLimit);
  EXPECT_FALSE(drawings.shape_at(5)); // the unknown shape 999 comes first in the table
  EXPECT_TRUE(drawings.shape_at(3));
  EXPECT_FALSE(drawings.shape_at(4));
  EXPECT_FALSE(drawings.shape_at(UINT64_MAX));
}

// A "/Data" stream with a picture descriptor at 0 holding a PNG blip.
ByteVector data_with_picture() {
  Fields f;
  const ByteVector png = test::raster_blip(kBlipPng, 0x6E0, 1, {4, 4});
  f.u32(static_cast<std::uint32_t>(68 + png.size())).u16(68).u16(0x64).zeros(20);
  f.i16(1440).i16(720).u16(1000).u16(1000).zeros(32).raw(png);
  return f.bytes();
}

TEST(Word97Drawings, PictureCharacters) {
  const Group g;
  const ByteVector data = data_with_picture();
  const ByteVector emf = test::tiny_emf();
  const std::string svg = *emf_to_svg(emf);
  const auto props = [](std::optional<std::uint32_t> picture, std::optional<std::uint32_t> object,
                        bool is_data = false) {
    return PictureCharProps{true, picture, object, is_data};
  };
  const auto shown = [](const PictureCharResult& r) -> std::string {
    if (r.picture)
      return r.picture->mime + " " + std::to_string(r.picture->data.size()) + " " +
             std::to_string(*r.picture->width) + "x" + std::to_string(*r.picture->height);
    if (r.placeholder)
      return r.placeholder->text + (r.placeholder->italic ? " italic" : "");
    return "(nothing)";
  };
  Word97Drawings drawings({anchor(9, 1026, 0, 0, 20, 20, 0)}, g.group, data,
                          {ObjectPrintView{7, emf}, ObjectPrintView{7, {}}}, kLimit);
  const std::string svg_shown =
      "image/svg+xml " + std::to_string(svg.size()) + " 72.000000x36.000000";
  const struct {
    const char* name;
    std::uint64_t cp;
    PictureCharProps props;
    std::string shown;
  } cases[] = {
      {"descriptor", 20, props(0, std::nullopt), "image/png 2 72.000000x36.000000"},
      {"descriptor past the stream", 20, props(9999, std::nullopt), "[picture] italic"},
      {"object print", 20, props(9999, 7), "[picture] italic"},
      {"object print with its descriptor", 20, props(0, 7), "image/png 2 72.000000x36.000000"},
      {"data character", 20, props(0, std::nullopt, true), "(nothing)"},
      {"no run", 20, PictureCharProps{}, "(nothing)"},
      {"no location", 20, props(std::nullopt, std::nullopt), "(nothing)"},
      {"after a shape's anchor", 10, props(9999, std::nullopt), "(nothing)"},
      {"first of the story after an anchor CP", 10, props(9999, std::nullopt), "[picture] italic"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    const bool first = i == std::size(cases) - 1;
    EXPECT_EQ(shown(drawings.picture_char(c.cp, first, c.props)), c.shown) << c.name;
  }
  // An object whose descriptor gives no picture shows its printed EMF at the descriptor's size;
  // only the first print of that number is used.
  ByteVector picf_only = data;
  picf_only.resize(36);
  Word97Drawings objects({}, g.group, picf_only, {ObjectPrintView{7, emf}}, kLimit);
  EXPECT_EQ(shown(objects.picture_char(1, false, props(0, 7))), svg_shown);
  Word97Drawings first_only({}, g.group, picf_only,
                            {ObjectPrintView{7, {}}, ObjectPrintView{7, emf}}, kLimit);
  EXPECT_EQ(shown(first_only.picture_char(1, false, props(0, 7))), "[picture] italic");
}

// Before, each anchor decoded its own copy of its picture and deep-copied its text box without
// bound. Now pictures are decoded once per document, and the shapes shown, the picture bytes and
// the text-box blocks copied are capped per document.
TEST(Word97Drawings, DocumentBudgets) {
  const Group g;
  std::vector<ShapeAnchor> anchors;
  for (std::uint32_t cp = 0; cp < kMaxDocumentShapes + 5; ++cp)
    anchors.push_back(anchor(cp, 1025, 0, 0, 20, 20, 0));
  Word97Drawings drawings(anchors, g.group, {}, {}, kLimit);
  std::size_t shown = 0;
  for (std::uint32_t cp = 0; cp < kMaxDocumentShapes + 5; ++cp)
    shown += drawings.shape_at(cp).has_value();
  EXPECT_EQ(shown, kMaxDocumentShapes);
  EXPECT_EQ(drawings.shapes_shown(), kMaxDocumentShapes);
  EXPECT_EQ(drawings.pictures().total(), 3u); // one picture, charged once

  // A text box of 1000 blocks shown by 300 anchors: copies stop at 200 000 blocks.
  std::vector<std::vector<Block>> boxes(1);
  for (int i = 0; i < 1000; ++i)
    boxes[0].emplace_back(Paragraph{});
  std::vector<ShapeAnchor> box_anchors;
  for (std::uint32_t cp = 0; cp < 300; ++cp)
    box_anchors.push_back(anchor(cp, 1, 0, 0, 20, 20, 0, 1));
  Word97Drawings boxed(box_anchors, g.group, {}, {}, kLimit);
  boxed.set_textbox_blocks(&boxes);
  std::size_t frames = 0;
  for (std::uint32_t cp = 0; cp < 300; ++cp)
    frames += boxed.shape_at(cp).has_value();
  EXPECT_EQ(frames, kMaxTextBoxCopyBlocks / 1000);

  // Text boxes of one block that hold 1 MiB of text, or a 1 MiB picture: the text is what the
  // copies are held to (16 MiB in all); the copies share the picture, so it is charged once.
  std::vector<std::vector<Block>> heavy(2);
  Paragraph long_text;
  long_text.runs.emplace_back().text.assign(1 << 20, 'x');
  heavy[0].emplace_back(std::move(long_text));
  Image picture;
  picture.data.assign(1 << 20, 7);
  picture.mime = "image/png";
  heavy[1].emplace_back(std::move(picture));
  for (const auto& [number, expected] : {std::pair{1, 16u}, std::pair{2, 100u}}) {
    std::vector<ShapeAnchor> many;
    for (std::uint32_t cp = 0; cp < 100; ++cp)
      many.push_back(anchor(cp, 1, 0, 0, 20, 20, 0, number));
    Word97Drawings copies(many, g.group, {}, {}, kLimit);
    copies.set_textbox_blocks(&heavy);
    std::size_t shown_copies = 0;
    for (std::uint32_t cp = 0; cp < 100; ++cp)
      shown_copies += copies.shape_at(cp).has_value();
    EXPECT_EQ(shown_copies, expected) << "text box " << number;
  }
}

// Before, every shape and picture character held its own copy of its picture's bytes and was
// charged for it. Now they share one buffer, charged once, and the 64 MiB total still stops
// new pictures.
TEST(Word97Drawings, ShapesSharePictureBytesAndStopPast64MiBInAll) {
  const ByteVector big = test::raster_blip(kBlipPng, 0x6E0, 1, ByteVector(kLimit - 17, 1));
  const ByteVector dgg =
      test::dgg_info({test::fbse(0, 0, big)}, {test::join({test::shape(1025, {{0x4104, 1}})})});
  const DrawingGroup group = read_drawing_group(dgg, {}, kWordBlipCopyLimit);
  std::vector<ShapeAnchor> anchors;
  for (std::uint32_t cp = 0; cp < 12; ++cp)
    anchors.push_back(anchor(cp, 1025, 0, 0, 20, 20, flags(2, 2, 0)));
  // A "/Data" descriptor embedding the same blip shares it too.
  Fields stream;
  stream.u32(static_cast<std::uint32_t>(68 + big.size())).u16(68).u16(0x64).zeros(20);
  stream.i16(1440).i16(720).u16(1000).u16(1000).zeros(32).raw(big);
  const ByteVector data = stream.bytes();
  Word97Drawings drawings(anchors, group, data, {}, kLimit);
  std::vector<Image> images;
  for (std::uint32_t cp = 0; cp < 12; ++cp) {
    auto shape = drawings.shape_at(cp);
    ASSERT_TRUE(shape);
    images.push_back(std::get<Image>(*shape));
  }
  auto inline_picture = drawings.picture_char(100, true, PictureCharProps{true, 0, {}, false});
  ASSERT_TRUE(inline_picture.picture);
  images.push_back(*inline_picture.picture);
  for (const Image& image : images)
    EXPECT_TRUE(image.data.shares(images[0].data));
  EXPECT_EQ(images[0].data.size(), kLimit - 17);
  EXPECT_EQ(drawings.pictures().total(), kLimit - 17);

  // Nine distinct 8 MiB pictures: eight fit the total.
  std::vector<ByteVector> blips;
  for (std::uint8_t i = 0; i < 9; ++i)
    blips.push_back(test::raster_blip(kBlipPng, 0x6E0, 1, ByteVector(kLimit - 17, i)));
  const ByteVector delay = test::join(
      {blips[0], blips[1], blips[2], blips[3], blips[4], blips[5], blips[6], blips[7], blips[8]});
  const auto size = static_cast<std::uint32_t>(blips[0].size());
  const auto entry = [&](std::uint32_t i) { return test::fbse(size, i * size); };
  const ByteVector many_dgg = test::dgg_info(
      {entry(0), entry(1), entry(2), entry(3), entry(4), entry(5), entry(6), entry(7), entry(8)},
      {test::join({test::shape(1, {{0x4104, 1}}), test::shape(2, {{0x4104, 2}}),
                   test::shape(3, {{0x4104, 3}}), test::shape(4, {{0x4104, 4}}),
                   test::shape(5, {{0x4104, 5}}), test::shape(6, {{0x4104, 6}}),
                   test::shape(7, {{0x4104, 7}}), test::shape(8, {{0x4104, 8}}),
                   test::shape(9, {{0x4104, 9}})})});
  const DrawingGroup many = read_drawing_group(many_dgg, delay, kWordBlipCopyLimit);
  std::vector<ShapeAnchor> distinct;
  for (std::int32_t spid = 1; spid <= 9; ++spid)
    distinct.push_back(anchor(static_cast<std::uint32_t>(spid), spid, 0, 0, 20, 20, 0));
  Word97Drawings capped(distinct, many, {}, {}, kLimit);
  std::size_t shown = 0;
  for (std::uint32_t cp = 1; cp <= 9; ++cp)
    shown += capped.shape_at(cp).has_value();
  EXPECT_EQ(shown, 8u);
  EXPECT_LE(capped.pictures().total(), kMaxDocumentPictureBytes);
}

// The runs of a stream at `cuts`, in buffers of their own, and the same runs as ranges of the
// stream read through a source (as the preview reads a file).
struct StreamRuns {
  std::vector<ByteVector> buffers;
  std::vector<formats::FileRange> ranges;
  std::vector<formats::Bytes> views() const { return {buffers.begin(), buffers.end()}; }
};
StreamRuns runs_at(const ByteVector& stream, const std::vector<std::size_t>& cuts) {
  StreamRuns runs;
  std::size_t from = 0;
  for (std::size_t at : cuts) {
    runs.buffers.emplace_back(stream.begin() + from, stream.begin() + at);
    runs.ranges.push_back({from, at - from});
    from = at;
  }
  runs.buffers.emplace_back(stream.begin() + from, stream.end());
  runs.ranges.push_back({from, stream.size() - from});
  return runs;
}

// A descriptor of `blip`, its lcb as given or else exact.
ByteVector blip_descriptor(const ByteVector& blip, std::optional<std::uint32_t> lcb = {}) {
  Fields f;
  f.u32(lcb.value_or(static_cast<std::uint32_t>(68 + blip.size()))).u16(68).u16(0x64).zeros(20);
  f.i16(1440).i16(720).u16(1000).u16(1000).zeros(32).raw(blip);
  return f.bytes();
}

// A descriptor of a PNG blip of `picture` bytes, its lcb as given or else exact.
ByteVector png_descriptor(const ByteVector& picture, std::optional<std::uint32_t> lcb = {}) {
  return blip_descriptor(test::raster_blip(kBlipPng, 0x6E0, 1, picture), lcb);
}

// "/Data" is no longer put together whole: pictures are read from the runs of the file it lies
// in, in place in memory or read from the file's source, and a descriptor that is not in place
// is put together alone. Either way the pictures are those of the whole stream.
TEST(Word97Drawings, DataStreamInPieces) {
  // Forty descriptors of a 2000-byte PNG each, one after another.
  ByteVector stream;
  std::vector<std::uint32_t> offsets;
  for (std::uint8_t i = 0; i < 40; ++i) {
    const ByteVector png = test::raster_blip(kBlipPng, 0x6E0, 1, ByteVector(2000, i));
    offsets.push_back(static_cast<std::uint32_t>(stream.size()));
    Fields f;
    f.u32(static_cast<std::uint32_t>(68 + png.size())).u16(68).u16(0x64).zeros(20);
    f.i16(1440).i16(720).u16(1000).u16(1000).zeros(32).raw(png);
    const ByteVector descriptor = f.bytes();
    stream.insert(stream.end(), descriptor.begin(), descriptor.end());
  }
  const auto pictures_of = [&](formats::StreamPieces pieces) {
    const DrawingGroup none;
    Word97Drawings drawings({}, none, std::move(pieces), {}, kLimit);
    std::vector<ByteVector> out;
    for (std::uint32_t at : offsets) {
      auto result = drawings.picture_char(1, true, PictureCharProps{true, at, {}, false});
      out.push_back(result.picture
                        ? ByteVector(result.picture->data.begin(), result.picture->data.end())
                        : ByteVector{});
    }
    // Past the end, and a descriptor cut by the stream's end.
    const auto end = static_cast<std::uint32_t>(stream.size());
    EXPECT_FALSE(
        drawings.picture_char(1, true, PictureCharProps{true, end + 1, {}, false}).picture);
    EXPECT_FALSE(
        drawings.picture_char(1, true, PictureCharProps{true, end - 30, {}, false}).picture);
    return out;
  };
  const std::vector<ByteVector> whole = pictures_of(formats::StreamPieces(formats::Bytes(stream)));
  for (std::size_t i = 0; i < whole.size(); ++i)
    ASSERT_EQ(whole[i], ByteVector(2000, static_cast<std::uint8_t>(i)));
  // Runs held in buffers of their own, cut inside headers, inside blips and on boundaries; every
  // 100 bytes makes nearly every descriptor span runs, so the parts put together pass the
  // stream's size and the stream is then put together once.
  const std::vector<std::vector<std::size_t>> cuts{
      {10}, {offsets[1] + 30}, {offsets[5] + 100, offsets[6]}, {offsets[39] + 1000}};
  std::vector<std::size_t> every_100;
  for (std::size_t at = 100; at < stream.size(); at += 100)
    every_100.push_back(at);
  std::vector<std::vector<std::size_t>> all_cuts = cuts;
  all_cuts.push_back(every_100);
  all_cuts.push_back({});
  const testing::BufferSource source(stream);
  for (const auto& cut : all_cuts) {
    const StreamRuns runs = runs_at(stream, cut);
    EXPECT_EQ(pictures_of(formats::StreamPieces(runs.views())), whole) << cut.size() << " cuts";
    EXPECT_EQ(pictures_of(formats::StreamPieces(source, runs.ranges)), whole)
        << cut.size() << " cuts, read";
  }
}

// Descriptors whose length is damaged show what they show when the stream is held whole: a
// length past the stream's end is cut there, one shorter than the descriptor is read as its 36
// bytes, one that reaches over the next descriptor holds both.
TEST(Word97Drawings, DamagedDescriptorLengthsReadAsWhole) {
  struct Case {
    const char* name;
    std::optional<std::uint32_t> lcb;
  };
  const Case cases[] = {{"exact", std::nullopt},
                        {"past the stream's end", 0xFFFFFFF0},
                        {"zero", 0},
                        {"shorter than its header", 40},
                        {"over the next descriptor", 5000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ByteVector stream = png_descriptor(ByteVector(3000, 7), c.lcb);
    const std::size_t second = stream.size();
    const ByteVector next = png_descriptor(ByteVector(1000, 8));
    stream.insert(stream.end(), next.begin(), next.end());
    const auto pictures_of = [&](formats::StreamPieces pieces) {
      const DrawingGroup none;
      Word97Drawings drawings({}, none, std::move(pieces), {}, kLimit);
      std::vector<ByteVector> out;
      for (std::uint32_t at : {std::uint32_t{0}, static_cast<std::uint32_t>(second)}) {
        auto result = drawings.picture_char(1, true, PictureCharProps{true, at, {}, false});
        out.push_back(result.picture
                          ? ByteVector(result.picture->data.begin(), result.picture->data.end())
                          : ByteVector{0xEE});
      }
      return out;
    };
    const auto whole = pictures_of(formats::StreamPieces(formats::Bytes(stream)));
    const testing::BufferSource source(stream);
    for (const std::vector<std::size_t>& cut : {std::vector<std::size_t>{}, {1500}, {second + 7}}) {
      const StreamRuns runs = runs_at(stream, cut);
      EXPECT_EQ(pictures_of(formats::StreamPieces(runs.views())), whole) << cut.size();
      EXPECT_EQ(pictures_of(formats::StreamPieces(source, runs.ranges)), whole) << cut.size();
    }
  }
}

// Descriptors that span two runs are put together in one reused buffer; a picture met before is
// only compared with it, and the copy of a new one stays, since later ones are compared with it.
// Pictures of one key (the same UID and length) but other bytes must not be taken for each other.
TEST(Word97Drawings, SpanningDescriptorsShareOrStay) {
  const std::vector<std::uint8_t> order{0, 0, 1, 0, 1, 2, 1, 0};
  ByteVector stream;
  std::vector<std::uint32_t> offsets;
  std::vector<std::size_t> cuts;
  for (std::uint8_t kind : order) {
    const ByteVector png = test::raster_blip(kBlipPng, 0x6E0, 1, ByteVector(3000, kind));
    offsets.push_back(static_cast<std::uint32_t>(stream.size()));
    cuts.push_back(stream.size() + 1500); // inside the blip
    Fields f;
    f.u32(static_cast<std::uint32_t>(68 + png.size())).u16(68).u16(0x64).zeros(20);
    f.i16(1440).i16(720).u16(1000).u16(1000).zeros(32).raw(png);
    const ByteVector descriptor = f.bytes();
    stream.insert(stream.end(), descriptor.begin(), descriptor.end());
  }
  const StreamRuns runs = runs_at(stream, cuts);
  // Held in runs in memory, and read through a source as the preview reads a file: then every
  // descriptor is read into the reused buffer, and a new picture views the bytes read. The
  // pictures must outlive the reader, its buffers and the file's bytes.
  for (const bool read : {false, true}) {
    SCOPED_TRACE(read ? "read" : "in memory");
    std::vector<ImageBytes> shown;
    std::uint64_t total = 0;
    {
      auto file = std::make_unique<ByteVector>(stream);
      const testing::BufferSource source(*file);
      const DrawingGroup none;
      Word97Drawings drawings({}, none,
                              read ? formats::StreamPieces(source, runs.ranges)
                                   : formats::StreamPieces(runs.views()),
                              {}, kLimit);
      for (std::uint32_t at : offsets) {
        auto result = drawings.picture_char(1, true, PictureCharProps{true, at, {}, false});
        ASSERT_TRUE(result.picture) << at;
        shown.push_back(result.picture->data);
      }
      total = drawings.pictures().total();
      std::fill(file->begin(), file->end(), 0xEE);
    }
    for (std::size_t i = 0; i < order.size(); ++i) {
      EXPECT_EQ(shown[i], ByteVector(3000, order[i])) << i;
      for (std::size_t j = 0; j < i; ++j)
        EXPECT_EQ(shown[i].shares(shown[j]), order[i] == order[j]) << i << " " << j;
    }
    // Three distinct pictures, each charged once.
    EXPECT_EQ(total, 3u * 3000u);
  }
}

// A spanning descriptor whose blip gives no picture is remembered as such, so its bytes must stay
// as they were: a later blip of the same key (here the same UID and length, but a sound header)
// put together in the reused buffer, or in a larger one, is decoded for itself.
TEST(Word97Drawings, SpanningBlipWithoutPictureKeepsItsBytes) {
  ByteVector damaged(600, 1);
  ByteVector sound(600, 1);
  for (std::size_t i = 0; i < 4; ++i) {
    damaged[i] = 0xFF; // a header size that puts the bits past 4 GiB
    sound[i] = i == 0 ? 40 : 0;
  }
  const std::vector<ByteVector> descriptors{
      blip_descriptor(test::raster_blip(kBlipDib, 0x7A8, 1, damaged)),
      blip_descriptor(test::raster_blip(kBlipDib, 0x7A8, 1, sound)),
      blip_descriptor(test::raster_blip(kBlipDib, 0x7A8, 1, damaged), 4000)};
  ByteVector stream;
  std::vector<std::uint32_t> offsets;
  std::vector<std::size_t> cuts;
  for (const ByteVector& descriptor : descriptors) {
    offsets.push_back(static_cast<std::uint32_t>(stream.size()));
    cuts.push_back(stream.size() + 300);
    stream.insert(stream.end(), descriptor.begin(), descriptor.end());
  }
  stream.resize(stream.size() + 4000); // what the last descriptor's lcb reaches over
  const StreamRuns runs = runs_at(stream, cuts);
  const DrawingGroup none;
  Word97Drawings drawings({}, none, formats::StreamPieces(runs.views()), {}, kLimit);
  const auto shows = [&](std::uint32_t at) {
    return drawings.picture_char(1, true, PictureCharProps{true, at, {}, false}).picture.has_value();
  };
  EXPECT_FALSE(shows(offsets[0]));
  EXPECT_TRUE(shows(offsets[1]));
  EXPECT_FALSE(shows(offsets[2]));
}

TEST(Word97Drawings, FirstParagraphFrames) {
  std::vector<Block> frames;
  frames.emplace_back(frame_at(5, 10, 1, 1, PlaceAbsolute{false, false, false}));
  frames.emplace_back(frame_at(5, 10, 1, 1, PlaceAbsolute{false, true, false}));
  frames.emplace_back(frame_at(5, 10, 1, 1, PlaceBlock{Align::Center}));
  place_first_frames(frames, 72);
  const auto& moved = std::get<Frame>(frames[0]);
  EXPECT_EQ(moved.y, 82);
  EXPECT_TRUE(std::get<PlaceAbsolute>(moved.placement).y_from_page);
  EXPECT_EQ(std::get<Frame>(frames[1]).y, 10);
  EXPECT_EQ(std::get<Frame>(frames[2]).y, 10);
}

} // namespace
} // namespace vemra::render
