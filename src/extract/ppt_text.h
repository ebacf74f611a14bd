// Text of PowerPoint 97-2003 presentations: the "/PowerPoint Document" stream walked as a tree
// of records, the slide, notes and handout masters skipped, the text of every text atom collected
// once, in the order met.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "extract/doc_text.h"
#include "extract/text_sink.h"
#include "formats/byte_reader.h"
#include "formats/cfb.h"

namespace vemra::extract {

// Each distinct text followed by a line feed, from the 97 copy's stream in a file saved for
// PowerPoint 95 and 97 alike (formats::powerpoint_streams); Encrypted when the file has
// "/EncryptedSummary", Corrupt "the PowerPoint file is damaged" when a non-empty stream holds no
// readable record.
vemra::expected<std::string, ReadError> read_legacy_ppt(const formats::CompoundFile& file,
                                                        std::size_t max_chars = TextSink::kNoLimit);

// The same walk over the stream's bytes.
vemra::expected<std::string, ReadError> ppt_stream_text(formats::Bytes stream,
                                                        std::size_t max_chars = TextSink::kNoLimit);

// Every byte as the character of the same value (U+0000 to U+00FF).
std::string latin1_to_string(formats::Bytes bytes);
// U+000B and U+000D as line feeds; tab and line feed kept; every other control character
// (U+0000 to U+001F, U+007F to U+009F) dropped.
std::string clean_ppt_text(std::string_view text);

} // namespace vemra::extract
