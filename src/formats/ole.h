// What the text readers of Office 97-2003 files share: the stream names, reading a whole stream
// with the extraction messages, the summary property sets with their title and page counts, and
// the choice of the main stream. The extraction entry for compound files builds on these; the
// preview side has its own entries over the same reader (render/package.h).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/expected.h"
#include "base/utf8.h"
#include "formats/cfb.h"
#include "formats/property_set.h"

namespace vemra::formats {

// Stream paths from the root storage (U+0005 is part of two names).
inline constexpr std::string_view kEncryptedPackageStream = "/EncryptedPackage";
inline constexpr std::string_view kSummaryInformationStream = "/\x05SummaryInformation";
inline constexpr std::string_view kDocumentSummaryInformationStream = "/\x05"
                                                                      "DocumentSummaryInformation";
inline constexpr std::string_view kWordDocumentStream = "/WordDocument";
inline constexpr std::string_view kPowerPointDocumentStream = "/PowerPoint Document";
inline constexpr std::string_view kWorkbookStream = "/Workbook";
inline constexpr std::string_view kBookStream = "/Book";

// Reasons of the extraction side, for the caller to put into Corrupt.
inline constexpr std::string_view kOleContainerDamaged = "the Office file's container is damaged";
inline constexpr std::string_view kOlePartMissing =
    "a part of the Office file is missing or damaged";
inline constexpr std::string_view kOlePartDamaged = "a part of the Office file is damaged";

// The code page a summary without code-page property is read with.
inline constexpr std::uint16_t kDefaultCodePage = 1252;
// The code page that marks 8-bit strings as UTF-16LE.
inline constexpr std::uint16_t kUtf16CodePage = 1200;

// The stream's whole content (a view of the file where its sectors allow), or kOlePartMissing
// when it cannot be opened (missing included), kOlePartDamaged when it cannot be read to its end.
vemra::expected<StreamBytes, std::string> read_ole_stream(const CompoundFile& file,
                                                          std::string_view path);

// 8-bit text decoded by text extraction's code-page table (encoding_for_codepage).
std::string decode_by_extraction_code_page(Bytes text, std::uint16_t code_page);

// The parsed property set of a stream; empty when the stream is missing or unreadable.
std::vector<Property> read_property_stream(const CompoundFile& file, std::string_view path);
// The properties of read_property_stream whose identifier is one of `ids`, in table order. Most of
// a summary stream can be its thumbnail, so the stream's first bytes are read alone when the
// table and the values asked for lie there.
std::vector<Property> read_property_stream(const CompoundFile& file, std::string_view path,
                                           std::span<const std::uint32_t> ids);

// The document title from a summary property list: code page from the first Int property 1
// (else 1252), the first Bytes or Text property 2 decoded (Bytes under code page 1200 as
// UTF-16LE, otherwise by `decode`), trailing NULs and outer white space removed; nothing when
// that leaves nothing, or when no property qualifies.
std::optional<std::string>
ole_title(const std::vector<Property>& summary,
          const CodePageDecoder& decode = decode_by_extraction_code_page);

// The value of the first Int property with this id whose value is above 0.
std::optional<std::int32_t> ole_count(const std::vector<Property>& properties, std::uint32_t id);

// The document's main stream, chosen in this order.
enum class OleMainStream { WordDocument, PowerPointDocument, Workbook, None };
OleMainStream ole_main_stream(const CompoundFile& file);

} // namespace vemra::formats
