// The reader of plain-text and Markdown files. Markdown is not interpreted: its markup is indexed
// with the text.
#pragma once

#include "extract/doc_text.h"

namespace vemra::extract {

// The file's text by its byte-order mark, else as UTF-8 when it is valid UTF-8, else as
// windows-1252; no title, no page count. Never an error.
DocText decode_plain_text(FileBytes content);

} // namespace vemra::extract
