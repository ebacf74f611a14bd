// The reader of every compound file: Word, PowerPoint and Excel 97-2003. It refuses encrypted
// Office files, takes the title from the summary property set, hands the main stream to the
// reader of its kind and adds the page or slide count from the property sets.
#pragma once

#include <cstddef>
#include <string_view>

#include "base/expected.h"
#include "extract/doc_text.h"
#include "extract/text_sink.h"
#include "formats/cfb.h"

namespace vemra::extract {

// Reasons of the compound-file readers, put into Corrupt.
inline constexpr std::string_view kOleContainerDamaged = "the Office file's container is damaged";
inline constexpr std::string_view kOlePartMissing =
    "a part of the Office file is missing or damaged";
inline constexpr std::string_view kOlePartDamaged = "a part of the Office file is damaged";

// The stream's whole content (a view of the file where its sectors allow), or Corrupt
// kOlePartMissing when it cannot be opened (missing included), kOlePartDamaged when it cannot be
// read to its end.
vemra::expected<formats::StreamBytes, ReadError> read_ole_stream(const formats::CompoundFile& file,
                                                                 std::string_view path);

ReadResult read_ole(FileBytes content, std::size_t max_chars = TextSink::kNoLimit);

} // namespace vemra::extract
