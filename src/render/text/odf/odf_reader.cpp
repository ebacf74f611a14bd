// The entry of every OpenDocument package: the shared parts read once, the style tables built,
// the body's kind found in one forward pass, and the body handed to its walker with one shared
// reader state; then title, notes and the long-document note for every kind.
#include "render/text/odf/odf_reader.h"
#include "base/utf8.h"
#include "formats/text_decoding.h"
#include "formats/xml_parts.h"
#include "render/package.h"

namespace vemra::render {

using formats::XmlEventKind;

namespace {

enum class BodyKind {
  Text,
  EmptyText,
  Spreadsheet,
  EmptySpreadsheet,
  Presentation,
  EmptyPresentation
};

// Reads up to the first kind element after the body's start; the reader stays just after it.
std::optional<BodyKind> find_body_kind(formats::XmlReader& xml) {
  bool in_body = false;
  for (;;) {
    const formats::XmlEvent& event = xml.next();
    if (event.kind == XmlEventKind::EndOfDocument || event.kind == XmlEventKind::Error) {
      return std::nullopt;
    }
    const std::string_view local = event.tag.local_name();
    if (event.kind == XmlEventKind::Empty && in_body && local == "text") {
      // A valid text document with nothing in it: an empty page, not an unknown kind.
      return BodyKind::EmptyText;
    }
    if (event.kind == XmlEventKind::Empty && in_body && local == "spreadsheet") {
      return BodyKind::EmptySpreadsheet; // a workbook without tables
    }
    if (event.kind == XmlEventKind::Empty && in_body && local == "presentation") {
      return BodyKind::EmptyPresentation; // a presentation without pages
    }
    if (event.kind != XmlEventKind::Start) {
      continue;
    }
    if (local == "body") {
      in_body = true;
    } else if (in_body && local == "text") {
      return BodyKind::Text;
    } else if (in_body && local == "spreadsheet") {
      return BodyKind::Spreadsheet;
    } else if (in_body && local == "presentation") {
      return BodyKind::Presentation;
    }
  }
}

} // namespace

vemra::expected<std::optional<std::string>, RenderError>
read_odf_part_text(const formats::ZipArchive& archive, std::string_view name,
                   const RenderOptions& options) {
  return read_zip_part_text(archive, name, options.max_part_bytes);
}

std::optional<std::string> odf_meta_title(std::string meta) {
  return formats::read_core_title(meta, "title");
}

std::string trim_owned(std::string text) {
  return std::string(vemra::trim_white_space(text));
}

vemra::expected<Document, RenderError> render_odf(std::span<const std::uint8_t> bytes,
                                                  const RenderOptions& options) {
  auto archive = open_zip(bytes, options);
  if (!archive) {
    return vemra::unexpected(archive.error());
  }
  // The dispatch answers encrypted packages before calling here; checking again keeps ciphertext
  // from ever being read as XML, whoever calls.
  if (auto manifest = read_odf_part_text(*archive, "META-INF/manifest.xml", options);
      manifest && *manifest && (*manifest)->find("encryption-data") != std::string::npos) {
    return vemra::unexpected(RenderError::password_protected());
  }
  auto content = read_odf_part_text(*archive, "content.xml", options);
  if (!content) {
    return vemra::unexpected(content.error());
  }
  if (!*content) {
    return vemra::unexpected(RenderError::unreadable("the file has no content"));
  }
  auto styles_part = read_odf_part_text(*archive, "styles.xml", options);
  if (!styles_part) {
    return vemra::unexpected(styles_part.error());
  }
  const std::string styles_xml = styles_part->value_or(std::string());
  auto meta = read_odf_part_text(*archive, "meta.xml", options);
  if (!meta) {
    return vemra::unexpected(meta.error());
  }
  std::optional<std::string> title;
  if (*meta) {
    if (auto found = odf_meta_title(std::move(**meta))) {
      std::string trimmed = trim_owned(std::move(*found));
      if (!trimmed.empty()) {
        title = std::move(trimmed);
      }
    }
  }

  OdfStyles styles;
  read_odf_styles(styles_xml, styles);
  read_odf_styles(**content, styles);
  OdfReader reader;
  reader.styles = &styles;
  reader.archive = &*archive;
  reader.options = options;

  formats::XmlReader xml(**content);
  const std::optional<BodyKind> kind = find_body_kind(xml);
  if (!kind) {
    return vemra::unexpected(RenderError::unsupported());
  }
  Document document;
  if (*kind == BodyKind::Text || *kind == BodyKind::EmptyText) {
    std::vector<Block> blocks;
    if (*kind == BodyKind::Text) {
      odf_body(xml, reader, std::nullopt, Run{}, blocks);
    }
    odf_flush_notes(reader, blocks);
    document.page = odf_first_page_geometry(styles);
    document.page_setup = odf_master_page_setup(styles_xml, reader);
    document.content = std::move(blocks);
  } else if (*kind == BodyKind::Spreadsheet) {
    document = odf_calc_sheets(xml, reader);
  } else if (*kind == BodyKind::EmptySpreadsheet) {
    document.content = Sheets{};
  } else if (*kind == BodyKind::Presentation) {
    document = odf_draw_pages(xml, reader, styles_xml);
  } else {
    document.content = Slides{};
  }
  document.title = std::move(title);
  for (std::string& note : reader.pending_notes) {
    document.notes.push_back(std::move(note));
  }
  reader.pending_notes.clear();
  if (reader.truncated) {
    document.notes.emplace_back(kOdfLongDocumentNote);
  }
  return document;
}

} // namespace vemra::render
