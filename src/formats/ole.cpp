// Shared pieces of the Office 97-2003 text readers (see ole.h).
#include "formats/ole.h"

#include "formats/code_pages.h"
#include "formats/text_decoding.h"

namespace vemra::formats {

vemra::expected<StreamBytes, std::string> read_ole_stream(const CompoundFile& file,
                                                          std::string_view path) {
  auto bytes = file.stream_bytes(path);
  if (bytes)
    return std::move(*bytes);
  if (bytes.error() == CfbError::NotFound)
    return vemra::unexpected(std::string(kOlePartMissing));
  return vemra::unexpected(std::string(kOlePartDamaged));
}

std::string decode_by_extraction_code_page(Bytes text, std::uint16_t code_page) {
  return decode(encoding_for_codepage(code_page), text);
}

std::vector<Property> read_property_stream(const CompoundFile& file, std::string_view path) {
  auto bytes = read_ole_stream(file, path);
  if (!bytes)
    return {};
  return parse_property_set(bytes->bytes());
}

std::optional<std::string> ole_title(const std::vector<Property>& summary,
                                     const CodePageDecoder& decode) {
  std::uint16_t code_page = kDefaultCodePage;
  for (const Property& p : summary) {
    if (p.id == kPidCodePage && std::holds_alternative<std::int32_t>(p.value)) {
      code_page = static_cast<std::uint16_t>(std::get<std::int32_t>(p.value));
      break;
    }
  }
  for (const Property& p : summary) {
    if (p.id != kPidTitle)
      continue;
    if (const auto* text = std::get_if<std::string>(&p.value))
      return clean_title(*text);
    if (const auto* bytes = std::get_if<std::vector<std::uint8_t>>(&p.value)) {
      if (code_page == kUtf16CodePage)
        return clean_title(utf16le_to_string(*bytes));
      return clean_title(decode(*bytes, code_page));
    }
  }
  return std::nullopt;
}

std::optional<std::int32_t> ole_count(const std::vector<Property>& properties, std::uint32_t id) {
  for (const Property& p : properties) {
    if (p.id != id)
      continue;
    if (const auto* n = std::get_if<std::int32_t>(&p.value); n && *n > 0)
      return *n;
  }
  return std::nullopt;
}

OleMainStream ole_main_stream(const CompoundFile& file) {
  if (file.has_stream(kWordDocumentStream))
    return OleMainStream::WordDocument;
  if (file.has_stream(kPowerPointDocumentStream))
    return OleMainStream::PowerPointDocument;
  if (file.has_stream(kWorkbookStream) || file.has_stream(kBookStream))
    return OleMainStream::Workbook;
  return OleMainStream::None;
}

} // namespace vemra::formats
