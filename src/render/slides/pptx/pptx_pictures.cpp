// Picture parts of a presentation: metafiles become SVG, PNG, JPEG and GIF are kept as they are.
// Each part is read once per presentation and its result shared by every shape and background
// that names it, so a master's logo costs the totals once, not once per slide.
#include "render/drawing/metafile.h"
#include "render/package.h"
#include "render/slides/pptx/pptx_reader.h"

namespace vemra::render {
namespace {

PptxPicture read_metafile(PptxPackage& package, const std::string& part) {
  auto bytes = read_zip_part_bytes(*package.archive, part, package.options->max_picture_bytes);
  if (!bytes || !*bytes) {
    return kPptxPictureText;
  }
  std::optional<std::string> svg = emf_to_svg(**bytes);
  if (!svg) {
    return kPptxPictureText;
  }
  if (package.svg_total > package.svg_limit ||
      svg->size() > package.svg_limit - package.svg_total) {
    return kPptxPictureTooLarge;
  }
  package.svg_total += svg->size();
  Image image;
  image.data = ImageBytes::Bytes(svg->begin(), svg->end());
  image.mime = "image/svg+xml";
  return image;
}

PptxPicture read_raster(PptxPackage& package, const std::string& part, std::uint64_t size) {
  const auto mime = formats::image_mime_for_name(part);
  if (!mime) {
    return kPptxPictureText;
  }
  if (size > package.options->max_picture_bytes || size > kPptxMaxPictureTotal ||
      package.picture_total > kPptxMaxPictureTotal - size) {
    return kPptxPictureTooLarge;
  }
  auto bytes = read_zip_part_bytes(*package.archive, part, package.options->max_picture_bytes);
  if (!bytes || !*bytes) {
    return kPptxPictureText;
  }
  package.picture_total += (*bytes)->size();
  Image image;
  image.data = std::move(**bytes);
  image.mime = std::string(*mime);
  return image;
}

} // namespace

const PptxPicture& pptx_picture(PptxPackage& package, const std::string& part) {
  if (const auto known = package.pictures.find(part); known != package.pictures.end()) {
    return known->second;
  }
  PptxPicture picture;
  if (const auto size = zip_part_size(*package.archive, part)) {
    picture = formats::is_emf_name(part) ? read_metafile(package, part)
                                         : read_raster(package, part, *size);
  }
  return package.pictures.emplace(part, std::move(picture)).first->second;
}

} // namespace vemra::render
