// OpenDocument frames: the first picture that can be shown, or a text box, in the flow where the
// frame stands; and the pictures frames and drawing shapes point to, read from the package only.
#include "formats/xml_parts.h"
#include "render/package.h"
#include "render/text/odf/odf_reader.h"

namespace vemra::render {

using formats::xml_attr;
using formats::XmlEventKind;
using formats::XmlReader;
using formats::XmlTag;

// Looks a picture up by its package name and reads it from the archive at most once per reader.
// Nothing is returned for a name without a known picture type, a link with a scheme, or a missing
// archive.
std::optional<Image> odf_image(OdfReader& reader, std::string_view link, std::optional<float> width,
                               std::optional<float> height, std::string_view alt) {
  // "./Pictures/a.png" and "Pictures/a.png" must lead to the same archive entry and the same cache
  // key.
  while (link.starts_with("./")) {
    link.remove_prefix(2);
  }
  const auto mime = formats::image_mime_for_name(link);
  if (!mime || link.find("://") != std::string_view::npos || reader.archive == nullptr) {
    return std::nullopt;
  }
  const std::string name(link);
  auto cached = reader.pictures.find(name);
  if (cached == reader.pictures.end()) {
    // Checked before the read, so the picture that crosses the limit is still kept and later new
    // ones are refused. Pictures already cached stay available.
    if (reader.picture_total > kOdfMaxPictureTotal) {
      return std::nullopt;
    }
    auto bytes = read_zip_part_bytes(*reader.archive, link, reader.options.max_picture_bytes);
    std::optional<ImageBytes> shared;
    if (bytes && *bytes) {
      reader.picture_total += (*bytes)->size();
      shared = ImageBytes(std::move(**bytes));
    }
    // A failed read is stored as well, as an empty entry, so further frames with the same link do
    // not try the archive again.
    cached = reader.pictures.emplace(name, std::move(shared)).first;
  }
  if (!cached->second) {
    return std::nullopt;
  }
  Image image;
  image.data = *cached->second;
  image.alt = alt;
  image.width = width;
  image.height = height;
  image.mime = *mime;
  return image;
}

std::optional<Block> odf_frame(XmlReader& xml, const XmlTag& start, OdfReader& reader) {
  const OdfNested nested(reader);
  const std::optional<float> width = odf_length_attr(start, "width");
  const std::optional<float> height = odf_length_attr(start, "height");
  std::optional<Block> result;
  std::string alt;
  bool collecting = false;
  std::size_t depth = 0;
  const auto picture = [&](const XmlTag& tag) {
    // The first picture that can be shown wins; a frame may list the same picture in several
    // formats, and one that fails leaves the way open for the next.
    if (result) {
      return;
    }
    if (const auto href = xml_attr(tag, "href")) {
      if (auto image = odf_image(reader, *href, width, height, alt)) {
        result = Block(std::move(*image));
      }
    }
  };
  for (;;) {
    const formats::XmlEvent& event = xml.next();
    switch (event.kind) {
    case XmlEventKind::Start: {
      const std::string_view local = event.tag.local_name();
      if (local == "title" || local == "desc") {
        // Does not raise depth; its end is matched by name before depth is looked at.
        collecting = true;
      } else if (local == "image") {
        picture(event.tag);
        ++depth;
      } else if (local == "text-box") {
        std::vector<Block> blocks;
        // Read even when a picture was already found, because the walk has to get past the box.
        // odf_body takes the box's end, so depth stays as it is.
        odf_body(xml, reader, std::nullopt, Run{}, blocks);
        if (!result && !blocks.empty()) {
          Frame frame;
          frame.blocks = std::move(blocks);
          frame.placement = PlaceInline{};
          frame.width = width.value_or(0);
          result = Block(std::move(frame));
        }
      } else if (local == "object" || local == "plugin" || local == "applet" ||
                 local == "object-ole") {
        // Skipped whole so that nothing inside is counted or shown; a replacement picture stands
        // beside the object in the frame and is still read.
        skip_element(xml);
      } else {
        ++depth;
      }
      break;
    }
    case XmlEventKind::Empty:
      if (event.tag.local_name() == "image") {
        picture(event.tag);
      }
      break;
    case XmlEventKind::End: {
      const std::string_view local = event.tag.local_name();
      if (local == "title" || local == "desc") {
        collecting = false;
      } else if (depth == 0) {
        return result;
      } else {
        --depth;
      }
      break;
    }
    case XmlEventKind::Text:
      if (collecting) {
        alt += event.text;
      }
      break;
    case XmlEventKind::EndOfDocument:
    case XmlEventKind::Error:
      return result;
    default:
      break;
    }
  }
}

} // namespace vemra::render
