// OpenDocument text: manifest, content, styles, metadata.
#include "extract/odf_text.h"

#include <charconv>

#include "base/deadline.h"
#include "extract/ooxml_text.h"
#include "formats/unicode.h"
#include "formats/xml_parts.h"
#include "formats/xml_reader.h"
#include "formats/zip.h"

namespace vemra::extract {

namespace {

using formats::XmlEventKind;

constexpr std::string_view kZipDamaged =
    "the OpenDocument file is damaged (its zip container could not be opened)";
constexpr std::string_view kNoContent = "the OpenDocument file has no content";

bool is_paragraph(std::string_view name) {
  return name == "p" || name == "h";
}

// The spaces of an empty text:s element.
std::uint64_t space_count(const formats::XmlTag& tag) {
  auto value = formats::xml_attr(tag, "c");
  if (!value)
    return 1;
  std::string_view text = *value;
  if (!text.empty() && text[0] == '+')
    text.remove_prefix(1);
  if (text.empty())
    return 1;
  for (char c : text) {
    if (c < '0' || c > '9')
      return 1;
  }
  std::uint64_t n = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (error != std::errc() || end != text.data() + text.size())
    return 1;
  return n < kMaxOdfSpaces ? n : kMaxOdfSpaces;
}

std::optional<std::string> meta_title(std::string_view meta) {
  return xml_element_text(meta, "title");
}

// The page-count attribute of the first document-statistic element, when it is above zero.
std::optional<std::uint32_t> meta_page_count(std::string_view meta) {
  formats::XmlReader reader(meta);
  for (;;) {
    const formats::XmlEvent& event = reader.next();
    if (event.kind == XmlEventKind::EndOfDocument || event.kind == XmlEventKind::Error) {
      return std::nullopt;
    }
    if ((event.kind == XmlEventKind::Start || event.kind == XmlEventKind::Empty) &&
        event.tag.local_name() == "document-statistic") {
      auto value = formats::xml_attr(event.tag, "page-count");
      if (!value)
        return std::nullopt;
      auto count = parse_u32_decimal(*value);
      if (!count || *count == 0)
        return std::nullopt;
      return count;
    }
  }
}

} // namespace

std::uint32_t odf_text(std::string_view xml, TextSink& out) {
  formats::XmlReader reader(xml);
  std::uint64_t open = 0;
  std::uint32_t pages = 0;
  DeadlinePoll deadline;
  for (;;) {
    if (deadline.passed())
      return pages;
    const formats::XmlEvent& event = reader.next();
    switch (event.kind) {
    case XmlEventKind::Start:
    case XmlEventKind::Empty: {
      std::string_view name = event.tag.local_name();
      bool empty = event.kind == XmlEventKind::Empty;
      if (is_paragraph(name)) {
        if (empty) {
          out.append("\n");
        } else {
          ++open;
        }
      } else if (name == "page") {
        if (pages < UINT32_MAX)
          ++pages;
      } else if (name == "tab") {
        if (open > 0)
          out.append("\t");
      } else if (name == "line-break") {
        if (open > 0)
          out.append("\n");
      } else if (name == "s" && empty && open > 0 && !out.done()) {
        out.append(std::string(static_cast<std::size_t>(space_count(event.tag)), ' '));
      }
      break;
    }
    case XmlEventKind::End:
      if (is_paragraph(event.tag.local_name())) {
        out.append("\n");
        if (open > 0)
          --open;
      }
      break;
    case XmlEventKind::Text:
    case XmlEventKind::CData:
      if (open > 0)
        out.append(event.text);
      break;
    case XmlEventKind::Reference:
      if (open > 0) {
        if (auto c = xml_reference_char(event.text))
          out.append(*c);
      }
      break;
    case XmlEventKind::EndOfDocument:
    case XmlEventKind::Error:
      return pages;
    }
  }
}

ReadResult read_odf(FileBytes content, std::size_t max_chars) {
  auto archive = formats::ZipArchive::open_memory(content);
  if (!archive)
    return vemra::unexpected(ReadError::corrupt(std::string(kZipDamaged)));
  if (auto manifest = read_zip_part(*archive, "META-INF/manifest.xml")) {
    if (manifest->find("encryption-data") != std::string::npos) {
      return vemra::unexpected(ReadError::encrypted());
    }
  }
  auto body = read_zip_part(*archive, "content.xml");
  if (!body)
    return vemra::unexpected(ReadError::corrupt(std::string(kNoContent)));
  TextSink sink(max_chars);
  std::uint32_t pages = odf_text(*body, sink);
  body.reset();
  // The styles' page elements are not counted, so once the text is complete they are not read.
  if (!sink.done()) {
    if (auto styles = read_zip_part(*archive, "styles.xml"))
      odf_text(*styles, sink);
  }
  DocText result;
  result.text = sink.take();
  auto meta = read_zip_part(*archive, "meta.xml");
  if (pages > 0)
    result.pages = pages;
  if (meta) {
    result.title = meta_title(*meta);
    if (pages == 0)
      result.pages = meta_page_count(*meta);
  }
  return result;
}

} // namespace vemra::extract
