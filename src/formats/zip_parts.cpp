// Parts of ZIP packages (see zip_parts.h).
#include "formats/zip_parts.h"

#include <algorithm>
#include <charconv>

#include "base/deadline.h"
#include "base/utf8.h"
#include "formats/text_decoding.h"

namespace vemra::formats {

// Looks parts up by exact name and inflates one into UTF-8 text; the other functions judge parts
// by name alone and inflate nothing. read_zip_part pulls the entry's stream in chunks until a read
// returns zero bytes, so a part longer than the limit comes back cut, not refused. A failed read
// or a passed deadline drops the text gathered so far.
std::optional<std::string> read_zip_part(const ZipArchive& archive, std::string_view name,
                                         std::uint64_t limit) {
  const ZipEntry* entry = archive.find(name);
  if (!entry)
    return std::nullopt;
  auto stream = archive.open_stream(*entry, limit);
  if (!stream)
    return std::nullopt;
  // Inflated straight into the text, sized by the recorded size (a hint, capped), and kept as it
  // is when it is valid UTF-8, so a large part is held once rather than three times.
  constexpr std::size_t kChunk = 64 * 1024;
  constexpr std::uint64_t kFirstReserve = 64 << 20;
  std::string text;
  // The spare chunk leaves room for the last resize, which only finds the end, so a part within
  // the cap whose recorded size is right never reallocates.
  text.reserve(static_cast<std::size_t>(std::min({entry->size, limit, kFirstReserve})) + kChunk);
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
  if (is_valid_utf8(text))
    return text;
  // A limit that falls inside a multi-byte character also leads here.
  return decode(Encoding::Utf8, as_bytes(text));
}

PartNumberKey part_number_key(std::string_view name) {
  while (name.ends_with(".xml"))
    name.remove_suffix(4);
  std::size_t digits_start = name.size();
  while (digits_start > 0 && name[digits_start - 1] >= '0' && name[digits_start - 1] <= '9') {
    --digits_start;
  }
  PartNumberKey key;
  key.prefix = std::string(name.substr(0, digits_start));
  std::string_view digits = name.substr(digits_start);
  std::uint64_t number = 0;
  // Digits too large for 64 bits leave the number at 0, yet stay out of the prefix. "slide10.xml"
  // gives {"slide", 10} and sorts after "slide2.xml", which plain text order would not do.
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
  // With folder "ppt/slides/", "ppt/slides/slide1.xml" passes and "ppt/slides/old/slide1.xml" does
  // not.
  return rest.find('/') == std::string_view::npos && rest.ends_with(".xml");
}

ZipDocumentKind zip_document_kind(const ZipArchive& archive) {
  if (archive.find("word/document.xml"))
    return ZipDocumentKind::WordProcessing;
  if (archive.find("ppt/presentation.xml"))
    return ZipDocumentKind::Presentation;
  if (archive.find("xl/workbook.xml"))
    return ZipDocumentKind::Spreadsheet;
  if (archive.find("content.xml"))
    return ZipDocumentKind::OpenDocument;
  return ZipDocumentKind::Unknown;
}

} // namespace vemra::formats
