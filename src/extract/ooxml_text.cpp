// Office Open XML documents and presentations; the dispatch of ZIP-based documents.
#include "extract/ooxml_text.h"

#include "base/ascii.h"

#include <algorithm>
#include <vector>

#include "base/deadline.h"
#include "base/utf8.h"
#include "extract/odf_text.h"
#include "extract/workbook_text.h"
#include "formats/text_decoding.h"
#include "formats/xml_parts.h"
#include "formats/xml_reader.h"

namespace vemra::extract {

namespace {

using formats::XmlEventKind;

constexpr std::string_view kZipDamaged =
    "the Office file is damaged (its zip container could not be opened)";
// The parts follow the body in this order. Matching is by prefix, so word/header1.xml and
// word/header2.xml are both taken.
constexpr std::string_view kWordPrefixes[] = {"word/header", "word/footer", "word/footnotes",
                                              "word/endnotes"};

// The sort is stable: names with equal keys keep the archive's order.
void sort_by_key(std::vector<std::string>& names) {
  std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return formats::part_number_key(a) < formats::part_number_key(b);
  });
}

void append_part(const formats::ZipArchive& archive, std::string_view name, TextSink& out) {
  if (out.done())
    return; // nothing more can reach the text
  if (auto xml = formats::read_zip_part(archive, name))
    ooxml_text(*xml, out);
}

// Collects the part names first, the body at the front, then reads them into one sink, so the
// character limit cuts headers and notes before the body. A part that cannot be read adds nothing,
// so an archive without a body still gives a result.
DocText word_document(const formats::ZipArchive& archive, std::size_t max_chars) {
  std::vector<std::string> parts{"word/document.xml"};
  for (std::string_view prefix : kWordPrefixes) {
    std::vector<std::string> names;
    for (const formats::ZipEntry& entry : archive.entries()) {
      const std::string& n = entry.name;
      if (n.size() > 3 && n.starts_with(prefix) && n.ends_with(".xml"))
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
  if (auto app = formats::read_zip_part(archive, "docProps/app.xml")) {
    // read_core_title serves here as a lookup by element name. A value that does not parse as an
    // unsigned decimal leaves the page count empty.
    if (auto pages = formats::read_core_title(*app, "Pages")) {
      result.pages = parse_unsigned_decimal<std::uint32_t>(trim_white_space(*pages));
    }
  }
  return result;
}

// All slides come before all notes, so the character limit drops notes first.
DocText presentation(const formats::ZipArchive& archive, std::size_t max_chars) {
  std::vector<std::string> slides, notes;
  for (const formats::ZipEntry& entry : archive.entries()) {
    if (formats::part_in_folder("ppt/slides/", entry.name))
      slides.push_back(entry.name);
    if (formats::part_in_folder("ppt/notesSlides/", entry.name))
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
  // Counts the slide parts in the archive, not those read: the number stays complete when the
  // limit ends the text early, and is 0 rather than empty when there are no slides.
  result.pages = static_cast<std::uint32_t>(slides.size());
  return result;
}

} // namespace

// Keeps character data only inside t elements, and matches local names, so the namespace prefix
// does not matter. A paragraph holding t "A", an empty tab and t "B" becomes A, tab, B, line feed.
// When the deadline passes or the XML breaks, the text appended so far stays.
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
      // The counter is unsigned: lowering it at zero would wrap it and let all later character
      // data through.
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
        // A reference that does not resolve is dropped and the text goes on.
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

// The title is read before the kind is known because the three Office kinds share it; OpenDocument
// ignores it and takes its own from meta.xml.
ReadResult read_zip_document(FileBytes content, std::size_t max_chars) {
  auto archive = formats::ZipArchive::open_memory(content);
  if (!archive)
    return vemra::unexpected(ReadError::corrupt(std::string(kZipDamaged)));
  std::optional<std::string> title;
  if (auto core = formats::read_zip_part(*archive, "docProps/core.xml")) {
    title = formats::read_core_title(*core, "title");
  }
  switch (formats::zip_document_kind(*archive)) {
  case formats::ZipDocumentKind::WordProcessing: {
    DocText result = word_document(*archive, max_chars);
    result.title = std::move(title);
    return result;
  }
  case formats::ZipDocumentKind::Presentation: {
    DocText result = presentation(*archive, max_chars);
    result.title = std::move(title);
    return result;
  }
  case formats::ZipDocumentKind::Spreadsheet: {
    // read_xlsx takes the file's bytes, not the open archive, and returns text alone, so the page
    // count stays empty.
    auto text = read_xlsx(content, max_chars);
    if (!text)
      return vemra::unexpected(text.error());
    DocText result;
    result.text = std::move(*text);
    result.title = std::move(title);
    return result;
  }
  case formats::ZipDocumentKind::OpenDocument:
    return read_odf(content, max_chars);
  case formats::ZipDocumentKind::Unknown:
    break;
  }
  // The zip container opened but its kind is not known, hence unsupported and not corrupt.
  return vemra::unexpected(ReadError::unsupported());
}

} // namespace vemra::extract
