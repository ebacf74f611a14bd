// Text of OpenDocument text documents, spreadsheets and presentations (and their templates and
// drawings): every paragraph and heading of the body and of the styles, the title and a page
// count from the metadata; encrypted packages refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "extract/doc_text.h"
#include "extract/text_sink.h"
#include "formats/xml_reader.h"

namespace vemra::extract {

// Spaces that one text:s element may stand for.
inline constexpr std::uint64_t kMaxOdfSpaces = 1000;

ReadResult read_odf(FileBytes content, std::size_t max_chars = TextSink::kNoLimit);

// Appends the paragraphs' text of one part; returns the number of "page" elements met.
std::uint32_t odf_text(std::string_view xml, TextSink& out);
// The same from a reader over the part.
std::uint32_t odf_events_text(formats::XmlReader& reader, TextSink& out);

} // namespace vemra::extract
