// The reader of plain-text and Markdown files: the bytes decoded (byte-order mark, else UTF-8,
// else windows-1252), bounded in text and blocks, and turned into a flow Document: one monospace
// paragraph per line of plain text, or CommonMark (with tables, strikethrough and task lists)
// folded into paragraphs, list items, headings, code lines and tables. It never fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "base/expected.h"
#include "render/model/document.h"
#include "render/render_error.h"

namespace vemra::render {

// Decoded text kept: 4 MiB of UTF-8, cut down to a character boundary.
inline constexpr std::size_t kMaxTextBytes = 0x400000;
// Blocks made from one file: lines of plain text, or Markdown paragraphs and tables.
inline constexpr std::size_t kMaxTextBlocks = 100000;
// The note of a file that was cut.
inline constexpr std::string_view kLongFileNote =
    "This file is long, so only the first part is shown.";

// The whole file's bytes; `markdown` chooses the Markdown reading.
Document read_text(std::span<const std::uint8_t> bytes, bool markdown);

// The entries the render dispatch calls: "txt" files, and "md" and "markdown" files.
vemra::expected<Document, RenderError> render_plain_text(std::span<const std::uint8_t> bytes);
vemra::expected<Document, RenderError> render_markdown(std::span<const std::uint8_t> bytes);

// A run holding the text in the "monospace" family, every other field at its default.
Run mono_run(std::string_view text);

} // namespace vemra::render
