// The renderer's package containers over our ZIP and compound-file readers (see package.h).
#include "render/package.h"

#include <algorithm>
#include <variant>

#include "base/fresh_pages.h"
#include "base/utf8.h"
#include "formats/code_pages.h"
#include "formats/ole.h"
#include "formats/text_decoding.h"

namespace vemra::render {

namespace {
vemra::unexpected<RenderError> unreadable(std::string_view reason) {
  return vemra::unexpected(RenderError::unreadable(std::string(reason)));
}
} // namespace

vemra::expected<formats::ZipArchive, RenderError> open_zip(formats::Bytes bytes,
                                                           const RenderOptions& options) {
  auto archive = formats::ZipArchive::open_memory(bytes);
  if (!archive)
    return unreadable(kZipContainerDamaged);
  for (const formats::ZipEntry& e : archive->entries()) {
    if (!e.readable)
      continue; // reading it later fails on its own
    const bool streamed =
        std::any_of(std::begin(kStreamedPartPrefixes), std::end(kStreamedPartPrefixes),
                    [&](std::string_view p) { return e.name.starts_with(p); });
    if (!streamed && e.size > options.max_part_bytes) {
      return vemra::unexpected(RenderError::too_large());
    }
  }
  return std::move(*archive);
}

vemra::expected<std::optional<std::vector<std::uint8_t>>, RenderError>
read_zip_part_bytes(const formats::ZipArchive& archive, std::string_view name,
                    std::uint64_t limit) {
  const formats::ZipEntry* entry = archive.find(name);
  if (!entry)
    return std::optional<std::vector<std::uint8_t>>();
  auto bytes = archive.read(*entry, limit);
  if (!bytes) {
    if (bytes.error() == formats::ZipError::TooLarge)
      return vemra::unexpected(RenderError::too_large());
    return unreadable(kZipPartDamaged);
  }
  return std::optional<std::vector<std::uint8_t>>(std::move(*bytes));
}

std::optional<std::uint64_t> zip_part_size(const formats::ZipArchive& archive,
                                           std::string_view name) {
  const formats::ZipEntry* entry = archive.find(name);
  if (!entry)
    return std::nullopt;
  return entry->size;
}

vemra::expected<std::optional<formats::ZipPartStream>, RenderError>
open_zip_part(const formats::ZipArchive& archive, std::string_view name, std::uint64_t limit) {
  const formats::ZipEntry* entry = archive.find(name);
  if (!entry)
    return std::optional<formats::ZipPartStream>();
  auto stream = archive.open_stream(*entry, limit);
  if (!stream)
    return unreadable(kZipPartDamaged);
  return std::optional<formats::ZipPartStream>(std::move(*stream));
}

vemra::expected<formats::CompoundFile, RenderError> open_ole(formats::Bytes bytes) {
  auto file = formats::CompoundFile::open(bytes);
  if (!file)
    return unreadable(kOleContainerDamaged);
  return std::move(*file);
}

vemra::expected<formats::CompoundFile, RenderError>
open_ole(const formats::RandomAccessSource& source) {
  auto file = formats::CompoundFile::open(source);
  if (!file)
    return unreadable(kOleContainerDamaged);
  return std::move(*file);
}

bool ole_has_stream(const formats::CompoundFile& file, std::string_view path) {
  return file.has_stream(path);
}

vemra::expected<std::vector<std::uint8_t>, RenderError>
read_ole_stream_bytes(const formats::CompoundFile& file, std::string_view path) {
  auto bytes = file.read_stream(path);
  if (!bytes)
    return unreadable(kOleStreamDamaged);
  return std::move(*bytes);
}

std::optional<std::string> read_summary_title(const formats::CompoundFile& file,
                                              const formats::CodePageDecoder& decode) {
  auto stream = file.read_stream(formats::kSummaryInformationStream);
  if (!stream)
    return std::nullopt;
  auto section = formats::PropertySection::locate(*stream);
  if (!section || section->count() == 0)
    return std::nullopt;
  std::uint16_t code_page = formats::kDefaultCodePage;
  std::optional<formats::PropertyValue> title;
  const std::uint32_t rows = std::min(section->count(), formats::kMaxPropertyEntries);
  for (std::uint32_t i = 0; i < rows; ++i) {
    // A damaged row ends the walk with nothing, even after a title was met.
    auto entry = section->entry(i);
    if (!entry)
      return std::nullopt;
    auto type = section->type_at(entry->value_offset);
    if (!type)
      return std::nullopt;
    if (entry->id == formats::kPidCodePage && *type == formats::kVtI2) {
      auto value = section->value_at(entry->value_offset);
      if (!value)
        return std::nullopt;
      code_page = static_cast<std::uint16_t>(std::get<std::int32_t>(*value));
    } else if (entry->id == formats::kPidTitle &&
               (*type == formats::kVtLpstr || *type == formats::kVtLpwstr)) {
      auto value = section->value_at(entry->value_offset);
      if (!value)
        return std::nullopt;
      title = std::move(value);
    }
  }
  if (!title)
    return std::nullopt;
  // The last code page and the last title of the table are the ones that count.
  const std::vector<formats::Property> found = {{formats::kPidCodePage, std::int32_t{code_page}},
                                                {formats::kPidTitle, std::move(*title)}};
  formats::TitleDecoding how = formats::preview_title_decoding();
  how.decode = decode;
  return formats::summary_title(found, how);
}

vemra::expected<std::optional<std::string>, RenderError>
read_zip_part_text(const formats::ZipArchive& archive, std::string_view name, std::uint64_t limit) {
  const formats::ZipEntry* entry = archive.find(name);
  if (!entry)
    return std::optional<std::string>();
  // One byte past the limit tells a part that is too large from one that fills it exactly.
  const std::uint64_t cap = limit == formats::kNoLimit ? formats::kNoLimit : limit + 1;
  auto stream = archive.open_stream(*entry, cap);
  if (!stream)
    return unreadable(kZipPartDamaged);
  // Inflated straight into the text, in pieces as large as the room left: a large part is then
  // allocated, touched and copied once. The recorded size guides the first allocation only.
  constexpr std::uint64_t kFirstReserve = 64 << 20;
  constexpr std::size_t kMinPiece = 64 * 1024;
  std::string text;
  text.reserve(static_cast<std::size_t>(std::min({entry->size, cap, kFirstReserve})) + kMinPiece);
  // A part of many megabytes is new memory: huge pages where the system has them, so that it is
  // not taken one 4 KB fault at a time. Only what is written is taken, whatever the hint says.
  prefer_huge_pages(text.data(), text.capacity());
  for (;;) {
    if (text.capacity() == text.size())
      text.reserve(text.size() + std::max(text.size(), kMinPiece));
    const std::size_t used = text.size();
    std::optional<std::size_t> got;
    text.resize_and_overwrite(text.capacity(), [&](char* data, std::size_t room) {
      auto n = stream->read({reinterpret_cast<std::uint8_t*>(data) + used, room - used});
      if (n)
        got = *n;
      return used + got.value_or(0);
    });
    if (!got) {
      if (stream->over_budget())
        return vemra::unexpected(RenderError::too_large());
      return unreadable(kZipPartDamaged);
    }
    if (*got == 0)
      break;
    if (text.size() > limit)
      return vemra::unexpected(RenderError::too_large());
  }
  // One check instead of the repairing decoder's byte-by-byte walk, which cost a fifth of a large
  // document's render.
  if (is_valid_utf8(text))
    return std::optional<std::string>(std::move(text));
  return std::optional<std::string>(
      formats::decode(formats::Encoding::Utf8, formats::as_bytes(text)));
}

} // namespace vemra::render
