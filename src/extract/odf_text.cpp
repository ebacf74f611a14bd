// OpenDocument text: manifest, content, styles, metadata.
#include "extract/odf_text.h"

#include <charconv>
#include <vector>

#include "base/ascii.h"
#include "base/deadline.h"
#include "base/utf8.h"
#include "extract/ooxml_text.h"
#include "formats/odf_drawing.h"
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
  return formats::read_core_title(meta, "title");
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
      auto count = parse_unsigned_decimal<std::uint32_t>(*value);
      if (!count || *count == 0)
        return std::nullopt;
      return count;
    }
  }
}

// A ZIP part read through on its way to the XML reader, failing at the first byte that breaks
// UTF-8 (or at the end of a cut sequence), so that the part's text is only read streaming when
// that gives what decoding the whole part first gives.
class Utf8CheckedSource final : public formats::ByteSource {
public:
  explicit Utf8CheckedSource(formats::ByteSource& inner) : inner_(inner) {}

  vemra::expected<std::size_t, formats::SourceError> read(std::span<std::uint8_t> buffer) override {
    if (failed_)
      return vemra::unexpected(formats::SourceError{});
    auto got = inner_.read(buffer);
    if (!got || (*got == 0 && needed_ != 0) || !check(buffer.first(got ? *got : 0))) {
      failed_ = true;
      return vemra::unexpected(formats::SourceError{});
    }
    return *got;
  }
  bool failed() const { return failed_; }

private:
  // The rules of is_valid_utf8, carried from one piece to the next.
  bool check(std::span<const std::uint8_t> bytes) {
    for (std::uint8_t b : bytes) {
      if (needed_ > 0) {
        if (b < lower_ || b > upper_)
          return false;
        lower_ = 0x80;
        upper_ = 0xBF;
        --needed_;
      } else if (b >= 0x80) {
        if (b >= 0xC2 && b <= 0xDF) {
          needed_ = 1;
        } else if (b >= 0xE0 && b <= 0xEF) {
          needed_ = 2;
          lower_ = b == 0xE0 ? 0xA0 : 0x80;
          upper_ = b == 0xED ? 0x9F : 0xBF;
        } else if (b >= 0xF0 && b <= 0xF4) {
          needed_ = 3;
          lower_ = b == 0xF0 ? 0x90 : 0x80;
          upper_ = b == 0xF4 ? 0x8F : 0xBF;
        } else {
          return false;
        }
      }
    }
    return true;
  }

  formats::ByteSource& inner_;
  bool failed_ = false;
  int needed_ = 0;
  std::uint8_t lower_ = 0x80;
  std::uint8_t upper_ = 0xBF;
};

// The body's text read streaming from the archive, so that a content part of many MB is never
// held whole. False, with nothing to keep in `out`, when the part is missing, cannot be read to
// its end or is not UTF-8: the caller then reads it whole and decodes it first.
bool stream_odf_body(const formats::ZipArchive& archive, TextSink& out, std::uint32_t& pages) {
  const formats::ZipEntry* entry = archive.find("content.xml");
  if (!entry)
    return false;
  auto stream = archive.open_stream(*entry, formats::kMaxZipPartBytes);
  if (!stream)
    return false;
  Utf8CheckedSource checked(*stream);
  formats::XmlReader reader(checked);
  pages = odf_events_text(reader, out);
  // The rest of a part that the reader left early (an XML error) must still read to its end, as
  // it must when the part is read whole.
  std::uint8_t rest[16 * 1024];
  DeadlinePoll deadline(16);
  while (!checked.failed() && !deadline.passed()) {
    auto n = checked.read(rest);
    if (!n || *n == 0)
      break;
  }
  return !checked.failed();
}

} // namespace

std::uint32_t odf_text(std::string_view xml, TextSink& out) {
  formats::XmlReader reader(xml);
  return odf_events_text(reader, out);
}

std::uint32_t odf_events_text(formats::XmlReader& reader, TextSink& out) {
  std::uint64_t open = 0;
  std::uint32_t pages = 0;
  // The depth of each open frame or drawing shape: their svg:title and svg:desc are alternative
  // text, no text of the document.
  std::vector<std::uint32_t> drawings;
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
      if (!empty) {
        const std::uint32_t depth = reader.depth();
        if (!drawings.empty() && drawings.back() + 1 == depth &&
            (name == "title" || name == "desc")) {
          reader.skip_subtree();
          break;
        }
        if (name == "frame" || formats::is_odf_drawing_shape(name))
          drawings.push_back(depth);
      }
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
      if (!drawings.empty() && drawings.back() == reader.depth() + 1)
        drawings.pop_back();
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
        if (auto c = formats::resolve_xml_entity(event.text))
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
  if (auto manifest = formats::read_zip_part(*archive, "META-INF/manifest.xml")) {
    if (manifest->find("encryption-data") != std::string::npos) {
      return vemra::unexpected(ReadError::encrypted());
    }
  }
  TextSink sink(max_chars);
  std::uint32_t pages = 0;
  if (!stream_odf_body(*archive, sink, pages)) {
    auto body = formats::read_zip_part(*archive, "content.xml");
    if (!body)
      return vemra::unexpected(ReadError::corrupt(std::string(kNoContent)));
    sink = TextSink(max_chars);
    pages = odf_text(*body, sink);
  }
  // The styles' page elements are not counted, so once the text is complete they are not read.
  if (!sink.done()) {
    if (auto styles = formats::read_zip_part(*archive, "styles.xml"))
      odf_text(*styles, sink);
  }
  DocText result;
  result.text = sink.take();
  auto meta = formats::read_zip_part(*archive, "meta.xml");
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
