// Text of Word for Windows 1.x and 2.0 documents: 8-bit text from the piece table or from the
// single run between fcMin and fcMac, cleaned of field codes, with cells as tabs and rows as lines.
#pragma once

#include <cstddef>
#include <cstdint>

#include "extract/doc_text.h"
#include "extract/text_sink.h"

namespace vemra::extract {

// The most text bytes gathered, so that a damaged header cannot make the reader collect more.
inline constexpr std::uint64_t kWord2MaxTextBytes = 0x400000;

// The document's text, no title and no page count; Encrypted for an encrypted file, Corrupt
// "the Word document header is damaged" for a header that cannot be used.
ReadResult read_word2(FileBytes content, std::size_t max_chars = TextSink::kNoLimit);

} // namespace vemra::extract
