// The signatures at the start of a file, and the name's extension, by which both text extraction
// and the preview choose a file's reader. Each side keeps its own order of tests and what it
// does with a match; the rules themselves live here once.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "formats/byte_reader.h"

namespace vemra::formats {

// A Word for Windows 1.x or 2.0 header: at least its 384 bytes, the magic word 0xA5DB or 0xA59B
// at offset 0 and the version 33 or 45 at offset 2.
bool has_word2_signature(Bytes content);
// The eight bytes D0 CF 11 E0 A1 B1 1A E1 of a compound file.
bool has_compound_file_signature(Bytes content);
// A ZIP local header, 50 4B 03 04.
bool has_zip_signature(Bytes content);
// "{\rtf".
bool has_rtf_signature(Bytes content);

// The extension of the path's last component, ASCII letters lower-cased: the text after its last
// dot; none when the name has no dot, only a leading one, or an extension that is not UTF-8.
std::optional<std::string> file_extension(const std::filesystem::path& path);

} // namespace vemra::formats
