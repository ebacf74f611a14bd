// What the readers of ZIP packages (Office Open XML and OpenDocument) share on both sides: the
// size limit of one part, a part read as text, the order of numbered parts, and which kind of
// document a package holds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "formats/zip.h"

namespace vemra::formats {

// The most bytes of one part that are inflated (256 MiB).
inline constexpr std::uint64_t kMaxZipPartBytes = 268'435'456;

// The part's content as UTF-8 (invalid sequences as U+FFFD), at most `limit` bytes of it (a part
// is treated as ending there); none when it is absent, cannot be opened, fails while being read,
// or the reader deadline passes.
std::optional<std::string> read_zip_part(const ZipArchive& archive, std::string_view name,
                                         std::uint64_t limit = kMaxZipPartBytes);

// Parts are ordered by this key: the name without ".xml" split into a prefix and the number its
// trailing digits form (0 when there are none or they do not fit).
struct PartNumberKey {
  std::string prefix;
  std::uint64_t number = 0;
  friend auto operator<=>(const PartNumberKey&, const PartNumberKey&) = default;
};
PartNumberKey part_number_key(std::string_view name);

// True when the name begins with `folder` (which ends in "/"), has no further "/", and ends with
// ".xml".
bool part_in_folder(std::string_view folder, std::string_view name);

// The kind of document a package holds, by its main part, in this order.
enum class ZipDocumentKind {
  WordProcessing, // word/document.xml
  Presentation,   // ppt/presentation.xml
  Spreadsheet,    // xl/workbook.xml
  OpenDocument,   // content.xml
  Unknown,
};
ZipDocumentKind zip_document_kind(const ZipArchive& archive);

} // namespace vemra::formats
