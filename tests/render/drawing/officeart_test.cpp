// OfficeArt records built byte by byte: the walkers, blip decoding, the drawing group's blip
// store and shape tables, picture descriptors, and the per-document picture store.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "render/drawing/bitmap.h"
#include "render/drawing/metafile.h"
#include "render/drawing/officeart.h"
#include "render/drawing/officeart_builder.h"

namespace vemra::render {
namespace {

using test::ByteVector;
using test::Fields;

constexpr std::uint64_t kLimit = 8 << 20;

ByteVector deflate(const ByteVector& data) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  ByteVector out(size);
  EXPECT_EQ(compress(out.data(), &size, data.data(), static_cast<uLong>(data.size())), Z_OK);
  out.resize(size);
  return out;
}

std::optional<DecodedPicture> decode(const ByteVector& record, std::uint64_t limit = kLimit) {
  const auto blip = find_blip(record, kWordDrawingDepthLimit);
  if (!blip)
    return std::nullopt;
  return blip_to_image(blip->type, blip->instance, blip->data, limit);
}

ByteVector numbered(std::size_t size) {
  ByteVector v(size);
  for (std::size_t i = 0; i < size; ++i)
    v[i] = static_cast<std::uint8_t>(i);
  return v;
}

TEST(BlipToImage, RasterKinds) {
  // 116 data bytes: one UID and the tag leave 99, two UIDs and the tag 83.
  const ByteVector data = numbered(116);
  const struct {
    const char* name;
    std::uint16_t type, instance;
    std::size_t start; // 0: no picture
    const char* mime;
  } cases[] = {
      {"png, one UID", kBlipPng, 0x6E0, 17, "image/png"},
      {"png, two UIDs", kBlipPng, 0x6E1, 33, "image/png"},
      {"jpeg, one UID", kBlipJpeg, 0x46A, 17, "image/jpeg"},
      {"jpeg, two UIDs", kBlipJpeg, 0x46B, 33, "image/jpeg"},
      {"jpeg with the CMYK instance's two UIDs", kBlipJpeg, 0x6E3, 33, "image/jpeg"},
      {"pict", kBlipPict, 0x542, 0, nullptr},
      {"tiff", 0xF029, 0x6E4, 0, nullptr},
      {"cmyk jpeg type", kBlipLast, 0x6E2, 0, nullptr},
  };
  for (const auto& c : cases) {
    const auto picture = blip_to_image(c.type, c.instance, data, kLimit);
    if (c.start == 0) {
      EXPECT_FALSE(picture) << c.name;
      continue;
    }
    ASSERT_TRUE(picture) << c.name;
    EXPECT_EQ(picture->mime, c.mime) << c.name;
    EXPECT_EQ(picture->data, ByteVector(data.begin() + c.start, data.end())) << c.name;
  }
}

TEST(BlipToImage, RasterBounds) {
  // Exactly the UID and the tag: an empty picture; one byte less: nothing.
  EXPECT_EQ(blip_to_image(kBlipPng, 0x6E0, ByteVector(17), kLimit)->data, ByteVector{});
  EXPECT_FALSE(blip_to_image(kBlipPng, 0x6E0, ByteVector(16), kLimit));
  EXPECT_FALSE(blip_to_image(kBlipPng, 0x6E1, ByteVector(32), kLimit));
  // The record's data is held to the limit: at the limit it is taken, one byte over it is not.
  EXPECT_TRUE(blip_to_image(kBlipJpeg, 0x46A, ByteVector(1000), 1000));
  EXPECT_FALSE(blip_to_image(kBlipJpeg, 0x46A, ByteVector(1001), 1000));
}

TEST(BlipToImage, Metafiles) {
  const ByteVector emf = test::tiny_emf();
  const ByteVector wmf = test::tiny_wmf();
  const std::string emf_svg = *emf_to_svg(emf);
  const std::string wmf_svg = *wmf_to_svg(wmf);
  const auto svg_of = [](std::optional<DecodedPicture> p) -> std::string {
    if (!p)
      return "(nothing)";
    EXPECT_EQ(p->mime, "image/svg+xml");
    return std::string(p->data.begin(), p->data.end());
  };
  // Stored as it stands (any compression byte but 0), with one or two UIDs.
  EXPECT_EQ(svg_of(blip_to_image(kBlipEmf, 0x3D4, test::metafile_blip_body(1, emf, 0xFE), kLimit)),
            emf_svg);
  EXPECT_EQ(svg_of(blip_to_image(kBlipEmf, 0x3D5, test::metafile_blip_body(2, emf, 0xFE), kLimit)),
            emf_svg);
  EXPECT_EQ(svg_of(blip_to_image(kBlipWmf, 0x217, test::metafile_blip_body(2, wmf, 7), kLimit)),
            wmf_svg);
  // Deflated: inflated up to the limit; one byte more fails.
  const ByteVector packed = test::metafile_blip_body(1, deflate(emf), 0);
  EXPECT_EQ(svg_of(blip_to_image(kBlipEmf, 0x3D4, packed, emf.size())), emf_svg);
  EXPECT_EQ(svg_of(blip_to_image(kBlipEmf, 0x3D4, packed, emf.size() - 1)), "(nothing)");
  // A damaged or truncated zlib stream gives nothing.
  ByteVector cut = deflate(emf);
  cut.resize(cut.size() / 2);
  EXPECT_EQ(svg_of(blip_to_image(kBlipEmf, 0x3D4, test::metafile_blip_body(1, cut, 0), kLimit)),
            "(nothing)");
  // cbSave above the data is cut to the data length, which then overruns: nothing.
  EXPECT_EQ(svg_of(blip_to_image(kBlipEmf, 0x3D4, test::metafile_blip_body(1, emf, 0xFE, 1u << 30),
                                 kLimit)),
            "(nothing)");
  // A WMF blip shorter than the UID and header (50 bytes) gives nothing.
  EXPECT_FALSE(blip_to_image(kBlipWmf, 0x216, ByteVector(49), kLimit));
  // Bytes that are no metafile give nothing.
  EXPECT_FALSE(
      blip_to_image(kBlipWmf, 0x216, test::metafile_blip_body(1, ByteVector(40, 1), 0xFE), kLimit));
}

TEST(DibToBmp, PixelOffsetAndFileSize) {
  const auto dib = [](std::uint32_t header, std::uint16_t bits, std::uint32_t compression,
                      std::uint32_t used) {
    Fields f;
    f.u32(header).i32(2).i32(2).u16(1).u16(bits).u32(compression).zeros(12).u32(used).u32(0);
    f.pad_to(header);
    return f.bytes();
  };
  const auto offset_of = [](const ByteVector& bmp) {
    return formats::ByteReader(bmp).u32(10).value_or(0);
  };
  const struct {
    const char* name;
    ByteVector dib;
    std::uint32_t offset;
  } cases[] = {
      {"8 bits, full palette", dib(40, 8, 0, 0), 14 + 40 + 1024},
      {"16 bits with bit fields", dib(40, 16, 3, 0), 14 + 40 + 12},
      {"124-byte header with bit fields", dib(124, 32, 3, 0), 14 + 124},
      {"4 bits, 3 colours used", dib(40, 4, 0, 3), 14 + 40 + 12},
      {"24 bits", dib(40, 24, 0, 0), 54},
  };
  for (const auto& c : cases) {
    const auto bmp = dib_to_bmp(c.dib);
    ASSERT_TRUE(bmp) << c.name;
    EXPECT_EQ(offset_of(*bmp), c.offset) << c.name;
    EXPECT_EQ(formats::ByteReader(*bmp).u32(2), c.dib.size() + 14) << c.name;
    EXPECT_TRUE(std::equal(c.dib.begin(), c.dib.end(), bmp->begin() + 14)) << c.name;
  }
  const auto two = dib_to_bmp(ByteVector{1, 2});
  ASSERT_TRUE(two);
  EXPECT_EQ(offset_of(*two), 54u);
  EXPECT_EQ(formats::ByteReader(*two).u32(2), 16u);
}

// The header sums were 32-bit: a colour count of 0x40000000 wrapped the pixel offset to a
// small, wrong value. Now the sum is 64-bit and an offset past 32 bits is damage.
TEST(DibToBmp, OverflowingSumsAreDamage) {
  Fields f;
  f.u32(40).i32(1).i32(1).u16(1).u16(8).u32(0).zeros(12).u32(0x40000000).u32(0);
  EXPECT_FALSE(dib_to_bmp(f.bytes()));
  Fields huge_header;
  huge_header.u32(0xFFFFFFF0).zeros(36);
  EXPECT_FALSE(dib_to_bmp(huge_header.bytes()));
  // Through a DIB blip the damage gives no picture.
  ByteVector blip(17, 0);
  const ByteVector dib = f.bytes();
  blip.insert(blip.end(), dib.begin(), dib.end());
  EXPECT_FALSE(blip_to_image(kBlipDib, 0x7A8, blip, kLimit));
}

TEST(BlipToImage, DibBecomesBmp) {
  Fields dib;
  dib.u32(40).i32(1).i32(1).u16(1).u16(24).u32(0).zeros(20).u8(0).u8(0).u8(0xFF).u8(0);
  for (const auto& [instance, uids] : {std::pair{0x7A8, 1}, std::pair{0x7A9, 2}}) {
    const auto picture = decode(
        test::raster_blip(kBlipDib, static_cast<std::uint16_t>(instance), uids, dib.bytes()));
    ASSERT_TRUE(picture) << instance;
    EXPECT_EQ(picture->mime, "image/bmp");
    EXPECT_EQ(picture->data, *dib_to_bmp(dib.bytes()));
  }
}

TEST(OfficeArtWalk, FindBlip) {
  const ByteVector png = test::raster_blip(kBlipPng, 0x6E0, 1, {1, 2, 3});
  // Nested n containers deep.
  const auto nested = [&](int depth) {
    ByteVector out = png;
    for (int i = 0; i < depth; ++i)
      out = test::art_record(0xF, 0, 0xF003, out);
    return out;
  };
  EXPECT_TRUE(find_blip(nested(0), kWordDrawingDepthLimit));
  EXPECT_TRUE(find_blip(nested(8), kWordDrawingDepthLimit));
  EXPECT_FALSE(find_blip(nested(9), kWordDrawingDepthLimit));
  // The caller's limit decides.
  EXPECT_FALSE(find_blip(nested(3), 2));
  EXPECT_TRUE(find_blip(nested(3), 3));

  const auto found = find_blip(test::join({test::fopt({{4, 0}}), png}), kWordDrawingDepthLimit);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->type, kBlipPng);
  EXPECT_EQ(found->instance, 0x6E0);
  EXPECT_EQ(found->data.size(), 20u);

  // Inside a blip store entry, after its name.
  EXPECT_TRUE(find_blip(test::fbse(0, 0, png, 5), kWordDrawingDepthLimit));
  // An entry shorter than 34 bytes ends its level: the blip after it is not reached...
  const ByteVector short_entry = test::art_record(2, 0, kBlipStoreEntry, ByteVector(33));
  EXPECT_FALSE(find_blip(test::join({short_entry, png}), kWordDrawingDepthLimit));
  // ...but the level above goes on.
  EXPECT_TRUE(find_blip(test::join({test::art_record(0xF, 0, 0xF003, short_entry), png}),
                        kWordDrawingDepthLimit));
  // A name longer than the entry lets the walk go on with the next record.
  const ByteVector long_name =
      test::art_record(2, 0, kBlipStoreEntry, Fields().zeros(33).u8(200).zeros(2).bytes());
  EXPECT_TRUE(find_blip(test::join({long_name, png}), kWordDrawingDepthLimit));
  // A body cut at the buffer's end is the view's end.
  ByteVector cut = png;
  cut.resize(cut.size() - 2);
  EXPECT_EQ(find_blip(cut, kWordDrawingDepthLimit)->data.size(), 18u);
  // A header that does not fit, or nothing at all.
  EXPECT_FALSE(find_blip(ByteVector(7), kWordDrawingDepthLimit));
  EXPECT_FALSE(find_blip({}, kWordDrawingDepthLimit));
}

TEST(OfficeArtWalk, ShapeIdAndProperties) {
  const ByteVector sp = test::shape(1025, {{0x4104, 3}, {0x181, 0xFF00}});
  EXPECT_EQ(find_shape_id(sp, kWordDrawingDepthLimit), 1025u);
  // The flag bits of the id are masked off.
  EXPECT_EQ(find_shape_prop(sp, kPropBlipIndex, kWordDrawingDepthLimit), 3u);
  EXPECT_EQ(find_shape_prop(sp, kPropFillColor, kWordDrawingDepthLimit), 0xFF00u);
  EXPECT_FALSE(find_shape_prop(sp, 0x180, kWordDrawingDepthLimit));
  // A shape record too short for its id ends its level without an id.
  const ByteVector short_fsp = test::art_record(2, 0, kShapeRecord, {1, 2});
  EXPECT_FALSE(find_shape_id(test::join({short_fsp, test::fsp(7)}), kWordDrawingDepthLimit));
  // A table announcing more entries than it holds: the walk of that level ends.
  const ByteVector liar = test::art_record(3, 9, kPropertyTable, Fields().u16(0x7F).u32(1).bytes());
  EXPECT_FALSE(
      find_shape_prop(test::join({liar, test::fopt({{0x104, 5}})}), 0x104, kWordDrawingDepthLimit));
  // The wanted entry cut inside its value: the same.
  const ByteVector cut = test::art_record(3, 1, kPropertyTable, Fields().u16(0x104).u16(1).bytes());
  EXPECT_FALSE(
      find_shape_prop(test::join({cut, test::fopt({{0x104, 5}})}), 0x104, kWordDrawingDepthLimit));
  // A table without the id lets the walk go on.
  EXPECT_EQ(find_shape_prop(test::join({test::fopt({{0x7F, 1}}), test::fopt({{0x104, 5}})}), 0x104,
                            kWordDrawingDepthLimit),
            5u);
}

// A delay stream holding a PNG blip record at offset 16.
struct Delay {
  ByteVector bytes;
  std::uint32_t at = 16;
  std::uint32_t size = 0;
  explicit Delay(const ByteVector& blip) : bytes(16, 0) {
    bytes.insert(bytes.end(), blip.begin(), blip.end());
    size = static_cast<std::uint32_t>(blip.size());
  }
};

TEST(DrawingGroup, BlipStoreSlots) {
  const ByteVector png = test::raster_blip(kBlipPng, 0x6E0, 1, ByteVector(200, 9));
  const Delay delay(png);
  const ByteVector group_bytes = test::dgg_info(
      {
          test::fbse(0, 0xFFFFFFFF),          // no blip anywhere: an empty slot
          test::fbse(delay.size, delay.at),   // in the delay stream
          test::fbse(0, 0, png, 3),           // embedded after a 3-byte name
          test::art_record(0, 0, 0xF00D, {}), // not an entry: an empty slot
          test::fbse(delay.size, 1000),       // past the delay stream's end
          test::art_record(
              2, 0, kBlipStoreEntry,
              Fields().zeros(20).u32(delay.size).u32(1).u32(delay.at).bytes()), // 32 bytes
          test::art_record(2, 0, kBlipStoreEntry, ByteVector(31)),              // too short
      },
      {});
  const DrawingGroup group = read_drawing_group(group_bytes, delay.bytes, kWordBlipCopyLimit);
  ASSERT_EQ(group.blips.size(), 7u);
  const bool present[] = {false, true, true, false, false, true, false};
  for (std::size_t i = 0; i < 7; ++i)
    EXPECT_EQ(group.blips[i].has_value(), present[i]) << "slot " << i;
  // Delayed blips are views of the delay stream, not copies.
  EXPECT_EQ(group.blips[1]->data(), delay.bytes.data() + delay.at);
  EXPECT_EQ(group.blips[5]->data(), delay.bytes.data() + delay.at);
  // pib 2 is the delayed one although slot 1 is empty; pib 0 and pibs past the store are not.
  const auto second = blip_picture_by_index(group, 2, 10, 20, kLimit);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->picture->data, ByteVector(200, 9));
  EXPECT_EQ(second->width, 10);
  EXPECT_FALSE(blip_picture_by_index(group, 1, 1, 1, kLimit));
  EXPECT_FALSE(blip_picture_by_index(group, 0, 1, 1, kLimit));
  EXPECT_FALSE(blip_picture_by_index(group, 8, 1, 1, kLimit));
  // Over the copy limit plus 100 bytes the slot stays but is empty.
  const DrawingGroup tight = read_drawing_group(group_bytes, delay.bytes, delay.size - 101);
  EXPECT_FALSE(tight.blips[1]);
  EXPECT_TRUE(read_drawing_group(group_bytes, delay.bytes, delay.size - 100).blips[1]);
}

TEST(DrawingGroup, ShapeTables) {
  const ByteVector group_bytes = test::dgg_info(
      {},
      {
          test::join({test::shape(1025, {{0x4104, 1}}),         // picture, no fill
                      test::shape(1026, {{0x181, 0x0000FF}}),   // fill only
                      test::shape(1027, {{0x181, 0x08000000}}), // scheme colour
                      test::art_container(0xF003, {test::shape(1028, {{0x104, 2}, {0x181, 1}})}),
                      test::art_container(0xF004, {test::fopt({{0x104, 4}})})}), // no spid
      });
  const DrawingGroup group = read_drawing_group(group_bytes, {}, kWordBlipCopyLimit);
  ASSERT_EQ(group.shape_blips.size(), 2u);
  EXPECT_EQ(group.shape_blips[0].spid, 1025);
  EXPECT_EQ(group.shape_blips[0].pib, 1u);
  EXPECT_EQ(group.shape_blips[1].spid, 1028);
  ASSERT_EQ(group.shape_fills.size(), 2u);
  EXPECT_EQ(group.shape_fills[0].spid, 1026u);
  EXPECT_EQ(group.shape_fills[0].fill, 0xFFu);
  EXPECT_EQ(group.shape_fills[1].spid, 1028u);
  // No drawing group at the start: no shape tables.
  EXPECT_TRUE(
      read_drawing_group(test::shape(1, {{0x104, 1}}), {}, kWordBlipCopyLimit).shape_blips.empty());
  // A drawing whose declared length passes the end is read up to the end: the shapes before the
  // cut are kept.
  ByteVector cut = group_bytes;
  cut.resize(cut.size() - 3);
  EXPECT_EQ(read_drawing_group(cut, {}, kWordBlipCopyLimit).shape_blips.size(), 2u);
}

// Before: every store entry copied its blip (up to 16 MiB) into its own slot, so 100 000 entries
// naming one region of the delay stream asked for terabytes. Now the slots view the stream.
TEST(DrawingGroup, ManyEntriesOnOneDelayedBlipShareTheStream) {
  ByteVector big(kWordBlipCopyLimit, 0x11);
  const ByteVector record = test::art_record(0, 0x6E0, kBlipPng, big);
  const ByteVector entry = test::fbse(static_cast<std::uint32_t>(record.size()), 0);
  Fields store;
  store.repeat(entry, kMaxBlipSlots + 10);
  const ByteVector dgg =
      test::art_container(0xF000, {test::art_record(0xF, 0, kBStoreContainer, store.bytes())});
  const DrawingGroup group = read_drawing_group(dgg, record, kWordBlipCopyLimit);
  ASSERT_EQ(group.blips.size(), kMaxBlipSlots);
  for (const auto& slot : group.blips) {
    ASSERT_TRUE(slot);
    ASSERT_EQ(slot->data(), record.data());
  }
}

TEST(PictureStore, DecodesOncePerSlot) {
  // Ten entries all naming one 8 MiB PNG blip in the delay stream.
  const ByteVector record = test::raster_blip(kBlipPng, 0x6E0, 1, ByteVector(kLimit - 17, 3));
  const ByteVector entry = test::fbse(static_cast<std::uint32_t>(record.size()), 0);
  Fields store;
  store.repeat(entry, 10);
  const ByteVector dgg =
      test::art_container(0xF000, {test::art_record(0xF, 0, kBStoreContainer, store.bytes())});
  const DrawingGroup group = read_drawing_group(dgg, record, kWordBlipCopyLimit);
  PictureStore pictures(group, kLimit, kWordDrawingDepthLimit);
  const auto first = pictures.by_index(1);
  ASSERT_TRUE(first);
  // Decoded once: every slot viewing the same bytes shares the picture.
  EXPECT_EQ(pictures.by_index(1), first);
  EXPECT_EQ(pictures.by_index(7), first);
  EXPECT_FALSE(pictures.by_index(0));
  EXPECT_FALSE(pictures.by_index(11));
}

// Before, a file that stored one picture many times (as LibreOffice does for every use of it)
// held one decoded copy per stored copy. Equal blips now become one picture wherever they lie:
// in the delay stream at different offsets, embedded in the store, or in a "/Data" descriptor.
TEST(PictureStore, EqualBlipsStoredApartShareOnePicture) {
  const ByteVector png = test::raster_blip(kBlipPng, 0x6E0, 1, test::fake_png(300, 1));
  // Same kind, length and UID, other bytes: must not be taken for the first.
  ByteVector look_alike = png;
  look_alike.back() ^= 0xFF;
  const ByteVector jpeg = test::raster_blip(kBlipJpeg, 0x46A, 1, test::fake_png(300, 1));
  const ByteVector delay = test::join({png, png, look_alike, jpeg});
  const auto at = [&](std::size_t i) { return static_cast<std::uint32_t>(i * png.size()); };
  const auto size = static_cast<std::uint32_t>(png.size());
  const ByteVector dgg =
      test::dgg_info({test::fbse(size, at(0)), test::fbse(size, at(1)), test::fbse(size, at(2)),
                      test::fbse(size, at(3)), test::fbse(0, 0, png)},
                     {});
  const DrawingGroup group = read_drawing_group(dgg, delay, kWordBlipCopyLimit);
  ASSERT_EQ(group.blips.size(), 5u);
  PictureStore pictures(group, kLimit, kWordDrawingDepthLimit);
  const auto first = pictures.by_index(1);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->mime, "image/png");
  EXPECT_EQ(first->data, test::fake_png(300, 1));
  EXPECT_EQ(pictures.by_index(2), first);
  EXPECT_EQ(pictures.by_index(5), first);
  const auto other = pictures.by_index(3);
  ASSERT_TRUE(other);
  EXPECT_NE(other, first);
  EXPECT_EQ(other->data.bytes().back(), 1 ^ 0xFF);
  const auto jpeg_picture = pictures.by_index(4);
  ASSERT_TRUE(jpeg_picture);
  EXPECT_EQ(jpeg_picture->mime, "image/jpeg"); // equal bytes of another kind stay apart
  // A descriptor embedding its own copy gets the same picture.
  Fields stream;
  stream.zeros(4).u32(static_cast<std::uint32_t>(68 + png.size())).u16(68).u16(0x64).zeros(20);
  stream.i16(1440).i16(720).u16(1000).u16(1000).zeros(32).raw(png);
  const ByteVector data = stream.bytes();
  const auto described = pictures.by_descriptor(data, 4);
  ASSERT_TRUE(described);
  EXPECT_EQ(described->picture, first);
}

// The 64 MiB per document counts each buffer once, however many shapes show it.
TEST(PictureStore, TotalCountsDistinctBytes) {
  const DrawingGroup none;
  PictureStore pictures(none, kLimit, kWordDrawingDepthLimit);
  const ImageBytes large(ByteVector(40 << 20, 1));
  const ImageBytes medium(ByteVector(25 << 20, 2));
  const ImageBytes small(ByteVector(24 << 20, 3));
  for (int i = 0; i < 3; ++i)
    EXPECT_TRUE(pictures.admit(large));
  EXPECT_EQ(pictures.total(), 40u << 20);
  const ImageBytes large_again = large; // shares the buffer
  EXPECT_TRUE(pictures.admit(large_again));
  EXPECT_FALSE(pictures.admit(medium)); // 65 MiB would pass the total
  EXPECT_EQ(pictures.total(), 40u << 20);
  // A list naming one new buffer twice charges it once.
  const std::vector<ImageBytes> twice{small, small, large};
  EXPECT_TRUE(pictures.admit(twice));
  EXPECT_EQ(pictures.total(), kMaxDocumentPictureBytes);
  EXPECT_FALSE(pictures.admit(ImageBytes{1}));
  EXPECT_TRUE(pictures.admit(ImageBytes{})); // nothing to charge
}

// A picture descriptor of the "/Data" stream at offset 4: lcb, cbHeader 68, mode, the goal
// sizes and scales, then the picture data.
ByteVector data_stream(std::uint16_t mode, std::int16_t goal_x, std::uint16_t scale_x,
                       const ByteVector& picture_data, std::optional<std::uint32_t> lcb = {}) {
  Fields f;
  f.zeros(4);
  const auto total = static_cast<std::uint32_t>(68 + picture_data.size());
  f.u32(lcb.value_or(total)).u16(68).u16(mode).zeros(20);
  f.i16(goal_x).i16(720).u16(scale_x).u16(1000).zeros(32).raw(picture_data);
  return f.bytes();
}

TEST(PicfPicture, SizeAndPicture) {
  const ByteVector png = test::raster_blip(kBlipPng, 0x6E0, 1, {7, 7, 7});
  const DrawingGroup none;
  const auto sized = picf_picture(data_stream(0x64, 1440, 500, png), 4, kLimit, none);
  ASSERT_TRUE(sized);
  EXPECT_EQ(sized->width, 36);
  EXPECT_EQ(sized->height, 36);
  EXPECT_EQ(sized->picture->data, (ByteVector{7, 7, 7}));
  // Goal 0 is one point wide; a negative goal too.
  EXPECT_EQ(picf_picture(data_stream(0x64, 0, 500, png), 4, kLimit, none)->width, 1);
  EXPECT_EQ(picf_picture(data_stream(0x64, -1440, 1000, png), 4, kLimit, none)->width, 1);
  // A shape file (mode 0x66) has a name first: one length byte and that many bytes.
  ByteVector named{3, 'a', 'b', 'c'};
  named.insert(named.end(), png.begin(), png.end());
  EXPECT_TRUE(picf_picture(data_stream(0x66, 1440, 1000, named), 4, kLimit, none));
  // The descriptor's 36 bytes must lie in the stream; lcb cuts the data.
  EXPECT_FALSE(picf_picture(data_stream(0x64, 1440, 1000, png), 90, kLimit, none));
  EXPECT_FALSE(picf_picture(data_stream(0x64, 1440, 1000, png, 70), 4, kLimit, none));
  // A blip that does not decode gives nothing, without trying the shape's pib.
  const ByteVector pict = test::raster_blip(kBlipPict, 0, 1, {1});
  EXPECT_FALSE(picf_picture(data_stream(0x64, 1440, 1000, pict), 4, kLimit, none));
}

TEST(PicfPicture, ShapeNamesStorePicture) {
  const ByteVector png = test::raster_blip(kBlipPng, 0x6E0, 1, {5});
  const ByteVector dgg =
      test::dgg_info({test::fbse(0, 0, png)}, {test::join({test::shape(2049, {{0x104, 1}})})});
  const DrawingGroup group = read_drawing_group(dgg, {}, kWordBlipCopyLimit);
  // By the shape's own pib property, or by its spid in the group's shape table.
  const ByteVector by_prop = test::shape(9, {{0x4104, 1}});
  const ByteVector by_spid = test::art_container(0xF004, {test::fsp(2049)});
  for (const auto& shape : {by_prop, by_spid}) {
    const auto sized = picf_picture(data_stream(0x64, 1440, 1000, shape), 4, kLimit, group);
    ASSERT_TRUE(sized);
    EXPECT_EQ(sized->picture->data, ByteVector{5});
    PictureStore store(group, kLimit, kWordDrawingDepthLimit);
    const ByteVector stream = data_stream(0x64, 1440, 1000, shape);
    const auto cached = store.by_descriptor(stream, 4);
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->picture, store.by_index(1));
    EXPECT_EQ(cached->width, 72);
  }
  EXPECT_FALSE(
      picf_picture(data_stream(0x64, 1440, 1000, test::art_container(0xF004, {test::fsp(1)})), 4,
                   kLimit, group));
}

} // namespace
} // namespace vemra::render
