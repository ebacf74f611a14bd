// Text and title of RTF documents: one forward pass over the RTF tokens, tracking groups, the
// output destination and the code page, hiding the destinations that hold no document text.
#pragma once

#include <cstddef>

#include "extract/doc_text.h"
#include "extract/text_sink.h"

namespace vemra::extract {

// Saved group states of the reader; deeper groups are counted, not saved (see RtfGroupStack).
// Real documents nest a few dozen levels; the preview refuses more than 200.
inline constexpr std::size_t kRtfMaxSavedGroups = 1024;

// The body as text (untrimmed), the title of the information group (trimmed; none when empty),
// no page count. Never fails: what cannot be interpreted is skipped. The body keeps what the
// finishing step can use of `max_chars` characters (see TextSink).
DocText rtf_to_text(FileBytes content, std::size_t max_chars = TextSink::kNoLimit);

} // namespace vemra::extract
