// Windows code pages, as documents store them, to the legacy encodings of text_decoding.h. Text
// extraction and the preview renderers map a few pages differently, so each has its own table.
#pragma once

#include <cstdint>

#include "formats/text_decoding.h"

namespace vemra::formats {

// Text extraction's table (RTF and compound-file documents): the page's WHATWG label resolved
// through the label table; windows-1252 for any other page.
Encoding encoding_for_codepage(std::uint16_t code_page);

// The preview renderers' table: like the one above, except that KOI8-R (20866) and ISO-8859-1
// (28591) are not looked up and so fall to windows-1252 directly.
Encoding codepage_encoding(std::uint16_t code_page);

} // namespace vemra::formats
