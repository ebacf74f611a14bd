// Shared pieces of the Office 97-2003 text readers (see ole.h).
#include "formats/ole.h"

#include <algorithm>

#include "base/utf8.h"
#include "formats/code_pages.h"
#include "formats/office_records.h"
#include "formats/text_decoding.h"

namespace vemra::formats {

std::vector<Property> read_property_stream(const CompoundFile& file, std::string_view path) {
  auto bytes = file.stream_bytes(path);
  if (!bytes)
    return {};
  return parse_property_set(bytes->bytes());
}

namespace {

// What a summary stream's first bytes are read as: its table and its title, code page and counts
// lie in the first few hundred bytes of the streams writers make.
constexpr std::uint64_t kPropertyPrefixBytes = 16 * 1024;

bool asked_for(std::span<const std::uint32_t> ids, std::uint32_t id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// The properties asked for as parse_property_set reads them from the whole stream, or nothing
// when the prefix cannot tell: a table row or a value asked for does not fit in it. What fits in
// the prefix reads the same in the whole stream, which only adds bytes after it.
std::optional<std::vector<Property>> asked_in_prefix(Bytes prefix,
                                                     std::span<const std::uint32_t> ids) {
  auto section = PropertySection::locate(prefix);
  if (!section)
    return std::nullopt;
  std::vector<Property> out;
  const std::uint32_t rows = std::min(section->count(), kMaxPropertyEntries);
  for (std::uint32_t i = 0; i < rows; ++i) {
    auto e = section->entry(i);
    if (!e)
      return std::nullopt;
    if (!asked_for(ids, e->id))
      continue;
    auto value = section->value_at(e->value_offset);
    if (!value)
      return std::nullopt;
    out.push_back({e->id, std::move(*value)});
  }
  return out;
}

} // namespace

std::vector<Property> read_property_stream(const CompoundFile& file, std::string_view path,
                                           std::span<const std::uint32_t> ids) {
  const CfbEntry* entry = file.find(path);
  if (!entry || entry->kind != CfbEntryKind::Stream)
    return {};
  if (entry->size > kPropertyPrefixBytes) {
    auto prefix = file.stream_bytes(*entry, kPropertyPrefixBytes);
    if (!prefix)
      return {};
    if (auto asked = asked_in_prefix(prefix->bytes(), ids))
      return std::move(*asked);
  }
  std::vector<Property> out;
  for (Property& p : read_property_stream(file, path)) {
    if (asked_for(ids, p.id))
      out.push_back(std::move(p));
  }
  return out;
}

TitleDecoding extraction_title_decoding() {
  return {decode_by_extraction_code_page, true, false};
}

TitleDecoding preview_title_decoding() {
  return {decode_by_preview_code_page, false, true};
}

std::optional<std::string> summary_title(const std::vector<Property>& summary,
                                         const TitleDecoding& how) {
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
      if (how.utf16_code_page && code_page == kUtf16CodePage)
        return clean_title(utf16le_to_utf8(*bytes));
      if (how.byte_order_mark)
        return clean_title(decode_marked_or_code_page(*bytes, code_page, how.decode));
      return clean_title(how.decode(*bytes, code_page));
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

namespace {

// The 97 current-user record: its record header, size, header token, the offset of the newest
// user edit, the user name's length and the file version.
constexpr std::uint64_t kCurrentUserRecordBytes = 24;
constexpr std::uint64_t kRecordTypeOffset = 2;
constexpr std::uint64_t kHeaderTokenOffset = 12;
constexpr std::uint64_t kCurrentEditOffset = 16;
constexpr std::uint64_t kFileVersionOffset = 22;
constexpr std::uint16_t kCurrentUserAtom = 0x0FF6;
constexpr std::uint16_t kUserEditAtom = 0x0FF5;
constexpr std::uint32_t kPlainHeaderToken = 0xE391C05F;
constexpr std::uint32_t kEncryptedHeaderToken = 0xF3D1C4DF;
constexpr std::uint16_t kPowerPoint97FileVersion = 0x03F4;

// True when the root's "Current User" is the 97 record and names a user edit in the root's
// "PowerPoint Document". Reads the record and the edit's header alone.
bool root_holds_97_stream(const CompoundFile& file) {
  auto user = file.stream_bytes(kCurrentUserStream, kCurrentUserRecordBytes);
  if (!user)
    return false;
  const ByteReader record(user->bytes());
  const auto token = record.u32(kHeaderTokenOffset);
  const auto edit = record.u32(kCurrentEditOffset);
  if (record.u16(kRecordTypeOffset) != kCurrentUserAtom || !token ||
      (*token != kPlainHeaderToken && *token != kEncryptedHeaderToken) || !edit ||
      record.u16(kFileVersionOffset) != kPowerPoint97FileVersion)
    return false;
  auto stream = file.stream_pieces(kPowerPointDocumentStream);
  std::uint8_t header[kOfficeRecordHeaderSize] = {};
  if (!stream || !stream->read(*edit, header))
    return false;
  return ByteReader(Bytes(header)).u16(kRecordTypeOffset) == kUserEditAtom;
}

} // namespace

PowerPointStreams powerpoint_streams(const CompoundFile& file) {
  PowerPointStreams root{std::string(kPowerPointDocumentStream), std::string(kCurrentUserStream),
                         std::string(kPicturesStream)};
  const std::string storage(kPowerPoint97Storage);
  PowerPointStreams copy{storage + std::string(kPowerPointDocumentStream),
                         storage + std::string(kCurrentUserStream),
                         storage + std::string(kPicturesStream)};
  if (!file.has_stream(copy.document) || root_holds_97_stream(file))
    return root;
  if (!file.has_stream(copy.current_user))
    copy.current_user = root.current_user;
  if (!file.has_stream(copy.pictures))
    copy.pictures = root.pictures;
  return copy;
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
