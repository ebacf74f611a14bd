// What the readers of Office 97-2003 files share on both sides: the stream names, the summary
// property sets with their title and page counts, and the choice of the main stream. Each side
// words its own failures (extract/compound_file.h, render/package.h).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/expected.h"
#include "formats/cfb.h"
#include "formats/code_pages.h"
#include "formats/property_set.h"

namespace vemra::formats {

// Stream paths from the root storage (U+0005 is part of two names).
inline constexpr std::string_view kEncryptedPackageStream = "/EncryptedPackage";
inline constexpr std::string_view kSummaryInformationStream = "/\x05SummaryInformation";
inline constexpr std::string_view kDocumentSummaryInformationStream = "/\x05"
                                                                      "DocumentSummaryInformation";
inline constexpr std::string_view kWordDocumentStream = "/WordDocument";
inline constexpr std::string_view kPowerPointDocumentStream = "/PowerPoint Document";
inline constexpr std::string_view kCurrentUserStream = "/Current User";
inline constexpr std::string_view kPicturesStream = "/Pictures";
// Where a presentation saved for PowerPoint 95 and 97 alike keeps its 97 copy; the root then
// holds the 95 copy, which the 97 readers cannot read.
inline constexpr std::string_view kPowerPoint97Storage = "/PP97_DUALSTORAGE";
inline constexpr std::string_view kWorkbookStream = "/Workbook";
inline constexpr std::string_view kBookStream = "/Book";

// The code page a summary without code-page property is read with.
inline constexpr std::uint16_t kDefaultCodePage = 1252;
// The code page that marks 8-bit strings as UTF-16LE.
inline constexpr std::uint16_t kUtf16CodePage = 1200;

// The parsed property set of a stream; empty when the stream is missing or unreadable.
std::vector<Property> read_property_stream(const CompoundFile& file, std::string_view path);
// The properties of read_property_stream whose identifier is one of `ids`, in table order. Most of
// a summary stream can be its thumbnail, so the stream's first bytes are read alone when the
// table and the values asked for lie there.
std::vector<Property> read_property_stream(const CompoundFile& file, std::string_view path,
                                           std::span<const std::uint32_t> ids);

// How a caller reads an 8-bit (VT_LPSTR) title.
struct TitleDecoding {
  // The caller's code-page table.
  CodePageDecoder decode;
  // Code page 1200 marks the bytes as UTF-16LE (text extraction).
  bool utf16_code_page = false;
  // A leading byte-order mark names the encoding, over the code page (the preview).
  bool byte_order_mark = false;
};

// Text extraction's reading of titles and the preview's.
TitleDecoding extraction_title_decoding();
TitleDecoding preview_title_decoding();

// The document title from a summary property list: code page from the first Int property 1
// (else 1252), the first Bytes or Text property 2 decoded as `how` says, trailing NULs and outer
// white space removed; nothing when that leaves nothing, or when no property qualifies.
std::optional<std::string> summary_title(const std::vector<Property>& summary,
                                         const TitleDecoding& how);

// The value of the first Int property with this id whose value is above 0.
std::optional<std::int32_t> ole_count(const std::vector<Property>& properties, std::uint32_t id);

// The streams a PowerPoint 97-2003 reader reads, as paths.
struct PowerPointStreams {
  std::string document;
  std::string current_user;
  std::string pictures;
};
// The root's streams, unless the root's "PowerPoint Document" is not a 97 stream (its "Current
// User" is not the 97 current-user record naming a user edit in it) and the 97 copy's storage
// holds a "PowerPoint Document": then that one, with the storage's own "Current User" and
// "Pictures" where it has them and the root's where it does not.
PowerPointStreams powerpoint_streams(const CompoundFile& file);

// The document's main stream, chosen in this order.
enum class OleMainStream { WordDocument, PowerPointDocument, Workbook, None };
OleMainStream ole_main_stream(const CompoundFile& file);

} // namespace vemra::formats
