// Office Open XML documents and presentations; the dispatch of ZIP-based documents.
#include "extract/ooxml_text.h"

#include "base/ascii.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include "base/deadline.h"
#include "base/utf8.h"
#include "extract/odf_text.h"
#include "extract/workbook_text.h"
#include "formats/text_decoding.h"
#include "formats/xml_reader.h"

namespace vemra::extract {

namespace {

using formats::XmlEventKind;

constexpr std::string_view kZipDamaged =
    "the Office file is damaged (its zip container could not be opened)";
constexpr std::string_view kWordPrefixes[] = {"word/header", "word/footer", "word/footnotes",
                                              "word/endnotes"};

bool ends_with(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

void sort_by_key(std::vector<std::string>& names) {
  std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return part_number_key(a) < part_number_key(b);
  });
}

void append_part(const formats::ZipArchive& archive, std::string_view name, TextSink& out) {
  if (out.done())
    return; // nothing more can reach the text
  if (auto xml = read_zip_part(archive, name))
    ooxml_text(*xml, out);
}

ReadResult word_document(const formats::ZipArchive& archive, std::size_t max_chars) {
  std::vector<std::string> parts{"word/document.xml"};
  for (std::string_view prefix : kWordPrefixes) {
    std::vector<std::string> names;
    for (const formats::ZipEntry& entry : archive.entries()) {
      const std::string& n = entry.name;
      if (n.size() > 3 && n.starts_with(prefix) && ends_with(n, ".xml"))
        names.push_back(n);
    }
    sort_by_key(names);
    parts.insert(parts.end(), names.begin(), names.end());
  }
  TextSink sink(max_chars);
  for (const std::string& name : parts)
    append_part(archive, name, sink);
  DocText result;
  result.text = sink.take();
  if (auto app = read_zip_part(archive, "docProps/app.xml")) {
    if (auto pages = xml_element_text(*app, "Pages")) {
      result.pages = parse_u32_decimal(vemra::trim_white_space(*pages));
    }
  }
  return result;
}

ReadResult presentation(const formats::ZipArchive& archive, std::size_t max_chars) {
  std::vector<std::string> slides, notes;
  for (const formats::ZipEntry& entry : archive.entries()) {
    if (part_in_folder("ppt/slides/", entry.name))
      slides.push_back(entry.name);
    if (part_in_folder("ppt/notesSlides/", entry.name))
      notes.push_back(entry.name);
  }
  sort_by_key(slides);
  sort_by_key(notes);
  TextSink sink(max_chars);
  for (const std::string& name : slides)
    append_part(archive, name, sink);
  for (const std::string& name : notes)
    append_part(archive, name, sink);
  DocText result;
  result.text = sink.take();
  result.pages = static_cast<std::uint32_t>(slides.size());
  return result;
}

} // namespace

void ooxml_text(std::string_view xml, TextSink& out) {
  formats::XmlReader reader(xml);
  std::uint64_t open_t = 0;
  DeadlinePoll deadline;
  for (;;) {
    if (deadline.passed())
      return;
    const formats::XmlEvent& event = reader.next();
    switch (event.kind) {
    case XmlEventKind::Start:
      if (event.tag.local_name() == "t")
        ++open_t;
      break;
    case XmlEventKind::End: {
      std::string_view name = event.tag.local_name();
      if (name == "t" && open_t > 0)
        --open_t;
      if (name == "p")
        out.append("\n");
      break;
    }
    case XmlEventKind::Empty: {
      std::string_view name = event.tag.local_name();
      if (name == "p" || name == "br" || name == "cr")
        out.append("\n");
      if (name == "tab")
        out.append("\t");
      break;
    }
    case XmlEventKind::Text:
    case XmlEventKind::CData:
      if (open_t > 0)
        out.append(event.text);
      break;
    case XmlEventKind::Reference:
      if (open_t > 0) {
        if (auto c = formats::resolve_xml_entity(event.text))
          out.append(*c);
      }
      break;
    case XmlEventKind::EndOfDocument:
    case XmlEventKind::Error:
      return;
    }
  }
}

std::optional<std::string> xml_element_text(std::string_view xml, std::string_view local_name) {
  formats::XmlReader reader(xml);
  bool collecting = false;
  std::string text;
  DeadlinePoll deadline;
  for (;;) {
    if (deadline.passed())
      return std::nullopt;
    const formats::XmlEvent& event = reader.next();
    switch (event.kind) {
    case XmlEventKind::Start:
      if (event.tag.local_name() == local_name)
        collecting = true;
      break;
    case XmlEventKind::End:
      if (collecting && event.tag.local_name() == local_name)
        return text;
      break;
    case XmlEventKind::Text:
      if (collecting)
        text += event.text;
      break;
    case XmlEventKind::Reference:
      if (collecting) {
        if (auto c = formats::resolve_xml_entity(event.text))
          vemra::append_utf8(text, *c);
      }
      break;
    case XmlEventKind::Empty:
    case XmlEventKind::CData:
      break;
    case XmlEventKind::EndOfDocument:
    case XmlEventKind::Error:
      return std::nullopt;
    }
  }
}

PartNumberKey part_number_key(std::string_view name) {
  while (ends_with(name, ".xml"))
    name.remove_suffix(4);
  std::size_t digits_start = name.size();
  while (digits_start > 0 && name[digits_start - 1] >= '0' && name[digits_start - 1] <= '9') {
    --digits_start;
  }
  PartNumberKey key;
  key.prefix = std::string(name.substr(0, digits_start));
  std::string_view digits = name.substr(digits_start);
  std::uint64_t number = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  if (!digits.empty() && error == std::errc() && end == digits.data() + digits.size()) {
    key.number = number;
  }
  return key;
}

bool part_in_folder(std::string_view folder, std::string_view name) {
  if (!name.starts_with(folder))
    return false;
  std::string_view rest = name.substr(folder.size());
  return rest.find('/') == std::string_view::npos && ends_with(rest, ".xml");
}

std::optional<std::uint32_t> parse_u32_decimal(std::string_view text) {
  return parse_unsigned_decimal<std::uint32_t>(text);
}

std::optional<std::string> read_zip_part(const formats::ZipArchive& archive,
                                         std::string_view name) {
  const formats::ZipEntry* entry = archive.find(name);
  if (!entry)
    return std::nullopt;
  auto stream = archive.open_stream(*entry, kMaxZipPartBytes);
  if (!stream)
    return std::nullopt;
  // Inflated straight into the text, sized by the recorded size (a hint, capped), and kept as it
  // is when it is valid UTF-8, so a large part is held once rather than three times.
  constexpr std::size_t kChunk = 64 * 1024;
  constexpr std::uint64_t kFirstReserve = 64 << 20;
  std::string text;
  text.reserve(static_cast<std::size_t>(std::min(entry->size, kFirstReserve)) + kChunk);
  DeadlinePoll deadline(16);
  for (;;) {
    if (deadline.passed())
      return std::nullopt;
    const std::size_t used = text.size();
    text.resize(used + kChunk);
    auto n = stream->read({reinterpret_cast<std::uint8_t*>(text.data()) + used, kChunk});
    if (!n)
      return std::nullopt;
    text.resize(used + *n);
    if (*n == 0)
      break;
  }
  const auto* data = reinterpret_cast<const std::uint8_t*>(text.data());
  if (vemra::is_valid_utf8({data, text.size()}))
    return text;
  return formats::decode(formats::Encoding::Utf8, {data, text.size()});
}

ReadResult read_zip_document(FileBytes content, std::size_t max_chars) {
  auto archive = formats::ZipArchive::open_memory(content);
  if (!archive)
    return vemra::unexpected(ReadError::corrupt(std::string(kZipDamaged)));
  std::optional<std::string> title;
  if (auto core = read_zip_part(*archive, "docProps/core.xml")) {
    title = xml_element_text(*core, "title");
  }
  auto has = [&](std::string_view name) { return archive->find(name) != nullptr; };
  if (has("word/document.xml")) {
    auto result = word_document(*archive, max_chars);
    result->title = std::move(title);
    return result;
  }
  if (has("ppt/presentation.xml")) {
    auto result = presentation(*archive, max_chars);
    result->title = std::move(title);
    return result;
  }
  if (has("xl/workbook.xml")) {
    auto text = read_xlsx(content, max_chars);
    if (!text)
      return vemra::unexpected(text.error());
    DocText result;
    result.text = std::move(*text);
    result.title = std::move(title);
    return result;
  }
  if (has("content.xml"))
    return read_odf(content, max_chars);
  return vemra::unexpected(ReadError::unsupported());
}

} // namespace vemra::extract
