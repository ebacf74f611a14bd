// The RTF preview reader: one forward pass over the bytes with the shared RTF lexer, into a flow
// Document of formatted paragraphs, simple tables, pictures (PNG, JPEG, and EMF as SVG), page
// breaks and the title of the information group. What it does not understand it skips or keeps
// as plain text; it fails only for bytes that are not RTF and for groups nested too deeply.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "base/expected.h"
#include "render/model/document.h"
#include "render/render_error.h"
#include "render/render_options.h"

namespace vemra::render {

// Groups open at once; one more opening brace fails the render.
inline constexpr std::size_t kRtfMaxGroupDepth = 200;

// Blocks, table cells and the runs of the open paragraph one document may make, as many as the
// Word 97 reader allows: past them the rest is left out and the long-document note is shown.
inline constexpr std::uint64_t kRtfBlockBudget = 200'000;
// Picture bytes one document may embed, as the .docx and OpenDocument readers allow: past it
// pictures are left out, with the same note.
inline constexpr std::uint64_t kRtfMaxPictureTotal = 64u << 20;
inline constexpr std::string_view kRtfLongDocumentNote =
    "This document is long, so only the first part is shown.";

// The whole file's bytes. Reads only `max_picture_bytes` of the options.
vemra::expected<Document, RenderError> render_rtf(std::span<const std::uint8_t> bytes,
                                                  const RenderOptions& options);

} // namespace vemra::render
