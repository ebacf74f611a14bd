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
#include "formats/zip_parts.h"

namespace vemra::extract {

ReadResult read_zip_document(FileBytes content, std::size_t max_chars = TextSink::kNoLimit);

// Appends the text of one part's XML.
void ooxml_text(std::string_view xml, TextSink& out);

} // namespace vemra::extract
