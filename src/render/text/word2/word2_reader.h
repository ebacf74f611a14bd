// The Word for Windows 1.x and 2.0 preview reader: the 8-bit text of the file (through its piece
// table, or fcMin..fcMac), with tables, bold, italic, strike-through, capitals and sizes from the
// character formatting pages of Word 2.0 files, and a fixed note saying what is not shown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "base/expected.h"
#include "render/model/document.h"
#include "render/render_error.h"
#include "render/render_options.h"

namespace vemra::render {

// Characters read from one file; a file that reaches it carries the long-file note.
inline constexpr std::size_t kWord2MaxChars = 0x400000;

// The first note of every Word for Windows 2 document.
inline constexpr std::string_view kWord2Note =
    "This is an old Word for Windows document (1990 to 1994). Its text, tables, bold, italic, "
    "capitals and sizes are shown, and its hidden text is left out. Fonts, alignment, indents, "
    "pictures and drawings are not (a box stands where a picture was).";

// The whole file's bytes. The options are not consulted.
vemra::expected<Document, RenderError> render_word2(std::span<const std::uint8_t> bytes,
                                                    const RenderOptions& options);

} // namespace vemra::render
