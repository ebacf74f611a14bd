// Windows code pages, as documents store them, to the legacy encodings of text_decoding.h. Text
// extraction and the preview renderers map a few pages differently, so each has its own table,
// named for its caller; every reader shared by both sides takes the caller's decoder.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "formats/byte_reader.h"
#include "formats/text_decoding.h"

namespace vemra::formats {

// Text extraction's table (RTF and compound-file documents, Excel 5.0/95 strings): the page's
// WHATWG label resolved through the label table; windows-1252 for any other page.
Encoding extraction_code_page_encoding(std::uint16_t code_page);

// The preview renderers' table: like the one above, except that KOI8-R (20866) and ISO-8859-1
// (28591) are not looked up and so fall to windows-1252 directly.
Encoding preview_code_page_encoding(std::uint16_t code_page);

// Decodes 8-bit text stored under a Windows code page: each caller passes its own table's
// decoder; malformed bytes become U+FFFD.
using CodePageDecoder = std::function<std::string(Bytes text, std::uint16_t code_page)>;

// The two tables as decoders.
std::string decode_by_extraction_code_page(Bytes text, std::uint16_t code_page);
std::string decode_by_preview_code_page(Bytes text, std::uint16_t code_page);

// 8-bit text whose leading byte-order mark (UTF-8, UTF-16LE, UTF-16BE) names its encoding and is
// dropped; text without one is decoded by `decode` under `code_page`.
std::string decode_marked_or_code_page(Bytes text, std::uint16_t code_page,
                                       const CodePageDecoder& decode);

} // namespace vemra::formats
