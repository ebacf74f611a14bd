// One fuzz input for the OfficeArt layer, shared by the fuzz target and the corpus replay. The
// input serves at once as the drawing group, its delay stream, a "/Data" stream and a table
// stream holding shape anchors; its first four bytes also name a blip type and instance for the
// rest. Aborts when a picture has a MIME type outside the four the layer makes, or an SVG
// picture is not well-formed.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "formats/byte_reader.h"
#include "render/drawing/officeart.h"
#include "render/drawing/svg_check.h"
#include "render/text/word97/word97_drawings.h"

namespace vemra::fuzzing {

// Small limits keep each run fast; the code paths are those of the real limits.
inline constexpr std::uint64_t kFuzzPictureLimit = 1 << 20;
inline constexpr std::uint32_t kFuzzSlotsDecoded = 64;

inline void check_picture(const render::DecodedPicture& picture) {
  const std::string_view mime = picture.mime;
  if (mime != "image/svg+xml" && mime != "image/png" && mime != "image/jpeg" &&
      mime != "image/bmp") {
    std::fprintf(stderr, "unexpected picture type\n");
    std::abort();
  }
  if (mime == "image/svg+xml") {
    const std::string fault =
        test::svg_fault(std::string(picture.bytes().begin(), picture.bytes().end()));
    if (!fault.empty()) {
      std::fprintf(stderr, "SVG picture is not well-formed: %s\n", fault.c_str());
      std::abort();
    }
  }
}

// The number of pictures the input gave.
inline std::size_t officeart_one(const std::uint8_t* data, std::size_t size) {
  const formats::Bytes bytes(data, size);
  const formats::ByteReader reader(bytes);
  std::size_t pictures = 0;
  const auto count = [&](const render::DecodedPicture* picture) {
    if (picture) {
      check_picture(*picture);
      ++pictures;
    }
  };

  // The first four bytes as a blip's type and instance, the rest as its data.
  if (size >= 4) {
    const auto type = static_cast<std::uint16_t>(0xF000 | (*reader.u16(0) & 0x3F));
    const auto picture =
        render::blip_to_image(type, *reader.u16(2), bytes.subspan(4), kFuzzPictureLimit);
    count(picture ? &*picture : nullptr);
  }

  const render::DrawingGroup group = render::read_drawing_group(bytes, bytes, kFuzzPictureLimit);
  render::PictureStore store(group, kFuzzPictureLimit, render::kWordDrawingDepthLimit);
  for (std::uint32_t pib = 1; pib <= group.blips.size() && pib <= kFuzzSlotsDecoded; ++pib)
    count(store.by_index(pib).get());
  if (const auto blip = render::find_blip(bytes, render::kWordDrawingDepthLimit)) {
    const auto picture =
        render::blip_to_image(blip->type, blip->instance, blip->data, kFuzzPictureLimit);
    count(picture ? &*picture : nullptr);
  }
  for (std::uint64_t offset : {std::uint64_t{0}, std::uint64_t{4}, std::uint64_t{8}}) {
    if (const auto found = store.by_descriptor(bytes, offset))
      count(found->picture.get());
  }

  // The input as a table stream with a shape-anchor table over all of it.
  auto anchors = render::read_shape_anchors(bytes, 0, size);
  if (anchors) {
    std::vector<std::uint32_t> cps;
    for (const auto& anchor : *anchors)
      cps.push_back(anchor.cp);
    std::vector<std::vector<render::Block>> boxes(2);
    boxes[0].emplace_back(render::Paragraph{});
    // The same input as "/Data" held in three runs: descriptors that span them are put together
    // and must show what the whole stream shows.
    const std::vector<formats::Bytes> runs{bytes.first(size / 3), bytes.subspan(size / 3, size / 3),
                                           bytes.subspan(2 * (size / 3))};
    render::Word97Drawings in_one_run(*anchors, group, bytes, {}, kFuzzPictureLimit);
    render::Word97Drawings in_runs(*anchors, group, formats::StreamPieces(runs), {},
                                   kFuzzPictureLimit);
    render::Word97Drawings drawings(std::move(*anchors), group, bytes,
                                    {render::ObjectPrintView{1, bytes}}, kFuzzPictureLimit);
    drawings.set_textbox_blocks(&boxes);
    for (std::uint32_t cp : cps) {
      (void)drawings.shape_at(cp);
      const render::PictureCharProps props{true, cp % 64, 1, false};
      const auto result = drawings.picture_char(cp + 1, false, props);
      if (result.picture)
        ++pictures;
      const render::PictureCharProps descriptor_only{true, cp % 64, {}, false};
      const auto whole = in_one_run.picture_char(cp + 1, true, descriptor_only);
      const auto pieces = in_runs.picture_char(cp + 1, true, descriptor_only);
      if (whole.picture.has_value() != pieces.picture.has_value() ||
          (whole.picture && whole.picture->data != pieces.picture->data)) {
        std::fprintf(stderr, "a picture read from runs differs from the whole stream's\n");
        std::abort();
      }
    }
  }
  (void)render::read_plc_positions(bytes, 22);
  return pictures;
}

} // namespace vemra::fuzzing
