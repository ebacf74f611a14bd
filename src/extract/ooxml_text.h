// Text of every ZIP-based document: the reader decides by the entries' names which kind the
// archive holds, reads word-processing documents and presentations here, and hands spreadsheets
// and OpenDocument files to their readers. Text comes from the "t" elements of selected parts,
// with line feeds and tabs where the markup gives them. The XML text rules here (local names,
// character data as written, references) are the ones the OpenDocument reader follows too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "extract/doc_text.h"
#include "extract/text_sink.h"
#include "formats/zip.h"

namespace vemra::extract {

// The most bytes of one part that are read; a part is treated as ending there.
inline constexpr std::uint64_t kMaxZipPartBytes = 268'435'456;

ReadResult read_zip_document(FileBytes content, std::size_t max_chars = TextSink::kNoLimit);

// The entry's content as UTF-8 (invalid sequences as U+FFFD), at most kMaxZipPartBytes of it;
// none when it is absent, cannot be opened, or fails while being read.
std::optional<std::string> read_zip_part(const formats::ZipArchive& archive, std::string_view name);

// Appends the text of one part's XML.
void ooxml_text(std::string_view xml, TextSink& out);

// The text of the first element with this local name (character data and references, nested
// elements included, CDATA not); none when it never closes.
std::optional<std::string> xml_element_text(std::string_view xml, std::string_view local_name);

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

// A whole unsigned 32-bit decimal number: an optional "+", then digits only, no overflow.
std::optional<std::uint32_t> parse_u32_decimal(std::string_view text);

} // namespace vemra::extract
