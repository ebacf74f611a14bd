// The PDF reader of the dispatch: vemra-pdf's text extractor under the limits the system passes,
// its result mapped onto DocText and ReadError.
#pragma once

#include "extract/doc_text.h"

namespace vemra::extract {

ReadResult read_pdf(FileBytes content);

} // namespace vemra::extract
