// The reader of every compound file: Word, PowerPoint and Excel 97-2003. It refuses encrypted
// Office files, takes the title from the summary property set, hands the main stream to the
// reader of its kind and adds the page or slide count from the property sets.
#pragma once

#include <cstddef>

#include "extract/doc_text.h"
#include "extract/text_sink.h"

namespace vemra::extract {

ReadResult read_ole(FileBytes content, std::size_t max_chars = TextSink::kNoLimit);

} // namespace vemra::extract
