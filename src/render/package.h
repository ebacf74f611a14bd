// The renderer's package containers: ZIP archives and compound files opened over the file's bytes
// with the renderer's size limits and its user-facing error texts built in, plus the text helpers
// several binary readers share. Readers reach parts and streams only through these.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/expected.h"
#include "formats/cfb.h"
#include "formats/code_pages.h"
#include "formats/property_set.h"
#include "formats/zip.h"
#include "render/render_error.h"
#include "render/render_options.h"

namespace vemra::render {

// Reasons of the container errors (exact texts the preview shows).
inline constexpr std::string_view kZipContainerDamaged = "the file's zip container is damaged";
inline constexpr std::string_view kZipPartDamaged = "a part of the file is damaged";
inline constexpr std::string_view kOleContainerDamaged = "the Office file's container is damaged";
inline constexpr std::string_view kOleStreamDamaged =
    "a part of the Office file is missing or damaged";

// The spreadsheet parts that the workbook reader streams, exempt from the whole-part size check.
inline constexpr std::string_view kStreamedPartPrefixes[] = {"xl/worksheets/", "xl/pivotCache/"};

// The archive held in `bytes` (kept alive by the caller), or Unreadable kZipContainerDamaged when
// its directory cannot be read, or TooLarge when a part outside the streamed prefixes records an
// uncompressed size above `options.max_part_bytes`. Only the directory is read.
vemra::expected<formats::ZipArchive, RenderError> open_zip(formats::Bytes bytes,
                                                           const RenderOptions& options);

// The part named exactly `name`, inflated; nothing when there is no such part; TooLarge when it
// holds more than `limit` bytes (at most limit + 1 are inflated; kNoLimit reads without bound);
// Unreadable kZipPartDamaged when it cannot be opened or inflated.
vemra::expected<std::optional<std::vector<std::uint8_t>>, RenderError>
read_zip_part_bytes(const formats::ZipArchive& archive, std::string_view name, std::uint64_t limit);

// The part as text: valid UTF-8, what packages hold, as it stands; a damaged part decoded with
// its bad bytes replaced. Nothing and errors as read_zip_part_bytes.
vemra::expected<std::optional<std::string>, RenderError>
read_zip_part_text(const formats::ZipArchive& archive, std::string_view name, std::uint64_t limit);

// The part's uncompressed size as the directory records it; nothing when it is missing.
std::optional<std::uint64_t> zip_part_size(const formats::ZipArchive& archive,
                                           std::string_view name);

// The part opened for reading in pieces, ending quietly after `limit` bytes; nothing when there
// is no such part; Unreadable kZipPartDamaged when it cannot be opened.
vemra::expected<std::optional<formats::ZipPartStream>, RenderError>
open_zip_part(const formats::ZipArchive& archive, std::string_view name, std::uint64_t limit);

// The compound file held in `bytes` (kept alive by the caller), or Unreadable
// kOleContainerDamaged when its header, sector size, FAT, DIFAT or directory is broken.
vemra::expected<formats::CompoundFile, RenderError> open_ole(formats::Bytes bytes);
// The same for a compound file read at positions from `source` (kept alive by the caller).
vemra::expected<formats::CompoundFile, RenderError>
open_ole(const formats::RandomAccessSource& source);

// True when the path names an existing stream; a storage, a malformed path or a missing entry
// gives false.
bool ole_has_stream(const formats::CompoundFile& file, std::string_view path);

// The whole stream, or Unreadable kOleStreamDamaged when it is missing or cannot be read.
vemra::expected<std::vector<std::uint8_t>, RenderError>
read_ole_stream_bytes(const formats::CompoundFile& file, std::string_view path);

// The Title of the summary-information property set, or nothing when the stream is missing,
// damaged anywhere up to the last table row looked at, or holds no usable title. An 8-bit title
// is decoded by `decode` (the preview's code-page table) unless a byte-order mark names UTF-8 or
// UTF-16; trailing NULs and outer white space are removed.
std::optional<std::string>
read_summary_title(const formats::CompoundFile& file,
                   const formats::CodePageDecoder& decode = formats::decode_by_preview_code_page);

} // namespace vemra::render
